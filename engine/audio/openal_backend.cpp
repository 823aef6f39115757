// OpenAL Soft output: every voice is a source fed by a small queue of
// buffers that the frame update refills from the stream's decoder, so long
// music never sits decoded in memory.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

#if defined(__unix__)
#include <fcntl.h>
#include <unistd.h>
#endif

#include <al.h>
#include <alc.h>

#include "engine/base/log.hpp"
#include "engine/audio/audio_server.hpp"

namespace qv::engine {
namespace {

// Three buffers of 4096 frames hold 12288 frames, about 0.26 seconds at 48000 Hz and normal pitch.
// Updates further apart than that let the source run dry.
constexpr int BUFFERS_PER_VOICE = 3;
constexpr int FRAMES_PER_BUFFER = 4096;

// Takes ownership of the device and context. start fills a voice's queue, update recycles the
// buffers that have finished, and _halt empties the voice for its next use.
class OpenAlBackend final : public AudioBackend {
public:
    // Creates voices until the driver refuses one, so voice_capacity may be lower than asked for,
    // down to 0.
    OpenAlBackend(ALCdevice* device, ALCcontext* context, int capacity) : _device(device), _context(context) {
        _voices.reserve(static_cast<std::size_t>(capacity));
        for (int i = 0; i < capacity; ++i) {
            Voice v;
            // OpenAL holds an error until it is read; clearing it here ties the checks below to
            // this voice.
            alGetError();
            alGenSources(1, &v.source);
            if (alGetError() != AL_NO_ERROR) break;
            alGenBuffers(BUFFERS_PER_VOICE, v.buffers.data());
            if (alGetError() != AL_NO_ERROR) {
                // This source is not in _voices yet, so the destructor would not free it.
                alDeleteSources(1, &v.source);
                break;
            }
            _voices.push_back(std::move(v));
        }
        // Room for one full buffer of stereo, 8192 samples; streams have at most two channels.
        _scratch.resize(static_cast<std::size_t>(FRAMES_PER_BUFFER) * 2);
    }

    ~OpenAlBackend() override {
        for (Voice& v : _voices) {
            alSourceStop(v.source);
            // OpenAL refuses to delete a buffer that is still attached to a source, so the queue
            // is detached first and the source goes before its buffers.
            alSourcei(v.source, AL_BUFFER, 0);
            alDeleteSources(1, &v.source);
            alDeleteBuffers(BUFFERS_PER_VOICE, v.buffers.data());
        }
        // The context must not be current when it is destroyed, and the device can be closed only
        // once its contexts are gone.
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(_context);
        alcCloseDevice(_device);
    }

    OpenAlBackend(const OpenAlBackend&) = delete;
    OpenAlBackend& operator=(const OpenAlBackend&) = delete;

    const char* name() const override { return "openal"; }
    bool is_silent() const override { return false; }
    int voice_capacity() const override { return static_cast<int>(_voices.size()); }

    bool start(int voice, const std::shared_ptr<const AudioStream>& stream, double from_seconds, float gain,
               float pitch) override {
        if (voice < 0 || voice >= voice_capacity() || !stream) return false;
        Voice& v = _voices[voice];
        // Drops whatever the voice was playing, so its buffers are free to be queued again.
        _halt(v);
        v.stream = stream;
        v.decoder = stream->open_decoder();
        if (!v.decoder) return false;
        std::int64_t from = static_cast<std::int64_t>(from_seconds * stream->sample_rate());
        // A looping stream may start beyond its length: 2.5 seconds into a 48000-frame loop at
        // 48000 Hz is frame 120000, which wraps to 24000.
        if (stream->loop() && stream->frame_count() > 0) from %= stream->frame_count();
        if (from >= stream->frame_count() && !stream->loop()) return false;
        v.decoder->seek(from);
        v.base_frame = from;
        v.played_frames = 0;
        // _halt has just set this flag, and update would not refill the voice while it stands.
        v.exhausted = false;
        alSourcef(v.source, AL_GAIN, gain);
        alSourcef(v.source, AL_PITCH, pitch);
        // A short sound may not need all the buffers: 5000 frames fill one with 4096 and one with
        // 904, and the third call finds nothing.
        for (ALuint b : v.buffers) {
            if (!_fill(v, b)) break;
        }
        alSourcePlay(v.source);
        return alGetError() == AL_NO_ERROR;
    }

