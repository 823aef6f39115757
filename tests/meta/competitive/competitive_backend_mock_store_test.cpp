/*
 * Checks how the competitive service keeps its state in one JSON document, from the first save
 * through reloads and older schemas to files that cannot be used or written. The tests put a file
 * in a scratch folder, open it with load_or_create and compare the file, the document in memory
 * and the reported errors. Operations write the document themselves, so a test can reload without
 * calling save. Missing or damaged fields are filled with defaults, while a document without a
 * supported schema is refused as a whole and moved aside before a new one is written.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <set>

#include "core/atomic_file.hpp"
#include "tests/meta/competitive/competitive_backend_fixture.hpp"

namespace qv {
namespace {

using test::CompetitiveFixture;
using test::T0;

// A file that cannot be read comes back as empty text, so a lost document shows up as a failed
// comparison and not as an exception.
std::string read_file(const std::filesystem::path& path) { return AtomicFile::read_text(path.string()).value_or(""); }

// The temporary stream closes at the end of the statement, so the text is written out before the
// caller opens the service. A failed write is not reported here.
void write_file(const std::filesystem::path& path, const std::string& text) { std::ofstream(path) << text; }

// Finds refused documents by the marker the service puts in their names. It looks in the folder
// itself, not below it, and directory order is unspecified, so callers check the count before
// taking the first.
std::vector<std::filesystem::path> set_aside(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> out;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().filename().string().find(".corrupt-") != std::string::npos) out.push_back(entry.path());
    }
    return out;
}

TEST(CompetitiveBackendStore, NewDocumentHasTheTwentyKeysAndSchemaSix) {
    const auto dir = test::scratch_dir("new");
    const std::string path = (dir / "competitive_backend_mock.json").string();
    ManualClock clock(0, T0);
    CompetitiveBackendMock service = CompetitiveBackendMock::load_or_create(path, clock);
    const auto stored = JsonText::parse(read_file(path));
    ASSERT_TRUE(stored.has_value());
    const std::set<std::string> expected = {"schema", "active_season_id", "season_archive", "season_rollovers",
                                            "season_recaps", "accounts", "device_guest_index", "provider_link_index",
                                            "wallet_ledger", "entitlement_ledger", "season_profiles", "match_results",
                                            "encounter_counts", "admin_actions", "rival_relationships",
                                            "rival_challenges", "rival_challenge_requests", "rival_reactions",
                                            "deletion_receipts", "ranked_result_sequence"};
    // Comparing whole sets catches an extra key as well as a missing one, so a new top-level key
    // has to be added to the list above.
    std::set<std::string> keys;
    for (auto it = stored->begin(); it != stored->end(); ++it) keys.insert(it.key());
    EXPECT_EQ(keys, expected);
    EXPECT_EQ((*stored)["schema"], 6);
    EXPECT_EQ((*stored)["active_season_id"], "season_zero_foundry_uprising");
    EXPECT_EQ((*stored)["ranked_result_sequence"], 0);
    EXPECT_EQ(service.last_error(), "");
}

TEST(CompetitiveBackendStore, ALivedInDocumentSurvivesAReloadByteForByte) {
    const auto dir = test::scratch_dir("reload");
    const std::string path = (dir / "competitive_backend_mock.json").string();
    ManualClock clock(0, T0);
    {
        CompetitiveBackendMock service = CompetitiveBackendMock::load_or_create(path, clock);
        for (const char* id : {"ann", "bob", "cid", "dan"}) service.create_guest(std::string("dev:") + id, id);
        service.grant_currency("tx1", "ann", "coins", 40, "match");
        service.grant_entitlement("e1", "bob", "banner_gold", "profile_sync");
        service.update_public_profile("cid", "Cid", "orc", "eu", true);
        service.record_ranked_placement("m1", "ranked_duel_v1", {"ann", "bob"}, T0 + 10);
        service.record_ranked_placement("m2", "team_league_2v2_v1", {"ann", "bob", "cid", "dan"}, T0 + 20);
        service.record_ranked_placement("m3", "ranked_duel_v1", {"bob", "ann"}, T0 + 30);
        // Reactions and challenges name the rival by the public_ref stored in the relationship,
        // not by account id, so it has to be read from the document first.
        const std::string ref = service.document()["rival_relationships"]["ann"]["bob"]["public_ref"];
        service.send_rival_reaction("ann", ref, "good_fight", "r1");
        service.create_rival_challenge("ann", ref, "c1", T0 + 40);
        service.rollover_season("season_one", "roll1", T0 + 50);
        service.record_ranked_placement("m4", "ranked_duel_v1", {"ann", "bob"}, T0 + 60);
        ASSERT_EQ(service.last_error(), "");
    }
    const std::string first = read_file(path);
    CompetitiveBackendMock reloaded = CompetitiveBackendMock::load_or_create(path, clock);
    // The file is the plain dump of the document. Equal text means that key order and number form
    // survive as well, so a 5 may not come back as 5.0.
    EXPECT_EQ(reloaded.document().dump(), first);
    ASSERT_TRUE(reloaded.save());
    EXPECT_EQ(read_file(path), first);
    // Four ranked matches were recorded, m1 to m4, and the counter runs on across the rollover
    // instead of starting again.
    EXPECT_EQ(reloaded.ranked_result_sequence(), 4);
    EXPECT_TRUE(set_aside(dir).empty());
}

// An older document as an earlier release wrote it: integer fields read back
// as reals, fields later releases added missing, junk rows in lists.
TEST(CompetitiveBackendStore, OlderDocumentsLoadWithTheirBackfills) {
    const auto dir = test::scratch_dir("backfill");
    const std::string path = (dir / "competitive_backend_mock.json").string();
    // There is no result counter, peak or badge field here, so each has to come from other data or
    // a default. The 17 and the [1, 2] are rows of the wrong kind, which are dropped.
    const Json old = {
        {"schema", 3},
        {"accounts", {{"ann", {{"account_id", "ann"}, {"faction_id", "elf"}, {"guest_links", {"dev:ann"}}}},
                      {"bob", {{"account_id", "bob"}, {"faction_id", "orc"}}}}},
        {"season_profiles",
         {{"season_zero_foundry_uprising:duel_s0:ann",
           {{"account_id", "ann"}, {"rating_pool", "duel_s0"}, {"mode_id", "ranked_duel_v1"}, {"league_points", 900}}}}},
        {"wallet_ledger", {{{"transaction_id", "t1"}, {"account_id", "ann"}, {"currency", "coins"}, {"delta", 5.0}}, 17}},
        {"rival_reactions", {{1, 2}, {{"request_id", "r1"}, {"sender_account_id", "bob"}, {"target_account_id", "ann"}}}},
        {"match_results",
         {{"m_a", {{"match_id", "m_a"}, {"result_sequence", 4}}}, {"m_b", {{"match_id", "m_b"}, {"result_sequence", 9.0}}}}}};
    write_file(path, old.dump());
    ManualClock clock(0, T0);
    CompetitiveBackendMock service = CompetitiveBackendMock::load_or_create(path, clock);
    const Json doc = service.document();
    EXPECT_EQ(doc["season_profiles"]["season_zero_foundry_uprising:duel_s0:ann"]["peak_league_points"], 900);
    const Json& row = doc["wallet_ledger"][0];
    ASSERT_EQ(doc["wallet_ledger"].size(), 1U);
    EXPECT_TRUE(row["delta"].is_number_integer());
    // The written text is checked too, because 5 and 5.0 compare equal as JSON numbers but are
    // dumped differently.
    EXPECT_NE(doc.dump().find("\"delta\":5,"), std::string::npos);
    EXPECT_EQ(service.wallet_balance("ann", "coins"), 5);
    EXPECT_EQ(doc["rival_reactions"].size(), 1U);
    EXPECT_EQ(doc["accounts"]["bob"]["equipped_season_badge_id"], "");
    // The missing counter is rebuilt from the highest sequence found, the larger of 4 and 9.0, so
    // the next match gets 10 and cannot share a number with an old one.
    EXPECT_EQ(service.ranked_result_sequence(), 9);
    const Json answer = service.record_ranked_placement("m_c", "ranked_duel_v1", {"ann", "bob"}, T0);
    EXPECT_EQ(answer["result"]["result_sequence"], 10);
    // A repeated transaction id in the old ledger is a duplicate.
    EXPECT_TRUE(service.grant_currency("t1", "ann", "gems", 1, "x").value("duplicate", false));
}

TEST(CompetitiveBackendStore, ARefusedDocumentIsSetAsideBeforeTheEmptyOneIsWritten) {
    // A schema has to be a number in the supported range: 0 and 7 are refused, while the schema 3
    // document above loads. The last two cases fail earlier, on cut-off JSON and on a top level
    // that is not an object. The account ann is there to show up if a refused document were partly
    // loaded.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"schema 0", R"({"schema":0,"accounts":{"ann":{}}})"},
        {"schema 7", R"({"schema":7,"accounts":{"ann":{}}})"},
        {"no schema", R"({"accounts":{"ann":{}}})"},
        {"schema as text", R"({"schema":"6","accounts":{"ann":{}}})"},
        {"not json", "{\"schema\":6,\"accounts\":"},
        {"a list", "[6]"},
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        // Each pass uses the same folder name, so the check for exactly one kept file relies on
        // scratch_dir handing the folder over empty.
        const auto dir = test::scratch_dir("refused");
        const std::string path = (dir / "competitive_backend_mock.json").string();
        write_file(path, text);
        ManualClock clock(0, T0);
        ::testing::internal::CaptureStderr();
        CompetitiveBackendMock service = CompetitiveBackendMock::load_or_create(path, clock);
        // The capture ends right after the load and before the assertions, so an early return
        // cannot leave it running.
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(service.accounts().empty());
        const auto aside = set_aside(dir);
        ASSERT_EQ(aside.size(), 1U);
        EXPECT_EQ(read_file(aside.front()), text);
        // All six cases give the same code: a caller learns that the document was refused and
        // where it was kept, but not why.
        EXPECT_EQ(service.last_load_error(), "competitive_backend_unreadable");
        EXPECT_EQ(service.last_kept_path(), aside.front().string());
        EXPECT_EQ(said, "competitive service: refused " + path + " (competitive_backend_unreadable), kept at " +
                            aside.front().string() + "\n");
        const auto fresh = JsonText::parse(read_file(path));
        ASSERT_TRUE(fresh.has_value());
        EXPECT_EQ((*fresh)["schema"], 6);
        EXPECT_TRUE((*fresh)["accounts"].empty());
    }
}

TEST(CompetitiveBackendStore, ARefusedDocumentThatCannotBeSetAsideIsNeverOverwritten) {
    const auto dir = test::scratch_dir("stuck");
    const std::string path = (dir / "competitive_backend_mock.json").string();
    const std::string text = R"({"schema":7,"accounts":{"ann":{}}})";
    write_file(path, text);
    // Every name the move could take is a folder already.
    const std::string base = path + ".corrupt-" + std::to_string(T0);
    std::filesystem::create_directories(base + "/x");
    for (int n = 1; n < 1000; ++n) std::filesystem::create_directories(base + "-" + std::to_string(n) + "/x");
    ManualClock clock(0, T0);
    CompetitiveBackendMock service = CompetitiveBackendMock::load_or_create(path, clock);
    EXPECT_EQ(service.last_error(), "cannot_move_aside_competitive_backend");
    // The service goes on working in memory but must not write: if this operation saved, it would
    // replace the only copy of the refused document.
    EXPECT_TRUE(service.create_guest("dev:bob", "bob")["applied"].get<bool>());
    EXPECT_EQ(read_file(path), text);
    std::filesystem::remove_all(dir);
}

TEST(CompetitiveBackendStore, AnInterruptedFirstSaveIsReadFromItsTmpFile) {
    const auto dir = test::scratch_dir("tmp");
    const std::string path = (dir / "competitive_backend_mock.json").string();
    ManualClock clock(0, T0);
    std::string text;
    {
        // The constructor is called directly and load_or_create is not involved; this block only
        // produces the text of a valid document.
        CompetitiveBackendMock service(path, clock);
        service.create_guest("dev:ann", "ann");
        text = service.document().dump();
    }
    // This sets up a save that was cut off after the tmp file was written but before it took its
    // real name: the main file is absent.
    std::filesystem::remove(path);
    write_file(path + ".tmp", text);
    CompetitiveBackendMock service = CompetitiveBackendMock::load_or_create(path, clock);
    EXPECT_TRUE(service.accounts().contains("ann"));
    // Loading also finishes the interrupted save: the text moves to the real name and no tmp file
    // is left for a later load.
    EXPECT_EQ(read_file(path), text);
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

TEST(CompetitiveBackendStore, SaveFailuresAreReportedWhileTheChangeStaysInMemory) {
    ManualClock clock(0, T0);
    // An empty path means memory only. save returns false because nothing was written, but that is
    // not an error, so last_error stays empty.
    CompetitiveBackendMock memory("", clock);
    EXPECT_FALSE(memory.save());
    EXPECT_EQ(memory.last_error(), "");
    const auto dir = test::scratch_dir("nosave");
    CompetitiveBackendMock lost((dir / "missing_folder" / "doc.json").string(), clock);
    lost.create_guest("dev:ann", "ann");
    const Json answer = lost.grant_currency("t", "ann", "coins", 3, "gift");
    // applied and saved are separate answers: the grant counts in the running service, with a
    // balance of 3, though it never reached the disk. A caller that needs it stored has to look at
    // saved.
    EXPECT_TRUE(answer["applied"].get<bool>());
    EXPECT_FALSE(answer["saved"].get<bool>());
    EXPECT_EQ(lost.last_error(), "cannot_open_competitive_backend");
    EXPECT_EQ(lost.wallet_balance("ann", "coins"), 3);
    EXPECT_FALSE(std::filesystem::exists(dir / "missing_folder"));
}

// Values of the wrong kind anywhere in a stored document are read as their
// defaults by every operation, never as a crash.
TEST(CompetitiveBackendStore, DamagedFieldsReadAsDefaults) {
    const auto dir = test::scratch_dir("damaged");
    const std::string path = (dir / "competitive_backend_mock.json").string();
    // 6.9 is a number and is read as schema 6, unlike the text form refused above. Damage is
    // handled at the smallest level: junk and odd are not objects and are dropped, while ann's
    // records stay and only their bad fields fall back to defaults.
    const Json damaged = {
        {"schema", 6.9},
        {"active_season_id", 12},
        {"accounts",
         {{"ann", {{"account_id", "ann"}, {"command_xp", "lots"}, {"faction_id", 3}, {"display_name", Json::array()}}},
          {"bob", {{"account_id", "bob"}, {"guest_links", "dev:bob"}, {"provider_links", {1, "p:x"}}}},
          {"junk", 5}}},
        {"season_profiles",
         {{"season_zero_foundry_uprising:duel_s0:ann",
           {{"account_id", "ann"}, {"league_points", "nine"}, {"hidden_mmr", "high"}, {"peak_division", 4}}},
          {"odd", 3}}},
        {"wallet_ledger", {{{"transaction_id", 4}, {"account_id", "ann"}, {"currency", "coins"}, {"delta", "x"}}}},
        {"rival_relationships", {{"ann", {{"bob", "friend"}}}, {"bob", 7}}},
        {"rival_challenges", {{"c", {{"sender_account_id", "ann"}, {"target_account_id", "bob"}, {"results", 3}}}}},
        {"season_recaps", {{"ann", "none"}}},
        {"match_results", {{"m", {{"placements", "ann"}, {"changes", 4}}}}},
        {"ranked_result_sequence", "many"}};
    write_file(path, damaged.dump());
    ManualClock clock(0, T0);
    CompetitiveBackendMock service = CompetitiveBackendMock::load_or_create(path, clock);
    EXPECT_EQ(service.active_season_id, "season_zero_foundry_uprising");
    EXPECT_FALSE(service.accounts().contains("junk"));
    EXPECT_EQ(service.wallet_balance("ann", "coins"), 0);
    EXPECT_EQ(service.leaderboard("ranked_duel_v1").size(), 1U);
    EXPECT_TRUE(service.account_data_export("ann")["available"].get<bool>());
    // These steps write to the same service one after another, passing over the damaged counter,
    // xp, provider links and challenge. ann is deleted last because the steps before it still need
    // that account.
    EXPECT_TRUE(service.record_ranked_placement("m2", "ranked_duel_v1", {"ann", "bob"}, T0)["applied"].get<bool>());
    EXPECT_TRUE(service.sync_permanent_profile("ann", {{"command_xp", 50}})["applied"].get<bool>());
    EXPECT_TRUE(service.link_account("bob", "google", "sub")["applied"].get<bool>());
    EXPECT_TRUE(service.rival_challenge_inbox("ann").is_array());
    EXPECT_TRUE(service.rollover_season("s1", "a1", T0)["applied"].get<bool>());
    EXPECT_TRUE(service.delete_account("ann", "del")["applied"].get<bool>());
}

// The same operations give the same records whether the service stays in
// memory or is reloaded from its document every few steps: nothing kept only
// in memory (ledger indexes, lookups) may change an answer. Ids are chosen so
// that the order of addition is also the stored key order.
TEST(CompetitiveBackendStore, ReloadingBetweenOperationsChangesNoRecord) {
    using Op = std::function<void(CompetitiveBackendMock&)>;
    // The operations are stored as functions so that one list can run against two services.
    // Lambdas that use a loop counter copy it, since they run after the loop has ended.
    std::vector<Op> ops;
    for (int i = 0; i < 6; ++i) {
        ops.push_back([i](CompetitiveBackendMock& s) { s.create_guest(test::id_of("dev_", i), test::id_of("p", i)); });
    }
    ops.push_back([](CompetitiveBackendMock& s) { s.sync_permanent_profile("p0", {{"command_xp", 900}, {"entitlement_ids", {"banner_a"}}}); });
    ops.push_back([](CompetitiveBackendMock& s) { s.grant_currency("t1", "p1", "coins", 50, "match"); });
    ops.push_back([](CompetitiveBackendMock& s) { s.grant_currency("t1", "p1", "coins", 50, "match"); });
    ops.push_back([](CompetitiveBackendMock& s) { s.grant_currency("t2", "p1", "coins", -20, "shop"); });
    // The opponent is always two places further on among five players, so nobody meets themselves:
    // m = 4 gives p4 against p1. p5 plays no match, and the matches lie nine days apart.
    for (int m = 0; m < 12; ++m) {
        ops.push_back([m](CompetitiveBackendMock& s) {
            s.record_ranked_placement(test::id_of("m1", 10 + m), "ranked_duel_v1",
                                      {test::id_of("p", m % 5), test::id_of("p", (m + 2) % 5)}, T0 + m * 86400 * 9);
        });
    }
    ops.push_back([](CompetitiveBackendMock& s) { s.record_ranked_placement("m2", "team_league_2v2_v1", {"p0", "p1", "p2", "p3"}, T0 + 9); });
    ops.push_back([](CompetitiveBackendMock& s) { s.void_latest_ranked_match("m2", "void-a", "test"); });
    ops.push_back([](CompetitiveBackendMock& s) { s.link_account("p3", "google", "s3"); });
    // p4 brings the same google subject as p3, so the answer depends on the service finding the
    // earlier link.
    ops.push_back([](CompetitiveBackendMock& s) { s.link_account("p4", "google", "s3"); });
    ops.push_back([](CompetitiveBackendMock& s) { s.rollover_season("season_b", "roll", T0 + 99); });
    ops.push_back([](CompetitiveBackendMock& s) { s.record_ranked_placement("m3", "ranked_duel_v1", {"p1", "p0"}, T0 + 200); });
    ops.push_back([](CompetitiveBackendMock& s) { s.equip_season_badge("p0", s.season_recap_history("p0")[0]["earned_badge_id"]); });
    ops.push_back([](CompetitiveBackendMock& s) { s.delete_account("p2", "del", T0 + 300); });
    ops.push_back([](CompetitiveBackendMock& s) { s.grant_currency("t3", "p3", "diamonds", 5, "gift"); });

    const auto dir = test::scratch_dir("warm_cold");
    const std::string path = (dir / "doc.json").string();
    ManualClock clock(0, T0);
    CompetitiveBackendMock warm("", clock);
    CompetitiveBackendMock cold = CompetitiveBackendMock::load_or_create(path, clock);
    for (std::size_t i = 0; i < ops.size(); ++i) {
        ops[i](warm);
        ops[i](cold);
        // cold is replaced after the third, sixth, ninth operation and so on. Nothing calls save
        // here, so the new service knows only what the operations wrote to the file themselves.
        if (i % 3 == 2) cold = CompetitiveBackendMock::load_or_create(path, clock);
    }
    const Json a = warm.document();
    const Json b = cold.document();
    // Fifteen of the twenty top-level keys are compared; schema and the four rival_ keys are
    // outside this check. Comparing dumped text makes key order and number form count too.
    for (const char* key : {"accounts", "device_guest_index", "provider_link_index", "wallet_ledger",
                            "entitlement_ledger", "season_profiles", "match_results", "encounter_counts",
                            "admin_actions", "season_archive", "season_recaps", "season_rollovers",
                            "deletion_receipts", "ranked_result_sequence", "active_season_id"}) {
        EXPECT_EQ(a[key].dump(), b[key].dump()) << key;
    }
    // Balances are kept per currency: p3 was given 5 diamonds, which leaves its coins at 0.
    EXPECT_EQ(warm.wallet_balance("p3", "coins"), 0);
    EXPECT_EQ(cold.wallet_balance("p3", "diamonds"), 5);
}

}  // namespace
}  // namespace qv
