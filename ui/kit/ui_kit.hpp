#pragma once
// The toolkit every screen draws with: the palette and display font, the
// button tones, colour operations, the large-text scale, flat box styles,
// label makers, baked textures (button faces, forged panels, discs), icons
// cut from the packaged atlases, procedural glyphs, the shared theme and the
// button makers. One class of constants and static functions with
// process-wide state and no instances; main thread only, no locks.
//
// Ownership: styles and widgets are new objects on every call and belong to
// the caller. Baked textures, icons and the theme are cached for the whole
// run and shared; the theme is dropped (and rebuilt on the next request)
// only when the text scale changes.
//
// A screen, when built: `set_large_text_enabled(setting)`, then
// `root->theme = get_theme()`, then its widgets. When the large-text setting
// changes: both again, then `refresh_accessible_fonts(root)`.
#include <array>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "ui/kit/button.hpp"
#include "ui/kit/label.hpp"
#include "ui/kit/rgba_image.hpp"
#include "ui/kit/style_box.hpp"
#include "ui/kit/theme.hpp"
#include "ui/kit/ui_texture.hpp"

namespace qv {

class UiKit {
public:
    // ---- palette (RGBA, 0..1)
    static inline const glm::vec4 INK{0.16f, 0.1f, 0.04f, 1.0f};
    static inline const glm::vec4 TEXT{1.0f, 0.97f, 0.88f, 1.0f};
    static inline const glm::vec4 TEXT_DIM{0.83f, 0.76f, 0.62f, 1.0f};
    static inline const glm::vec4 GOLD{1.0f, 0.82f, 0.28f, 1.0f};
    static inline const glm::vec4 DANGER{1.0f, 0.45f, 0.38f, 1.0f};
    static inline const glm::vec4 SUCCESS{0.62f, 0.9f, 0.38f, 1.0f};
    static inline const glm::vec4 BRASS{0.58f, 0.45f, 0.22f, 1.0f};
    static inline const glm::vec4 PANEL_BG{0.07f, 0.073f, 0.068f, 1.0f};
    static inline const glm::vec4 PANEL_BORDER{0.43f, 0.34f, 0.19f, 1.0f};
    static inline const glm::vec4 CARD_BG{0.125f, 0.122f, 0.106f, 1.0f};
    static inline const glm::vec4 CARD_BORDER{0.34f, 0.29f, 0.2f, 1.0f};
    static inline const glm::vec4 INSET_BG{0.03f, 0.034f, 0.032f, 1.0f};

    // The display font (titles and labels under the kit's theme), a free
    // heavy geometric face shipped with its licence beside it.
    static constexpr std::string_view FONT = "assets/ui/fonts/LeagueSpartan-Bold.otf";
    // The platform's plain user-interface font (body labels and buttons).
    static constexpr std::string_view BODY_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

    // Button tones: top and bottom of the face's gradient, and the outline band.
    struct ButtonTone {
        glm::vec4 top;
        glm::vec4 bottom;
        glm::vec4 edge;
    };
    static const std::map<std::string, ButtonTone, std::less<>>& BUTTON_COLORS();
    static constexpr std::array<std::string_view, 7> BUTTON_TONES = {"green", "blue", "red",   "gold",
                                                                     "grey",  "dark", "purple"};

    // ---- colour operations (lighten and darken keep alpha; mix mixes it too)
    static glm::vec4 lighten(const glm::vec4& c, double t);
    static glm::vec4 darken(const glm::vec4& c, double t);
    static glm::vec4 mix(const glm::vec4& a, const glm::vec4& b, double w);
    static glm::vec4 with_alpha(const glm::vec4& c, float a) { return {c.r, c.g, c.b, a}; }

    // ---- text scale
    static constexpr double LARGE_TEXT_SCALE = 1.16;
    static constexpr std::string_view BASE_FONT_SIZE_META = "ui_base_font_size";
    // 1.16 when enabled, else 1.0; a change drops the cached theme.
    static void set_large_text_enabled(bool enabled);
    static double text_scale();
    // max(1, round(font_size * scale)), halves away from zero.
    static int scaled_font_size(int font_size);
    // Every control at or below `root` carrying the base-size mark gets its
    // font size set to the scaled mark; nothing else changes.
    static void refresh_accessible_fonts(Control& root);

