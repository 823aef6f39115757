/*
 * Runs AccountDataService through the life of an account's data: building a sealed export,
 * validating it, writing it to disk, authorizing a deletion and erasing local files. The tests use
 * a real folder with a user directory inside it, so that paths, links and leftovers are checked on
 * the file system and not only in the returned Json. An export goes from build_export to
 * validate_export or write_export, and the tests damage documents between those steps. Deletion
 * has its own order: begin_deletion issues a ticket, and authorize_deletion spends it. Times are
 * passed in as arguments, which makes expiry and file names exact.
 */
#include <gtest/gtest.h>

#include <fstream>

#include <filesystem>
#include <unistd.h>

#include "core/atomic_file.hpp"
#include "meta/profile/account_data_service.hpp"
#include "tests/meta/profile/player_progression_support.hpp"

namespace qv {
namespace {

namespace fs = std::filesystem;

// Answers for whatever account it is asked about and notes the id, so a test can see which account
// the service queried and how often. The fixed lp of 120 gives the competitive section a whole
// number to alter later.
class FakeBackend : public AccountDataExporter {
public:
    Json account_data_export(const std::string& account_id) override {
        asked.push_back(account_id);
        return {{"available", true}, {"account_id", account_id}, {"lp", 120}};
    }
    std::vector<std::string> asked;
};

// The user folder lies one level below the test folder. That leaves room for files which are
// outside the user folder but still inside the test's own directory.
class AccountDataServiceTest : public ProfileFolder {
protected:
    void SetUp() override {
        // The base has to run first, because dir is used on the next line.
        ProfileFolder::SetUp();
        user = dir / "user";
        fs::create_directories(user);
    }
    // A trial ledger of the owner with a week of packets cached.
    CommanderTrials ledger_of(const std::string& owner) const {
        // The owner is part of the file name, so ledgers of two owners can be open in one test
        // without sharing a file.
        CommanderTrials ledger((user / ("commander_trials_" + owner + ".json")).string(), owner, clock);
        ledger.cache_packets(CommanderTrials::local_seven_day_pack(owner, DAY));
        return ledger;
    }
    fs::path user;
};

TEST_F(AccountDataServiceTest, ExportSectionsAndSeals) {
    PlayerProgression profile((user / "player_profile.json").string(), clock);
    const std::string id = profile.profile_id();
    AccountDataService service(user.string());

    // A foreign account id and a missing profile give the same error. The profile is the one
    // source an export cannot do without; the other four may be null.
    EXPECT_EQ(service.build_export("someone_else", &profile, nullptr, nullptr, nullptr, nullptr, NOON)["error"],
              "account_profile_mismatch");
    EXPECT_EQ(service.build_export(id, nullptr, nullptr, nullptr, nullptr, nullptr, NOON)["error"],
              "account_profile_mismatch");

    // Without the other services the sections are empty.
    const Json bare = service.build_export("  " + id + " ", &profile, nullptr, nullptr, nullptr, nullptr, NOON);
    ASSERT_TRUE(bare["valid"].get<bool>());
    const Json& sections = bare["document"]["sections"];
    // The id was passed with blanks around it and is stored trimmed.
    EXPECT_EQ(bare["document"]["account_id"], id);
    // Without a ledger this section still holds its two empty lists, while competitive and
    // rewarded_ads become plain empty objects.
    EXPECT_EQ(sections["commander_trials"], (Json{{"receipts", Json::array()}, {"cached_packets", Json::array()}}));
    EXPECT_EQ(sections["competitive"], Json::object());
    EXPECT_EQ(sections["rewarded_ads"], Json::object());
    EXPECT_EQ(sections["local_analytics"]["events"], Json::array());
    EXPECT_EQ(sections["profile"], profile.export_data());

    // With them: only this account's ledger and ad records.
    RewardedAdService ads = RewardedAdService::load_or_create((user / "rewarded_ad_state.json").string(), profile);
    ads.set_privacy_state(true, false);
    // Both accounts make their requests through the same ad service, so its state holds a mix that
    // the export has to filter.
    const std::string mine = ads.request_reward(id, "daily_supply_coins", true, true, NOON)["request"]["request_id"];
    const std::string theirs = ads.request_reward("other", "daily_supply_coins", true, true, NOON)["request"]["request_id"];
    ads.apply_completion(RewardedAdService::make_test_completion(mine, id, "daily_supply_coins", "e1"), NOON);
    ads.apply_completion(RewardedAdService::make_test_completion(theirs, "other", "daily_supply_coins", "e2"), NOON);
    AnalyticsSink analytics = AnalyticsSink::load_or_create((user / "analytics_events.json").string(), clock);
    analytics.record("app_open");
    const CommanderTrials own = ledger_of(id);
    const CommanderTrials foreign = ledger_of("other");
    // Makes sure there is something to compare. With an empty ledger, the cached packet check
    // below would pass without proving anything.
    ASSERT_EQ(own.cached_packets().size(), 7u);
    FakeBackend backend;
    const Json full = service.build_export(id, &profile, &own, &backend, &ads, &analytics, NOON);
    const Json& s = full["document"]["sections"];
    EXPECT_EQ(s["commander_trials"]["cached_packets"], Json(own.cached_packets()));
    EXPECT_EQ(s["commander_trials"]["receipts"], Json::array());
    EXPECT_EQ(s["competitive"]["lp"], 120);
    // One entry means the backend was queried once, and with this account's id.
    EXPECT_EQ(backend.asked, std::vector<std::string>{id});
    ASSERT_EQ(s["rewarded_ads"]["requests"].size(), 1u);
    EXPECT_EQ(s["rewarded_ads"]["requests"][0]["request_id"], mine);
    ASSERT_EQ(s["rewarded_ads"]["completed_events"].size(), 1u);
    EXPECT_EQ(s["rewarded_ads"]["completed_events"][0]["event_id"], "e1");
    // The count is 2 because it includes the other account's completion, although completed_events
    // lists only e1. The filter works on the records, not on the totals per day.
    EXPECT_EQ(s["rewarded_ads"]["completions_by_day"][std::to_string(DAY)], 2) << "the day counts are copied whole";
    EXPECT_EQ(s["local_analytics"]["events"].size(), 1u);
    // A ledger that belongs to another account does not fail the export; its packets are left out
    // and the list stays empty.
    EXPECT_EQ(service.build_export(id, &profile, &foreign, nullptr, nullptr, nullptr, NOON)["document"]["sections"]
                                  ["commander_trials"]["cached_packets"],
              Json::array());
    EXPECT_EQ(AccountDataService::validate_export(full["document"]), (Json{{"valid", true}, {"account_id", id}}));
    EXPECT_EQ(full["document"]["export_id"].get<std::string>().size(), std::string("account_export_").size() + 24);
}

TEST_F(AccountDataServiceTest, ValidationFindsTheDamage) {
    PlayerProgression profile((user / "player_profile.json").string(), clock);
    const CommanderTrials ledger = ledger_of(profile.profile_id());
    FakeBackend backend;
    AccountDataService service(user.string());
    // The ledger and the backend are supplied so that the commander_trials and competitive
    // sections hold real values for the cases to alter.
    const Json document =
        service.build_export(profile.profile_id(), &profile, &ledger, &backend, nullptr, nullptr, NOON)["document"];
    // The pointer names the place to overwrite, and the answer is the complete reply, so an
    // additional or missing key fails too.
    struct Case {
        std::string pointer;
        Json value;
        Json answer;
    };
    // The cases change a value without renewing its seal. An edit inside a section is reported
    // with that section's name, and an edit to export_id or created_at_unix as a mismatch of the
    // whole document. A wrong schema, format, structure or checksum kind gets its own error
    // instead of a checksum error.
    const std::vector<Case> cases = {
        {"/sections/commander_trials/cached_packets/0/challenge_id", "forged",
         {{"valid", false}, {"error", "section_checksum_mismatch"}, {"section", "commander_trials"}}},
        {"/sections/profile/coins", 999999,
         {{"valid", false}, {"error", "section_checksum_mismatch"}, {"section", "profile"}}},
        {"/export_id", "account_export_000", {{"valid", false}, {"error", "document_checksum_mismatch"}}},
        {"/created_at_unix", 5, {{"valid", false}, {"error", "document_checksum_mismatch"}}},
        {"/schema", 2, {{"valid", false}, {"error", "export_schema_unsupported"}}},
        {"/format", "zip", {{"valid", false}, {"error", "export_format_invalid"}}},
        {"/sections", Json::array(), {{"valid", false}, {"error", "export_structure_invalid"}}},
        {"/integrity/kind", "md5", {{"valid", false}, {"error", "export_checksum_kind_invalid"}}},
        // 120.0 for 120 (and close reals for whole numbers) digest alike.
        {"/sections/competitive/lp", 120.0, {{"valid", true}, {"account_id", profile.profile_id()}}},
        {"/sections/competitive/lp", 120.0000001, {{"valid", true}, {"account_id", profile.profile_id()}}},
        {"/sections/competitive/lp", 120.5,
         {{"valid", false}, {"error", "section_checksum_mismatch"}, {"section", "competitive"}}},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case keeps earlier damage from deciding a later answer.
        Json changed = document;
        changed[Json::json_pointer(c.pointer)] = c.value;
        EXPECT_EQ(AccountDataService::validate_export(changed), c.answer) << c.pointer << " " << c.value;
    }
    // The allowed distance from a whole number grows with the number: 0.25 is negligible beside
    // 1e12 and is dropped, while the half in 2.5 is not, so that value stays a real.
    EXPECT_EQ(AccountDataService::_canonical(Json(1e12 + 0.25)), Json(1000000000000)) << "tolerance scales";
    EXPECT_TRUE(AccountDataService::_canonical(Json(2.5)).is_number_float());
}

TEST_F(AccountDataServiceTest, WriteExportStaysInTheUserFolder) {
    PlayerProgression profile((user / "player_profile.json").string(), clock);
    AccountDataService service(user.string());
    const Json document =
        service.build_export(profile.profile_id(), &profile, nullptr, nullptr, nullptr, nullptr, NOON)["document"];
    // The name depends only on the time passed in, so two exports of the same second share one
    // path. The second write further down relies on this.
    const std::string path = service.export_path(NOON);
    EXPECT_EQ(path, (user / "account_exports" / ("quorv_velkane_account_" + std::to_string(NOON) + ".json")).string());
    const Json written = service.write_export(path, document);
    ASSERT_TRUE(written["written"].get<bool>()) << written.dump();
    EXPECT_EQ(written["document_hash"], document["integrity"]["document_hash"]);
    // Reading the file back and validating it shows that the seals survive the trip through text.
    const Json read_back = JsonText::parse(AtomicFile::read_text(path).value()).value();
    EXPECT_TRUE(AccountDataService::validate_export(read_back)["valid"].get<bool>());
    // Written twice: the second replaces the first.
    const Json second =
        service.build_export(profile.profile_id(), &profile, nullptr, nullptr, nullptr, nullptr, NOON)["document"];
    ASSERT_TRUE(service.write_export(path, second)["written"].get<bool>());
    EXPECT_EQ(JsonText::parse(AtomicFile::read_text(path).value()).value()["export_id"], second["export_id"]);

    // The linked folder is inside the user folder by name but leads to a sibling of it. A check on
    // the path text alone would accept it.
    fs::create_directories(dir / "outside");
    fs::create_symlink(dir / "outside", user / "linked");
    // Relative paths are taken from the user folder, so ../x.json leaves it. The path with two ..
    // parts begins with the user folder's name and still ends in its parent, which is why paths
    // must be resolved before they are compared.
    const std::vector<std::pair<std::string, std::string>> paths = {
        {"account_exports/x.JSON", ""},
        {(user / "x.txt").string(), "export_path_must_be_user_json"},
        {(dir / "x.json").string(), "export_path_must_be_user_json"},
        {(user / "account_exports" / ".." / ".." / "x.json").string(), "export_path_must_be_user_json"},
        {"../x.json", "export_path_must_be_user_json"},
        {(user / "linked" / "x.json").string(), "export_path_must_be_user_json"},
    };
    for (const auto& [p, error] : paths) {
        const Json answer = service.write_export(p, document);
        EXPECT_EQ(answer.value("error", std::string()), error) << p;
    }
    // Looks at the disk as well as the answer: a refusal that came after the file was created
    // would show up here.
    EXPECT_TRUE(fs::is_empty(dir / "outside"));
    Json damaged = document;
    // The account id is changed without a new seal. The path was accepted above, so the refusal
    // comes from write_export checking the document itself.
    damaged["account_id"] = "x";
    EXPECT_EQ(service.write_export(path, damaged)["error"], "document_checksum_mismatch");
}

// Names planted beside an export or a profile (a link out of the user folder
// at the old temporary name, a folder there) never receive the document.
TEST_F(AccountDataServiceTest, SavesNeverWriteThroughPlantedNames) {
    PlayerProgression profile((user / "player_profile.json").string(), clock);
    AccountDataService service(user.string());
    const Json document =
        service.build_export(profile.profile_id(), &profile, nullptr, nullptr, nullptr, nullptr, NOON)["document"];
    const std::string export_path = service.export_path(NOON);
    // The folder is made by hand because names are planted in it before the first export is
    // written.
    fs::create_directories(fs::path(export_path).parent_path());
    const fs::path outside = dir / "outside.txt";
    for (const std::string& target : {export_path, profile.storage_path()}) {
        for (const bool as_link : {true, false}) {
            SCOPED_TRACE(target + (as_link ? " link" : " folder"));
            { std::ofstream(outside) << "outside"; }
            // Clears the plant of the round before. For a link, remove_all deletes the link and
            // not the file it points to.
            fs::remove_all(target + ".tmp");
            if (as_link) {
                fs::create_symlink(outside, target + ".tmp");
            } else {
                fs::create_directories(target + ".tmp");
            }
            // Exports and profile saves take different routes to the disk, and both must succeed
            // despite the planted name.
            const bool written = target == export_path ? service.write_export(target, document)["written"].get<bool>()
                                                       : profile.save();
            EXPECT_TRUE(written);
            // symlink_status does not follow links, so a target that had itself become a link
            // would fail here even if it led to a regular file.
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target)));
            EXPECT_TRUE(JsonText::parse(AtomicFile::read_text(target).value_or("")).has_value());
            EXPECT_EQ(AtomicFile::read_text(outside.string()).value_or(""), "outside");
        }
    }
}

