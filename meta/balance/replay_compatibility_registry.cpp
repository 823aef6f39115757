/*
 * Replays recorded matches and compares how each ends with the values stored for it, so that a
 * change in the simulation shows up as a named reason. golden_fixtures builds the built-in table,
 * verify_fixture judges one entry, and verify_table runs it over a table and also asks that each
 * retained ruleset version has a passing fixture. The checks go from cheap to costly: shape,
 * version and packet validity come before the replay through CommanderTrials.
 */
#include "meta/balance/replay_compatibility_registry.hpp"

#include <algorithm>
#include <set>
#include <string>

#include "core/dict.hpp"
#include "meta/competitive/commander_trials.hpp"

namespace qv {

namespace {

// The reward nonce is that of the profile "golden_fixture" on day 24000.
// Recorded once from this implementation's own packet sealing (under the
// shipped trial-packet key) and its reference replay. A deliberate change of
// the rules, the bots, the state hash or the packet key means recording them
// again; a change that was not meant to alter old matches must leave them.
constexpr std::int64_t IDLE_SEED = 424242;
constexpr std::string_view IDLE_REWARD_NONCE = "b295869498206a8ec991203ac0c097da938cdac9865147dff4a25954c924c952";
constexpr std::string_view IDLE_SIGNATURE = "c487762bfb2795fc469122f30439324bf9b0e19eaf5066d2cea5a1db6d5c5569";
constexpr std::string_view IDLE_FINAL_STATE_HASH = "05cad33d969520cb7dcba022e9480993f272a4dc15389488e95a0e47809d4c54";
constexpr std::int64_t IDLE_SCORE_TOTAL = 2935;

// Carries the fixture id with the reason, because verify_table returns its results as an array
// without the table's keys.
Json invalid(const Json& fixture, std::string_view reason) {
    Json out = {{"valid", false}, {"reason", std::string(reason)}};
    const std::string id = Dict::get_string(fixture, "fixture_id");
    if (!id.empty()) out["fixture_id"] = id;
    return out;
}

// Exact text match, so a fixture without a version is refused as not retained.
bool retained(const std::string& version) {
    const auto& list = ReplayCompatibilityRegistry::RETAINED_RULESET_VERSIONS;
    return std::find(list.begin(), list.end(), version) != list.end();
}

}  // namespace

Json ReplayCompatibilityRegistry::golden_fixtures() {
    const Json config = {{"player_count", 2},        {"rng_seed", IDLE_SEED},
                         {"difficulty", 0},          {"ruleset_id", "fast_mobile"},
                         {"map_id", "kvx_arena_12"}, {"max_ticks", 36000},
                         {"tick_rate", 10},          {"race_assignments", {"human", "orc"}},
                         {"team_assignments", {0, 1}}, {"bot_slots", {1}},
                         {"base_slot_assignments", {7, 9}}, {"mobile_ui_id", "phone_compact_v1"}};
    // The ruleset version is spelled out instead of read from CommanderTrials::RULESET_VERSION, so
    // the packet stays tied to the version it was recorded under when the current one moves on.
    // The content version and its hash do follow CommanderTrials.
    const Json packet = {{"schema", 1},
                         {"challenge_id", "foundry_daily_duel:24000"},
                         {"active_day_index", 24000},
                         {"expires_day_index", 24001},
                         {"ruleset_version", "2026.07.1"},
                         {"content_version", std::string(CommanderTrials::CONTENT_VERSION)},
                         {"content_hash", CommanderTrials::_sha256_text(CommanderTrials::CONTENT_VERSION)},
                         {"map_id", "kvx_arena_12"},
                         {"spawn_assignment", 0},
                         {"simulation_seed", IDLE_SEED},
                         {"opponent_snapshot_id", "normal_bot_orc"},
                         {"opponent_policy_ids", {"normal_v1"}},
                         {"allowed_player_factions", {"human", "dwarf", "elf", "orc"}},
                         {"scoring_version", "duel_v1"},
                         {"reward_budget", {{"pending_lp_win", 8}}},
                         {"reward_nonce", std::string(IDLE_REWARD_NONCE)},
                         {"config", config},
                         {"signature_kind", "local_mock"},
                         {"server_signature", std::string(IDLE_SIGNATURE)}};
    // The stream is empty and 240 ticks are far short of the configured 36000, so the expected
    // result is an unfinished match.
    const Json fixture = {{"fixture_id", std::string(IDLE_FIXTURE_ID)},
                          {"ruleset_version", "2026.07.1"},
                          {"packet", packet},
                          {"duration_ticks", 240},
                          {"command_stream", Json::array()},
                          {"expected_final_state_hash", std::string(IDLE_FINAL_STATE_HASH)},
                          {"expected_result", "incomplete"},
                          {"expected_score_total", IDLE_SCORE_TOTAL}};
    return {{std::string(IDLE_FIXTURE_ID), fixture}};
}

// The first check that fails decides the reason. A reason from CommanderTrials is passed on
// unchanged; golden_packet_invalid and golden_replay_failed stand in only when it gives none.
Json ReplayCompatibilityRegistry::verify_fixture(const Json& fixture) {
    if (!fixture.is_object() || Dict::get_string(fixture, "fixture_id").empty()) {
        return {{"valid", false}, {"reason", "fixture_id_missing"}};
    }
    const std::string version = Dict::get_string(fixture, "ruleset_version");
    if (!retained(version)) return invalid(fixture, "ruleset_version_not_retained");
    const Json* packet = Dict::find(fixture, "packet");
    if (packet == nullptr || !packet->is_object()) return invalid(fixture, "golden_packet_missing");
    // verify_table counts the fixture's own version as covered, so it must be the packet's version
    // too. Otherwise a packet of another ruleset could vouch for a retained one.
    if (Dict::get_string(*packet, "ruleset_version") != version) return invalid(fixture, "fixture_ruleset_packet_mismatch");
    const Json validity = CommanderTrials::packet_is_valid(*packet);
    if (!Dict::get_bool(validity, "valid", false)) {
        const std::string reason = Dict::get_string(validity, "reason");
        return invalid(fixture, reason.empty() ? "golden_packet_invalid" : reason);
    }
    const Json* stream = Dict::find(fixture, "command_stream");
    // An absent stream is replayed as one with no commands; only a stream of another type is
    // refused.
    if (stream != nullptr && !stream->is_array()) return invalid(fixture, "golden_command_stream_missing");
    const Json replay = CommanderTrials::replay_packet(*packet, stream ? *stream : Json::array(),
                                                       Dict::get_int(fixture, "duration_ticks", -1));
    if (!Dict::get_bool(replay, "completed", false)) {
        const std::string reason = Dict::get_string(replay, "reason");
        return invalid(fixture, reason.empty() ? "golden_replay_failed" : reason);
    }
    // The hash is compared before result and score, so a drift that changes all three is reported
    // as a hash change. That answer also carries the new hash, for comparing with the expected
    // one.
    const std::string hash = Dict::get_string(replay, "final_state_hash");
    if (hash != Dict::get_string(fixture, "expected_final_state_hash")) {
        Json out = invalid(fixture, "golden_final_state_hash_changed");
        out["actual_final_state_hash"] = hash;
        return out;
    }
    if (Dict::get_string(replay, "result") != Dict::get_string(fixture, "expected_result")) {
        return invalid(fixture, "golden_result_changed");
    }
    // The defaults differ so that two absent totals do not match: -1 against -2 is refused, where
    // a shared default would pass.
    const std::int64_t total = Dict::get_int(Dict::get_object(replay, "score"), "total", -1);
    if (total != Dict::get_int(fixture, "expected_score_total", -2)) return invalid(fixture, "golden_score_changed");
    return {{"valid", true},
            {"fixture_id", Dict::get_string(fixture, "fixture_id")},
            {"ruleset_version", version},
            {"final_state_hash", hash},
            {"score_total", Dict::get_int(Dict::get_object(replay, "score"), "total", 0)}};
}

Json ReplayCompatibilityRegistry::verify_table(const Json& fixtures) {
    Json results = Json::array();
    std::set<std::string> covered;
    bool failures = false;
    if (fixtures.is_object()) {
        for (const auto& item : fixtures.items()) {
            Json result = verify_fixture(item.value());
            if (Dict::get_bool(result, "valid", false)) {
                // Only a passing fixture covers its version, so a failing one can show twice in
                // the answer, in results and through missing_versions. Several passing fixtures of
                // one version count once.
                covered.insert(Dict::get_string(result, "ruleset_version"));
            } else {
                failures = true;
            }
            results.push_back(std::move(result));
        }
    }
    Json missing = Json::array();
    for (std::string_view version : RETAINED_RULESET_VERSIONS) {
        if (!covered.contains(std::string(version))) missing.push_back(std::string(version));
    }
    // Both conditions are needed. An empty or non-object table has no failures, yet 2026.07.1 is
    // missing; a passing and a failing fixture of 2026.07.1 leave nothing missing, yet the failure
    // still refuses the table.
    return {{"valid", !failures && missing.empty()},
            {"fixture_count", static_cast<std::int64_t>(results.size())},
            {"retained_version_count", static_cast<std::int64_t>(RETAINED_RULESET_VERSIONS.size())},
            {"missing_versions", missing},
            {"results", results}};
}

Json ReplayCompatibilityRegistry::verify_all() { return verify_table(golden_fixtures()); }

}  // namespace qv
