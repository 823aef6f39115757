// Commander-trial receipts judged by the local competitive service: real
// receipts replayed against their packets, and receipts of won trials judged
// by a stand-in verifier so that the League Points rules can be walked.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/dict.hpp"
#include "meta/competitive/commander_trials.hpp"
#include "net/hosts/local_match_host.hpp"
#include "tests/meta/competitive/competitive_backend_fixture.hpp"
#include "tests/net/hosts/host_test_support.hpp"

namespace qv {
namespace {

using Trials = CommanderTrials;
using test::T0;

constexpr std::int64_t FIRST_DAY = 24003;  // 24003 to 24009 share the week index 3429

// The pack's packet of a day from FIRST_DAY - 3 on, cut short to 300 ticks
// and sealed again, as an authority would issue it.
Json short_packet(std::int64_t day) {
    Json packet = Trials::local_seven_day_pack("trial_player", FIRST_DAY - 3)[day - (FIRST_DAY - 3)];
    packet["config"]["max_ticks"] = 300;
    packet["server_signature"] = Trials::_packet_signature(packet);
    return packet;
}

// A real receipt: the packet played to its end by the scripted human.
Json played_receipt(const Json& packet, const std::string& account) {
    ManualClock clock(0, T0);
    LocalMatchHost host(WorkerPool::shared(), clock);
    host.threaded_snapshots_enabled = false;
    host.start_match(*Trials::config_for_packet(packet, "human"));
    test::play_to_end(host, clock, test::human_script());
    return Trials::build_receipt(packet, &host, account, clock);
}

// A receipt of a won trial, judged only by the fixture's stand-in verifier.
Json won_receipt(const std::string& id, const Json& packet, const std::string& account, std::int64_t score = 9000,
                 std::int64_t duration = 1200) {
    return test::won_trial_receipt(id, packet["challenge_id"], account, score, duration);
}

class TrialIngestion : public test::CompetitiveFixture {
protected:
    void SetUp() override {
        add("trial_player");
        add("other_player");
        service.trial_receipt_verifier = &test::stand_in_trial_verifier;
    }
    Json ingest(const Json& receipts, const Json& packets) {
        return service.ingest_trial_receipts("trial_player", receipts, packets);
    }
    Json ack_of(const Json& answer, std::size_t i) { return answer["acknowledgements"][i]; }
    // Replaces the service by one stored in a scratch folder, with the trial
    // player's account; the path of its document.
    std::string use_stored_service(const std::string& name) {
        const std::string path = (test::scratch_dir(name) / CompetitiveBackendMock::FILE_NAME).string();
        service = CompetitiveBackendMock::load_or_create(path, clock);
        service.trial_receipt_verifier = &test::stand_in_trial_verifier;
        add("trial_player");
        return path;
    }
};

TEST_F(TrialIngestion, WeeklyCapOfThreeCreditsPerTrialWeek) {
    // Four trials of week 3429, one of week 3428 (day 24002) and one of 3430.
    Json packets = Json::array();
    Json receipts = Json::array();
    for (std::int64_t day : {24003, 24004, 24005, 24006, 24002}) {
        packets.push_back(short_packet(day));
        receipts.push_back(won_receipt(test::id_of("r", day), packets.back(), "trial_player"));
    }
    Json later = short_packet(24006);
    later["challenge_id"] = "foundry_daily_duel:24010";
    later["active_day_index"] = 24010;
    packets.push_back(later);
    receipts.push_back(won_receipt("r24010", later, "trial_player"));

    const Json answer = ingest(receipts, packets);
    ASSERT_TRUE(answer["applied"].get<bool>()) << answer.dump();
    EXPECT_EQ(answer["applied_count"], 6);
    const char* reasons[] = {"accepted_trial_entry_lp", "accepted_trial_entry_lp", "accepted_trial_entry_lp",
                             "accepted_without_lp_cap_or_rank", "accepted_trial_entry_lp", "accepted_trial_entry_lp"};
    const std::int64_t credited[] = {8, 8, 8, 0, 8, 8};
    for (std::size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const Json ack = ack_of(answer, i);
        EXPECT_TRUE(ack["accepted"].get<bool>());
        EXPECT_EQ(ack["reason"], reasons[i]);
        EXPECT_EQ(ack["lp_credited"], credited[i]);
        EXPECT_EQ(ack["ack_id"], "server_ack:" + receipts[i]["receipt_id"].get<std::string>());
        EXPECT_EQ(ack["verified_at_unix"], T0);
    }
    const Json profile = duel_profile("trial_player");
    EXPECT_EQ(profile["league_points"], 40);
    EXPECT_EQ(profile["trial_credits_by_week"], (Json{{"3428", 1}, {"3429", 3}, {"3430", 1}}));
    // Only League Points and the division move.
    EXPECT_EQ(profile["peak_league_points"], 0);
    EXPECT_EQ(profile["placement_matches"], 0);
    EXPECT_DOUBLE_EQ(profile["hidden_mmr"].get<double>(), 1500.0);

    // The counter rides through a rollover with the profile.
    service.rollover_season("season_two", "roll_1", T0 + 10);
    EXPECT_EQ(duel_profile("trial_player")["trial_credits_by_week"]["3429"], 3);
}

TEST_F(TrialIngestion, DivisionsAboveGoldAndEmptyClaimsEarnNothing) {
    const Json packet = short_packet(24003);
    put_duel_profile("trial_player", {{"league_points", 2150}, {"division", "diamond"}, {"peak_division", "diamond"}});
    Json ack = ack_of(ingest(Json::array({won_receipt("diamond", packet, "trial_player")}), Json::array({packet})), 0);
    EXPECT_EQ(ack["reason"], "accepted_without_lp_cap_or_rank");
    EXPECT_EQ(duel_profile("trial_player")["league_points"], 2150);

    // Silver, five below gold: eight more end three into gold.
    put_duel_profile("other_player",
                     {{"league_points", 1595}, {"peak_league_points", 1595}, {"division", "silver"},
                      {"peak_division", "silver"}, {"reached_score_at_unix", 77}});
    Json receipt = won_receipt("silver", packet, "other_player");
    ack = ack_of(service.ingest_trial_receipts("other_player", Json::array({receipt}), Json::array({packet})), 0);
    EXPECT_EQ(ack["lp_credited"], 8);
    Json profile = duel_profile("other_player");
    EXPECT_EQ(profile["league_points"], 1603);
    EXPECT_EQ(profile["division"], "gold");
    EXPECT_EQ(profile["peak_division"], "gold");
    EXPECT_EQ(profile["peak_league_points"], 1595);
    EXPECT_EQ(profile["reached_score_at_unix"], 77);

    // A verified trial that claims nothing leaves the week's counter alone.
    const Json other_day = short_packet(24004);
    receipt = won_receipt("lost", other_day, "other_player");
    receipt["claimed_rewards"]["pending_lp"] = 0;
    ack = ack_of(service.ingest_trial_receipts("other_player", Json::array({receipt}), Json::array({other_day})), 0);
    EXPECT_EQ(ack["reason"], "accepted_without_lp_cap_or_rank");
    EXPECT_EQ(duel_profile("other_player")["trial_credits_by_week"], (Json{{"3429", 1}}));
}

TEST_F(TrialIngestion, RefusalsRepeatsAndOneAcceptanceATrial) {
    const Json packet = short_packet(24003);
    const Json packets = Json::array({"not a packet", packet});
    Json forged = won_receipt("forged", packet, "trial_player");
    forged["honest"] = false;
    Json stranger = won_receipt("stranger", packet, "other_player");
    stranger["challenge_id"] = "foundry_daily_duel:1";  // no packet either: the account decides
    Json orphan = won_receipt("orphan", packet, "trial_player");
    orphan["challenge_id"] = "foundry_daily_duel:2";
    const Json batch = Json::array({forged, 17, stranger, orphan, won_receipt("good", packet, "trial_player"),
                                    won_receipt("again", packet, "trial_player"),
                                    won_receipt("good", packet, "trial_player")});
    const Json answer = ingest(batch, packets);
    ASSERT_EQ(answer["acknowledgements"].size(), 6u) << answer.dump();
    // The stranger's and the orphan's refusals are answered, not recorded.
    EXPECT_EQ(answer["applied_count"], 3);
    EXPECT_EQ(ack_of(answer, 0)["reason"], "final_state_hash_mismatch");
    EXPECT_EQ(ack_of(answer, 1)["reason"], "receipt_account_mismatch");
    EXPECT_EQ(ack_of(answer, 2)["reason"], "challenge_packet_missing");
    EXPECT_EQ(ack_of(answer, 3)["reason"], "accepted_trial_entry_lp");
    EXPECT_EQ(ack_of(answer, 4)["reason"], "challenge_already_submitted");
    EXPECT_FALSE(ack_of(answer, 4)["accepted"].get<bool>());
    EXPECT_TRUE(ack_of(answer, 5)["duplicate"].get<bool>());
    EXPECT_EQ(ack_of(answer, 5)["reason"], "accepted_trial_entry_lp");

    const Json results = service.document()["match_results"];
    EXPECT_EQ(results.size(), 3u);
    EXPECT_FALSE(results.contains("trial:stranger"));
    EXPECT_FALSE(results.contains("trial:orphan"));
    EXPECT_EQ(results["trial:again"],
              (Json{{"kind", "commander_trial_receipt"}, {"account_id", "trial_player"},
                    {"challenge_id", packet["challenge_id"]}, {"acknowledgement", ack_of(answer, 4)}}));
    const Json& good = results["trial:good"];
    EXPECT_EQ(good["season_id"], service.active_season_id);
    EXPECT_EQ(good["score_total"], 9000);
    EXPECT_EQ(good["duration_ticks"], 1200);
    EXPECT_EQ(good["faction_id"], "dwarf");

    // A rejected receipt sent again, mended, under its id: the stored rejection.
    forged["honest"] = true;
    clock.advance_ms(5000);
    const Json resent = ingest(Json::array({forged}), packets);
    EXPECT_FALSE(resent["applied"].get<bool>());
    EXPECT_EQ(ack_of(resent, 0)["reason"], "final_state_hash_mismatch");
    EXPECT_EQ(ack_of(resent, 0)["verified_at_unix"], T0);

    EXPECT_EQ(ingest(Json::array(), Json::array()),
              (Json{{"applied", false}, {"applied_count", 0}, {"acknowledgements", Json::array()}, {"saved", true}}));
    EXPECT_EQ(service.ingest_trial_receipts("ghost", batch, packets),
              (Json{{"applied", false}, {"error", "unknown_account"}}));
}

TEST_F(TrialIngestion, AMisdirectedOrPacketlessReceiptIsStillJudgedForItsOwner) {
    const std::string path = use_stored_service("trial_misdirected");
    add("other_player");
    const Json packet = short_packet(24003);
    const Json receipt = won_receipt("owned", packet, "trial_player");
    const Json second = won_receipt("second", short_packet(24004), "trial_player");

    // Under another account, and then without its packet: answered, nothing
    // stored and nothing written.
    std::filesystem::remove(path);
    Json answer = service.ingest_trial_receipts("other_player", Json::array({receipt}), Json::array({packet}));
    EXPECT_EQ(ack_of(answer, 0)["reason"], "receipt_account_mismatch");
    EXPECT_FALSE(answer["applied"].get<bool>());
    answer = ingest(Json::array({receipt, second}), Json::array());
    EXPECT_EQ(ack_of(answer, 0)["reason"], "challenge_packet_missing");
    EXPECT_EQ(ack_of(answer, 1)["reason"], "challenge_packet_missing");
    EXPECT_FALSE(answer["applied"].get<bool>());
    EXPECT_TRUE(answer["saved"].get<bool>());
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(service.document()["match_results"].empty());

    // Its owner with its packet: judged afresh and credited.
    answer = ingest(Json::array({receipt}), Json::array({packet}));
    EXPECT_TRUE(ack_of(answer, 0)["accepted"].get<bool>()) << answer.dump();
    EXPECT_EQ(ack_of(answer, 0)["lp_credited"], 8);
    EXPECT_FALSE(ack_of(answer, 0).contains("duplicate"));
    EXPECT_TRUE(std::filesystem::exists(path));
    // Once the trial is accepted, another receipt of it without a packet is
    // the permanent "already submitted", not a packet refusal.
    answer = ingest(Json::array({won_receipt("late", packet, "trial_player")}), Json::array());
    EXPECT_EQ(ack_of(answer, 0)["reason"], "challenge_already_submitted");
    EXPECT_EQ(answer["applied_count"], 1);
}

TEST_F(TrialIngestion, RecordsFeedRecapsExportAndDeletionAndARepeatWritesNothing) {
    const std::string path = use_stored_service("trial_ingestion");
    const Json packets = Json::array({short_packet(24003), short_packet(24004)});
    const Json batch = Json::array({won_receipt("first", packets[0], "trial_player", 9000, 1500),
                                    won_receipt("second", packets[1], "trial_player", 9400, 1300)});
    EXPECT_TRUE(ingest(batch, packets)["saved"].get<bool>());

    // The same batch again: every answer a duplicate, and no write.
    std::filesystem::remove(path);
    const Json repeat = ingest(batch, packets);
    EXPECT_FALSE(repeat["applied"].get<bool>());
    EXPECT_EQ(repeat["applied_count"], 0);
    EXPECT_TRUE(repeat["saved"].get<bool>());
    EXPECT_TRUE(repeat["acknowledgements"][1]["duplicate"].get<bool>());
    EXPECT_FALSE(std::filesystem::exists(path));
    ASSERT_TRUE(service.save());
    service = CompetitiveBackendMock::load_or_create(path, clock);
    EXPECT_TRUE(ingest(batch, packets)["acknowledgements"][0]["duplicate"].get<bool>());

    const Json exported = service.account_data_export("trial_player")["match_results"];
    ASSERT_EQ(exported.size(), 2u);
    EXPECT_EQ(exported[0], (Json{{"record_id", "trial:first"}, {"kind", "commander_trial_receipt"},
                                 {"challenge_id", packets[0]["challenge_id"]},
                                 {"acknowledgement", service.document()["match_results"]["trial:first"]["acknowledgement"]}}));

    service.rollover_season("season_two", "roll_1", T0 + 10);
    const Json recap = service.season_recap_history("trial_player")[0];
    EXPECT_EQ(recap["best_trial_score"], 9400);
    EXPECT_EQ(recap["best_trial_duration_ticks"], 1300);

    EXPECT_TRUE(service.delete_account("trial_player", "erase_1")["applied"].get<bool>());
    EXPECT_TRUE(service.document()["match_results"].empty());
}

TEST(TrialIngestionReplay, RealReceiptsAreReplayedAgainstTheirPackets) {
    ManualClock clock(0, T0);
    CompetitiveBackendMock service("", clock);
    service.create_guest("device:trial_player", "trial_player");
    const Json packet = short_packet(24003);
    const Json receipt = played_receipt(packet, "trial_player");
    ASSERT_FALSE(receipt.contains("error")) << receipt.dump();
    Json tampered = played_receipt(short_packet(24004), "trial_player");
    tampered["command_stream"] = Json::array();
    const Json answer = service.ingest_trial_receipts("trial_player", Json::array({tampered, receipt}),
                                                      Json::array({packet, short_packet(24004)}));
    EXPECT_EQ(answer["acknowledgements"][0]["reason"], "command_stream_hash_mismatch");
    EXPECT_FALSE(answer["acknowledgements"][0]["accepted"].get<bool>());
    // The scripted human loses this short trial: accepted, nothing to credit.
    const Json& ack = answer["acknowledgements"][1];
    EXPECT_TRUE(ack["accepted"].get<bool>()) << answer.dump();
    EXPECT_EQ(ack["reason"], receipt["result"] == "win" ? "accepted_trial_entry_lp" : "accepted_without_lp_cap_or_rank");
    EXPECT_EQ(service.document()["match_results"]["trial:" + receipt["receipt_id"].get<std::string>()]["score_total"],
              receipt["score"]["total"]);
}

}  // namespace
}  // namespace qv
