/*
 * Replays the built-in recorded match and checks that it still ends as recorded, then breaks the
 * record in one way at a time. The fixture holds a sealed packet, a command stream and the
 * expected end. verify_fixture judges one such record, verify_table judges a set, and verify_all
 * judges the built-in set. A set is valid only when its records hold and the retained ruleset
 * version has a record.
 */
#include "meta/balance/replay_compatibility_registry.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "meta/competitive/commander_trials.hpp"

namespace qv {
namespace {

using Registry = ReplayCompatibilityRegistry;

// Returns a copy by value, so a test can damage its fixture without touching the next caller's.
Json idle() { return Registry::golden_fixtures()[std::string(Registry::IDLE_FIXTURE_ID)]; }

TEST(ReplayCompatibilityRegistry, TheBuiltInFixtureReplaysToItsRecordedEnd) {
    const Json result = Registry::verify_all();
    EXPECT_TRUE(result["valid"].get<bool>()) << result.dump();
    EXPECT_EQ(result["fixture_count"], 1);
    EXPECT_EQ(result["retained_version_count"], 1);
    EXPECT_TRUE(result["missing_versions"].empty());
    EXPECT_EQ(result["results"][0]["score_total"], 2935);
    // Pre-hero rules: the fixture's configuration names no heroes.
    EXPECT_FALSE(idle()["packet"]["config"].contains("hero_assignments"));
}

TEST(ReplayCompatibilityRegistry, EveryFaultIsNamed) {
    const struct {
        const char* what;
        std::function<void(Json&)> change;
        const char* reason;
    } cases[] = {
        {"hash digit", [](Json& f) { f["expected_final_state_hash"] = std::string(63, '0') + "1"; },
         "golden_final_state_hash_changed"},
        {"version", [](Json& f) { f["ruleset_version"] = "2025.01.1"; }, "ruleset_version_not_retained"},
        {"packet kind", [](Json& f) { f["packet"] = 5; }, "golden_packet_missing"},
        {"packet version", [](Json& f) { f["packet"]["ruleset_version"] = "2025.01.1"; },
         "fixture_ruleset_packet_mismatch"},
        {"altered packet", [](Json& f) { f["packet"]["map_id"] = "other"; }, "packet_signature_invalid"},
        {"heroes", [](Json& f) { f["packet"]["config"]["hero_assignments"] = {"aegis_marshal", "aegis_marshal"}; },
         "packet_signature_invalid"},
        {"stream kind", [](Json& f) { f["command_stream"] = "none"; }, "golden_command_stream_missing"},
        {"result", [](Json& f) { f["expected_result"] = "win"; }, "golden_result_changed"},
        {"no total", [](Json& f) { f.erase("expected_score_total"); }, "golden_score_changed"},
        {"no id", [](Json& f) { f.erase("fixture_id"); }, "fixture_id_missing"},
    };
    // A fresh copy per row keeps the faults apart, so the reason named belongs to that row's
    // change alone.
    for (const auto& c : cases) {
        Json fixture = idle();
        c.change(fixture);
        const Json result = Registry::verify_fixture(fixture);
        EXPECT_FALSE(result["valid"].get<bool>()) << c.what;
        EXPECT_EQ(result["reason"], c.reason) << c.what;
    }
    // A wrong expected hash still lets the replay run, and the answer carries the hash it really
    // reached. That must equal the hash verify_all reports for the untouched fixture.
    Json changed = idle();
    changed["expected_final_state_hash"] = std::string(64, 'a');
    EXPECT_EQ(Registry::verify_fixture(changed)["actual_final_state_hash"], Registry::verify_all()["results"][0]["final_state_hash"]);

    // An extra fixture of a version no longer retained makes the registry invalid.
    Json table = Registry::golden_fixtures();
    Json old = idle();
    old["fixture_id"] = "old";
    old["ruleset_version"] = "2025.01.1";
    table["old"] = old;
    EXPECT_FALSE(Registry::verify_table(table)["valid"].get<bool>());
    // An empty table has no failing fixture, yet it is invalid, because the retained version
    // 2026.07.1 is left without a recording.
    const Json empty = Registry::verify_table(Json::object());
    EXPECT_EQ(empty["fixture_count"], 0);
    EXPECT_EQ(empty["missing_versions"], Json::array({"2026.07.1"}));
    EXPECT_FALSE(empty["valid"].get<bool>());
}

TEST(ReplayCompatibilityRegistry, TheFixtureIsSealedUnderThePacketKeySetting) {
    // The golden packet carries a seal made under the shipped trial-packet
    // key. Another key refuses it: changing the key means recording the
    // fixture again.
    ::setenv(CommanderTrials::PACKET_KEY_ENV, "another_trial_key", 1);
    // The result is taken while the other key is set and compared after the variable is cleared,
    // so later tests in this process run under the shipped key.
    const Json result = Registry::verify_all();
    ::unsetenv(CommanderTrials::PACKET_KEY_ENV);
    EXPECT_EQ(result["results"][0]["reason"], "packet_signature_invalid");
}

}  // namespace
}  // namespace qv
