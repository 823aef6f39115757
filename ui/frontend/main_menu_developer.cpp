// DEVELOPER TOOLS: the model inventory audit on a card, run when the screen
// is built and again from CHECK INVENTORY, and the doors to the model
// gallery and the arena editor, which are scenes of their own and return to
// a fresh menu by themselves. Exists only in the developer interface mode.
#include <string>

#include "core/text_format.hpp"
#include "ui/dev_tools/developer_model_inventory.hpp"
#include "ui/frontend/main_menu.hpp"
#include "ui/kit/box_container.hpp"
#include "ui/kit/center_container.hpp"
#include "ui/kit/grid_container.hpp"
#include "ui/kit/menu_text.hpp"
#include "ui/kit/panel_container.hpp"
#include "ui/kit/ui_kit.hpp"

namespace qv {

namespace {

// Reads a count leniently, so a partial report can still be printed: a missing key or a value that
// isn't a number gives 0, and a fraction is cut, 2.7 to 2.
long long count_of(const Json& report, const char* key) {
    const auto it = report.find(key);
    return it != report.end() && it->is_number() ? it->get<long long>() : 0;
}

// Strict about the type: a 1 or the string "true" counts as false, so a flag that is missing or
// badly typed can't turn into a PASS.
bool flag_of(const Json& report, const char* key) {
    const auto it = report.find(key);
    return it != report.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

// Builds the totals line, one line for each id in FACTION_IDS and, if there is one, the first
// error. The order comes from FACTION_IDS and not from the report, so the lines keep their places
// between two checks.
std::string MainMenu::_developer_inventory_text(const Json& report) {
    std::string text = TextFormat::printf(
        "Bodies  %lld/%lld    Gear  %lld/%lld    Heroes  %lld/%lld", count_of(report, "body_present"),
        count_of(report, "body_expected"), count_of(report, "gear_present"), count_of(report, "gear_declared"),
        count_of(report, "hero_present"), count_of(report, "hero_expected"));
    // Stands in for a faction the report lacks, so its line still appears, as "body MISS", "gear
    // 0/0" and "missing 0". It is static because row points at it instead of copying.
    static const Json empty = Json::object();
    const auto factions = report.find("factions");
    for (std::string_view id : DeveloperModelInventory::FACTION_IDS) {
        const Json* row = &empty;
        if (factions != report.end() && factions->is_object()) {
            const auto it = factions->find(std::string(id));
            if (it != factions->end() && it->is_object()) row = &*it;
        }
        // The space behind each \xA2 also ends the escape: a hex digit straight after it would be
        // read as part of the character code.
        text += TextFormat::printf("\n%s  body %s  \xE2\x80\xA2  gear %lld/%lld  \xE2\x80\xA2  missing %lld",
                                   MenuText::upper(std::string(id)).c_str(), flag_of(*row, "body_present") ? "OK" : "MISS",
                                   count_of(*row, "gear_present"), count_of(*row, "gear_declared"),
                                   count_of(*row, "missing"));
    }
    const auto errors = report.find("errors");
    if (errors != report.end() && errors->is_array() && !errors->empty()) {
        const Json& first = errors->front();
        // An error that isn't a string is printed as its JSON text, because get<std::string>()
        // would throw on it.
        text += "\nFirst error: " + (first.is_string() ? first.get<std::string>() : first.dump());
    }
    return text;
}

// Runs the audit and writes its result to the card's meta, the status line and the details. The
// three pointers are tested one by one, so it does what it can with those that are set.
void MainMenu::_refresh_developer_inventory() {
    // The audit result goes through its text form, which makes report a Json of its own with no
    // tie to the object audit() returned.
    const Json report = Json::parse(DeveloperModelInventory(_services.developer_package_root).audit().dump());
    if (_developer_inventory_card != nullptr) _developer_inventory_card->meta["inventory_report"] = report;
    const bool valid = flag_of(report, "valid");
    if (_developer_inventory_status != nullptr) {
        _developer_inventory_status->text = valid ? "PASS \xE2\x80\x94 LIVE ASSET CONTRACT"
                                                  : "FAIL \xE2\x80\x94 MISSING OR INVALID ASSETS";
        _developer_inventory_status->add_color_override("font_color", valid ? UiKit::SUCCESS : UiKit::DANGER);
    }
    if (_developer_inventory_details != nullptr) _developer_inventory_details->text = _developer_inventory_text(report);
}

// The order matters here: the status, details and card pointers are set first, then the inventory
// is refreshed, because the labels start with empty text and get their content from that call.
Control* MainMenu::_build_developer_tools_screen() {
    BoxContainer* column = _screen_box(700.0f);
    column->add_constant_override("separation", 10);
    Control* root = _screen_root(column);
    root->meta["menu_screen"] = "developer";
    const float wrap = 640.0f;

    column->add_child(UiKit::make_title("DEVELOPER TOOLS", 30, UiKit::DANGER));
    auto warning = UiKit::make_body_label(
        "LOCAL QA SURFACE \xE2\x80\x94 hidden from Production UI. Reports below read the exact assets used by gameplay.",
        12, UiKit::TEXT_DIM);
    warning->horizontal_alignment = HAlign::center;
    warning->wrap_width = wrap;
    column->add_child(std::move(warning));

    auto card = std::make_unique<PanelContainer>("DeveloperModelInventory");
    card->add_style_override("panel", UiKit::inset(10.0f));
    auto card_column = std::make_unique<BoxContainer>(true, "DeveloperModelInventoryColumn");
    card_column->add_constant_override("separation", 5);
    card_column->add_child(UiKit::make_label("MODEL INVENTORY", 18, UiKit::GOLD));
    auto status = UiKit::make_label("", 15, UiKit::TEXT);
    status->name = "DeveloperModelInventoryStatus";
    // The tree owns the label from here on; the member is a plain pointer and holds good as long
    // as this screen exists.
    _developer_inventory_status = card_column->add_child(std::move(status));
    auto details = UiKit::make_body_label("", 12, UiKit::TEXT_DIM);
    details->name = "DeveloperModelInventoryDetails";
    details->wrap_width = wrap - 24.0f;
    _developer_inventory_details = card_column->add_child(std::move(details));
    card->add_child(std::move(card_column));
    _developer_inventory_card = column->add_child(std::move(card));

    _refresh_developer_inventory();

    auto center = std::make_unique<CenterContainer>("DeveloperToolButtons");
    auto grid = std::make_unique<GridContainer>(2, "DeveloperToolGrid");
    grid->add_constant_override("h_separation", 8);
    grid->add_constant_override("v_separation", 8);
    struct Entry {
        const char* text;
        const char* tone;
        const char* name;
        std::function<void()> action;
    };
    // The actions read members such as _main_screen when the button is clicked and not now, so a
    // screen that has been replaced since is found under its current pointer.
    const Entry entries[] = {
        {"CHECK INVENTORY", "blue", "DeveloperInventoryRefresh", [this] { _refresh_developer_inventory(); }},
        {"MODEL GALLERY", "gold", "DeveloperModelGallery", [this] { _change_scene(GALLERY_SCENE); }},
        {"MAP CREATOR", "dark", "DeveloperMapCreator", [this] { _change_scene(MAP_CREATOR_SCENE); }},
        {"BACK", "dark", "DeveloperBack", [this] { _show_screen(_main_screen); }},
    };
    for (const Entry& entry : entries) {
        auto button = UiKit::make_button(entry.text, entry.tone, {220.0f, 54.0f}, 15);
        button->name = entry.name;
        Button* raw = grid->add_child(std::move(button));
        // entry is const, so its action is copied into the button's handler and the local array
        // may end with this method.
        _click_then(*raw, entry.action);
    }
    center->add_child(std::move(grid));
    column->add_child(std::move(center));
    return root;
}

}  // namespace qv
