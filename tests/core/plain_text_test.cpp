// Trimming, lower-casing, and lengths in characters.
#include <gtest/gtest.h>

#include "core/plain_text.hpp"

namespace qv {
namespace {

TEST(PlainText, TrimLowerCountAndCutByCharacters) {
    EXPECT_EQ(PlainText::trimmed(" \t Dwarf \n"), "Dwarf");
    EXPECT_EQ(PlainText::trimmed("   "), "");
    EXPECT_EQ(PlainText::lower_ascii("TrailBlazer-Ä"), "trailblazer-Ä");
    // The text holds four code points in ten UTF-8 bytes (1+2+3+4), so a byte count would fail
    // here; cutting to three characters below keeps six bytes.
    EXPECT_EQ(PlainText::char_count("aÄ€😀"), 4u);
    EXPECT_EQ(PlainText::cut_chars("aÄ€😀b", 3), "aÄ€");
    EXPECT_EQ(PlainText::cut_chars("ab", 5), "ab");
}

}  // namespace
}  // namespace qv
