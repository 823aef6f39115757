/*
 * Checks what MatchEnd does when a match ends or the player quits. The recording hub and the
 * fixture's hooks write into one shared log, so each comparison also fixes the order between hub
 * calls, sounds and screens. The host decides the path: a local match is recorded and its save
 * deleted, an online match is reported by session and mode and leaves the save alone, and an ended
 * replay never reaches the hub. Quitting takes a path of its own, which also has to work with no
 * host.
 */
#include "presentation/shell/match_end.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/dict.hpp"
#include "net/hosts/local_match_host.hpp"
#include "net/hosts/remote_match_host.hpp"
#include "presentation/app_hub.hpp"

namespace qv {
namespace {

std::filesystem::path temp_dir(const std::string& name) {
    const auto dir = std::filesystem::temp_directory_path() / ("qv_match_end_" + name + "_" + std::to_string(::getpid()));
    // Clears what an earlier run may have left, so that a stale save cannot pass for a new one.
    // The process id in the name keeps parallel runs apart.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// Logs every call of the hub, in order, into the shared log.
class RecordingHub : public AppHub {
public:
    RecordingHub(std::string save, std::vector<std::string>& log) : AppHub(std::move(save)), _log(log) {}
    // Hands back the public trial field, which a test may replace before the end. The default is a
    // refusal, so it adds nothing to the result.
    Json record_active_commander_trial(LocalMatchHost&) override {
        _log.push_back("record_active_commander_trial");
        return trial;
    }
    Json capture_active_rival_replay(LocalMatchHost&) override {
        _log.push_back("capture_active_rival_replay");
        return capture;
    }
    // Keeps the metadata for the test to inspect. The 12 coins returned here reappear in the
    // result that is shown.
    Json complete_offline_match(bool won, const Json& metadata) override {
        _log.push_back(std::string("complete_offline_match:") + (won ? "won" : "lost"));
        completed_metadata = metadata;
        return Json{{"coins_gained", 12}};
    }
    void complete_remote_match(std::string_view match, std::string_view mode, bool won) override {
        _log.push_back("complete_remote_match:" + std::string(match) + ":" + std::string(mode) + (won ? ":won" : ":lost"));
    }
    Json leave_remote_match(std::string_view match, std::string_view mode, bool surrender) override {
        _log.push_back("leave_remote_match:" + std::string(match) + ":" + std::string(mode) +
                       (surrender ? ":surrender" : ""));
        return Json::object();
    }
    // Unlike the other overrides this one also calls the base class, so tests can check the file
    // itself and not only the log.
    void delete_save() override {
        _log.push_back("delete_save");
        AppHub::delete_save();
    }
    Json trial{{"applied", false}, {"error", "not_a_commander_trial"}};
    Json capture{{"valid", false}, {"error", "not_rival_challenge"}};
    Json completed_metadata;

private:
    std::vector<std::string>& _log;
};

// The order of the members matters: save_path is built from dir, and the hub takes save_path and a
// reference to log, so all three must come before it.
struct Fixture {
    std::filesystem::path dir;
    std::string save_path;
    std::vector<std::string> log;
    RecordingHub hub;
    // Players 0 and 1 share team 5 and player 2 is on team 6, which lets a win by player 1 count
    // for player 0.
    Json snapshot{{"tick", 321},
                  {"players", Json{Json{{"id", 0}, {"team_id", 5}}, Json{{"id", 1}, {"team_id", 5}},
                                   Json{{"id", 2}, {"team_id", 6}}}}};
    Json shown;
    std::unique_ptr<MatchEnd> end;

    explicit Fixture(const std::string& name, MatchHost* host)
        : dir(temp_dir(name)), save_path((dir / "offline_save.json").string()), hub(save_path, log) {
        MatchEndHooks hooks;
        // The written return type hands out the fixture's own snapshot; without it the lambda
        // would return a copy.
        hooks.latest_snapshot = [this]() -> const Json& { return snapshot; };
        hooks.play_sound = [this](std::string_view s) { log.push_back("sound:" + std::string(s)); };
        hooks.show_result = [this](bool won, std::int64_t winner, const Json& snap, const Json& result) {
            log.push_back(std::string("show_result:") + (won ? "won" : "lost") + ":" + std::to_string(winner));
            shown = result;
            EXPECT_EQ(snap, snapshot);
        };
        hooks.flash_reason = [this](std::string_view r) { log.push_back("flash:" + std::string(r)); };
        hooks.go_to_menu = [this] { log.push_back("menu"); };
        end = std::make_unique<MatchEnd>(host, hub, std::move(hooks));
    }
    ~Fixture() { std::filesystem::remove_all(dir); }
    // The content does not matter, as these tests only ask whether the file exists. The temporary
    // stream closes at the end of the statement, so the file is complete on return.
    void write_save() { std::ofstream(save_path) << "{}"; }
    bool save_exists() const { return std::filesystem::exists(save_path); }
};

std::shared_ptr<LocalMatchHost> started_host() {
    auto host = std::make_shared<LocalMatchHost>();
    host->threaded_snapshots_enabled = false;
    // The metadata checks read these arguments back: 2 as player_count and 41 as rng_seed.
    host->start_match(MatchConfig::create(2, 41));
    return host;
}

TEST(MatchEnd, AnOfflineEndRecordsInOrderAndDeletesTheSave) {
    auto host = started_host();
    struct Case {
        std::int64_t winner;
        const char* outcome;
        const char* sound;
    };
    // The human is player 0. A winner of -1 matches no player and counts as a loss.
    for (const Case& c : {Case{0, "won", "victory"}, Case{1, "lost", "defeat"}, Case{-1, "lost", "defeat"}}) {
        Fixture f("offline", host.get());
        f.write_save();
        f.end->on_match_ended(c.winner);
        // The save is deleted only after the hub has recorded the result, and the battlefield
        // sound stops before the sound for the outcome starts.
        EXPECT_EQ(f.log, (std::vector<std::string>{"record_active_commander_trial", "capture_active_rival_replay",
                                                   std::string("complete_offline_match:") + c.outcome, "delete_save",
                                                   "sound:stop_battlefield", std::string("sound:") + c.sound,
                                                   "show_result:" + std::string(c.outcome) + ":" +
                                                       std::to_string(c.winner)}));
        EXPECT_FALSE(f.save_exists());
        EXPECT_EQ(f.shown, (Json{{"coins_gained", 12}}));
        const Json& meta = f.hub.completed_metadata;
        EXPECT_EQ(meta["winner_player_id"], c.winner);
        EXPECT_EQ(meta["human_player_id"], 0);
        EXPECT_EQ(meta["tick"], 321);
        EXPECT_EQ(meta["rng_seed"], 41);
        EXPECT_EQ(meta["player_count"], 2);
        EXPECT_TRUE(Dict::has(meta, "map_id"));
        // The capture was refused, so the key is absent altogether rather than present and empty.
        EXPECT_FALSE(Dict::has(meta, "rival_replay_artifact"));
    }
}

TEST(MatchEnd, ATrialReceiptAndARivalCaptureJoinTheResult) {
    auto host = started_host();
    Fixture f("trial", host.get());
    f.hub.trial = Json{{"applied", true},
                       {"receipt", {{"score", {{"total", 840}}}, {"claimed_rewards", {{"pending_lp", 18}}}, {"status", "pending"}}}};
    f.hub.capture = Json{{"valid", true}, {"artifact", {{"artifact_id", "r1"}}}};
    f.end->on_match_ended(0);
    // The captured artifact travels to the hub inside the metadata, so it must be there before the
    // match is completed.
    EXPECT_EQ(f.hub.completed_metadata["rival_replay_artifact"], (Json{{"artifact_id", "r1"}}));
    // The receipt goes the other way, into the shown result: its nested score total of 840 and
    // pending 18 become flat fields beside the coins from the hub.
    EXPECT_EQ(f.shown["trial_score"], 840);
    EXPECT_EQ(f.shown["pending_lp_gained"], 18);
    EXPECT_EQ(f.shown["trial_receipt_status"], "pending");
    EXPECT_EQ(f.shown["coins_gained"], 12);
}

TEST(MatchEnd, AnOnlineEndCountsATeamMatesWinAndTouchesNoSave) {
    RemoteMatchHost host;
    host.human_player_id = 0;
    host.session_id = "m-7";
    host.mode_id = "ranked_duel_v1";
    // Winner 1 is on the human's team 5 and so gives a win; winner 2 is on team 6, and -1 is
    // nobody.
    for (const auto& [winner, won] : std::vector<std::pair<std::int64_t, bool>>{{1, true}, {2, false}, {-1, false}}) {
        Fixture f("online", &host);
        f.write_save();
        f.end->on_match_ended(winner);
        const std::string outcome = won ? "won" : "lost";
        EXPECT_EQ(f.log, (std::vector<std::string>{"complete_remote_match:m-7:ranked_duel_v1:" + outcome,
                                                   "sound:stop_battlefield", won ? "sound:victory" : "sound:defeat",
                                                   "show_result:" + outcome + ":" + std::to_string(winner)}));
        // No coins here: the exact comparison shows that an online result holds these three flags
        // and nothing else.
        EXPECT_EQ(f.shown, (Json{{"online_match", true}, {"rewards_pending_profile_refresh", true},
                                 {"server_authoritative", true}}));
        EXPECT_TRUE(f.save_exists());
    }
}

TEST(MatchEnd, AnUnverifiedReplayEndsWithTheRejectSound) {
    auto host = started_host();
    host->replay_mode = true;
    Fixture f("replay", host.get());
    f.end->on_match_ended(0);
    // Player 0 won, so the screen still gets "won", but the reject sound replaces the victory
    // sound and no hub call appears.
    EXPECT_EQ(f.log, (std::vector<std::string>{"sound:stop_battlefield", "sound:reject", "show_result:won:0"}));
    EXPECT_EQ(f.shown, (Json{{"replay_verified", false}}));
}

TEST(MatchEnd, SaveAndQuitSavesOnlyAnUnfinishedOfflineMatch) {
    auto host = started_host();
    {
        Fixture f("save", host.get());
        EXPECT_TRUE(f.end->on_save_quit());
        EXPECT_EQ(f.log, (std::vector<std::string>{"menu"}));
        ASSERT_TRUE(f.save_exists());
        std::string error;
        // Loading the file back proves that it holds a usable match, not merely that something was
        // written.
        EXPECT_NE(LocalMatchHost::load_from_file(f.save_path, &error), nullptr) << error;
    }
    {
        // A save that cannot be written says so and the match goes on.
        Fixture f("save_fails", host.get());
        std::filesystem::create_directories(f.save_path);  // a folder where the file should go
        // False comes with no "menu" in the log, so the player stays in the match after a failed
        // save.
        EXPECT_FALSE(f.end->on_save_quit());
        EXPECT_EQ(f.log, (std::vector<std::string>{"sound:reject", "flash:save_failed"}));
    }
    {
        // A host of its own, so the replay flag does not leak into the one shared by the blocks
        // above.
        auto replay = started_host();
        replay->replay_mode = true;
        Fixture f("save_replay", replay.get());
        EXPECT_TRUE(f.end->on_save_quit());
        EXPECT_EQ(f.log, (std::vector<std::string>{"menu"}));
        EXPECT_FALSE(f.save_exists());
    }
    {
        // With no host there is nothing to save, and quitting still leads to the menu.
        Fixture f("save_none", nullptr);
        EXPECT_TRUE(f.end->on_save_quit());
        EXPECT_EQ(f.log, (std::vector<std::string>{"menu"}));
    }
}

TEST(MatchEnd, LeavingAnOnlineMatchDisconnectsBeforeTellingTheHub) {
    RemoteMatchHost host;
    host.session_id = "m-9";
    host.mode_id = "casual_ffa_v1";
    Fixture f("leave", &host);
    EXPECT_TRUE(f.end->on_save_quit());
    // The hub would log ":surrender" for a true flag, so its absence shows that a plain quit is
    // not passed on as a surrender.
    EXPECT_EQ(f.log, (std::vector<std::string>{"leave_remote_match:m-9:casual_ffa_v1", "menu"}));
    EXPECT_FALSE(f.save_exists());
}

TEST(MatchEnd, TheSnapshotTeamOfAPlayer) {
    // Player 0 has the record at index 2, while index 0 holds player 3 of team 9. The search by id
    // must therefore come before the index, or player 0 would get team 9.
    const Json snapshot{{"players", Json{Json{{"id", 3}, {"team_id", 9}}, Json{{"team_id", 4}}, Json{{"id", 0}}}}};
    EXPECT_EQ(MatchEnd::snapshot_team_id(snapshot, 3), 9);   // by id
    EXPECT_EQ(MatchEnd::snapshot_team_id(snapshot, 1), 4);   // by index
    EXPECT_EQ(MatchEnd::snapshot_team_id(snapshot, 0), 0);   // a record without a team
    // Index 7 is past the three records, so the player's own id serves as the team.
    EXPECT_EQ(MatchEnd::snapshot_team_id(snapshot, 7), 7);   // no record
}

}  // namespace
}  // namespace qv
