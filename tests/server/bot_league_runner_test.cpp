// The league runner without its child worker: options, standings and the
// leaderboard, the state file and its repair, the replay budget, and the
// status routes (as text and over loopback).
#include "server/bot_league_runner.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "core/atomic_file.hpp"
#include "core/dict.hpp"
#include "server/authoritative_match_runtime.hpp"
#include "tests/support/poll_until.hpp"
#include "tests/support/raw_tcp_client.hpp"

namespace qv {
namespace {

namespace fs = std::filesystem;

// Removes the variables the runner reads for its defaults, so a value set in the shell or by an
// earlier test cannot reach a constructor. Unsetting a name that is not set does no harm, so this
// can run at any point.
void clear_league_environment() {
    for (const char* name : {"QUORV_VELKANE_BOT_LEAGUE_STATE_PATH", "QUORV_VELKANE_BOT_LEAGUE_REPLAY_DIR",
                             "QUORV_VELKANE_BOT_LEAGUE_SEASON_ID", "QUORV_VELKANE_BOT_LEAGUE_HTTP_PORT",
                             BotLeagueRunner::VERIFY_TIMEOUT_ENV}) {
        ::unsetenv(name);
    }
}

// Gives each test its own folder named after the test, a temporary file that takes the runner's
// event lines, and a clock that moves only when the test advances it. A test either calls loaded()
// for a runner with storage and state but no lanes started, or builds a runner itself and calls
// _start().
class BotLeagueRunnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        clear_league_environment();
        dir = ::testing::TempDir() + "league_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // The folder name is the same on every run, so state and replays left by an earlier run
        // must go first; otherwise a test that expects a fresh season would load the old one.
        fs::remove_all(dir);
        fs::create_directories(dir);
        events = std::tmpfile();
    }
    void TearDown() override { std::fclose(events); }
    // Values in extra replace the defaults here. With matches=1 this is a counted run, which opens
    // no status port unless http_port is given, so tests do not compete for the default port.
    std::map<std::string, std::string> options(std::map<std::string, std::string> extra = {}) const {
        std::map<std::string, std::string> o = {{"state_path", dir + "/state/state.json"},
                                                {"replay_dir", dir + "/replays/"},
                                                {"season", "t1"},
                                                {"matches", "1"}};
        for (auto& [k, v] : extra) o[k] = v;
        return o;
    }
    // A runner with its storage made and a fresh or stored state loaded.
    std::unique_ptr<BotLeagueRunner> loaded(std::map<std::string, std::string> extra = {}) {
        // No program exists at this path, so no child worker can run. Tests hand over verification
        // outcomes themselves or let the queued jobs end without one.
        auto r = std::make_unique<BotLeagueRunner>(options(std::move(extra)), "/nonexistent/quorv_league", clock);
        r->event_stream = events;
        // Storage comes before state, because loading writes a fresh state to disk at once when
        // none can be used, and that write needs its folder.
        r->_prepare_storage();
        r->_load_or_create_state();
        return r;
    }
    // Reads what is on disk and not the runner's memory, so a change that was never saved shows up
    // as a difference. A missing file is read as empty text, and text that does not parse becomes
    // a null value.
    Json stored_state() const {
        return JsonText::parse(AtomicFile::read_text(dir + "/state/state.json").value_or("")).value_or(Json());
    }
    // Returns the events of the whole test so far, one JSON value per line, since it rewinds to
    // the start on each call. Reading goes on to the end of the file, so the runner's next event
    // is appended after the old ones. With two runners on the same stream, the lines of both come
    // back.
    std::vector<Json> printed() const {
        std::fflush(events);
        std::rewind(events);
        std::vector<Json> out;
        // A line must fit in 65535 characters; a longer one would come back in pieces that do not
        // parse and would appear as null entries.
        char line[1 << 16];
        while (std::fgets(line, sizeof line, events)) out.push_back(JsonText::parse(line).value_or(Json()));
        return out;
    }
    static Json row(std::int64_t slot, bool winner, bool alive, std::int64_t garage_hp, std::int64_t kills) {
        return {{"id", slot}, {"winner", winner}, {"alive", alive}, {"garage_hp", garage_hp}, {"kills", kills}};
    }
    // Seats the roster in order, so slot n is played by roster entry n. Tests rely on this to name
    // a bot by its slot, for example slot 3 for iron_raider and slot 10 for grove_vanguard.
    static Json roster_by_slot() {
        Json ids = Json::array();
        for (const auto& bot : BotLeagueRunner::BOT_ROSTER) ids.push_back(std::string(bot.id));
        return ids;
    }
    std::string dir;
    std::FILE* events = nullptr;
    ManualClock clock{0, 1'800'000'000};
};

// Arguments are cut at the first equals sign, so season=a=b gives the value a=b. An argument
// without an equals sign, or with nothing before it, is dropped and not reported as unknown.
TEST(BotLeagueOptions, ParsingKeepsTheLaterNameAndReportsUnknownOnes) {
    std::vector<std::string> unknown;
    const auto parsed = BotLeagueRunner::_parse_args(
        {"matches=3", "--lanes=2", "=5", "plain", "season=a=b", "matches=4", "--lanes=3", "colour=red"}, &unknown);
    EXPECT_EQ(parsed.at("matches"), "4");
    EXPECT_EQ(parsed.at("season"), "a=b");
    EXPECT_EQ(parsed.at("--lanes"), "3");  // read under its own name, so it changes nothing
    EXPECT_FALSE(parsed.contains("plain"));
    EXPECT_FALSE(parsed.contains(""));
    // The name --lanes was given twice but is reported once, in the order of first appearance.
    EXPECT_EQ(unknown, (std::vector<std::string>{"--lanes", "colour"}));

    // Leading blanks are skipped, digits are read up to the first other character, and text
    // without a leading number gives 0. Too many digits stop at the highest 64-bit value and do
    // not wrap round to a negative count.
    const struct { const char* text; std::int64_t value; } wholes[] = {
        {"12", 12}, {"-3", -3}, {"7x", 7}, {"abc", 0}, {"", 0}, {" 5", 5}, {"99999999999999999999999", INT64_MAX}};
    for (const auto& w : wholes) EXPECT_EQ(BotLeagueRunner::_whole(w.text), w.value) << w.text;
    for (const char* good : {"t1", "bot_preseason_1", "S-2.a"}) EXPECT_TRUE(BotLeagueRunner::_safe_id(good)) << good;
    // The season id becomes part of replay file names such as bot_t1_00000001_l0.json, so
    // separators, blanks, non-ASCII letters and the empty id are refused.
    for (const char* bad : {"", "../x", "a/b", "a b", "a\\b", "é"}) EXPECT_FALSE(BotLeagueRunner::_safe_id(bad)) << bad;
}

TEST(BotLeagueOptions, BoundsDefaultsAndEnvironment) {
    // These tests do not use the fixture, so nothing else has cleared the environment for them.
    clear_league_environment();
    using Options = std::map<std::string, std::string>;
    // Without a matches option the target is 0, which means a run without end; this is what turns
    // the status port on by default.
    const BotLeagueRunner plain(Options{}, "x");
    EXPECT_EQ(plain.target_matches, 0);
    EXPECT_EQ(plain.lane_count, 4);
    EXPECT_EQ(plain.http_port, 8080);  // unending runs serve status by default...
    EXPECT_EQ(plain.http_bind, "127.0.0.1");  // ...on loopback only unless told otherwise
    EXPECT_EQ(plain.season_id, "bot_preseason_1");
    EXPECT_EQ(plain.match_ticks, 6600);
    EXPECT_EQ(plain.replay_max_bytes, 512ll * 1048576);
    EXPECT_EQ(plain.verify_timeout_ms, BotLeagueRunner::VERIFY_TIMEOUT_MSEC);
    EXPECT_TRUE(plain.state_path.ends_with("/bot-league/state.json")) << plain.state_path;

    // Values outside a range are moved to its nearest end and not refused: 9 lanes become 4, a
    // retention of 0 becomes 1, 1 MiB becomes 16 and port 70000 becomes 65535. The text abc reads
    // as 0, so reset stays off.
    const BotLeagueRunner bounded(Options{{"matches", "-5"}, {"lanes", "9"}, {"replay_retention", "0"},
                                          {"replay_max_mib", "1"}, {"match_ticks", "99999"},
                                          {"http_port", "70000"}, {"reset", "abc"}},
                                  "x");
    EXPECT_EQ(bounded.target_matches, 0);
    EXPECT_EQ(bounded.lane_count, 4);
    EXPECT_EQ(bounded.replay_retention, 1);
    EXPECT_EQ(bounded.replay_max_bytes, 16ll * 1048576);
    EXPECT_EQ(bounded.match_ticks, 6600);
    EXPECT_EQ(bounded.http_port, 65535);
    EXPECT_FALSE(bounded.reset);
    // The other ends of the ranges: the word zero reads as 0 and is raised to one lane, and 5000
    // MiB comes down to 1536. A match length of 600 is inside its range and stays as given.
    const BotLeagueRunner low(Options{{"lanes", "zero"}, {"matches", "2"}, {"match_ticks", "600"},
                                      {"replay_max_mib", "5000"}, {"reset", "1"}, {"http_bind", "0.0.0.0"}},
                              "x");
    EXPECT_EQ(low.lane_count, 1);
    EXPECT_EQ(low.http_port, 0);  // counted runs serve no status unless asked
    EXPECT_EQ(low.match_ticks, 600);
    EXPECT_EQ(low.replay_max_bytes, 1536ll * 1048576);
    EXPECT_TRUE(low.reset);
    EXPECT_EQ(low.http_bind, "0.0.0.0");

    ::setenv("QUORV_VELKANE_BOT_LEAGUE_SEASON_ID", "  env_season  ", 1);
    ::setenv("QUORV_VELKANE_BOT_LEAGUE_HTTP_PORT", " ", 1);  // blank counts as absent
    ::setenv(BotLeagueRunner::VERIFY_TIMEOUT_ENV, "250", 1);
    // The season from the environment loses the blanks around it. The port variable holds only a
    // blank, so the default for a counted run applies, which is 0.
    const BotLeagueRunner from_env(Options{{"matches", "1"}}, "x");
    EXPECT_EQ(from_env.season_id, "env_season");
    EXPECT_EQ(from_env.http_port, 0);
    EXPECT_EQ(from_env.verify_timeout_ms, 250);
    // An option beats its environment variable, which still holds env_season here. A season id of
    // 80 characters is cut to 64.
    const BotLeagueRunner option_wins(Options{{"season", std::string(80, 's')}, {"http_port", "9"}}, "x");
    EXPECT_EQ(option_wins.season_id, std::string(64, 's'));
    EXPECT_EQ(option_wins.http_port, 9);
    // setenv changes the whole process, so values left behind would reach later tests in the same
    // binary.
    clear_league_environment();
}

// The season is checked before any folder is made. A wrong order would create folders for a run
// that is then refused, which the two checks on missing folders would show.
TEST_F(BotLeagueRunnerTest, UnsafeOrBlankSeasonExitsTwoAndWritesNothing) {
    for (const char* season : {"  ", "../escape", "a/b"}) {
        BotLeagueRunner r(options({{"season", season}}), "x", clock);
        r.event_stream = events;
        EXPECT_EQ(r._start(), 2) << season;
    }
    EXPECT_FALSE(fs::exists(dir + "/state"));
    EXPECT_FALSE(fs::exists(dir + "/replays"));
    EXPECT_TRUE(printed().empty());
}

TEST_F(BotLeagueRunnerTest, FreshStateAndLeaderboardTiesByBotId) {
    const auto r = loaded();
    const Json stored = stored_state();
    // A fresh state is written during loading and not only at the first match, so disk and memory
    // agree from the start.
    EXPECT_EQ(stored, r->state);
    EXPECT_EQ(stored["schema"], 1);
    EXPECT_EQ(stored["bots"].size(), 12u);
    EXPECT_EQ(stored["evaluator_revision"], 3);
    EXPECT_EQ(stored["evaluator_coverage"].size(), 11u);
    EXPECT_EQ(stored["evaluator_coverage"]["presentation_geometry"], false);
    const Json& board = stored["leaderboard"];
    ASSERT_EQ(board.size(), 12u);
    // With all standings at zero nothing but the bot id can order the board, so the first four are
    // alphabetical, ranked from 1.
    const char* first[] = {"anvil_champion", "ash_warlord", "aurora_warden", "bastion_keeper"};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(board[i]["bot_id"], first[i]);
        EXPECT_EQ(board[i]["rank"], static_cast<int>(i) + 1);
    }
}

