#include "core/json_plain_ascii.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "core/json_text.hpp"

namespace qv {
namespace {

bool bytewise(std::string_view text) {
    for (const char c : text) {
        if (JsonPlainAscii::byte_needs_writer(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

// Every byte value at every position of every length around the word sizes,
// in a text of plain letters otherwise: the word-wise answer must be the
// byte-wise one (a borrow or an overlapping read that hid a byte, or marked a
// good one, shows here).
TEST(JsonPlainAscii, EveryByteAtEveryPositionGivesTheBytewiseAnswer) {
    for (std::size_t length = 1; length <= 25; ++length) {
        for (std::size_t at = 0; at < length; ++at) {
            for (int b = 0; b < 256; ++b) {
                std::string text(length, 'k');
                text[at] = static_cast<char>(b);
                ASSERT_EQ(JsonPlainAscii::copied_as_is(text), bytewise(text))
                    << "length " << length << " byte " << b << " at " << at;
            }
        }
    }
    EXPECT_TRUE(JsonPlainAscii::copied_as_is(""));
}

// Pairs of bytes on each side of a boundary (a borrow runs from a low byte
// into the next one): the edges of the rule next to each other.
TEST(JsonPlainAscii, NeighbouringEdgeBytesGiveTheBytewiseAnswer) {
    const unsigned char edges[] = {0x00, 0x01, 0x1F, 0x20, 0x21, '"', '\\', 0x7E, 0x7F, 0x80, 0xFF};
    for (std::size_t length : {2u, 3u, 4u, 7u, 8u, 9u, 16u, 17u}) {
        for (std::size_t at = 0; at + 1 < length; ++at) {
            for (const unsigned char first : edges) {
                for (const unsigned char second : edges) {
                    std::string text(length, ' ');
                    text[at] = static_cast<char>(first);
                    text[at + 1] = static_cast<char>(second);
                    ASSERT_EQ(JsonPlainAscii::copied_as_is(text), bytewise(text))
                        << "length " << length << " bytes " << int(first) << "," << int(second) << " at " << at;
                }
            }
        }
    }
}

// A text told plain is one the JSON writer copies between its quotes (the
// writer copies more: UTF-8 goes through it checked).
TEST(JsonPlainAscii, PlainTextsAreWhatTheWriterCopies) {
    for (const std::string_view text : {std::string_view("unit_spawned:7:orc"), std::string_view("a b~}{[]"), std::string_view("del\x7f"),
                                        std::string_view("x"), std::string_view("tab\there"),
                                        std::string_view("say \"hi\""), std::string_view("caf\xc3\xa9")}) {
        std::string written;
        JsonText::append_string(written, text);
        if (JsonPlainAscii::copied_as_is(text)) {
            EXPECT_EQ(written.substr(1, written.size() - 2), text) << text;
            EXPECT_EQ(written.size(), text.size() + 2) << text;
        }
    }
}

}  // namespace
}  // namespace qv
