#include "core/text_format.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace qv {
namespace {

constexpr auto ll = TextFormat::lld;

// Checked against texts built without any printf: whole numbers through
// std::to_string and plain concatenation, also past the helper's stack
// buffer, where it formats a second time.
TEST(TextFormat, GivesTheWholeTextAtAnyLength) {
    const std::int64_t lo = std::numeric_limits<std::int64_t>::min();
    const std::int64_t hi = std::numeric_limits<std::int64_t>::max();
    EXPECT_EQ(TextFormat::printf("%s", ""), "");
    EXPECT_EQ(TextFormat::printf("t%lld %s", ll(120), "peon_bought pid=1"), "t120 peon_bought pid=1");
    EXPECT_EQ(TextFormat::printf("a=%lld b=%lld c=%d", ll(lo), ll(hi), -1),
              "a=" + std::to_string(lo) + " b=" + std::to_string(hi) + " c=-1");
    EXPECT_EQ(TextFormat::printf("100%% of %s", "it"), "100% of it");
    for (const std::size_t length : {std::size_t{254}, std::size_t{255}, std::size_t{256}, std::size_t{257},
                                     std::size_t{10000}}) {
        const std::string long_text(length, 'x');
        const std::string text = TextFormat::printf("<%s>%lld", long_text.c_str(), ll(-7));
        EXPECT_EQ(text, "<" + long_text + ">-7") << length;
    }
}

}  // namespace
}  // namespace qv
