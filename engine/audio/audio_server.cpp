/*
 * Shares a fixed set of backend voices among any number of players. The server owns a Core with
 * the backend and the voice table, and players hold it weakly, so their calls turn into no-ops
 * once the server is gone. Each play stamps its voice with a fresh serial that the player
 * remembers, and a player touches a voice only while the serials still match. update must run
 * regularly, since it is what notices that a stream has played out. Volumes are kept per player
 * and multiplied by the master gain on the way to the backend.
 */
#include "engine/audio/audio_server.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace qv::engine {
namespace {

constexpr float MIN_DB = -80.0f;
constexpr float MAX_DB = 24.0f;
constexpr float MIN_PITCH = 0.01f;
constexpr float MAX_PITCH = 16.0f;
constexpr int MAX_VOICES = 256;

// NaN would pass through clamp, so values that are not finite are replaced: a volume by 0 dB, a
// pitch by normal speed. This includes infinities of either sign.
float clean_db(float db) { return std::isfinite(db) ? std::clamp(db, MIN_DB, MAX_DB) : 0.0f; }
float clean_pitch(float p) { return std::isfinite(p) ? std::clamp(p, MIN_PITCH, MAX_PITCH) : 1.0f; }

}  // namespace

struct AudioServer::Core {
    struct Voice {
        std::uint64_t serial = 0;  // names the playback that holds the voice
        bool active = false;
        bool looping = false;
        float gain = 1.0f;  // the player's own, before the master bus
        float pitch = 1.0f;
    };
    std::unique_ptr<AudioBackend> backend;
    std::vector<Voice> voices;
    std::uint64_t next_serial = 0;
    std::uint64_t stolen = 0;
    float master_db = 0.0f;
    bool master_mute = false;

    float master_gain() const { return master_mute ? 0.0f : AudioServer::db_to_linear(master_db); }
    // Example: a player holds voice 3 with serial 7 and another player steals it, giving it serial
    // 8. The first player's stop or volume change then fails this test and leaves the new sound
    // alone.
    bool owns(int voice, std::uint64_t serial) const {
        return voice >= 0 && voice < static_cast<int>(voices.size()) && voices[voice].active &&
               voices[voice].serial == serial;
    }
    int pick_voice(int own, std::uint64_t own_serial) {
        // The voice need not be active: one that has played out is taken again as long as no other
        // playback has claimed it.
        if (own >= 0 && own < static_cast<int>(voices.size()) && voices[own].serial == own_serial) return own;
        for (int v = 0; v < static_cast<int>(voices.size()); ++v) {
            if (!voices[v].active) return v;
        }
        // All sounding: take the oldest, sparing loops while a one-shot can go.
        int best = -1;
        // The first pass skips loops and the second considers them. A lower serial means an
        // earlier start, so with serials 5 (looping), 9 and 7 the voice with 7 is taken. With no
        // voices at all the result stays -1.
        for (int pass = 0; pass < 2 && best < 0; ++pass) {
            for (int v = 0; v < static_cast<int>(voices.size()); ++v) {
                if (pass == 0 && voices[v].looping) continue;
                if (best < 0 || voices[v].serial < voices[best].serial) best = v;
            }
        }
        if (best >= 0) {
            backend->stop(best);
            voices[best].active = false;
            ++stolen;
        }
        return best;
    }
};

float AudioServer::db_to_linear(float db) {
    const float d = clean_db(db);
    // The lowest level is mapped to exact silence rather than to 0.0001. Elsewhere 20 dB is a
    // factor of ten, so -20 dB gives 0.1.
    return d <= MIN_DB ? 0.0f : std::pow(10.0f, d / 20.0f);
}

std::unique_ptr<AudioServer> AudioServer::create(int voice_capacity) {
    const char* env = std::getenv(DRIVER_ENV);
    if (env == nullptr || std::string_view(env) != "null") {
        if (auto openal = make_openal_backend(voice_capacity)) return std::make_unique<AudioServer>(std::move(openal));
    }
    return create_null(voice_capacity);
}

std::unique_ptr<AudioServer> AudioServer::create_null(int voice_capacity) {
    return std::make_unique<AudioServer>(std::make_unique<NullAudioBackend>(voice_capacity));
}

