// The player's data rights: the export, and two-step local deletion that
// survives an interruption (a helper process killed between the marker and
// the erasure) by finishing at the next start.
#include <gtest/gtest.h>

#include <signal.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <thread>

#include "core/dict.hpp"
#include "core/digest.hpp"
#include "meta/profile/account_data_service.hpp"
#include "tests/support/child_process.hpp"
#include "tests/ui/app/app_state_fixture.hpp"

namespace qv {
namespace {

using test::AppStateTest;

// The files a deletion has to erase. A plain start does not leave offline_save.json behind, so
// tests either write it themselves or skip it in the check.
const std::vector<std::string> PERSONAL_FILES = {"player_profile.json",   "commander_trials.json",
                                                 "competitive_backend_mock.json", "rewarded_ad_state.json",
                                                 "analytics_events.json", "offline_save.json"};

class AppStateAccount : public AppStateTest {
protected:
    // Holds after a deletion that ran straight through and after one finished by a later start.
    void expect_kept_files() {
        EXPECT_TRUE(exists("settings.cfg"));
        EXPECT_TRUE(exists("season_manifest.json"));
    }
    // Puts a non-empty folder where a file is expected. A file cannot be written over it, and a
    // plain, non-recursive remove fails because of the child folder.
    void make_blocker(const std::string& name) {
        std::filesystem::create_directories(dir / name / "inside");
    }
};

TEST_F(AppStateAccount, ExportWritesAVerifiableDocumentAndKeepsEarlierOnes) {
    auto app = started();
    const Json first = app->export_account_data();
    ASSERT_TRUE(Dict::get_bool(first, "written", false)) << first.dump();
    // The file name carries the manual clock's seconds, so the test can work it out instead of
    // searching the folder.
    const std::string name = "account_exports/quorv_velkane_account_" + std::to_string(clock.unix_seconds()) + ".json";
    EXPECT_TRUE(exists(name));
    const Json document = read_json(name);
    const Json check = AccountDataService::validate_export(document);
    EXPECT_TRUE(Dict::get_bool(check, "valid", false)) << check.dump();
    EXPECT_EQ(document["format"], "quorv_velkane_portable_account_json");
    // 64 characters is the length of a SHA-256 digest in hex.
    EXPECT_EQ(Dict::get_string(first, "document_hash").size(), 64u);

    // A second export in the same second gets its own file.
    const std::string before = read(name);
    // The clock has not moved, so the time-based name is already taken. The export has to choose
    // another path and leave the first file's bytes as they were.
    const Json second = app->export_account_data();
    ASSERT_TRUE(Dict::get_bool(second, "written", false));
    EXPECT_NE(second["path"], first["path"]);
    EXPECT_EQ(read(name), before);
}

// Each row spoils one part of an otherwise good confirmation and expects its own error. The
// profile id, the profile file and the absent marker then show that the refusal came before any
// erasure began.
TEST_F(AppStateAccount, DeletionTable) {
    struct Case {
        const char* name;
        std::string phrase_prefix;
        bool lower_case;
        std::int64_t wait_seconds;
        const char* error;
    };
    // The phrase is compared with regard to case, so "delete ..." fails where "DELETE ..." would
    // pass. The expired row sends the right token and phrase, but 301 seconds after the ticket was
    // issued.
    for (const Case& c : {Case{"lower_case", "", true, 0, "deletion_confirmation_mismatch"},
                         Case{"expired", "", false, 301, "deletion_ticket_expired"},
                         Case{"unknown_token", "", false, 0, "deletion_ticket_unknown"}}) {
        SCOPED_TRACE(c.name);
        auto app = started();
        const std::string profile_id = app->progression->profile_id();
        const Json ticket = app->begin_local_account_deletion();
        ASSERT_TRUE(Dict::get_bool(ticket, "started", false));
        std::string phrase = ticket["confirmation_phrase"];
        if (c.lower_case) {
            // tolower is undefined for negative values, which a plain char may hold, hence the
            // cast through unsigned char.
            for (char& ch : phrase) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        }
        clock.set_unix_seconds(clock.unix_seconds() + c.wait_seconds);
        const std::string token = std::string(c.name) == "unknown_token" ? "delete_ticket_nope" : ticket["token"];
        const Json answer = app->confirm_local_account_deletion(token, phrase);
        // Comparing the whole object also fails the test if a refusal starts to carry extra keys.
        EXPECT_EQ(answer, Json({{"deleted", false}, {"error", c.error}}));
        EXPECT_EQ(app->progression->profile_id(), profile_id);
        EXPECT_TRUE(exists("player_profile.json"));
        EXPECT_FALSE(exists("account_deletion_pending.json"));
    }
}

TEST_F(AppStateAccount, PhraseWithBlanksDeletesAndStartsAFreshGuest) {
    auto app = started();
    ASSERT_TRUE(Dict::get_bool(app->export_account_data(), "written", false));
    const std::string export_name =
        "account_exports/quorv_velkane_account_" + std::to_string(clock.unix_seconds()) + ".json";
    const std::string old_id = app->progression->profile_id();
    const Json ticket = app->begin_local_account_deletion();
    const std::string phrase = ticket["confirmation_phrase"];
    // The phrase ends in the last six characters of the profile id in upper case: an id ending in
    // "a1b2c3" gives "DELETE A1B2C3".
    std::string tail = old_id.substr(old_id.size() - 6);
    for (char& ch : tail) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(phrase, "DELETE " + tail);
    // Blanks around the phrase are tolerated, unlike a change of case.
    const Json answer = app->confirm_local_account_deletion(ticket["token"], "  " + phrase + "  ");
    ASSERT_TRUE(Dict::get_bool(answer, "deleted", false)) << answer.dump();
    const std::string new_id = answer["new_guest_profile_id"];
    EXPECT_NE(new_id, old_id);
    EXPECT_EQ(app->progression->profile_id(), new_id);
    // The answer names the old account by the first 16 hex digits of its id's SHA-256, not by the
    // id itself.
    EXPECT_EQ(Dict::get_string(answer, "old_account_fingerprint"), Digest::sha256_hex(old_id).substr(0, 16));
    EXPECT_EQ(answer["authority_receipt"]["status"], "deleted");
    EXPECT_FALSE(exists("account_deletion_pending.json"));
    expect_kept_files();
    // Exports belong to the player and outlive the account they describe.
    EXPECT_TRUE(exists(export_name));
    // The new guest has its own files and account, and the old ticket is gone.
    EXPECT_TRUE(app->competitive_backend->accounts().contains(new_id));
    EXPECT_FALSE(app->competitive_backend->accounts().contains(old_id));
    EXPECT_EQ(app->trial_ledger->cached_packets().size(), 7u);
    // After a completed deletion the ticket is unknown; after an incomplete one it is reported as
    // consumed instead.
    EXPECT_EQ(app->confirm_local_account_deletion(ticket["token"], phrase)["error"], "deletion_ticket_unknown");
}

// The marker has to be on disk before the first file goes. If it cannot be written, the deletion
// stops with the account and its files intact.
TEST_F(AppStateAccount, UnwritableMarkerRemovesNothing) {
    auto app = started();
    const std::string profile_id = app->progression->profile_id();
    // A folder in the marker's place: the marker cannot be written.
    make_blocker("account_deletion_pending.json");
    const Json ticket = app->begin_local_account_deletion();
    const Json answer = app->confirm_local_account_deletion(ticket["token"], ticket["confirmation_phrase"]);
    EXPECT_EQ(answer, Json({{"deleted", false}, {"error", "cannot_persist_deletion_marker"}}));
    for (const std::string& name : PERSONAL_FILES) {
        // Nothing in this test creates the offline save, so its absence would prove nothing.
        if (name != "offline_save.json") {
            EXPECT_TRUE(exists(name)) << name;
        }
    }
    EXPECT_TRUE(app->competitive_backend->accounts().contains(profile_id));
    // The blocker folder still occupies this path, so the question put to AtomicFile is whether a
    // marker file exists there.
    EXPECT_FALSE(AtomicFile::exists(file("account_deletion_pending.json")));
}

// Goes through three application lifetimes on one folder: a deletion that fails part way, a start
// that is still blocked, and a start that can finish.
TEST_F(AppStateAccount, FailingRemoverLeavesTheMarkerAndTheNextStartFinishes) {
    std::string old_id;
    {
        // The inner scope destroys this application before the next one opens the same folder.
        auto app = started();
        old_id = app->progression->profile_id();
        make_blocker("offline_save.json.bak");  // a companion that cannot be removed
        const Json ticket = app->begin_local_account_deletion();
        const Json answer = app->confirm_local_account_deletion(ticket["token"], ticket["confirmation_phrase"]);
        EXPECT_EQ(answer["error"], "local_deletion_incomplete");
        EXPECT_EQ(answer["cleanup_will_resume_on_restart"], true);
        EXPECT_FALSE(Dict::get_array(answer["details"], "failures").empty());
        EXPECT_TRUE(exists("account_deletion_pending.json"));
        // The ticket is spent although the erasure is incomplete. The way forward is the marker
        // and a restart, not a second confirmation.
        EXPECT_EQ(app->confirm_local_account_deletion(ticket["token"], ticket["confirmation_phrase"])["error"],
                  "deletion_ticket_consumed");
    }
    // Still blocked: the start goes on, the marker stays for the next one.
    {
        auto app = started();
        EXPECT_TRUE(exists("account_deletion_pending.json"));
        // Even with the cleanup unfinished, the old profile is not loaded again.
        EXPECT_NE(app->progression->profile_id(), old_id);
    }
    // With the obstacle gone, the next start can erase the rest and drop the marker.
    std::filesystem::remove_all(dir / "offline_save.json.bak");
    auto app = started();
    EXPECT_FALSE(exists("account_deletion_pending.json"));
    EXPECT_NE(app->progression->profile_id(), old_id);
    expect_kept_files();
}

// Runs only as the helper process of the test below: it confirms a deletion
// and stops right after the marker is written, waiting to be killed.
TEST(AppStateDeletionHelper, StopsAfterTheMarker) {
    // In an ordinary test run the variable is unset and this test passes at once, without touching
    // any folder.
    const char* folder = std::getenv("QV_DELETION_HELPER_DIR");
    if (folder == nullptr) return;  // not the helper
    // Takes over the parent's time, so both processes work with the same clock value.
    ManualClock helper_clock(0, std::atoll(std::getenv("QV_DELETION_HELPER_UNIX")));
    AppState::Options options;
    options.user_data_dir = folder;
    options.clock = &helper_clock;
    // The hook runs after the marker is written and before the erasure. Its 120-second sleep
    // outlasts the parent's 60-second wait, so the kill lands inside that gap.
    options.after_deletion_marker_written = [] {
        std::printf("{\"event\":\"marker_written\"}\n");
        // Output to a pipe is buffered in blocks; without the flush the line would stay in this
        // process during the sleep and be lost with the kill.
        std::fflush(stdout);
        std::this_thread::sleep_for(std::chrono::seconds(120));
    };
    AppState app(options);
    app.start();
    const Json ticket = app.begin_local_account_deletion();
    app.confirm_local_account_deletion(ticket["token"], ticket["confirmation_phrase"]);
    std::printf("{\"event\":\"not_stopped\"}\n");
}

TEST_F(AppStateAccount, DeletionInterruptedAfterTheMarkerFinishesAtTheNextStart) {
    std::string old_id;
    {
        // The parent's application must be gone before the helper opens the same folder.
        auto app = started();
        old_id = app->progression->profile_id();
        ASSERT_TRUE(Dict::get_bool(app->export_account_data(), "written", false));
    }
    // Completes the set, so that each personal file exists before the helper starts.
    write("offline_save.json", "{}");
    for (const std::string& name : PERSONAL_FILES) ASSERT_TRUE(exists(name)) << name;

    // Runs this same test binary again, with the filter reduced to the helper test and the folder
    // and time passed through the environment.
    test::ChildProcess helper("/proc/self/exe",
                              {"QV_DELETION_HELPER_DIR=" + dir.string(),
                               "QV_DELETION_HELPER_UNIX=" + std::to_string(clock.unix_seconds())},
                              {"--gtest_filter=AppStateDeletionHelper.StopsAfterTheMarker"});
    ASSERT_GT(helper.pid, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Ends on the event, on an early exit of the helper or at the deadline, so a helper that
    // crashes does not cost the full minute.
    while (!helper.event("marker_written") && helper.running() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(helper.event("marker_written").has_value()) << helper.stderr_text;
    ::kill(helper.pid, SIGKILL);
    helper.wait(10000);

    // Killed between the marker and the erasure: everything is still there.
    EXPECT_TRUE(exists("account_deletion_pending.json"));
    const Json marker = read_json("account_deletion_pending.json");
    EXPECT_EQ(marker["state"], "finish_local_erasure_before_loading_profile");
    EXPECT_EQ(marker["schema"], 1);
    // rfind with position 0 matches at the start only, which makes this a prefix test.
    EXPECT_EQ(Dict::get_string(marker, "request_id").rfind("delete_request_", 0), 0u);
    // The file's bytes equal the canonical form of its own content, so the marker is written in
    // canonical JSON.
    EXPECT_EQ(read("account_deletion_pending.json"), JsonText::canonical(marker));
    for (const std::string& name : PERSONAL_FILES) EXPECT_TRUE(exists(name)) << name;

    // This start finds the marker and completes the erasure before it creates the new guest.
    auto app = started();
    EXPECT_NE(app->progression->profile_id(), old_id);
    EXPECT_FALSE(exists("account_deletion_pending.json"));
    EXPECT_FALSE(exists("offline_save.json"));
    EXPECT_FALSE(app->competitive_backend->accounts().contains(old_id));
    // The one account left is the new guest's.
    EXPECT_EQ(app->competitive_backend->accounts().size(), 1u);
    expect_kept_files();
    // The clock still shows the second of the export, so the name can be rebuilt here.
    EXPECT_TRUE(exists("account_exports/quorv_velkane_account_" + std::to_string(clock.unix_seconds()) + ".json"));
}

}  // namespace
}  // namespace qv
