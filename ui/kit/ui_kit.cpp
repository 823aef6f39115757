/*
 * Builds labels, buttons, flat boxes and the shared theme from one palette, passing their font
 * sizes through a process-wide text scale. The label and button makers store the unscaled size in
 * the control's meta and then set the scaled one, so that refresh_accessible_fonts can later
 * resize living controls from the mark. A scale change discards the cached theme, but a control
 * that still holds the old pointer keeps the old sizes until it is given the result of a new
 * get_theme call.
 */
#include "ui/kit/ui_kit.hpp"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

double g_text_scale = 1.0;
ThemePtr g_theme;

int clamp_int(int v, int lo, int hi) { return std::max(lo, std::min(v, hi)); }

glm::vec4 rgb(float r, float g, float b) { return {r, g, b, 1.0f}; }

// The mark must be the size before scaling. Were the scaled size stored, a refresh at 1.16 would
// scale it again: 20 to 23, then 23 to 27.
void mark_base_size(Control& c, int font_size) { c.meta[std::string(UiKit::BASE_FONT_SIZE_META)] = font_size; }

}  // namespace

const std::map<std::string, UiKit::ButtonTone, std::less<>>& UiKit::BUTTON_COLORS() {
    // Built on the first call and kept for the run, so references to its entries stay valid.
    static const std::map<std::string, ButtonTone, std::less<>> tones = {
        {"green", {rgb(0.38f, 0.58f, 0.23f), rgb(0.22f, 0.39f, 0.12f), rgb(0.08f, 0.16f, 0.05f)}},
        {"blue", {rgb(0.29f, 0.53f, 0.72f), rgb(0.14f, 0.32f, 0.52f), rgb(0.04f, 0.12f, 0.2f)}},
        {"red", {rgb(0.7f, 0.3f, 0.22f), rgb(0.45f, 0.14f, 0.1f), rgb(0.2f, 0.05f, 0.04f)}},
        {"gold", {rgb(0.78f, 0.62f, 0.27f), rgb(0.56f, 0.38f, 0.1f), rgb(0.25f, 0.15f, 0.03f)}},
        {"grey", {rgb(0.27f, 0.28f, 0.26f), rgb(0.15f, 0.16f, 0.15f), rgb(0.055f, 0.06f, 0.057f)}},
        {"dark", {rgb(0.24f, 0.24f, 0.21f), rgb(0.13f, 0.14f, 0.13f), rgb(0.045f, 0.05f, 0.047f)}},
        {"purple", {rgb(0.48f, 0.38f, 0.58f), rgb(0.29f, 0.21f, 0.38f), rgb(0.12f, 0.08f, 0.17f)}},
    };
    return tones;
}

// Moves each colour channel the fraction t of the way to 1: 0.5 with t = 0.2 gives 0.6. Nothing is
// clamped, so t outside 0..1 can leave the colour range.
glm::vec4 UiKit::lighten(const glm::vec4& c, double t) {
    auto f = [t](float x) { return static_cast<float>(x + (1.0 - x) * t); };
    return {f(c.r), f(c.g), f(c.b), c.a};
}

// Scales each colour channel towards 0: 0.9 with t = 0.1 gives 0.81.
glm::vec4 UiKit::darken(const glm::vec4& c, double t) {
    auto f = [t](float x) { return static_cast<float>(x * (1.0 - t)); };
    return {f(c.r), f(c.g), f(c.b), c.a};
}

// A weight of 0 gives a and 1 gives b; weights outside that range extrapolate.
glm::vec4 UiKit::mix(const glm::vec4& a, const glm::vec4& b, double w) {
    glm::vec4 out;
    for (int i = 0; i < 4; ++i) out[i] = static_cast<float>(a[i] + (b[i] - a[i]) * w);
    return out;
}

// ---- text scale

void UiKit::set_large_text_enabled(bool enabled) {
    const double scale = enabled ? LARGE_TEXT_SCALE : 1.0;
    // Setting the current scale again keeps the cached theme, so screens can call this on every
    // build and still share one theme.
    if (std::abs(scale - g_text_scale) < 1e-6) return;
    g_text_scale = scale;
    // Baked textures do not depend on the scale; only the theme's sizes do.
    g_theme.reset();
}

double UiKit::text_scale() { return g_text_scale; }

// At scale 1.16, 15 becomes 17.4 and gives 17, and 20 becomes 23.2 and gives 23. The floor of 1
// catches zero and negative sizes.
int UiKit::scaled_font_size(int font_size) {
    // std::lround rounds halves away from zero.
    return std::max(1, static_cast<int>(std::lround(font_size * g_text_scale)));
}

