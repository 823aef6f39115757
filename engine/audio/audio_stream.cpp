/*
 * Turns WAV or Ogg Vorbis bytes into a shared stream and hands out decoders that read it as
 * interleaved 16-bit frames. load_file reads the bytes and passes them to load_memory, which picks
 * the parser by the first four. WAV data is converted to samples at once and goes through
 * from_pcm; Vorbis data is opened once to check it and read its length, then kept encoded.
 * open_decoder makes a new decoder with its own position over the shared data, and that decoder
 * keeps the data alive.
 */
#include "engine/audio/audio_stream.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

namespace qv::engine {
namespace {

constexpr std::uint16_t WAVE_PCM = 1;
constexpr std::uint16_t WAVE_FLOAT = 3;
constexpr std::uint16_t WAVE_EXTENSIBLE = 0xFFFE;
// Upper limit in Hz for loaded files and for from_pcm alike; it also keeps the casts of unsigned
// rates to int in range.
constexpr int MAX_RATE = 384000;

// Assembles the value byte by byte, so the host's byte order and the alignment of p do not matter.
std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// The error pointer is optional throughout. Success leaves the string as it was, so callers must
// test the returned pointer, not the text.
void fail(std::string* error, const char* reason) {
    if (error != nullptr) *error = reason;
}

// Reads one little-endian sample at p, which must have bits / 8 readable bytes. Wider integer
// samples keep their top 16 bits without rounding or dither.
std::int16_t sample_to_16(const std::uint8_t* p, int bits, bool is_float) {
    if (is_float) {
        float f = 0.0f;
        std::memcpy(&f, p, 4);
        // NaN would pass through the clamp and has no defined integer value, so it becomes
        // silence, as do infinities.
        if (!std::isfinite(f)) return 0;
        // Scaling by 32767 keeps +1.0 inside the 16-bit range: 1.0 gives 32767, 0.5 gives 16384
        // and -1.0 gives -32767.
        return static_cast<std::int16_t>(std::lround(std::clamp(f, -1.0f, 1.0f) * 32767.0f));
    }
    switch (bits) {
        // 8-bit WAV samples are unsigned with silence at 128: 0 becomes -32768, 128 becomes 0 and
        // 255 becomes 32512.
        case 8: return static_cast<std::int16_t>((static_cast<int>(p[0]) - 128) * 256);
        case 16: return static_cast<std::int16_t>(le16(p));
        // Skips the lowest byte; the upper two already form the signed 16-bit value.
        case 24: return static_cast<std::int16_t>(le16(p + 1));
        case 32: return static_cast<std::int16_t>(le16(p + 2));
        default: return 0;
    }
}

class PcmDecoder final : public AudioDecoder {
public:
    PcmDecoder(std::shared_ptr<const std::vector<std::int16_t>> pcm, int channels)
        : _pcm(std::move(pcm)), _channels(channels) {}
    int read(std::int16_t* out, int frames) override {
        const std::int64_t total = static_cast<std::int64_t>(_pcm->size()) / _channels;
        // With 10 frames and _at at 8, a request for 4 copies 2 and the next one copies 0. A
        // negative request counts as 0.
        const std::int64_t n = std::clamp<std::int64_t>(total - _at, 0, std::max(frames, 0));
        std::copy_n(_pcm->data() + _at * _channels, n * _channels, out);
        _at += n;
        return static_cast<int>(n);
    }
    bool seek(std::int64_t frame) override {
        const std::int64_t total = static_cast<std::int64_t>(_pcm->size()) / _channels;
        // Clamping keeps _at within 0 to total, which read relies on for its copy; a seek past the
        // end makes the next read return 0.
        _at = std::clamp<std::int64_t>(frame, 0, total);
        return true;
    }

private:
    std::shared_ptr<const std::vector<std::int16_t>> _pcm;
    int _channels;
    std::int64_t _at = 0;
};

class VorbisDecoder final : public AudioDecoder {
public:
    // A failed open leaves _v null; read then returns 0 and seek returns false.
    VorbisDecoder(std::shared_ptr<const std::vector<std::uint8_t>> data, int channels)
        : _data(std::move(data)), _channels(channels) {
        int err = 0;
        _v = stb_vorbis_open_memory(_data->data(), static_cast<int>(_data->size()), &err, nullptr);
    }
    ~VorbisDecoder() override {
        if (_v != nullptr) stb_vorbis_close(_v);
    }
    // A copy would hold the same stb_vorbis handle and close it a second time.
    VorbisDecoder(const VorbisDecoder&) = delete;
    VorbisDecoder& operator=(const VorbisDecoder&) = delete;
    int read(std::int16_t* out, int frames) override {
        if (_v == nullptr || frames <= 0) return 0;
        // stb_vorbis takes the room in shorts, not frames, but answers in frames per channel,
        // which is what read must return.
        return stb_vorbis_get_samples_short_interleaved(_v, _channels, out, frames * _channels);
    }
    bool seek(std::int64_t frame) override {
        if (_v == nullptr) return false;
        if (frame <= 0) return stb_vorbis_seek_start(_v) != 0;
        // The library takes an unsigned frame number, so a larger 64-bit position is capped first
        // instead of wrapping round to an early one.
        return stb_vorbis_seek(_v, static_cast<unsigned int>(std::min<std::int64_t>(frame, UINT_MAX))) != 0;
    }

private:
    // stb_vorbis reads straight from these bytes while it is open, so the decoder holds a share of
    // them until after its destructor has closed the handle.
    std::shared_ptr<const std::vector<std::uint8_t>> _data;
    int _channels;
    stb_vorbis* _v = nullptr;
};

// Walks the RIFF chunks until "data", checks the format found on the way, then converts the
// samples. A "fmt " chunk has to come before "data", since the walk ends there.
std::shared_ptr<AudioStream> parse_wav(const std::vector<std::uint8_t>& b, const std::string& path,
                                       std::string* error) {
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0) {
        fail(error, "wav_truncated");
        return nullptr;
    }
    std::uint16_t tag = 0, channels = 0, bits = 0, block = 0;
    std::uint32_t rate = 0;
    bool have_fmt = false;
    const std::uint8_t* data = nullptr;
    std::size_t data_size = 0;
    std::size_t at = 12;
    while (at + 8 <= b.size()) {
        const std::uint32_t size = le32(b.data() + at + 4);
        const std::size_t body = at + 8;
        const std::size_t available = b.size() - body;
        if (std::memcmp(b.data() + at, "fmt ", 4) == 0) {
            // The fields below lie in the first 16 bytes of the body, so both the declared size
            // and the bytes present must cover them.
            if (size < 16 || available < 16) {
                fail(error, "wav_truncated");
                return nullptr;
            }
            tag = le16(b.data() + body);
            channels = le16(b.data() + body + 2);
            rate = le32(b.data() + body + 4);
            block = le16(b.data() + body + 12);
            bits = le16(b.data() + body + 14);
            // The extensible form stores the real format tag in the first two bytes of its
            // sub-format GUID, 24 bytes into the body.
            if (tag == WAVE_EXTENSIBLE && size >= 40 && available >= 40) tag = le16(b.data() + body + 24);
            have_fmt = true;
        } else if (std::memcmp(b.data() + at, "data", 4) == 0) {
            data = b.data() + body;
            // Streams written live often carry a placeholder size; take what is there.
            data_size = std::min<std::size_t>(size, available);
            break;
        }
        // Checked before moving on, so a huge declared size cannot carry the position far past the
        // data.
        if (size > available) break;
        // RIFF chunks start on even offsets: a body at 20 with size 5 is followed by one pad byte,
        // so the next header is at 26.
        at = body + size + (size & 1u);
    }
    if (!have_fmt) {
        fail(error, "wav_no_fmt");
        return nullptr;
    }
    if (data == nullptr) {
        fail(error, "wav_no_data");
        return nullptr;
    }
    const bool is_float = tag == WAVE_FLOAT;
    const bool supported = (tag == WAVE_PCM && (bits == 8 || bits == 16 || bits == 24 || bits == 32)) ||
                           (is_float && bits == 32);
    if (!supported) {
        fail(error, "wav_format_unsupported");
        return nullptr;
    }
    if (channels != 1 && channels != 2) {
        fail(error, "wav_channels_unsupported");
        return nullptr;
    }
    if (rate == 0 || rate > static_cast<std::uint32_t>(MAX_RATE)) {
        fail(error, "wav_rate_invalid");
        return nullptr;
    }
    const std::size_t bytes_per_sample = bits / 8u;
    // The header's block size counts when it is larger, which skips padding inside a frame. For
    // 16-bit stereo a block of 0 still gives 4, so the division below has no zero divisor.
    const std::size_t frame_bytes = std::max<std::size_t>(block, bytes_per_sample * channels);
    // A partial last frame is dropped: 10 bytes at 4 per frame give 2 frames.
    const std::size_t frames = data_size / frame_bytes;
    std::vector<std::int16_t> pcm(frames * channels);
    for (std::size_t f = 0; f < frames; ++f) {
        for (std::size_t c = 0; c < channels; ++c) {
            pcm[f * channels + c] = sample_to_16(data + f * frame_bytes + c * bytes_per_sample, bits, is_float);
        }
    }
    return AudioStream::from_pcm(std::move(pcm), channels, static_cast<int>(rate), path);
}

}  // namespace

