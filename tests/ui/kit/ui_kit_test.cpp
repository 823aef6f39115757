// Palette operations, the large-text scale, label and style makers, the
// theme and its cache, and the button makers.
#include "ui/kit/ui_kit.hpp"

#include <gtest/gtest.h>

#include "ui/kit/box_container.hpp"

namespace qv {
namespace {

constexpr float EPS = 1e-5f;

// Compares channel by channel with a tolerance of 1e-4, which absorbs float rounding in derived
// colours; a failure names the channel as 0 to 3 for r, g, b, a.
void expect_color(const glm::vec4& got, const glm::vec4& want) {
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], 1e-4f) << "channel " << i;
}

// The large-text switch is static state of UiKit and outlives a test. It is reset on both sides,
// so a test that turns it on cannot change the font sizes the next one sees, whatever order they
// run in.
class UiKitTest : public ::testing::Test {
protected:
    void SetUp() override { UiKit::set_large_text_enabled(false); }
    void TearDown() override { UiKit::set_large_text_enabled(false); }
};

TEST_F(UiKitTest, ColourOperations) {
    const glm::vec4 c{0.2f, 0.4f, 0.8f, 0.5f};
    // lighten moves r, g and b towards white by the fraction and keeps alpha: 0.2 + (1 - 0.2) *
    // 0.5 = 0.6.
    expect_color(UiKit::lighten(c, 0.5), {0.6f, 0.7f, 0.9f, 0.5f});
    // darken scales r, g and b by one minus the fraction, again keeping alpha: 0.2 * 0.75 = 0.15.
    expect_color(UiKit::darken(c, 0.25), {0.15f, 0.3f, 0.6f, 0.5f});
    // Unlike the two above, mix blends alpha as well: halfway from 0.5 to 1 is 0.75.
    expect_color(UiKit::mix(c, glm::vec4(1.0f), 0.5), {0.6f, 0.7f, 0.9f, 0.75f});
    // The theme's derived colours, as the tables state them.
    expect_color(UiKit::lighten(UiKit::GOLD, 0.2), {1.0f, 0.856f, 0.424f, 1.0f});
    expect_color(UiKit::darken(UiKit::SUCCESS, 0.1), {0.558f, 0.81f, 0.342f, 1.0f});
}

TEST_F(UiKitTest, ButtonToneTableHoldsTheSevenTones) {
    const auto& tones = UiKit::BUTTON_COLORS();
    ASSERT_EQ(tones.size(), 7u);
    // With the size fixed at seven, finding each listed name shows that the list and the table
    // have not drifted apart.
    for (std::string_view t : UiKit::BUTTON_TONES) EXPECT_TRUE(tones.count(std::string(t))) << t;
    expect_color(tones.at("green").top, {0.38f, 0.58f, 0.23f, 1.0f});
    expect_color(tones.at("grey").edge, {0.055f, 0.06f, 0.057f, 1.0f});
    expect_color(tones.at("purple").bottom, {0.29f, 0.21f, 0.38f, 1.0f});
}

TEST_F(UiKitTest, ScaledFontSizeTable) {
    // Size 0 is raised to 1, with large text off as well as on.
    EXPECT_EQ(UiKit::scaled_font_size(0), 1);
    EXPECT_EQ(UiKit::scaled_font_size(12), 12);
    UiKit::set_large_text_enabled(true);
    // The rows fit a factor of about 1.16 rounded to the nearest whole size: 16 gives 18.56 and so
    // 19, while 9 gives 10.44 and so 10.
    const std::pair<int, int> table[] = {{0, 1},   {9, 10},  {10, 12}, {11, 13}, {12, 14}, {13, 15},
                                         {14, 16}, {15, 17}, {16, 19}, {18, 21}, {20, 23}, {44, 51}};
    for (auto [in, out] : table) EXPECT_EQ(UiKit::scaled_font_size(in), out) << in;
}

