/*
 * Reads, writes, checks and builds the description of a phone HUD layout. Several parts are kept
 * as loose Json, so the code tests a container's type before relying on it. Reading does not
 * validate: from_dict() fills the fields, and a caller has to ask validate() for the error ids.
 * The built-in layout is assembled in code, with its shop tabs filled from the upgrade catalog,
 * and shop_tab() finds one of those tabs by id.
 */
#include "sim/content/mobile_ui_config.hpp"

#include <tuple>
#include <utility>

#include "core/dict.hpp"
#include "sim/upgrades.hpp"

namespace qv {

// Searches in array order, so the first tab wins when two share an id. The result points into
// shop_tabs and holds only while the layout lives and that array is unchanged.
const Json* MobileUiConfig::shop_tab(std::string_view tab_id) const {
    // The field can hold any Json type, and an object would otherwise be iterated over its values.
    if (!shop_tabs.is_array()) {
        return nullptr;
    }
    for (const Json& tab : shop_tabs) {
        const Json* id_value = Dict::find(tab, "id");
        // The type test has to come before get_ref, which throws when the value is not a string. A
        // tab without a string id is passed over.
        if (id_value != nullptr && id_value->is_string() && id_value->get_ref<const std::string&>() == tab_id) {
            return &tab;
        }
    }
    return nullptr;
}

Json MobileUiConfig::to_dict() const {
    Json out = Json::object();
    out["id"] = id;
    out["layout_name"] = layout_name;
    // A Json field of the wrong type is written as an empty container of the expected type, so the
    // output keeps its shape.
    out["hud_resource_layout"] = hud_resource_layout.is_object() ? hud_resource_layout : Json::object();
    out["shop_tabs"] = shop_tabs.is_array() ? shop_tabs : Json::array();
    Json pinned = Json::array();
    for (const std::string& upgrade_id : pinned_upgrade_ids) {
        pinned.push_back(upgrade_id);
    }
    out["pinned_upgrade_ids"] = std::move(pinned);
    out["camera_jump_buttons"] = camera_jump_buttons.is_array() ? camera_jump_buttons : Json::array();
    out["reduced_clutter_defaults"] = reduced_clutter_defaults.is_object() ? reduced_clutter_defaults : Json::object();
    out["touch_zones"] = touch_zones.is_object() ? touch_zones : Json::object();
    out["safe_area_margin_px"] = safe_area_margin_px;
    return out;
}

MobileUiConfig MobileUiConfig::from_dict(const Json& dict) {
    MobileUiConfig layout;
    layout.id = Dict::get_string(dict, "id");
    layout.layout_name = Dict::get_string(dict, "layout_name");
    layout.hud_resource_layout = Dict::get_object(dict, "hud_resource_layout");
    layout.shop_tabs = Dict::get_array(dict, "shop_tabs");
    for (const Json& entry : Dict::get_array(dict, "pinned_upgrade_ids")) {
        // Entries that are not strings are dropped without an error: ["weapon", 5] leaves one
        // pinned id.
        if (entry.is_string()) {
            layout.pinned_upgrade_ids.push_back(entry.get<std::string>());
        }
    }
    layout.camera_jump_buttons = Dict::get_array(dict, "camera_jump_buttons");
    layout.reduced_clutter_defaults = Dict::get_object(dict, "reduced_clutter_defaults");
    layout.touch_zones = Dict::get_object(dict, "touch_zones");
    // The fallback 16 repeats the default in the struct, so change both together. The built-in
    // layout uses 18 instead.
    layout.safe_area_margin_px = Dict::get_int(dict, "safe_area_margin_px", 16);
    return layout;
}

// Collects every problem instead of stopping at the first. Tabs and jump buttons are only required
// to be non-empty arrays; their contents are not checked.
std::vector<std::string> MobileUiConfig::validate() const {
    std::vector<std::string> errors;
    if (id.empty()) {
        errors.emplace_back("mobile_ui_id_required");
    }
    if (layout_name.empty()) {
        errors.emplace_back("mobile_ui_layout_name_required");
    }
    if (!shop_tabs.is_array() || shop_tabs.empty()) {
        errors.emplace_back("mobile_ui_shop_tabs_required");
    }
    if (!camera_jump_buttons.is_array() || camera_jump_buttons.empty()) {
        errors.emplace_back("mobile_ui_camera_jump_buttons_required");
    }
    if (safe_area_margin_px < 0) {
        errors.emplace_back("mobile_ui_safe_area_margin_invalid");
    }
    for (const std::string& upgrade_id : pinned_upgrade_ids) {
        if (!UpgradeCatalog::is_purchasable(upgrade_id)) {
            errors.push_back("unknown_pinned_upgrade:" + upgrade_id);
        }
    }
    return errors;
}

std::vector<MobileUiConfig> MobileUiConfig::built_in_mobile_uis() {
    MobileUiConfig layout;
    layout.id = std::string(BUILT_IN_IDS[0]);
    layout.layout_name = "Phone Compact";
    // The braces produce an object because each element is a pair that starts with a string; an
    // element of another shape would turn the whole value into an array.
    layout.hud_resource_layout = Json{{"resources", "top_left"},
                                      {"player_status", "collapsible_top_left"},
                                      {"shop", "bottom_sheet"},
                                      {"actions", "bottom_right_thumb_zone"}};

    // One tab per shop group, members copied from the upgrade catalog.
    const std::pair<std::string_view, std::string_view> titles[] = {
        {UpgradeCatalog::GROUP_EQUIPMENT, "Gear"},
        {UpgradeCatalog::GROUP_PASSIVES, "Passives"},
        {UpgradeCatalog::GROUP_ECONOMY, "Economy"},
    };
    layout.shop_tabs = Json::array();
    // The group id doubles as the tab id, so shop_tab(UpgradeCatalog::GROUP_ECONOMY) finds the
    // "Economy" tab.
    for (const auto& [group_id, title] : titles) {
        Json members = Json::array();
        for (const std::string& upgrade_id : UpgradeCatalog::group_members(group_id)) {
            members.push_back(upgrade_id);
        }
        Json tab = Json::object();
        tab["id"] = std::string(group_id);
        tab["title"] = std::string(title);
        tab["upgrade_ids"] = std::move(members);
        tab["columns"] = 2;
        layout.shop_tabs.push_back(std::move(tab));
    }

    // These ids are literals, so renaming an upgrade in the catalog needs a change here too;
    // validate() reports a pinned id that is not purchasable.
    layout.pinned_upgrade_ids = {"weapon", "helm", "spawn_rate", "food_cap", "wall_fortify", "tower_guard"};

    layout.camera_jump_buttons = Json::array();
    const std::tuple<std::string_view, std::string_view, std::int64_t> buttons[] = {
        {"home", "own_base", 100},
        {"front", "highest_front_pressure", 90},
        {"leader", "own_super_unit", 80},
        {"killer", "base_under_threat", 70},
    };
    // Array order and priority agree, 100 down to 70, because the table is written that way;
    // nothing here sorts the buttons.
    for (const auto& [button_id, target, priority] : buttons) {
        Json button = Json::object();
        button["id"] = std::string(button_id);
        button["target"] = std::string(target);
        button["priority"] = priority;
        layout.camera_jump_buttons.push_back(std::move(button));
    }

    layout.reduced_clutter_defaults = Json{{"show_health_bars", "damaged_or_selected"},
                                           {"max_visible_units_per_player", 40},
                                           {"collapse_remote_unit_labels", true},
                                           {"hide_passive_proc_text", true},
                                           {"front_pressure_badges", true}};
    layout.touch_zones = Json{{"primary_action", "right_thumb"}, {"camera", "left_thumb"}, {"shop_sheet", "bottom"}};
    layout.safe_area_margin_px = 18;
    return {layout};
}

}  // namespace qv
