#pragma once
// A sound-effects service over an audio backend that records every voice
// start instead of playing it; every stream is a short silent clip and plays
// forever. The clock is manual, so tests step time by exact amounts.
#include <memory>
#include <string>
#include <vector>

#include "core/clock.hpp"
#include "engine/audio/audio_server.hpp"
#include "presentation/sfx.hpp"

namespace qv::testing_sound {

class RecordingBackend final : public engine::AudioBackend {
public:
    struct Start {
        int voice;
        std::string path;
        float gain;
        float pitch;
        bool loop;
    };
    explicit RecordingBackend(std::vector<Start>* starts) : _starts(starts) {}
    const char* name() const override { return "recording"; }
    bool is_silent() const override { return true; }
    int voice_capacity() const override { return 32; }
    bool start(int voice, const std::shared_ptr<const engine::AudioStream>& stream, double, float gain,
               float pitch) override {
        _starts->push_back({voice, stream->path(), gain, pitch, stream->loop()});
        return true;
    }
    void stop(int) override {}
    void set_params(int, float, float) override {}
    bool update(int, double) override { return true; }
    double position(int) const override { return 0.0; }

private:
    std::vector<Start>* _starts;
};

struct RecordingSfx {
    std::vector<RecordingBackend::Start> starts;
    engine::AudioServer audio{std::make_unique<RecordingBackend>(&starts)};
    ManualClock clock{10'000};
    std::vector<std::string> loaded;
    Sfx sfx{audio, clock,
            [this](std::string_view path) -> std::shared_ptr<const engine::AudioStream> {
                loaded.emplace_back(path);
                return engine::AudioStream::from_pcm(std::vector<std::int16_t>(441, 0), 1, 44100, std::string(path));
            },
            1234};
    std::int64_t one_shots() const { return sfx.metadata()["audio_one_shot_count"].get<std::int64_t>(); }
    std::int64_t combat() const { return sfx.metadata()["combat_event_count"].get<std::int64_t>(); }
};

}  // namespace qv::testing_sound
