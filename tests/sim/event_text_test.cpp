#include "sim/event_text.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "core/text_format.hpp"

namespace qv {
namespace {

constexpr auto ll = TextFormat::lld;

// The event texts are a stored format written as printf formats ("name
// key=%d key=%s"); the builder must give exactly what the format gives, for
// extreme and negative numbers and for empty or spaced texts alike.
TEST(EventText, BuildsWhatTheEventFormatsGive) {
    const std::int64_t lo = std::numeric_limits<std::int64_t>::min();
    const std::int64_t hi = std::numeric_limits<std::int64_t>::max();
    EXPECT_EQ(EventText("upgrade")
                  .add("pid", 3)
                  .add("id", "weapon")
                  .add("tier", 12)
                  .add("cost_gold", 0)
                  .add("cost_lumber", 45)
                  .add("balance_gold", -1)
                  .add("balance_lumber", hi)
                  .text(),
              TextFormat::printf("upgrade pid=%d id=%s tier=%d cost_gold=%d cost_lumber=%d balance_gold=%d "
                                 "balance_lumber=%lld",
                                 3, "weapon", 12, 0, 45, -1, ll(hi)));
    EXPECT_EQ(EventText("unit_order")
                  .add("pid", 0)
                  .add("kind", "move")
                  .add("target", "")
                  .add("units", 2)
                  .add("x", lo)
                  .add("y", 0)
                  .text(),
              TextFormat::printf("unit_order pid=%d kind=%s target=%s units=%d x=%lld y=%d", 0, "move", "", 2, ll(lo),
                                 0));
    EXPECT_EQ(EventText("match_over").add("winner", -1).add("reason", "hard_resolution").text(),
              TextFormat::printf("match_over winner=%d reason=%s", -1, "hard_resolution"));
    EXPECT_EQ(EventText("peon_bought").add("pid", 11).text(), TextFormat::printf("peon_bought pid=%d", 11));
    // A composed name: "<structure kind>_destroyed".
    EXPECT_EQ(EventText("tower").append("_destroyed").add("id", 9).add("owner", 1).add("killer", -1).text(),
              TextFormat::printf("%s_destroyed id=%d owner=%d killer=%d", "tower", 9, 1, -1));
    EXPECT_EQ(EventText("x").add("text", "two words").text(), "x text=two words");
}

// Numbers are written with their key in one piece for keys up to a length
// and in parts beyond it; names and texts of any length still come out whole.
TEST(EventText, KeysAndNamesOfEveryLengthGiveTheFormatsText) {
    const std::int64_t lo = std::numeric_limits<std::int64_t>::min();
    for (std::size_t length = 0; length <= 90; ++length) {
        const std::string key(length, 'k');
        const std::string name(length * 3, 'n');
        EXPECT_EQ(EventText(name).add(key, lo).add("b", 7).add(key, "v").text(),
                  TextFormat::printf("%s %s=%lld b=%d %s=%s", name.c_str(), key.c_str(), ll(lo), 7, key.c_str(), "v"))
            << length;
    }
}

// The builder keeps a text in room of its own and moves it to the heap once
// it outgrows that room. Whichever append crosses the edge, and wherever the
// edge falls inside it, the text comes out whole and in order.
TEST(EventText, TextsCrossingTheBuildersRoomComeOutWhole) {
    const std::int64_t lo = std::numeric_limits<std::int64_t>::min();
    struct Step {
        const char* what;
        void (*apply)(EventText&, std::string&);
    };
    const Step steps[] = {
        {"number", [](EventText& t, std::string& want) {
             t.add("key", std::numeric_limits<std::int64_t>::min());
             want += " key=" + std::to_string(std::numeric_limits<std::int64_t>::min());
         }},
        {"text", [](EventText& t, std::string& want) {
             t.add("id", "stone_tower_long_name");
             want += " id=stone_tower_long_name";
         }},
        {"words", [](EventText& t, std::string& want) {
             t.append("_destroyed");
             want += "_destroyed";
         }},
    };
    for (const Step& step : steps) {
        for (std::size_t length = 150; length <= 320; ++length) {
            const std::string name(length, 'n');
            EventText text(name);
            std::string want = name;
            // The crossing step first, then each kind after it on the heap.
            for (int round = 0; round < 3; ++round) step.apply(text, want);
            text.add("b", lo).add("c", "").append("!");
            want += " b=" + std::to_string(lo) + " c=!";
            EXPECT_EQ(text.text(), want) << step.what << " " << length;
        }
    }
}

}  // namespace
}  // namespace qv
