// Elements cut from the menu's art atlases, icon tabs and section banners.

#include "core/text_format.hpp"
#include "ui/frontend/main_menu.hpp"
#include "ui/frontend/menu_art_atlas.hpp"
#include "ui/kit/box_container.hpp"
#include "ui/kit/center_container.hpp"
#include "ui/kit/panel_container.hpp"
#include "ui/kit/texture_rect.hpp"
#include "ui/kit/ui_kit.hpp"

namespace qv {

namespace {

// Shared by the roster and system art builders. The picture keeps its aspect inside min_size, and
// ignoring the mouse lets a click reach whatever lies beneath. The slot is stored under slot_key
// as a std::string copy, because the characters behind the view may be gone before the element is.
std::unique_ptr<TextureRect> art_element(UiTexture texture, glm::vec2 min_size, std::string name,
                                         const char* slot_key, std::string_view slot) {
    auto art = std::make_unique<TextureRect>(std::move(texture), std::move(name));
    art->custom_minimum_size = min_size;
    art->stretch = TextureRect::Stretch::keep_aspect_centered;
    art->h_size = SizeFlag::shrink_center;
    art->v_size = SizeFlag::shrink_center;
    art->mouse_filter = MouseFilter::ignore;
    art->meta[slot_key] = std::string(slot);
    return art;
}

}  // namespace

// A slot the atlas doesn't know gets the fallback art instead of being passed on.
UiTexture MainMenu::_roster_art_texture(std::string_view slot) {
    return MenuArtAtlas::roster_texture(MenuArtAtlas::has_roster_slot(slot) ? slot : MenuArtAtlas::ROSTER_ART_FALLBACK);
}

// Name and meta can differ: for an unknown slot "x" the element is named "RosterArt_x", while
// roster_art_slot holds ROSTER_ART_FALLBACK, the art really on show. A node_name that isn't empty
// replaces the built name.
std::unique_ptr<TextureRect> MainMenu::_roster_art(std::string_view slot, glm::vec2 min_size, std::string node_name) {
    const std::string shown(MenuArtAtlas::has_roster_slot(slot) ? slot : MenuArtAtlas::ROSTER_ART_FALLBACK);
    if (node_name.empty()) node_name = "RosterArt_" + std::string(slot);
    return art_element(_roster_art_texture(slot), min_size, std::move(node_name), "roster_art_slot", shown);
}

UiTexture MainMenu::_system_art_texture(std::string_view slot) { return MenuArtAtlas::system_texture(slot); }

std::unique_ptr<TextureRect> MainMenu::_system_art(std::string_view slot, glm::vec2 min_size, std::string node_name) {
    // This fallback concerns the recorded id; the texture call below gets the slot as it came.
    const std::string shown(MenuArtAtlas::has_system_slot(slot) ? slot : MenuArtAtlas::SYSTEM_MENU_ART_SLOTS[0].id);
    if (node_name.empty()) node_name = "SystemArt_" + std::string(slot);
    return art_element(_system_art_texture(slot), min_size, std::move(node_name), "system_art_slot", shown);
}

void MainMenu::_decorate_icon_tab(Button& button, const std::string& label, std::unique_ptr<Control> art) {
    // The row built below draws the label, so the button's own text has to go or it would show
    // twice.
    button.text.clear();
    // "IDENTITY" reads "Identity".
    button.accessibility_name = TextFormat::title_words(label);
    auto center = std::make_unique<CenterContainer>("IconTabContent");
    center->set_full_rect();
    // The content covers the whole button, so its layers ignore the mouse and leave the click to
    // the button.
    center->mouse_filter = MouseFilter::ignore;
    auto row = std::make_unique<BoxContainer>(false, "IconTabRow");
    row->mouse_filter = MouseFilter::ignore;
    row->add_constant_override("separation", 6);
    // art may be null; the tab then holds its label alone.
    if (art) {
        art->mouse_filter = MouseFilter::ignore;
        row->add_child(std::move(art));
    }
    auto text = UiKit::make_label(label, 11, UiKit::TEXT);
    text->mouse_filter = MouseFilter::ignore;
    text->v_size = SizeFlag::shrink_center;
    row->add_child(std::move(text));
    center->add_child(std::move(row));
    button.add_child(std::move(center));
}

void MainMenu::_add_system_section_banner(Control& section, std::string_view slot, const std::string& headline,
                                          const std::string& detail, bool compact) {
    auto card = std::make_unique<PanelContainer>("SystemSectionBanner_" + std::string(slot));
    card->add_style_override("panel", UiKit::card());
    auto row = std::make_unique<BoxContainer>(false, "SystemSectionBannerRow");
    row->add_constant_override("separation", 10);
    // compact changes two sizes together: the art shrinks from 78 to 52 and the wrap width of the
    // detail text from 360 to 220.
    const float px = compact ? 52.0f : 78.0f;
    row->add_child(_system_art(slot, {px, px}, "SystemSectionHeroArt_" + std::string(slot)));
    auto texts = std::make_unique<BoxContainer>(true, "SystemSectionBannerTexts");
    texts->h_size = SizeFlag::expand_fill;
    texts->v_size = SizeFlag::shrink_center;
    texts->add_child(UiKit::make_label(headline, 17, UiKit::GOLD));
    auto body = UiKit::make_label(detail, 11, UiKit::TEXT_DIM);
    body->wrap_width = compact ? 220.0f : 360.0f;
    texts->add_child(std::move(body));
    row->add_child(std::move(texts));
    card->add_child(std::move(row));
    // The banner leads the section.
    std::vector<std::unique_ptr<Control>> rest;
    while (section.child_count() > 0) rest.push_back(section.remove_child(section.child(0)));
    // rest now holds the former children in their old order, since the loop took the first one
    // each time. A section of a and b ends as card, a, b.
    section.add_child(std::move(card));
    for (auto& c : rest) section.add_child(std::move(c));
}

}  // namespace qv
