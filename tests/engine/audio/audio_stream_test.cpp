/*
 * Checks that sounds load from memory and from disk, give a reason when they fail, and decode to
 * 16-bit samples. The helpers build WAV files byte by byte; the Ogg test writes such a WAV to a
 * temporary folder and has the oggenc tool encode it. A decoder opened from a loaded stream is
 * read piece by piece and can be rewound. At the end a null audio server plays the stream, once
 * and looped, to check when playback stops.
 */
#include "engine/audio/audio_stream.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/audio/audio_server.hpp"

namespace qv::engine {
namespace {

// WAV numbers are little-endian, so the low byte goes first: 0x1234 is stored as 34 12. Shifting
// gives the same bytes whatever the byte order of the host.
void put16(std::vector<std::uint8_t>& b, std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v & 0xff));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xff));
}
void tag(std::vector<std::uint8_t>& b, const char* t) { b.insert(b.end(), t, t + 4); }

// A WAV file as our own writer lays it out.
std::vector<std::uint8_t> wav(std::uint16_t format, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                              const std::vector<std::uint8_t>& data, bool with_fmt = true) {
    std::vector<std::uint8_t> b;
    tag(b, "RIFF");
    put32(b, 0);
    tag(b, "WAVE");
    tag(b, "LIST");  // a chunk to skip
    put32(b, 4);
    b.insert(b.end(), {1, 2, 3, 4});
    if (with_fmt) {
        tag(b, "fmt ");
        put32(b, 16);
        put16(b, format);
        put16(b, channels);
        put32(b, rate);
        // Bytes per second, then bytes per frame: 44100 Hz stereo at 16 bits gives 176400 and 4.
        put32(b, rate * channels * bits / 8);
        put16(b, static_cast<std::uint16_t>(channels * bits / 8));
        put16(b, bits);
    }
    tag(b, "data");
    put32(b, static_cast<std::uint32_t>(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    // The RIFF size counts what follows the id and the size field itself, hence the total less 8.
    // It is known only now, so it replaces the zero written to bytes 4 to 7.
    const auto riff = static_cast<std::uint32_t>(b.size() - 8);
    for (int i = 0; i < 4; ++i) b[4 + i] = static_cast<std::uint8_t>((riff >> (8 * i)) & 0xff);
    return b;
}

TEST(AudioStream, ReadsWaveFilesAndRefusesBrokenOnes) {
    std::string error;
    // 16-bit stereo, two frames.
    auto s16 = AudioStream::load_memory(wav(1, 2, 44100, 16, {0x00, 0x80, 0xff, 0x7f, 0x01, 0x00, 0x02, 0x00}),
                                        "a.wav", &error);
    ASSERT_NE(s16, nullptr) << error;
    EXPECT_EQ(s16->channels(), 2);
    EXPECT_EQ(s16->sample_rate(), 44100);
    EXPECT_EQ(s16->frame_count(), 2);
    std::int16_t out[4] = {};
    // The result counts frames, not samples: two stereo frames fill all four entries of out. The
    // pairs 00 80 and ff 7f are the extremes of a signed 16-bit sample, so swapped bytes or a lost
    // sign would show.
    ASSERT_EQ(s16->open_decoder()->read(out, 8), 2);
    EXPECT_EQ(out[0], -32768);
    EXPECT_EQ(out[1], 32767);
    EXPECT_EQ(out[3], 2);

    // 8-bit unsigned and 32-bit float convert to 16-bit.
    auto s8 = AudioStream::load_memory(wav(1, 1, 8000, 8, {0, 128, 255}));
    ASSERT_NE(s8, nullptr);
    ASSERT_EQ(s8->open_decoder()->read(out, 3), 3);
    // Unsigned 8-bit audio has its middle at 128, so 128 becomes silence and 0 the lowest 16-bit
    // value.
    EXPECT_EQ(out[0], -32768);
    EXPECT_EQ(out[1], 0);
    std::vector<std::uint8_t> floats(8);
    const float half = 0.5f, over = 3.0f;
    std::memcpy(floats.data(), &half, 4);
    std::memcpy(floats.data() + 4, &over, 4);
    auto sf = AudioStream::load_memory(wav(3, 1, 8000, 32, floats));
    ASSERT_NE(sf, nullptr);
    ASSERT_EQ(sf->open_decoder()->read(out, 2), 2);
    EXPECT_EQ(out[0], 16384);
    // 3.0 lies beyond full scale and has to stop at the largest sample; wrapping around would turn
    // a loud peak into noise.
    EXPECT_EQ(out[1], 32767);

    struct Case {
        const char* reason;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<std::uint8_t> truncated = wav(1, 1, 8000, 16, {1, 2, 3, 4});
    // The format chunk's body starts at byte 32, after 12 bytes of RIFF header, 12 of LIST chunk
    // and 8 of chunk header, so only its format and channel fields are left.
    truncated.resize(36);  // inside the format chunk
    const Case cases[] = {
        {"format_unknown", {'I', 'D', '3', 4, 0, 0}},
        {"format_unknown", {}},
        {"wav_truncated", truncated},
        {"wav_no_fmt", wav(1, 1, 8000, 16, {1, 2}, false)},
        {"wav_format_unsupported", wav(2, 1, 8000, 4, {1, 2})},
        {"wav_channels_unsupported", wav(1, 6, 8000, 16, {1, 2})},
        {"wav_rate_invalid", wav(1, 1, 0, 16, {1, 2})},
        {"ogg_invalid", {'O', 'g', 'g', 'S', 0, 2, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        // Cleared so that a reason left by the previous case cannot pass for this one.
        error.clear();
        EXPECT_EQ(AudioStream::load_memory(c.bytes, "x", &error), nullptr);
        EXPECT_EQ(error, c.reason);
    }
    // A data size larger than the file takes what is there.
    std::vector<std::uint8_t> liar = wav(1, 1, 8000, 16, {1, 0, 2, 0});
    // The data size field sits 8 bytes before the end, ahead of 4 data bytes. Its low byte changes
    // from 4 to 255, yet the two whole frames present are still read.
    liar[liar.size() - 8] = 0xff;
    auto partial = AudioStream::load_memory(liar);
    ASSERT_NE(partial, nullptr);
    EXPECT_EQ(partial->frame_count(), 2);
    EXPECT_EQ(AudioStream::load_file("/nonexistent/sound.ogg", &error), nullptr);
    EXPECT_EQ(error, "file_unreadable");

    // A looped copy shares the samples and keeps everything else.
    auto looped = s16->with_loop(true);
    EXPECT_TRUE(looped->loop());
    EXPECT_FALSE(s16->loop());
    EXPECT_EQ(looped->frame_count(), 2);
    EXPECT_EQ(looped->path(), "a.wav");
}

// A sine tone as a 16-bit mono WAV file, written by the test itself.
void write_sine_wav(const std::string& path, int rate, int frames) {
    std::vector<std::uint8_t> pcm;
    for (int i = 0; i < frames; ++i) {
        const auto v = static_cast<std::int16_t>(std::lround(12000.0 * std::sin(2.0 * 3.14159265358979 * 440.0 * i / rate)));
        put16(pcm, static_cast<std::uint16_t>(v));
    }
    const std::vector<std::uint8_t> bytes = wav(1, 1, static_cast<std::uint32_t>(rate), 16, pcm);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the encoder opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

TEST(AudioStream, DecodesOggVorbisWhileItPlays) {
    // The encoder is a test tool only; without it there is nothing to decode.
    if (std::system("command -v oggenc >/dev/null 2>&1") != 0) GTEST_SKIP() << "oggenc not installed";
    const auto dir = std::filesystem::temp_directory_path() / ("qv_engine_ogg_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string wav_path = (dir / "tone.wav").string();
    const std::string ogg_path = (dir / "tone.ogg").string();
    write_sine_wav(wav_path, 22050, 11025);
    ASSERT_EQ(std::system(("oggenc -Q -o '" + ogg_path + "' '" + wav_path + "'").c_str()), 0);

    std::string error;
    auto ogg = AudioStream::load_file(ogg_path, &error);
    ASSERT_NE(ogg, nullptr) << error;
    EXPECT_EQ(ogg->format(), AudioFormat::ogg_vorbis);
    EXPECT_EQ(ogg->channels(), 1);
    EXPECT_EQ(ogg->sample_rate(), 22050);
    EXPECT_EQ(ogg->frame_count(), 11025);
    EXPECT_NEAR(ogg->length_seconds(), 0.5, 1e-9);

    // Decoding in small pieces gives every frame and a tone of the right loudness.
    auto decoder = ogg->open_decoder();
    ASSERT_NE(decoder, nullptr);
    std::vector<std::int16_t> chunk(1000);
    std::int64_t total = 0;
    double energy = 0.0;
    // A read may return fewer frames than asked for, so the loop counts what came back and stops
    // at the first result that is not positive.
    for (int n; (n = decoder->read(chunk.data(), 1000)) > 0;) {
        total += n;
        for (int i = 0; i < n; ++i) energy += static_cast<double>(chunk[i]) * chunk[i];
    }
    EXPECT_EQ(total, 11025);
    const double rms = std::sqrt(energy / static_cast<double>(total));
    // A sine's RMS is its peak divided by the root of two, about 8485 here; the margin of 800
    // leaves room for lossy coding.
    EXPECT_NEAR(rms, 12000.0 / std::sqrt(2.0), 800.0);
    ASSERT_TRUE(decoder->seek(0));
    EXPECT_EQ(decoder->read(chunk.data(), 10), 10);

    // A null device plays it for its length, and a looped copy forever.
    auto server = AudioServer::create_null(2);
    auto once = server->create_player();
    auto loop = server->create_player();
    once->set_stream(ogg);
    loop->set_stream(ogg->with_loop(true));
    once->play();
    loop->play();
    // 0.6 s is past the 0.5 s length, so the one-shot is over while the loop is in its second
    // round.
    server->update(0.6);
    EXPECT_FALSE(once->is_playing());
    EXPECT_TRUE(loop->is_playing());
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace qv::engine