// Points are placement points plus one per kill, with kill points capped at 20. First place gives
// 25 and second 15, so 7 kills bring the winner 32 points and one kill brings slot 0 a total of
// 16. Eleventh place gives 0, so 30 kills bring slot 10 only 20, although its kill count still
// grows by 30.
TEST_F(BotLeagueRunnerTest, PlacementAndKillPoints) {
    const auto r = loaded();
    // Slot 3 wins with 7 kills; slots 0..9 but 3 survive with falling garage
    // hit points; slots 10 and 11 are eliminated, slot 10 with 30 kills.
    Json rows = Json::array();
    // Garage hit points fall from 1000 at slot 0 to 991 at slot 9, which fixes the order of the
    // survivors.
    for (std::int64_t slot = 0; slot < 10; ++slot) {
        if (slot != 3) rows.push_back(row(slot, false, true, 1000 - slot, 1));
    }
    // Slot 11 goes in before slot 10 and the winner last, so a ranking that kept the input order
    // would fail. The winner has 50 garage hit points, fewer than the other survivors, so it can
    // be first only through its winner flag.
    rows.push_back(row(11, false, false, 0, 0));
    rows.push_back(row(10, false, false, 0, 30));
    rows.push_back(row(3, true, true, 50, 7));
    Json report = {{"match_id", "bot_t1_00000001_l0"}};
    r->_apply_result({{"player_results", rows}}, "bot_t1_00000001_l0", roster_by_slot(), report);
    const Json& bots = r->state["bots"];
    const Json& winner = bots["iron_raider"];  // roster index 3
    EXPECT_EQ(winner["season_points"], 25 + 7);
    EXPECT_EQ(winner["wins"], 1);
    EXPECT_EQ(winner["podiums"], 1);
    EXPECT_EQ(winner["last_match_id"], "bot_t1_00000001_l0");
    const Json& eleventh = bots["grove_vanguard"];  // slot 10
    EXPECT_EQ(eleventh["season_points"], 0 + 20);
    EXPECT_EQ(eleventh["kills"], 30);
    EXPECT_EQ(eleventh["podiums"], 0);
    EXPECT_EQ(bots["ember_sentinel"]["season_points"], 15 + 1);  // slot 0, most garage hit points: second
    // _apply_result writes the placements into the report it is given. Slots 10 and 11 both have 0
    // garage hit points, so the 30 kills put slot 10 ahead.
    ASSERT_EQ(report["placements"].size(), 12u);
    EXPECT_EQ(report["placements"][0]["slot"], 3);
    EXPECT_EQ(report["placements"][10]["slot"], 10);
    EXPECT_EQ(report["placements"][11]["slot"], 11);

    // Eliminated with equal garage hit points and kills: the lower slot first.
    Json second = Json::array({row(11, false, false, 0, 2), row(10, false, false, 0, 2), row(4, true, true, 9, 0)});
    Json report2 = {{"match_id", "m2"}};
    r->_apply_result({{"player_results", second}}, "m2", roster_by_slot(), report2);
    EXPECT_EQ(report2["placements"][1]["slot"], 10);
    EXPECT_EQ(report2["placements"][2]["slot"], 11);
    // A slot without a bot is skipped.
    Json report3 = {{"match_id", "m3"}};
    // The list of bots by slot is empty, so slot 0 has no standing to update; the row must be
    // passed over without creating one.
    r->_apply_result({{"player_results", Json::array({row(0, true, true, 1, 1)})}}, "m3", Json::array(), report3);
    EXPECT_TRUE(report3["placements"].empty());
}

