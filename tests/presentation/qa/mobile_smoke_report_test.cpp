/*
 * Feeds hand-filled facts to the report builder and checks the keys and verdicts that come out,
 * with no scene involved. The tests start from default facts and fill in what the verdict needs.
 * Variants are mostly copies of a passing set with one fact changed, so a verdict that flips can
 * be put down to that fact. The key names and their order are held against a text file in the
 * source tree.
 */
#include "presentation/qa/mobile_smoke_report.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace qv {
namespace {

using R = MobileSmokeReport;

// A file that cannot be opened gives an empty list, which the size assertion in the test below
// turns into a failure. Blank lines are skipped, so an empty line at the end adds no key.
std::vector<std::string> golden_keys() {
    std::ifstream in(std::string(QV_SOURCE_DIR) + "/tests/presentation/qa/mobile_smoke_report_keys.txt");
    std::vector<std::string> keys;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) keys.push_back(line);
    }
    return keys;
}

// The same twelve checks that the desktop run of the real scene expects to hold.
const char* const P_CHECKS[] = {
    "mobile_sim_tick_budget_ok",       "mobile_render_ok",
    "mobile_geometry_budget_ok",       "mobile_unit_lod_animation_ok",
    "mobile_interpolation_budget_ok",  "mobile_unit_team_marker_budget_ok",
    "mobile_adaptive_budget_ok",       "mobile_unit_full_body_budget_ok",
    "mobile_unit_helper_budget_ok",    "mobile_human_owned_model_consistency_ok",
    "mobile_normal_peon_model_consistency_ok", "mobile_lod_snapshot_cache_ok",
};

TEST(MobileSmokeReport, ExactlyTheGoldenKeysInTheGoldenOrder) {
    // Golden: device-run parsers read these names; changing them must be deliberate.
    const std::vector<std::string> golden = golden_keys();
    // Has to stop the test on a mismatch, because the loop below uses the golden size to index the
    // key order.
    ASSERT_EQ(golden.size(), R::KEY_COUNT);
    for (std::size_t i = 0; i < golden.size(); ++i) EXPECT_EQ(R::key_order()[i], golden[i]) << i;
    const Json report = R::build(MobileSmokeFacts{});
    EXPECT_EQ(report.size(), R::KEY_COUNT);
}

TEST(MobileSmokeReport, OutsidePerformanceModeEveryPCheckHoldsAndBothVerdictsFail) {
    const Json report = R::build(MobileSmokeFacts{});
    for (const char* key : P_CHECKS) EXPECT_TRUE(report[key].get<bool>()) << key;
    EXPECT_FALSE(report["ok"].get<bool>());
    EXPECT_FALSE(report["mobile_android_playable_budget_ok"].get<bool>());
    // No local host was given, and -1 says so.
    EXPECT_EQ(report["host_max_ticks_per_advance"], -1);
    EXPECT_EQ(report["camera_far"], 0.0);
    // The camera check passes although the far distance is 0.0, but the HUD check fails on empty
    // facts even outside performance mode.
    EXPECT_TRUE(report["mobile_camera_ok"].get<bool>());
    EXPECT_FALSE(report["mobile_hud_ok"].get<bool>());
    EXPECT_EQ(report["mobile_unit_lod_stress_unit_count"], 0);
    EXPECT_EQ(report["required_unit_clip_count"], 9);
}

TEST(MobileSmokeReport, TickBudgetAcceptsADroppingOrAThreadedOneTickHost) {
    struct Row {
        const char* name;
        // An empty optional stands for a match without a local host, which must fail the budget in
        // performance mode.
        std::optional<MobileSmokeFacts::LocalHost> host;
        bool ok;
    };
    MobileSmokeFacts::LocalHost dropping;
    dropping.max_ticks_per_advance = 1;
    dropping.drops_catchup = true;
    // Threading replaces dropping as the reason to pass, provided that the mean tick cost is low
    // enough: 3 ms passes, and the same host at 250 ms does not.
    MobileSmokeFacts::LocalHost threaded;
    threaded.max_ticks_per_advance = 1;
    threaded.threaded_simulation = true;
    threaded.mean_tick_cost_ms = 3.0;
    MobileSmokeFacts::LocalHost slow = threaded;
    slow.mean_tick_cost_ms = 250.0;
    // Threaded and cheap, but four ticks in one advance are too many.
    MobileSmokeFacts::LocalHost catching_up = threaded;
    catching_up.max_ticks_per_advance = 4;
    // One tick per advance is not enough by itself: the host must also drop the backlog or run
    // threaded.
    MobileSmokeFacts::LocalHost neither = dropping;
    neither.drops_catchup = false;
    const Row rows[] = {{"dropping", dropping, true},       {"threaded", threaded, true},
                        {"slow", slow, false},              {"catching up", catching_up, false},
                        {"neither", neither, false},        {"no local host", std::nullopt, false}};
    for (const Row& row : rows) {
        MobileSmokeFacts facts;
        // Without this the check holds whatever the host is, as the test above shows, and the
        // failing rows would prove nothing.
        facts.mobile_performance_mode = true;
        facts.local_host = row.host;
        EXPECT_EQ(R::build(facts)["mobile_sim_tick_budget_ok"].get<bool>(), row.ok) << row.name;
    }
}

