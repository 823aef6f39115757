// Rival replays: a finished local match captured, sent through JSON text and
// played back by a new host, on both paths, to the recorded final hash.
#include <gtest/gtest.h>

#include <string>

#include "core/clock.hpp"
#include "core/digest.hpp"
#include "core/json_text.hpp"
#include "core/worker_pool.hpp"
#include "meta/records/rival_replay_artifact.hpp"
#include "net/hosts/local_match_host.hpp"
#include "tests/net/hosts/host_test_support.hpp"

namespace qv {
namespace {

using test::host_config;
using test::play_to_end;

// Records a match on one host and plays it back on another, all on the same pool and manual clock.
// captured_text also leaves the recorded match's hash in final_hash, so a test has to capture
// first, and a later capture replaces the hash that verdicts are compared with.
class LocalMatchHostReplay : public ::testing::Test {
protected:
    // Plays a match with the script of `human` and answers its artifact as JSON text.
    std::string captured_text(std::int64_t human, const MatchConfig& config) {
        LocalMatchHost host(pool, clock);
        host.threaded_snapshots_enabled = false;
        host.human_player_id = human;
        host.start_match(config);
        std::multimap<std::int64_t, SimCommand> script;
        // human_script issues its commands for seat 0, so each one is copied and given to the seat
        // under test; the ticks stay as they are.
        for (const auto& [tick, cmd] : test::human_script()) {
            SimCommand own = cmd;
            own.player_id = human;
            script.emplace(tick, own);
        }
        play_to_end(host, clock, script);
        EXPECT_FALSE(host.command_stream.empty());
        // play_to_end has waited for work in flight, so this is the state after the last tick.
        final_hash = host.sim->state.state_hash();
        const Json captured = RivalReplayArtifact::capture(host.sim.get(), host.command_stream, human, "rival-1", clock);
        EXPECT_EQ(captured["valid"], true) << captured.dump();
        return JsonText::plain(captured["artifact"]);
    }

    // Answers the refusal if the replay does not start, otherwise the verdict after playback.
    // `started` receives the answer of start_replay in both cases.
    Json play_back(const Json& artifact, bool threaded, Json* started = nullptr) {
        LocalMatchHost host(pool, clock);
        host.threaded_simulation_enabled = threaded;
        const Json answer = host.start_replay(artifact);
        if (started) *started = answer;
        if (answer["started"] != true) return answer;
        EXPECT_TRUE(host.replay_mode);
        EXPECT_EQ(host.human_player_id, artifact["perspective_player_id"]);
        // Even the seat whose view is replayed may not add commands: a live one would lead the
        // match away from the recorded hash.
        EXPECT_EQ(host.submit_command(SimCommand::buy_peon(host.human_player_id))["reason"], "replay_read_only");
        bool ended = false;
        host.match_ended.connect([&](std::int64_t) { ended = true; });
        // The script is empty because the commands come from the artifact. The limit of 2000
        // frames bounds a replay that pauses itself and so does not reach its end; the default
        // would allow 100000.
        play_to_end(host, clock, {}, 2000);
        const Json verdict = host.replay_verification();
        // A replay paused by a refused command stops short of the end, so match_ended is required
        // only of one that was not paused.
        if (!host.paused) {
            EXPECT_TRUE(ended);
        }
        return verdict;
    }