std::shared_ptr<AudioStream> AudioStream::load_file(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        fail(error, "file_unreadable");
        return nullptr;
    }
    // The extra parentheses round the first iterator keep this from being parsed as a function
    // declaration.
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return load_memory(std::move(bytes), path, error);
}

std::shared_ptr<AudioStream> AudioStream::load_memory(std::vector<std::uint8_t> bytes, const std::string& path_hint,
                                                      std::string* error) {
    if (bytes.size() >= 4 && std::memcmp(bytes.data(), "RIFF", 4) == 0) return parse_wav(bytes, path_hint, error);
    if (bytes.size() < 4 || std::memcmp(bytes.data(), "OggS", 4) != 0) {
        fail(error, "format_unknown");
        return nullptr;
    }
    // stb_vorbis takes the length as an int.
    if (bytes.size() > static_cast<std::size_t>(INT_MAX)) {
        fail(error, "ogg_invalid");
        return nullptr;
    }
    int err = 0;
    stb_vorbis* v = stb_vorbis_open_memory(bytes.data(), static_cast<int>(bytes.size()), &err, nullptr);
    if (v == nullptr) {
        fail(error, "ogg_invalid");
        return nullptr;
    }
    const stb_vorbis_info info = stb_vorbis_get_info(v);
    const unsigned int frames = stb_vorbis_stream_length_in_samples(v);
    // Closed before the bytes are moved into the stream below; info and frames are plain values
    // and stay usable.
    stb_vorbis_close(v);
    if (info.channels != 1 && info.channels != 2) {
        fail(error, "ogg_channels_unsupported");
        return nullptr;
    }
    if (info.sample_rate == 0 || info.sample_rate > static_cast<unsigned int>(MAX_RATE)) {
        fail(error, "ogg_invalid");
        return nullptr;
    }
    auto s = std::make_shared<AudioStream>();
    s->_format = AudioFormat::ogg_vorbis;
    s->_channels = info.channels;
    s->_rate = static_cast<int>(info.sample_rate);
    s->_frames = frames;
    s->_path = path_hint;
    s->_encoded = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
    return s;
}

