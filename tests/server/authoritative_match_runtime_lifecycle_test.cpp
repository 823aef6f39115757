// Ticks, forfeits by disconnect and by silence, surrender in every mode, the
// time limit, aborts and the match result with its digests.
#include <gtest/gtest.h>

#include "core/digest.hpp"
#include "meta/records/match_replay_artifact.hpp"
#include "server/authoritative_match_runtime.hpp"
#include "sim/base_state.hpp"
#include "sim/hard_resolution.hpp"
#include "sim/snapshot.hpp"
#include "tests/server/runtime_fixture.hpp"

namespace qv {
namespace {

// Drives one runtime under a hand-moved clock through the ways a match can end, and checks what it
// leaves behind. A test configures an assignment, admits its accounts, advances ticks with or
// without signs of life, then reads status, result, interventions and replay. These four must
// agree: a completed match has a winner entry and a replay, an aborted one has a reason and an
// empty replay. Admission comes before ticking wherever people play, because until then the
// runtime waits and advances nothing.
class RuntimeLifecycle : public ::testing::Test {
protected:
    void start(const Json& assignment) {
        // A fatal assertion leaves only the function it stands in, so a failure here ends start()
        // while the calling test carries on.
        ASSERT_TRUE(runtime.configure(assignment)["configured"].get<bool>());
        test::admit_all(runtime, clock);
        ASSERT_EQ(runtime.status, "active");
    }
    // Runs until `tick` or the end, a sign of life from `alive` accounts every 50 ticks.
    void run_to(std::int64_t tick, const std::vector<std::string>& alive) {
        // The status is tested as well as the tick, since an ended match advances no further and
        // the tick alone would loop forever. The last step is shortened to land exactly on the
        // target: run_to(899) from 0 takes 17 steps of 50 to 850, then one of 49.
        while (runtime.status == "active" && runtime.server_tick() < tick) {
            for (const std::string& account : alive) runtime.touch(account);
            runtime.advance_ticks(std::min<std::int64_t>(50, tick - runtime.server_tick()));
        }
    }
    // Needs at least one recorded intervention, as back() on an empty list is undefined.
    const Json& last_intervention() const { return runtime.interventions.back(); }

