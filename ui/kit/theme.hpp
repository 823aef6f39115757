#pragma once
// Per-kind defaults for controls: every control below the node that holds a
// theme takes its colours, sizes, fonts, styles and icons from it unless it
// overrides the item itself. Items are named by the control kind ("Label",
// "Button", "PanelContainer", ...) and the item name ("font_color", "normal").
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <glm/glm.hpp>

#include "ui/kit/style_box.hpp"
#include "ui/kit/text_metrics.hpp"
#include "ui/kit/ui_texture.hpp"

namespace qv {

class Theme {
public:
    // The font and size of every control kind that names none of its own.
    std::optional<FontRole> default_font;
    int default_font_size = 0;  // 0: none

    void set_color(std::string_view kind, std::string_view name, const glm::vec4& color);
    void set_constant(std::string_view kind, std::string_view name, int value);
    void set_font_size(std::string_view kind, std::string_view name, int size);
    void set_font(std::string_view kind, std::string_view name, FontRole role);
    void set_style(std::string_view kind, std::string_view name, StyleBoxPtr style);
    void set_icon(std::string_view kind, std::string_view name, const UiTexture& icon);

    std::optional<glm::vec4> color(std::string_view kind, std::string_view name) const;
    std::optional<int> constant(std::string_view kind, std::string_view name) const;
    std::optional<int> font_size(std::string_view kind, std::string_view name) const;
    std::optional<FontRole> font(std::string_view kind, std::string_view name) const;
    // Null when the kind has no such style.
    StyleBoxPtr style(std::string_view kind, std::string_view name) const;
    std::optional<UiTexture> icon(std::string_view kind, std::string_view name) const;

    std::size_t item_count() const;

private:
    static std::string _key(std::string_view kind, std::string_view name);

    std::map<std::string, glm::vec4, std::less<>> _colors;
    std::map<std::string, int, std::less<>> _constants;
    std::map<std::string, int, std::less<>> _font_sizes;
    std::map<std::string, FontRole, std::less<>> _fonts;
    std::map<std::string, StyleBoxPtr, std::less<>> _styles;
    std::map<std::string, UiTexture, std::less<>> _icons;
};

using ThemePtr = std::shared_ptr<Theme>;

}  // namespace qv