TEST_F(UiKitTest, ThemeIsCachedAndDroppedOnlyWhenTheScaleChanges) {
    // Pointers are compared, not contents, so a theme rebuilt with equal values would fail here.
    // The pointer is kept because the old theme is read again after the cache has dropped it.
    const ThemePtr first = UiKit::get_theme();
    EXPECT_EQ(UiKit::get_theme(), first);
    UiKit::set_large_text_enabled(false);  // no change of scale
    EXPECT_EQ(UiKit::get_theme(), first);
    UiKit::set_large_text_enabled(true);
    const ThemePtr large = UiKit::get_theme();
    EXPECT_NE(large, first);
    UiKit::set_large_text_enabled(true);  // the second call changes nothing
    EXPECT_EQ(UiKit::get_theme(), large);
    // The normal sizes 15 and 18 grow to 17 and 21, the same steps as in the scaled font size
    // table.
    EXPECT_EQ(large->default_font_size, 17);
    EXPECT_EQ(large->font_size("Button", "font_size").value_or(0), 21);
    // The dropped theme keeps its old sizes.
    EXPECT_EQ(first->default_font_size, 15);
    EXPECT_EQ(first->font_size("Button", "font_size").value_or(0), 18);
}

TEST_F(UiKitTest, ThemeContents) {
    const ThemePtr t = UiKit::get_theme();
    EXPECT_EQ(t->default_font, FontRole::display);
    expect_color(t->color("Label", "font_color").value(), UiKit::TEXT);
    expect_color(t->color("Label", "font_outline_color").value(), UiKit::INK);
    EXPECT_EQ(t->constant("Label", "outline_size"), 4);
    // Both widget kinds must carry the same set of styles, so a change to one has to be made to
    // the other.
    for (std::string_view kind : {"Button", "OptionButton"}) {
        EXPECT_EQ(t->style(kind, "normal")->texture, UiKit::_button_tex("dark", "normal"));
        EXPECT_EQ(t->style(kind, "hover")->texture, UiKit::_button_tex("dark", "hover"));
        EXPECT_EQ(t->style(kind, "pressed")->texture, UiKit::_button_tex("dark", "pressed"));
        // The disabled state leaves the dark tone and borrows the grey one.
        EXPECT_EQ(t->style(kind, "disabled")->texture, UiKit::_button_tex("grey", "disabled"));
        EXPECT_EQ(t->style(kind, "focus")->kind, StyleBox::Kind::empty);
        expect_color(t->color(kind, "font_disabled_color").value(), UiKit::with_alpha(UiKit::TEXT, 0.55f));
        expect_color(t->color(kind, "font_focus_color").value(), UiKit::TEXT);
        EXPECT_EQ(t->constant(kind, "outline_size"), 4);
    }
    const StyleBoxPtr panel = t->style("PanelContainer", "panel");
    EXPECT_FLOAT_EQ(panel->corner_radius, 10.0f);
    EXPECT_NEAR(panel->bg_color.a, 0.92f, EPS);
    const StyleBoxPtr groove = t->style("HSlider", "slider");
    EXPECT_EQ(groove->content_margins, (Margins{10.0f, 5.0f, 10.0f, 5.0f}));
    EXPECT_NEAR(t->style("HSlider", "grabber_area")->bg_color.a, 0.55f, EPS);
    EXPECT_EQ(t->icon("HSlider", "grabber")->width(), 26.0f);
    // The highlight is the gold circle lightened by 0.2. The check needs circle_tex to return
    // textures that compare equal when called twice with the same arguments.
    EXPECT_EQ(t->icon("HSlider", "grabber_highlight").value(),
              UiKit::circle_tex(UiKit::lighten(UiKit::GOLD, 0.2), UiKit::INK, 26));
    // This is SUCCESS darkened by 0.1, the same numbers as in the colour operations test.
    expect_color(t->style("ProgressBar", "fill")->bg_color, {0.558f, 0.81f, 0.342f, 1.0f});
    expect_color(t->style("VScrollBar", "scroll")->bg_color, {0, 0, 0, 0.25f});
    expect_color(t->style("VScrollBar", "grabber")->border_color, {1, 1, 1, 0.07f});
}

TEST_F(UiKitTest, LabelOutlineBounds) {
    auto small = UiKit::make_label("x", 8);
    EXPECT_EQ(small->theme_constant("outline_size", -1), 3);
    // The meta keeps the size asked for, before scaling, so that a later refresh can scale from it
    // rather than from an already enlarged size.
    EXPECT_EQ(small->get_meta(UiKit::BASE_FONT_SIZE_META), 8);
    UiKit::set_large_text_enabled(true);
    auto big = UiKit::make_label("x", 60);
    // 60 * 1.16 = 69.6, which rounds to 70.
    EXPECT_EQ(big->theme_font_size(), 70);
    EXPECT_EQ(big->theme_constant("outline_size", -1), 14);
    // The font and outline colour come from the theme in effect, not the label.
    EXPECT_FALSE(big->font_override.has_value());
    EXPECT_EQ(big->color_overrides.count("font_outline_color"), 0u);
}

