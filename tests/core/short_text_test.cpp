#include "core/short_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace qv {
namespace {

// Every length up to a few words, with one byte changed at every place (and
// lengths that differ), answers as ==: the word compares and the overlapping
// last word must never skip a byte.
TEST(ShortText, AnswersAsEqualityForEveryLengthAndEveryChangedByte) {
    for (std::size_t n = 0; n <= 40; ++n) {
        std::string a;
        for (std::size_t i = 0; i < n; ++i) a.push_back(static_cast<char>('a' + (i * 7) % 26));
        const std::string same = a;
        EXPECT_TRUE(ShortText::equal(a, same)) << n;
        EXPECT_FALSE(ShortText::equal(a, a + "x")) << n;
        if (n > 0) {
            EXPECT_FALSE(ShortText::equal(a, a.substr(0, n - 1))) << n;
        }
        for (std::size_t at = 0; at < n; ++at) {
            for (const char changed : {'\0', '\x80', '\xff', 'Z'}) {
                std::string b = a;
                b[at] = changed;
                EXPECT_EQ(ShortText::equal(a, b), a == b) << "length " << n << " at " << at;
                EXPECT_EQ(ShortText::equal(b, a), a == b) << "length " << n << " at " << at;
            }
        }
    }
    // Views into longer texts compare only their own bytes.
    const std::string text = "kvx_arena_12kvx_arena_13";
    EXPECT_TRUE(ShortText::equal(std::string_view(text).substr(0, 11), std::string_view(text).substr(12, 11)));
    EXPECT_FALSE(ShortText::equal(std::string_view(text).substr(0, 12), std::string_view(text).substr(12, 12)));
}

}  // namespace
}  // namespace qv
