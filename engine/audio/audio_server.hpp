#pragma once
// Sound output: a fixed set of voices made at start-up, a master bus, and
// players that borrow a voice while they sound. With OpenAL Soft and an open
// device the voices are OpenAL sources fed from stream decoders; without a
// device (or when asked for silence) a null device keeps the same timing
// and bookkeeping and plays nothing, so no caller ever sees a failure.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio_stream.hpp"

namespace qv::engine {

class AudioPlayer;

// One way of making sound; voice indices run from 0 to capacity - 1.
class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    virtual const char* name() const = 0;
    virtual bool is_silent() const = 0;
    virtual int voice_capacity() const = 0;
    virtual bool start(int voice, const std::shared_ptr<const AudioStream>& stream, double from_seconds, float gain,
                       float pitch) = 0;
    virtual void stop(int voice) = 0;
    virtual void set_params(int voice, float gain, float pitch) = 0;
    // Keeps a voice fed; false once it has played out.
    virtual bool update(int voice, double delta) = 0;
    // Seconds into the stream.
    virtual double position(int voice) const = 0;
};

class AudioServer {
public:
    static constexpr int DEFAULT_VOICES = 32;
    // Environment switch that forces the null device (value "null").
    static constexpr const char* DRIVER_ENV = "QUORV_VELKANE_AUDIO_DRIVER";

    // OpenAL when a device opens, else the null device.
    static std::unique_ptr<AudioServer> create(int voice_capacity = DEFAULT_VOICES);
    static std::unique_ptr<AudioServer> create_null(int voice_capacity = DEFAULT_VOICES);
    explicit AudioServer(std::unique_ptr<AudioBackend> backend);
    ~AudioServer();
    AudioServer(const AudioServer&) = delete;
    AudioServer& operator=(const AudioServer&) = delete;

    const char* driver_name() const;
    bool is_silent() const;
    int voice_capacity() const;
    int active_voice_count() const;
    // Voices taken from a sounding player because none was free.
    std::uint64_t stolen_voice_count() const;

    // The master bus: every voice's gain is multiplied by it.
    void set_master_volume_db(float db);
    float master_volume_db() const;
    void set_master_mute(bool mute);
    bool master_mute() const;

    // Once a frame: feeds streaming voices and retires finished ones.
    void update(double delta);

    // Players may outlive the server; they go quiet when it is gone.
    std::unique_ptr<AudioPlayer> create_player(std::string name = "AudioPlayer");

    static float db_to_linear(float db);

private:
    friend class AudioPlayer;
    struct Core;
    std::shared_ptr<Core> _core;
};

class AudioPlayer {
public:
    ~AudioPlayer();
    AudioPlayer(const AudioPlayer&) = delete;
    AudioPlayer& operator=(const AudioPlayer&) = delete;

    const std::string& name() const { return _name; }
    void set_stream(std::shared_ptr<const AudioStream> stream);
    const std::shared_ptr<const AudioStream>& stream() const { return _stream; }
    // Volume in decibels, clamped to [-80, 24]; -80 and below is silence.
    void set_volume_db(float db);
    float volume_db() const { return _volume_db; }
    // Playback rate, clamped to [0.01, 16].
    void set_pitch_scale(float pitch);
    float pitch_scale() const { return _pitch; }

    // Starts the stream from a time, on this player's voice when it still
    // has one (cutting it off), else on a free voice, else on the voice
    // started longest ago (preferring voices that do not loop). False only
    // without a stream or a server.
    bool play(double from_seconds = 0.0);
    void stop();
    bool is_playing() const;
    double playback_position() const;
    // The voice in use, -1 when none.
    int voice() const;

private:
    friend class AudioServer;
    AudioPlayer(std::weak_ptr<AudioServer::Core> core, std::string name);

    std::weak_ptr<AudioServer::Core> _core;
    std::string _name;
    std::shared_ptr<const AudioStream> _stream;
    float _volume_db = 0.0f;
    float _pitch = 1.0f;
    int _voice = -1;
    std::uint64_t _voice_serial = 0;
};

// The null device: keeps time and plays silence; public so tests can drive it.
class NullAudioBackend final : public AudioBackend {
public:
    explicit NullAudioBackend(int voice_capacity);
    const char* name() const override { return "null"; }
    bool is_silent() const override { return true; }
    int voice_capacity() const override { return static_cast<int>(_voices.size()); }
    bool start(int voice, const std::shared_ptr<const AudioStream>& stream, double from_seconds, float gain,
               float pitch) override;
    void stop(int voice) override;
    void set_params(int voice, float gain, float pitch) override;
    bool update(int voice, double delta) override;
    double position(int voice) const override;

private:
    struct Voice {
        std::shared_ptr<const AudioStream> stream;
        double frame = 0.0;
        float pitch = 1.0f;
        bool playing = false;
    };
    std::vector<Voice> _voices;
};

// OpenAL Soft; null when no device opens.
std::unique_ptr<AudioBackend> make_openal_backend(int voice_capacity);

}  // namespace qv::engine