TEST_F(BotLeagueRunnerTest, FinalizedMatchUpdatesCountersEvidenceAndEvents) {
    const auto r = loaded();
    // The second anomaly has a blank kind on purpose, to see that it is stored under a name a
    // reader can use. The totals come from the report's own counts, here 2.
    Json report = {{"match_id", "bot_t1_00000001_l0"}, {"lane", 0}, {"duration_ticks", 600}, {"wall_ms", 5},
                   {"anomaly_count", 2}, {"anomaly_counts_by_kind", {{"map_bounds", 2}}},
                   {"anomalies", Json::array({{{"tick", 4}, {"kind", "map_bounds"}, {"detail", "a"}},
                                              {{"tick", 9}, {"kind", ""}, {"detail", "b"}}})},
                   {"replay_error", ""}};
    // The last argument says that the replay was verified. It raises replays_verified and also
    // clears the pending mark on the stored match.
    r->_finalize_match(report, {{"player_results", Json::array({row(0, true, true, 1, 0)})}}, roster_by_slot(), true);
    const Json s = stored_state();
    EXPECT_EQ(s["matches_completed"], 1);
    EXPECT_EQ(s["ticks_simulated"], 600);
    EXPECT_EQ(s["replays_verified"], 1);
    EXPECT_EQ(s["anomalies_total"], 2);
    EXPECT_EQ(s["anomaly_counts_by_kind"]["map_bounds"], 2);
    ASSERT_EQ(s["recent_anomalies"].size(), 2u);
    EXPECT_EQ(s["recent_anomalies"][0]["tick"], 9);  // newest first
    EXPECT_EQ(s["recent_anomalies"][0]["kind"], "unknown");
    EXPECT_EQ(s["recent_anomalies"][0]["match_id"], "bot_t1_00000001_l0");
    EXPECT_EQ(s["recent_matches"][0]["replay_verified"], true);
    EXPECT_EQ(s["recent_matches"][0]["replay_pending"], false);
    EXPECT_EQ(r->run_failures, 1);  // anomalies count as a failure of the run
    // One finalized match prints two lines in a fixed order: the completion with the top three
    // bots, then a separate line of evidence that carries the anomalies.
    const auto lines = printed();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]["event"], "bot_league_match_complete");
    EXPECT_EQ(lines[0]["leaderboard_top"].size(), 3u);
    EXPECT_EQ(lines[0]["report"]["duration_ticks"], 600);
    EXPECT_EQ(lines[1]["event"], "bot_league_match_evidence");
    EXPECT_EQ(lines[1]["anomalies"].size(), 2u);
}

