/*
 * Pins the values of the built-in phone layout and checks how its config type is looked up, read,
 * written and validated. The tests reach the layout through the catalog and compare it with
 * literals, with the upgrade groups it mirrors, or with itself after a trip through its dictionary
 * form. Tests that need damaged input build a separate object or change a copy, so the shared
 * record stays as the catalog made it.
 */
#include "sim/content/mobile_ui_config.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/content/content_catalog.hpp"
#include "sim/upgrades.hpp"

namespace qv {
namespace {

// Returns a reference to the catalog's own record, fetched without naming an id. Callers that want
// to change fields must take a copy.
const MobileUiConfig& layout() {
    const MobileUiConfig* found = ContentCatalog::get_mobile_ui();
    EXPECT_NE(found, nullptr);
    return *found;
}

TEST(MobileUiConfig, PhoneCompactLayout) {
    const MobileUiConfig& ui = layout();
    EXPECT_EQ(ui.id, "phone_compact_v1");
    EXPECT_EQ(ui.layout_name, "Phone Compact");
    // Json objects compare by key and value, so the order in which keys are written here does not
    // matter. The lists further down do compare in order.
    EXPECT_EQ(ui.hud_resource_layout, (Json{{"resources", "top_left"},
                                            {"player_status", "collapsible_top_left"},
                                            {"shop", "bottom_sheet"},
                                            {"actions", "bottom_right_thumb_zone"}}));
    EXPECT_EQ(ui.pinned_upgrade_ids,
              (std::vector<std::string>{"weapon", "helm", "spawn_rate", "food_cap", "wall_fortify", "tower_guard"}));
    EXPECT_EQ(ui.camera_jump_buttons,
              (Json::array({Json{{"id", "home"}, {"target", "own_base"}, {"priority", 100}},
                            Json{{"id", "front"}, {"target", "highest_front_pressure"}, {"priority", 90}},
                            Json{{"id", "leader"}, {"target", "own_super_unit"}, {"priority", 80}},
                            Json{{"id", "killer"}, {"target", "base_under_threat"}, {"priority", 70}}})));
    EXPECT_EQ(ui.reduced_clutter_defaults, (Json{{"show_health_bars", "damaged_or_selected"},
                                                 {"max_visible_units_per_player", 40},
                                                 {"collapse_remote_unit_labels", true},
                                                 {"hide_passive_proc_text", true},
                                                 {"front_pressure_badges", true}}));
    EXPECT_EQ(ui.touch_zones,
              (Json{{"primary_action", "right_thumb"}, {"camera", "left_thumb"}, {"shop_sheet", "bottom"}}));
    EXPECT_EQ(ui.safe_area_margin_px, 18);
    EXPECT_TRUE(ui.validate().empty());
    // The address is compared, not the content: asking by id must give the same record as asking
    // with no id.
    EXPECT_EQ(ContentCatalog::get_mobile_ui("phone_compact_v1"), &ui);
    // An unknown id, or an empty one, gives null and does not fall back to the default layout.
    EXPECT_EQ(ContentCatalog::get_mobile_ui("phone_compact_v2"), nullptr);
    EXPECT_EQ(ContentCatalog::get_mobile_ui(""), nullptr);
}

// Configurations are checked against the built-in ids without building the
// layouts: the ids and the table must agree on every id, known or not.
TEST(MobileUiConfig, TheBuiltInIdsAreTheTablesIds) {
    // The ids are string views, copied into strings here so that both sides have the same type.
    // The vector comparison also fixes their order.
    std::vector<std::string> built_in;
    for (std::string_view id : MobileUiConfig::BUILT_IN_IDS) built_in.emplace_back(id);
    EXPECT_EQ(ContentCatalog::mobile_ui_ids(), built_in);
    // Near misses of the real id: other case, trailing space, missing suffix. The last one needs
    // its explicit length: the id has 16 characters, and 17 keeps the embedded null, which a plain
    // literal would lose and so become the valid id.
    const std::string ids[] = {"phone_compact_v1", "phone_compact_v2", "", "PHONE_COMPACT_V1", "phone_compact_v1 ",
                               "phone_compact", std::string("phone_compact_v1\0", 17)};
    for (const std::string& id : ids) {
        // The two look-ups are compared with each other, so an id accepted by one and refused by
        // the other fails.
        EXPECT_EQ(ContentCatalog::has_mobile_ui(id), ContentCatalog::get_mobile_ui(id) != nullptr) << id;
    }
}

TEST(MobileUiConfig, ShopTabsCopyTheUpgradeGroups) {
    const MobileUiConfig& ui = layout();
    // Must stop the test on a wrong count, since indexing a const Json array past its end is
    // undefined.
    ASSERT_EQ(ui.shop_tabs.size(), 3u);
    EXPECT_EQ(ui.shop_tabs[0]["id"], "equipment");
    EXPECT_EQ(ui.shop_tabs[0]["title"], "Gear");
    EXPECT_EQ(ui.shop_tabs[1]["title"], "Passives");
    EXPECT_EQ(ui.shop_tabs[2]["title"], "Economy");
    EXPECT_EQ(ui.shop_tabs[0]["upgrade_ids"], (Json{"weapon", "helm", "armor", "shield", "wings"}));
    EXPECT_EQ(ui.shop_tabs[1]["upgrade_ids"], (Json{"crit", "poison", "evasion", "stun", "pulverize", "reflect"}));
    EXPECT_EQ(ui.shop_tabs[2]["upgrade_ids"], (Json{"spawn_rate", "food_cap", "wall_fortify", "tower_guard"}));
    // The literals above pin the wording; this loop ties tab i to group i, so a new, removed or
    // reordered group shows up here.
    for (std::size_t i = 0; i < UpgradeCatalog::GROUPS.size(); ++i) {
        EXPECT_EQ(ui.shop_tabs[i]["id"], std::string(UpgradeCatalog::GROUPS[i].id));
        EXPECT_EQ(ui.shop_tabs[i]["columns"], 2);
        EXPECT_EQ(ui.shop_tabs[i]["upgrade_ids"].size(), UpgradeCatalog::GROUPS[i].ids.size());
    }
}

TEST(MobileUiConfig, ShopTabQuery) {
    const MobileUiConfig& ui = layout();
    const Json* economy = ui.shop_tab("economy");
    ASSERT_NE(economy, nullptr);
    EXPECT_EQ((*economy)["title"], "Economy");
    // Tabs are found by id, not by title: the tab titled Gear has the id "equipment".
    EXPECT_EQ(ui.shop_tab("gear"), nullptr);
    MobileUiConfig odd;
    // Entries that are not objects, or whose id is not text, are passed over and the search goes
    // on to the third one. The number 3 does not match the text "3".
    odd.shop_tabs = Json::array({Json(5), Json{{"id", 3}}, Json{{"id", "x"}}});
    ASSERT_NE(odd.shop_tab("x"), nullptr);
    EXPECT_EQ(odd.shop_tab("3"), nullptr);
    odd.shop_tabs = Json("not a list");
    EXPECT_EQ(odd.shop_tab("x"), nullptr);
}

TEST(MobileUiConfig, DictRoundTripAndDefaults) {
    EXPECT_EQ(MobileUiConfig::from_dict(layout().to_dict()), layout());
    const MobileUiConfig empty = MobileUiConfig::from_dict(Json::object());
    // The default margin is 16 while the built-in layout has 18, so a value read from the wrong
    // source would be noticed.
    EXPECT_EQ(empty.safe_area_margin_px, 16);
    EXPECT_TRUE(empty.shop_tabs.is_array());
    // A wrong type costs just the value concerned: the tabs become an empty list, the pin 4 is
    // dropped while "weapon" stays, and the margin falls back to 16.
    const MobileUiConfig bad = MobileUiConfig::from_dict(
        Json{{"shop_tabs", "tabs"}, {"pinned_upgrade_ids", {"weapon", 4}}, {"safe_area_margin_px", "wide"}});
    EXPECT_TRUE(bad.shop_tabs.is_array() && bad.shop_tabs.empty());
    EXPECT_EQ(bad.pinned_upgrade_ids, (std::vector<std::string>{"weapon"}));
    EXPECT_EQ(bad.safe_area_margin_px, 16);
}

TEST(MobileUiConfig, ValidateReportsEachBrokenField) {
    struct Row {
        const char* name;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*breakage)(MobileUiConfig&);
        std::vector<std::string> errors;
    };
    // A margin of -1 is refused and 0 is accepted, which fixes the lower bound. Bad pins give one
    // error apiece, in the order they are pinned.
    const std::vector<Row> rows = {
        {"empty id", [](MobileUiConfig& u) { u.id.clear(); }, {"mobile_ui_id_required"}},
        {"empty name", [](MobileUiConfig& u) { u.layout_name.clear(); }, {"mobile_ui_layout_name_required"}},
        {"no tabs", [](MobileUiConfig& u) { u.shop_tabs = Json::array(); }, {"mobile_ui_shop_tabs_required"}},
        {"tabs not a list", [](MobileUiConfig& u) { u.shop_tabs = Json::object(); }, {"mobile_ui_shop_tabs_required"}},
        {"no camera buttons", [](MobileUiConfig& u) { u.camera_jump_buttons = Json::array(); },
         {"mobile_ui_camera_jump_buttons_required"}},
        {"negative margin", [](MobileUiConfig& u) { u.safe_area_margin_px = -1; },
         {"mobile_ui_safe_area_margin_invalid"}},
        {"zero margin", [](MobileUiConfig& u) { u.safe_area_margin_px = 0; }, {}},
        {"unknown and retired pins",
         [](MobileUiConfig& u) { u.pinned_upgrade_ids = {"weapon", "jetpack", "bow"}; },
         {"unknown_pinned_upgrade:jetpack", "unknown_pinned_upgrade:bow"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh copy per row keeps one row's damage out of the next and out of the shared
        // record.
        MobileUiConfig ui = layout();
        row.breakage(ui);
        // Compares the whole list, so an extra, missing or reordered error fails as well.
        EXPECT_EQ(ui.validate(), row.errors);
    }
}

}  // namespace
}  // namespace qv
