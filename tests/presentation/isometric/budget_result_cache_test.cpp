#include "presentation/isometric/budget_result_cache.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "presentation/isometric/budgeted_unit_selection.hpp"
#include "presentation/qa/snapshot_content_hash.hpp"
#include "sim/match_runner.hpp"
#include "sim/snapshot.hpp"
#include "tests/sim/all_bots.hpp"

namespace qv {
namespace {

constexpr IsometricModes PERFORMANCE{true, false, false};
constexpr IsometricModes STRESS{true, true, true};
constexpr std::array<const char*, 5> FACTIONS = {"human", "dwarf", "elf", "orc", "devil"};

// Thirty units of the five factions round the focus; the content hash stands
// in for the one the simulation computes over the same records.
Json crowd(std::int64_t content_hash) {
    Json units = Json::array();
    for (int i = 0; i < 30; ++i) {
        units.push_back({{"id", 100 + i}, {"owner_id", 1 + i % 4}, {"race_id", FACTIONS[static_cast<std::size_t>(i % 5)]},
                         {"x", 200.0 * (i % 7)}, {"y", 150.0 * (i % 5)}, {"hp", 30}, {"max_hp", 30}});
    }
    return {{"units", units}, {"bases", Json::array()}, {"barricades", Json::array()}, {"players", Json::array()},
            {"_mobile_visual_content_hash", content_hash}};
}

struct Pass {
    BudgetedUnitSelection selection;
    IsometricBudgetView view;