TEST_F(BotLeagueRunnerTest, StoredStateIsRepairedOnceAndForeignOnesReplaced) {
    fs::create_directories(dir + "/state");
    // The counts by kind give 4 + 3 = 7 while the total says 10, so loading files the missing 3
    // under legacy_unclassified. Once that is saved the kinds add up to 10, and the next load
    // finds nothing to add.
    const Json legacy = {{"schema", 1}, {"season_id", "t1"}, {"anomalies_total", 10}, {"matches_started", 41},
                         {"anomaly_counts_by_kind", {{"map_bounds", 4}, {"duplicate_ids", 3}}}};
    ASSERT_TRUE(AtomicFile::write_text(dir + "/state/state.json", legacy.dump()));
    {
        const auto r = loaded();
        EXPECT_EQ(r->state["anomaly_counts_by_kind"]["legacy_unclassified"], 3);
        EXPECT_EQ(r->state["matches_started"], 41);
        // The repaired state is saved on purpose, so that the load below starts from the repaired
        // counts and not from the old text.
        ASSERT_TRUE(r->_save_state());
    }
    EXPECT_EQ(loaded()->state["anomaly_counts_by_kind"]["legacy_unclassified"], 3);  // a second repair adds nothing

    // Another season at the same path: a fresh state replaces it.
    loaded({{"season", "t2"}});
    EXPECT_EQ(stored_state()["season_id"], "t2");
    EXPECT_EQ(stored_state()["matches_started"], 0);
    // reset=1 starts the season over.
    EXPECT_EQ(loaded({{"season", "t2"}, {"reset", "1"}})->state["matches_started"], 0);
}

TEST_F(BotLeagueRunnerTest, UnreadableStateIsKeptAsideNotLost) {
    fs::create_directories(dir + "/state");
    // The text stops in the middle of a key, as a write cut short would leave it, so it cannot be
    // parsed as JSON.
    const std::string torn = "{\"schema\": 1, \"season_id\": \"t1\", \"matches_star";
    ASSERT_TRUE(AtomicFile::write_text(dir + "/state/state.json", torn));
    const auto r = loaded();
    EXPECT_EQ(r->state["matches_started"], 0);
    std::vector<std::string> others;
    // The test does not depend on the name given to the kept file. It expects exactly one other
    // file in the folder, holding the damaged text byte for byte.
    for (const auto& entry : fs::directory_iterator(dir + "/state")) {
        if (entry.path().filename() != "state.json") others.push_back(entry.path().string());
    }
    ASSERT_EQ(others.size(), 1u);
    EXPECT_EQ(AtomicFile::read_text(others[0]).value_or(""), torn);
    EXPECT_EQ(stored_state()["season_id"], "t1");
}

// Damaged standings a disk or a hand edit left: the row is repaired on load
// with one line saying so, and the league goes on applying matches.
TEST_F(BotLeagueRunnerTest, DamagedStandingsAreRepairedOnLoadAndTheLeagueGoesOn) {
    const struct { const char* fixture; const char* bot; } cases[] = {
        {"league_state_bot_entry_not_object.json", "ember_sentinel"},  // a row that is an array
        {"league_state_wins_int64_min.json", "bastion_keeper"},       // wins at the lowest 64-bit value
    };
    for (const auto& c : cases) {
        // The second case finds the state.json that the first one saved, so the folder may already
        // exist and the copy has to overwrite.
        fs::create_directories(dir + "/state");
        fs::copy_file(std::string(QV_SOURCE_DIR) + "/tests/server/fixtures/" + c.fixture, dir + "/state/state.json",
                      fs::copy_options::overwrite_existing);
        ::testing::internal::CaptureStderr();
        const auto r = loaded({{"season", "bot_preseason_1"}});
        const std::string said = ::testing::internal::GetCapturedStderr();
        // The whole of the error output is compared, so a second message or another bot in the
        // list fails too.
        EXPECT_EQ(said, std::string("Bot League state: damaged standings rows repaired (") + c.bot + ")\n") << c.fixture;
        const Json& standing = r->state["bots"][c.bot];
        ASSERT_TRUE(standing.is_object()) << c.fixture;
        // Wins at the lowest 64-bit value cannot be a real count, so the row goes back to 0 and
        // does not keep the bad number.
        EXPECT_EQ(standing["wins"], 0) << c.fixture;
        EXPECT_EQ(standing["display_name"].is_string(), true) << c.fixture;
        // Every bot at zero: the board is in bot id order.
        ASSERT_EQ(r->state["leaderboard"].size(), 12u) << c.fixture;
        EXPECT_EQ(r->state["leaderboard"][0]["bot_id"], "anvil_champion") << c.fixture;
        EXPECT_EQ(r->state["leaderboard"][3]["bot_id"], "bastion_keeper") << c.fixture;
        // Slot 0 plays the roster's first bot: a win for the repaired row too.
        Json slots = roster_by_slot();
        // Seats the damaged bot in slot 0, the only slot with a result. First place and 2 kills
        // give it 25 + 2 = 27 points while the others stay at 0, so it must lead the stored board.
        slots[0] = c.bot;
        r->_finalize_match({{"match_id", "bot_bot_preseason_1_00000001_l0"}, {"duration_ticks", 10}},
                           {{"player_results", Json::array({row(0, true, true, 1, 2)})}}, slots, true);
        EXPECT_EQ(stored_state()["bots"][c.bot]["wins"], 1) << c.fixture;
        EXPECT_EQ(stored_state()["leaderboard"][0]["bot_id"], c.bot) << c.fixture;
    }
}

// Adding to a signed 64-bit value at its maximum is undefined behaviour in C++, so counters have
// to stop there. A wrapped value would turn the best standing into the worst.
TEST_F(BotLeagueRunnerTest, CountsAtTheTopOfTheRangeStopThere) {
    const auto r = loaded();
    r->state["bots"]["ember_sentinel"]["wins"] = INT64_MAX;
    r->state["bots"]["ember_sentinel"]["season_points"] = INT64_MAX;
    // The same points but no wins. By bot id ash_warlord would come before ember_sentinel, so the
    // board below is right only if wins are compared before the id.
    r->state["bots"]["ash_warlord"]["season_points"] = INT64_MAX;
    Json report = {{"match_id", "m1"}};
    r->_apply_result({{"player_results", Json::array({row(0, true, true, 1, 2)})}}, "m1", roster_by_slot(), report);
    EXPECT_EQ(r->state["bots"]["ember_sentinel"]["wins"], INT64_MAX);
    EXPECT_EQ(r->state["bots"]["ember_sentinel"]["season_points"], INT64_MAX);
    const Json board = r->_leaderboard();
    EXPECT_EQ(board[0]["bot_id"], "ember_sentinel");  // level on points, more wins
    EXPECT_EQ(board[1]["bot_id"], "ash_warlord");
}

