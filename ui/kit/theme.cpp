/*
 * Keeps theme items in six maps, one for each item type, under a joined key of kind and name.
 * Setters overwrite what is there; getters give an empty result for an absent key, which leaves
 * the fallback to the caller. As the maps are separate, one kind and name can hold both a colour
 * and a constant.
 */
#include "ui/kit/theme.hpp"

namespace qv {

namespace {

template <class Map>
auto lookup(const Map& map, const std::string& key) -> std::optional<typename Map::mapped_type> {
    auto it = map.find(key);
    if (it == map.end()) return std::nullopt;
    return it->second;
}

}  // namespace

// "Label" and "font_color" give "Label/font_color". Setters and getters must both build their keys
// here, or lookups would miss.
std::string Theme::_key(std::string_view kind, std::string_view name) {
    std::string key(kind);
    key += '/';
    key += name;
    return key;
}

void Theme::set_color(std::string_view kind, std::string_view name, const glm::vec4& color) {
    _colors[_key(kind, name)] = color;
}
void Theme::set_constant(std::string_view kind, std::string_view name, int value) {
    _constants[_key(kind, name)] = value;
}
void Theme::set_font_size(std::string_view kind, std::string_view name, int size) {
    _font_sizes[_key(kind, name)] = size;
}
void Theme::set_font(std::string_view kind, std::string_view name, FontRole role) { _fonts[_key(kind, name)] = role; }
void Theme::set_style(std::string_view kind, std::string_view name, StyleBoxPtr style) {
    _styles[_key(kind, name)] = std::move(style);
}
void Theme::set_icon(std::string_view kind, std::string_view name, const UiTexture& icon) {
    _icons[_key(kind, name)] = icon;
}

std::optional<glm::vec4> Theme::color(std::string_view kind, std::string_view name) const {
    return lookup(_colors, _key(kind, name));
}
std::optional<int> Theme::constant(std::string_view kind, std::string_view name) const {
    return lookup(_constants, _key(kind, name));
}
std::optional<int> Theme::font_size(std::string_view kind, std::string_view name) const {
    return lookup(_font_sizes, _key(kind, name));
}
std::optional<FontRole> Theme::font(std::string_view kind, std::string_view name) const {
    return lookup(_fonts, _key(kind, name));
}
// Hands out the stored pointer, not a copy, so changing the returned style changes it for every
// control that draws with it. A style stored as null reads like an absent one.
StyleBoxPtr Theme::style(std::string_view kind, std::string_view name) const {
    auto it = _styles.find(_key(kind, name));
    return it == _styles.end() ? nullptr : it->second;
}
std::optional<UiTexture> Theme::icon(std::string_view kind, std::string_view name) const {
    return lookup(_icons, _key(kind, name));
}

// An item set twice counts once; the default font and size are not counted.
std::size_t Theme::item_count() const {
    return _colors.size() + _constants.size() + _font_sizes.size() + _fonts.size() + _styles.size() + _icons.size();
}

}  // namespace qv