    explicit Pass(const IsometricModes& modes) {
        view.modes = modes;
        view.pressure_tier = 1;  // budget 12
    }
    const Json& run(const Json& snapshot) { return selection.budget_snapshot(snapshot, view); }
    const BudgetResultCache& cache() const { return selection.cache(); }
    Json report(const char* key) const { return selection.report_payload().at(key); }
    std::vector<std::int64_t> ids() const {
        std::vector<std::int64_t> out;
        for (const Json& u : selection.budgeted_snapshot()["units"]) out.push_back(u["id"].get<std::int64_t>());
        return out;
    }
};

TEST(BudgetResultCache, TheSameSnapshotTwiceIsAHitOnTheSameObject) {
    Pass pass(PERFORMANCE);
    const Json snapshot = crowd(9001);
    const Json& first = pass.run(snapshot);
    const Json copy = first;
    const std::int64_t reuse = pass.selection.snapshot_payload_reuse_count();
    const Json& second = pass.run(snapshot);
    EXPECT_EQ(&second, &first);
    EXPECT_EQ(second, copy);
    EXPECT_EQ(pass.cache().result_cache_hit_count(), 1);
    EXPECT_EQ(pass.cache().result_cache_miss_count(), 1);
    EXPECT_EQ(pass.selection.snapshot_payload_reuse_count(), reuse + 1);
    EXPECT_EQ(pass.report("_mobile_isometric_snapshot_payload_reuse_count"), reuse + 1);
    EXPECT_EQ(pass.report("_mobile_isometric_budget_result_cache_hit_count"), 1);
    EXPECT_EQ(pass.report("_mobile_isometric_budget_result_cache_method"), "visual_hash_budget_result_cache_v1");
    EXPECT_EQ(pass.cache().id_reuse_hit_count(), 0);
}

TEST(BudgetResultCache, ViewChangesWithdrawTheResult) {
    struct Row {
        const char* name;
        void (*change)(IsometricBudgetView&, std::vector<std::uint32_t>&);
    };
    const Row rows[] = {
        {"pressure tier", [](IsometricBudgetView& v, std::vector<std::uint32_t>&) { v.pressure_tier = 2; }},
        {"human player", [](IsometricBudgetView& v, std::vector<std::uint32_t>&) { v.human_player_id = 3; }},
        {"focus", [](IsometricBudgetView& v, std::vector<std::uint32_t>&) { v.camera_focus_mu.x += 1.0f; }},
        {"selection", [](IsometricBudgetView&, std::vector<std::uint32_t>& s) { s.push_back(104); }},
    };
    for (const Row& row : rows) {
        Pass pass(PERFORMANCE);
        std::vector<std::uint32_t> selected;
        pass.view.selected_unit_ids = &selected;
        const Json snapshot = crowd(77);
        pass.run(snapshot);
        row.change(pass.view, selected);
        pass.run(snapshot);
        EXPECT_EQ(pass.cache().result_cache_hit_count(), 0) << row.name;
        EXPECT_EQ(pass.cache().result_cache_miss_count(), 2) << row.name;
    }
    // A focus move that keeps every coordinate's nearest whole number keeps the result.
    Pass pass(PERFORMANCE);
    pass.run(crowd(77));
    pass.view.camera_focus_mu.x += 0.3f;
    pass.run(crowd(77));
    EXPECT_EQ(pass.cache().result_cache_hit_count(), 1);
}

TEST(BudgetResultCache, AMovingUnitReusesTheIdsForSixPassesThenSelectsAfresh) {
    Pass pass(PERFORMANCE);
    Json snapshot = crowd(1);
    pass.run(snapshot);
    const std::vector<std::int64_t> chosen = pass.ids();
    ASSERT_EQ(chosen.size(), 12u);
    EXPECT_EQ(pass.report("_mobile_isometric_budget_id_reuse_frames_remaining"), 6);
    // The first unit taken moves far away: a full selection would drop it.
    const auto mover = static_cast<std::size_t>(chosen[0] - 100);
    for (int step = 1; step <= 6; ++step) {
        snapshot["units"][mover]["x"] = 9000.0 + step;
        snapshot["_mobile_visual_content_hash"] = 1 + step;
        pass.run(snapshot);
        EXPECT_EQ(pass.cache().result_cache_miss_count(), 1 + step);
        EXPECT_EQ(pass.cache().id_reuse_hit_count(), step);
        EXPECT_EQ(pass.ids(), chosen) << step;
        EXPECT_EQ(pass.report("_mobile_isometric_budget_id_reuse_frames_remaining"), 6 - step);
        // The reused unit carries its current record.
        EXPECT_EQ(pass.selection.budgeted_snapshot()["units"][0]["x"], 9000.0 + step);
    }
    EXPECT_EQ(pass.cache().id_reuse_selected_count(), 6 * 12);
    snapshot["_mobile_visual_content_hash"] = 99;
    pass.run(snapshot);
    EXPECT_EQ(pass.cache().id_reuse_hit_count(), 6);
    EXPECT_EQ(pass.report("_mobile_isometric_budget_id_reuse_frames_remaining"), 6);
    // The seventh pass selected afresh: the far unit is gone, as a cold pass has it.
    Pass cold(PERFORMANCE);
    cold.run(snapshot);
    EXPECT_EQ(pass.ids(), cold.ids());
    EXPECT_NE(pass.ids(), chosen);
}

TEST(BudgetResultCache, ADeathOrAChangedCombatStateIsAReuseMiss) {
    struct Row {
        const char* name;
        void (*change)(Json&);
    };
    const Row rows[] = {
        {"death", [](Json& u) { u["hp"] = 0; }},
        {"target", [](Json& u) { u["target_unit_id"] = 101; }},
        {"stunned", [](Json& u) { u["stunned"] = true; }},
        {"owner", [](Json& u) { u["owner_id"] = 9; }},
    };
    for (const Row& row : rows) {
        Pass pass(PERFORMANCE);
        Json snapshot = crowd(5);
        pass.run(snapshot);
        row.change(snapshot["units"][20]);
        snapshot["_mobile_visual_content_hash"] = 6;
        pass.run(snapshot);
        EXPECT_EQ(pass.cache().id_reuse_miss_count(), 1) << row.name;
        EXPECT_EQ(pass.cache().id_reuse_hit_count(), 0) << row.name;
        Pass cold(PERFORMANCE);
        cold.run(snapshot);
        EXPECT_EQ(pass.ids(), cold.ids()) << row.name;
    }
}

TEST(BudgetResultCache, UnitsWithoutAnIdMakeEveryReuseInvalid) {
    Pass pass(PERFORMANCE);
    Json snapshot = crowd(5);
    for (std::size_t k = 0; k < 25; ++k) snapshot["units"][k].erase("id");
    pass.run(snapshot);
    EXPECT_EQ(pass.ids().size(), 5u);  // fewer than the budget of 12
    for (int step = 1; step <= 2; ++step) {
        snapshot["_mobile_visual_content_hash"] = 5 + step;
        pass.run(snapshot);
        EXPECT_EQ(pass.cache().id_reuse_invalid_count(), step);
    }
    EXPECT_EQ(pass.cache().id_reuse_hit_count(), 0);
}

TEST(BudgetResultCache, TheStressModeHasNoSignaturesAndNothingToReuse) {
    Pass pass(STRESS);
    const Json snapshot = crowd(123);
    EXPECT_EQ(BudgetResultCache::result_cache_signature(snapshot, pass.view, 12, 0), 0);
    EXPECT_EQ(BudgetResultCache::id_reuse_signature_seed(pass.view, 12, 0), 0);
    for (int k = 0; k < 3; ++k) pass.run(snapshot);
    EXPECT_EQ(pass.cache().result_cache_hit_count(), 0);
    EXPECT_EQ(pass.cache().result_cache_miss_count(), 0);
    EXPECT_EQ(pass.cache().id_reuse_hit_count() + pass.cache().id_reuse_miss_count(), 0);
    EXPECT_EQ(pass.cache().id_reuse_signature_value(), 0);
    EXPECT_EQ(pass.report("_mobile_isometric_budget_result_cache_enabled"), false);
    EXPECT_EQ(pass.report("_mobile_isometric_budget_result_cache_method"), "");
    EXPECT_EQ(pass.report("_mobile_isometric_budget_id_reuse_frames_remaining"), 0);
    EXPECT_EQ(pass.selection.scratch_reuse_count(), 3);
}

TEST(BudgetResultCache, SignaturesFollowTheHashStep) {
    // A snapshot without a content hash has no result signature; a finished
    // id-reuse signature is never 0.
    IsometricBudgetView view;
    view.modes = PERFORMANCE;
    EXPECT_EQ(BudgetResultCache::result_cache_signature(Json::object(), view, 24, 0), 0);
    EXPECT_EQ(BudgetResultCache::id_reuse_signature_finish(0, 5), 0);
    EXPECT_NE(BudgetResultCache::id_reuse_signature_finish(2147483646, 0), 0);
    // The view part, in order: budget, presence, tier, human, focus x, focus y, selection size, ids.
    std::int64_t h = 5381;
    for (std::int64_t v : {24, 0, 0, 0, 3, -2, 1, 42}) h = SnapshotContentHash::hash_mix(h, v);
    std::vector<std::uint32_t> selected = {42};
    view.selected_unit_ids = &selected;
    view.camera_focus_mu = {2.5f, -1.6f};
    EXPECT_EQ(BudgetResultCache::id_reuse_signature_seed(view, 24, 0), h);
}

TEST(BudgetResultCache, AChangedStructureListIsTakenUpWithItsHash) {
    Pass pass(PERFORMANCE);
    Json snapshot = crowd(10);
    snapshot["bases"] = Json::array({{{"player_id", 1}, {"x", 100}, {"y", 200}, {"hp", 4200}}});
    pass.run(snapshot);
    const Json before = pass.selection.budgeted_snapshot()["_mobile_isometric_structure_content_hash"];
    snapshot["bases"][0]["hp"] = 4100;  // a garage hit while the units keep their ids
    snapshot["_mobile_visual_content_hash"] = 11;
    const Json& budgeted = pass.run(snapshot);
    EXPECT_EQ(pass.cache().id_reuse_hit_count(), 1);
    EXPECT_EQ(budgeted["bases"], snapshot["bases"]);
    EXPECT_NE(budgeted["_mobile_isometric_structure_content_hash"], before);
    EXPECT_EQ(budgeted["_mobile_isometric_structure_content_hash"],
              SnapshotContentHash::structure_snapshot_content_hash(snapshot["bases"], Json::array(), Json::array()));
}

// Compact snapshots of a real bot match, one a tick: two warm runs agree pass
// by pass, every hash matches one computed afresh from what was taken, and a
// pass the caches did not answer takes what a cold pass takes.
TEST(BudgetResultCache, WarmPassesOverABotMatchRepeatAndMatchTheirHashes) {
    MatchRunner runner = MatchRunner::create(test::all_bots(MatchConfig::create(6, 2718, MatchConfig::DIFFICULTY_HARD)));
    runner.run(900);
    Pass first(PERFORMANCE);
    Pass second(PERFORMANCE);
    first.view.pressure_tier = second.view.pressure_tier = 2;  // budget 6: the field is larger
    std::int64_t full_selections = 0;
    for (int tick = 0; tick < 80; ++tick) {
        runner.run(1);
        Json snapshot = MatchSnapshot::from_state(runner.shared_match()->state, true);
        if (tick % 20 == 10) snapshot["_mobile_visual_content_hash"] = 0;  // now and then no result signature
        const std::int64_t answered_before = first.cache().result_cache_hit_count() + first.cache().id_reuse_hit_count();
        const Json& a = first.run(snapshot);
        const Json& b = second.run(snapshot);
        ASSERT_EQ(a, b) << tick;
        const std::int64_t structure = SnapshotContentHash::structure_snapshot_content_hash(
            snapshot["bases"], snapshot["barricades"], snapshot["players"]);
        ASSERT_EQ(a["_mobile_isometric_structure_content_hash"], structure) << tick;
        const std::int64_t alive = first.report("_mobile_isometric_full_unit_count").get<std::int64_t>();
        ASSERT_EQ(a["_mobile_isometric_content_hash"],
                  SnapshotContentHash::budget_snapshot_content_hash(a["units"], a["presence_units"], {2, 6, 0, alive},
                                                                   structure))
            << tick;
        if (first.cache().result_cache_hit_count() + first.cache().id_reuse_hit_count() == answered_before) {
            ++full_selections;
            Pass cold(PERFORMANCE);
            cold.view.pressure_tier = 2;
            ASSERT_EQ(cold.run(snapshot)["units"], a["units"]) << tick;
        }
    }
    EXPECT_GT(first.cache().id_reuse_hit_count(), 0);
    EXPECT_GT(full_selections, 0);
}

}  // namespace
}  // namespace qv
