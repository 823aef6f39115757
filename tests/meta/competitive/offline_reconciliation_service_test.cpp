// Offline reconciliation against the local competitive service: whole-batch
// refusals and budgets, the preflight at its boundaries, ordering, repeats,
// operator reviews, signed acknowledgements and the stored document. Receipts
// of won trials are judged by a stand-in verifier that accepts those marked
// "honest"; the re-simulation itself is covered by the trial tests.
#include "meta/competitive/offline_reconciliation_service.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/dict.hpp"
#include "meta/competitive/commander_trials.hpp"
#include "tests/meta/competitive/competitive_backend_fixture.hpp"

namespace qv {
namespace {

using Recon = OfflineReconciliationService;
using test::DAY;

constexpr std::int64_t TRIAL_DAY = 24003;
// Early on the trial's own day: a receipt made six hours later is still
// inside the trial's window.
constexpr std::int64_t TRUSTED = TRIAL_DAY * DAY + 1000;
constexpr const char* PLAYER = "recon_player";
constexpr const char* DEVICE = "device:recon_player";

Json packet_of(std::int64_t day) {
    return CommanderTrials::local_seven_day_pack(PLAYER, TRIAL_DAY)[day - TRIAL_DAY];
}

Json receipt_of(const std::string& id, std::int64_t created, std::int64_t day = TRIAL_DAY,
                const std::string& account = PLAYER) {
    Json receipt = test::won_trial_receipt(id, packet_of(day)["challenge_id"], account);
    receipt["created_at_unix"] = created;
    return receipt;
}

Json context_at(std::int64_t trusted = TRUSTED, const std::string& device = DEVICE) {
    return {{"trusted_server_unix", trusted}, {"device_install_id", device}};
}

Json receipts_n(int count, std::int64_t created = TRUSTED) {
    Json batch = Json::array();
    for (int i = 0; i < count; ++i) batch.push_back(receipt_of(test::id_of("bulk_", i), created));
    return batch;
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The trial day's rate buckets of the player and its device.
const std::string ACCOUNT_BUCKET = test::id_of("account:recon_player:", TRIAL_DAY);
const std::string DEVICE_BUCKET = test::id_of("device:device:recon_player:", TRIAL_DAY);

class Reconciliation : public test::CompetitiveFixture {
protected:
    Recon recon{"", clock};
    const Json packets = Json::array({packet_of(TRIAL_DAY), packet_of(TRIAL_DAY + 1)});

    void SetUp() override {
        add(PLAYER);
        add("other_player");
        service.trial_receipt_verifier = &test::stand_in_trial_verifier;
    }
    Json reconcile(const Json& receipts, const Json& context = context_at()) {
        return recon.reconcile_batch(&service, PLAYER, receipts, packets, context);
    }
    std::int64_t counter(const std::string& key) const { return Dict::get_int(recon.rate_counters, key, -1); }
};

TEST_F(Reconciliation, BatchesRefusedWholeChangeNothing) {
    Json no_time = context_at(0);
    no_time["trusted_server_day_index"] = TRIAL_DAY;
    Json negative_day = context_at();
    negative_day["trusted_server_day_index"] = -1;
    Json as_text = context_at();
    as_text["trusted_server_unix"] = "1800000000";
    Json huge = context_at();
    huge["trusted_server_unix"] = 1e300;
    struct Case {
        const char* name;
        CompetitiveBackendMock* backend;
        std::string account;
        Json receipts;
        Json context;
        const char* error;
    };
    const Case cases[] = {
        {"no backend", nullptr, PLAYER, receipts_n(1), context_at(), "unknown_account"},
        {"unknown account", &service, "ghost", receipts_n(1), context_at(), "unknown_account"},
        {"65 receipts", &service, PLAYER, receipts_n(65), context_at(), "receipt_batch_too_large"},
        {"no trusted time", &service, PLAYER, receipts_n(1), no_time, "trusted_server_time_required"},
        {"negative day", &service, PLAYER, receipts_n(1), negative_day, "trusted_server_time_required"},
        {"time as text", &service, PLAYER, receipts_n(1), as_text, "trusted_server_time_required"},
        {"time out of range", &service, PLAYER, receipts_n(1), huge, "trusted_server_time_required"},
        {"no device", &service, PLAYER, receipts_n(1), context_at(TRUSTED, "  "), "device_session_not_bound_to_account"},
        {"another device", &service, PLAYER, receipts_n(1), context_at(TRUSTED, "device:other_player"),
         "device_session_not_bound_to_account"},
    };
    const auto dir = test::scratch_dir("recon_refused");
    recon.storage_path = (dir / "reconciliation.json").string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(recon.reconcile_batch(c.backend, c.account, c.receipts, packets, c.context),
                  (Json{{"applied", false}, {"error", c.error}}));
    }
    EXPECT_EQ(recon.document(), Recon("").document());
    EXPECT_FALSE(std::filesystem::exists(recon.storage_path));

    // 64 is taken, and blanks around a bound device id do not matter.
    const Json answer = reconcile(receipts_n(64), context_at(TRUSTED, "  device:recon_player\t"));
    EXPECT_EQ(answer["applied_count"], 64) << answer.dump().substr(0, 400);
    // One trial: the first is accepted, the others are already submitted.
    EXPECT_EQ(answer["accepted_count"], 1);
    EXPECT_EQ(answer["rejected_count"], 63);
    EXPECT_TRUE(answer["saved"].get<bool>());
    EXPECT_TRUE(std::filesystem::exists(recon.storage_path));
}

TEST_F(Reconciliation, DailyBudgetsChargeEveryEntry) {
    // Ten entries, three of them repeats of the first batch and one not a
    // record: all ten are charged.
    const Json first = receipts_n(3);
    reconcile(first);
    Json ten = first;
    ten.push_back("not a receipt");
    for (int i = 0; i < 6; ++i) ten.push_back(receipt_of(test::id_of("fresh_", i), TRUSTED));
    const Json answer = reconcile(ten);
    EXPECT_EQ(answer["applied_count"], 6);
    EXPECT_EQ(answer["acknowledgements"].size(), 9u);
    EXPECT_EQ(counter(ACCOUNT_BUCKET), 13);
    EXPECT_EQ(counter(DEVICE_BUCKET), 13);

    // The account's 96 a trusted day: a batch past it is refused whole and
    // leaves the counters as they were.
    EXPECT_EQ(reconcile(receipts_n(64))["applied_count"], 61);  // three repeats
    EXPECT_EQ(reconcile(receipts_n(20))["error"], "account_receipt_rate_limited");
    EXPECT_EQ(counter(ACCOUNT_BUCKET), 77);
    EXPECT_EQ(counter(DEVICE_BUCKET), 77);
    EXPECT_TRUE(reconcile(receipts_n(19)).contains("applied_count"));
    // The next trusted day has budgets of its own.
    EXPECT_FALSE(reconcile(receipts_n(20), context_at(TRUSTED + DAY)).contains("error"));
    EXPECT_EQ(recon.audit_snapshot()["rate_bucket_count"], 4);
}

TEST_F(Reconciliation, TwoFullBatchesOnOneDayAndASharedDevice) {
    EXPECT_EQ(reconcile(receipts_n(64))["applied_count"], 64);
    EXPECT_EQ(reconcile(receipts_n(64))["error"], "account_receipt_rate_limited");
    EXPECT_EQ(counter(ACCOUNT_BUCKET), 64);
    EXPECT_EQ(counter(DEVICE_BUCKET), 64);

    // The device is also bound to another account: its 128 cap both.
    Json doc = service.document();
    doc["accounts"]["other_player"]["guest_links"].push_back(DEVICE);
    reload_with(doc);
    service.trial_receipt_verifier = &test::stand_in_trial_verifier;
    Json other = Json::array();
    for (int i = 0; i < 65; ++i) other.push_back(receipt_of(test::id_of("o_", i), TRUSTED, TRIAL_DAY, "other_player"));
    EXPECT_EQ(recon.reconcile_batch(&service, "other_player", other, packets, context_at())["error"],
              "receipt_batch_too_large");
    other.erase(other.size() - 1);
    EXPECT_EQ(recon.reconcile_batch(&service, "other_player", other, packets, context_at())["applied_count"], 64);
    const Json one_more = Json::array({receipt_of("o_last", TRUSTED, TRIAL_DAY, "other_player")});
    EXPECT_EQ(recon.reconcile_batch(&service, "other_player", one_more, packets, context_at())["error"],
              "device_receipt_rate_limited");
    EXPECT_EQ(counter(DEVICE_BUCKET), 128);
    EXPECT_EQ(counter(test::id_of("account:other_player:", TRIAL_DAY)), 64);
}

TEST_F(Reconciliation, PreflightAtItsBoundaries) {
    const std::int64_t expires = TRIAL_DAY + 1;
    Json tampered = packet_of(TRIAL_DAY);
    tampered["reward_budget"] = "more";
    Json other_ruleset = packet_of(TRIAL_DAY);
    other_ruleset["ruleset_version"] = "2020.01.1";
    struct Case {
        const char* name;
        std::int64_t created;            // the receipt's device time; 0 leaves it out
        std::int64_t trusted;            // trusted unix seconds
        std::int64_t trusted_day;        // given day index, -1 for none
        std::string account;
        Json packet;                     // null: none in the batch
        bool sealed;                     // a valid packet, sealed again for the row's own trial
        std::string integrity;
        const char* disposition;
        const char* reason;
    };
    const Json packet = packet_of(TRIAL_DAY);
    const std::int64_t skew = Recon::MAX_FUTURE_CLOCK_SKEW_SECONDS;
    const Case cases[] = {
        {"verified", TRUSTED - 60, TRUSTED, -1, PLAYER, packet, true, "", "accepted", "accepted_trial_entry_lp"},
        {"other account", TRUSTED, TRUSTED, -1, "other_player", packet, true, "", "rejected", "receipt_account_mismatch"},
        {"no packet", TRUSTED, TRUSTED, -1, PLAYER, Json(), false, "", "rejected", "challenge_packet_missing"},
        {"tampered packet", TRUSTED, TRUSTED, -1, PLAYER, tampered, false, "", "rejected", "packet_signature_invalid"},
        {"other ruleset", TRUSTED, TRUSTED, -1, PLAYER, other_ruleset, false, "", "rejected", "ruleset_version_mismatch"},
        {"grace: 7 days after expiry", TRUSTED, TRUSTED, expires + 7, PLAYER, packet, true, "", "accepted",
         "accepted_trial_entry_lp"},
        {"grace: 8 days after expiry", TRUSTED, TRUSTED, expires + 8, PLAYER, packet, true, "", "rejected",
         "challenge_receipt_obsolete"},
        {"grace from the trusted time", TRUSTED, (expires + 8) * DAY, -1, PLAYER, packet, true, "", "rejected",
         "challenge_receipt_obsolete"},
        {"no device time", 0, TRUSTED, -1, PLAYER, packet, true, "", "quarantined", "device_time_missing"},
        {"six hours ahead", TRUSTED + skew, TRUSTED, -1, PLAYER, packet, true, "", "accepted", "accepted_trial_entry_lp"},
        {"six hours and a second", TRUSTED + skew + 1, TRUSTED, -1, PLAYER, packet, true, "", "quarantined",
         "device_time_ahead_of_trusted_server"},
        {"before the trial's day", TRIAL_DAY * DAY - 1, TRUSTED, -1, PLAYER, packet, true, "", "quarantined",
         "device_time_outside_challenge_window"},
        {"on the expiry day", expires * DAY, expires * DAY, -1, PLAYER, packet, true, "", "quarantined",
         "device_time_outside_challenge_window"},
        {"high integrity risk", TRUSTED, TRUSTED, -1, PLAYER, packet, true, "high", "quarantined",
         "integrity_signal_high_risk"},
        {"other integrity signal", TRUSTED, TRUSTED, -1, PLAYER, packet, true, "elevated", "accepted",
         "accepted_trial_entry_lp"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh trial each row, so that the one-acceptance-a-trial rule
        // of the ingestion stays out of the way.
        const std::string id = test::id_of("row_", n++);
        Json receipt = receipt_of(id, c.created, TRIAL_DAY, c.account);
        if (c.created == 0) receipt.erase("created_at_unix");
        Json row_packet = c.packet;
        if (row_packet.is_object()) {
            row_packet["challenge_id"] = "foundry_daily_duel:row" + std::to_string(n);
            if (c.sealed) {
                row_packet["server_signature"] = CommanderTrials::_packet_signature(row_packet);
            }
        }
        receipt["challenge_id"] = "foundry_daily_duel:row" + std::to_string(n);
        // Each row's trial may credit again: the weekly cap stays out of the way.
        put_duel_profile(PLAYER, {{"trial_credits_by_week", Json::object()}});
        Json context = context_at(c.trusted);
        if (c.trusted_day >= 0) context["trusted_server_day_index"] = c.trusted_day;
        if (!c.integrity.empty()) context["integrity_risk"] = c.integrity;
        const Json batch_packets = row_packet.is_object() ? Json::array({row_packet}) : Json::array();
        const Json answer = recon.reconcile_batch(&service, PLAYER, Json::array({receipt}), batch_packets, context);
        ASSERT_EQ(answer["acknowledgements"].size(), 1u) << answer.dump();
        const Json& ack = answer["acknowledgements"][0];
        EXPECT_EQ(ack["disposition"], c.disposition);
        EXPECT_EQ(ack["reason"], c.reason);
        EXPECT_EQ(ack["accepted"], std::string(c.disposition) == "accepted");
        EXPECT_EQ(ack["lp_credited"], std::string(c.disposition) == "accepted" ? 8 : 0);
        EXPECT_EQ(ack["verified_at_unix"], c.trusted);
        EXPECT_EQ(recon.decisions[id]["disposition"], c.disposition);
        EXPECT_EQ(recon.quarantine_queue.contains(id), std::string(c.disposition) == "quarantined");
    }
    const Json audit = recon.audit_snapshot();
    EXPECT_EQ(audit["decision_count"], std::size(cases));
    EXPECT_EQ(audit["dispositions"], (Json{{"accepted", 4}, {"quarantined", 5}, {"rejected", 6}}));
    EXPECT_EQ(audit["quarantine_count"], 5);
}

TEST_F(Reconciliation, CreationOrderRepeatsAndReceiptsWithoutId) {
    Json no_id = receipt_of("  ", TRUSTED - 10);
    const Json batch = Json::array({receipt_of("zeta", TRUSTED - 100), receipt_of("beta", TRUSTED - 100), 42,
                                    receipt_of(" alpha ", TRUSTED - 50), no_id,
                                    receipt_of("early", TRUSTED - 500)});
    Json answer = reconcile(batch);
    EXPECT_EQ(answer["ordered_receipt_ids"], (Json{"early", "beta", "zeta", "alpha", ""}));
    EXPECT_EQ(answer["acknowledgements"][4]["receipt_id"], "invalid:4");
    EXPECT_EQ(answer["acknowledgements"][4]["reason"], "missing_receipt_id");
    EXPECT_EQ(answer["applied_count"], 4);
    // One trial: the first in creation order is accepted, the others are
    // already submitted.
    EXPECT_EQ(answer["acknowledgements"][0]["reason"], "accepted_trial_entry_lp");
    for (std::size_t i = 1; i < 4; ++i) EXPECT_EQ(answer["acknowledgements"][i]["reason"], "challenge_already_submitted");
    EXPECT_EQ(answer["accepted_count"], 1);
    EXPECT_EQ(answer["rejected_count"], 4);
    EXPECT_EQ(answer["quarantined_count"], 0);
    EXPECT_FALSE(recon.decisions.contains(""));
    EXPECT_FALSE(recon.decisions.contains("invalid:4"));
    EXPECT_EQ(recon.decisions["alpha"]["receipt_id"], "alpha");
    EXPECT_EQ(recon.decisions["alpha"]["account_id"], PLAYER);
    EXPECT_EQ(recon.decisions["alpha"]["decided_at_unix"], TRUSTED);

    // Sent again an hour later: copies of the first acknowledgements, marked.
    const Json first = answer["acknowledgements"];
    answer = reconcile(batch, context_at(TRUSTED + 3600));
    EXPECT_FALSE(answer["applied"].get<bool>());
    EXPECT_EQ(answer["applied_count"], 0);
    EXPECT_EQ(answer["accepted_count"], 0);
    EXPECT_EQ(answer["rejected_count"], 1);  // the receipt without id, again
    for (std::size_t i = 0; i < 4; ++i) {
        Json expected = first[i];
        expected["duplicate"] = true;
        EXPECT_EQ(answer["acknowledgements"][i], expected);
    }
    EXPECT_EQ(counter(ACCOUNT_BUCKET), 12);
}

TEST_F(Reconciliation, EveryAcknowledgementIsSignedAndAnyChangeBreaksIt) {
    // One of each kind: accepted, rejected, quarantined then reviewed, a
    // repeat of a decided receipt, a receipt the backend saw before, no id.
    // Trusted time early on the second packet's day.
    const std::int64_t trusted = (TRIAL_DAY + 1) * DAY + 1000;
    const Json direct = receipt_of("seen_by_backend", trusted - 30, TRIAL_DAY + 1);
    service.ingest_trial_receipts(PLAYER, Json::array({direct}), packets);
    Json forged = receipt_of("forged", TRUSTED - 50);
    forged["honest"] = false;
    Json future = receipt_of("future", trusted + Recon::MAX_FUTURE_CLOCK_SKEW_SECONDS + 1, TRIAL_DAY + 1);
    const Json batch = Json::array({receipt_of("good", TRUSTED - 40), direct, forged, future, receipt_of("", 1)});
    Json acks = reconcile(batch, context_at(trusted))["acknowledgements"];
    ASSERT_EQ(acks.size(), 5u);
    EXPECT_EQ(acks[0]["receipt_id"], "invalid:0");
    EXPECT_EQ(acks[1]["reason"], "final_state_hash_mismatch");
    EXPECT_EQ(acks[2]["reason"], "accepted_trial_entry_lp");
    EXPECT_TRUE(acks[3]["duplicate"].get<bool>()) << acks.dump();  // the backend's own repeat
    EXPECT_TRUE(acks[3]["accepted"].get<bool>());
    EXPECT_EQ(acks[4]["disposition"], "quarantined");
    const Json repeat = reconcile(batch, context_at(trusted));
    for (const Json& ack : repeat["acknowledgements"]) acks.push_back(ack);
    acks.push_back(recon.review_quarantine(&service, "future", "review_1", "reject", trusted + 60)["acknowledgement"]);
    ASSERT_EQ(acks.size(), 11u);
    for (const Json& ack : acks) {
        SCOPED_TRACE(ack.dump());
        EXPECT_EQ(ack["schema"], 1);
        EXPECT_EQ(ack["signature_kind"], "local_authority_mock");
        EXPECT_TRUE(ack["local_progress_preserved"].get<bool>());
        EXPECT_EQ(ack["server_signature"].get<std::string>().size(), 64u);
        EXPECT_TRUE(Recon::acknowledgement_is_valid(ack));
        for (auto it = ack.begin(); it != ack.end(); ++it) {
            if (it.key() == "server_signature" || it.key() == "duplicate") continue;
            Json changed = ack;
            const Json& v = it.value();
            changed[it.key()] = v.is_boolean() ? Json(!v.get<bool>()) : v.is_number() ? Json(v.get<std::int64_t>() + 1)
                                                                                      : Json(v.get<std::string>() + "x");
            EXPECT_FALSE(Recon::acknowledgement_is_valid(changed)) << it.key();
        }
        Json extra = ack;
        extra["lp_bonus"] = 1;
        EXPECT_FALSE(Recon::acknowledgement_is_valid(extra));
    }
    EXPECT_FALSE(Recon::acknowledgement_is_valid(Json::object()));
    EXPECT_FALSE(Recon::acknowledgement_is_valid("not an acknowledgement"));

    // The key is a setting: under another key the same acknowledgement fails.
    EXPECT_EQ(Recon::DEFAULT_SIGNING_KEY.size(), 31u);
    ::setenv(Recon::SIGNING_KEY_ENV, "another_reconciliation_key", 1);
    EXPECT_FALSE(Recon::acknowledgement_is_valid(acks[0]));
    ::unsetenv(Recon::SIGNING_KEY_ENV);
    EXPECT_TRUE(Recon::acknowledgement_is_valid(acks[0]));
}

TEST_F(Reconciliation, OperatorReviewsSettleTheQuarantine) {
    Json risky = context_at();
    risky["integrity_risk"] = "high";
    Json forged = receipt_of("q_forged", TRUSTED - 3, TRIAL_DAY + 1);
    forged["honest"] = false;
    const Json batch = Json::array({receipt_of("q_accept", TRUSTED - 5), receipt_of("q_local", TRUSTED - 4), forged,
                                    receipt_of("q_reject", TRUSTED - 2)});
    EXPECT_EQ(reconcile(batch, risky)["quarantined_count"], 4);
    EXPECT_EQ(recon.quarantine_queue["q_accept"]["packet"], packets[0]);
    EXPECT_EQ(recon.quarantine_queue["q_accept"]["reason"], "integrity_signal_high_risk");
    EXPECT_EQ(recon.quarantine_queue["q_accept"]["queued_at_unix"], TRUSTED);

    const std::int64_t at = TRUSTED + 600;
    EXPECT_EQ(recon.review_quarantine(&service, "q_accept", " ", "accept", at)["error"], "missing_admin_action_id");
    EXPECT_EQ(recon.review_quarantine(&service, "nothing", "a0", "accept", at)["error"], "receipt_not_quarantined");
    EXPECT_EQ(recon.review_quarantine(&service, "q_accept", "a0", "approve", at)["error"], "invalid_review_disposition");
    EXPECT_EQ(recon.review_quarantine(nullptr, "q_accept", "a0", "accept", at)["error"], "backend_required");
    EXPECT_EQ(recon.audit_snapshot()["admin_action_count"], 0);

    Json answer = recon.review_quarantine(&service, "q_accept", "a1", "accept", at);
    EXPECT_TRUE(answer["applied"].get<bool>());
    EXPECT_FALSE(answer["saved"].get<bool>());  // no store path
    EXPECT_EQ(answer["acknowledgement"]["reason"], "operator_verified");
    EXPECT_EQ(answer["acknowledgement"]["lp_credited"], 8);
    EXPECT_EQ(answer["acknowledgement"]["verified_at_unix"], at);
    EXPECT_EQ(duel_profile(PLAYER)["league_points"], 8);
    EXPECT_EQ(answer["action"], (Json{{"action_id", "a1"},
                                      {"receipt_id", "q_accept"},
                                      {"requested_disposition", "accept"},
                                      {"final_disposition", "accepted"},
                                      {"created_at_unix", at}}));
    const Json& decision = recon.decisions["q_accept"];
    EXPECT_EQ(decision["disposition"], "accepted");
    EXPECT_EQ(decision["reason"], "operator_verified");
    EXPECT_TRUE(decision["reviewed"].get<bool>());
    EXPECT_EQ(decision["review_action_id"], "a1");
    EXPECT_EQ(decision["acknowledgement"], answer["acknowledgement"]);

    answer = recon.review_quarantine(nullptr, "q_local", "a2", "accept_without_competitive_reward", at);
    const Json& local = answer["acknowledgement"];
    EXPECT_FALSE(local["accepted"].get<bool>());
    EXPECT_EQ(local["disposition"], "accepted_without_competitive_reward");
    EXPECT_EQ(local["reason"], "operator_local_progress_only");
    EXPECT_EQ(local["lp_credited"], 0);
    EXPECT_TRUE(local["local_progress_preserved"].get<bool>());

    answer = recon.review_quarantine(&service, "q_forged", "a3", "accept", at);
    EXPECT_EQ(answer["acknowledgement"]["disposition"], "rejected");
    EXPECT_EQ(answer["acknowledgement"]["reason"], "final_state_hash_mismatch");
    EXPECT_EQ(recon.review_quarantine(nullptr, "q_reject", "a4", "reject", at)["acknowledgement"]["reason"],
              "operator_rejected");

    // The same action id again, even naming another receipt: the first action.
    const Json first_action = recon.admin_actions["a1"];
    EXPECT_EQ(recon.review_quarantine(&service, "q_reject", " a1 ", "reject", at + 1),
              (Json{{"applied", false}, {"duplicate", true}, {"action", first_action}}));
    // A settled receipt is out of the quarantine; an upload of it is a repeat.
    EXPECT_EQ(recon.review_quarantine(&service, "q_accept", "a5", "accept", at)["error"], "receipt_not_quarantined");
    const Json again = reconcile(Json::array({receipt_of("q_local", TRUSTED - 4)}));
    EXPECT_TRUE(again["acknowledgements"][0]["duplicate"].get<bool>());
    EXPECT_EQ(again["acknowledgements"][0]["disposition"], "accepted_without_competitive_reward");

    const Json audit = recon.audit_snapshot();
    EXPECT_EQ(audit, (Json{{"decision_count", 4},
                           {"quarantine_count", 0},
                           {"admin_action_count", 4},
                           {"rate_bucket_count", 2},
                           {"dispositions", {{"accepted", 1}, {"accepted_without_competitive_reward", 1}, {"rejected", 2}}}}));
    recon.decisions["q_local"].erase("disposition");
    EXPECT_EQ(recon.audit_snapshot()["dispositions"]["unknown"], 1);
}

TEST_F(Reconciliation, TheStoreSurvivesReloadsAndRefusedFilesLieAside) {
    const auto dir = test::scratch_dir("recon_store");
    const std::string path = (dir / "reconciliation.json").string();
    recon = Recon::load_or_create(path, clock);
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(JsonText::parse(read_file(path)), recon.document());
    Json risky = context_at();
    risky["integrity_risk"] = "high";
    EXPECT_TRUE(reconcile(Json::array({receipt_of("kept", TRUSTED - 1)}), risky)["saved"].get<bool>());
    const Json stored = recon.document();

    Recon reloaded = Recon::load_or_create(path, clock);
    EXPECT_EQ(reloaded.document(), stored);
    EXPECT_EQ(reloaded.quarantine_queue["kept"]["receipt"]["receipt_id"], "kept");
    EXPECT_TRUE(reloaded.review_quarantine(nullptr, "kept", "a1", "reject", TRUSTED)["saved"].get<bool>());

    // Another schema, a map of the wrong type, and text that is not JSON:
    // each is kept aside, untouched, and a fresh store takes its place.
    Json other_schema = stored;
    other_schema["schema"] = 2;
    Json wrong_map = stored;
    wrong_map["decisions"] = Json::array();
    for (const std::string& text : {other_schema.dump(), wrong_map.dump(), std::string("{\"schema\":1,")}) {
        SCOPED_TRACE(text.substr(0, 40));
        const auto case_dir = test::scratch_dir("recon_refused_store");
        const std::string refused_path = (case_dir / "reconciliation.json").string();
        { std::ofstream(refused_path) << text; }
        const Recon fresh = Recon::load_or_create(refused_path, clock);
        EXPECT_EQ(fresh.document(), Recon("").document());
        EXPECT_EQ(JsonText::parse(read_file(refused_path)), fresh.document());
        int aside = 0;
        for (const auto& entry : std::filesystem::directory_iterator(case_dir)) {
            if (entry.path().filename().string().find(".corrupt-") == std::string::npos) continue;
            ++aside;
            EXPECT_EQ(read_file(entry.path()), text);
        }
        EXPECT_EQ(aside, 1);
    }

    // A store that cannot be written: decisions stay in memory, "saved" says so.
    Recon unwritable((dir / "missing" / "reconciliation.json").string(), clock);
    const Json answer = unwritable.reconcile_batch(&service, PLAYER, Json::array({receipt_of("lost", TRUSTED - 1)}),
                                                   packets, risky);
    EXPECT_TRUE(answer["applied"].get<bool>());
    EXPECT_FALSE(answer["saved"].get<bool>());
    EXPECT_EQ(unwritable.last_error, "cannot_open_reconciliation_store");
    EXPECT_TRUE(unwritable.quarantine_queue.contains("lost"));
    EXPECT_FALSE(unwritable.review_quarantine(nullptr, "lost", "a1", "reject", TRUSTED)["saved"].get<bool>());
}

}  // namespace
}  // namespace qv