// A state of another season or schema is the record of that season: it is
// kept beside the new one, and said so, before a fresh season starts.
TEST_F(BotLeagueRunnerTest, StateOfAnotherSeasonOrSchemaIsKeptAside) {
    const std::string last_season =
        AtomicFile::read_text(std::string(QV_SOURCE_DIR) + "/tests/server/fixtures/league_state_of_last_season.json")
            .value_or("");
    ASSERT_FALSE(last_season.empty());
    const std::string newer = Json({{"schema", 2}, {"season_id", "bot_preseason_1"}, {"matches_started", 9}}).dump();
    // First the right schema with another season, then the right season with a newer schema; each
    // alone is reason enough to start afresh.
    for (const std::string& text : {last_season, newer}) {
        // The folder is emptied between the cases, because the file kept from the first would
        // break the count of one for the second.
        fs::remove_all(dir + "/state");
        fs::create_directories(dir + "/state");
        ASSERT_TRUE(AtomicFile::write_text(dir + "/state/state.json", text));
        ::testing::internal::CaptureStderr();
        const auto r = loaded({{"season", "bot_preseason_1"}});
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(r->state["matches_started"], 0);
        EXPECT_EQ(stored_state()["season_id"], "bot_preseason_1");
        std::vector<std::string> kept;
        for (const auto& entry : fs::directory_iterator(dir + "/state")) {
            if (entry.path().filename() != "state.json") kept.push_back(entry.path().string());
        }
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(AtomicFile::read_text(kept[0]).value_or(""), text);
        // The message must name the very file that was kept, so that an operator can find the old
        // season, and it must be a single line.
        EXPECT_NE(said.find("kept at " + kept[0]), std::string::npos) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    }
}

// Seasons and runners may share one replay folder: each prunes only its own
// season's files, and a fresh state made without reset keeps the season's
// replays already there and numbers its matches after them.
TEST_F(BotLeagueRunnerTest, SharedReplayFolderKeepsOtherSeasonsAndOnlyResetClearsOne) {
    const std::string replays = dir + "/replays";
    fs::create_directories(replays + "/verify-spool");
    // Names close to those of season t1 that are not its own: another season, a season that only
    // begins with t1, a sequence of four digits where eight are used, and a name without season or
    // lane. Matching by prefix alone would delete some of them.
    const std::vector<std::string> others = {"bot_t2_00000001_l0.json", "bot_t1x_00000001_l0.json",
                                             "bot_t1_0001_l0.json", "bot_other.json"};
    for (const std::string& name : others) ASSERT_TRUE(AtomicFile::write_text(replays + "/" + name, "{}"));
    for (const char* name : {"bot_t1_00000007_l1.json", "bot_t1_00000003_l0.json"}) {
        ASSERT_TRUE(AtomicFile::write_text(replays + "/" + std::string(name), "{}"));
    }
    for (const char* name : {"bot_t2_00000004_l0.input.json", "bot_t1_00000002_l0.input.json"}) {
        ASSERT_TRUE(AtomicFile::write_text(replays + "/verify-spool/" + std::string(name), "{}"));
    }
    {
        // No state yet (or one lost): the sequence goes on after the files.
        BotLeagueRunner r(options({{"matches", "0"}, {"lanes", "1"}, {"http_port", "0"}}), "x", clock);
        r.event_stream = events;
        // _start() gives -1 when the run may go on; other values, such as the 2 for a refused
        // season, are exit codes.
        ASSERT_EQ(r._start(), -1);
        // The highest sequence among the season's files is 7, so the next match is 8. Starting
        // again at 1 would in time reach the names of replays that are already there.
        EXPECT_EQ(r.state["active_lanes"]["0"]["match_id"], "bot_t1_00000008_l0");
        r._prune_replays(r.state["recent_matches"]);
    }
    for (const std::string& name : others) EXPECT_TRUE(fs::exists(replays + "/" + name)) << name;
    EXPECT_TRUE(fs::exists(replays + "/bot_t1_00000007_l1.json"));
    EXPECT_TRUE(fs::exists(replays + "/bot_t1_00000003_l0.json"));
    EXPECT_TRUE(fs::exists(replays + "/verify-spool/bot_t2_00000004_l0.input.json"));  // another season's job
    // An input in the spool is only of use to a queued job. The fresh state has none for it, so it
    // is removed, while the input of season t2 may belong to another runner.
    EXPECT_FALSE(fs::exists(replays + "/verify-spool/bot_t1_00000002_l0.input.json"));  // no job of ours names it

    // reset=1 clears this season and only this season.
    BotLeagueRunner again(options({{"matches", "0"}, {"lanes", "1"}, {"http_port", "0"}, {"reset", "1"}}), "x", clock);
    again.event_stream = events;
    ASSERT_EQ(again._start(), -1);
    EXPECT_EQ(again.state["active_lanes"]["0"]["match_id"], "bot_t1_00000001_l0");
    EXPECT_FALSE(fs::exists(replays + "/bot_t1_00000007_l1.json"));
    EXPECT_FALSE(fs::exists(replays + "/bot_t1_00000003_l0.json"));
    for (const std::string& name : others) EXPECT_TRUE(fs::exists(replays + "/" + name)) << name;
}

// Every started match ends up applied, queued, in progress or told and
// counted as aborted: after a kill (the state still shows lanes in progress)
// and when a counted run ends with matches still playing.
TEST_F(BotLeagueRunnerTest, MatchesThatWillNeverBeAppliedAreToldAndCounted) {
    // The account that must balance at any saved point: started = completed + aborted + queued for
    // verification + in progress. The default of -1 for the started count makes a state without
    // that counter fail and not pass as 0 = 0.
    const auto adds_up = [](const Json& s) {
        return Dict::get_int(s, "matches_started", -1) ==
               Dict::get_int(s, "matches_completed", 0) + Dict::get_int(s, "matches_aborted", 0) +
                   static_cast<std::int64_t>(Dict::get_array(s, "pending_verifications").size()) +
                   static_cast<std::int64_t>(Dict::get_object(s, "active_lanes").size());
    };
    {
        // The target is one match, yet both lanes start, so more matches can be in progress than
        // the run needs.
        BotLeagueRunner r(options({{"lanes", "2"}}), "x", clock);
        r.event_stream = events;
        ASSERT_EQ(r._start(), -1);
        EXPECT_TRUE(adds_up(stored_state()));
    }  // gone without a word, as after kill -9: two lanes still in progress
    ASSERT_EQ(stored_state()["active_lanes"].size(), 2u);
    BotLeagueRunner next(options({{"lanes", "3"}}), "x", clock);
    next.event_stream = events;
    // The new runner first closes the two matches it finds in progress and then starts three of
    // its own, so 2 + 3 = 5 have been started.
    ASSERT_EQ(next._start(), -1);
    std::vector<Json> aborted;
    // The stream also holds the first runner's lines, so the aborted matches are picked out by
    // event name.
    for (const Json& line : printed()) {
        if (line["event"] == "bot_league_match_aborted") aborted.push_back(line);
    }
    ASSERT_EQ(aborted.size(), 2u);
    EXPECT_EQ(aborted[0], Json({{"event", "bot_league_match_aborted"}, {"lane", 0}, {"match_id", "bot_t1_00000001_l0"},
                                {"status", "interrupted"}, {"result", Json::object()}}));
    EXPECT_EQ(aborted[1]["match_id"], "bot_t1_00000002_l1");
    EXPECT_EQ(stored_state()["matches_aborted"], 2);
    EXPECT_TRUE(adds_up(stored_state()));

    // The counted run ends (here without finishing a match): the three
    // matches in progress are told as abandoned.
    EXPECT_EQ(next._finish_run(), 0);
    const auto lines = printed();
    // The default is needed because not all events carry a status, the start event for one.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const Json& l) { return l.value("status", "") == "abandoned"; }), 3);
    const Json s = stored_state();
    EXPECT_TRUE(s["active_lanes"].empty());
    // Two interrupted and three abandoned matches give 5, equal to the number started, with none
    // completed, queued or in progress.
    EXPECT_EQ(s["matches_aborted"], 5);
    EXPECT_EQ(s["matches_started"], 5);
    EXPECT_TRUE(adds_up(s));
}

