// Players' commands: sequenced exactly once, inside the tick window and the
// rate limit, acknowledged, and recorded for the replay within its bounds.
#include <gtest/gtest.h>

#include "core/dict.hpp"
#include "meta/records/match_replay_artifact.hpp"
#include "net/transport/match_protocol.hpp"
#include "server/authoritative_match_runtime.hpp"
#include "sim/commands.hpp"
#include "tests/server/runtime_fixture.hpp"

namespace qv {
namespace {

using test::envelope;

// Always valid for a living player, so the simulation accepts it.
Json semi_auto(std::int64_t slot) { return SimCommand::set_army_control_mode(slot, "semi_auto").to_dict(); }

// Brings a match to the active state and sends commands as its players. send stamps each command
// with the current server tick, so the tick window cannot interfere; tests that need another tick
// or a damaged envelope call submit_command themselves.
class RuntimeCommands : public ::testing::Test {
protected:
    // Every seat must be filled first, since commands are refused until the match is active. The
    // ASSERT macros return from the enclosing function, so this helper has to be void.
    void start(const Json& assignment) {
        ASSERT_TRUE(runtime.configure(assignment)["configured"].get<bool>());
        test::admit_all(runtime, clock);
        ASSERT_EQ(runtime.status, "active");
    }
    Json send(std::int64_t sequence, const Json& command, const std::string& account = "acct-0") {
        return runtime.submit_command(account, envelope(sequence, runtime.server_tick(), command));
    }

