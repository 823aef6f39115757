#pragma once
// The master audio bus ("Master") as the settings see it: a mute switch and a
// gain in decibels. The engine's sound output implements it; tests record.
namespace qv {

class MasterAudioBus {
public:
    virtual ~MasterAudioBus() = default;
    virtual void set_mute(bool muted) = 0;
    virtual void set_volume_db(double decibels) = 0;
};

}  // namespace qv