TEST_F(BotLeagueRunnerTest, ReplayPruningDeletesOnlyLeagueFilesAndKeepsToTheByteCap) {
    const auto r = loaded();
    const std::string replays = dir + "/replays";
    // Each file is 60 bytes long, so the byte cap can be worked out by hand.
    const auto put = [&](const std::string& name) { ASSERT_TRUE(AtomicFile::write_text(replays + "/" + name, std::string(60, 'x'))); };
    for (const char* name : {"bot_t1_00000001_l0.json", "bot_t1_00000002_l0.json", "bot_t1_00000003_l0.json",
                             "bot_t1_00000009_l0.json", "bot_t1_00000010_l0.json", "notes.json", "keep.txt"}) {
        put(name);
    }
    Json history = Json::array();
    for (const char* id : {"bot_t1_00000003_l0", "bot_t1_00000002_l0", "bot_t1_00000001_l0"}) {  // newest first
        history.push_back({{"match_id", id}, {"replay_path", replays + "/" + id + ".json"}});
    }
    // The job's match is not in the history, so only the queue protects its replay. Deleting it
    // would take away a replay that still waits for verification.
    r->state["pending_verifications"] = Json::array({{{"match_id", "bot_t1_00000010_l0"}}});
    // Matches 1, 2 and 3 are kept by the history and 10 by the queue, which makes 4 x 60 = 240
    // bytes. Without the oldest it is 180, within the cap of 190.
    r->replay_max_bytes = 190;  // four league files of 60 bytes are kept by id: one must go
    r->_prune_replays(history);
    EXPECT_FALSE(fs::exists(replays + "/bot_t1_00000009_l0.json"));  // not retained
    EXPECT_TRUE(fs::exists(replays + "/notes.json"));                // not a league replay
    EXPECT_TRUE(fs::exists(replays + "/keep.txt"));
    EXPECT_TRUE(fs::exists(replays + "/bot_t1_00000010_l0.json"));  // a queued job's replay
    EXPECT_FALSE(fs::exists(replays + "/bot_t1_00000001_l0.json"));  // the oldest, for the byte cap
    // The history passed in is changed in place. An entry whose file has gone loses its path, so
    // that nobody is sent to a replay that is no longer there.
    EXPECT_EQ(history[2]["replay_retained"], false);
    EXPECT_FALSE(history[2].contains("replay_path"));
    EXPECT_EQ(history[0]["replay_retained"], true);
    EXPECT_EQ(history[1]["replay_retained"], true);
    EXPECT_EQ(r->state["replay_storage"], Json({{"retained_files", 3}, {"retained_bytes", 180}, {"max_bytes", 190}}));
}

TEST_F(BotLeagueRunnerTest, StartUpNamesMatchesBySequenceAndHoldsTheLoadLimit) {
    {
        BotLeagueRunner r(options({{"season", "bot_preseason_1"}, {"matches", "0"}, {"http_port", "0"}}), "x", clock);
        r.event_stream = events;
        ASSERT_EQ(r._start(), -1);
        const Json lanes = stored_state()["active_lanes"];
        ASSERT_EQ(lanes.size(), 4u);
        for (int lane = 0; lane < 4; ++lane) {
            // The sequence runs across the lanes and the suffix names the lane, so lane 2 plays
            // 00000003 with _l2.
            EXPECT_EQ(lanes[std::to_string(lane)]["match_id"],
                      "bot_bot_preseason_1_0000000" + std::to_string(lane + 1) + "_l" + std::to_string(lane));
            EXPECT_EQ(lanes[std::to_string(lane)]["tick"], 0);
        }
        const auto lines = printed();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], Json({{"event", "bot_league_started"}, {"season_id", "bot_preseason_1"}, {"lanes", 4},
                                  {"target_matches", 0}, {"map_variant_id", "kvx_arena_12:ffa_12"}}));
    }
    // Seven jobs carried over from an earlier run: one lane starts, the rest
    // wait until jobs end (their inputs are gone, so each poll ends one).
    Json stored = stored_state();
    stored["pending_verifications"] = Json::array();
    for (int i = 0; i < 7; ++i) {
        // These ids run from 00000100 to 00000106. The next match is still 00000005, so the
        // sequence follows the four matches already started and not the highest id in the queue.
        const std::string id = "bot_bot_preseason_1_0000010" + std::to_string(i) + "_l0";
        stored["pending_verifications"].push_back({{"match_id", id}, {"report", {{"match_id", id}}}});
    }
    ASSERT_TRUE(AtomicFile::write_text(dir + "/state/state.json", stored.dump()));
    BotLeagueRunner r(options({{"season", "bot_preseason_1"}, {"matches", "0"}, {"http_port", "0"}}), "x", clock);
    r.event_stream = events;
    ASSERT_EQ(r._start(), -1);
    EXPECT_EQ(r.state["active_lanes"].size(), 1u);
    EXPECT_EQ(r.state["active_lanes"]["0"]["match_id"], "bot_bot_preseason_1_00000005_l0");  // the sequence goes on
    // Seven queued jobs and one lane in progress make 8. Each running match will need a
    // verification later, so lanes count towards the limit and no second lane may start yet.
    EXPECT_EQ(r._verification_load(), 8);
    EXPECT_TRUE(r._pass());
    // Five of the seven jobs have ended, which leaves two; with four lanes the load is 6, so the
    // waiting lanes could start.
    EXPECT_EQ(r.state["active_lanes"].size(), 4u);
    EXPECT_EQ(r.state["matches_completed"], 5);  // five jobs ended, one before each poll point
}