TEST_F(AccountDataServiceTest, DeletionTickets) {
    AccountDataService service(user.string());
    // An id of blanks counts as missing, since ids are trimmed first.
    EXPECT_EQ(service.begin_deletion("   ", "Name", NOON)["error"], "missing_account");
    // The phrase uses the end of the id in capitals: 9F3AC1 for guest_9f3ac1. An id as short as
    // ab1d is used whole.
    const Json short_id = service.begin_deletion("ab1d", "Name", NOON);
    EXPECT_EQ(short_id["confirmation_phrase"], "DELETE AB1D");
    const Json ticket = service.begin_deletion(" guest_9f3ac1 ", "Name", NOON);
    ASSERT_TRUE(ticket["started"].get<bool>());
    EXPECT_EQ(ticket["confirmation_phrase"], "DELETE 9F3AC1");
    EXPECT_EQ(ticket["expires_at_unix"], NOON + 300);
    const std::string token = ticket["token"];
    EXPECT_EQ(token.size(), std::string("delete_ticket_").size() + 32);

    struct Case {
        std::string token, account, phrase;
        std::int64_t at;
        std::string error;
    };
    // Three of the rows use the real token and change one thing each: the time, the account or the
    // case of the phrase. None of these refusals uses up the ticket, not even the expired one,
    // because the same token is accepted afterwards.
    const std::vector<Case> refusals = {
        {"delete_ticket_nope", "guest_9f3ac1", "DELETE 9F3AC1", NOON, "deletion_ticket_unknown"},
        {token, "guest_9f3ac1", "DELETE 9F3AC1", NOON + 301, "deletion_ticket_expired"},
        {token, "guest_other", "DELETE 9F3AC1", NOON, "deletion_account_mismatch"},
        {token, "guest_9f3ac1", "delete 9f3ac1", NOON, "deletion_confirmation_mismatch"},
    };
    for (const Case& c : refusals) {
        EXPECT_EQ(service.authorize_deletion(c.token, c.account, c.phrase, c.at),
                  (Json{{"authorized", false}, {"error", c.error}}))
            << c.error;
    }
    // At the very second of expiry it still holds; blanks around the phrase are fine.
    const Json ok = service.authorize_deletion(token, "guest_9f3ac1", "  DELETE 9F3AC1 ", NOON + 300);
    ASSERT_TRUE(ok["authorized"].get<bool>());
    EXPECT_EQ(ok["account_fingerprint"].get<std::string>().size(), 16u);
    // Everything is correct and the time is well inside the limit, so the refusal can only come
    // from the earlier success: a ticket works once.
    EXPECT_EQ(service.authorize_deletion(token, "guest_9f3ac1", "DELETE 9F3AC1", NOON + 1)["error"],
              "deletion_ticket_consumed");
}