TEST_F(UiKitTest, BodyLabelAndTitle) {
    auto body = UiKit::make_body_label("body", 14, UiKit::TEXT_DIM);
    EXPECT_EQ(body->font_override, FontRole::body);
    // The fallback of -1 tells a constant that is missing from one set to 0, which is a real value
    // here: no outline.
    EXPECT_EQ(body->theme_constant("outline_size", -1), 0);
    expect_color(body->font_color(), UiKit::TEXT_DIM);

    auto title = UiKit::make_title("Title");
    EXPECT_EQ(title->theme_font_size(), 44);
    EXPECT_EQ(title->theme_constant("outline_size", -1), 14);
    EXPECT_EQ(title->theme_constant("shadow_offset_y", -1), 4);
    EXPECT_EQ(title->theme_constant("shadow_offset_x", -1), 0);
    EXPECT_EQ(title->horizontal_alignment, HAlign::center);
    expect_color(title->theme_color("font_shadow_color", {}), {0, 0, 0, 0.4f});
    UiKit::set_large_text_enabled(true);
    auto large = UiKit::make_title("Title");
    EXPECT_EQ(large->theme_font_size(), 51);
    // The title has its own outline rule: it reaches 17 at size 51, while a label made by
    // make_label has only 14 at size 70.
    EXPECT_EQ(large->theme_constant("outline_size", -1), 17);
    // The shadow offset grows with the text too, from 4 to 5.
    EXPECT_EQ(large->theme_constant("shadow_offset_y", -1), 5);
}

TEST_F(UiKitTest, RefreshAppliesTheScaleToMarkedControlsOnly) {
    auto root = std::make_unique<BoxContainer>(true);
    // add_child hands ownership to the tree and returns a plain pointer, which is valid only as
    // long as root lives.
    Label* marked = root->add_child(UiKit::make_label("a", 15));
    auto plain_owner = std::make_unique<Control>();  // not a widget kind: still visited below it
    Label* deep = plain_owner->add_child(UiKit::make_body_label("b", 10));
    // Moving the owner into the tree does not move the control itself, so the pointer to its child
    // stays good.
    root->add_child(std::move(plain_owner));
    Label* unmarked = root->add_child(std::make_unique<Label>("c"));
    // A size set by hand leaves no base-size meta, so the refresh must pass this label by; scaled,
    // 9 would have become 10.
    unmarked->font_size_override = 9;
    UiKit::set_large_text_enabled(true);
    EXPECT_EQ(marked->theme_font_size(), 15);  // unchanged until the refresh
    UiKit::refresh_accessible_fonts(*root);
    EXPECT_EQ(marked->theme_font_size(), 17);
    EXPECT_EQ(marked->theme_constant("outline_size", -1), 4);  // kept from when it was made
    EXPECT_EQ(deep->theme_font_size(), 12);
    EXPECT_EQ(unmarked->theme_font_size(), 9);
}

TEST_F(UiKitTest, FlatStyles) {
    // The radius is capped at 10: 22 comes out as 10, while 8 passes unchanged.
    EXPECT_FLOAT_EQ(UiKit::panel_dark(22)->corner_radius, 10.0f);
    EXPECT_FLOAT_EQ(UiKit::panel_dark()->corner_radius, 10.0f);
    EXPECT_FLOAT_EQ(UiKit::panel_dark(8)->corner_radius, 8.0f);
    const StyleBoxPtr dark = UiKit::panel_dark();
    EXPECT_EQ(dark->content_margins, Margins::all(10.0f));
    EXPECT_FLOAT_EQ(dark->shadow_size, 2.0f);
    EXPECT_NEAR(dark->shadow_color.a, 0.46f, EPS);
    EXPECT_EQ(UiKit::card()->content_margins, Margins::all(8.0f));
    expect_color(UiKit::inset()->bg_color, UiKit::with_alpha(UiKit::INSET_BG, 0.9f));
    EXPECT_EQ(UiKit::inset()->content_margins, Margins::all(4.0f));
    const StyleBoxPtr pill = UiKit::pill(UiKit::GOLD);
    // The pill is not held to the cap of 10 that panel_dark applies.
    EXPECT_FLOAT_EQ(pill->corner_radius, 999.0f);
    EXPECT_EQ(pill->content_margins, (Margins{10.0f, 2.0f, 10.0f, 2.0f}));
    // New objects every call: changing one leaves the next untouched.
    UiKit::card()->corner_radius = 1.0f;
    EXPECT_FLOAT_EQ(UiKit::card()->corner_radius, 10.0f);
}

