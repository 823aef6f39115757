/*
 * Holds the built-in maps to written-out layouts and checks how MapConfig builds, stores and
 * validates a map. The arena is compared slot by slot with two tables and the other maps with a
 * shorter one, through ContentCatalog lookups that return pointers to shared records. Further
 * tests call the builder helpers directly, send each map through to_dict and from_dict, and break
 * copies of the arena to see the exact errors of validate(). Base packages, front regions and
 * routes are indexed by slot, so their order is part of what is checked.
 */
#include "sim/content/map_config.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "sim/balance.hpp"
#include "sim/content/content_catalog.hpp"

namespace qv {
namespace {

// Returns the catalog's own record by const reference, so a test that changes the map has to take
// a copy first, as the validation tests do.
const MapConfig& arena() {
    const MapConfig* map = ContentCatalog::get_map("kvx_arena_12");
    EXPECT_NE(map, nullptr);
    return *map;
}

// The arena's layout slot by slot. Every tile here is seen by the simulation
// (garages, spawns, shops, towers, barricades, plateau gates) and by stored
// replays, so a change to this table must be deliberate.
struct ArenaSlot {
    int slot;
    Tile core;
    // Step of -1, 0 or 1 on each axis from the core towards the map centre (48, 34). The spawn,
    // shop, rally and camera tiles are all measured along it.
    Tile forward;
    // First the tile two steps forward of the core, then one tile to either side of it, where side
    // is forward turned to (-y, x). Slot 2 has core (60, 12) and forward (-1, 1): the first spawn
    // is (58, 14), and adding and subtracting the side (-1, -1) gives (57, 13) and (59, 15). The
    // order counts, as the vectors are compared element by element.
    std::vector<Tile> spawns;
    // Two steps behind the core, opposite the first spawn: slot 0 has 12 - 2 = 10 on both axes.
    Tile shop;
    // Core plus (-4, -3), (4, -3), (4, 3) and (-4, 3), whichever way the base faces.
    std::vector<Tile> towers;
    // Core plus (0, -6), (6, 0), (0, 6) and (-6, 0), in the order of
    // Balance::BARRICADE_SLOT_OFFSETS_MU. This order does not turn with the base either.
    std::vector<Tile> barricades;
    // Non-zero for slots 5 and 6, the same pair that _center_base_slots_for_map returns for this
    // map.
    int peon_bonus;
};

const std::vector<ArenaSlot>& arena_slots() {
    // Built on the first call and shared afterwards, so the returned reference stays valid between
    // tests. The cores form a grid, numbered row by row, with x at 12, 36, 60, 84 and y at 12, 34,
    // 56.
    static const std::vector<ArenaSlot> slots = {
        {0, {12, 12}, {1, 1}, {{14, 14}, {13, 15}, {15, 13}}, {10, 10},
         {{8, 9}, {16, 9}, {16, 15}, {8, 15}}, {{12, 6}, {18, 12}, {12, 18}, {6, 12}}, 0},
        {1, {36, 12}, {1, 1}, {{38, 14}, {37, 15}, {39, 13}}, {34, 10},
         {{32, 9}, {40, 9}, {40, 15}, {32, 15}}, {{36, 6}, {42, 12}, {36, 18}, {30, 12}}, 0},
        {2, {60, 12}, {-1, 1}, {{58, 14}, {57, 13}, {59, 15}}, {62, 10},
         {{56, 9}, {64, 9}, {64, 15}, {56, 15}}, {{60, 6}, {66, 12}, {60, 18}, {54, 12}}, 0},
        {3, {84, 12}, {-1, 1}, {{82, 14}, {81, 13}, {83, 15}}, {86, 10},
         {{80, 9}, {88, 9}, {88, 15}, {80, 15}}, {{84, 6}, {90, 12}, {84, 18}, {78, 12}}, 0},
        {4, {12, 34}, {1, 0}, {{14, 34}, {14, 35}, {14, 33}}, {10, 34},
         {{8, 31}, {16, 31}, {16, 37}, {8, 37}}, {{12, 28}, {18, 34}, {12, 40}, {6, 34}}, 0},
        {5, {36, 34}, {1, 0}, {{38, 34}, {38, 35}, {38, 33}}, {34, 34},
         {{32, 31}, {40, 31}, {40, 37}, {32, 37}}, {{36, 28}, {42, 34}, {36, 40}, {30, 34}}, 2},
        {6, {60, 34}, {-1, 0}, {{58, 34}, {58, 33}, {58, 35}}, {62, 34},
         {{56, 31}, {64, 31}, {64, 37}, {56, 37}}, {{60, 28}, {66, 34}, {60, 40}, {54, 34}}, 2},
        {7, {84, 34}, {-1, 0}, {{82, 34}, {82, 33}, {82, 35}}, {86, 34},
         {{80, 31}, {88, 31}, {88, 37}, {80, 37}}, {{84, 28}, {90, 34}, {84, 40}, {78, 34}}, 0},
        {8, {12, 56}, {1, -1}, {{14, 54}, {15, 55}, {13, 53}}, {10, 58},
         {{8, 53}, {16, 53}, {16, 59}, {8, 59}}, {{12, 50}, {18, 56}, {12, 62}, {6, 56}}, 0},
        {9, {36, 56}, {1, -1}, {{38, 54}, {39, 55}, {37, 53}}, {34, 58},
         {{32, 53}, {40, 53}, {40, 59}, {32, 59}}, {{36, 50}, {42, 56}, {36, 62}, {30, 56}}, 0},
        {10, {60, 56}, {-1, -1}, {{58, 54}, {59, 53}, {57, 55}}, {62, 58},
         {{56, 53}, {64, 53}, {64, 59}, {56, 59}}, {{60, 50}, {66, 56}, {60, 62}, {54, 56}}, 0},
        {11, {84, 56}, {-1, -1}, {{82, 54}, {83, 53}, {81, 55}}, {86, 58},
         {{80, 53}, {88, 53}, {88, 59}, {80, 59}}, {{84, 50}, {90, 56}, {84, 62}, {78, 56}}, 0},
    };
    return slots;
}

// The descriptive tiles of the arena (rally, camera, front region).
struct ArenaExtras {
    int slot;
    // Five forward steps from the core: slot 8, with core (12, 56) and forward (1, -1), gives (17,
    // 51).
    Tile rally;
    // Three forward steps from the core; the base alert region is centred here too.
    Tile camera_anchor;
    Tile front_center;
    // A path leading outwards: the camera anchor tile, the front centre seven steps from the core,
    // then the map centre (48, 34), which all slots share.
    std::vector<Tile> lane_entries;
    // Four and five forward steps from the core, so the second one is the rally tile.
    std::vector<Tile> defensive_anchors;
};

const std::vector<ArenaExtras>& arena_extras() {
    static const std::vector<ArenaExtras> rows = {
        {0, {17, 17}, {15, 15}, {19, 19}, {{15, 15}, {19, 19}, {48, 34}}, {{16, 16}, {17, 17}}},
        {1, {41, 17}, {39, 15}, {43, 19}, {{39, 15}, {43, 19}, {48, 34}}, {{40, 16}, {41, 17}}},
        {2, {55, 17}, {57, 15}, {53, 19}, {{57, 15}, {53, 19}, {48, 34}}, {{56, 16}, {55, 17}}},
        {3, {79, 17}, {81, 15}, {77, 19}, {{81, 15}, {77, 19}, {48, 34}}, {{80, 16}, {79, 17}}},
        {4, {17, 34}, {15, 34}, {19, 34}, {{15, 34}, {19, 34}, {48, 34}}, {{16, 34}, {17, 34}}},
        {5, {41, 34}, {39, 34}, {43, 34}, {{39, 34}, {43, 34}, {48, 34}}, {{40, 34}, {41, 34}}},
        {6, {55, 34}, {57, 34}, {53, 34}, {{57, 34}, {53, 34}, {48, 34}}, {{56, 34}, {55, 34}}},
        {7, {79, 34}, {81, 34}, {77, 34}, {{81, 34}, {77, 34}, {48, 34}}, {{80, 34}, {79, 34}}},
        {8, {17, 51}, {15, 53}, {19, 49}, {{15, 53}, {19, 49}, {48, 34}}, {{16, 52}, {17, 51}}},
        {9, {41, 51}, {39, 53}, {43, 49}, {{39, 53}, {43, 49}, {48, 34}}, {{40, 52}, {41, 51}}},
        {10, {55, 51}, {57, 53}, {53, 49}, {{57, 53}, {53, 49}, {48, 34}}, {{56, 52}, {55, 51}}},
        {11, {79, 51}, {81, 53}, {77, 49}, {{81, 53}, {77, 49}, {48, 34}}, {{80, 52}, {79, 51}}},
    };
    return rows;
}

TEST(MapConfigArena, HeaderFields) {
    const MapConfig& map = arena();
    EXPECT_EQ(map.id, "kvx_arena_12");
    EXPECT_EQ(map.display_name, "Foundry Arena");
    EXPECT_EQ(map.version, "2026.06.12");
    EXPECT_EQ(map.player_count, 12);
    EXPECT_EQ(map.map_size_tiles, (Tile{96, 68}));
    EXPECT_EQ(map.biome, "green_foundry");
    EXPECT_EQ(map.short_lobby_fill_rule, "seeded_random_non_top_row");
    EXPECT_EQ(map.tags, (std::vector<std::string>{"classic_parity", "ffa", "large", "plateau_plots"}));
    EXPECT_EQ(map.supported_ruleset_ids, (std::vector<std::string>{"fast_mobile", "classic_marathon", "large_beta"}));
    EXPECT_EQ(map.camera_bounds_tiles, (Json{{"min", {0, 0}}, {"max", {96, 68}}, {"default_zoom", 1.0}}));
    EXPECT_TRUE(map.plateau_plots_enabled());
    EXPECT_TRUE(map.validate().empty());
}

TEST(MapConfigArena, EverySlotMatchesItsLayout) {
    const MapConfig& map = arena();
    // Fatal on a wrong count, because the loop indexes the packages by slot without a bounds
    // check.
    ASSERT_EQ(map.base_packages.size(), 12u);
    const Tile center{48, 34};
    for (const ArenaSlot& row : arena_slots()) {
        SCOPED_TRACE("slot " + std::to_string(row.slot));
        const BasePackageConfig& package = map.base_packages[static_cast<std::size_t>(row.slot)];
        char id[32];
        std::snprintf(id, sizeof id, "base_slot_%02d", row.slot);
        EXPECT_EQ(package.id, id);
        EXPECT_EQ(package.player_id, row.slot);
        EXPECT_EQ(package.main_core_position, row.core);
        // Checking the step by itself shows whether wrong spawn and shop tiles come from the
        // facing or from the distances applied to it.
        EXPECT_EQ(MapConfig::_step_to_center(row.core, center), row.forward);
        EXPECT_EQ(package.spawn_positions, row.spawns);
        EXPECT_EQ(package.shop_position, row.shop);
        EXPECT_EQ(package.tower_slots, row.towers);
        EXPECT_EQ(package.barricade_slots, row.barricades);
        EXPECT_EQ(package.starting_peon_bonus, row.peon_bonus);
    }
}

TEST(MapConfigArena, DescriptiveTilesOfEverySlot) {
    const MapConfig& map = arena();
    ASSERT_EQ(map.front_regions.size(), 12u);
    for (const ArenaExtras& row : arena_extras()) {
        SCOPED_TRACE("slot " + std::to_string(row.slot));
        const auto slot = static_cast<std::size_t>(row.slot);
        const BasePackageConfig& package = map.base_packages[slot];
        EXPECT_EQ(package.rally_position, row.rally);
        EXPECT_EQ(package.camera_anchor, row.camera_anchor);
        char alert_id[32];
        std::snprintf(alert_id, sizeof alert_id, "base_alert_%02d", row.slot);
        EXPECT_EQ(package.base_alert_regions,
                  Json::array({Json{{"id", alert_id}, {"center_tile", row.camera_anchor.to_array()},
                                    {"radius_tiles", 6}}}));

        const FrontRegion& region = map.front_regions[slot];
        char front_id[32];
        std::snprintf(front_id, sizeof front_id, "front_slot_%02d", row.slot);
        EXPECT_EQ(region.id, front_id);
        EXPECT_EQ(region.owner_slot, row.slot);
        EXPECT_EQ(region.center_tile, row.front_center);
        EXPECT_EQ(region.half_extents_tiles, (Tile{5, 5}));
        EXPECT_EQ(region.lane_entry_tiles, row.lane_entries);
        EXPECT_EQ(region.defensive_anchor_tiles, row.defensive_anchors);
        EXPECT_EQ(region.base_threat_weight, 100);
        EXPECT_EQ(region.bot_hints, (Json{{"retreat_tile", package.main_core_position.to_array()},
                                          {"attack_tile", {48, 34}}}));

        const Json& route = map.lane_graph["routes"][slot];
        char route_id[32];
        std::snprintf(route_id, sizeof route_id, "slot_%02d_to_center", row.slot);
        // Waypoint order carries the direction, core first and centre second. The route is fetched
        // by slot index, and owner_slot confirms that entry and slot agree.
        EXPECT_EQ(route, (Json{{"id", route_id},
                               {"owner_slot", row.slot},
                               {"waypoints", {package.main_core_position.to_array(), {48, 34}}}}));
    }
    EXPECT_EQ(map.lane_graph["center"], (Json{48, 34}));
    EXPECT_EQ(map.lane_graph["routes"].size(), 12u);
}

TEST(MapConfigArena, TowersAndGatesInMu) {
    // Slot 0 has its core at 12000 mu on both axes, so its first tower stands at 12000 - 4000 =
    // 8000 and 12000 - 3000 = 9000. The rule offset would give 8400 and 9150, which no whole tile
    // can hold.
    const BasePackageConfig& slot0 = arena().base_packages[0];
    // Whole-tile tower offset (-4000, -3000), not the rule offset (-3600, -2850).
    EXPECT_EQ(slot0.tower_slots[0].x * Balance::MU_PER_TILE, 8000);
    EXPECT_EQ(slot0.tower_slots[0].y * Balance::MU_PER_TILE, 9000);
    // Each barricade slot is exactly a plateau gate: core +- 6000 mu on one axis.
    for (const BasePackageConfig& package : arena().base_packages) {
        // Gate and barricade slot share one index, so reordering either list means reordering the
        // other.
        for (std::size_t gate = 0; gate < 4; ++gate) {
            const MuOffset offset = Balance::BARRICADE_SLOT_OFFSETS_MU[gate];
            EXPECT_EQ(package.barricade_slots[gate].x * Balance::MU_PER_TILE,
                      package.main_core_position.x * Balance::MU_PER_TILE + offset.x);
            EXPECT_EQ(package.barricade_slots[gate].y * Balance::MU_PER_TILE,
                      package.main_core_position.y * Balance::MU_PER_TILE + offset.y);
        }
    }
}

TEST(MapConfigArena, CentralSlotsAreFiveAndSixOnly) {
    std::vector<Tile> cores;
    // Collected in slot order, because the result is a list of indexes into these cores. Cores 5
    // and 6, at (36, 34) and (60, 34), both lie 12 tiles from the centre (48, 34); the others are
    // farther away.
    for (const BasePackageConfig& package : arena().base_packages) {
        cores.push_back(package.main_core_position);
    }
    EXPECT_EQ(MapConfig::_center_base_slots_for_map("kvx_arena_12", cores), (std::vector<std::int64_t>{5, 6}));
    // Only the arena has central slots, whatever its layout.
    EXPECT_TRUE(MapConfig::_center_base_slots_for_map("foundry_cross_4", cores).empty());
    EXPECT_TRUE(MapConfig::_center_base_slots_for_map("kvx_arena_12", {}).empty());
}

TEST(MapConfigArena, PackageForPlayer) {
    const MapConfig& map = arena();
    // Seats run from 0 to 11, so 12 is the first past the end. A seat out of range gives null, not
    // a nearby package.
    EXPECT_EQ(map.package_for_player(12), nullptr);
    EXPECT_EQ(map.package_for_player(-1), nullptr);
    ASSERT_NE(map.package_for_player(11), nullptr);
    EXPECT_EQ(map.package_for_player(11), &map.base_packages[11]);
}

// One expected map in brief. The player count is not listed because it has to equal the number of
// cores.
struct LegacyMap {
    std::string_view id;
    std::string_view display_name;
    std::vector<Tile> cores;
    std::vector<std::string> tags;
};

TEST(MapConfigBuiltIn, EightMapsInRegistrationOrder) {
    const std::vector<LegacyMap> legacy = {
        {"prototype_duel_2", "Prototype Duel", {{10, 32}, {54, 32}}, {"prototype", "legacy", "duel"}},
        {"prototype_triangle_3", "Prototype Triangle", {{32, 10}, {10, 51}, {54, 51}}, {"prototype", "legacy", "ffa"}},
        {"foundry_cross_4",
         "Foundry Cross",
         {{14, 14}, {50, 14}, {50, 50}, {14, 50}},
         {"mobile_first", "ffa", "vertical_slice"}},
        {"prototype_star_5",
         "Prototype Star",
         {{32, 8}, {56, 26}, {46, 54}, {18, 54}, {8, 26}},
         {"prototype", "legacy", "ffa"}},
        {"prototype_hex_6",
         "Prototype Hex",
         {{19, 10}, {45, 10}, {56, 32}, {45, 54}, {19, 54}, {8, 32}},
         {"prototype", "legacy", "ffa"}},
        {"foundry_ring_8",
         "Foundry Ring",
         {{32, 6}, {50, 13}, {58, 32}, {50, 51}, {32, 58}, {14, 51}, {6, 32}, {14, 13}},
         {"mobile_first", "alpha", "ffa", "large"}},
        {"foundry_war_16",
         "Foundry War",
         {{19, 6}, {32, 6}, {45, 6}, {58, 19}, {58, 32}, {58, 45}, {45, 58}, {32, 58}, {19, 58}, {6, 45}, {6, 32},
          {6, 19}, {16, 16}, {48, 16}, {48, 48}, {16, 48}},
         {"beta", "ffa", "large", "performance_gate"}},
    };
    const std::vector<std::string> ids = ContentCatalog::map_ids();
    ASSERT_EQ(ids.size(), 8u);
    // Covers the seven maps listed above. The arena is the eighth: it has its own tables, so after
    // the loop its position alone is checked. Sharing the index i ties the order of registration
    // to the order of the rows.
    for (std::size_t i = 0; i < legacy.size(); ++i) {
        const LegacyMap& row = legacy[i];
        SCOPED_TRACE(std::string(row.id));
        EXPECT_EQ(ids[i], row.id);
        const MapConfig* map = ContentCatalog::get_map(row.id);
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(map->display_name, row.display_name);
        EXPECT_EQ(map->map_size_tiles, (Tile{64, 64}));
        EXPECT_EQ(map->short_lobby_fill_rule, "first_n_player_records");
        EXPECT_EQ(map->tags, row.tags);
        EXPECT_FALSE(map->plateau_plots_enabled());
        EXPECT_EQ(map->player_count, static_cast<std::int64_t>(row.cores.size()));
        EXPECT_EQ(map->lane_graph["center"], (Json{32, 32}));
        ASSERT_EQ(map->base_packages.size(), row.cores.size());
        for (std::size_t slot = 0; slot < row.cores.size(); ++slot) {
            EXPECT_EQ(map->base_packages[slot].main_core_position, row.cores[slot]);
            EXPECT_EQ(map->base_packages[slot].starting_peon_bonus, 0);
        }
        EXPECT_TRUE(map->validate().empty());
    }
    EXPECT_EQ(ids.back(), "kvx_arena_12");
}

// A map is built alone on its first look-up: each one equals its entry of
// the whole table, in the table's order, and a look-up hands out the same
// record every time.
TEST(MapConfigBuiltIn, AMapBuiltAloneEqualsItsEntryOfTheWholeTable) {
    const std::vector<MapConfig> all = MapConfig::built_in_maps();
    const std::vector<std::string> ids = MapConfig::built_in_map_ids();
    ASSERT_EQ(ids.size(), all.size());
    EXPECT_EQ(ContentCatalog::map_ids(), ids);
    for (std::size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(ids[i]);
        EXPECT_EQ(all[i].id, ids[i]);
        const std::optional<MapConfig> alone = MapConfig::built_in_map(ids[i]);
        ASSERT_TRUE(alone.has_value());
        EXPECT_TRUE(*alone == all[i]);
        const MapConfig* looked_up = ContentCatalog::get_map(ids[i]);
        ASSERT_NE(looked_up, nullptr);
        EXPECT_TRUE(*looked_up == all[i]);
        // The address must be the same, not just the content: rebuilding or moving the record on a
        // later look-up would leave earlier pointers dangling.
        EXPECT_EQ(ContentCatalog::get_map(ids[i]), looked_up);
    }
    // Ids match in full, so a prefix of a real id and a real id with a trailing space are both
    // unknown. Neither call falls back to a default map, unlike the hero lookups.
    for (const std::string_view unknown : {"", "kvx_arena_1", "kvx_arena_12 ", "zzz"}) {
        EXPECT_FALSE(MapConfig::built_in_map(unknown).has_value()) << unknown;
        EXPECT_EQ(ContentCatalog::get_map(unknown), nullptr) << unknown;
    }
}

// Packages, front regions and routes are parallel lists indexed by slot, so unequal lengths would
// leave a slot without one of its records.
TEST(MapConfigBuiltIn, CountsMatchPackagesAndRegions) {
    for (const std::string& id : ContentCatalog::map_ids()) {
        const MapConfig* map = ContentCatalog::get_map(id);
        ASSERT_NE(map, nullptr);
        SCOPED_TRACE(id);
        EXPECT_EQ(map->player_count, static_cast<std::int64_t>(map->base_packages.size()));
        EXPECT_EQ(map->player_count, static_cast<std::int64_t>(map->front_regions.size()));
        EXPECT_EQ(map->lane_graph["routes"].size(), map->base_packages.size());
    }
}

TEST(MapConfigBuiltIn, OutwardBarricadesAreClampedOffTheEdgeRing) {
    const MapConfig* ring = ContentCatalog::get_map("foundry_ring_8");
    ASSERT_NE(ring, nullptr);
    // Core (32, 6) minus 6 gives y = 0, which is raised to 1; core (58, 32) plus 6 gives x = 64,
    // which is lowered to 62. The allowed range on an axis is 1 to size - 2. A clamped gate
    // therefore stands nearer its core than the usual 6 tiles, here 5 or 4.
    EXPECT_EQ(ring->base_packages[0].barricade_slots[0], (Tile{32, 1}));
    EXPECT_EQ(ring->base_packages[2].barricade_slots[1], (Tile{62, 32}));
    EXPECT_EQ(ring->base_packages[4].barricade_slots[2], (Tile{32, 62}));
    EXPECT_EQ(ring->base_packages[6].barricade_slots[3], (Tile{1, 32}));

    const MapConfig* war = ContentCatalog::get_map("foundry_war_16");
    ASSERT_NE(war, nullptr);
    // The first twelve cores go round the map three to a side: slots 0-2 have y = 6, 3-5 have x =
    // 58, 6-8 have y = 58 and 9-11 have x = 6. The outward gate has a different index on each
    // side, hence the pairing of slot offset and barricade index.
    for (std::size_t slot = 0; slot < 3; ++slot) {
        EXPECT_EQ(war->base_packages[slot].barricade_slots[0].y, 1);
        EXPECT_EQ(war->base_packages[slot + 3].barricade_slots[1].x, 62);
        EXPECT_EQ(war->base_packages[slot + 6].barricade_slots[2].y, 62);
        EXPECT_EQ(war->base_packages[slot + 9].barricade_slots[3].x, 1);
    }
    // Every derived tile stays off the outermost ring on every map.
    for (const std::string& id : ContentCatalog::map_ids()) {
        const MapConfig* map = ContentCatalog::get_map(id);
        const Tile size = map->map_size_tiles;
        for (const BasePackageConfig& package : map->base_packages) {
            for (const auto* tiles : {&package.spawn_positions, &package.tower_slots, &package.barricade_slots}) {
                for (const Tile& tile : *tiles) {
                    EXPECT_TRUE(tile.x >= 1 && tile.x <= size.x - 2 && tile.y >= 1 && tile.y <= size.y - 2)
                        << id << " " << package.id << " (" << tile.x << ", " << tile.y << ")";
                }
            }
        }
    }
}

TEST(MapConfigBuilder, StepAndClamp) {
    const Tile center{32, 32};
    // A core on the centre has no direction of its own and gets (1, 0), since a step of (0, 0)
    // would put the first spawn and the shop on the core itself. A single zero axis is kept, as
    // (0, -1) below shows.
    EXPECT_EQ(MapConfig::_step_to_center({32, 32}, center), (Tile{1, 0}));
    EXPECT_EQ(MapConfig::_step_to_center({10, 50}, center), (Tile{1, -1}));
    EXPECT_EQ(MapConfig::_step_to_center({32, 50}, center), (Tile{0, -1}));
    EXPECT_EQ(MapConfig::_clamp_tile({0, 63}, {64, 64}), (Tile{1, 62}));
    EXPECT_EQ(MapConfig::_clamp_tile({-5, 100}, {64, 64}), (Tile{1, 62}));
    EXPECT_EQ(MapConfig::_clamp_tile({20, 20}, {64, 64}), (Tile{20, 20}));
    // A degenerate map still clamps to a defined tile.
    EXPECT_EQ(MapConfig::_clamp_tile({5, -5}, {2, 2}), (Tile{1, 1}));
}

TEST(MapConfigBuilder, CoreOnTheCentreFacesEast) {
    // _make_map is given no size and uses 64 by 64, which puts the centre at (32, 32), right on
    // the first core.
    const MapConfig map = MapConfig::_make_map("test_center", "Center", {{32, 32}, {10, 10}}, {});
    const BasePackageConfig& package = map.base_packages[0];
    // Forward (1, 0), side (0, 1).
    EXPECT_EQ(package.spawn_positions, (std::vector<Tile>{{34, 32}, {34, 33}, {34, 31}}));
    EXPECT_EQ(package.shop_position, (Tile{30, 32}));
    EXPECT_EQ(map.short_lobby_fill_rule, "first_n_player_records");
    EXPECT_EQ(map.map_size_tiles, (Tile{64, 64}));
}

// A field that operator== compares but one of the two conversions omits shows up here, provided
// some built-in map gives it a value other than its default.
TEST(MapConfigDict, RoundTripKeepsEveryField) {
    for (const std::string& id : ContentCatalog::map_ids()) {
        const MapConfig* map = ContentCatalog::get_map(id);
        const MapConfig copy = MapConfig::from_dict(map->to_dict());
        EXPECT_EQ(copy, *map) << id;
    }
}

TEST(MapConfigDict, WrongTypesReadAsDefaults) {
    // These entries have types their fields cannot take, such as a number for a string or a single
    // value for a pair of coordinates. Reading falls back field by field without throwing. In the
    // tag list the number and the null are dropped, while the string beside them stays.
    const Json bad = {{"id", 7},
                      {"player_count", "twelve"},
                      {"map_size_tiles", {1}},
                      {"base_packages", "none"},
                      {"tags", {1, "ffa", nullptr}},
                      {"camera_bounds_tiles", {1, 2}}};
    const MapConfig map = MapConfig::from_dict(bad);
    EXPECT_EQ(map.id, "");
    EXPECT_EQ(map.player_count, 0);
    EXPECT_EQ(map.map_size_tiles, (Tile{0, 0}));
    EXPECT_TRUE(map.base_packages.empty());
    EXPECT_EQ(map.tags, (std::vector<std::string>{"ffa"}));
    EXPECT_TRUE(map.camera_bounds_tiles.is_object());
    EXPECT_TRUE(MapConfig::from_dict(Json("not a map")).id.empty());
}

// One broken copy of a sound map per row, with the error ids it must report.
struct BrokenMap {
    const char* name;
    void (*breakage)(MapConfig&);
    std::vector<std::string> errors;
};

TEST(MapConfigValidate, BrokenMapsReportTheirErrors) {
    // Each row expects exactly one error, so its change must not set off other checks. The number
    // after a colon is the slot index. A repeated core is charged to the later slot, 7 and not 2.
    // The far edge is exclusive: y = 68 is already off a map 68 tiles high.
    const std::vector<BrokenMap> rows = {
        {"empty id", [](MapConfig& m) { m.id.clear(); }, {"map_id_required"}},
        {"empty name", [](MapConfig& m) { m.display_name.clear(); }, {"map_display_name_required"}},
        {"empty fill rule", [](MapConfig& m) { m.short_lobby_fill_rule.clear(); }, {"map_fill_rule_required"}},
        {"count above packages", [](MapConfig& m) { m.player_count = 13; }, {"map_base_package_count_mismatch"}},
        {"one slot",
         [](MapConfig& m) {
             // Packages and count shrink together, because changing one alone would make them
             // disagree, and this row is about the lower limit on players. The twelve front
             // regions stay and raise no error.
             m.base_packages.resize(1);
             m.player_count = 1;
         },
         {"map_player_count_invalid"}},
        {"no front regions", [](MapConfig& m) { m.front_regions.clear(); }, {"map_front_region_required"}},
        {"package seat swapped", [](MapConfig& m) { m.base_packages[3].player_id = 4; },
         {"base_package_player_id_mismatch:3"}},
        {"duplicate core",
         [](MapConfig& m) { m.base_packages[7].main_core_position = m.base_packages[2].main_core_position; },
         {"duplicate_core_position:7"}},
        {"three towers", [](MapConfig& m) { m.base_packages[1].tower_slots.pop_back(); },
         {"base_package_tower_slot_count_invalid:1"}},
        {"no spawn", [](MapConfig& m) { m.base_packages[0].spawn_positions.clear(); },
         {"base_package_spawn_required:0"}},
        {"negative bonus", [](MapConfig& m) { m.base_packages[5].starting_peon_bonus = -1; },
         {"base_package_peon_bonus_invalid:5"}},
        {"barricade off map", [](MapConfig& m) { m.base_packages[9].barricade_slots[2] = Tile{36, 68}; },
         {"base_package_tile_outside_map:9"}},
        {"core near plateau edge", [](MapConfig& m) { m.base_packages[4].main_core_position = Tile{10, 34}; },
         {"plateau_core_too_close_to_edge:4"}},
        {"front region without lanes", [](MapConfig& m) { m.front_regions[2].lane_entry_tiles.clear(); },
         {"front_region_lane_entry_required:2"}},
        {"front region centre off map", [](MapConfig& m) { m.front_regions[6].center_tile = Tile{-1, 0}; },
         {"front_region_center_outside_map:6"}},
    };
    for (const BrokenMap& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh copy for each row keeps the damage away from the shared catalog record and from
        // the next row.
        MapConfig map = arena();
        row.breakage(map);
        EXPECT_EQ(map.validate(), row.errors);
    }
}

TEST(MapConfigValidate, EmptySizeIsReportedFirstAmongSizeErrors) {
    MapConfig map = arena();
    // A height of 0 leaves no valid y, so many tile errors follow. The test fixes the place of the
    // size error and searches for one of the rest instead of listing them all.
    map.map_size_tiles.y = 0;
    const std::vector<std::string> errors = map.validate();
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.front(), "map_size_invalid");
    // Every tile now lies outside the map.
    EXPECT_NE(std::find(errors.begin(), errors.end(), "base_package_core_outside_map:0"), errors.end());
}

TEST(MapConfigValidate, PlateauMarginIsElevenTiles) {
    MapConfig map = arena();
    // The limit itself is allowed: 11 on the near side, 96 - 11 = 85 and 68 - 11 = 57 on the far
    // side, while x = 86 is reported. Moving a core without its spawns or towers raises nothing,
    // so validate() does not hold those tiles to their distance from the core.
    map.base_packages[0].main_core_position = Tile{11, 11};
    map.base_packages[11].main_core_position = Tile{85, 57};  // width - 11, height - 11
    EXPECT_TRUE(map.validate().empty());
    map.base_packages[11].main_core_position = Tile{86, 57};
    EXPECT_EQ(map.validate(), (std::vector<std::string>{"plateau_core_too_close_to_edge:11"}));
    // The margin binds only plateau maps.
    map.tags = {"ffa"};
    // The core is still at (86, 57); losing the plateau_plots tag is what clears the error.
    EXPECT_TRUE(map.validate().empty());
}


// The ids every slot's records carry, written out: tools and saved layouts
// name slots by them, so one digit keeps its leading zero and two-digit
// slots are written whole.
TEST(MapConfigIds, SlotRecordsAreNamedByTheirTwoDigitSlot) {
    const MapConfig* war = ContentCatalog::get_map(ContentCatalog::MAP_WAR_16);
    ASSERT_NE(war, nullptr);
    ASSERT_EQ(war->base_packages.size(), 16u);
    struct Case {
        std::size_t slot;
        const char* package;
        const char* alert;
        const char* front;
        const char* route;
    };
    // 9 and 10 lie on either side of the point where padding stops adding a zero; 0 and 15 are the
    // first and last slot of this map.
    const std::vector<Case> cases = {
        {0, "base_slot_00", "base_alert_00", "front_slot_00", "slot_00_to_center"},
        {9, "base_slot_09", "base_alert_09", "front_slot_09", "slot_09_to_center"},
        {10, "base_slot_10", "base_alert_10", "front_slot_10", "slot_10_to_center"},
        {15, "base_slot_15", "base_alert_15", "front_slot_15", "slot_15_to_center"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("slot " + std::to_string(c.slot));
        EXPECT_EQ(war->base_packages[c.slot].id, c.package);
        EXPECT_EQ(war->base_packages[c.slot].base_alert_regions.at(0).at("id"), c.alert);
        EXPECT_EQ(war->front_regions[c.slot].id, c.front);
        EXPECT_EQ(war->lane_graph.at("routes").at(c.slot).at("id"), c.route);
    }
}

}  // namespace
}  // namespace qv
