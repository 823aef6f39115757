#pragma once
// The phone HUD layout a match configuration names. Only its id is checked by
// the rules; the fields are descriptive.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_text.hpp"

namespace qv {

struct MobileUiConfig {
    std::string id;
    std::string layout_name;
    Json hud_resource_layout = Json::object();
    Json shop_tabs = Json::array();
    std::vector<std::string> pinned_upgrade_ids;
    Json camera_jump_buttons = Json::array();
    Json reduced_clutter_defaults = Json::object();
    Json touch_zones = Json::object();
    std::int64_t safe_area_margin_px = 16;

    friend bool operator==(const MobileUiConfig&, const MobileUiConfig&) = default;

    // The shop tab dictionary with the given "id", or nullptr.
    const Json* shop_tab(std::string_view tab_id) const;

    Json to_dict() const;
    static MobileUiConfig from_dict(const Json& dict);

    std::vector<std::string> validate() const;

    // The ids of the built-in layouts, in the order built_in_mobile_uis()
    // makes them: a configuration's id is checked against these without
    // building the layouts.
    static constexpr std::array<std::string_view, 1> BUILT_IN_IDS = {"phone_compact_v1"};
    // The one built-in layout, "phone_compact_v1".
    static std::vector<MobileUiConfig> built_in_mobile_uis();
};

}  // namespace qv