std::shared_ptr<AudioStream> AudioStream::from_pcm(std::vector<std::int16_t> interleaved, int channels,
                                                   int sample_rate, const std::string& path_hint) {
    if ((channels != 1 && channels != 2) || sample_rate <= 0 || sample_rate > MAX_RATE) return nullptr;
    if (interleaved.size() % static_cast<std::size_t>(channels) != 0) return nullptr;
    auto s = std::make_shared<AudioStream>();
    s->_format = AudioFormat::wav;
    s->_channels = channels;
    s->_rate = sample_rate;
    // Must be taken before the vector is moved away two lines down.
    s->_frames = static_cast<std::int64_t>(interleaved.size()) / channels;
    s->_path = path_hint;
    s->_pcm = std::make_shared<const std::vector<std::int16_t>>(std::move(interleaved));
    return s;
}

std::shared_ptr<AudioStream> AudioStream::with_loop(bool loop) const {
    // Copies the small object and its pointers, not the sound data. The original keeps its own
    // flag, so voices already playing it are unaffected.
    auto s = std::make_shared<AudioStream>(*this);
    s->_loop = loop;
    return s;
}

// Null when the stream holds no data, as with a default-constructed one.
std::unique_ptr<AudioDecoder> AudioStream::open_decoder() const {
    if (_format == AudioFormat::ogg_vorbis && _encoded) return std::make_unique<VorbisDecoder>(_encoded, _channels);
    if (_pcm) return std::make_unique<PcmDecoder>(_pcm, _channels);
    return nullptr;
}

}  // namespace qv::engine