    void stop(int voice) override {
        if (voice >= 0 && voice < voice_capacity()) _halt(_voices[voice]);
    }

    void set_params(int voice, float gain, float pitch) override {
        if (voice < 0 || voice >= voice_capacity()) return;
        alSourcef(_voices[voice].source, AL_GAIN, gain);
        alSourcef(_voices[voice].source, AL_PITCH, pitch);
    }

    // Has to be called regularly while a voice plays. Returns false once the voice has nothing
    // queued, after releasing its stream and decoder.
    bool update(int voice, double /*delta*/) override {
        if (voice < 0 || voice >= voice_capacity()) return false;
        Voice& v = _voices[voice];
        if (!v.stream) return false;
        ALint processed = 0;
        alGetSourcei(v.source, AL_BUFFERS_PROCESSED, &processed);
        for (ALint i = 0; i < processed; ++i) {
            ALuint b = 0;
            alSourceUnqueueBuffers(v.source, 1, &b);
            // Counted before _fill, which overwrites the frame count of the same buffer.
            v.played_frames += v.frames_in[_slot(v, b)];
            if (!v.exhausted) _fill(v, b);
        }
        ALint queued = 0, state = 0;
        alGetSourcei(v.source, AL_BUFFERS_QUEUED, &queued);
        alGetSourcei(v.source, AL_SOURCE_STATE, &state);
        if (queued == 0) {
            _halt(v);
            return false;
        }
        // A late refill lets the source run dry; start it again.
        if (state != AL_PLAYING) alSourcePlay(v.source);
        return true;
    }

    // The sample offset is measured from the oldest buffer still queued. At offset 5000, unqueuing
    // a 4096-frame buffer leaves 904 and adds 4096 to played_frames, so the sum stays 5000.
    double position(int voice) const override {
        if (voice < 0 || voice >= voice_capacity()) return 0.0;
        const Voice& v = _voices[voice];
        if (!v.stream || v.stream->sample_rate() <= 0) return 0.0;
        ALint offset = 0;
        alGetSourcei(v.source, AL_SAMPLE_OFFSET, &offset);
        std::int64_t frame = v.base_frame + v.played_frames + offset;
        // The sum keeps growing over the rounds of a loop; 250000 frames into a 100000-frame loop
        // is frame 50000.
        if (v.stream->frame_count() > 0) frame %= v.stream->frame_count();
        return static_cast<double>(frame) / v.stream->sample_rate();
    }

private:
    struct Voice {
        ALuint source = 0;
        std::array<ALuint, BUFFERS_PER_VOICE> buffers{};
        // Frames held by the buffer at the same index in buffers; a buffer can hold fewer than
        // FRAMES_PER_BUFFER.
        std::array<std::int64_t, BUFFERS_PER_VOICE> frames_in{};
        std::shared_ptr<const AudioStream> stream;
        std::unique_ptr<AudioDecoder> decoder;
        // Stream frame at which start began; played_frames counts from there and covers unqueued
        // buffers only.
        std::int64_t base_frame = 0;
        std::int64_t played_frames = 0;
        // Set when the decoder has no more to give; buffers already queued still play out.
        bool exhausted = false;
    };

    // OpenAL hands back a buffer's name, not its place in the queue, so the index is looked up.
    static std::size_t _slot(const Voice& v, ALuint buffer) {
        for (std::size_t i = 0; i < v.buffers.size(); ++i) {
            if (v.buffers[i] == buffer) return i;
        }
        return 0;
    }

    void _halt(Voice& v) {
        // The stop has to come first, because OpenAL rejects a change of AL_BUFFER on a playing
        // source. Setting it to 0 then clears the whole queue.
        alSourceStop(v.source);
        alSourcei(v.source, AL_BUFFER, 0);
        // A null stream marks the voice as idle for update and position. The source and buffer
        // names are kept for reuse.
        v.stream.reset();
        v.decoder.reset();
        v.exhausted = true;
        v.frames_in.fill(0);
    }