AudioServer::AudioServer(std::unique_ptr<AudioBackend> backend) : _core(std::make_shared<Core>()) {
    if (!backend) backend = std::make_unique<NullAudioBackend>(DEFAULT_VOICES);
    _core->backend = std::move(backend);
    // Sized from the backend's own capacity, so an index into this table is also a valid backend
    // voice.
    _core->voices.resize(static_cast<std::size_t>(std::max(0, _core->backend->voice_capacity())));
}

AudioServer::~AudioServer() {
    for (int v = 0; v < static_cast<int>(_core->voices.size()); ++v) {
        // Players may still exist, but they can no longer reach the voices after this, so sounding
        // ones are stopped here.
        if (_core->voices[v].active) _core->backend->stop(v);
    }
}

const char* AudioServer::driver_name() const { return _core->backend->name(); }
bool AudioServer::is_silent() const { return _core->backend->is_silent(); }
int AudioServer::voice_capacity() const { return static_cast<int>(_core->voices.size()); }

int AudioServer::active_voice_count() const {
    // A voice that has played out still counts until the next update retires it.
    return static_cast<int>(std::count_if(_core->voices.begin(), _core->voices.end(),
                                          [](const Core::Voice& v) { return v.active; }));
}

std::uint64_t AudioServer::stolen_voice_count() const { return _core->stolen; }

void AudioServer::set_master_volume_db(float db) {
    _core->master_db = clean_db(db);
    // Setting the unchanged mute state again pushes the new master gain to the sounding voices.
    set_master_mute(_core->master_mute);
}

float AudioServer::master_volume_db() const { return _core->master_db; }

void AudioServer::set_master_mute(bool mute) {
    _core->master_mute = mute;
    // The voices store their gain without the master, so it can be applied afresh here. Muting
    // sends gain 0 but stops nothing: playback moves on, and unmuting brings back the kept volume.
    const float master = _core->master_gain();
    for (int v = 0; v < static_cast<int>(_core->voices.size()); ++v) {
        const Core::Voice& voice = _core->voices[v];
        if (voice.active) _core->backend->set_params(v, voice.gain * master, voice.pitch);
    }
}

bool AudioServer::master_mute() const { return _core->master_mute; }

void AudioServer::update(double delta) {
    // A negative or non-finite step counts as 0, so the backend is still serviced but time does
    // not run backwards.
    const double d = std::isfinite(delta) && delta > 0.0 ? delta : 0.0;
    for (int v = 0; v < static_cast<int>(_core->voices.size()); ++v) {
        Core::Voice& voice = _core->voices[v];
        if (voice.active && !_core->backend->update(v, d)) voice.active = false;
    }
}

std::unique_ptr<AudioPlayer> AudioServer::create_player(std::string name) {
    return std::unique_ptr<AudioPlayer>(new AudioPlayer(_core, std::move(name)));
}

AudioPlayer::AudioPlayer(std::weak_ptr<AudioServer::Core> core, std::string name)
    : _core(std::move(core)), _name(std::move(name)) {}

AudioPlayer::~AudioPlayer() { stop(); }

void AudioPlayer::set_stream(std::shared_ptr<const AudioStream> stream) {
    // A new stream silences the old one, like swapping the record on a player.
    stop();
    _stream = std::move(stream);
}

void AudioPlayer::set_volume_db(float db) {
    _volume_db = clean_db(db);
    if (auto core = _core.lock(); core && core->owns(_voice, _voice_serial)) {
        // Kept in the table as well as sent, because a later master change recomputes the output
        // from this stored gain. Without a voice, only the player's own value changes and the next
        // play uses it.
        core->voices[_voice].gain = AudioServer::db_to_linear(_volume_db);
        core->backend->set_params(_voice, core->voices[_voice].gain * core->master_gain(), _pitch);
    }
}

void AudioPlayer::set_pitch_scale(float pitch) {
    _pitch = clean_pitch(pitch);
    if (auto core = _core.lock(); core && core->owns(_voice, _voice_serial)) {
        core->voices[_voice].pitch = _pitch;
        core->backend->set_params(_voice, core->voices[_voice].gain * core->master_gain(), _pitch);
    }
}