TEST(MobileSmokeReport, StressCountsAndSubReportCopies) {
    MobileSmokeFacts facts;
    facts.mobile_smoke_unit_lod_stress_enabled = true;
    // The stress facts carry "smoke" in their names, while the report gives the same values under
    // shorter keys.
    facts.stress = {{"mobile_smoke_unit_lod_stress_unit_count", 96}, {"mobile_smoke_structure_authority_stress_count", 16}};
    facts.render = {{"mobile_canvas_stretch_mode", "canvas_items"}, {"directional_light_count", 1}};
    facts.hud = {{"mobile_hud_compact_mode", true}, {"mobile_hud_touch_target_ok", true},
                 {"mobile_hud_safe_chrome_block_enabled", true}, {"mobile_hud_safe_chrome_block_margin_px", 8.0},
                 {"mobile_hud_safe_chrome_gap_probe_blocked", true}};
    facts.add("unit_count", 96);
    // Factions are gathered as a set: orc twice counts once and the empty name is ignored, so the
    // expected count is 1.
    facts.add_faction("base_faction", "orc");
    facts.add_faction("base_faction", "orc");
    facts.add_faction("base_faction", "");
    const Json report = R::build(facts);
    EXPECT_EQ(report["mobile_unit_lod_stress_unit_count"], 96);
    EXPECT_EQ(report["mobile_structure_authority_stress_count"], 16);
    EXPECT_EQ(report["mobile_canvas_stretch_mode"], "canvas_items");
    EXPECT_EQ(report["directional_light_count"], 1);
    // A count missing from the render facts is reported as -1, which keeps it apart from a
    // measured 0.
    EXPECT_EQ(report["omni_light_count"], -1);
    EXPECT_EQ(report["unit_count"], 96);
    EXPECT_EQ(report["base_faction_count"], 1);
    EXPECT_TRUE(report["mobile_hud_ok"].get<bool>());
    // A too thin safe-chrome margin fails the HUD check.
    facts.hud["mobile_hud_safe_chrome_block_margin_px"] = 4.0;
    EXPECT_FALSE(R::build(facts)["mobile_hud_ok"].get<bool>());
}

TEST(MobileSmokeReport, StructureAuthorityCountsOnlySurvivingStructuresAsVisible) {
    MobileSmokeFacts facts;
    facts.mobile_performance_mode = true;
    facts.stress = {{"mobile_smoke_structure_authority_stress_enabled", true},
                    {"mobile_smoke_structure_authority_stress_count", 16},
                    {"mobile_smoke_structure_feedback_primed", true}};
    // Every pulse count is set to 5; `four_shots` below takes one of them down to 4 and fails.
    for (const char* key : {"tower_shot_pulse_nodes", "spawned_tower_shot_pulses", "updated_tower_shot_pulses",
                            "structure_hit_pulse_nodes", "spawned_structure_hit_pulses", "updated_structure_hit_pulses",
                            "structure_destroy_pulse_nodes", "spawned_structure_destroy_pulses",
                            "updated_structure_destroy_pulses"}) {
        facts.add(key, 5);
    }
    // Each set gets all launch factions, so missing coverage cannot be the cause of a failure in
    // the variants.
    for (const char* set : {"tower_shot_faction", "updated_tower_shot_faction", "structure_hit_faction",
                            "updated_structure_hit_faction", "structure_destroy_faction",
                            "updated_structure_destroy_faction", "structure_faction", "structure_anim_faction",
                            "cached_structure_anim_faction"}) {
        for (std::string_view race : R::LAUNCH_FACTIONS) facts.add_faction(set, std::string(race));
    }
    // Of 16 expected structures 5 are being destroyed, which leaves 16 - 5 = 11. The visible,
    // authored and animated counts all match those 11 survivors, not the 16.
    facts.add("expected_structure_glb_nodes", 16);
    facts.add("structure_glb_nodes", 11);
    facts.add("destroying_structure_expected_glb_nodes", 5);
    facts.add("structure_glb_visible_count", 11);
    facts.add("surviving_structure_count", 11);
    facts.add("structure_authored_glb_visible_count", 11);
    facts.add("structure_anim_nodes", 11);
    facts.add("cached_structure_anim_nodes", 11);
    // Both verdicts must hold for the base facts first, or the failures of the changed copies
    // would say nothing.
    EXPECT_TRUE(R::build(facts)["mobile_structure_feedback_ok"].get<bool>());
    EXPECT_TRUE(R::build(facts)["mobile_structure_authority_stress_ok"].get<bool>());
    MobileSmokeFacts violated = facts;
    // All the visible counts still match, so the violation alone is enough to fail.
    violated.add("structure_authority_violation_count");
    EXPECT_FALSE(R::build(violated)["mobile_structure_authority_stress_ok"].get<bool>());
    MobileSmokeFacts hidden = facts;
    // `add` accumulates, so -1 lowers the visible count from 11 to 10, one short of the survivors.
    hidden.add("structure_glb_visible_count", -1);
    EXPECT_FALSE(R::build(hidden)["mobile_structure_authority_stress_ok"].get<bool>());
    MobileSmokeFacts four_shots = facts;
    four_shots.add("spawned_tower_shot_pulses", -1);
    EXPECT_FALSE(R::build(four_shots)["mobile_structure_feedback_ok"].get<bool>());
}

}  // namespace
}  // namespace qv