void UiKit::refresh_accessible_fonts(Control& root) {
    auto it = root.meta.find(BASE_FONT_SIZE_META);
    if (it != root.meta.end() && it->second.is_number()) {
        root.font_size_override = scaled_font_size(static_cast<int>(it->second.get<double>()));
    }
    // The walk goes on below unmarked controls too, since a plain container may hold marked
    // labels.
    for (const auto& c : root.children()) refresh_accessible_fonts(*c);
}

// ---- labels

std::unique_ptr<Label> UiKit::make_label(std::string text, int font_size, const glm::vec4& color) {
    auto label = std::make_unique<Label>(std::move(text));
    mark_base_size(*label, font_size);
    const int s = scaled_font_size(font_size);
    label->font_size_override = s;
    label->add_color_override("font_color", color);
    // The outline follows the scaled size: 15 / 3.5 is 4.28 and truncates to 4. Sizes under 14
    // stay at 3, and from 49 up the outline stays at 14.
    label->add_constant_override("outline_size", clamp_int(static_cast<int>(s / 3.5), 3, 14));
    return label;
}

std::unique_ptr<Label> UiKit::make_body_label(std::string text, int font_size, const glm::vec4& color) {
    auto label = std::make_unique<Label>(std::move(text));
    mark_base_size(*label, font_size);
    label->font_override = FontRole::body;
    label->font_size_override = scaled_font_size(font_size);
    label->add_color_override("font_color", color);
    // An explicit 0 is needed because the theme gives labels an outline of 4.
    label->add_constant_override("outline_size", 0);
    return label;
}

std::unique_ptr<Label> UiKit::make_title(std::string text, int font_size, const glm::vec4& color) {
    auto label = make_label(std::move(text), font_size, color);
    const int s = scaled_font_size(font_size);
    label->horizontal_alignment = HAlign::center;
    // Must come after make_label, which sets the same item thinner: size 44 gives 44 / 3 = 14 here
    // against 12 there.
    label->add_constant_override("outline_size", clamp_int(s / 3, 6, 20));
    label->add_color_override("font_shadow_color", glm::vec4(0.0f, 0.0f, 0.0f, 0.4f));
    label->add_constant_override("shadow_offset_x", 0);
    // With no sideways offset the shadow falls straight down, by 4 for size 44.
    label->add_constant_override("shadow_offset_y", clamp_int(s / 10, 2, 6));
    return label;
}

// ---- flat styles

StyleBoxPtr UiKit::panel_dark(float radius, float alpha) {
    auto s = StyleBox::make_flat();
    s->bg_color = with_alpha(PANEL_BG, alpha);
    s->border_color = PANEL_BORDER;
    s->border_width = 1.0f;
    // The cap also applies to the default argument, so a radius of 14 becomes 10.
    s->corner_radius = std::min(radius, 10.0f);
    s->shadow_color = glm::vec4(0.0f, 0.0f, 0.0f, 0.46f);
    s->shadow_size = 2.0f;
    s->content_margins = Margins::all(10.0f);
    return s;
}

StyleBoxPtr UiKit::card(float radius) {
    auto s = StyleBox::make_flat();
    s->bg_color = CARD_BG;
    s->border_color = CARD_BORDER;
    s->border_width = 1.0f;
    s->corner_radius = radius;
    s->content_margins = Margins::all(8.0f);
    return s;
}

StyleBoxPtr UiKit::inset(float radius) {
    auto s = StyleBox::make_flat();
    s->bg_color = with_alpha(INSET_BG, 0.9f);
    s->border_color = glm::vec4(0.0f, 0.0f, 0.0f, 0.5f);
    s->border_width = 1.0f;
    s->corner_radius = radius;
    s->content_margins = Margins::all(4.0f);
    return s;
}

StyleBoxPtr UiKit::pill(const glm::vec4& bg, const glm::vec4& border) {
    auto s = StyleBox::make_flat();
    s->bg_color = bg;
    s->border_color = border;
    s->border_width = 1.0f;
    // Drawing clamps the radius to half the shorter side, so this oversized value gives fully
    // round ends at any ordinary height.
    s->corner_radius = 999.0f;
    s->content_margins = {10.0f, 2.0f, 10.0f, 2.0f};
    return s;
}

// ---- theme and buttons

