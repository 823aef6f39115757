// Text metrics: the fixed-advance metric tests lay out with, and FreeType
// with the packaged display font and the body font.
#include "ui/kit/text_metrics.hpp"

#include <gtest/gtest.h>

#include "engine/overlay/font.hpp"
#include "ui/kit/label.hpp"

namespace qv {
namespace {

TEST(TextMetrics, FixedAdvanceCountsCodePointsAndLines) {
    const FixedAdvanceTextMetrics m(0.5f, 1.25f);
    EXPECT_EQ(m.measure(FontRole::body, 20, "abcd"), glm::vec2(40, 25));
    EXPECT_EQ(m.measure(FontRole::display, 20, "\xC3\x97"), glm::vec2(10, 25));  // one code point
    EXPECT_EQ(m.measure(FontRole::body, 10, "ab\nabcdef"), glm::vec2(30, 25));
    EXPECT_EQ(m.measure(FontRole::body, 10, ""), glm::vec2(0, 12.5f));
    EXPECT_EQ(m.font(FontRole::body), nullptr);
}

TEST(TextMetrics, FreeTypeLoadsThePackagedFonts) {
    std::string error;
    auto m = FreeTypeTextMetrics::load_default(&error);
    ASSERT_NE(m, nullptr) << error;
    ASSERT_NE(m->font(FontRole::display), nullptr);
    ASSERT_NE(m->font(FontRole::body), nullptr);
    EXPECT_NE(m->font(FontRole::display), m->font(FontRole::body));
    EXPECT_NE(m->font(FontRole::display)->family_name().find("League Spartan"), std::string::npos)
        << m->font(FontRole::display)->family_name();
    const glm::vec2 wide = m->measure(FontRole::display, 20, "GEAR UPGRADES");
    const glm::vec2 narrow = m->measure(FontRole::display, 20, "GEAR");
    EXPECT_GT(wide.x, narrow.x * 2);
    EXPECT_GT(narrow.y, 15.0f);
    EXPECT_GT(m->measure(FontRole::body, 10, "").y, 0.0f);
    // Layout code is the same with either metric.
    Label l("Blade Drill");
    l.font_size_override = 14;
    EXPECT_GT(l.minimum_size(*m).x, 40.0f);
}

}  // namespace
}  // namespace qv