    // Must stay above the runtime: members are built in the order they are declared, and the
    // runtime receives the clock in its constructor.
    ManualClock clock{0, 1'900'000'000};
    AuthoritativeMatchRuntime runtime{clock};
};

TEST_F(RuntimeLifecycle, SilentDuelPlayerForfeitsAfter900Ticks) {
    start(test::ranked_duel());
    // Only acct-0 gives signs of life; acct-1 stays connected but silent, so the long silence
    // limit applies and not the short one for a disconnect.
    run_to(899, {"acct-0"});
    EXPECT_EQ(runtime.status, "active");
    run_to(950, {"acct-0"});
    EXPECT_EQ(runtime.status, "completed");
    EXPECT_EQ(runtime.result["reason"], "disconnect_or_afk_forfeit");
    EXPECT_EQ(runtime.result["winner_slot"], 0);
    // The call from 899 asks for 50 ticks, yet the match stops inside it at 900 and not at 949, so
    // the limit is checked per tick.
    EXPECT_EQ(runtime.result["duration_ticks"], 900);
    EXPECT_EQ(last_intervention(), Json({{"tick", 900}, {"winner_slot", 0}, {"winner_team", 0},
                                         {"reason", "disconnect_or_afk_forfeit"}}));
    EXPECT_TRUE(MatchReplayArtifact::verify_replay(runtime.replay)["verified"].get<bool>());
}

TEST_F(RuntimeLifecycle, DisconnectedPlayerHas200TicksToComeBack) {
    start(test::ranked_duel());
    run_to(10, {"acct-0", "acct-1"});
    runtime.disconnect_player("acct-1");
    // The count starts at the disconnect on tick 10, not at the start of the match: 209 is 199
    // ticks away, and 10 + 200 = 210 is the forfeit.
    run_to(209, {"acct-0"});
    EXPECT_EQ(runtime.status, "active");  // 199 ticks away: still available
    run_to(260, {"acct-0"});
    EXPECT_EQ(runtime.result["reason"], "disconnect_or_afk_forfeit");
    EXPECT_EQ(runtime.result["duration_ticks"], 210);
    EXPECT_EQ(runtime.result["winner_slot"], 0);
}

TEST_F(RuntimeLifecycle, OnlyThePersonCanForfeitAgainstABot) {
    start(test::casual_duel_vs_bot());
    runtime.disconnect_player("acct-0");
    // Nobody is touched here, but 400 lies past the 200 ticks of a disconnect and well short of
    // the 900 of silence, so the disconnect alone decides.
    run_to(400, {});
    EXPECT_EQ(runtime.result["reason"], "disconnect_or_afk_forfeit");
    EXPECT_EQ(runtime.result["winner_slot"], 1);
    EXPECT_EQ(runtime.result["winner_team"], 1);
}

TEST_F(RuntimeLifecycle, ClanWarTeamStaysWhileOneMemberIsAvailable) {
    start(test::clan_war(2));
    runtime.disconnect_player("acct-0");
    // By tick 400 acct-0 has been away for twice the limit that ends a duel, yet the match goes on
    // because the other members keep answering.
    run_to(400, {"acct-1", "acct-2", "acct-3"});
    EXPECT_EQ(runtime.status, "active");
    // These three leave in the same tick, 400, with acct-0 long gone. Both teams therefore run out
    // together, leaving no team to award the win to, so the match aborts instead of ending in a
    // forfeit.
    runtime.disconnect_player("acct-1");
    runtime.disconnect_player("acct-2");
    runtime.disconnect_player("acct-3");
    run_to(700, {});
    EXPECT_EQ(runtime.status, "aborted");
    // Comparing the whole object also proves what is absent: an aborted result has no winner,
    // duration or digests.
    EXPECT_EQ(runtime.result, Json({{"completed", false}, {"match_id", runtime.match_id},
                                    {"mode_id", "clan_war_2v2_v1"}, {"reason", "all_teams_unavailable"},
                                    {"rating_applied", false}, {"service_revision", "authoritative-match-runtime-v2"}}));
    EXPECT_TRUE(runtime.replay.empty());
    // Ticking after the end is a harmless no-op that reports the status, not an error.
    EXPECT_EQ(runtime.advance_ticks(5), Json({{"advanced", 0}, {"status", "aborted"}}));
    EXPECT_EQ(runtime.surrender("acct-1")["error"], "match_not_active");
}

TEST_F(RuntimeLifecycle, FreeForAllEliminatesTheAwayAndEndsWhenTheLastPersonLeaves) {
    start(test::casual_ffa({0, 1}));
    run_to(950, {"acct-0"});
    ASSERT_EQ(runtime.status, "active");
    // With others still playing, a silent player is removed without ending the match, so the entry
    // names an eliminated slot where a duel's entry names a winner.
    ASSERT_EQ(runtime.interventions.size(), 1u);
    EXPECT_EQ(runtime.interventions[0], Json({{"tick", 900}, {"eliminated_slot", 1}, {"eliminated_team", 1},
                                              {"reason", "disconnect_or_afk_forfeit"}}));
    // The elimination is written into the simulation state itself: the player is dead and the base
    // destroyed.
    EXPECT_FALSE(runtime.sim->state.players[1].alive);
    EXPECT_TRUE(runtime.sim->state.bases[1].destroyed);
    EXPECT_EQ(runtime.surrender("acct-1")["error"], "player_already_eliminated");

    const Json last = runtime.surrender("acct-0");
    EXPECT_EQ(last["applied"], true);
    EXPECT_EQ(last["completed"], true);
    EXPECT_EQ(runtime.result["reason"], "all_humans_eliminated");
    // The expected winner is worked out from the final state, because which remaining team leads
    // depends on how the simulation went.
    const std::int64_t team = HardResolution::evaluate_teams(runtime.sim->state)["winner_team"].get<std::int64_t>();
    EXPECT_EQ(runtime.result["winner_team"], team);
    // The surrender adds two entries to the one from tick 900, and the last gives the reason the
    // match closed.
    EXPECT_EQ(runtime.interventions.size(), 3u);
    EXPECT_EQ(runtime.interventions[2]["reason"], "all_humans_eliminated");
    const Json verified = MatchReplayArtifact::verify_replay(runtime.replay);
    EXPECT_TRUE(verified["verified"].get<bool>()) << verified.dump();
    EXPECT_EQ(verified["duration_ticks"], runtime.replay["duration_ticks"]);
}

TEST_F(RuntimeLifecycle, SurrenderInEveryMode) {
    struct Case {
        const char* name;
        Json assignment;
        const char* account;
        std::int64_t winner_slot;
    };
    const std::vector<Case> cases = {
        {"ranked duel", test::ranked_duel(), "acct-0", 1},
        {"ranked duel, other side", test::ranked_duel(), "acct-1", 0},
        {"casual duel", test::casual_duel_vs_bot(), "acct-0", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case ends its match, so it needs a runtime of its own.
        AuthoritativeMatchRuntime duel(clock);
        duel.configure(c.assignment);
        // The refused call must leave no trace: the same account surrenders successfully once the
        // match is active.
        EXPECT_EQ(duel.surrender(c.account)["error"], "match_not_active");  // still waiting
        test::admit_all(duel, clock);
        duel.advance_ticks(30);
        const Json answer = duel.surrender(c.account);
        EXPECT_EQ(answer["applied"], true);
        EXPECT_EQ(answer["completed"], true);
        EXPECT_EQ(answer["result"]["reason"], "surrender");
        EXPECT_EQ(answer["result"]["winner_slot"], c.winner_slot);
        EXPECT_EQ(duel.surrender(c.account)["error"], "match_not_active");
    }
    AuthoritativeMatchRuntime league(clock);
    league.configure(test::bot_league(100));
    EXPECT_EQ(league.surrender("acct-0")["error"], "match_not_active");
}

TEST_F(RuntimeLifecycle, ClanWarNeedsAMajorityOfVotes) {
    // Four members to a team make the majority 4 / 2 + 1 = 3; two votes are only half and leave
    // the match running.
    start(test::clan_war(4));
    runtime.advance_ticks(3);
    EXPECT_EQ(runtime.surrender("acct-5"),
              Json({{"applied", true}, {"completed", false}, {"votes", 1}, {"required_votes", 3}}));
    EXPECT_EQ(runtime.surrender("acct-5")["votes"], 1);  // one vote per member
    // The count reaches 2 here, not 3, which shows that the repeated vote of acct-5 was not
    // stored.
    EXPECT_EQ(runtime.surrender("acct-6"),
              Json({{"applied", true}, {"completed", false}, {"votes", 2}, {"required_votes", 3}}));
    const Json passed = runtime.surrender("acct-4");
    EXPECT_EQ(passed["completed"], true);
    EXPECT_EQ(passed["votes"], 3);
    EXPECT_EQ(passed["result"]["reason"], "team_surrender");
    EXPECT_EQ(passed["result"]["winner_team"], 0);
    EXPECT_EQ(passed["result"]["winner_slot"], 0);
}

TEST_F(RuntimeLifecycle, ResultDigestsRecomputeIndependently) {
    start(test::casual_duel_vs_bot());
    runtime.submit_command("acct-0", test::envelope(1, 0, SimCommand::buy_peon(0).to_dict()));
    run_to(250, {"acct-0"});
    runtime.submit_command("acct-0", test::envelope(2, 250, SimCommand::trade_lumber(0).to_dict()));
    runtime.advance_ticks(5);
    runtime.surrender("acct-0");
    ASSERT_EQ(runtime.status, "completed");
    const Json& r = runtime.result;
    const MatchState& state = runtime.sim->state;
    // Both hashes are taken over the plain text, not the canonical one, and the stream is the
    // runtime's raw list. Changing the text form on either side breaks the match.
    const std::string final_hash = Digest::sha256_hex(JsonText::plain(state.to_dict()));
    const std::string stream_hash = Digest::sha256_hex(JsonText::plain(runtime.command_stream));
    EXPECT_EQ(r["final_state_hash"], final_hash);
    EXPECT_EQ(r["command_stream_hash"], stream_hash);
    // The parts are joined by colons in a fixed order, so reordering them or changing the
    // separator gives another digest.
    EXPECT_EQ(r["result_digest"], Digest::sha256_hex(runtime.match_id + ":" + final_hash + ":" + stream_hash + ":1:1"));
    // run_to stops at 250 and five more ticks follow; the surrender itself adds none.
    EXPECT_EQ(r["duration_ticks"], 255);
    EXPECT_EQ(r["player_results"], MatchSnapshot::from_state(state, true)["results"]["rows"]);
    EXPECT_EQ(r["player_results"].size(), 2u);
    EXPECT_EQ(r["service_revision"], "authoritative-match-runtime-v2");
    // The artifact hashes its normalised stream, which differs from the raw one.
    EXPECT_NE(runtime.replay["command_stream_hash"], stream_hash);
    EXPECT_EQ(runtime.replay["final_state_hash"], final_hash);
    // The end at tick 255 adds no hash of its own: the second and last one is from tick 200.
    EXPECT_EQ(runtime.tick_hashes.size(), 2u);
    EXPECT_EQ(runtime.tick_hashes[1]["tick"], 200);
    // Aborting a completed match is refused and hands back the result it already has.
    EXPECT_EQ(runtime.abort_match("late"), Json({{"aborted", false}, {"result", r}}));
}

// Every garage falls in the same tick. In a duel with a bot both teams stay
// available (a bot team always is): the match completes with no winner (-1)
// and the replay still answers. In a free-for-all nobody is left available,
// which aborts the match.
TEST_F(RuntimeLifecycle, NoSurvivorEndsWithoutAWinner) {
    start(test::casual_duel_vs_bot());
    run_to(30, {"acct-0"});
    // Only the hit points are changed; the next tick has to notice the loss, which is why the
    // duration becomes 30 + 1 = 31.
    for (BaseState& garage : runtime.sim->state.bases) garage.hp = 0;
    runtime.advance_ticks(1);
    ASSERT_EQ(runtime.status, "completed");
    EXPECT_EQ(runtime.result["reason"], "simulation_victory");
    EXPECT_EQ(runtime.result["winner_slot"], -1);
    EXPECT_EQ(runtime.result["winner_team"], -1);
    EXPECT_EQ(runtime.result["duration_ticks"], 31);
    ASSERT_FALSE(runtime.replay.empty());
    EXPECT_EQ(runtime.replay["result"], Json({{"winner_slot", -1}, {"winner_team", -1}}));
    // The garages were set by hand, so the re-run differs from the record,
    // and says so rather than crashing or running on.
    EXPECT_EQ(MatchReplayArtifact::verify_replay(runtime.replay)["error"], "match_replay_final_hash_mismatch");

    AuthoritativeMatchRuntime league(clock);
    ASSERT_TRUE(league.configure(test::bot_league(600))["configured"].get<bool>());
    // This match has no admission step: it ticks straight after configure.
    league.advance_ticks(30);
    for (BaseState& garage : league.sim->state.bases) garage.hp = 0;
    league.advance_ticks(1);
    EXPECT_EQ(league.status, "aborted");
    EXPECT_EQ(league.result["reason"], "all_teams_unavailable");
    EXPECT_TRUE(league.replay.empty());
}

// The replay is captured only from a runtime with a finished match.
TEST_F(RuntimeLifecycle, ReplayCaptureNeedsAFinishedMatch) {
    MatchReplayArtifact::Capture capture;
    EXPECT_EQ(MatchReplayArtifact::build(capture, "authoritative-match-runtime-v2"),
              Json({{"valid", false}, {"error", "replay_runtime_missing"}}));
    start(test::casual_duel_vs_bot());
    runtime.advance_ticks(5);
    // The capture holds a plain pointer, so the runtime has to outlive it. Before this line there
    // was no simulation to read, which gave the first error.
    capture.sim = runtime.sim.get();
    capture.status = runtime.status;
    EXPECT_EQ(MatchReplayArtifact::build(capture, "authoritative-match-runtime-v2")["error"], "replay_match_incomplete");
    capture.status = "completed";  // said, but the simulation is not over
    EXPECT_EQ(MatchReplayArtifact::build(capture, "authoritative-match-runtime-v2")["error"], "replay_match_incomplete");
}

TEST_F(RuntimeLifecycle, AbortBeforeTheStartAndTheTickBudget) {
    AuthoritativeMatchRuntime none(clock);
    // An unconfigured runtime answers with an error, while one that waits for players answers with
    // its status; both advance nothing.
    EXPECT_EQ(none.advance_ticks(), Json({{"advanced", 0}, {"error", "runtime_not_configured"}}));
    ASSERT_TRUE(runtime.configure(test::ranked_duel())["configured"].get<bool>());
    EXPECT_EQ(runtime.advance_ticks(), Json({{"advanced", 0}, {"status", "waiting_for_players"}}));
    const Json aborted = runtime.abort_match(std::string(100, 'z'));
    EXPECT_EQ(aborted["aborted"], true);
    // The reason is cut to 96 characters, so four of the 100 given are dropped.
    EXPECT_EQ(aborted["result"]["reason"], std::string(96, 'z'));
    EXPECT_FALSE(aborted["result"].contains("result_digest"));

    AuthoritativeMatchRuntime league(clock);
    league.configure(test::bot_league(6600));
    // One call advances at most 200 ticks however many are asked for, and a negative request
    // counts as none. Callers that need more must call again, as run_to does.
    EXPECT_EQ(league.advance_ticks(500)["advanced"], 200);
    EXPECT_EQ(league.advance_ticks(-3)["advanced"], 0);
}

}  // namespace
}  // namespace qv
