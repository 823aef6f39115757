/*
 * Checks how replays seen from one player's perspective are validated and captured. The validation
 * tests edit a good artifact one part at a time and read the code that comes back, then try the
 * limits and the values that are repaired instead of refused. The capture tests run a real match,
 * turn its state into an artifact and, for the finished one, send that through JSON text and
 * validation again. A stream and its digest have to change together, and a match has to be over
 * before it can be captured.
 */
#include "meta/records/rival_replay_artifact.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/clock.hpp"
#include "core/digest.hpp"
#include "sim/match_runner.hpp"

namespace qv {
namespace {

// The record has no slot, account or sequence of its own: the player is named in the command
// alone.
Json record(std::int64_t tick, const SimCommand& cmd) { return Json{{"tick", tick}, {"command", cmd.to_dict()}}; }

// A valid artifact of a two-player match of 1000 ticks, perspective player 0.
Json valid_artifact(Json stream = Json::array()) {
    // With two players the perspective may be 0 or 1, so 2 is the first value out of range.
    MatchConfig config = MatchConfig::create(2, 77, 1);
    // The duration below is 900, which keeps the two limits apart: a command at tick 900 is
    // refused because of the duration, a duration of 1001 because of this limit.
    config.max_ticks = 1000;
    // An empty list stands for a default stream of two commands by player 0, so this helper cannot
    // build an artifact without commands.
    if (stream.empty()) {
        stream.push_back(record(0, SimCommand::set_army_control_mode(0, "manual")));
        stream.push_back(record(12, SimCommand::buy_peon(0)));
    }
    // The digest is taken from the same stream that is stored, and the id has the shape of a
    // captured one, the prefix and 24 characters.
    return Json{{"schema", 1},
                {"replay_id", "rival_replay_0123456789abcdef01234567"},
                {"challenge_id", "challenge-7"},
                {"config", config.to_dict()},
                {"perspective_player_id", 0},
                {"duration_ticks", 900},
                {"command_stream", stream},
                {"command_stream_hash", Digest::plain_digest(stream)},
                {"final_state_hash", std::string(64, 'a')},
                {"result", "win"},
                {"created_at_unix", 1800000000}};
}

// An answer without an error reads as (valid), so one comparison of text covers both outcomes.
std::string error_of(const Json& answer) { return answer.value("error", std::string("(valid)")); }

TEST(RivalReplayArtifactValidate, RefusesEachBrokenPartWithItsCode) {
    using Edit = std::function<void(Json&)>;
    // Sets the stream together with its digest, so a refusal is due to the commands and not to a
    // hash that does not fit. The edits hold this by reference, which works because they run
    // inside this test.
    auto restream = [](Json& a, Json stream) {
        a["command_stream"] = stream;
        a["command_stream_hash"] = Digest::plain_digest(stream);
    };
    // The rows that push a malformed element leave the digest as it was and still expect
    // replay_command_malformed, so the shape of the elements is judged before the hash is
    // compared.
    const std::vector<std::tuple<const char*, Edit, std::string>> cases = {
        {"schema 2", [](Json& a) { a["schema"] = 2; }, "replay_schema_invalid"},
        {"no schema", [](Json& a) { a.erase("schema"); }, "replay_schema_invalid"},
        {"blank challenge", [](Json& a) { a["challenge_id"] = "  \t"; }, "replay_challenge_mismatch"},
        {"long challenge", [](Json& a) { a["challenge_id"] = std::string(97, 'c'); }, "replay_challenge_mismatch"},
        {"no config", [](Json& a) { a["config"] = "4 players"; }, "replay_config_missing"},
        {"config without bot slots", [](Json& a) { a["config"].erase("bot_slots"); }, "replay_config_invalid"},
        {"one player", [](Json& a) { a["config"]["player_count"] = 1; }, "replay_bounds_invalid"},
        {"thirteen players", [](Json& a) { a["config"]["player_count"] = 13; }, "replay_bounds_invalid"},
        {"perspective out of range", [](Json& a) { a["perspective_player_id"] = 2; }, "replay_bounds_invalid"},
        {"no perspective", [](Json& a) { a.erase("perspective_player_id"); }, "replay_bounds_invalid"},
        {"zero duration", [](Json& a) { a["duration_ticks"] = 0; }, "replay_bounds_invalid"},
        {"duration past the limit", [](Json& a) { a["duration_ticks"] = 1001; }, "replay_bounds_invalid"},
        {"stream not a list", [](Json& a) { a["command_stream"] = Json::object(); }, "replay_stream_invalid"},
        {"stream too long",
         [&](Json& a) { a["command_stream"] = Json::array(); for (int i = 0; i < 20001; ++i) a["command_stream"].push_back(1); },
         "replay_stream_invalid"},
        {"number element", [](Json& a) { a["command_stream"].push_back(5); }, "replay_command_malformed"},
        {"command as text",
         [](Json& a) { a["command_stream"].push_back(Json{{"tick", 20}, {"command", "buy_peon"}}); },
         "replay_command_malformed"},
        {"command without payload",
         [](Json& a) {
             // Starts from a real command and removes one key, so the payload is the only thing
             // wrong with it.
             Json cmd = SimCommand::buy_peon(0).to_dict();
             cmd.erase("payload");
             a["command_stream"].push_back(Json{{"tick", 20}, {"command", cmd}});
         },
         "replay_command_malformed"},
        {"tick at the duration",
         [&](Json& a) { restream(a, Json::array({record(900, SimCommand::buy_peon(0))})); },
         "replay_command_authority_invalid"},
        {"ticks going back",
         [&](Json& a) { restream(a, Json::array({record(5, SimCommand::buy_peon(0)), record(4, SimCommand::buy_peon(0))})); },
         "replay_command_authority_invalid"},
        {"another player",
         [&](Json& a) { restream(a, Json::array({record(5, SimCommand::buy_peon(1))})); },
         "replay_command_authority_invalid"},
        {"no tick", [&](Json& a) { restream(a, Json::array({Json{{"command", SimCommand::buy_peon(0).to_dict()}}})); },
         "replay_command_authority_invalid"},
        {"25 at one tick",
         [&](Json& a) {
             // One more than the 24 commands that still pass at a single tick.
             Json s = Json::array();
             for (int i = 0; i < 25; ++i) s.push_back(record(7, SimCommand::buy_peon(0)));
             restream(a, s);
         },
         "replay_command_rate_exceeded"},
        {"stream hash", [](Json& a) { a["command_stream_hash"] = std::string(64, '0'); }, "replay_stream_hash_mismatch"},
        {"short final hash", [](Json& a) { a["final_state_hash"] = std::string(63, 'a'); }, "replay_final_hash_invalid"},
        {"blank replay id", [](Json& a) { a["replay_id"] = " "; }, "replay_payload_invalid"},
        {"too large", [](Json& a) { a["config"]["padding"] = std::string(600000, 'x'); }, "replay_payload_invalid"},
    };
    // The artifact has to pass before any edit, or the codes below would say nothing about the
    // edits.
    EXPECT_EQ(error_of(RivalReplayArtifact::validate(valid_artifact())), "(valid)");
    for (const auto& [name, edit, code] : cases) {
        // Adds the case name to a failure in this round of the loop.
        SCOPED_TRACE(name);
        Json artifact = valid_artifact();
        edit(artifact);
        EXPECT_EQ(error_of(RivalReplayArtifact::validate(artifact)), code);
    }
    // The second argument is the challenge the caller expects. The artifact is good for
    // challenge-7, so asking for another gives the same code as a blank id.
    EXPECT_EQ(error_of(RivalReplayArtifact::validate(valid_artifact(), "challenge-8")), "replay_challenge_mismatch");
}

TEST(RivalReplayArtifactValidate, LimitsThatStillValidate) {
    Json at_tick = Json::array();
    for (int i = 0; i < 24; ++i) at_tick.push_back(record(7, SimCommand::buy_peon(0)));
    EXPECT_EQ(error_of(RivalReplayArtifact::validate(valid_artifact(at_tick))), "(valid)");

    Json full = Json::array();
    // Spreads the commands at 24 a tick over ticks 0 to 833, with 8 on the last, so the order, the
    // rate and the duration of 900 are all kept.
    for (int i = 0; i < 20000; ++i) full.push_back(record(i / 24, SimCommand::buy_peon(0)));
    // 20000 records pass the count; at some 80 bytes a record only the size limit stops them.
    EXPECT_EQ(error_of(RivalReplayArtifact::validate(valid_artifact(full))), "replay_payload_invalid");

    Json artifact = valid_artifact();
    // Trimmed before it is compared, so it still equals the challenge-7 asked for below, and the
    // trimmed form is the one kept.
    artifact["challenge_id"] = "  challenge-7 \n";
    artifact["final_state_hash"] = std::string(64, 'z');  // not hexadecimal, still accepted here
    artifact.erase("result");
    artifact["created_at_unix"] = -5;
    artifact["extra"] = true;
    const Json checked = RivalReplayArtifact::validate(artifact, "challenge-7");
    ASSERT_EQ(checked["valid"], true) << checked.dump();
    const Json& normalized = checked["artifact"];
    EXPECT_EQ(normalized["challenge_id"], "challenge-7");
    EXPECT_EQ(normalized["result"], "incomplete");
    // A negative time is raised to 0 and not refused.
    EXPECT_EQ(normalized["created_at_unix"], 0);
    EXPECT_FALSE(normalized.contains("extra"));
    // Normalizing is idempotent.
    EXPECT_EQ(RivalReplayArtifact::validate(normalized)["artifact"], normalized);
}

TEST(RivalReplayArtifactCapture, RecordsAFinishedMatchThatSurvivesJsonText) {
    MatchConfig config = MatchConfig::create(4, 5, 1);
    // Short enough that run(10) stops inside the match while run(100) reaches its end.
    config.max_ticks = 40;
    MatchRunner runner = MatchRunner::create(config);
    // This stream goes to capture only; the runner is not given it. The final hash in the artifact
    // is that of the match state.
    const Json stream = Json::array({record(0, SimCommand::set_army_control_mode(0, "manual"))});
    // A null match is answered with a code of its own, so a caller may pass one.
    EXPECT_EQ(error_of(RivalReplayArtifact::capture(nullptr, stream, 0, "c1")), "replay_host_missing");
    runner.run(10);
    EXPECT_EQ(error_of(RivalReplayArtifact::capture(&runner.match(), stream, 0, "c1")), "replay_match_incomplete");
    // Asks for more than the 30 ticks left. The match ends at 40, as the captured duration shows.
    runner.run(100);
    ASSERT_TRUE(runner.is_over());
    // A fixed clock makes created_at_unix predictable; its second argument is the value that
    // appears there.
    const ManualClock clock(0, 1234567);
    const Json captured = RivalReplayArtifact::capture(&runner.match(), stream, 0, "c1", clock);
    ASSERT_EQ(captured["valid"], true) << captured.dump();
    const Json& artifact = captured["artifact"];
    EXPECT_EQ(artifact["duration_ticks"], 40);
    EXPECT_EQ(artifact["final_state_hash"], runner.match().state.state_hash());
    EXPECT_EQ(artifact["created_at_unix"], 1234567);
    const std::string id = artifact["replay_id"];
    EXPECT_EQ(id.size(), 13U + 24U);
    EXPECT_EQ(id.rfind("rival_replay_", 0), 0U);
    // The result is told from the side of player 0, the perspective given to capture: winner 2
    // would be a loss, and a negative winner is a draw.
    const std::string expected_result =
        runner.match().state.winner < 0 ? "draw" : (runner.match().state.winner == 0 ? "win" : "loss");
    EXPECT_EQ(artifact["result"], expected_result);

    // The artifact goes out as text and comes back, so the digest of the parsed stream has to
    // equal the one taken before any text was written.
    const std::optional<Json> parsed = JsonText::parse(JsonText::plain(artifact));
    ASSERT_TRUE(parsed);
    const Json again = RivalReplayArtifact::validate(*parsed, "c1");
    ASSERT_EQ(again["valid"], true);
    EXPECT_EQ(again["artifact"]["command_stream_hash"], artifact["command_stream_hash"]);
    EXPECT_EQ(again["artifact"], artifact);
}

TEST(RivalReplayArtifactCapture, AMatchWithoutATickLimitCannotBeCaptured) {
    MatchConfig config = MatchConfig::create(2, 5, 1);
    // With a limit of 0 there is no range that a duration could lie in, and capture refuses the
    // match for its bounds.
    config.max_ticks = 0;
    MatchRunner runner = MatchRunner::create(config);
    runner.run(5);
    // Set by hand after 5 ticks, because a match that is not over would be answered with
    // replay_match_incomplete and the bounds would not be what is tested.
    runner.match().state.over = true;
    EXPECT_EQ(error_of(RivalReplayArtifact::capture(&runner.match(), Json::array(), 0, "c1")),
              "replay_bounds_invalid");
}

}  // namespace
}  // namespace qv