    // Declared before runtime, which is constructed from it.
    ManualClock clock{0, 1'900'000'000};
    AuthoritativeMatchRuntime runtime{clock};
};

TEST_F(RuntimeCommands, DuplicatesAndNumbersOutOfOrder) {
    start(test::casual_duel_vs_bot());
    EXPECT_EQ(send(1, semi_auto(0)),
              Json({{"accepted", true}, {"reason", ""}, {"server_tick", 0}, {"sequence", 1}}));
    // A repeat is answered with the stored acknowledgement plus a duplicate flag. Without the flag
    // it equals the entry kept under account and sequence, here "acct-0:1".
    Json repeat = send(1, semi_auto(0));
    EXPECT_EQ(repeat["duplicate"], true);
    repeat.erase("duplicate");
    EXPECT_EQ(repeat, runtime.command_acks.at("acct-0:1"));
    EXPECT_EQ(runtime.sim->pending_command_count(), 1u);  // the simulation saw it once

    EXPECT_EQ(send(0, semi_auto(0))["reason"], "sequence_missing");
    // Only the number after the last consumed one is taken: a later number
    // is refused with the expected one, and the record still expects it.
    for (const std::int64_t later : {std::int64_t{3}, std::int64_t{7}, std::int64_t{1} << 60}) {
        const Json ahead = send(later, semi_auto(0));
        EXPECT_EQ(ahead, Json({{"accepted", false}, {"reason", "sequence_out_of_order"}, {"expected_sequence", 2}}))
            << later;
    }
    EXPECT_EQ(runtime.connections.at("acct-0").last_client_sequence, 1);
    // A refusal before the simulation uses up no number: 2 is taken after it.
    EXPECT_EQ(runtime.submit_command("acct-0", envelope(2, 500, semi_auto(0)))["reason"],
              "client_tick_outside_window");
    EXPECT_EQ(send(2, semi_auto(0))["accepted"], true);
    EXPECT_EQ(send(3, semi_auto(0))["accepted"], true);
    // Numbers 1, 2 and 3 were accepted; neither the repeat nor the refusals in between left a
    // trace in the stream.
    EXPECT_EQ(runtime.command_stream.size(), 3u);

    // A command the simulation refuses consumes its number but is not recorded.
    const Json refused = send(4, SimCommand::buy_upgrade(0, "no_such_upgrade", 4).to_dict());
    EXPECT_EQ(refused["accepted"], false);
    EXPECT_EQ(refused["reason"], "unknown_upgrade");
    EXPECT_EQ(runtime.command_stream.size(), 3u);
    // The number alone decides: a different, valid command under the spent 4 is still a duplicate
    // and is not carried out.
    EXPECT_EQ(send(4, semi_auto(0))["duplicate"], true);
    EXPECT_EQ(send(6, semi_auto(0))["expected_sequence"], 5);
}

// Every attempt on behalf of acct-0 uses sequence 1, which works because none of these refusals
// spends it. The empty command_acks at the end confirms that none was stored either.
TEST_F(RuntimeCommands, EnvelopeAndAuthorityRefusals) {
    start(test::casual_duel_vs_bot());
    Json no_payload = semi_auto(0);
    no_payload.erase("payload");
    EXPECT_EQ(runtime.submit_command("acct-0", {{"sequence", 1}, {"client_tick", 0}})["reason"], "command_malformed");
    EXPECT_EQ(send(1, no_payload)["reason"], "command_malformed");
    Json deep_payload = semi_auto(0);
    // Each round wraps the payload in one more object, so it ends up 20 levels deeper than a valid
    // one.
    for (int i = 0; i < 20; ++i) deep_payload["payload"] = {{"nested", deep_payload["payload"]}};
    EXPECT_EQ(send(1, deep_payload)["reason"], "command_malformed");  // no replay could hold it
    // Slot 1 belongs to the bot, and a player may command only their own slot.
    EXPECT_EQ(send(1, semi_auto(1))["reason"], "command_authority_mismatch");
    Json other_id = envelope(1, 0, semi_auto(0));
    // The id inside the command has to agree with the envelope's sequence; here 9 meets 1.
    other_id["command"]["client_command_id"] = 9;
    EXPECT_EQ(runtime.submit_command("acct-0", other_id)["reason"], "command_sequence_mismatch");
    EXPECT_EQ(runtime.submit_command("acct-9", envelope(1, 0, semi_auto(0)))["reason"], "account_not_assigned");
    runtime.disconnect_player("acct-0");
    EXPECT_EQ(send(1, semi_auto(0))["reason"], "player_not_connected");
    EXPECT_TRUE(runtime.command_acks.empty());
}

// The client renumbers after exactly these refusals: each must leave the
// number unspent, and each must be one the client knows as such.
TEST_F(RuntimeCommands, RefusalsBeforeTheSimulationSpendNoNumberAndTheClientKnowsThem) {
    start(test::ranked_duel());
    // After this, 2 is the expected number, so every row except the two about sequence numbers
    // carries it and fails for its own reason.
    ASSERT_EQ(send(1, semi_auto(0))["accepted"], true);
    Json other_id = envelope(2, 0, semi_auto(0));
    other_id["command"]["client_command_id"] = 9;
    const std::vector<std::pair<Json, std::string>> cases = {
        {envelope(0, 0, semi_auto(0)), "sequence_missing"},
        {envelope(5, 0, semi_auto(0)), "sequence_out_of_order"},
        {envelope(2, 500, semi_auto(0)), "client_tick_outside_window"},
        {{{"sequence", 2}, {"client_tick", 0}}, "command_malformed"},
        {envelope(2, 0, semi_auto(1)), "command_authority_mismatch"},
        {other_id, "command_sequence_mismatch"},
        {envelope(2, 0, SimCommand::set_army_control_mode(0, "full_auto", 2).to_dict()),
         "full_auto_unavailable_in_ranked"},
    };
    for (const auto& [envelope_dict, reason] : cases) {
        EXPECT_EQ(runtime.submit_command("acct-0", envelope_dict)["reason"], reason);
        // Ties the two sides together: the reason the server really gave must be on the list by
        // which the client decides to reuse the number.
        EXPECT_TRUE(MatchProtocol::leaves_number_unspent(reason)) << reason;
    }
    EXPECT_EQ(runtime.connections.at("acct-0").last_client_sequence, 1);
    // For these reasons only the client's list is checked here; the server is not made to produce
    // them in this test.
    for (const char* reason : {"match_not_active", "account_not_assigned", "player_not_connected",
                               "command_rate_exceeded", "replay_tick_command_limit", "replay_command_limit",
                               "replay_size_limit"}) {
        EXPECT_TRUE(MatchProtocol::leaves_number_unspent(reason)) << reason;
    }
    // A reason of the simulation spends the number.
    EXPECT_FALSE(MatchProtocol::leaves_number_unspent("unknown_upgrade"));
    // Number 2 is still free after all the refusals above.
    EXPECT_EQ(send(2, semi_auto(0))["accepted"], true);
}

TEST_F(RuntimeCommands, TickWindow) {
    start(test::casual_duel_vs_bot());
    // Asks for the remaining ticks on each round rather than relying on one call to cover all 100,
    // and touches the player in between so that the connection counts as seen.
    while (runtime.server_tick() < 100) {
        runtime.advance_ticks(100 - runtime.server_tick());
        runtime.touch("acct-0");
    }
    std::int64_t sequence = 1;
    // At server tick 100 the window runs from 30 ticks back to 2 ahead: 70 and 102 are the last
    // values inside, 69 and 103 the first outside.
    for (const auto& [client_tick, inside] :
         std::vector<std::pair<std::int64_t, bool>>{{70, true}, {102, true}, {69, false}, {103, false}}) {
        const Json ack = runtime.submit_command("acct-0", envelope(sequence, client_tick, semi_auto(0)));
        if (inside) {
            EXPECT_EQ(ack["accepted"], true) << client_tick;
            // Only an accepted command moves the number on. Raising it after a refusal would turn
            // the next case into sequence_out_of_order.
            ++sequence;
        } else {
            EXPECT_EQ(ack["reason"], "client_tick_outside_window") << client_tick;
            EXPECT_EQ(ack["server_tick"], 100);
        }
    }
}

TEST_F(RuntimeCommands, RateLimitPerServerTick) {
    start(test::casual_duel_vs_bot());
    // Eight commands per player fit in one server tick. The ninth is refused until the tick
    // advances and the count starts again.
    for (std::int64_t s = 1; s <= 8; ++s) ASSERT_EQ(send(s, semi_auto(0))["accepted"], true);
    EXPECT_EQ(send(9, semi_auto(0))["reason"], "command_rate_exceeded");
    runtime.advance_ticks(1);
    EXPECT_EQ(send(9, semi_auto(0))["accepted"], true);  // its number stayed free
}

TEST_F(RuntimeCommands, FullAutoIsRefusedOnlyInRanked) {
    start(test::ranked_duel());
    EXPECT_EQ(send(1, SimCommand::set_army_control_mode(0, "full_auto").to_dict())["reason"],
              "full_auto_unavailable_in_ranked");
    // Sequence 1 is used again, since the refusal did not spend it. Manual control shows that only
    // full_auto is barred.
    EXPECT_EQ(send(1, SimCommand::set_army_control_mode(0, "manual").to_dict())["accepted"], true);

    ManualClock clock2{0, 1'900'000'000};
    // A separate runtime, because the fixture's one is already configured as ranked.
    AuthoritativeMatchRuntime casual(clock2);
    casual.configure(test::casual_duel_vs_bot());
    test::admit_all(casual, clock2);
    EXPECT_EQ(casual.submit_command("acct-0", envelope(1, 0, SimCommand::set_army_control_mode(0, "full_auto").to_dict()))
                  ["accepted"],
              true);
}

TEST_F(RuntimeCommands, OldestAcknowledgementsAreForgottenAfter512) {
    start(test::casual_duel_vs_bot());
    std::int64_t sequence = 0;
    while (sequence < 520) {
        // Batches of eight stay within the rate limit, so 520 commands take 65 ticks.
        for (int i = 0; i < 8 && sequence < 520; ++i) send(++sequence, semi_auto(0));
        runtime.advance_ticks(1);
        runtime.touch("acct-0");
    }
    EXPECT_EQ(runtime.command_acks.size(), 512u);
    // With 520 sent and 512 kept, acknowledgements 1 to 8 are gone. Number 1 is no longer
    // recognised as a repeat, but the order check still refuses it, so it cannot run twice.
    EXPECT_EQ(send(1, semi_auto(0))["reason"], "sequence_out_of_order");
    EXPECT_EQ(send(520, semi_auto(0))["duplicate"], true);
}

TEST_F(RuntimeCommands, NotActiveMatchesTakeNoCommands) {
    // Configured but with nobody admitted, the match is still waiting for players.
    ASSERT_TRUE(runtime.configure(test::ranked_duel())["configured"].get<bool>());
    EXPECT_EQ(send(1, semi_auto(0))["reason"], "match_not_active");
}

// Commands beyond what one replay artifact may hold are refused at intake, so
// every accepted command is in the replay.
TEST_F(RuntimeCommands, ReplayBoundsAreAppliedAtIntake) {
    start(test::casual_ffa({0, 1, 2, 3}));
    std::map<std::string, std::int64_t> sequence;
    const auto send_as = [&](std::int64_t slot) {
        const std::string account = "acct-" + std::to_string(slot);
        // The map starts an unknown account at 0, so its first command is number 1. The counter
        // moves only when the acknowledgement carries a sequence; otherwise the number is still
        // free and must be sent again.
        const Json ack = send(sequence[account] + 1, semi_auto(slot), account);
        if (ack.contains("sequence")) ++sequence[account];  // it reached the simulation
        return ack;
    };
    std::vector<std::string> reasons;
    for (std::int64_t slot = 0; slot < 4; ++slot) {
        for (int i = 0; i < 8; ++i) reasons.push_back(Dict::get_string(send_as(slot), "reason"));
    }
    // Four players send 8 each, 32 in one tick. The limit of 24 is shared by the whole match, so
    // slots 0 to 2 use it up and all 8 from slot 3 are refused.
    EXPECT_EQ(std::count(reasons.begin(), reasons.end(), ""), 24);
    EXPECT_EQ(std::count(reasons.begin(), reasons.end(), "replay_tick_command_limit"), 8);

    // Fill the artifact's byte budget.
    std::string last;
    // The bound of 1000 ticks keeps the test from running forever if the limit is never hit. Three
    // players are enough, as 3 * 8 already fills each tick's allowance.
    for (int tick = 0; tick < 1000 && last != "replay_size_limit"; ++tick) {
        runtime.advance_ticks(1);
        for (std::int64_t slot = 0; slot < 3; ++slot) {
            runtime.touch("acct-" + std::to_string(slot));
            for (int i = 0; i < 8; ++i) {
                last = Dict::get_string(send_as(slot), "reason");
                // Leaves only the inner loop; the same check after it leaves the loop over slots,
                // and the outer condition then ends the filling with last intact for the
                // assertion.
                if (last == "replay_size_limit") break;
            }
            if (last == "replay_size_limit") break;
        }
    }
    ASSERT_EQ(last, "replay_size_limit");
    // Once every human has surrendered the match completes, and the replay becomes available.
    for (std::int64_t slot = 0; slot < 4; ++slot) runtime.surrender("acct-" + std::to_string(slot));
    ASSERT_EQ(runtime.status, "completed");
    EXPECT_EQ(runtime.result["reason"], "all_humans_eliminated");
    // The streamed text is evaluated only on failure, so in a passing run take_events is first
    // called by the check further down.
    ASSERT_FALSE(runtime.replay.empty()) << JsonText::plain(runtime.take_events());
    EXPECT_EQ(runtime.replay["command_stream"].size(), runtime.command_stream.size());
    EXPECT_LE(JsonText::plain(runtime.replay).size(), std::size_t(MatchReplayArtifact::MAX_SERIALIZED_BYTES));
    // The lower bound of nine tenths shows that intake did not refuse commands long before the
    // artifact was full.
    EXPECT_GT(JsonText::plain(runtime.replay).size(), std::size_t(MatchReplayArtifact::MAX_SERIALIZED_BYTES) * 9 / 10);
    EXPECT_TRUE(runtime.take_events().empty());
    // A replay filled to its limit must still pass verification, not merely fit the size.
    EXPECT_TRUE(MatchReplayArtifact::verify_replay(runtime.replay)["verified"].get<bool>());
}

}  // namespace
}  // namespace qv
