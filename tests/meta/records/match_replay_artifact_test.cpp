// Validation and normalisation of match replay artifacts from any source.
#include <gtest/gtest.h>

#include <functional>

#include "core/digest.hpp"
#include "meta/records/match_replay_artifact.hpp"
#include "sim/commands.hpp"

namespace qv {
namespace {

// Has the 64 characters that account_id_hash needs; the case with 63 is refused.
const std::string HASH_A(64, 'a');

// Puts the slot and the sequence both in the record and in the command, so the two agree until a
// test changes one of them.
Json entry(std::int64_t tick, std::int64_t slot, std::int64_t sequence) {
    return {{"tick", tick},
            {"slot", slot},
            {"account_id_hash", HASH_A},
            {"sequence", sequence},
            {"command", SimCommand::buy_peon(slot, sequence).to_dict()}};
}

// Recomputes the stream hash after a test changed the stream.
void rehash(Json& artifact) {
    // The digest covers the normalised records, not the raw ones, to match what validate compares.
    // Records that cannot be normalised are left out, so a hash can still be made for a stream
    // with a broken element.
    Json stream = Json::array();
    for (const Json& e : artifact["command_stream"]) {
        if (auto n = MatchReplayArtifact::normalize_entry(e, {})) stream.push_back(*n);
    }
    artifact["command_stream_hash"] = Digest::plain_digest(stream);
}

// A small valid two-player artifact, in normalised form.
Json sample() {
    // Two players, so slots run from 0 to 1 and slot 2 is the first bad one.
    MatchConfig config = MatchConfig::create(2, 7);
    // Equal to duration_ticks below, so the artifact sits right at its limit and a duration of 301
    // is past it.
    config.max_ticks = 300;
    // The first two records share tick 3 with different slots, and slot 0 goes on from sequence 1
    // to 2 at tick 40. The stream hash is absent until rehash adds it.
    Json a = {{"schema", 1},
              {"match_id", "m-1"},
              {"mode_id", "casual_duel_v1"},
              {"map_variant_id", "kvx_arena_12:duel_nw_se"},
              {"config", config.to_dict()},
              {"duration_ticks", 300},
              {"command_stream", Json::array({entry(3, 0, 1), entry(3, 1, 1), entry(40, 0, 2)})},
              {"interventions", Json::array({{{"tick", 300}, {"winner_slot", 1}, {"winner_team", 1},
                                              {"reason", "hard_resolution"}}})},
              {"final_state_hash", std::string(64, 'b')},
              {"result", {{"winner_slot", 1}, {"winner_team", 1}}},
              {"service_revision", "authoritative-match-runtime-v2"},
              {"host_revision", "quorv-velkane-headless-v2"},
              {"tick_hashes", Json::array({{{"tick", 100}, {"hash", std::string(64, 'c')}}})}};
    rehash(a);
    return a;
}

// Folds the answer into one text, empty for a valid artifact and the error code otherwise, so that
// a test needs a single comparison.
std::string error_of(const Json& artifact) {
    const Json r = MatchReplayArtifact::validate(artifact);
    return r["valid"].get<bool>() ? "" : r["error"].get<std::string>();
}

// Several rules share a code, so the case name printed on failure is what tells which rule no
// longer holds.
TEST(MatchReplayArtifact, EveryRuleHasItsError) {
    // The change edits a sample in place, and error is the code validate must then give.
    struct Case {
        const char* name;
        std::function<void(Json&)> change;
        const char* error;
    };
    // Missing, mistyped and out-of-range forms of one part are separate rows because their codes
    // can differ: an erased config is missing, one without ruleset_id is invalid, and one with a
    // single player breaks the bounds.
    const std::vector<Case> cases = {
        {"schema", [](Json& a) { a["schema"] = 2; }, "replay_schema_invalid"},
        {"no schema", [](Json& a) { a.erase("schema"); }, "replay_schema_invalid"},
        {"blank match id", [](Json& a) { a["match_id"] = "   "; }, "replay_match_id_invalid"},
        {"long match id", [](Json& a) { a["match_id"] = std::string(97, 'm'); }, "replay_match_id_invalid"},
        {"no mode", [](Json& a) { a["mode_id"] = ""; }, "replay_mode_invalid"},
        {"long variant", [](Json& a) { a["map_variant_id"] = std::string(129, 'v'); }, "replay_mode_invalid"},
        {"no config", [](Json& a) { a.erase("config"); }, "replay_config_missing"},
        {"config list", [](Json& a) { a["config"] = Json::array(); }, "replay_config_missing"},
        {"config key", [](Json& a) { a["config"].erase("ruleset_id"); }, "replay_config_invalid"},
        {"one player", [](Json& a) { a["config"]["player_count"] = 1; }, "replay_bounds_invalid"},
        {"no duration", [](Json& a) { a.erase("duration_ticks"); }, "replay_bounds_invalid"},
        {"past max ticks", [](Json& a) { a["duration_ticks"] = 301; }, "replay_bounds_invalid"},
        {"no stream", [](Json& a) { a.erase("command_stream"); }, "replay_stream_invalid"},
        {"entry text", [](Json& a) { a["command_stream"][1] = "buy_peon"; }, "replay_command_malformed"},
        {"command key", [](Json& a) { a["command_stream"][1]["command"].erase("payload"); },
         "replay_command_malformed"},
        {"tick past end", [](Json& a) { a["command_stream"][2]["tick"] = 301; }, "replay_command_authority_invalid"},
        {"tick back", [](Json& a) { a["command_stream"][2]["tick"] = 2; }, "replay_command_authority_invalid"},
        {"slot", [](Json& a) { a["command_stream"][0]["slot"] = 2; }, "replay_command_authority_invalid"},
        {"hash length", [](Json& a) { a["command_stream"][0]["account_id_hash"] = std::string(63, 'a'); },
         "replay_command_authority_invalid"},
        {"sequence", [](Json& a) { a["command_stream"][0]["sequence"] = 0; }, "replay_command_authority_invalid"},
        {"no tick", [](Json& a) { a["command_stream"][0].erase("tick"); }, "replay_command_authority_invalid"},
        {"25 on a tick",
         [](Json& a) {
             // All 25 records fall on tick 5, 13 for slot 1 and 12 for slot 0, so neither slot
             // reaches 25 by itself. The sequences of each slot rise in steps of two, which is
             // accepted, so the rate is what gets refused.
             a["command_stream"] = Json::array();
             for (int i = 1; i <= 25; ++i) a["command_stream"].push_back(entry(5, i % 2, i));
         },
         "replay_command_rate_exceeded"},
        {"too many interventions",
         [](Json& a) { a["interventions"] = Json::array({a["interventions"][0], a["interventions"][0],
                                                         a["interventions"][0]}); },
         "replay_interventions_invalid"},
        {"intervention text", [](Json& a) { a["interventions"][0] = "x"; }, "replay_interventions_invalid"},
        {"long reason", [](Json& a) { a["interventions"][0]["reason"] = std::string(65, 'r'); },
         "replay_interventions_invalid"},
        {"elimination slot",
         [](Json& a) { a["interventions"][0] = {{"tick", 5}, {"eliminated_slot", 2}, {"eliminated_team", 0}}; },
         "replay_interventions_invalid"},
        {"winner team", [](Json& a) { a["interventions"][0].erase("winner_team"); }, "replay_interventions_invalid"},
        {"stream hash", [](Json& a) { a["command_stream_hash"] = std::string(64, '0'); },
         "replay_stream_hash_mismatch"},
        {"final hash", [](Json& a) { a["final_state_hash"] = std::string(63, 'b'); }, "replay_final_hash_invalid"},
        {"tick hash zero", [](Json& a) { a["tick_hashes"][0]["tick"] = 0; }, "replay_tick_hashes_invalid"},
        {"tick hash upper", [](Json& a) { a["tick_hashes"][0]["hash"] = std::string(64, 'C'); },
         "replay_tick_hashes_invalid"},
        {"tick hash order",
         [](Json& a) { a["tick_hashes"].push_back({{"tick", 100}, {"hash", std::string(64, 'd')}}); },
         "replay_tick_hashes_invalid"},
        {"anomaly kind", [](Json& a) { a["capture_anomalies"] = Json::array({{{"tick", 1}, {"kind", ""}}}); },
         "replay_capture_anomalies_invalid"},
        {"anomaly detail",
         [](Json& a) {
             // The tick and the kind are good here, which leaves the 257 characters of detail as
             // the reason.
             a["capture_anomalies"] =
                 Json::array({{{"tick", 1}, {"kind", "unit_stuck"}, {"detail", std::string(257, 'd')}}});
         },
         "replay_capture_anomalies_invalid"},
        {"anomaly unit",
         [](Json& a) { a["capture_anomalies"] = Json::array({{{"tick", 1}, {"kind", "k"}, {"unit_id", -2}}}); },
         "replay_capture_anomalies_invalid"},
        {"no result", [](Json& a) { a.erase("result"); }, "replay_result_invalid"},
        {"winner slot", [](Json& a) { a["result"]["winner_slot"] = 2; }, "replay_result_invalid"},
        {"draw with team", [](Json& a) { a["result"] = {{"winner_slot", -1}, {"winner_team", 0}}; },
         "replay_result_invalid"},
        {"nested too deep",
         [](Json& a) {
             Json deep = 1;
             // Wraps the number in 40 arrays, one inside the other. The text stays short, so it is
             // the depth that is refused, under the same code as an artifact that is too large.
             for (int i = 0; i < 40; ++i) deep = Json::array({deep});
             a["config"]["note"] = deep;
         },
         "replay_payload_invalid"},
        {"too large",
         [](Json& a) { a["command_stream"][0]["command"]["payload"]["note"] = std::string(600 * 1024, 'p'); },
         "replay_payload_invalid"},
    };
    // If the sample itself were refused, the cases below would measure that instead of their own
    // change, so the test stops here.
    ASSERT_EQ(error_of(sample()), "");
    for (const Case& c : cases) {
        // A new sample for each case, so that changes do not add up.
        Json a = sample();
        c.change(a);
        // Without a new hash, a changed stream could be refused for its hash and not for the rule
        // under test. The hash case is left out, since rehash would write the right value over its
        // zeros. Building a std::string makes this a comparison of text; two char pointers would
        // be compared by address.
        if (c.error != std::string("replay_stream_hash_mismatch")) rehash(a);
        EXPECT_EQ(error_of(a), c.error) << c.name;
    }
}

TEST(MatchReplayArtifact, NormalisedFormIsAFixedPointAndDropsUnknownKeys) {
    Json raw = sample();
    raw["extra"] = 5;
    // Too much length is not refused in this field: the first 96 of the 200 characters are kept.
    raw["service_revision"] = std::string(200, 's');
    raw["command_stream"][0]["note"] = "dropped";
    raw["command_stream"][0]["command"]["player_id"] = 0.0;  // a real from a JSON parse
    // The hash from sample() was not made again, yet validation passes, because the added note is
    // gone from the normalised stream that the hash is taken over.
    const Json first = MatchReplayArtifact::validate(raw);
    ASSERT_TRUE(first["valid"].get<bool>());
    // A reference into first, which has to stay alive for the rest of the test.
    const Json& artifact = first["artifact"];
    EXPECT_FALSE(artifact.contains("extra"));
    EXPECT_FALSE(artifact["command_stream"][0].contains("note"));
    EXPECT_EQ(artifact["service_revision"], std::string(96, 's'));
    // Validating the result again must change nothing, so an artifact that was stored in this form
    // stays the same however often it is checked.
    EXPECT_EQ(MatchReplayArtifact::validate(artifact)["artifact"], artifact);

    // from_json parses and validates in one call, so its answer has the same shape as that of
    // validate.
    const Json back = MatchReplayArtifact::from_json(MatchReplayArtifact::to_json(artifact));
    ASSERT_TRUE(back["valid"].get<bool>());
    EXPECT_EQ(JsonText::plain(back["artifact"]), JsonText::plain(artifact));
}

// Absent parts do not all act alike: a missing interventions list comes back as an empty one, a
// missing tick_hashes stays missing, and an empty capture_anomalies is kept as given.
TEST(MatchReplayArtifact, OptionalListsAndTickFallback) {
    Json a = sample();
    a.erase("interventions");
    a.erase("tick_hashes");
    a["capture_anomalies"] = Json::array();
    a["command_stream"][0].erase("tick");
    // server_tick is read when tick is absent. It holds the 3 that the record had before, so the
    // normalised record and the stored hash still fit and no rehash is needed.
    a["command_stream"][0]["server_tick"] = 3;
    const Json r = MatchReplayArtifact::validate(a);
    ASSERT_TRUE(r["valid"].get<bool>()) << r.dump();
    EXPECT_EQ(r["artifact"]["interventions"], Json::array());
    EXPECT_FALSE(r["artifact"].contains("tick_hashes"));
    EXPECT_EQ(r["artifact"]["capture_anomalies"], Json::array());
    EXPECT_EQ(r["artifact"]["command_stream"][0]["tick"], 3);

    Json full = sample();
    full["command_stream"] = Json::array();
    // Puts 24 records on tick 5, 12 for each slot. This still passes, while the 25 in the table of
    // errors do not.
    for (int i = 1; i <= 24; ++i) full["command_stream"].push_back(entry(5, i % 2, i));
    // Until this runs, the stored hash belongs to the three records of the sample.
    rehash(full);
    EXPECT_EQ(error_of(full), "");
}

TEST(MatchReplayArtifact, ConfigurationWithoutTickLimitValidatesButCannotBeReplayed) {
    Json a = sample();
    // Without max_ticks there is no upper limit to hold the duration against, so 100000 passes
    // where 301 was refused.
    a["config"].erase("max_ticks");
    a["duration_ticks"] = 100000;
    EXPECT_EQ(error_of(a), "");
    // Validation only looks at the artifact, while verifying has to build the match again from its
    // configuration, and that is the step that fails here.
    EXPECT_EQ(MatchReplayArtifact::verify_replay(a),
              Json({{"verified", false}, {"error", "match_replay_config_rebuild_failed"}}));
    // An invalid artifact answers its code and nothing else.
    a["schema"] = 0;
    EXPECT_EQ(MatchReplayArtifact::verify_replay(a),
              Json({{"verified", false}, {"error", "replay_schema_invalid"}}));
}

// Covers a list, an object cut short, no text at all and a bare number. Text that parses but is no
// object gets the same code as text that does not parse.
TEST(MatchReplayArtifact, TextThatIsNoObjectIsRefused) {
    for (const char* text : {"[1,2]", "{\"schema\":", "", "42"}) {
        EXPECT_EQ(MatchReplayArtifact::from_json(text)["error"], "replay_json_invalid") << text;
    }
}

}  // namespace
}  // namespace qv
