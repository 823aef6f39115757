// printf text of every length, against texts built without printf: the
// helper formats into a stack buffer first and again at full size when the
// text does not fit, so the lengths around the buffer's size matter most.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "core/text_format.hpp"

namespace qv {
namespace {

TEST(TextFormat, WholeTextAtEveryLengthAroundTheBuffer) {
    for (std::size_t length = 0; length <= 600; ++length) {
        const std::string filler(length, 'x');
        ASSERT_EQ(TextFormat::printf("%s", filler.c_str()), filler) << length;
        // The same length reached by the number at the end.
        ASSERT_EQ(TextFormat::printf("%s=%d", filler.c_str(), 7), filler + "=7") << length;
    }
    const std::string long_text(100000, 'y');
    EXPECT_EQ(TextFormat::printf("[%s]", long_text.c_str()), "[" + long_text + "]");
}

TEST(TextFormat, IntegersAndTextsAsTheyStand) {
    constexpr std::int64_t low = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t high = std::numeric_limits<std::int64_t>::max();
    const struct {
        std::string got;
        std::string expected;
    } cases[] = {
        {TextFormat::printf("%lld %lld", static_cast<long long>(low), static_cast<long long>(high)),
         "-9223372036854775808 9223372036854775807"},
        {TextFormat::printf("p=%d gold=%lld", -1, 0LL), "p=-1 gold=0"},
        {TextFormat::printf("%s|%s", "", "é 🐉"), "|é 🐉"},
        {TextFormat::printf("100%%"), "100%"},
        {TextFormat::printf("%s", "a\nb\tc"), "a\nb\tc"},
        {TextFormat::printf("%05d|%-3d|%x", 42, 7, 255), "00042|7  |ff"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.got, c.expected);
    }
}

}  // namespace
}  // namespace qv
