#pragma once
// The master audio bus over the engine's sound output.
#include "engine/audio/audio_server.hpp"
#include "ui/app/master_audio_bus.hpp"

namespace qv {

class EngineMasterAudioBus final : public MasterAudioBus {
public:
    explicit EngineMasterAudioBus(engine::AudioServer& server) : _server(server) {}
    void set_mute(bool muted) override;
    void set_volume_db(double decibels) override;

private:
    engine::AudioServer& _server;
};

}  // namespace qv
