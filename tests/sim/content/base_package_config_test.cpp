/*
 * Checks two map-layout records, BasePackageConfig and FrontRegion, for dictionary round trips,
 * tolerant reading and exact validation errors. Both validation tests work from tables: each row
 * holds a function that damages a fresh copy of a sound record, and the errors validate must then
 * return for a given map size. Reading and validating are separate steps, so from_dict accepts
 * malformed input and fills in values without reporting anything. A further test shows that a
 * package keeps its own tile lists after creation.
 */
#include "sim/content/base_package_config.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/content/front_region.hpp"

namespace qv {
namespace {

// Baseline that validates without errors on a 64 by 64 map. The rows below edit spawn_positions[2]
// and tower_slots[3] in place, so it must keep at least three spawns and exactly the four tower
// slots that make a fifth one an error.
BasePackageConfig sound_package() {
    return BasePackageConfig::create("base_slot_00", 0, {12, 12}, {{14, 14}, {13, 15}, {15, 13}}, {10, 10}, {17, 17},
                                     {{8, 9}, {16, 9}, {16, 15}, {8, 15}}, {{12, 6}, {18, 12}, {12, 18}, {6, 12}},
                                     {15, 15});
}

TEST(BasePackageConfig, CreateKeepsItsOwnCopies) {
    std::vector<Tile> spawns = {{1, 1}};
    std::vector<Tile> towers = {{2, 2}, {3, 3}, {4, 4}, {5, 5}};
    std::vector<Tile> barricades = {{6, 6}};
    BasePackageConfig package =
        BasePackageConfig::create("p", 3, {9, 9}, spawns, {8, 8}, {7, 7}, towers, barricades, {6, 5}, 2);
    // Each source list is altered in a different way after create (grown, emptied, overwritten),
    // so a package that still referred to one of them would show it in the checks below.
    spawns.push_back({0, 0});
    towers.clear();
    barricades[0] = {0, 0};
    EXPECT_EQ(package.spawn_positions, (std::vector<Tile>{{1, 1}}));
    EXPECT_EQ(package.tower_slots.size(), 4u);
    EXPECT_EQ(package.barricade_slots, (std::vector<Tile>{{6, 6}}));
    EXPECT_EQ(package.player_id, 3);
    EXPECT_EQ(package.starting_peon_bonus, 2);
    // The baseline leaves out the last argument of create, which then counts as a bonus of 0.
    EXPECT_EQ(sound_package().starting_peon_bonus, 0);
}

TEST(BasePackageConfig, DictRoundTripAndBadInput) {
    const BasePackageConfig package = sound_package();
    EXPECT_EQ(BasePackageConfig::from_dict(package.to_dict()), package);
    // Tiles are written as two-element arrays, x first, not as objects with named keys.
    EXPECT_EQ(package.to_dict()["tower_slots"][1], (Json{16, 9}));

    // The core position here is the array ["x", 3], not an object with a key x. Its first element
    // is text and reads as 0, the second is kept, and the result is (0, 3). A bad entry in
    // spawn_positions still takes its place in the list, so three entries in give three tiles out,
    // whereas a tower_slots value that is no list at all gives an empty one.
    const Json bad = {{"player_id", 2.9},
                      {"main_core_position", {"x", 3}},
                      {"spawn_positions", {{1, 2}, 5, {1e30, 4}}},
                      {"tower_slots", "four"}};
    const BasePackageConfig read = BasePackageConfig::from_dict(bad);
    EXPECT_EQ(read.player_id, 2);
    EXPECT_EQ(read.main_core_position, (Tile{0, 3}));
    // A malformed tile reads as (0, 0); an out-of-range number as 0.
    EXPECT_EQ(read.spawn_positions, (std::vector<Tile>{{1, 2}, {0, 0}, {0, 4}}));
    EXPECT_TRUE(read.tower_slots.empty());
}

TEST(BasePackageConfig, ValidateReportsEachBrokenField) {
    struct Row {
        const char* name;
        void (*breakage)(BasePackageConfig&);
        std::vector<std::string> errors;
    };
    // Map coordinates run from 0 to size minus 1, so 64 is the first value outside a 64 by 64 map.
    // The core has an error of its own, while spawns, towers and barricades share
    // base_package_tile_outside_map. The extra tower at (20, 20) lies inside the map, so that row
    // yields just the count error.
    const std::vector<Row> rows = {
        {"sound", [](BasePackageConfig&) {}, {}},
        {"empty id", [](BasePackageConfig& p) { p.id.clear(); }, {"base_package_id_required"}},
        {"negative seat", [](BasePackageConfig& p) { p.player_id = -1; }, {"base_package_player_id_invalid"}},
        {"negative bonus", [](BasePackageConfig& p) { p.starting_peon_bonus = -2; },
         {"base_package_peon_bonus_invalid"}},
        {"no spawns", [](BasePackageConfig& p) { p.spawn_positions.clear(); }, {"base_package_spawn_required"}},
        {"five towers", [](BasePackageConfig& p) { p.tower_slots.push_back({20, 20}); },
         {"base_package_tower_slot_count_invalid"}},
        {"no barricades", [](BasePackageConfig& p) { p.barricade_slots.clear(); },
         {"base_package_barricade_required"}},
        {"core at width", [](BasePackageConfig& p) { p.main_core_position = {64, 12}; },
         {"base_package_core_outside_map"}},
        {"negative spawn", [](BasePackageConfig& p) { p.spawn_positions[2] = {-1, 3}; },
         {"base_package_tile_outside_map"}},
        {"tower at height", [](BasePackageConfig& p) { p.tower_slots[3] = {8, 64}; },
         {"base_package_tile_outside_map"}},
        {"several faults",
         [](BasePackageConfig& p) {
             // Three faults in one record must give three errors, in the order id, tower count,
             // tile. The barricade at x = 70 keeps its list non-empty, so the missing-barricade
             // error stays out.
             p.id.clear();
             p.tower_slots.clear();
             p.barricade_slots = {{70, 0}};
         },
         {"base_package_id_required", "base_package_tower_slot_count_invalid", "base_package_tile_outside_map"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        BasePackageConfig package = sound_package();
        row.breakage(package);
        EXPECT_EQ(package.validate({64, 64}), row.errors);
    }
}

TEST(FrontRegion, DictRoundTripAndValidation) {
    // The half extents and the threat weight are left at their defaults, and the region still has
    // to validate.
    FrontRegion region;
    region.id = "front_slot_00";
    region.owner_slot = 0;
    region.center_tile = {19, 19};
    region.lane_entry_tiles = {{15, 15}, {19, 19}, {48, 34}};
    region.defensive_anchor_tiles = {{16, 16}, {17, 17}};
    region.bot_hints = {{"retreat_tile", {12, 12}}, {"attack_tile", {48, 34}}};
    EXPECT_EQ(FrontRegion::from_dict(region.to_dict()), region);
    // On this map x runs to 95 and y to 67, which is why the row with its centre at (96, 10)
    // fails. In the flat-extents row a zero in one axis is enough, although the other is 5.
    EXPECT_TRUE(region.validate({96, 68}).empty());

    struct Row {
        const char* name;
        void (*breakage)(FrontRegion&);
        std::vector<std::string> errors;
    };
    const std::vector<Row> rows = {
        {"empty id", [](FrontRegion& r) { r.id.clear(); }, {"front_region_id_required"}},
        {"negative owner", [](FrontRegion& r) { r.owner_slot = -1; }, {"front_region_owner_invalid"}},
        {"centre off map", [](FrontRegion& r) { r.center_tile = {96, 10}; }, {"front_region_center_outside_map"}},
        {"flat extents", [](FrontRegion& r) { r.half_extents_tiles = {5, 0}; }, {"front_region_extents_invalid"}},
        {"no lanes", [](FrontRegion& r) { r.lane_entry_tiles.clear(); }, {"front_region_lane_entry_required"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FrontRegion broken = region;
        row.breakage(broken);
        EXPECT_EQ(broken.validate({96, 68}), row.errors);
    }
    // Defaults of a region read from an empty dictionary.
    const FrontRegion empty = FrontRegion::from_dict(Json::object());
    EXPECT_EQ(empty.half_extents_tiles, (Tile{5, 5}));
    EXPECT_EQ(empty.base_threat_weight, 100);
}

}  // namespace
}  // namespace qv