void UiKit::_set_theme_button(Theme& theme, std::string_view widget_kind) {
    for (std::string_view state : {"normal", "hover", "pressed"}) {
        theme.set_style(widget_kind, state, button_style("dark", state));
    }
    theme.set_style(widget_kind, "disabled", button_style("grey", "disabled"));
    // An empty box is a style that draws nothing, whereas leaving the item out would make the
    // lookup return null.
    theme.set_style(widget_kind, "focus", StyleBox::make_empty());
    for (std::string_view item : {"font_color", "font_hover_color", "font_pressed_color", "font_focus_color"}) {
        theme.set_color(widget_kind, item, TEXT);
    }
    theme.set_color(widget_kind, "font_disabled_color", with_alpha(TEXT, 0.55f));
    theme.set_color(widget_kind, "font_outline_color", INK);
    theme.set_constant(widget_kind, "outline_size", 4);
    // The scale is fixed into the theme here and in its default size, which is why a scale change
    // has to drop the theme.
    theme.set_font_size(widget_kind, "font_size", scaled_font_size(18));
}

ThemePtr UiKit::get_theme() {
    if (g_theme) return g_theme;
    auto t = std::make_shared<Theme>();
    t->default_font = FontRole::display;
    t->default_font_size = scaled_font_size(15);

    t->set_color("Label", "font_color", TEXT);
    t->set_color("Label", "font_outline_color", INK);
    t->set_constant("Label", "outline_size", 4);

    _set_theme_button(*t, "Button");
    _set_theme_button(*t, "OptionButton");

    t->set_style("PanelContainer", "panel", panel_dark());
    t->set_style("Panel", "panel", panel_dark());

    // Each pill is a new object, so raising the top and bottom margins from 2 to 5 affects this
    // groove alone.
    auto groove = pill(INSET_BG);
    groove->content_margins.top = groove->content_margins.bottom = 5.0f;
    t->set_style("HSlider", "slider", groove);
    t->set_style("HSlider", "grabber_area", pill(with_alpha(GOLD, 0.55f)));
    t->set_style("HSlider", "grabber_area_highlight", pill(with_alpha(GOLD, 0.7f)));
    t->set_icon("HSlider", "grabber", circle_tex(GOLD, INK, 26));
    t->set_icon("HSlider", "grabber_highlight", circle_tex(lighten(GOLD, 0.2), INK, 26));

    t->set_style("ProgressBar", "background", pill(INSET_BG));
    t->set_style("ProgressBar", "fill", pill(darken(SUCCESS, 0.1)));

    t->set_style("VScrollBar", "scroll", pill(glm::vec4(0.0f, 0.0f, 0.0f, 0.25f)));
    t->set_style("VScrollBar", "grabber", pill(with_alpha(PANEL_BORDER, 0.7f)));
    t->set_style("VScrollBar", "grabber_highlight", pill(PANEL_BORDER));
    t->set_style("VScrollBar", "grabber_pressed", pill(PANEL_BORDER));
    // Stored only once it is complete: if a step above throws, the cache stays null and the next
    // call starts afresh.
    g_theme = t;
    return g_theme;
}

std::unique_ptr<Button> UiKit::make_button(std::string text, std::string_view kind, glm::vec2 min_size, int font_size) {
    auto b = std::make_unique<Button>(std::move(text));
    b->custom_minimum_size = min_size;
    apply_button(*b, kind, font_size);
    return b;
}

void UiKit::apply_button(Button& b, std::string_view kind, int font_size) {
    // Every call rewrites the mark, so restyling with another size also changes what later
    // refreshes scale from.
    mark_base_size(b, font_size);
    for (std::string_view state : {"normal", "hover", "pressed"}) {
        b.add_style_override(state, button_style(kind, state));
    }
    b.add_style_override("disabled", button_style("grey", "disabled"));
    b.add_style_override("focus", StyleBox::make_empty());
    b.font_override = FontRole::body;
    const int s = scaled_font_size(font_size);
    b.font_size_override = s;
    // The test uses the scaled size: 13 gets an outline of 1 at normal scale, but becomes 15 with
    // large text and gets 2.
    b.add_constant_override("outline_size", s <= 14 ? 1 : 2);
}

// Call this after apply_button, which would otherwise put the grey disabled face back. Nothing
// here undoes the marking.
void UiKit::mark_selected_tab(Button& b) {
    b.disabled = true;
    // A disabled button shows its disabled face, so the gold normal face is placed in that slot.
    b.add_style_override("disabled", button_style("gold", "normal"));
    // Full-strength text replaces the theme's disabled colour, which has an alpha of 0.55.
    b.add_color_override("font_disabled_color", TEXT);
}

}  // namespace qv
