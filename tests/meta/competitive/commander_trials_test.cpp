/*
 * Follows a daily trial from sealed packet to judged receipt. A pack gives seven packets, a local
 * host plays one, build_receipt records the commands and the end state, and verify_receipt plays
 * them again and compares. The ledger then stores packets, receipts and acknowledgements in one
 * file per profile. Packets must be sealed after their last change, and the seal depends on a key
 * read from the environment, so a test that sets the key clears it again.
 */
#include "meta/competitive/commander_trials.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "core/atomic_file.hpp"
#include "core/dict.hpp"
#include "net/hosts/local_match_host.hpp"
#include "sim/match.hpp"
#include "tests/net/hosts/host_test_support.hpp"

namespace qv {
namespace {

using Trials = CommanderTrials;

// Every whole number as a real, as a document read back from a JSON writer
// that keeps no integer type would give it.
Json as_reals(const Json& value) {
    if (value.is_number_integer() || value.is_number_unsigned()) return value.get<double>();
    if (value.is_array() || value.is_object()) {
        Json out = value;
        // Going through the iterator replaces the values of an object as well as the elements of
        // an array, while member names stay as they are.
        for (auto it = out.begin(); it != out.end(); ++it) *it = as_reals(*it);
        return out;
    }
    return value;
}

// A packet changed and sealed again, as an authority would issue it.
Json resealed(Json packet, const std::function<void(Json&)>& change) {
    // The change must come before the signature, which is computed over the changed packet. In the
    // other order the seal check would refuse the packet before the check under test was reached.
    change(packet);
    packet["server_signature"] = Trials::_packet_signature(packet);
    return packet;
}

// Shortens a match so that a test can play it to the end. The tick limit is under the seal, hence
// the resealing. The offset picks a day of the pack and must lie between 0 and 6.
Json short_packet(std::int64_t max_ticks, std::int64_t offset = 0) {
    return resealed(Trials::local_seven_day_pack("guest_trials", 24000)[offset],
                    [&](Json& p) { p["config"]["max_ticks"] = max_ticks; });
}

// Plays the packet for the faction through the local host with the shared
// human script, to its end.
std::unique_ptr<LocalMatchHost> play(const Json& packet, const std::string& faction, ManualClock& clock) {
    // The faction must be one the packet allows, since config_for_packet returns an empty optional
    // for others and the result is dereferenced here unchecked. Host and script runner share the
    // caller's clock.
    auto host = std::make_unique<LocalMatchHost>(WorkerPool::shared(), clock);
    host->threaded_snapshots_enabled = false;
    host->start_match(*Trials::config_for_packet(packet, faction));
    test::play_to_end(*host, clock, test::human_script());
    return host;
}

TEST(CommanderTrialPackets, ASevenDayPackIsSealedAndRepeatable) {
    const Json pack = Trials::local_seven_day_pack("guest_abc", 24000);
    ASSERT_EQ(pack.size(), 7u);
    // The opponent changes daily and comes round every third day, so days 0, 3 and 6 meet the orc
    // bot. It sits in seat 1, leaving seat 0 to the player.
    const char* bots[] = {"orc", "dwarf", "elf", "orc", "dwarf", "elf", "orc"};
    for (std::size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(pack[i]["challenge_id"], "foundry_daily_duel:" + std::to_string(24000 + i));
        EXPECT_EQ(pack[i]["expires_day_index"], 24000 + static_cast<std::int64_t>(i) + 1);
        EXPECT_EQ(pack[i]["opponent_snapshot_id"], std::string("normal_bot_") + bots[i]);
        EXPECT_EQ(pack[i]["config"]["race_assignments"][1], bots[i]);
        EXPECT_TRUE(Trials::packet_is_valid(pack[i])["valid"].get<bool>()) << Trials::packet_is_valid(pack[i]).dump();
        // The seal must not depend on whether a number is held as 5 or 5.0, or a packet read back
        // from a file would fail.
        EXPECT_TRUE(Trials::packet_is_valid(as_reals(pack[i]))["valid"].get<bool>());
    }
    EXPECT_EQ(pack, Trials::local_seven_day_pack("guest_abc", 24000));
    // The seal and seed of the first day under the shipped key. Changing the
    // key, the seal text or the seed rule moves them, and every golden packet
    // must then be recorded again.
    EXPECT_EQ(pack[0]["server_signature"], "c0464ab51f93cc09492850fdb4dd85ec7a2f159c78986fccedb2c40245969c96");
    EXPECT_EQ(pack[0]["simulation_seed"], 1245606129);
    // Same day but another profile: the seed and the reward nonce both depend on who the pack is
    // made for.
    const Json other = Trials::local_seven_day_pack("guest_xyz", 24000);
    EXPECT_NE(other[0]["simulation_seed"], pack[0]["simulation_seed"]);
    EXPECT_NE(other[0]["reward_nonce"], pack[0]["reward_nonce"]);
}

TEST(CommanderTrialPackets, ChecksInTheirOrder) {
    const Json packet = Trials::local_seven_day_pack("guest_abc", 24000)[0];
    const auto reason = [](const Json& p) { return Trials::packet_is_valid(p)["reason"].get<std::string>(); };
    for (const char* member : {"challenge_id", "map_id", "reward_nonce", "opponent_snapshot_id", "scoring_version"}) {
        Json changed = packet;
        changed[member] = "changed";
        EXPECT_EQ(reason(changed), "packet_signature_invalid") << member;
    }
    // The seed inside the configuration is sealed too, not only the top-level members.
    Json seed = packet;
    seed["config"]["rng_seed"] = 5;
    EXPECT_EQ(reason(seed), "packet_signature_invalid");
    Json extra = packet;
    extra["format_id"] = "weekend";
    EXPECT_EQ(reason(extra), "packet_signature_invalid");
    Json ignored = packet;
    ignored["config"]["not_a_config_member"] = 1;  // the reader ignores it: same seal
    EXPECT_EQ(reason(ignored), "");
    // This packet is not sealed again, yet the version is reported and not the signature, so the
    // ruleset check runs ahead of the seal check.
    Json ruleset = packet;
    ruleset["ruleset_version"] = "2026.08.1";
    EXPECT_EQ(reason(ruleset), "ruleset_version_mismatch");
    // These three are sealed again after the change. Without that they would stop at the signature
    // and never reach the configuration checks.
    EXPECT_EQ(reason(resealed(packet, [](Json& p) { p["config"].erase("tick_rate"); })), "invalid_match_config");
    EXPECT_EQ(reason(resealed(packet, [](Json& p) { p.erase("config"); })), "missing_match_config");
    EXPECT_EQ(reason(resealed(packet, [](Json& p) { p["config"]["race_assignments"][1] = "grave_court"; })), "invalid_match_config");

    // A packet is playable on exactly one day index: active from 24000, expired from 24001.
    EXPECT_EQ(Trials::packet_is_active(packet, 24000)["valid"], true);
    EXPECT_EQ(Trials::packet_is_active(packet, 23999)["reason"], "challenge_not_active_yet");
    EXPECT_EQ(Trials::packet_is_active(packet, 24001)["reason"], "challenge_expired");
    EXPECT_FALSE(Trials::config_for_packet(packet, "grave_court").has_value());
    // The chosen faction takes seat 0 and the packet's own bot keeps seat 1.
    EXPECT_EQ(Trials::config_for_packet(packet, "dwarf")->race_assignments, (std::vector<std::string>{"dwarf", "orc"}));

    // Packets sealed under another key never pass.
    ::setenv(Trials::PACKET_KEY_ENV, "another_trial_key", 1);
    EXPECT_EQ(reason(packet), "packet_signature_invalid");
    ::unsetenv(Trials::PACKET_KEY_ENV);
    // The same packet passes again once the variable is gone, so the key is looked up at each
    // check and not kept from the first use.
    EXPECT_EQ(reason(packet), "");
}

TEST(CommanderTrialReceipts, HonestTrialsVerifyForEveryFactionAndToTheTickLimit) {
    // 400 ticks: the host ends each match by the time-limit rule, which the
    // re-simulation applies at the same tick.
    const Json packet = short_packet(400);
    for (const char* faction : {"human", "dwarf", "elf", "orc"}) {
        SCOPED_TRACE(faction);
        ManualClock clock;
        const auto host = play(packet, faction, clock);
        ASSERT_TRUE(host->is_over());
        const Json receipt = Trials::build_receipt(packet, host.get(), "guest_trials", clock);
        ASSERT_FALSE(receipt.contains("error")) << receipt.dump();
        EXPECT_EQ(receipt["faction_id"], faction);
        EXPECT_EQ(receipt["duration_ticks"], 400);
        EXPECT_FALSE(receipt["command_stream"].empty());
        // Only a win is left pending for an authority to judge; a loss or a draw stays on this
        // machine.
        EXPECT_EQ(receipt["status"], receipt["result"] == "win" ? "pending" : "local_only");
        const Json verdict = Trials::verify_receipt(receipt, packet);
        EXPECT_TRUE(verdict["accepted"].get<bool>()) << verdict.dump();
        EXPECT_EQ(verdict["final_state_hash"], receipt["final_state_hash"]);
        // Hashes, scores and claims must also agree when both documents come back with every
        // number as a real.
        const Json reread = Trials::verify_receipt(as_reals(receipt), as_reals(packet));
        EXPECT_TRUE(reread["accepted"].get<bool>()) << reread.dump();
    }
}

TEST(CommanderTrialReceipts, TamperedReceiptsAreRefusedByTheFirstFailingCheck) {
    const Json packet = short_packet(300);
    ManualClock clock;
    const auto host = play(packet, "human", clock);
    const Json receipt = Trials::build_receipt(packet, host.get(), "guest_trials", clock);
    const struct {
        const char* what;
        std::function<void(Json&)> change;
        const char* reason;
    } cases[] = {
        {"schema", [](Json& r) { r["schema"] = 2; }, "unsupported_receipt_schema"},
        {"challenge", [](Json& r) { r["challenge_id"] = "foundry_daily_duel:1"; }, "challenge_id_mismatch"},
        {"seed", [](Json& r) { r["simulation_seed"] = 7; }, "simulation_seed_mismatch"},
        {"huge seed", [](Json& r) { r["simulation_seed"] = 1e300; }, "malformed_receipt"},
        {"duration", [](Json& r) { r["duration_ticks"] = 72001; }, "duration_out_of_bounds"},
        {"stream kind", [](Json& r) { r["command_stream"] = "none"; }, "missing_command_stream"},
        {"stream hash", [](Json& r) { r["command_stream"].erase(r["command_stream"].size() - 1); },
         "command_stream_hash_mismatch"},
        {"faction", [](Json& r) { r["faction_id"] = "devil"; }, "faction_not_allowed"},
        {"no faction", [](Json& r) { r.erase("faction_id"); }, "faction_not_allowed"},
        {"other faction", [](Json& r) { r["faction_id"] = "elf"; }, "final_state_hash_mismatch"},
        {"result", [](Json& r) { r["result"] = "draw"; }, "result_mismatch"},
        {"score", [](Json& r) { r["score"]["total"] = 1; }, "score_mismatch"},
        {"score kind", [](Json& r) { r["score"] = 12; }, "malformed_receipt"},
        {"claims kind", [](Json& r) { r["claimed_rewards"] = "all"; }, "claimed_rewards_malformed"},
        {"claims", [](Json& r) { r["claimed_rewards"]["coins"] = 5; }, "claimed_reward_mismatch"},
    };
    // Each row changes one thing in a copy of an honest receipt. A seed of 1e300 fits no 64-bit
    // integer, so it is malformed and not merely a mismatch. Another faction passes the early
    // checks and is caught by the replay, whose end state differs. The stream row drops the last
    // command, so the recorded match must contain at least one.
    for (const auto& c : cases) {
        Json tampered = receipt;
        c.change(tampered);
        EXPECT_EQ(Trials::verify_receipt(tampered, packet)["reason"], c.reason) << c.what;
    }
    // A budget other than the constant claim of a win fails a won trial.
    if (receipt["result"] == "win") {
        // The packet is sealed again so that the comparison of rewards decides, and not the
        // signature.
        const Json budget = resealed(packet, [](Json& p) { p["reward_budget"]["pending_lp_win"] = 5; });
        EXPECT_EQ(Trials::verify_receipt(receipt, budget)["reason"], "claimed_reward_mismatch");
    }
}

TEST(CommanderTrialReceipts, CommandStreamRules) {
    const Json move = SimCommand::buy_peon(0).to_dict();
    // Builds a stream of equal commands that all fall on one tick. The player id is overwritten
    // after the copy, so the same command can be issued in another seat's name.
    const auto stream_of = [&](int count, std::int64_t tick, std::int64_t player = 0) {
        Json stream = Json::array();
        Json command = move;
        command["player_id"] = player;
        for (int i = 0; i < count; ++i) stream.push_back({{"tick", tick}, {"command", command}});
        return stream;
    };
    const auto reason = [](const Json& s, std::int64_t d) {
        return Trials::_validate_command_stream(s, d)["reason"].get<std::string>();
    };
    // At most 16 commands may share a tick; the 17th is refused.
    EXPECT_EQ(reason(stream_of(16, 5), 10), "");
    EXPECT_EQ(reason(stream_of(17, 5), 10), "command_rate_exceeded");
    // Ticks count from 0, so a match of 10 ticks ends with tick 9 and a command at tick 10 lies
    // outside it.
    EXPECT_EQ(reason(stream_of(1, 10), 10), "command_tick_invalid");
    // Seat 1 belongs to the bot, and a receipt may carry commands for the player's seat only.
    EXPECT_EQ(reason(stream_of(1, 3, 1), 10), "command_authority_invalid");
    EXPECT_EQ(reason(Json::array({7}), 10), "malformed_command_entry");
    // Tick 4 after tick 5 is refused even though both lie within the match: entries must be in
    // tick order.
    Json backwards = stream_of(1, 5);
    backwards.push_back(stream_of(1, 4)[0]);
    EXPECT_EQ(reason(backwards, 10), "command_tick_invalid");
    // Normalising twice changes nothing, so a stream read back from text keeps its digest.
    EXPECT_EQ(Trials::_hash_command_stream(stream_of(3, 2)), Trials::_hash_command_stream(as_reals(stream_of(3, 2))));

    const Json packet = Trials::local_seven_day_pack("guest_abc", 24000)[0];
    // Completed means that the replay ran all the ticks asked for, not that the match was decided.
    // After 240 ticks nobody has won, so the result is incomplete and the base is 2000.
    const Json empty = Trials::replay_packet(packet, Json::array(), 240);
    EXPECT_TRUE(empty["completed"].get<bool>());
    EXPECT_EQ(empty["result"], "incomplete");
    EXPECT_EQ(empty["score"]["result_base"], 2000);
    // The replay stops at tick 240 and never reaches the command at 500. Leftover commands make it
    // fail, so a stream cannot claim more than was played.
    EXPECT_EQ(Trials::replay_packet(packet, stream_of(1, 500), 240)["reason"], "unconsumed_commands");
}

// Works one won duel through by hand. It ends at tick 9000 of 36000, which earns 900 for time. The
// single unit's 333 hit points count half, rounded down to 166. The total is 10000 + 900 + 400 +
// 500 + 166 = 11966.
TEST(CommanderTrialReceipts, DuelScoreExample) {
    MatchState state;
    state.over = true;
    state.winner = 0;
    state.tick = 9000;
    state.config.max_ticks = 36000;
    BaseState own;
    own.player_id = 0;
    own.hp = 2100;
    BaseState enemy;
    enemy.player_id = 1;
    enemy.hp = 0;
    state.bases = {own, enemy};
    UnitState unit;
    unit.owner_id = 0;
    unit.hp = 333;
    state.units = {unit};
    const Json score = Trials::score_duel_state(&state, 0);
    EXPECT_EQ(score, Json({{"version", "duel_v1"}, {"result_base", 10000}, {"time_bonus", 900}, {"garage_bonus", 400},
                           {"pressure_bonus", 500}, {"army_bonus", 166}, {"total", 11966}}));
    // Without a state there is no breakdown, just a total of zero.
    EXPECT_EQ(Trials::score_duel_state(nullptr), Json({{"total", 0}}));
    // The winner field is still 0, but until the match is over it earns the undecided base and not
    // the 10000 of a win.
    state.over = false;
    EXPECT_EQ(Trials::score_duel_state(&state, 0)["result_base"], 2000);
}

class CommanderTrialLedger : public ::testing::Test {
protected:
    // The file is named after the running test, so tests do not share a ledger. One left by an
    // earlier run must go first, because load_or_create would read it back.
    void SetUp() override {
        path = ::testing::TempDir() + "trial_ledger_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".json";
        std::filesystem::remove(path);
    }
    std::string path;
    ManualClock clock;
};

TEST_F(CommanderTrialLedger, CachesTheLatestTwentyEightDays) {
    auto ledger = Trials::load_or_create(path, "guest_trials", clock);
    Json packets = Json::array();
    // The newest week goes in first: days 24028 to 24034, then back to 24000 to 24006. The ledger
    // must therefore order by day itself. Of 35 days it keeps the last 28, 24007 to 24034.
    for (int week = 4; week >= 0; --week) {
        for (const Json& p : Trials::local_seven_day_pack("guest_trials", 24000 + 7 * week)) packets.push_back(p);
    }
    const Json answer = ledger->cache_packets(packets);
    EXPECT_EQ(answer["accepted"], 35);
    ASSERT_EQ(ledger->cached_packets().size(), 28u);
    EXPECT_EQ(ledger->cached_packets().front()["active_day_index"], 24007);
    EXPECT_EQ(ledger->cached_packets().back()["active_day_index"], 24034);
    Json broken = packets[0];
    broken["map_id"] = "x";
    // With the file gone, its presence after the next call proves that the ledger is written even
    // when no packet was accepted. Neither the packet with a broken seal nor the bare number stops
    // the call.
    std::filesystem::remove(path);
    EXPECT_EQ(ledger->cache_packets(Json::array({broken, 3})),
              Json({{"applied", false}, {"accepted", 0}, {"saved", true}}));
    EXPECT_TRUE(AtomicFile::exists(path));
    EXPECT_EQ(ledger->packet_for_challenge("foundry_daily_duel:24010")["active_day_index"], 24010);
    // A reopened ledger keeps what it cached.
    EXPECT_EQ(Trials::load_or_create(path, "guest_trials", clock)->cached_packets().size(), 28u);
}

TEST_F(CommanderTrialLedger, ReceiptsAcknowledgementsAndLocalJudgement) {
    const Json packet = short_packet(300);
    ManualClock play_clock;
    const auto host = play(packet, "human", play_clock);
    Json receipt = Trials::build_receipt(packet, host.get(), "guest_trials", play_clock);
    // Judge it as a pending claim whatever the bot match gave.
    receipt["status"] = "pending";
    auto ledger = Trials::load_or_create(path, "guest_trials", clock);
    EXPECT_TRUE(ledger->snapshot()["best_trial_score"] == 0 && ledger->best_receipt().empty());
    ledger->cache_packets(Json::array({packet}));
    // The id is trimmed before it is stored, so the plain receipt that follows is recognised as a
    // duplicate and the count stays at one.
    Json spaced = receipt;
    spaced["receipt_id"] = "  " + receipt["receipt_id"].get<std::string>() + " ";
    EXPECT_TRUE(ledger->append_receipt(spaced)["applied"].get<bool>());
    EXPECT_TRUE(ledger->append_receipt(receipt)["duplicate"].get<bool>());
    EXPECT_EQ(ledger->receipts().size(), 1u);
    // This receipt repeats a stored id as well, and the foreign profile is what gets reported, so
    // ownership is checked before duplicates.
    Json stranger = receipt;
    stranger["account_or_guest_id"] = "guest_other";
    EXPECT_EQ(ledger->append_receipt(stranger)["error"], "receipt_profile_mismatch");

    const std::string id = receipt["receipt_id"];
    // Only the id is passed, so the ledger has to supply the receipt and its packet, which is why
    // the packet was cached above.
    const Json replay = ledger->replay_receipt(id);
    EXPECT_TRUE(replay["completed"].get<bool>()) << replay.dump();
    const Json judged = ledger->reconcile_receipt(id, packet);
    EXPECT_TRUE(judged["accepted"].get<bool>()) << judged.dump();
    EXPECT_EQ(judged["receipt"]["acknowledgement"]["ack_id"], "ack:" + id);
    EXPECT_TRUE(ledger->reconcile_receipt(id, packet)["duplicate"].get<bool>());
    // The local judgement has already settled this receipt under its own acknowledgement id. A
    // later refusal under another id is a conflict and leaves the stored status as it was.
    EXPECT_EQ(ledger->apply_acknowledgement({{"receipt_id", id}, {"ack_id", "server_ack:" + id}, {"accepted", false}})["error"],
              "conflicting_acknowledgement");
    EXPECT_EQ(ledger->receipts()[0]["status"], "accepted");
    EXPECT_EQ(ledger->snapshot()["verified_lp"], receipt["claimed_rewards"]["pending_lp"]);
    EXPECT_EQ(ledger->snapshot()["receipt_count"], 1);

    // Another profile's file is not read: it lies aside and the ledger starts empty.
    ::testing::internal::CaptureStderr();
    // Opening the file under another profile moves it aside, so the output capture has to start
    // before this call.
    auto other = Trials::load_or_create(path, "guest_newcomer", clock);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(other->last_error, "trial_ledger_profile_mismatch");
    EXPECT_EQ(other->last_load_error, "trial_ledger_profile_mismatch");
    EXPECT_EQ(said, "commander trials: refused " + path + " (trial_ledger_profile_mismatch), kept at " +
                        other->last_kept_path + "\n");
    // The file set aside is still readable and still names its first owner, so nothing of that
    // profile is lost.
    EXPECT_EQ(Trials::stored_profile_id(other->last_kept_path), "guest_trials");
    EXPECT_TRUE(other->receipts().empty());
    bool aside = false;
    for (const auto& entry : std::filesystem::directory_iterator(::testing::TempDir())) {
        // Searching backwards from position 0 can match only at the start of the text, so this is
        // a prefix test.
        aside = aside || entry.path().string().rfind(path + ".corrupt-", 0) == 0;
    }
    EXPECT_TRUE(aside);
}

TEST_F(CommanderTrialLedger, AcknowledgementsApplyOnce) {
    auto ledger = Trials::load_or_create(path, "guest_trials", clock);
    // A receipt made by hand, with no challenge and no command stream. Storing it needs no replay;
    // that belongs to the judging step.
    const Json receipt = {{"receipt_id", "trial_1"}, {"account_or_guest_id", "guest_trials"}, {"status", "pending"},
                          {"claimed_rewards", {{"pending_lp", 8}}}, {"score", {{"total", 12000}}}};
    ledger->append_receipt(receipt);
    EXPECT_EQ(ledger->snapshot()["pending_lp"], 8);
    const Json ack = {{"receipt_id", "trial_1"}, {"ack_id", "server_ack:trial_1"}, {"accepted", true}, {"lp_credited", 0}};
    // The first acknowledgement moves the claim from pending to verified. The same one sent again
    // is reported as a duplicate, so a repeated delivery cannot count the 8 points twice.
    EXPECT_TRUE(ledger->apply_acknowledgement(ack)["applied"].get<bool>());
    EXPECT_TRUE(ledger->apply_acknowledgement(ack)["duplicate"].get<bool>());
    EXPECT_EQ(ledger->apply_acknowledgement({{"receipt_id", "trial_9"}})["error"], "unknown_receipt");
    // The claim counts as verified, not what the authority credited.
    EXPECT_EQ(ledger->snapshot()["verified_lp"], 8);
    EXPECT_EQ(ledger->snapshot()["best_trial_score"], 12000);
    EXPECT_EQ(ledger->best_receipt()["receipt_id"], "trial_1");
}

}  // namespace
}  // namespace qv
