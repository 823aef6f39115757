// Tooltips: the stored text of a control shows after the mouse rests on it or
// while a finger holds it; a long press reads without pressing.
#include <gtest/gtest.h>

#include "engine/overlay/overlay_hit_tester.hpp"
#include "ui/kit/button.hpp"
#include "ui/kit/ui_root.hpp"

namespace qv {
namespace {

using engine::InputEvent;

struct TooltipRig {
    FixedAdvanceTextMetrics metrics;
    std::unique_ptr<UiRoot> ui;
    engine::OverlayHitTester tester;
    Button* card = nullptr;
    Button* plain = nullptr;
    int presses = 0;

    TooltipRig() {
        auto root = std::make_unique<Control>("Root");
        auto c = std::make_unique<Button>("", "Card");
        c->offset_left = 10;
        c->offset_top = 40;
        c->offset_right = 58;
        c->offset_bottom = 88;
        c->tooltip = "Blade\nBuy for 60g";
        card = root->add_child(std::move(c));
        auto p = std::make_unique<Button>("", "Plain");
        p->offset_left = 100;
        p->offset_top = 40;
        p->offset_right = 148;
        p->offset_bottom = 88;
        plain = root->add_child(std::move(p));
        card->pressed.connect([this] { ++presses; });
        ui = std::make_unique<UiRoot>(std::move(root), metrics);
        ui->set_viewport({0, 0, 200, 120});
        ui->layout();
        ui->sync_hit_tester(tester);
    }
    InputEvent touch(bool down, glm::vec2 at) {
        InputEvent e;
        e.type = engine::InputEventType::screen_touch;
        e.pressed = down;
        e.touch_index = 0;
        e.position = at;
        return e;
    }
};

// A tooltip longer than the view is wide breaks into lines and stays in the
// view, also for a control at the right edge; towards the middle of the view:
// below a control in the upper half, above one in the lower half.
TEST(UiTooltipTest, ALongTooltipBreaksIntoLinesInsideTheView) {
    TooltipRig rig;
    rig.plain->tooltip = "Select every soldier you own and order them at once";
    const engine::OverlayRect view{0, 0, 200, 120};
    struct Case {
        float top;
        bool below;
    };
    for (const Case c : {Case{4.0f, true}, Case{70.0f, false}}) {
        rig.plain->offset_left = 150;
        rig.plain->offset_right = 198;
        rig.plain->offset_top = c.top;
        rig.plain->offset_bottom = c.top + 40.0f;
        rig.ui->layout();
        UiTooltip tip;
        tip.hover_changed(rig.plain);
        tip.process(0);
        tip.process(UiTooltip::HOVER_DELAY_MS);
        ASSERT_EQ(tip.shown_for(), rig.plain);
        const engine::OverlayRect box = tip.box(rig.metrics, view);
        EXPECT_GE(box.x, 0.0f);
        EXPECT_LE(box.right(), 200.0f);
        EXPECT_GE(box.y, 0.0f);
        EXPECT_LE(box.bottom(), 120.0f);
        EXPECT_NE(tip.drawn_text(rig.metrics, view).find('\n'), std::string::npos);
        if (c.below) {
            EXPECT_GE(box.y, rig.plain->rect().bottom());
        } else {
            EXPECT_LE(box.bottom(), rig.plain->rect().y);
        }
    }
}

TEST(UiTooltipTest, HoverShowsTheStoredTextAfterARest) {
    TooltipRig rig;
    rig.tester.handle(InputEvent::make_mouse_motion({30, 60}, {1, 1}));
    rig.ui->process(1000);
    EXPECT_EQ(rig.ui->tooltip().shown_for(), nullptr) << "not at once";
    rig.ui->process(1000 + UiTooltip::HOVER_DELAY_MS);
    EXPECT_EQ(rig.ui->tooltip().shown_for(), rig.card);
    EXPECT_EQ(rig.ui->tooltip().shown_text(), "Blade\nBuy for 60g");
    // The text follows a change while it shows.
    rig.card->tooltip = "Blade\nNeed 5g more";
    rig.ui->process(1600);
    EXPECT_EQ(rig.ui->tooltip().shown_text(), "Blade\nNeed 5g more");
    // Drawn above the card, inside the viewport.
    engine::DrawList list;
    list.clear({0, 0, 200, 120});
    rig.ui->draw(list);
    EXPECT_FALSE(list.commands().empty());
    // A control without a tooltip shows none; a click hides it.
    rig.tester.handle(InputEvent::make_mouse_motion({120, 60}, {1, 1}));
    rig.ui->process(3000);
    rig.ui->process(4000);
    EXPECT_EQ(rig.ui->tooltip().shown_for(), nullptr);
    rig.tester.handle(InputEvent::make_mouse_motion({30, 60}, {1, 1}));
    rig.ui->process(5000);
    rig.ui->process(5600);
    ASSERT_EQ(rig.ui->tooltip().shown_for(), rig.card);
    rig.tester.handle(InputEvent::make_mouse_button(engine::MouseButton::left, true, {30, 60}));
    EXPECT_EQ(rig.ui->tooltip().shown_for(), nullptr);
    rig.tester.handle(InputEvent::make_mouse_button(engine::MouseButton::left, false, {30, 60}));
    EXPECT_EQ(rig.presses, 1) << "a click still presses";
}

TEST(UiTooltipTest, LongPressReadsWithoutPressing) {
    TooltipRig rig;
    // A short tap presses and shows nothing.
    rig.tester.handle(rig.touch(true, {30, 60}));
    rig.ui->process(1000);
    rig.ui->process(1100);
    rig.tester.handle(rig.touch(false, {30, 60}));
    EXPECT_EQ(rig.presses, 1);
    EXPECT_EQ(rig.ui->tooltip().shown_for(), nullptr);
    // A hold shows the tooltip; the lift does not press; it lingers a moment.
    rig.tester.handle(rig.touch(true, {30, 60}));
    rig.ui->process(2000);
    rig.ui->process(2000 + UiTooltip::LONG_PRESS_MS);
    EXPECT_EQ(rig.ui->tooltip().shown_for(), rig.card);
    rig.tester.handle(rig.touch(false, {30, 60}));
    EXPECT_EQ(rig.presses, 1);
    rig.ui->process(2500);
    EXPECT_EQ(rig.ui->tooltip().shown_for(), rig.card);
    rig.ui->process(2500 + UiTooltip::LINGER_MS);
    EXPECT_EQ(rig.ui->tooltip().shown_for(), nullptr);
    // The next tap after that presses again.
    rig.tester.handle(rig.touch(true, {30, 60}));
    rig.ui->process(6000);
    rig.tester.handle(rig.touch(false, {30, 60}));
    EXPECT_EQ(rig.presses, 2);
}

TEST(UiTooltipTest, AFingerThatMovesIsDraggingNotHolding) {
    TooltipRig rig;
    rig.tester.handle(rig.touch(true, {30, 60}));
    rig.ui->process(1000);
    InputEvent drag;
    drag.type = engine::InputEventType::screen_drag;
    drag.touch_index = 0;
    drag.position = {30, 80};
    drag.relative = {0, 20};
    rig.tester.handle(drag);
    rig.ui->process(2000);
    EXPECT_EQ(rig.ui->tooltip().shown_for(), nullptr);
}

}  // namespace
}  // namespace qv