    // Decodes one buffer's worth (wrapping at the end of a loop) and queues
    // it; false when the stream has nothing more.
    bool _fill(Voice& v, ALuint buffer) {
        const int channels = v.stream->channels();
        int got = 0;
        // Counts over the whole call, so a loop much shorter than a buffer gives a partly filled
        // one: 1000 frames played from the start yield 2000 in the first buffer.
        int rewinds = 0;
        while (got < FRAMES_PER_BUFFER) {
            const int n = v.decoder->read(_scratch.data() + static_cast<std::size_t>(got) * channels,
                                          FRAMES_PER_BUFFER - got);
            got += n;
            if (n > 0) continue;
            // An empty loop must not spin: two rewinds without data end it.
            if (!v.stream->loop() || ++rewinds > 1 || !v.decoder->seek(0)) break;
        }
        if (got == 0) {
            v.exhausted = true;
            return false;
        }
        v.frames_in[_slot(v, buffer)] = got;
        // alBufferData copies the samples, so _scratch is free for the next buffer or voice as
        // soon as it returns.
        alBufferData(buffer, channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, _scratch.data(),
                     got * channels * static_cast<int>(sizeof(std::int16_t)), v.stream->sample_rate());
        alSourceQueueBuffers(v.source, 1, &buffer);
        // A short buffer without looping means the end was reached, so update need not ask the
        // decoder again.
        if (got < FRAMES_PER_BUFFER && !v.stream->loop()) v.exhausted = true;
        return true;
    }

    ALCdevice* _device;
    ALCcontext* _context;
    std::vector<Voice> _voices;
    std::vector<std::int16_t> _scratch;
};

// Probing the sound drivers, OpenAL Soft and ALSA print their own errors to
// standard error on a machine without a sound card; the one line below says
// what matters, so their output is held back while the device opens.
class QuietStderr {
public:
    QuietStderr() {
#if defined(__unix__)
        // Sends text already buffered to the real standard error before the descriptor is swapped.
        std::fflush(stderr);
        const int sink = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (sink < 0) return;
        // Keeps a duplicate of the real descriptor for the destructor. The swap affects the whole
        // process, so the object should live briefly.
        _saved = ::dup(STDERR_FILENO);
        if (_saved >= 0) ::dup2(sink, STDERR_FILENO);
        ::close(sink);
#endif
    }
    ~QuietStderr() {
#if defined(__unix__)
        if (_saved < 0) return;
        // Anything still buffered belongs to the quiet period and must go to the sink before the
        // descriptor is put back.
        std::fflush(stderr);
        ::dup2(_saved, STDERR_FILENO);
        ::close(_saved);
#endif
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    // Stays -1 when nothing was redirected, which tells the destructor to leave standard error
    // alone.
    int _saved = -1;
};

}  // namespace

std::unique_ptr<AudioBackend> make_openal_backend(int voice_capacity) {
    ALCdevice* device = nullptr;
    {
        // The inner scope restores standard error before the log line below is written.
        const QuietStderr quiet;
        device = alcOpenDevice(nullptr);
    }
    if (device == nullptr) {
        Log::info("No audio device; sound is silent.");
        return nullptr;
    }
    ALCcontext* context = alcCreateContext(device, nullptr);
    if (context == nullptr || alcMakeContextCurrent(context) != ALC_TRUE) {
        if (context != nullptr) alcDestroyContext(context);
        alcCloseDevice(device);
        Log::warning("Audio device opened but no context could be made; sound is silent.");
        return nullptr;
    }
    // The backend owns device and context from here on, so the early return below needs no cleanup
    // of its own.
    auto backend = std::make_unique<OpenAlBackend>(device, context, std::clamp(voice_capacity, 0, 256));
    if (backend->voice_capacity() == 0) {
        Log::warning("Audio device gave no voices; sound is silent.");
        return nullptr;
    }
    return backend;
}

}  // namespace qv::engine
