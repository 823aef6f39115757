// The decoder against the C library's own UTF-8 conversions (C.UTF-8), which
// share no code with it: every scalar value encoded by `c32rtomb` decodes
// back, and every byte string, valid or not, decodes as a reference decoder
// built on `mbrtowc` reads it (one replacement per byte it refuses).
#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cwchar>
#include <random>
#include <string>
#include <string_view>
#include <cuchar>
#include <vector>

#include "core/string_hash.hpp"
#include "core/utf8.hpp"

namespace qv {
namespace {

class Utf8Test : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) {
            GTEST_SKIP() << "no C.UTF-8 locale";
        }
    }
    void TearDown() override { std::setlocale(LC_CTYPE, "C"); }
};

std::vector<std::uint32_t> decoded(std::string_view text) {
    std::vector<std::uint32_t> out;
    Utf8::for_each_code_point(text, [&out](std::uint32_t cp) { out.push_back(cp); });
    return out;
}

// The C library's reading: a sequence it converts is one code point; a byte
// where it fails (invalid or cut short) is one replacement. It also converts
// the old forms of values above U+10FFFF, which are no Unicode scalar
// values: those read as a refusal too.
std::vector<std::uint32_t> reference(std::string_view text) {
    std::vector<std::uint32_t> out;
    std::size_t i = 0;
    while (i < text.size()) {
        std::mbstate_t state{};
        wchar_t wide = 0;
        const std::size_t used = std::mbrtowc(&wide, text.data() + i, text.size() - i, &state);
        if (used == 0) {  // a NUL byte
            out.push_back(0);
            i += 1;
        } else if (used == static_cast<std::size_t>(-1) || used == static_cast<std::size_t>(-2) ||
                   static_cast<std::uint32_t>(wide) > 0x10FFFF) {
            out.push_back(Utf8::REPLACEMENT);
            i += 1;
        } else {
            out.push_back(static_cast<std::uint32_t>(wide));
            i += used;
        }
    }
    return out;
}

TEST_F(Utf8Test, EveryScalarValueEncodedByTheCLibraryDecodesBack) {
    for (std::uint32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) {
            continue;
        }
        char bytes[MB_LEN_MAX];
        std::mbstate_t state{};
        const std::size_t length = c32rtomb(bytes, static_cast<char32_t>(cp), &state);
        ASSERT_NE(length, static_cast<std::size_t>(-1)) << cp;
        std::size_t used = 0;
        ASSERT_EQ(Utf8::decode_one(std::string_view(bytes, length), 0, used), cp);
        ASSERT_EQ(used, length) << cp;
    }
}

TEST_F(Utf8Test, BrokenAndCutSequencesReadAsTheCLibraryReadsThem) {
    const std::vector<std::string> cases = {
        "\x80",                  // a lone continuation byte
        "\xC0\xAF",              // overlong "/"
        "\xE0\x80\xAF",          // overlong, three bytes
        "\xF0\x80\x80\xAF",      // overlong, four bytes
        "\xED\xA0\x80",          // a surrogate
        "\xED\xBF\xBF",          // the last surrogate
        "\xF4\x90\x80\x80",      // above U+10FFFF
        "\xF5\x80\x80\x80",      // a lead byte no sequence has
        "\xFE\xFF",              // bytes UTF-8 never uses
        "\xF8\x88\x80\x80\x80",  // an old five-byte form
        "\xC3",                  // cut after the lead byte
        "\xE2\x82",              // cut inside
        "\xF0\x9F\x90",          // cut inside, four bytes
        "a\xC3(b",               // a lead byte followed by a non-continuation
        "\xE2\x82\xAC\xE2\x82",  // a whole sequence, then a cut one
        std::string("x\0y", 3),  // a NUL byte inside
        "\xEF\xBB\xBF" "bom",    // the byte order mark is a code point like any other
    };
    for (const std::string& text : cases) {
        EXPECT_EQ(decoded(text), reference(text)) << testing::PrintToString(text);
    }
    // Random bytes, biased to the lead and continuation ranges.
    std::mt19937 random(12);
    const unsigned char pool[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x9F, 0xA0, 0xBF, 0xC0, 0xC2, 0xDF,
                                  0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
    for (int round = 0; round < 20000; ++round) {
        std::string text(random() % 9, '\0');
        for (char& c : text) {
            c = static_cast<char>(pool[random() % sizeof pool]);
        }
        ASSERT_EQ(decoded(text), reference(text)) << testing::PrintToString(text);
    }
}

TEST_F(Utf8Test, StringHashIsDjb2OverTheCLibrarysCodePoints) {
    const std::vector<std::string> texts = {"", "plain", "é and 🐉", "\xFF\xC3 broken", "Ωμέγα 終わり"};
    for (const std::string& text : texts) {
        std::uint32_t h = 5381;
        for (const std::uint32_t cp : reference(text)) {
            h = h * 33u + cp;
        }
        EXPECT_EQ(StringHash::hash(text), h) << text;
    }
}

}  // namespace
}  // namespace qv
