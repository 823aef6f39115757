/*
 * Finds a named cell and cuts it out of its packaged picture. The name is looked up in one of
 * three tables, column and row times the cell size give a pixel rectangle, and the texture calls
 * apply that to a whole image from a shared cache. Unknown names still give a cell, so callers
 * that must tell them apart ask the has_ methods.
 */
#include "ui/frontend/menu_art_atlas.hpp"

#include <map>
#include <memory>
#include <string>

#include "core/data_path.hpp"

namespace qv {

namespace {
// N is deduced, so one search serves tables of different lengths. Ids must match exactly,
// including case; null means not listed.
template <std::size_t N>
const MenuArtAtlas::Slot* find_slot(const std::array<MenuArtAtlas::Slot, N>& table, std::string_view id) {
    for (const auto& slot : table) {
        if (slot.id == id) return &slot;
    }
    return nullptr;
}
}  // namespace

bool MenuArtAtlas::has_roster_slot(std::string_view slot) { return find_slot(ROSTER_ART_SLOTS, slot) != nullptr; }
bool MenuArtAtlas::has_system_slot(std::string_view slot) { return find_slot(SYSTEM_MENU_ART_SLOTS, slot) != nullptr; }

engine::OverlayRect MenuArtAtlas::roster_cell(std::string_view slot) {
    const Slot* s = find_slot(ROSTER_ART_SLOTS, slot);
    // This second search relies on "random" staying in the table, as the result is used untested.
    // Its column 3, row 1 give x 1152, y 512.
    if (s == nullptr) s = find_slot(ROSTER_ART_SLOTS, ROSTER_ART_FALLBACK);
    return {static_cast<float>(s->column * ROSTER_ART_CELL_WIDTH), static_cast<float>(s->row * ROSTER_ART_CELL_HEIGHT),
            static_cast<float>(ROSTER_ART_CELL_WIDTH), static_cast<float>(ROSTER_ART_CELL_HEIGHT)};
}

engine::OverlayRect MenuArtAtlas::system_cell(std::string_view slot) {
    const Slot* s = find_slot(SYSTEM_MENU_ART_SLOTS, slot);
    const int column = s != nullptr ? s->column : 0;
    const int row = s != nullptr ? s->row : 0;
    return {static_cast<float>(column * SYSTEM_MENU_ART_CELL_SIZE), static_cast<float>(row * SYSTEM_MENU_ART_CELL_SIZE),
            static_cast<float>(SYSTEM_MENU_ART_CELL_SIZE), static_cast<float>(SYSTEM_MENU_ART_CELL_SIZE)};
}

bool MenuArtAtlas::has_velkane_slot(std::string_view slot) {
    return find_slot(VELKANE_MENU_ART_SLOTS, slot) != nullptr;
}

// "locked_medal" at column 3, row 2 starts at x 1086, y 724 and ends at 1448 by 1086, the atlas's
// far corner.
engine::OverlayRect MenuArtAtlas::velkane_cell(std::string_view slot) {
    const Slot* s = find_slot(VELKANE_MENU_ART_SLOTS, slot);
    const int column = s != nullptr ? s->column : 0;
    const int row = s != nullptr ? s->row : 0;
    constexpr auto cell = static_cast<float>(VELKANE_MENU_ART_CELL_SIZE);
    return {static_cast<float>(column) * cell, static_cast<float>(row) * cell, cell, cell};
}

UiTexture MenuArtAtlas::velkane_texture(std::string_view slot) {
    const UiTexture whole = packaged(VELKANE_MENU_ART_PATH);
    return whole.valid() ? UiTexture::cut(whole.image, velkane_cell(slot)) : UiTexture{};
}

UiTexture MenuArtAtlas::packaged(std::string_view path) {
    // std::less<> lets `find` take the view without building a string.
    static std::map<std::string, std::shared_ptr<engine::Texture2D>, std::less<>> images;
    auto it = images.find(path);
    if (it == images.end()) {
        // A null load result is stored too, so a missing file is tried only once.
        it = images.emplace(std::string(path), engine::Texture2D::load_file(DataPath::resolve(std::string(path)))).first;
    }
    return it->second ? UiTexture::whole(it->second) : UiTexture{};
}

UiTexture MenuArtAtlas::roster_texture(std::string_view slot) {
    const UiTexture whole = packaged(ROSTER_ART_PATH);
    return whole.valid() ? UiTexture::cut(whole.image, roster_cell(slot)) : UiTexture{};
}

UiTexture MenuArtAtlas::system_texture(std::string_view slot) {
    const UiTexture whole = packaged(SYSTEM_MENU_ART_PATH);
    return whole.valid() ? UiTexture::cut(whole.image, system_cell(slot)) : UiTexture{};
}

}  // namespace qv
