// Replays of server matches verify by re-simulation, survive their JSON text,
// and a changed stream entry is found at the tick it changes the match.
#include <gtest/gtest.h>

#include <map>

#include "core/clock.hpp"
#include "core/digest.hpp"
#include "meta/records/match_replay_artifact.hpp"
#include "server/authoritative_match_runtime.hpp"
#include "sim/commands.hpp"
#include "tests/server/runtime_fixture.hpp"
#include "tests/support/portable_lane_kernels.hpp"

namespace qv {
namespace {

using test::envelope;

TEST(MatchReplayVerification, BotLeagueMatchEndsByTimeLimitAndVerifiesThroughJsonText) {
    AuthoritativeMatchRuntime runtime;
    ASSERT_TRUE(runtime.configure(test::bot_league(250))["configured"].get<bool>());
    while (runtime.status == "active") runtime.advance_ticks(200);
    ASSERT_EQ(runtime.status, "completed");
    EXPECT_EQ(runtime.result["reason"], "hard_resolution");
    EXPECT_EQ(runtime.result["duration_ticks"], 250);
    ASSERT_EQ(runtime.interventions.size(), 1u);
    EXPECT_EQ(runtime.interventions[0]["tick"], 250);
    EXPECT_EQ(runtime.interventions[0]["reason"], "hard_resolution");
    ASSERT_EQ(runtime.tick_hashes.size(), 2u);
    ASSERT_FALSE(runtime.replay.empty());
    // Golden: the seed from the match id, the bots, the time-limit verdict and
    // the digest rule all feed these. A change means recorded replays and
    // results no longer match; change them only with a deliberate rule change.
    EXPECT_EQ(runtime.result["final_state_hash"], "bccea5b4b2eefa3b4159dc7c3d4cf629c1f379d4d5af0f34de165169ccbb2767");
    EXPECT_EQ(runtime.result["result_digest"], "b40b3e4ad88e4b4ee2123feadf9a2b2690edaca8ba75508b8f4b0d77f22908a4");

    const Json back = MatchReplayArtifact::from_json(MatchReplayArtifact::to_json(runtime.replay));
    ASSERT_TRUE(back["valid"].get<bool>()) << back.dump();
    EXPECT_EQ(JsonText::plain(back["artifact"]), JsonText::plain(runtime.replay));
    const Json verified = MatchReplayArtifact::verify_replay(back["artifact"]);
    EXPECT_TRUE(verified["verified"].get<bool>()) << verified.dump();
    EXPECT_EQ(verified["duration_ticks"], 250);
    EXPECT_EQ(verified["actual_final_state_hash"], runtime.result["final_state_hash"]);
    EXPECT_EQ(MatchReplayArtifact::verify_replay(back["artifact"]), verified);  // the same twice
}

// A league match's many tick hashes are digested side by side: each way
// the digest can take them (every lane kernel, on any processor, and one by
// one) verifies the match, and refuses a changed hash at its own tick,
// whichever lane it lies in.
TEST(MatchReplayVerification, EveryWayOfDigestingTheChecksAnswersAlike) {
    AuthoritativeMatchRuntime runtime;
    ASSERT_TRUE(runtime.configure(test::bot_league(2400))["configured"].get<bool>());
    while (runtime.status == "active") runtime.advance_ticks(400);
    ASSERT_EQ(runtime.status, "completed");
    const Json& artifact = runtime.replay;
    const std::size_t hash_count = artifact["tick_hashes"].size();
    ASSERT_GE(hash_count, 16u);
    for (const PortableLaneKernels::Way& way : PortableLaneKernels::every_way()) {
        SCOPED_TRACE(way.name);
        const PortableLaneKernels::Using lanes(way.kernel);
        const Json good = MatchReplayArtifact::verify_replay(artifact);
        EXPECT_TRUE(good["verified"].get<bool>()) << good.value("error", "");
        EXPECT_EQ(good["actual_final_state_hash"], artifact["final_state_hash"]);
        for (const std::size_t k : {std::size_t{5}, std::size_t{13}, hash_count - 1}) {
            Json changed = artifact;
            std::string hash = artifact["tick_hashes"][k]["hash"].get<std::string>();
            hash[9] = hash[9] == 'a' ? 'b' : 'a';
            changed["tick_hashes"][k]["hash"] = hash;
            const Json found = MatchReplayArtifact::verify_replay(changed);
            EXPECT_EQ(found["error"], "match_replay_tick_hash_mismatch") << k;
            EXPECT_EQ(found["divergence_tick"], artifact["tick_hashes"][k]["tick"]) << k;
            EXPECT_EQ(found["actual_tick_hash"], artifact["tick_hashes"][k]["hash"]) << k;
        }
    }
}

// A casual duel against a bot with the person's commands at ticks 0, 150 and
// 250, ended by surrender at tick 290 (tick hashes at 100 and 200).
Json played_duel() {
    ManualClock clock{0, 1'900'000'000};
    AuthoritativeMatchRuntime runtime(clock);
    runtime.configure(test::casual_duel_vs_bot());
    test::admit_all(runtime, clock);
    const std::vector<std::pair<std::int64_t, Json>> plan = {
        {0, SimCommand::buy_peon(0).to_dict()},
        {150, SimCommand::set_army_control_mode(0, "manual").to_dict()},
        {250, SimCommand::set_army_control_mode(0, "semi_auto").to_dict()},
    };
    std::int64_t sequence = 0;
    for (const auto& [tick, command] : plan) {
        while (runtime.server_tick() < tick) {
            runtime.touch("acct-0");
            runtime.advance_ticks(std::min<std::int64_t>(50, tick - runtime.server_tick()));
        }
        EXPECT_EQ(runtime.submit_command("acct-0", envelope(++sequence, tick, command))["accepted"], true);
    }
    runtime.advance_ticks(40);
    runtime.surrender("acct-0");
    EXPECT_EQ(runtime.result["duration_ticks"], 290);
    return runtime.replay;
}

void rehash(Json& artifact) { artifact["command_stream_hash"] = Digest::plain_digest(artifact["command_stream"]); }

TEST(MatchReplayVerification, ChangedStreamEntryIsFoundAtTheNextTickHash) {
    const Json artifact = played_duel();
    ASSERT_EQ(artifact["command_stream"].size(), 3u);
    const Json good = MatchReplayArtifact::verify_replay(artifact);
    ASSERT_TRUE(good["verified"].get<bool>()) << good.dump();
    EXPECT_EQ(good["duration_ticks"], 290);
    EXPECT_EQ(good["anomaly_count"], 0);
    // Golden, as above, for a match with a person's commands in its stream.
    EXPECT_EQ(artifact["final_state_hash"], "40aea79e7d4e5cd168d59a90efe2447e4aa3afc5d2db5ef1bba78c1bb07cc0df");
    EXPECT_EQ(artifact["command_stream_hash"], "d8106201e5427d2b80a00afa83c6ff4b6b8c8567b0a5d39ebd89ec048a40d5d8");

    Json changed = artifact;
    changed["command_stream"][1]["command"]["payload"]["mode"] = "full_auto";
    EXPECT_EQ(MatchReplayArtifact::verify_replay(changed)["error"], "replay_stream_hash_mismatch");
    rehash(changed);
    const Json found = MatchReplayArtifact::verify_replay(changed);
    EXPECT_EQ(found["verified"], false);
    EXPECT_EQ(found["error"], "match_replay_tick_hash_mismatch");
    EXPECT_EQ(found["divergence_tick"], 200);
    EXPECT_EQ(found["expected_tick_hash"], artifact["tick_hashes"][1]["hash"]);
    EXPECT_EQ(found["duration_ticks"], 200);
    EXPECT_TRUE(found.contains("anomalies"));

    Json late = artifact;
    late["command_stream"][2]["tick"] = 260;  // after the last tick hash
    rehash(late);
    const Json final_only = MatchReplayArtifact::verify_replay(late);
    EXPECT_EQ(final_only["error"], "match_replay_final_hash_mismatch");
    EXPECT_NE(final_only["actual_final_state_hash"], artifact["final_state_hash"]);
    EXPECT_EQ(final_only["duration_ticks"], 290);
}

// The simulation is the same as recorded and only one recorded hash is
// changed: the verification refuses it at that hash's own tick, so no check
// is skipped however far apart the recorded ticks lie.
TEST(MatchReplayVerification, ChangedRecordedHashIsRefusedAtItsTick) {
    const Json artifact = played_duel();
    ASSERT_EQ(artifact["tick_hashes"].size(), 2u);
    const auto flipped = [](std::string hash) {
        if (hash.size() > 17) hash[17] = hash[17] == '0' ? '1' : '0';
        return hash;
    };
    for (std::size_t k = 0; k < 2; ++k) {
        Json changed = artifact;
        const std::string recorded = artifact["tick_hashes"][k]["hash"].get<std::string>();
        changed["tick_hashes"][k]["hash"] = flipped(recorded);
        const Json found = MatchReplayArtifact::verify_replay(changed);
        const std::int64_t tick = artifact["tick_hashes"][k]["tick"].get<std::int64_t>();
        EXPECT_EQ(found["error"], "match_replay_tick_hash_mismatch") << k;
        EXPECT_EQ(found["divergence_tick"], tick) << k;
        EXPECT_EQ(found["duration_ticks"], tick) << k;
        EXPECT_EQ(found["actual_tick_hash"], recorded) << k;
        EXPECT_EQ(found["expected_tick_hash"], flipped(recorded)) << k;
    }
    Json final_changed = artifact;
    final_changed["final_state_hash"] = flipped(artifact["final_state_hash"].get<std::string>());
    const Json final_found = MatchReplayArtifact::verify_replay(final_changed);
    EXPECT_EQ(final_found["error"], "match_replay_final_hash_mismatch");
    EXPECT_EQ(final_found["actual_final_state_hash"], artifact["final_state_hash"]);
    EXPECT_EQ(final_found["duration_ticks"], 290);
}

// Verifications in turns on one thread each answer as if alone: whatever
// the one before left (a mismatch that stopped early, another match's
// log), the answer of an artifact is the same in any order.
TEST(MatchReplayVerification, VerificationsInTurnsAnswerAsIfAlone) {
    const Json artifact = played_duel();
    Json early_changed = artifact;
    std::string early = artifact["tick_hashes"][0]["hash"].get<std::string>();
    early[3] = early[3] == 'a' ? 'b' : 'a';
    early_changed["tick_hashes"][0]["hash"] = early;
    Json final_changed = artifact;
    std::string last = artifact["final_state_hash"].get<std::string>();
    last[5] = last[5] == 'a' ? 'b' : 'a';
    final_changed["final_state_hash"] = last;
    const std::vector<const Json*> artifacts = {&artifact, &early_changed, &final_changed};
    std::vector<Json> alone;
    for (const Json* a : artifacts) alone.push_back(MatchReplayArtifact::verify_replay(*a));
    EXPECT_EQ(alone[0]["verified"], true);
    EXPECT_EQ(alone[1]["error"], "match_replay_tick_hash_mismatch");
    EXPECT_EQ(alone[2]["error"], "match_replay_final_hash_mismatch");
    for (const std::size_t k : {2, 0, 1, 1, 0, 2, 0}) {
        EXPECT_EQ(MatchReplayArtifact::verify_replay(*artifacts[k]), alone[k]) << k;
    }
}

// The file does not decide the work: re-simulation stops at the recorded
// duration however far "max_ticks" lies, and a match not over by then fails.
TEST(MatchReplayVerification, ReSimulationStopsAtTheRecordedDuration) {
    const Json artifact = played_duel();
    ASSERT_EQ(artifact["interventions"].size(), 1u);
    const Json never_ending_config = [&] {
        Json config = artifact["config"];
        config["max_ticks"] = 9007199254740991.0;  // 2^53 - 1
        return config;
    }();
    // Nothing ends this match: without the surrender, and with a limit no
    // match reaches (the limit is part of the state, so no tick hash holds).
    Json endless = artifact;
    endless["config"] = never_ending_config;
    endless["interventions"] = Json::array();
    endless.erase("tick_hashes");
    const Json answer = MatchReplayArtifact::verify_replay(endless);
    EXPECT_EQ(answer["error"], "match_replay_final_hash_mismatch");
    EXPECT_EQ(answer["duration_ticks"], 290);
    Json early = endless;
    early["duration_ticks"] = 150;
    early["command_stream"] = Json::array({early["command_stream"][0], early["command_stream"][1]});
    rehash(early);
    const Json short_answer = MatchReplayArtifact::verify_replay(early);
    EXPECT_EQ(short_answer["error"], "match_replay_final_hash_mismatch");
    EXPECT_EQ(short_answer["duration_ticks"], 150);
}

TEST(MatchReplayVerification, EliminationOfAGarageAlreadyDestroyedChangesNothing) {
    // A free-for-all whose second person is eliminated for silence at tick 900
    // and whose first surrenders at tick 1000, the last person to leave.
    ManualClock clock{0, 1'900'000'000};
    AuthoritativeMatchRuntime runtime(clock);
    runtime.configure(test::casual_ffa({0, 1}));
    test::admit_all(runtime, clock);
    while (runtime.server_tick() < 1000) {
        runtime.touch("acct-0");
        runtime.advance_ticks(50);
    }
    runtime.surrender("acct-0");
    const Json artifact = runtime.replay;
    ASSERT_EQ(artifact["interventions"].size(), 3u);
    ASSERT_TRUE(MatchReplayArtifact::verify_replay(artifact)["verified"].get<bool>());

    const auto with_elimination = [&](std::int64_t slot) {
        Json changed = artifact;
        changed["interventions"].insert(changed["interventions"].begin() + 1,
                                        Json{{"tick", 950}, {"eliminated_slot", slot}, {"eliminated_team", slot},
                                             {"reason", "disconnect_or_afk_forfeit"}});
        return MatchReplayArtifact::verify_replay(changed);
    };
    const Json repeated = with_elimination(1);
    EXPECT_TRUE(repeated["verified"].get<bool>()) << repeated.dump();
    EXPECT_EQ(repeated["duration_ticks"], 1000);
    const Json living = with_elimination(5);  // a standing garage: the match changes
    EXPECT_EQ(living["error"], "match_replay_tick_hash_mismatch");
    EXPECT_EQ(living["divergence_tick"], 1000);
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// People in manual control call their armies home at tick 300 and leave them
// standing for `standing_ticks`, then all surrender: the audit reports each
// released unit that neither moves nor hits for 240 ticks.
class ArmiesLeftStanding {
public:
    explicit ArmiesLeftStanding(const std::vector<std::int64_t>& humans) : _runtime(_clock) {
        _configured = _runtime.configure(test::casual_ffa(humans))["configured"].get<bool>();
        test::admit_all(_runtime, _clock);
        for (const auto& [account, record] : _runtime.connections) _accounts[record.player_slot] = account;
    }

    // The finished match's replay, or an empty document when it did not run.
    Json play(std::int64_t standing_ticks) {
        if (!_configured) return Json();
        for (const auto& [slot, account] : _accounts) {
            _send(slot, SimCommand::set_army_control_mode(slot, "manual").to_dict());
        }
        _advance(300);
        for (const auto& [slot, account] : _accounts) {
            std::vector<std::int64_t> army;
            for (const UnitState& u : _runtime.sim->state.units) {
                if (u.owner_id == slot && u.hp > 0 && !u.is_super && army.size() < SimMatch::MAX_ORDER_UNIT_IDS) {
                    army.push_back(u.id);
                }
            }
            const BaseState& home = _runtime.sim->state.bases[static_cast<std::size_t>(slot)];
            if (!army.empty()) _send(slot, SimCommand::order_units(slot, army, home.x, home.y).to_dict());
        }
        _advance(standing_ticks);
        for (const auto& [slot, account] : _accounts) {
            if (_runtime.status == "active") _runtime.surrender(account);
        }
        return _runtime.status == "completed" ? _runtime.replay : Json();
    }

private:
    void _send(std::int64_t slot, const Json& command) {
        _runtime.submit_command(_accounts[slot], envelope(++_sequence[slot], _runtime.server_tick(), command));
    }
    void _advance(std::int64_t ticks) {
        for (std::int64_t t = 0; t < ticks && _runtime.status == "active"; t += 50) {
            for (const auto& [slot, account] : _accounts) _runtime.touch(account);
            _runtime.advance_ticks(50);
        }
    }

    ManualClock _clock{0, 1'900'000'000};
    AuthoritativeMatchRuntime _runtime;
    bool _configured = false;
    std::map<std::int64_t, std::string> _accounts;
    std::map<std::int64_t, std::int64_t> _sequence;
};

TEST(MatchReplayVerification, MoreThanFiftyAnomaliesKeepTheFirstFiftyAndTheFullCount) {
    // Twelve people in manual control call their armies home at tick 300 and
    // leave them standing: the audit reports each released unit that neither
    // moves nor hits for 240 ticks, well over fifty rows in all.
    std::vector<std::int64_t> humans;
    for (std::int64_t slot = 0; slot < 12; ++slot) humans.push_back(slot);
    const Json replay = ArmiesLeftStanding(humans).play(600);
    ASSERT_FALSE(replay.is_null());

    const Json verified = MatchReplayArtifact::verify_replay(replay);
    ASSERT_TRUE(verified["verified"].get<bool>()) << verified.value("error", "");
    ASSERT_EQ(verified["anomalies"].size(), MatchReplayArtifact::MAX_CAPTURE_ANOMALIES);
    EXPECT_GT(verified["anomaly_count"].get<std::int64_t>(), MatchReplayArtifact::MAX_CAPTURE_ANOMALIES);
    // The rows kept are the first found: in tick order, from the first report on.
    std::int64_t last_tick = 0;
    for (const Json& row : verified["anomalies"]) {
        EXPECT_EQ(row["kind"], "autonomous_unit_stalled");
        EXPECT_GE(row["tick"].get<std::int64_t>(), last_tick);
        last_tick = row["tick"].get<std::int64_t>();
    }
    EXPECT_EQ(MatchReplayArtifact::verify_replay(replay), verified);  // the same twice
}

// Tick hashes are checked a batch at a time, long after the run passed
// them: a changed hash in an early batch still answers as if the run had
// stopped at its tick, with only the anomalies found before that tick.
TEST(MatchReplayVerification, AChangedHashInAnEarlyBatchAnswersWithTheAnomaliesBeforeItsTick) {
    const Json artifact = ArmiesLeftStanding({0, 1, 2, 3}).play(6600);
    ASSERT_FALSE(artifact.is_null());
    const std::size_t hash_count = artifact["tick_hashes"].size();
    // More checks (the final state's included) than one batch of 64 takes:
    // two batches, the first checked when the run is half through.
    ASSERT_GT(hash_count + 1, 64u);

    const Json good = MatchReplayArtifact::verify_replay(artifact);
    ASSERT_TRUE(good["verified"].get<bool>()) << good.value("error", "");
    const Json& rows = good["anomalies"];
    // Every anomaly kept, all found well before the first batch is checked.
    ASSERT_FALSE(rows.empty());
    ASSERT_EQ(good["anomaly_count"], static_cast<std::int64_t>(rows.size()));
    const auto rows_before = [&rows](std::int64_t tick) {
        std::size_t n = 0;
        while (n < rows.size() && rows[n]["tick"].get<std::int64_t>() < tick) ++n;
        return n;
    };
    const auto tick_of = [&artifact](std::size_t k) { return artifact["tick_hashes"][k]["tick"].get<std::int64_t>(); };
    // The last hash before the first anomaly (the rows the run found past it
    // are dropped), the first after the last one, and the last hash of all.
    std::size_t before_first = 0;
    while (before_first + 1 < hash_count && tick_of(before_first + 1) <= rows[0]["tick"].get<std::int64_t>()) {
        ++before_first;
    }
    ASSERT_EQ(rows_before(tick_of(before_first)), 0u);
    std::size_t after_last = before_first;
    while (after_last < hash_count && rows_before(tick_of(after_last)) < rows.size()) ++after_last;
    ASSERT_LT(after_last, (hash_count + 1) / 2);  // both in the first batch
    for (const std::size_t k : {before_first, after_last, hash_count - 1}) {
        Json changed = artifact;
        std::string hash = artifact["tick_hashes"][k]["hash"].get<std::string>();
        hash[3] = hash[3] == 'a' ? 'b' : 'a';
        changed["tick_hashes"][k]["hash"] = hash;
        const Json found = MatchReplayArtifact::verify_replay(changed);
        const std::int64_t tick = tick_of(k);
        EXPECT_EQ(found["error"], "match_replay_tick_hash_mismatch") << k;
        EXPECT_EQ(found["divergence_tick"], tick) << k;
        EXPECT_EQ(found["duration_ticks"], tick) << k;
        EXPECT_EQ(found["actual_tick_hash"], artifact["tick_hashes"][k]["hash"]) << k;
        const std::size_t before = rows_before(tick);
        EXPECT_EQ(found["anomaly_count"], static_cast<std::int64_t>(before)) << k;
        const Json kept(std::vector<Json>(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(before)));
        EXPECT_EQ(found["anomalies"], kept) << k;
    }
}

// The runtime digests its tick hashes a batch at a time. By every way of
// digesting, its hashes are the states' own, taken as each tick ran: in a
// match that settles a batch while it runs and ends with a part batch, and in
// one aborted with checks still waiting.
TEST(MatchReplayVerification, RuntimeTickHashesAreEachTicksOwnByEveryWay) {
    constexpr std::int64_t INTERVAL = AuthoritativeMatchRuntime::TICK_HASH_INTERVAL;
    constexpr std::size_t BATCH = AuthoritativeMatchRuntime::TICK_HASH_BATCH;
    const std::int64_t ticks = INTERVAL * (std::int64_t(BATCH) + 1) + 50;
    for (const PortableLaneKernels::Way& way : PortableLaneKernels::every_way()) {
        SCOPED_TRACE(way.name);
        const PortableLaneKernels::Using lanes(way.kernel);
        for (const std::int64_t abort_at : {std::int64_t{-1}, 3 * INTERVAL + 50}) {
            SCOPED_TRACE(abort_at);
            AuthoritativeMatchRuntime runtime;
            runtime.tick_hash_batch_size = BATCH;
            ASSERT_TRUE(runtime.configure(test::bot_league(ticks))["configured"].get<bool>());
            Json taken = Json::array();
            std::size_t joined_while_running = 0;
            while (runtime.status == "active" && runtime.server_tick() != abort_at) {
                runtime.run_ticks(INTERVAL / 2);
                const std::int64_t tick = runtime.server_tick();
                if (tick % INTERVAL == 0) taken.push_back({{"tick", tick}, {"hash", runtime.sim->state.state_hash()}});
                if (runtime.status == "active") joined_while_running = runtime.tick_hashes.size();
            }
            if (abort_at >= 0) runtime.abort_match("operator_stop");
            EXPECT_EQ(taken.size(), abort_at >= 0 ? 3u : BATCH + 1);
            EXPECT_EQ(runtime.tick_hashes, taken);
            // A whole batch joins while the match runs, not only at its end.
            if (abort_at < 0) {
                EXPECT_EQ(joined_while_running, BATCH);
            }
        }
    }
}

}  // namespace
}  // namespace qv
