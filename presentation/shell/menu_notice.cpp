/*
 * Turns a failed match load into a sentence for the player and lays that sentence over a menu. The
 * text comes from the list of missing body paths when there is one, else from the tail of the
 * failure message, else from a general sentence. Showing it is a separate step that takes whatever
 * heading and text it is given. The widgets are built from the outside in under one overlay, which
 * is handed to the parent only at the end.
 */
#include "presentation/shell/menu_notice.hpp"

#include <memory>

#include "ui/kit/box_container.hpp"
#include "ui/kit/button.hpp"
#include "ui/kit/center_container.hpp"
#include "ui/kit/label.hpp"
#include "ui/kit/panel_container.hpp"
#include "ui/kit/ui_kit.hpp"

namespace qv {
namespace {

constexpr float TEXT_WIDTH = 420.0f;

// "assets/factions/dwarf/units/recruit/unit_body.glb" -> "dwarf".
std::string faction_of(const std::string& path) {
    const std::string prefix = "assets/factions/";
    // A search allowed to match only at position 0 is a prefix test. A path outside the factions
    // folder, or with no slash after the faction, comes back whole, so the sentence still names
    // something.
    if (path.rfind(prefix, 0) != 0) return path;
    const std::size_t end = path.find('/', prefix.size());
    return end == std::string::npos ? path : path.substr(prefix.size(), end - prefix.size());
}

}  // namespace

std::string MenuNotice::asset_failure_text(const Json& missing_bodies, const std::string& failure) {
    if (missing_bodies.is_array() && !missing_bodies.empty()) {
        std::string factions;
        std::string files;
        for (std::size_t i = 0; i < missing_bodies.size(); ++i) {
            // An entry that is not a string counts as an empty path, because reading it as a
            // string would throw.
            const std::string path = missing_bodies[i].is_string() ? missing_bodies[i].get<std::string>() : "";
            // Three entries read "a, b and c" for the armies and "a, b, c" for the files.
            const std::string sep = i == 0 ? "" : (i + 1 == missing_bodies.size() ? " and " : ", ");
            factions += sep + faction_of(path);
            files += (i == 0 ? "" : ", ") + path;
        }
        return "The match cannot start: the soldier model of the " + factions + " army is missing from the game's "
               "data folder (" + files + "). Reinstall the game to restore it.";
    }
    // The last ": " is the one that counts: "load: open: a.glb" yields "a.glb". A message without
    // it, or ending in it, leaves the name empty and falls through to the general sentence.
    const std::size_t colon = failure.rfind(": ");
    const std::string file = colon == std::string::npos ? std::string() : failure.substr(colon + 2);
    if (!file.empty()) {
        return "The match cannot start: the file " + file +
               " is missing from the game's data folder or cannot be read. Reinstall the game to restore it.";
    }
    return "The match cannot start: one of its files is missing or cannot be read. Reinstall the game to restore it.";
}

Control* MenuNotice::show(Control& parent, const std::string& heading, const std::string& text) {
    auto overlay = std::make_unique<Control>(NODE_NAME);
    overlay->set_full_rect();
    overlay->mouse_filter = MouseFilter::stop;
    auto* center = overlay->add_child(std::make_unique<CenterContainer>("MenuNoticeCenter"));
    center->set_full_rect();
    auto* panel = center->add_child(std::make_unique<PanelContainer>("MenuNoticePanel"));
    panel->add_style_override("panel", UiKit::panel_forged());
    auto* column = panel->add_child(std::make_unique<BoxContainer>(true, "MenuNoticeColumn"));
    column->add_constant_override("separation", 10);
    auto title = UiKit::make_label(heading, 20, UiKit::GOLD);
    title->horizontal_alignment = HAlign::center;
    title->name = "MenuNoticeHeading";
    column->add_child(std::move(title));
    auto body = UiKit::make_label(text, 15, UiKit::TEXT);
    body->wrap_width = TEXT_WIDTH;
    body->custom_minimum_size = {TEXT_WIDTH, 0.0f};
    body->name = "MenuNoticeText";
    column->add_child(std::move(body));
    auto ok = UiKit::make_button("OK", "gold", {120.0f, 46.0f}, 18);
    ok->name = "MenuNoticeOk";
    ok->h_size = SizeFlag::shrink_center;
    // Taken before the overlay is moved into the parent. The button that uses the pointer lives
    // inside the overlay, so the pointer is good whenever a press arrives.
    Control* shown = overlay.get();
    // Hidden rather than freed: the press is still being delivered.
    ok->pressed.connect([shown] { shown->visible = false; });
    column->add_child(std::move(ok));
    return parent.add_child(std::move(overlay));
}

}  // namespace qv
