/*
 * Pins the integer hashes that tell whether a snapshot's drawn content changed, and the checks on
 * how compact its payload is. Values are folded in by a mixing step, coordinates are rounded
 * first, and the structure hash is passed on as an input to the budgeted hash over units. Some
 * tests hold exact golden numbers, while others compare two hashes to show which differences count
 * and which are ignored.
 */
#include "presentation/qa/snapshot_content_hash.hpp"

#include <gtest/gtest.h>

#include "presentation/shell/hud_feed.hpp"

namespace qv {
namespace {

using H = SnapshotContentHash;

TEST(SnapshotContentHash, HashStepTableAndTheHudFeedTakesTheSameStep) {
    struct Row {
        std::int64_t current;
        std::int64_t value;
        std::int64_t next;
    };
    // Golden steps: device runs compare signatures across builds, so changing
    // them must be deliberate.
    const Row rows[] = {{5381, 0, 1099958888}, {0, 0, 1013904223}, {0, -1013904223, 0}};
    for (const Row& row : rows) {
        // Zero mixed into zero still gives 1013904223, so an empty state does not stay at zero;
        // mixing in the negative of that number brings it to exactly 0.
        EXPECT_EQ(H::hash_mix(row.current, row.value), row.next) << row.current << "," << row.value;
        // The HUD feed has its own copy of the step, and both must change together or their
        // signatures drift apart.
        EXPECT_EQ(HudFeed::mobile_isometric_hash_mix(row.current, row.value), row.next);
    }
    // A negative sum is taken to its non-negative remainder.
    EXPECT_GE(H::hash_mix(2147483646, -4000000000LL), 0);
}

TEST(SnapshotContentHash, CoordinateStepRoundsHalvesAwayFromZero) {
    const std::pair<double, std::int64_t> rows[] = {{2.5, 3}, {-2.5, -3}, {2.4999, 2}, {1000.2, 1000}, {1000.5, 1001}};
    for (const auto& [in, out] : rows) EXPECT_EQ(H::hash_coord(in), out) << in;
    // Text that looks like a number is not parsed; a coordinate that is not numeric hashes as 0.
    EXPECT_EQ(H::hash_coord(Json("12")), 0);
}

TEST(SnapshotContentHash, EmptyContentHashesAreGolden) {
    // Golden: the structure hash of nothing and the budgeted hash over it.
    const std::int64_t structures = H::structure_snapshot_content_hash(Json::array(), Json::array(), Json::array());
    EXPECT_EQ(structures, 2115244534);
    H::BudgetInputs inputs;
    inputs.unit_draw_budget = 24;
    // The structure hash is an input here, so a change to the structure golden above moves this
    // number too.
    EXPECT_EQ(H::budget_snapshot_content_hash(Json::array(), Json::array(), inputs, structures), 92315193);
}

TEST(SnapshotContentHash, SubUnitMovesHashAlikeAndRealMovesDoNot) {
    const auto units_at = [](double x) {
        return Json::array({{{"id", 7}, {"owner_id", 1}, {"x", x}, {"y", 20.0}, {"hp", 100}}});
    };
    H::BudgetInputs inputs;
    inputs.unit_draw_budget = 24;
    // The structure hash is held at 1, so any difference comes from the unit records alone.
    const auto hash = [&](double x) { return H::budget_snapshot_content_hash(units_at(x), Json::array(), inputs, 1); };
    // Both positions round to 1000 and hash alike, while 1000.5 rounds to 1001 and must differ.
    // Jitter below the rounding step thus does not count as new content.
    EXPECT_EQ(hash(1000.2), hash(1000.4));
    EXPECT_NE(hash(1000.4), hash(1000.5));
    // A pressure tier change is content too.
    H::BudgetInputs tier1 = inputs;
    tier1.pressure_tier = 1;
    // Same unit, same position, same draw budget: the tier is the one thing that differs between
    // the two sides.
    EXPECT_NE(H::budget_snapshot_content_hash(units_at(1.0), Json::array(), tier1, 1), hash(1.0));
}

TEST(SnapshotContentHash, StyleTierFromRecordOrLoadout) {
    const auto loadout_tier = [](int t) {
        return Json{{"visual_loadout", {{"flat_tiers", {{"base_module", t}}}}}};
    };
    EXPECT_EQ(H::base_style_hash_tier(Json{{"base_style_tier", 10}}), 10);
    // Loadout tiers fold into coarser style tiers, 7 to 10 and 3 to 5, while a tier of 0 or a
    // missing loadout gives 0. A record's own base_style_tier is taken as it is.
    EXPECT_EQ(H::base_style_hash_tier(loadout_tier(7)), 10);
    EXPECT_EQ(H::base_style_hash_tier(loadout_tier(3)), 5);
    EXPECT_EQ(H::base_style_hash_tier(loadout_tier(0)), 0);
    EXPECT_EQ(H::base_style_hash_tier(Json::object()), 0);
    // Same tier, same structure hash: the compact and the full form agree.
    const Json compact = Json::array({{{"player_id", 0}, {"base_style_tier", 10}}});
    Json full = Json::array({loadout_tier(7)});
    full[0]["player_id"] = 0;
    EXPECT_EQ(H::structure_snapshot_content_hash(compact, Json::array(), Json::array()),
              H::structure_snapshot_content_hash(full, Json::array(), Json::array()));
}

TEST(SnapshotContentHash, NonRecordsCountButAreNotMixed) {
    const Json one_number = Json::array({5});
    const Json one_other = Json::array({"x"});
    EXPECT_EQ(H::structure_snapshot_content_hash(one_number, Json::array(), Json::array()),
              H::structure_snapshot_content_hash(one_other, Json::array(), Json::array()));
    // One entry of the wrong type differs from no entry, so the list length enters the hash
    // although the entry's value does not: 5 and "x" hash alike above.
    EXPECT_NE(H::structure_snapshot_content_hash(one_number, Json::array(), Json::array()),
              H::structure_snapshot_content_hash(Json::array(), Json::array(), Json::array()));
}

TEST(SnapshotContentHash, PayloadKeyCountsAndCompactTest) {
    const Json snapshot = {{"units", Json::array({{{"id", 1}}, 4, {{"id", 2}, {"x", 1}, {"y", 2}}})},
                           {"players", Json::array({1, 2})},
                           {"bases", Json::array()}};
    // The widest record wins: the units have 1 and 3 keys, and the bare 4 between them is passed
    // over. Lists without records, empty lists and absent lists all give 0.
    EXPECT_EQ(H::payload_max_key_count(snapshot, "units"), 3);
    EXPECT_EQ(H::payload_max_key_count(snapshot, "players"), 0);
    EXPECT_EQ(H::payload_max_key_count(snapshot, "bases"), 0);
    EXPECT_EQ(H::payload_max_key_count(snapshot, "barricades"), 0);

    struct Row {
        Json snapshot;
        bool clean;
    };
    // Players may carry neither a visual_loadout nor a race_palette. Bases must have a
    // base_style_tier, even 0, and no visual_loadout beside it. Barricades just have to lack the
    // loadout, and an entry that is not a record does no harm. A list missing from the snapshot
    // does not count against it.
    const Row rows[] = {
        {{{"players", Json::array()}}, true},
        {{{"players", Json::array({{{"visual_loadout", Json::object()}}})}}, false},
        {{{"players", Json::array({{{"race_palette", Json::object()}}})}}, false},
        {{{"bases", Json::array({{{"base_style_tier", 0}}})}}, true},
        {{{"bases", Json::array({{{"hp", 1}}})}}, false},
        {{{"bases", Json::array({{{"base_style_tier", 0}, {"visual_loadout", Json::object()}}})}}, false},
        {{{"barricades", Json::array({{{"visual_loadout", Json::object()}}})}}, false},
        {{{"barricades", Json::array({3, {{"hp", 1}}})}}, true},
    };
    for (const Row& row : rows) EXPECT_EQ(H::compact_visual_payload_clean(row.snapshot), row.clean) << row.snapshot;
}

}  // namespace
}  // namespace qv