// A lane's peak is the most live units of any tick of its match: the first
// lane of a fresh season played again tick by tick on a runtime of its own.
TEST_F(BotLeagueRunnerTest, PeakLiveUnitsAreTheMostOfAnyTick) {
    // One lane and 300 ticks keep the match short enough to be played a second time within the
    // test.
    BotLeagueRunner r(options({{"match_ticks", "300"}, {"lanes", "1"}}), "/nonexistent/quorv_league", clock);
    r.event_stream = events;
    ASSERT_EQ(r._start(), -1);
    // The limit on passes turns a league that never completes a match into a failed check below
    // and not into an endless loop.
    for (int pass = 0; pass < 400 && Dict::get_int(r.state, "matches_completed", 0) == 0; ++pass) r._pass();
    ASSERT_EQ(r.state["matches_completed"], 1);
    const Json report = r.state["recent_matches"][0];

    // The seats must be filled just as the league fills them, or the second match would run
    // differently. Races repeat after four slots and heroes after two, so slot 5 gets race 1 and
    // hero 1.
    Json players = Json::array();
    for (std::size_t slot = 0; slot < 12; ++slot) {
        players.push_back({{"player_slot", slot},
                           {"faction_id", std::string(BotLeagueRunner::RACES[slot % 4])},
                           {"hero_id", std::string(BotLeagueRunner::HEROES[slot % 2])},
                           {"is_bot", true},
                           {"account_id", ""}});
    }
    AuthoritativeMatchRuntime runtime;
    ASSERT_TRUE(Dict::get_bool(runtime.configure({{"match_id", report["match_id"]},
                                                  {"mode_id", std::string(AuthoritativeMatchRuntime::BOT_LEAGUE_MODE_ID)},
                                                  {"region_id", std::string(AuthoritativeMatchRuntime::REGION_ID)},
                                                  {"map_variant_id", std::string(AuthoritativeMatchRuntime::FFA_MAP_VARIANT)},
                                                  {"players", players},
                                                  {"max_ticks_override", 300}}),
                               "configured", false));
    std::int64_t peak = 0;
    std::set<std::int64_t> counts;
    while (runtime.status == AuthoritativeMatchRuntime::STATUS_ACTIVE) {
        // One tick at a time, so that no tick goes uncounted. Larger steps could miss a peak that
        // lasts for a single tick.
        runtime.run_ticks(1);
        const auto& units = runtime.sim->state.units;
        const auto live = std::count_if(units.begin(), units.end(), [](const UnitState& u) { return u.hp > 0; });
        counts.insert(live);
        peak = std::max<std::int64_t>(peak, live);
    }
    // Equal final hashes show that both runs played the same match; without that, comparing the
    // two peaks would prove nothing.
    EXPECT_EQ(Dict::get_string(runtime.result, "final_state_hash"), report["final_state_hash"]);
    // With a constant number of units any way of sampling would find the right peak, so the match
    // has to show at least three different counts.
    EXPECT_GT(counts.size(), 2u);  // the count changed as the match went
    EXPECT_EQ(report["peak_live_units"], peak);
}

TEST_F(BotLeagueRunnerTest, FailedStateWriteIsReportedAndCounted) {
    // A file cannot take the place of a folder, so each write of the state fails, whatever rights
    // the test runs with.
    fs::create_directories(dir + "/state/state.json");  // a folder where the file should be
    const auto r = loaded();
    // Loading already tried to write the fresh state and failed. The runner still goes on in
    // memory, but the run is marked as failed.
    EXPECT_GE(r->run_failures, 1);
    const std::int64_t before = r->run_failures;
    EXPECT_FALSE(r->_save_state());
    EXPECT_EQ(r->run_failures, before + 1);
    EXPECT_TRUE(fs::is_directory(dir + "/state/state.json"));
}

TEST_F(BotLeagueRunnerTest, StatusPortInUseExitsTwo) {
    // Port 0 lets the system choose a free port, and this server holds it until the test ends, so
    // the runner is sure to find it in use.
    LeagueStatusServer taken;
    ASSERT_EQ(taken.listen("127.0.0.1", 0), "");
    BotLeagueRunner r(options({{"http_port", std::to_string(taken.port())}}), "x", clock);
    r.event_stream = events;
    EXPECT_EQ(r._start(), 2);
    // No start event is printed, so a reader of the events never sees a league announced that did
    // not run.
    EXPECT_TRUE(printed().empty());
}

// Adds a loaded runner whose state holds file paths, so the tests can check that the status routes
// do not pass them on.
class BotLeagueStatusTest : public BotLeagueRunnerTest {
protected:
    void SetUp() override {
        // The base has to run first, because loaded() needs the folder and the event stream that
        // it sets up.
        BotLeagueRunnerTest::SetUp();
        runner = loaded();
        // One match with two private fields, followed by a bare 7 that is no match at all, as a
        // damaged state might hold.
        runner->state["recent_matches"] = Json::array(
            {{{"match_id", "bot_t1_00000001_l0"}, {"replay_path", dir + "/replays/bot_t1_00000001_l0.json"},
              {"verification_input_path", "secret"}},
             7});
        runner->state["pending_verifications"] = Json::array(
            {{{"match_id", "bot_t1_00000002_l0"}, {"input_path", dir + "/replays/verify-spool/x.input.json"},
              {"output_path", dir + "/replays/verify-spool/x.output.json"}}});
    }
    std::unique_ptr<BotLeagueRunner> runner;
};

