// Named effect layers: the cover crop of the wind picture, its exposure and
// saturation grade, and where the sweep's band is bright.
#include <gtest/gtest.h>

#include "engine/overlay/draw_list.hpp"
#include "ui/kit/effect_rect.hpp"
#include "ui/kit/text_metrics.hpp"

namespace qv {
namespace {

TEST(EffectRect, WindPictureCoversItsRectangle) {
    struct Case {
        glm::vec2 picture, box;
        engine::OverlayRect region;
    };
    for (const Case& c : {Case{{1280, 720}, {1280, 720}, {0, 0, 1280, 720}},
                          Case{{1280, 720}, {640, 720}, {320, 0, 640, 720}},      // narrow box: sides cut
                          Case{{1280, 720}, {1280, 1024}, {190, 0, 900, 720}},    // tall box: sides cut
                          Case{{1280, 720}, {2560, 720}, {0, 180, 1280, 360}}}) {  // wide box: top and bottom cut
        const engine::OverlayRect r = EffectRect::cover_region(c.picture, c.box);
        EXPECT_NEAR(r.x, c.region.x, 1e-3);
        EXPECT_NEAR(r.y, c.region.y, 1e-3);
        EXPECT_NEAR(r.w, c.region.w, 1e-3);
        EXPECT_NEAR(r.h, c.region.h, 1e-3);
        EXPECT_NEAR(r.w / r.h, c.box.x / c.box.y, 1e-3);
    }
}

TEST(EffectRect, GradeAndSweep) {
    const glm::vec4 grey{0.5f, 0.5f, 0.5f, 1.0f};
    EXPECT_EQ(EffectRect::graded(grey, 1.0, 0.2), grey);  // no colour to take away
    const glm::vec4 red{1.0f, 0.0f, 0.0f, 1.0f};
    const glm::vec4 washed = EffectRect::graded(red, 1.0, 0.0);
    EXPECT_NEAR(washed.r, washed.g, 1e-6);
    EXPECT_NEAR(EffectRect::graded(grey, 0.9, 0.88).r, 0.45f, 1e-6);
    EXPECT_EQ(EffectRect::graded(red, 1.0, 1.0), red);

    // Off the layer before 0 and after 1; brightest at the band's middle.
    EXPECT_EQ(EffectRect::sweep_brightness(0.1, -0.28, 0.72), 0.0);
    EXPECT_EQ(EffectRect::sweep_brightness(0.9, 1.28, 0.72), 0.0);
    EXPECT_DOUBLE_EQ(EffectRect::sweep_brightness(0.5, 0.5, 0.72), 0.72);
    EXPECT_GT(EffectRect::sweep_brightness(0.5, 0.5, 0.72), EffectRect::sweep_brightness(0.56, 0.5, 0.72));
    EXPECT_EQ(EffectRect::sweep_brightness(0.5, 0.5, 0.0), 0.0);

    // An invisible sweep draws nothing; a bright one draws its band.
    FixedAdvanceTextMetrics metrics;
    EffectRect sheen("Sheen", EffectRect::SWEEP);
    sheen.layout({0, 0, 200, 60}, metrics);
    engine::DrawList list;
    list.clear({0, 0, 400, 400});
    sheen.set_param("intensity", 0.0);
    sheen.set_param("sweep_progress", 0.5);
    sheen.draw(UiCanvas{list, metrics});
    EXPECT_TRUE(list.vertices().empty());
    sheen.set_param("intensity", 0.72);
    sheen.draw(UiCanvas{list, metrics});
    EXPECT_FALSE(list.vertices().empty());
}

}  // namespace
}  // namespace qv