TEST_F(AccountDataServiceTest, ErasureStaysInsideAndTakesCompanions) {
    AccountDataService service(user.string());
    // The names with .tmp, .bak and .corrupt- endings are companions of the profile. They are not
    // passed to the erasure below, which must find them from the main name.
    for (const char* name : {"player_profile.json", "player_profile.json.tmp", "player_profile.json.bak",
                             "player_profile.json.corrupt-1800000000", "analytics_events.json"}) {
        ASSERT_TRUE(AtomicFile::write_text((user / name).string(), "x"));
    }
    ASSERT_TRUE(AtomicFile::write_text((dir / "victim.json").string(), "keep"));
    fs::create_symlink(dir / "victim.json", user / "linked.json");
    // Five paths with different fates: a file with companions, a path that climbs out through ..,
    // a link to a file outside, a relative name taken from the user folder, and a file that does
    // not exist.
    const Json answer = service.delete_local_files({
        (user / "player_profile.json").string(),
        (user / ".." / "victim.json").string(),
        (user / "linked.json").string(),
        "analytics_events.json",
        (user / "offline_save.json").string(),
    });
    // One refused path is enough to make deleted false, but the permitted files are still removed.
    // The five removals are the profile with its three companions and the analytics file. The two
    // failures are the climbing path and the link; the missing file appears in neither list.
    EXPECT_FALSE(answer["deleted"].get<bool>());
    EXPECT_EQ(answer["removed"].size(), 5u) << answer.dump();
    ASSERT_EQ(answer["failures"].size(), 2u);
    for (const Json& f : answer["failures"]) EXPECT_EQ(f["error"], "path_not_in_user_storage");
    EXPECT_EQ(AtomicFile::read_text((dir / "victim.json").string()).value_or(""), "keep");
    EXPECT_FALSE(fs::exists(user / "player_profile.json.corrupt-1800000000"));
    // Nothing there: nothing removed, nothing failed.
    const Json again = service.delete_local_files({(user / "player_profile.json").string()});
    // A missing file counts as success, so an erasure can be repeated without errors.
    EXPECT_EQ(again, (Json{{"deleted", true}, {"removed", Json::array()}, {"failures", Json::array()}}));
}

}  // namespace
}  // namespace qv