TEST_F(BotLeagueStatusTest, RoutesMethodsAndTheExactHeaders) {
    // Blank lines before the request are skipped, a query is ignored, and paths must match
    // exactly, including letter case and a trailing slash. The method is checked before the path,
    // so an unknown method gives 405 even on a valid route, while a GET without a path gives 404.
    const struct { const char* request; const char* status_line; } cases[] = {
        {"GET /healthz HTTP/1.1\r\n\r\n", "HTTP/1.1 200 OK"},
        {"\r\n\r\nGET /healthz HTTP/1.1\r\n", "HTTP/1.1 200 OK"},
        {"GET /v1/bot-league?since=3 HTTP/1.1\r\n", "HTTP/1.1 200 OK"},
        {"GET /v1/bot-league/leaderboard HTTP/1.1\r\n", "HTTP/1.1 200 OK"},
        {"GET /v1/bot-league/matches HTTP/1.1\r\n", "HTTP/1.1 200 OK"},
        {"GET /v1/bot-league/ HTTP/1.1\r\n", "HTTP/1.1 404 Not Found"},
        {"GET /HEALTHZ HTTP/1.1\r\n", "HTTP/1.1 404 Not Found"},
        {"GET\r\n", "HTTP/1.1 404 Not Found"},
        {"POST /healthz HTTP/1.1\r\n", "HTTP/1.1 405 Method Not Allowed"},
        {"HEAD /healthz HTTP/1.1\r\n", "HTTP/1.1 405 Method Not Allowed"},
        {"GE", "HTTP/1.1 405 Method Not Allowed"},
        {"", "HTTP/1.1 405 Method Not Allowed"},
    };
    for (const auto& c : cases) {
        const std::string answer = runner->_serve_http(c.request);
        EXPECT_EQ(answer.substr(0, answer.find("\r\n")), c.status_line) << c.request;
        const auto split = answer.find("\r\n\r\n");
        ASSERT_NE(split, std::string::npos);
        const std::string body = answer.substr(split + 4);
        const std::string headers = answer.substr(answer.find("\r\n") + 2, split - answer.find("\r\n") - 2);
        // The headers are compared as a whole, for errors as well as for good answers, so an
        // added, missing or reordered header fails. The length must equal the bytes of the body,
        // since the client relies on it to know where the answer ends.
        EXPECT_EQ(headers, "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                               "\r\nCache-Control: no-store\r\nConnection: close")
            << c.request;
        // These checks run on each route: neither field names nor folders of the host may appear
        // in an answer, though the fixture put them into the state.
        EXPECT_EQ(body.find("replay_path"), std::string::npos);
        EXPECT_EQ(body.find("verify-spool"), std::string::npos);
        EXPECT_EQ(body.find(dir), std::string::npos);
        EXPECT_EQ(body.find("secret"), std::string::npos);
    }
    const auto body = [&](const std::string& request) {
        const std::string answer = runner->_serve_http(request);
        return JsonText::parse(answer.substr(answer.find("\r\n\r\n") + 4)).value_or(Json());
    };
    EXPECT_EQ(body("POST /healthz HTTP/1.1\r\n"), Json({{"ok", false}, {"error", "method_not_allowed"}}));
    EXPECT_EQ(body("GET /nope HTTP/1.1\r\n"), Json({{"ok", false}, {"error", "not_found"}}));
    EXPECT_EQ(body("GET /healthz HTTP/1.1\r\n"), Json({{"ok", true}, {"status", "healthy"}, {"season_id", "t1"},
                                                       {"lanes", 4}, {"matches_completed", 0}}));
    // A single anomaly in the season is enough to turn the health status, while the answer itself
    // is still given as normal.
    runner->state["anomalies_total"] = 1;
    EXPECT_EQ(body("GET /healthz HTTP/1.1\r\n")["status"], "degraded");

    const Json board = body("GET /v1/bot-league/leaderboard HTTP/1.1\r\n");
    std::vector<std::string> keys;
    for (const auto& item : board.items()) keys.push_back(item.key());
    // The full list of keys is compared, so a field newly added to the public board has to be
    // added here on purpose.
    EXPECT_EQ(keys, (std::vector<std::string>{"account_ids_exposed", "human_profiles", "leaderboard", "ok", "schema",
                                              "season_id"}));
    const Json full = body("GET /v1/bot-league HTTP/1.1\r\n");
    EXPECT_EQ(full["replays_pending"], 1);
    EXPECT_EQ(full["evaluator_revision"], 3);
    EXPECT_EQ(full["recent_matches"].size(), 1u);  // the stray non-object is skipped
    // The match keeps its id but loses both private fields, the replay path and the verification
    // input.
    EXPECT_EQ(full["recent_matches"][0], Json({{"match_id", "bot_t1_00000001_l0"}}));
    // The queue is public only as the number in replays_pending, because its entries hold paths on
    // the host.
    EXPECT_FALSE(full.contains("pending_verifications"));
    const Json matches = body("GET /v1/bot-league/matches HTTP/1.1\r\n");
    EXPECT_EQ(matches["matches"], full["recent_matches"]);
    EXPECT_EQ(matches["human_profiles"], false);
}

TEST_F(BotLeagueStatusTest, ServedOverLoopbackOnTheRunnersClock) {
    // Listens directly on a port chosen by the system, without _start(), so no lanes play while
    // the sockets are tested.
    ASSERT_EQ(runner->status_server.listen(runner->http_bind, 0), "");
    test::RawTcpClient asking(runner->status_server.port());
    // Connects but never sends a request, to see that such a client is dropped and does not hold
    // its place for good.
    test::RawTcpClient silent(runner->status_server.port());
    ASSERT_TRUE(asking.send("GET /healthz HTTP/1.1\r\nHost: league\r\n\r\n"));
    // Client and server share one thread, so the runner has to be polled between the reads or the
    // answer would never be written.
    ASSERT_TRUE(test::poll_until([&] { return asking.read_available(); }, [&] { runner->_poll_http(); }));
    EXPECT_EQ(asking.received.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
    EXPECT_EQ(JsonText::parse(asking.body()).value_or(Json())["season_id"], "t1");
    EXPECT_EQ(runner->status_server.peer_count(), 1u);  // the silent one, accepted at time 0
    // At exactly 2000 ms the silent client is still connected; at 2001 ms it is dropped. The
    // manual clock makes both sides of the limit exact, without waiting.
    clock.advance_ms(2000);
    runner->_poll_http();
    EXPECT_EQ(runner->status_server.peer_count(), 1u);
    clock.advance_ms(1);
    runner->_poll_http();
    EXPECT_EQ(runner->status_server.peer_count(), 0u);
    // The runner needs no further polling here, as it has already let go of the connection and the
    // client only has to notice the close.
    EXPECT_TRUE(test::poll_until([&] { return silent.read_available(); }, [] {}));
    // A client that asked nothing gets no answer, not even an error, before the connection ends.
    EXPECT_EQ(silent.received, "");
}

}  // namespace
}  // namespace qv