TEST_F(UiKitTest, ButtonsUnderTheTheme) {
    auto root = std::make_unique<Control>();
    // The theme is set on the root alone, and both buttons find it through their parent. The kit
    // button's own font, size and outline win over it, while the plain one shows the theme's
    // values.
    root->theme = UiKit::get_theme();
    Button* kit = root->add_child(UiKit::make_button("Go"));
    Button* plain = root->add_child(std::make_unique<Button>("Plain"));
    EXPECT_EQ(kit->theme_font(), FontRole::body);
    EXPECT_EQ(kit->theme_font_size(), 20);
    EXPECT_EQ(kit->outline_size(), 2);
    EXPECT_EQ(plain->theme_font(), FontRole::display);
    EXPECT_EQ(plain->theme_font_size(), 18);
    EXPECT_EQ(plain->outline_size(), 4);
    // Only the height is fixed; a width of 0 leaves the width to the caption.
    EXPECT_EQ(kit->custom_minimum_size, glm::vec2(0.0f, 56.0f));
    FixedAdvanceTextMetrics metrics;
    EXPECT_GE(kit->minimum_size(metrics).y, 56.0f);
    // Text colours come from the theme.
    kit->disabled = true;
    expect_color(kit->font_color(), UiKit::with_alpha(UiKit::TEXT, 0.55f));
}

TEST_F(UiKitTest, ApplyButtonOutlineAndTones) {
    Button b;
    UiKit::apply_button(b, "dark", 12);
    // The outline follows the scaled size, not the one passed in. It is still 1 at 14 and becomes
    // 2 at 15, which is why 13 gives 1 in normal text and 2 in large.
    EXPECT_EQ(b.outline_size(), 1);
    UiKit::apply_button(b, "dark", 13);
    EXPECT_EQ(b.outline_size(), 1);
    UiKit::set_large_text_enabled(true);
    UiKit::apply_button(b, "dark", 12);
    EXPECT_EQ(b.theme_font_size(), 14);
    EXPECT_EQ(b.outline_size(), 1);
    UiKit::apply_button(b, "dark", 13);
    EXPECT_EQ(b.theme_font_size(), 15);
    EXPECT_EQ(b.outline_size(), 2);
    EXPECT_EQ(b.get_meta(UiKit::BASE_FONT_SIZE_META), 13);
    // Applying a second tone to the same button must replace the styles of the first, apart from
    // disabled, which is grey for either tone.
    UiKit::apply_button(b, "gold", 13);
    for (std::string_view state : {"normal", "hover", "pressed"}) {
        EXPECT_EQ(b.theme_style(state)->texture, UiKit::_button_tex("gold", state)) << state;
    }
    EXPECT_EQ(b.theme_style("disabled")->texture, UiKit::_button_tex("grey", "disabled"));
}

TEST_F(UiKitTest, PressedCaptionSitsThreePixelsLower) {
    FixedAdvanceTextMetrics metrics;
    Button b("Hold");
    UiKit::apply_button(b, "green");
    b.layout({0, 0, 120, 56}, metrics);
    // Both values are read before the press, because caption_rect depends on the state the button
    // is in.
    const float normal_top = b.caption_rect().y;
    const float normal_h = b.caption_rect().h;
    // The point lies inside the 120 by 56 button, so the press takes hold.
    b.gui_input(engine::InputEvent::make_mouse_button(engine::MouseButton::left, true, {10, 10}));
    EXPECT_EQ(b.draw_state(), "pressed");
    EXPECT_FLOAT_EQ(b.caption_rect().y - normal_top, 3.0f);
    // Both pairs of margins add up to 16, so the caption keeps its height and only its top moves,
    // from 7 to 10.
    EXPECT_FLOAT_EQ(b.caption_rect().h, normal_h);  // 10 + 6 against 7 + 9
}

}  // namespace
}  // namespace qv
