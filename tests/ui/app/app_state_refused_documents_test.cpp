// Documents refused at start: each is kept aside and told once, in the
// player's words, and an intact document is never set aside because another
// one was refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "meta/competitive/commander_trials.hpp"
#include "meta/competitive/competitive_backend_mock.hpp"
#include "meta/profile/player_progression.hpp"
#include "tests/ui/app/app_state_fixture.hpp"

namespace qv {
namespace {

using test::AppStateTest;

// Starts the app several times over one user folder and damages files between the starts, then
// looks at what was kept and what the player is told.
class AppStateRefusedDocuments : public AppStateTest {
protected:
    // The order of a directory listing is not specified, so the results are compared only with an
    // empty list or a single path.
    std::vector<std::string> kept_copies(const std::string& name) const {
        std::vector<std::string> found;
        for (const auto& e : std::filesystem::directory_iterator(dir)) {
            // Searching from position 0 accepts the text only at the start of the name, so the
            // document itself is not counted as one of its copies.
            if (e.path().filename().string().rfind(name + ".corrupt-", 0) == 0) found.push_back(e.path().string());
        }
        return found;
    }
};

TEST_F(AppStateRefusedDocuments, ACutProfileCostsNoOtherDocument) {
    std::string profile_id;
    {
        // The block destroys the first app before the files are damaged, so it cannot write over
        // them later.
        auto first = started();
        profile_id = first->progression->profile_id();
        // The ledger must hold something, or finding it whole afterwards would prove little.
        ASSERT_FALSE(first->trial_ledger->cached_packets().empty());
        // A first start that finds no documents is not a refusal and gives no notice.
        EXPECT_EQ(first->take_refused_documents_notice(), "");
    }
    const std::string ledger = read("commander_trials.json");
    // The profile is still present but breaks off after 40 bytes, which tests a damaged file and
    // not a missing one.
    std::filesystem::resize_file(file("player_profile.json"), 40);
    write("settings.cfg", "this is not a settings file\n");

    ::testing::internal::CaptureStderr();
    // The capture spans just this start, so the text searched below comes from loading the damaged
    // folder.
    auto app = started();
    const std::string said = ::testing::internal::GetCapturedStderr();

    // The ledger stays where it was, whole, and still belongs to the player.
    EXPECT_TRUE(kept_copies("commander_trials.json").empty());
    EXPECT_EQ(read("commander_trials.json"), ledger);
    EXPECT_EQ(app->trial_ledger->last_load_error, "");
    // The new profile has the id of the refused one. The ledger carries the same id, so it still
    // belongs to this player.
    EXPECT_EQ(app->progression->profile_id(), profile_id);
    EXPECT_EQ(app->trial_ledger->profile_id, profile_id);
    EXPECT_TRUE(kept_copies("competitive_backend_mock.json").empty());

    // The two refused ones are kept and each told in one line.
    const std::string profile_kept = app->progression->last_kept_path();
    // Comparing whole lists checks two things at once: there is exactly one copy, and it is the
    // one the app reports.
    ASSERT_EQ(kept_copies("player_profile.json"), std::vector<std::string>{profile_kept});
    ASSERT_EQ(kept_copies("settings.cfg"), std::vector<std::string>{app->settings_kept_path});
    EXPECT_NE(said.find("player profile: refused " + file("player_profile.json") +
                        " (missing_or_corrupt_profile), kept at " + profile_kept + "\n"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("settings: refused " + file("settings.cfg") + " (settings_unreadable), kept at " +
                        app->settings_kept_path + "\n"),
              std::string::npos)
        << said;

    // The player hears of both once, with where the old files are.
    EXPECT_EQ(app->take_refused_documents_notice(),
              "Your progress (level, coins and missions) could not be read, so it started again. Nothing was "
              "deleted: the old file is kept at " +
                  profile_kept +
                  "\nYour settings could not be read and were reset. Nothing was deleted: the old file is kept at " +
                  app->settings_kept_path);
    // Taking the notice empties it, so the player is not told twice.
    EXPECT_EQ(app->take_refused_documents_notice(), "");

    // The next start finds every document readable and has nothing to tell.
    app.reset();
    auto again = started();
    EXPECT_EQ(again->progression->profile_id(), profile_id);
    EXPECT_EQ(again->take_refused_documents_notice(), "");
}

TEST_F(AppStateRefusedDocuments, RefusedTrialsAndCompetitiveRecordAreTold) {
    // The first app is gone before its two files are overwritten.
    started().reset();
    // This text is valid JSON with a schema the ledger does not accept, while the other file does
    // not even parse. Both are refused as unreadable.
    write("commander_trials.json", "{\"schema\": 99}");
    write("competitive_backend_mock.json", "{ torn");
    auto app = started();
    const std::string trials = app->trial_ledger->last_kept_path;
    const std::string competitive = app->competitive_backend->last_kept_path();
    // The path must not be empty, because the substr below would throw on it.
    ASSERT_FALSE(trials.empty());
    ASSERT_FALSE(competitive.empty());
    EXPECT_EQ(app->trial_ledger->last_load_error, "trial_ledger_unreadable");
    EXPECT_EQ(app->competitive_backend->last_load_error(), "competitive_backend_unreadable");
    // read() takes a name inside the folder, so the folder and one separator are cut off the full
    // path. The copy must hold the refused text unchanged.
    EXPECT_EQ(read(trials.substr(dir.string().size() + 1)), "{\"schema\": 99}");
    const std::string notice = app->take_refused_documents_notice();
    EXPECT_NE(notice.find("Your commander trial record could not be read and started again. Nothing was deleted: "
                          "the old file is kept at " + trials),
              std::string::npos)
        << notice;
    EXPECT_NE(notice.find("Your ranked record on this device could not be read and started again. Nothing was "
                          "deleted: the old file is kept at " + competitive),
              std::string::npos)
        << notice;
    // The profile's message speaks of "Your progress", so the missing word shows that the intact
    // profile was not reported.
    EXPECT_EQ(notice.find("progress"), std::string::npos);
}

}  // namespace
}  // namespace qv