    // ---- labels (new on every call)
    static std::unique_ptr<Label> make_label(std::string text, int font_size = 15, const glm::vec4& color = TEXT);
    static std::unique_ptr<Label> make_body_label(std::string text, int font_size = 15, const glm::vec4& color = TEXT);
    static std::unique_ptr<Label> make_title(std::string text, int font_size = 44, const glm::vec4& color = TEXT);

    // ---- flat box styles (new on every call)
    static StyleBoxPtr panel_dark(float radius = 14.0f, float alpha = 0.92f);
    static StyleBoxPtr card(float radius = 10.0f);
    static StyleBoxPtr inset(float radius = 10.0f);
    static StyleBoxPtr pill(const glm::vec4& bg, const glm::vec4& border = glm::vec4(1.0f, 1.0f, 1.0f, 0.07f));

    // ---- baked textures (styles new, textures cached by key)
    static constexpr int _BTN_TEX_SIZE = 64;
    static constexpr double _BTN_RADIUS = 8.0;
    static constexpr double _BTN_EDGE = 2.0;
    static constexpr double _BTN_LIP = 3.0;
    static constexpr int _PANEL_TEX_SIZE = 104;
    static constexpr double _PANEL_RADIUS = 13.0;
    static constexpr double _PANEL_SLICE_MARGIN = 30.0;
    static inline const glm::vec4 _RIVET_GOLD{0.82f, 0.66f, 0.3f, 1.0f};

    // Tone of BUTTON_COLORS; state "normal", "hover", "pressed" or "disabled".
    static StyleBoxPtr button_style(std::string_view kind, std::string_view state);
    static StyleBoxPtr panel_forged(float content_margin = 12.0f, float alpha = 0.97f);
    static StyleBoxPtr card_forged(float content_margin = 10.0f, float alpha = 0.94f);
    // Diameter in pixels, at least 1.
    static UiTexture circle_tex(const glm::vec4& fill, const glm::vec4& edge, int diameter);

    // The shared texture cache (keys "green/normal", "panel_forged/0.97",
    // "circle/<fill>/<edge>/<n>", "hud_atlas/...", "resource_atlas/...",
    // "glyph/..."); entries live for the whole run.
    static const UiTexture* cached_texture(std::string_view key);
    static std::size_t texture_cache_size();

    static UiTexture _button_tex(std::string_view kind, std::string_view state);
    static UiTexture _panel_forged_tex(float alpha);
    // The pure bakers: the same arguments always give the same pixels.
    static RgbaImage _bake_rounded(const glm::vec4& top, const glm::vec4& bottom, const glm::vec4& edge, bool pressed);
    static RgbaImage _bake_forged_panel(double alpha);
    static void _stamp_rivet(RgbaImage& image, double cx, double cy);
    static RgbaImage _bake_circle(const glm::vec4& fill, const glm::vec4& edge, int diameter);
    static std::string _color_hex(const glm::vec4& c);

