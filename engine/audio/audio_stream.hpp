#pragma once
// Sound data: WAV files (decoded to 16-bit samples on load) and Ogg Vorbis
// streams (kept compressed and decoded while they play). A stream is
// immutable and shared; its loop flag says whether a voice playing it wraps
// to the start at the end, and `with_loop` gives a copy that shares the data.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv::engine {

enum class AudioFormat : std::uint8_t { wav, ogg_vorbis };

// Reads 16-bit interleaved frames from the start of a stream onwards.
class AudioDecoder {
public:
    virtual ~AudioDecoder() = default;
    // Frames written (at most `frames`); 0 at the end of the data.
    virtual int read(std::int16_t* out, int frames) = 0;
    virtual bool seek(std::int64_t frame) = 0;
};

class AudioStream {
public:
    // Null on failure, with the reason in `error`: "file_unreadable",
    // "format_unknown", "wav_truncated", "wav_no_fmt", "wav_no_data",
    // "wav_format_unsupported", "wav_channels_unsupported", "wav_rate_invalid",
    // "ogg_invalid", "ogg_channels_unsupported".
    static std::shared_ptr<AudioStream> load_file(const std::string& path, std::string* error = nullptr);
    // The format is told by the data's first bytes ("RIFF" or "OggS").
    static std::shared_ptr<AudioStream> load_memory(std::vector<std::uint8_t> bytes, const std::string& path_hint = {},
                                                    std::string* error = nullptr);
    // Null unless 1 or 2 channels, a positive rate and whole frames.
    static std::shared_ptr<AudioStream> from_pcm(std::vector<std::int16_t> interleaved, int channels, int sample_rate,
                                                 const std::string& path_hint = {});

    std::shared_ptr<AudioStream> with_loop(bool loop) const;

    AudioFormat format() const { return _format; }
    int channels() const { return _channels; }
    int sample_rate() const { return _rate; }
    std::int64_t frame_count() const { return _frames; }
    double length_seconds() const { return _rate > 0 ? static_cast<double>(_frames) / _rate : 0.0; }
    bool loop() const { return _loop; }
    const std::string& path() const { return _path; }

    std::unique_ptr<AudioDecoder> open_decoder() const;

private:
    AudioFormat _format = AudioFormat::wav;
    int _channels = 1;
    int _rate = 0;
    std::int64_t _frames = 0;
    bool _loop = false;
    std::string _path;
    std::shared_ptr<const std::vector<std::int16_t>> _pcm;
    std::shared_ptr<const std::vector<std::uint8_t>> _encoded;
};

}  // namespace qv::engine