    WorkerPool pool{2};
    ManualClock clock;
    std::string final_hash;
};

TEST_F(LocalMatchHostReplay, ACapturedReplayVerifiesOnEveryPath) {
    const Json artifact = *JsonText::parse(captured_text(0, host_config(4, 2718, 1, 150)));
    for (const bool threaded : {false, true}) {
        SCOPED_TRACE(threaded);
        const Json verdict = play_back(artifact, threaded);
        // Comparing the whole object also shows that a verified replay carries no "error" entry.
        EXPECT_EQ(verdict, (Json{{"verified", true},
                                 {"actual_final_state_hash", final_hash},
                                 {"expected_final_state_hash", final_hash}}));
    }
}

TEST_F(LocalMatchHostReplay, TheSecondSeatsReplayFeedsItsCommandsAndBotsPlayTheRest) {
    // play_back sets no seat itself, so seat 1 has to come from the artifact's
    // perspective_player_id, which play_back compares with the host's.
    const Json artifact = *JsonText::parse(captured_text(1, host_config(3, 99, 2, 120)));
    EXPECT_EQ(play_back(artifact, false)["verified"], true);
}

TEST_F(LocalMatchHostReplay, AChangedCommandOrHashIsAMismatchWithBothHashes) {
    const Json artifact = *JsonText::parse(captured_text(0, host_config(4, 2718, 1, 150)));
    Json changed = artifact;
    ASSERT_EQ(changed["command_stream"][0]["command"]["payload"]["mode"], "semi_auto");
    changed["command_stream"][0]["command"]["payload"]["mode"] = "manual";
    // The digest is recomputed so that the artifact stays consistent with itself; the altered
    // command then shows up as a different final state and not as an error.
    changed["command_stream_hash"] = Digest::plain_digest(changed["command_stream"]);
    const Json verdict = play_back(changed, false);
    EXPECT_EQ(verdict["verified"], false);
    EXPECT_FALSE(verdict.contains("error"));
    EXPECT_EQ(verdict["expected_final_state_hash"], final_hash);
    EXPECT_NE(verdict["actual_final_state_hash"], final_hash);
    EXPECT_EQ(verdict["actual_final_state_hash"].get<std::string>().size(), 64U);

    // The reverse case: the commands are untouched and just the recorded hash is wrong, so
    // playback reaches the true final_hash and still answers a mismatch.
    Json rehashed = artifact;
    rehashed["final_state_hash"] = std::string(64, 'f');
    const Json second = play_back(rehashed, true);
    EXPECT_EQ(second["verified"], false);
    EXPECT_EQ(second["actual_final_state_hash"], final_hash);
}

TEST_F(LocalMatchHostReplay, ARefusedRecordedCommandPausesPlayback) {
    Json artifact = *JsonText::parse(captured_text(0, host_config(4, 2718, 1, 150)));
    Json& stream = artifact["command_stream"];
    // The match has no unit 999999, so this order is refused as soon as it is fed at tick 0. It
    // goes to the front to keep the stream in tick order, and the digest is renewed so that the
    // refusal comes from the command itself.
    stream.insert(stream.begin(), Json{{"tick", 0}, {"command", SimCommand::order_units(0, {999999}, 100, 100).to_dict()}});
    artifact["command_stream_hash"] = Digest::plain_digest(stream);
    const Json verdict = play_back(artifact, false);
    // The verdict has no hashes: a playback that stopped early has no final state to compare.
    EXPECT_EQ(verdict, (Json{{"verified", false}, {"error", "replay_command_rejected:unknown_unit"}}));
}

TEST_F(LocalMatchHostReplay, RefusalsBeforePlayback) {
    LocalMatchHost host(pool, clock);
    EXPECT_EQ(host.replay_verification(), (Json{{"verified", false}, {"error", "replay_not_active"}}));
    host.start_match(host_config(2, 1, 1, 50));
    // An ordinary match in progress gets the same answer as a host without a match.
    EXPECT_EQ(host.replay_verification()["error"], "replay_not_active");
    Json started;
    play_back(Json{{"schema", 9}}, false, &started);
    EXPECT_EQ(started, (Json{{"started", false}, {"error", "replay_schema_invalid"}}));
    // captured_text plays on a host of its own. `host` then goes from its ordinary match to the
    // replay and is asked before a single frame, so the verdict is incomplete and not a mismatch.
    const Json artifact = *JsonText::parse(captured_text(0, host_config(2, 1, 1, 50)));
    EXPECT_EQ(host.start_replay(artifact)["started"], true);
    EXPECT_EQ(host.replay_verification()["error"], "replay_incomplete");
}

}  // namespace
}  // namespace qv