    // ---- icons and glyphs (cached)
    static constexpr std::string_view HUD_ICON_ATLAS = "assets/ui/icons/generated/hud_icon_atlas_v1.png";
    static constexpr std::string_view RESOURCE_ICON_ATLAS = "assets/ui/icons/generated/hud_resource_icons_v2.png";
    static constexpr std::string_view BASE_ICON_TEXTURE = "assets/ui/icons/generated/hud_base_icon_v1.png";
    static constexpr int HUD_ICON_CELL_PX = 128;
    static constexpr int HUD_ICON_COLUMNS = 5;
    struct IconCell {
        std::string_view id;
        int column;
        int row;
    };
    static constexpr std::array<IconCell, 25> HUD_ICON_POSITIONS = {{
        {"weapon", 0, 0},  {"helm", 1, 0},       {"armor", 2, 0},    {"shield", 3, 0},       {"wings", 4, 0},
        {"crit", 0, 1},    {"stun", 1, 1},       {"poison", 2, 1},   {"evasion", 3, 1},      {"pulverize", 4, 1},
        {"reflect", 0, 2}, {"spawn_rate", 1, 2}, {"food_cap", 2, 2}, {"wall_fortify", 3, 2}, {"tower_guard", 4, 2},
        {"all", 0, 3},     {"recruit", 1, 3},    {"wall", 2, 3},     {"tower", 3, 3},        {"armory", 4, 3},
        {"super", 0, 4},   {"hero", 1, 4},       {"gold", 2, 4},     {"trade", 2, 4},        {"wood", 3, 4},
    }};
    static constexpr std::array<std::string_view, 15> UPGRADE_ICON_ORDER = {
        "weapon",  "helm",      "armor",   "shield",     "wings",    "crit",         "stun",       "poison",
        "evasion", "pulverize", "reflect", "spawn_rate", "food_cap", "wall_fortify", "tower_guard"};
    static constexpr std::array<std::string_view, 8> COMMAND_ICON_ORDER = {"all",    "recruit", "wall", "tower",
                                                                           "armory", "super",   "hero", "trade"};
    struct IconRegion {
        std::string_view id;
        int left, top, width, height;
    };
    static constexpr std::array<IconRegion, 3> RESOURCE_ICON_REGIONS = {{
        {"gold", 40, 35, 270, 305},
        {"wood", 375, 32, 300, 310},
        {"soldiers", 725, 27, 295, 320},
    }};
    static constexpr int _GLYPH_SIZE = 44;
    static constexpr std::array<std::string_view, 21> GLYPH_KINDS = {
        "weapon",    "helm",    "armor",   "shield",     "wings",     "crit",  "stun",
        "poison",    "evasion", "reflect", "spawn_rate", "barricade", "wall",  "tower_guard",
        "pulverize", "gear",    "crown",   "chest",      "flag",      "skull", "heart"};

    static UiTexture hud_icon_tex(std::string_view icon_id);
    static UiTexture upgrade_icon_tex(std::string_view upgrade_id);
    static UiTexture command_icon_tex(std::string_view command_id);
    static UiTexture resource_icon_tex(std::string_view resource_id);
    static UiTexture glyph_tex(std::string_view kind);

    // One shape of a glyph, in the unit square (y down).
    struct GlyphShape {
        bool circle = false;
        glm::dvec2 center{0.0};
        double radius = 0.0;
        std::vector<glm::dvec2> points;  // convex polygon, either winding
        glm::dvec3 color{0.0};
    };
    static std::vector<GlyphShape> _glyph_shapes(std::string_view kind);
    // The colour of the last shape containing `p`; false when none does.
    static bool _glyph_sample(const std::vector<GlyphShape>& shapes, const glm::dvec2& p, glm::dvec3& color);
    static bool _point_in_convex_poly(const glm::dvec2& p, const std::vector<glm::dvec2>& points);
    static GlyphShape _poly(std::vector<glm::dvec2> points, const glm::dvec3& color);
    static GlyphShape _circle(const glm::dvec2& center, double radius, const glm::dvec3& color);
    static RgbaImage _bake_glyph(std::string_view kind);

    // ---- theme and buttons
    static ThemePtr get_theme();
    // A new button in the tone, at least `min_size`, dressed by apply_button.
    static std::unique_ptr<Button> make_button(std::string text, std::string_view kind = "green",
                                               glm::vec2 min_size = glm::vec2(0.0f, 56.0f), int font_size = 20);
    // Restyles an existing button in the tone (the disabled face stays grey).
    static void apply_button(Button& b, std::string_view kind, int font_size = 20);
    // The selected tab of a tab row: it cannot be pressed again, yet it is
    // drawn as the gold selection, never with the grey face of an unavailable action.
    static void mark_selected_tab(Button& b);
    static void _set_theme_button(Theme& theme, std::string_view widget_kind);

private:
    static void _cache_put(const std::string& key, const UiTexture& texture);
};

}  // namespace qv
