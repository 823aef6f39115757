#include "core/text_format.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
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

// Conversions with flags, width or precision are the C library's: a text
// that mixes them with plain ones comes out whole from its first argument,
// and every plain conversion reads its argument at its own size.
TEST(TextFormat, EveryConversionAsTheCLibraryWritesIt) {
    const auto c_text = [](auto... args) {
        char buffer[512];
        const int n = std::snprintf(buffer, sizeof buffer, args...);
        return std::string(buffer, static_cast<std::size_t>(n));
    };
    const std::size_t big = std::numeric_limits<std::size_t>::max();
    const long wide = std::numeric_limits<long>::min();
    EXPECT_EQ(TextFormat::printf("%d|%u|%ld|%zu|%c|%%", -5, 4000000000u, wide, big, 'q'),
              c_text("%d|%u|%ld|%zu|%c|%%", -5, 4000000000u, wide, big, 'q'));
    EXPECT_EQ(TextFormat::printf("id=%lld hp=%.1f", ll(42), 7.25), c_text("id=%lld hp=%.1f", 42LL, 7.25));
    EXPECT_EQ(TextFormat::printf("%s %02x %5d|%-4s|%08lld", "tag", 10u, 3, "ab", ll(-12)),
              c_text("%s %02x %5d|%-4s|%08lld", "tag", 10u, 3, "ab", -12LL));
    EXPECT_EQ(TextFormat::printf("%s=%.2fx after %lld ticks", "speed", 1.5, ll(9)),
              c_text("%s=%.2fx after %lld ticks", "speed", 1.5, 9LL));
    EXPECT_EQ(TextFormat::printf("no conversions at all"), "no conversions at all");
}

// The shown form of season ids and reward labels; the digit splits look at the
// letter case as written, before any word is capitalised.
TEST(TextFormat, TitleCaseSplitsWordsAtDigitsAndCollapsesSpaces) {
    const struct {
        const char* text;
        const char* shown;
    } cases[] = {
        {"spring_clash2", "Spring Clash 2"},
        {"title_foundry_uprising", "Title Foundry Uprising"},
        {"victory_effect_foundry", "Victory Effect Foundry"},
        {"week2finals", "Week 2 Finals"},
        {"clash2b", "Clash 2b"},         // one lower-case letter after a digit stays joined
        {"v2X", "V 2x"},                 // upper case after a digit is no new word
        {"__double__gap_", "Double Gap"},
        {"  MIXED case  ", "Mixed Case"},
        {"2024", "2024"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TextFormat::title_case(c.text), c.shown) << c.text;
    }
}

}  // namespace
}  // namespace qv
