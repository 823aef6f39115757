// The control tree: anchors and containers in the layout pass, theme lookup
// order, drawing order and visibility, and pointer routing through UiRoot and
// the overlay hit tester.
#include "ui/kit/control.hpp"

#include <gtest/gtest.h>

#include "engine/overlay/overlay_hit_tester.hpp"
#include "ui/kit/box_container.hpp"
#include "ui/kit/button.hpp"
#include "ui/kit/center_container.hpp"
#include "ui/kit/grid_container.hpp"
#include "ui/kit/label.hpp"
#include "ui/kit/panel_container.hpp"
#include "ui/kit/scroll_container.hpp"
#include "ui/kit/ui_root.hpp"

namespace qv {
namespace {

using engine::OverlayRect;

// A bare control with nothing set but its minimum size. Its anchors and offsets stay at their
// defaults, so the rectangle it ends up with comes from the parent or container under test.
std::unique_ptr<Control> sized(float w, float h, std::string name = {}) {
    auto c = std::make_unique<Control>(std::move(name));
    c->custom_minimum_size = {w, h};
    return c;
}

TEST(ControlLayout, AnchorsOffsetsAndMinimumSize) {
    FixedAdvanceTextMetrics metrics;
    Control root;
    Control* full = root.add_child(sized(0, 0));
    // The margin of 10 comes off every side of the root's {100, 50, 200, 100}: the origin moves to
    // 110, 60 and the size shrinks by 20 each way to 180 x 80.
    full->set_full_rect(10);
    Control* corner = root.add_child(sized(30, 20));
    // With all anchors at 1 the offsets count back from the root's bottom right corner at (300,
    // 150). Left is 300 - 40 = 260, top is 150 - 30 = 120, and the right and bottom offsets of -10
    // leave 30 x 20, exactly the minimum, so nothing has to grow.
    corner->anchor_left = corner->anchor_right = 1.0f;
    corner->anchor_top = corner->anchor_bottom = 1.0f;
    corner->offset_left = -40;
    corner->offset_top = -30;
    corner->offset_right = -10;
    corner->offset_bottom = -10;
    Control* grown = root.add_child(sized(50, 50));  // anchors 0: grows to its minimum
    // The root sits away from the origin so that a child placed without its parent's position
    // added would fail the checks.
    root.layout({100, 50, 200, 100}, metrics);
    EXPECT_EQ(full->rect(), (OverlayRect{110, 60, 180, 80}));
    EXPECT_EQ(corner->rect(), (OverlayRect{260, 120, 30, 20}));
    EXPECT_EQ(grown->rect(), (OverlayRect{100, 50, 50, 50}));
}

TEST(ControlLayout, GrowDirectionsPastTheAnchoredRectangle) {
    FixedAdvanceTextMetrics metrics;
    Control root;
    struct Case {
        GrowDirection h, v;
        OverlayRect want;
    };
    // Anchored 40 x 20 at (100, 100); the minimum is 80 x 60.
    const Case cases[] = {{GrowDirection::end, GrowDirection::end, {100, 100, 80, 60}},
                          {GrowDirection::begin, GrowDirection::begin, {60, 60, 80, 60}},
                          {GrowDirection::both, GrowDirection::begin, {80, 60, 80, 60}}};
    // The rectangle is 40 short in both directions. Growing to the end keeps the left and top at
    // 100. Growing to the beginning keeps the right and bottom edges, so left is 140 - 80 = 60 and
    // top is 120 - 60 = 60. Growing both ways puts 20 on each side, so left is 100 - 20 = 80.
    for (const Case& c : cases) {
        Control* child = root.add_child(sized(80, 60));
        child->offset_left = child->offset_top = 100;
        child->offset_right = 140;
        child->offset_bottom = 120;
        child->grow_horizontal = c.h;
        child->grow_vertical = c.v;
        root.layout({0, 0, 400, 400}, metrics);
        EXPECT_EQ(child->rect(), c.want);
        root.remove_child(child);
    }
}

TEST(ControlDraw, ClipAndScaleAboutThePivot) {
    FixedAdvanceTextMetrics metrics;
    auto panel = std::make_unique<PanelContainer>();
    auto style = StyleBox::make_flat();
    panel->add_style_override("panel", style);
    // The raw pointer is taken before the move below, which leaves the unique pointer null while
    // the root owns the panel.
    PanelContainer* p = panel.get();
    Control root;
    root.add_child(std::move(panel));
    p->offset_right = 100;
    p->offset_bottom = 50;
    root.layout({0, 0, 200, 200}, metrics);
    engine::DrawList list;
    list.clear({0, 0, 200, 200});
    // Scale and pivot are set after the layout pass and no second pass follows, so they act at
    // drawing time alone. The 100 x 50 rectangle shrinks to half about (50, 25): x runs from 50 -
    // 25 to 50 + 25, y from 25 - 12.5 to 25 + 12.5.
    p->draw_scale = 0.5f;
    p->pivot_offset = {50, 25};
    root.draw(UiCanvas{list, metrics});
    // The bounds start inside out so that the first vertex replaces both. If nothing were drawn
    // they would keep these values and the checks below would fail rather than pass by accident.
    glm::vec2 lo(1e9f), hi(-1e9f);
    for (const auto& v : list.vertices()) {
        lo = glm::min(lo, v.position);
        hi = glm::max(hi, v.position);
    }
    EXPECT_NEAR(lo.x, 25.0f, 0.6f);
    EXPECT_NEAR(hi.x, 75.0f, 0.6f);
    EXPECT_NEAR(lo.y, 12.5f, 0.6f);
    EXPECT_NEAR(hi.y, 37.5f, 0.6f);
    // Children of a clipping control are drawn under its rectangle as the clip.
    p->draw_scale = 1.0f;
    p->clip_contents = true;
    auto inner = std::make_unique<PanelContainer>();
    inner->add_style_override("panel", StyleBox::make_flat());
    p->add_child(std::move(inner));
    // The inner panel was added after the first pass, so the tree needs another one to give it a
    // rectangle before it is drawn.
    root.layout({0, 0, 200, 200}, metrics);
    list.clear({0, 0, 200, 200});
    root.draw(UiCanvas{list, metrics});
    // This must stop the test when it fails, because the next line reads the last command.
    ASSERT_GE(list.commands().size(), 2u);
    EXPECT_EQ(list.commands().back().clip, (OverlayRect{0, 0, 100, 50}));
    // Every clip pushed while drawing has to be popped again, or controls drawn later would be cut
    // by it.
    EXPECT_EQ(list.clip_depth(), 0u);
}

TEST(ControlLayout, LabelsWrapAtSpacesWithinTheirWrapWidth) {
    FixedAdvanceTextMetrics metrics;  // 8 px a character at size 16
    Label label("alpha beta gamma\nsupercalifragilistic end");
    label.font_size_override = 16;
    EXPECT_EQ(label.shown_text(metrics), label.text);
    // At 8 px a character, 90 px hold 11 characters (88 px). "alpha beta" takes 10 and "gamma" no
    // longer fits; the newline in the text still breaks the line; the 20-letter word is cut into
    // 11 and 9, and " end" would make 13, so it gets its own line.
    label.wrap_width = 90.0f;
    // A word longer than the line (a file path) is cut where the line is full, never wider.
    EXPECT_EQ(label.shown_text(metrics), "alpha beta\ngamma\nsupercalifr\nagilistic\nend");
    EXPECT_EQ(label.minimum_size(metrics), glm::vec2(11 * 8, 5 * 20));
    label.text = "/home/commander/.local/share/QuorvVelkane/exports/account_export.json";
    const std::string shown = label.shown_text(metrics);
    EXPECT_NE(shown.find('\n'), std::string::npos);
    // Walks the shown lines one by one. The last line has no newline after it, so the minimum
    // turns "not found" into the end of the string; start then passes the size and the loop ends.
    for (std::size_t start = 0; start <= shown.size();) {
        const std::size_t end = std::min(shown.find('\n', start), shown.size());
        EXPECT_LE((end - start) * 8, 90u) << shown.substr(start, end - start);
        start = end + 1;
    }
    label.text = "a b";
    EXPECT_EQ(label.shown_text(metrics), "a b");
}

TEST(ControlLayout, ScrollContainerKeepsItsSizeAndScrollsItsContent) {
    FixedAdvanceTextMetrics metrics;
    ScrollContainer area;
    area.custom_minimum_size = {100, 50};
    Control* content = area.add_child(sized(80, 200));
    // The content's height of 200 does not raise the area's minimum, which is what lets the area
    // be smaller than what it holds. The scroll range is the difference, 200 - 50 = 150.
    EXPECT_EQ(area.minimum_size(metrics), glm::vec2(100, 50));
    area.layout({10, 10, 100, 50}, metrics);
    EXPECT_EQ(area.max_scroll(), 150.0f);
    EXPECT_EQ(content->rect().y, 10.0f);
    EXPECT_TRUE(area.gui_input(engine::InputEvent::make_mouse_button(engine::MouseButton::wheel_down, true, {20, 20})));
    // The input changes the scroll position, and the content's rectangle is read only after
    // another layout pass has applied it.
    area.layout({10, 10, 100, 50}, metrics);
    EXPECT_EQ(content->rect().y, 10.0f - ScrollContainer::WHEEL_STEP_PX);
    // A finger drag up moves the content up, never past its end.
    area.gui_input(engine::InputEvent::make_touch(0, true, {20, 40}));
    // The drag of 500 px is far more than the range of 150, so the scroll stops there. The
    // content's bottom is then 10 - 150 + 200 = 60, level with the area's own bottom edge.
    area.gui_input(engine::InputEvent::make_drag(0, {20, 0}, {0, -500}));
    area.layout({10, 10, 100, 50}, metrics);
    EXPECT_EQ(area.scroll_vertical(), 150.0f);
    EXPECT_EQ(content->rect().bottom(), 60.0f);
    area.set_scroll_vertical(-20);
    EXPECT_EQ(area.scroll_vertical(), 0.0f);
}

TEST(ControlLayout, BoxContainerSharesSpareRoomByRatio) {
    FixedAdvanceTextMetrics metrics;
    BoxContainer row(false);
    row.add_constant_override("separation", 10);
    Control* a = row.add_child(sized(20, 10));
    Control* b = row.add_child(sized(20, 30));
    b->h_size = SizeFlag::expand_fill;
    Control* c = row.add_child(sized(20, 10));
    c->h_size = SizeFlag::expand_fill;
    c->stretch_ratio = 3.0f;
    c->v_size = SizeFlag::shrink_center;
    Control* hidden = row.add_child(sized(500, 500));
    // A hidden child takes neither room nor a separation: the minimum width is 3 * 20 + 2 * 10 =
    // 80, and the height is that of the tallest visible child, 30.
    hidden->visible = false;
    EXPECT_EQ(row.minimum_size(metrics), glm::vec2(80, 30));
    row.layout({0, 0, 200, 40}, metrics);
    // 200 - 60 - 20 = 120 spare: 30 to b, 90 to c.
    EXPECT_EQ(a->rect(), (OverlayRect{0, 0, 20, 40}));
    // b starts after a and one gap (20 + 10) and is 20 + 30 wide; c starts at 30 + 50 + 10 = 90
    // and is 20 + 90 wide. a and b fill the height of 40, while c keeps its 10 and is centred at
    // (40 - 10) / 2 = 15.
    EXPECT_EQ(b->rect(), (OverlayRect{30, 0, 50, 40}));
    EXPECT_EQ(c->rect(), (OverlayRect{90, 15, 110, 10}));
}

TEST(ControlLayout, GridColumnsRowsAndExpandingColumns) {
    FixedAdvanceTextMetrics metrics;
    GridContainer grid(3);
    grid.add_constant_override("h_separation", 4);
    grid.add_constant_override("v_separation", 2);
    std::vector<Control*> cells;
    for (int i = 0; i < 5; ++i) cells.push_back(grid.add_child(sized(10.0f + i, 20.0f + i)));
    // One expanding cell makes its whole column expand, so cell 3 below it also becomes 33 wide
    // (13 + 67 - 47). The rows have no expanding cell and stay 22 and 24 high, although the grid
    // is given 60.
    cells[0]->h_size = SizeFlag::expand_fill;
    // Columns 13 (10 and 13), 14 (11 and 14), 12; rows 22 and 24.
    EXPECT_EQ(grid.minimum_size(metrics), glm::vec2(13 + 14 + 12 + 8, 22 + 24 + 2));
    grid.layout({0, 0, 67, 60}, metrics);
    EXPECT_EQ(cells[0]->rect(), (OverlayRect{0, 0, 33, 22}));  // the expanding column takes the spare 20
    EXPECT_EQ(cells[2]->rect(), (OverlayRect{55, 0, 12, 22}));
    EXPECT_EQ(cells[3]->rect(), (OverlayRect{0, 24, 33, 24}));
    EXPECT_EQ(cells[4]->rect(), (OverlayRect{37, 24, 14, 24}));
}

TEST(ControlLayout, PanelAndCenterContainers) {
    // A character is half the font size wide and a line is as high as the font size, so "abcd" at
    // size 10 measures 20 x 10.
    FixedAdvanceTextMetrics metrics(0.5f, 1.0f);
    PanelContainer panel;
    auto style = StyleBox::make_flat();
    style->content_margins = {5, 6, 7, 8};
    panel.add_style_override("panel", style);
    auto center = std::make_unique<CenterContainer>();
    Label* label = center->add_child(std::make_unique<Label>("abcd"));
    label->font_size_override = 10;
    panel.add_child(std::move(center));
    EXPECT_EQ(label->minimum_size(metrics), glm::vec2(20, 10));
    EXPECT_EQ(panel.minimum_size(metrics), glm::vec2(32, 24));
    // The margins (5 left, 6 top, 7 right, 8 bottom) leave 100 x 50 of the 112 x 64. Centring the
    // label there adds (100 - 20) / 2 = 40 and (50 - 10) / 2 = 20 to the left and top margins.
    panel.layout({0, 0, 112, 64}, metrics);
    EXPECT_EQ(label->rect(), (OverlayRect{5 + 40, 6 + 20, 20, 10}));
}

TEST(ControlTheme, LookupOrder) {
    auto outer = std::make_shared<Theme>();
    outer->default_font = FontRole::display;
    outer->default_font_size = 15;
    outer->set_color("Label", "font_color", {1, 0, 0, 1});
    outer->set_font_size("Button", "font_size", 18);
    // The inner theme holds only a label colour, so fonts and button sizes looked up below it have
    // to carry on to the outer theme.
    auto inner = std::make_shared<Theme>();
    inner->set_color("Label", "font_color", {0, 1, 0, 1});
    Control root;
    root.theme = outer;
    Label* outer_label = root.add_child(std::make_unique<Label>("a"));
    Control* box = root.add_child(std::make_unique<Control>());
    box->theme = inner;
    Label* inner_label = box->add_child(std::make_unique<Label>("b"));
    Button* button = box->add_child(std::make_unique<Button>("c"));
    EXPECT_EQ(outer_label->font_color(), glm::vec4(1, 0, 0, 1));
    EXPECT_EQ(inner_label->font_color(), glm::vec4(0, 1, 0, 1));  // the nearest theme with the item
    inner_label->add_color_override("font_color", {0, 0, 1, 1});
    EXPECT_EQ(inner_label->font_color(), glm::vec4(0, 0, 1, 1));
    EXPECT_EQ(inner_label->theme_font(), FontRole::display);  // from the outer theme's default
    EXPECT_EQ(inner_label->theme_font_size(), 15);
    // The item set for the Button type wins over the same theme's default size of 15.
    EXPECT_EQ(button->theme_font_size(), 18);
    // Labels outside any tree find no theme at all and fall back to the built-in values.
    EXPECT_EQ(Label("x").theme_font_size(), Control::PLATFORM_FONT_SIZE);
    EXPECT_EQ(Label("x").theme_font(), FontRole::body);
}

TEST(ControlTheme, ModulateMultipliesDownTheTreeAndSelfModulateStaysOwn) {
    FixedAdvanceTextMetrics metrics;
    engine::DrawList list;
    list.clear({0, 0, 100, 100});
    Control root;
    root.modulate = {1, 1, 1, 0.5f};
    PanelContainer* panel = root.add_child(std::make_unique<PanelContainer>());
    auto style = StyleBox::make_flat();
    style->bg_color = {1, 1, 1, 1};
    panel->add_style_override("panel", style);
    panel->self_modulate = {1, 1, 1, 0.5f};
    PanelContainer* child = panel->add_child(std::make_unique<PanelContainer>());
    child->add_style_override("panel", style);
    PanelContainer* gone = root.add_child(std::make_unique<PanelContainer>());
    gone->add_style_override("panel", style);
    gone->visible = false;
    root.layout({0, 0, 100, 100}, metrics);
    // The panel is laid out by itself to give it a 40 x 40 area, and after the root's pass, which
    // would otherwise set its rectangle again from its anchors.
    panel->layout({0, 0, 40, 40}, metrics);
    root.draw(UiCanvas{list, metrics});
    ASSERT_EQ(list.vertices().size(), 8u);  // two quads: the hidden panel draws nothing
    // A parent is drawn before its children, so vertices 0 to 3 are the panel and 4 to 7 its
    // child. The panel has the root's 0.5 times its own 0.5; the child inherits only the root's
    // 0.5.
    EXPECT_EQ(list.vertices()[0].color, engine::pack_overlay_color({1, 1, 1, 0.25f}));
    EXPECT_EQ(list.vertices()[4].color, engine::pack_overlay_color({1, 1, 1, 0.5f}));
}

TEST(UiRootInput, FiltersDecideWhoTakesThePointer) {
    FixedAdvanceTextMetrics metrics;
    auto root = std::make_unique<Control>("Root");
    root->mouse_filter = MouseFilter::ignore;
    Button* under = root->add_child(std::make_unique<Button>("under"));
    under->set_full_rect();
    auto over = std::make_unique<BoxContainer>(true, "Over");  // pass: lets unused events through
    over->set_full_rect();
    over->add_child(std::make_unique<Label>("label"));  // ignore
    root->add_child(std::move(over));
    // Added last, this button would lie on top of everything, so a press that still reaches the
    // one underneath shows that hidden controls are skipped.
    Button* blocker = root->add_child(std::make_unique<Button>("blocker"));
    blocker->set_full_rect();
    blocker->visible = false;
    UiRoot ui(std::move(root), metrics);
    ui.set_viewport({0, 0, 100, 100});
    ui.layout();
    engine::OverlayHitTester tester;
    // Comes after the layout pass, which sets the rectangles that hits are tested against.
    ui.sync_hit_tester(tester);
    EXPECT_EQ(tester.control_count(), 2u);  // the button and the box: ignore and hidden are left out
    int presses = 0;
    under->pressed.connect([&] { ++presses; });
    EXPECT_TRUE(tester.handle(engine::InputEvent::make_mouse_button(engine::MouseButton::left, true, {50, 50})));
    EXPECT_TRUE(tester.handle(engine::InputEvent::make_mouse_button(engine::MouseButton::left, false, {50, 50})));
    EXPECT_EQ(presses, 1);
    EXPECT_TRUE(ui.is_on_ui({50, 50}));
    EXPECT_FALSE(ui.is_on_ui({150, 50}));
    EXPECT_FALSE(tester.handle(engine::InputEvent::make_mouse_button(engine::MouseButton::left, true, {150, 50})));
    tester.handle(engine::InputEvent::make_mouse_button(engine::MouseButton::left, false, {150, 50}));
    // Hover follows the mouse to the topmost stop control, and clears off the UI.
    tester.handle(engine::InputEvent::make_mouse_motion({40, 40}, {1, 1}));
    EXPECT_EQ(ui.hovered(), under);
    EXPECT_EQ(under->draw_state(), "hover");
    // Moving off the UI has to reset the old control's look as well as the root's hovered pointer.
    ui.pointer_moved({150, 50});
    EXPECT_EQ(ui.hovered(), nullptr);
    EXPECT_EQ(under->draw_state(), "normal");
    // A disabled button still keeps the pointer from the scene.
    under->disabled = true;
    EXPECT_TRUE(tester.handle(engine::InputEvent::make_mouse_button(engine::MouseButton::left, true, {50, 50})));
    // The event counted as handled, yet the count is still 1 from the earlier click: a disabled
    // button swallows the press without emitting its signal.
    EXPECT_EQ(presses, 1);
}

TEST(ButtonInput, ToggleAndHover) {
    FixedAdvanceTextMetrics metrics;
    Button b("t");
    b.toggle_mode = true;
    std::vector<bool> states;
    b.toggled.connect([&](bool on) { states.push_back(on); });
    b.layout({0, 0, 40, 40}, metrics);
    b.gui_input(engine::InputEvent::make_touch(0, true, {5, 5}));
    EXPECT_EQ(b.draw_state(), "pressed");
    b.gui_input(engine::InputEvent::make_touch(0, false, {5, 5}));
    EXPECT_TRUE(b.button_pressed());
    EXPECT_EQ(b.draw_state(), "pressed");  // toggled on
    // Works as a whole click without a pointer: it flips the toggle back off and emits the second
    // signal, false.
    b.press();
    EXPECT_EQ(states, (std::vector<bool>{true, false}));
    EXPECT_EQ(b.draw_state(), "normal");  // the finger left no hover behind
    b.set_hovered(true);
    EXPECT_EQ(b.draw_state(), "hover");
    // Changes the state silently, so the recorded list keeps its two entries.
    b.set_pressed_no_signal(true);
    EXPECT_EQ(states.size(), 2u);
}

}  // namespace
}  // namespace qv
