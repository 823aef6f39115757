/*
 * Passes mute and gain straight to the engine's audio server, narrowing the decibels to float.
 */
#include "ui/app/engine_master_audio_bus.hpp"

namespace qv {

void EngineMasterAudioBus::set_mute(bool muted) { _server.set_master_mute(muted); }

void EngineMasterAudioBus::set_volume_db(double decibels) {
    _server.set_master_volume_db(static_cast<float>(decibels));
}

}  // namespace qv
