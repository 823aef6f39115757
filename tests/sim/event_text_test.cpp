// Event texts against the same texts written by printf, which shares no code
// with the builder: "name key=value ..." for every kind of value.
#include "sim/event_text.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "core/text_format.hpp"

namespace qv {
namespace {

TEST(EventText, MatchesThePrintfTextOfTheSameFields) {
    constexpr std::int64_t low = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t high = std::numeric_limits<std::int64_t>::max();
    const struct {
        std::string built;
        std::string printed;
    } cases[] = {
        {EventText("unit_killed").add("unit", 12).add("by", -1).text(),
         TextFormat::printf("unit_killed unit=%lld by=%lld", 12LL, -1LL)},
        {EventText("limits").add("low", low).add("high", high).add("zero", 0).text(),
         TextFormat::printf("limits low=%lld high=%lld zero=%lld", static_cast<long long>(low),
                            static_cast<long long>(high), 0LL)},
        {EventText("upgrade").add("p", 3).add("id", "weapon").add("tier", 2).text(),
         TextFormat::printf("upgrade p=%d id=%s tier=%d", 3, "weapon", 2)},
        {EventText("empty").add("hero", "").add("n", 1).text(), TextFormat::printf("empty hero=%s n=%d", "", 1)},
        {EventText("tower").append("_destroyed").add("p", 0).text(), TextFormat::printf("tower_destroyed p=%d", 0)},
        {EventText("").text(), std::string()},
        {EventText("name é").add("text", "🐉 x=y").text(), TextFormat::printf("name é text=%s", "🐉 x=y")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.built, c.printed);
    }
    // Digits of every magnitude, where a fixed-size digit buffer would cut.
    for (std::int64_t v = 1, k = 0; k < 19; v *= 10, ++k) {
        for (const std::int64_t n : {v - 1, v, -v, -(v - 1)}) {
            ASSERT_EQ(EventText("n").add("v", n).text(), TextFormat::printf("n v=%lld", static_cast<long long>(n)));
        }
    }
}

}  // namespace
}  // namespace qv