bool AudioPlayer::play(double from_seconds) {
    auto core = _core.lock();
    if (!core || !_stream) return false;
    const int v = core->pick_voice(_voice, _voice_serial);
    if (v < 0) return true;  // a server without voices plays nothing, silently
    AudioServer::Core::Voice& voice = core->voices[v];
    // Only this player's own voice can still be active here; pick_voice has already stopped a
    // stolen one.
    if (voice.active) core->backend->stop(v);
    voice.gain = AudioServer::db_to_linear(_volume_db);
    voice.pitch = _pitch;
    voice.looping = _stream->loop();
    // Counting starts at 1, leaving 0 for a player without a voice. The new number also ends the
    // claim of whoever held this voice before.
    voice.serial = ++core->next_serial;
    const double from = std::isfinite(from_seconds) && from_seconds > 0.0 ? from_seconds : 0.0;
    // The backend may decline, for example when the start lies past the end of a stream that does
    // not loop. play still returns true, but is_playing is then false.
    voice.active = core->backend->start(v, _stream, from, voice.gain * core->master_gain(), _pitch);
    _voice = v;
    _voice_serial = voice.serial;
    return true;
}

void AudioPlayer::stop() {
    auto core = _core.lock();
    if (core && core->owns(_voice, _voice_serial)) {
        core->backend->stop(_voice);
        core->voices[_voice].active = false;
    }
    // Forgotten even when the voice had been lost, so the next play looks for a free voice instead
    // of this one.
    _voice = -1;
    _voice_serial = 0;
}

bool AudioPlayer::is_playing() const {
    auto core = _core.lock();
    return core && core->owns(_voice, _voice_serial);
}

double AudioPlayer::playback_position() const {
    auto core = _core.lock();
    return core && core->owns(_voice, _voice_serial) ? core->backend->position(_voice) : 0.0;
}

int AudioPlayer::voice() const { return is_playing() ? _voice : -1; }

NullAudioBackend::NullAudioBackend(int voice_capacity)
    : _voices(static_cast<std::size_t>(std::clamp(voice_capacity, 0, MAX_VOICES))) {}

bool NullAudioBackend::start(int voice, const std::shared_ptr<const AudioStream>& stream, double from_seconds,
                               float /*gain*/, float pitch) {
    if (voice < 0 || voice >= voice_capacity() || !stream) return false;
    Voice& v = _voices[voice];
    v.stream = stream;
    v.pitch = pitch;
    v.frame = from_seconds * stream->sample_rate();
    v.playing = v.frame < static_cast<double>(stream->frame_count()) || stream->loop();
    // A looping start wraps into the stream: at 44100 Hz with 88200 frames, 3 s is frame 132300,
    // which becomes 44100, or 1 s. An empty stream is left out because fmod by zero yields NaN.
    if (stream->loop() && stream->frame_count() > 0) v.frame = std::fmod(v.frame, static_cast<double>(stream->frame_count()));
    return v.playing && stream->frame_count() > 0;
}

void NullAudioBackend::stop(int voice) {
    if (voice < 0 || voice >= voice_capacity()) return;
    _voices[voice].playing = false;
    _voices[voice].stream.reset();
}

void NullAudioBackend::set_params(int voice, float /*gain*/, float pitch) {
    if (voice >= 0 && voice < voice_capacity()) _voices[voice].pitch = pitch;
}

bool NullAudioBackend::update(int voice, double delta) {
    if (voice < 0 || voice >= voice_capacity()) return false;
    Voice& v = _voices[voice];
    if (!v.playing || !v.stream) return false;
    const double total = static_cast<double>(v.stream->frame_count());
    // Pitch scales how fast frames pass: 0.5 s at 44100 Hz and pitch 2 moves on 44100 frames.
    v.frame += delta * v.stream->sample_rate() * v.pitch;
    if (v.frame < total) return true;
    if (v.stream->loop() && total > 0.0) {
        // The remainder, rather than one subtraction, handles a long step that crosses the end
        // several times.
        v.frame = std::fmod(v.frame, total);
        return true;
    }
    v.playing = false;
    return false;
}

double NullAudioBackend::position(int voice) const {
    if (voice < 0 || voice >= voice_capacity() || !_voices[voice].stream) return 0.0;
    const Voice& v = _voices[voice];
    // Measured in stream time, so at pitch 2 it grows by two seconds for each second played.
    return v.frame / v.stream->sample_rate();
}

}  // namespace qv::engine
