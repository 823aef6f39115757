// The offline save: save, load and continue is the same match; damaged or
// foreign files are refused with an error id and kept aside.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/atomic_file.hpp"
#include "core/clock.hpp"
#include "core/json_text.hpp"
#include "core/worker_pool.hpp"
#include "net/hosts/local_match_host.hpp"
#include "tests/net/hosts/host_test_support.hpp"

namespace qv {
namespace {

using test::host_config;
using test::human_script;
using test::play_to_end;

// Gives each test an empty folder named after it and collects the host's error lines in `log`. The
// hosts share one manual clock, which also supplies the time stamps of saves and of files moved
// aside.
class LocalMatchHostSave : public ::testing::Test {
protected:
    void SetUp() override {
        _dir = std::filesystem::path(::testing::TempDir()) /
               ("host_save_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(_dir);
        std::filesystem::create_directories(_dir);
        // The sink outlives the fixture and holds its `this`, so TearDown must clear it; otherwise
        // a line logged later would go to a destroyed object.
        MatchHost::error_log_sink() = [this](const std::string& line) { log.push_back(line); };
    }
    void TearDown() override { MatchHost::error_log_sink() = nullptr; }

    std::string path(const std::string& name = "offline_save.json") const { return (_dir / name).string(); }
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(_dir)) names.push_back(entry.path().filename());
        // directory_iterator promises no order, so the names are sorted to be comparable.
        std::sort(names.begin(), names.end());
        return names;
    }
    // The temporary stream is closed at the end of the statement, so the text is in the file
    // before a test loads it.
    void write(const std::string& text) const { std::ofstream(path()) << text; }

    std::unique_ptr<LocalMatchHost> fresh_host(const MatchConfig& config) {
        auto host = std::make_unique<LocalMatchHost>(pool, clock);
        host->threaded_snapshots_enabled = false;
        host->max_ticks_per_advance = 1;
        host->start_match(config);
        return host;
    }
    // Plays with 100 ms frames until the state reaches `tick`, submitting the script.
    void play_until(LocalMatchHost& host, std::int64_t tick) {
        // Starting at -1 makes the commands of tick 0 count as due.
        std::int64_t through = -1;
        while (host.sim->state.tick < tick && !host.is_over()) {
            // Work in flight has to finish before submit_due reads the tick and submits.
            host.shutdown();
            test::submit_due(host, script, through);
            host.advance(0.1);
        }
        host.shutdown();
    }

    WorkerPool pool{2};
    ManualClock clock;
    std::multimap<std::int64_t, SimCommand> script = human_script();
    std::vector<std::string> log;

private:
    std::filesystem::path _dir;
};

TEST_F(LocalMatchHostSave, SaveLoadAndContinueIsTheUninterruptedMatchWithHardBots) {
    const MatchConfig config = host_config(4, 31337, 2, 180);
    auto uninterrupted = fresh_host(config);
    play_to_end(*uninterrupted, clock, script);

    // The script has commands due at 3 and 9 but none at 60, which lies between those of 55 and
    // 70, so saves with and without pending commands are covered.
    for (const std::int64_t save_tick : {std::int64_t{3}, std::int64_t{9}, std::int64_t{60}}) {
        SCOPED_TRACE(save_tick);
        auto host = fresh_host(config);
        play_until(*host, save_tick);
        // Accepted now, applied at the next tick: it must survive the save.
        std::int64_t through = save_tick - 1;
        // play_until stops on reaching save_tick without submitting what is due there. Starting
        // from save_tick - 1 makes submit_due send just that tick's commands: for 9, the barricade
        // and the peon.
        test::submit_due(*host, script, through);
        const std::size_t pending = host->sim->pending_command_count();
        if (save_tick != 60) {
            EXPECT_GT(pending, 0U);
        }
        ASSERT_TRUE(host->save_to_file(path()));

        std::string error;
        std::shared_ptr<LocalMatchHost> loaded = LocalMatchHost::load_from_file(path(), &error, pool, clock);
        ASSERT_NE(loaded, nullptr) << error;
        EXPECT_EQ(loaded->sim->state.tick, save_tick);
        EXPECT_EQ(loaded->sim->state.state_hash(), host->sim->state.state_hash());
        EXPECT_EQ(loaded->human_player_id, 0);
        EXPECT_EQ(loaded->command_stream, host->command_stream);
        EXPECT_EQ(loaded->sim->pending_command_count(), pending);
        EXPECT_EQ(loaded->get_match_metadata(), config.to_dict());
        EXPECT_FALSE(loaded->paused);
        EXPECT_FALSE(loaded->replay_mode);
        // Same stepping as in fresh_host. submit_due looks up the exact current tick, so a frame
        // that ran several ticks could pass over one with a command due.
        loaded->threaded_snapshots_enabled = false;
        loaded->max_ticks_per_advance = 1;
        std::multimap<std::int64_t, SimCommand> rest;
        for (const auto& [tick, cmd] : script) {
            // Commands due at save_tick itself are already in the save as pending; sending them
            // again would apply them twice. After a save at 9 the rest begins with the one at 25.
            if (tick > save_tick) rest.emplace(tick, cmd);
        }
        play_to_end(*loaded, clock, rest);
        EXPECT_EQ(loaded->sim->state.state_hash(), uninterrupted->sim->state.state_hash());
        EXPECT_EQ(loaded->command_stream, uninterrupted->command_stream);
    }
    EXPECT_TRUE(log.empty());
}

TEST_F(LocalMatchHostSave, ResumedNormalBotsStartTheirReactionDelayAfresh) {
    const MatchConfig config = host_config(4, 4242, 1, 200);
    auto host = fresh_host(config);
    // Tells whether some bot holds a tick at which it saw the hero point; -1 means it holds none.
    auto remembering = [](const LocalMatchHost& h) {
        for (const BotPolicy& bot : h.bots()) {
            if (bot.hero_point_seen_tick() >= 0) return true;
        }
        return false;
    };
    while (!remembering(*host) && !host->is_over()) host->advance(0.1);
    // The loop also stops when the match ends. Without a bot that remembers something, the checks
    // below would prove nothing.
    ASSERT_TRUE(remembering(*host));
    ASSERT_TRUE(host->save_to_file(path()));
    // Two hosts are loaded from the same file to be compared with each other. The saving host is
    // no yardstick here, since its bots keep the memory that the loaded ones have lost.
    auto first = LocalMatchHost::load_from_file(path(), nullptr, pool, clock);
    auto second = LocalMatchHost::load_from_file(path(), nullptr, pool, clock);
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->bots().size(), 3U);
    for (const BotPolicy& bot : first->bots()) EXPECT_EQ(bot.hero_point_seen_tick(), -1);
    // The memory is lost, but a resumed match is still one deterministic match.
    play_to_end(*first, clock, {});
    play_to_end(*second, clock, {});
    EXPECT_EQ(first->sim->state.state_hash(), second->sim->state.state_hash());
}

TEST_F(LocalMatchHostSave, ASaveDuringAThreadedJobWritesTheStateAfterIt) {
    LocalMatchHost host(pool, clock);
    host.threaded_simulation_enabled = true;
    host.start_match(host_config(4, 5, 1, 2));
    std::vector<std::string> events;
    host.match_ended.connect([&](std::int64_t) { events.push_back("ended"); });
    host.advance(0.5);  // a job for the two ticks that end the match
    // There is no shutdown before this call, so the save itself has to wait for the job and
    // deliver its results: match_ended has fired by the time it returns, and the file holds tick 2
    // and not the state from before the job.
    EXPECT_TRUE(host.save_to_file(path()));
    EXPECT_EQ(events, (std::vector<std::string>{"ended"}));
    const std::optional<Json> doc = JsonText::parse(*AtomicFile::read_text(path()));
    ASSERT_TRUE(doc);
    EXPECT_EQ((*doc)["state"]["tick"], 2);
    EXPECT_EQ((*doc)["state"]["over"], true);
    EXPECT_EQ((*doc)["schema"], 3);
    EXPECT_EQ((*doc)["saved_at_unix"], clock.unix_seconds());
}

TEST_F(LocalMatchHostSave, StreamRecordsAreRebuiltAndOlderSchemaTwoIsRead) {
    auto host = fresh_host(host_config(4, 5, 1, 0));
    host->advance(0.1);
    host->submit_command(SimCommand::set_army_control_mode(0, "manual"));
    ASSERT_TRUE(host->save_to_file(path()));
    Json doc = *JsonText::parse(*AtomicFile::read_text(path()));
    // Saves are written with schema 3, but 2 is still accepted on loading.
    doc["schema"] = 2;
    // Of the three records added here one survives. A missing tick is read as 0, while the bare
    // number and the record whose command is text are dropped. With the real command submitted at
    // tick 1 that makes two.
    doc["command_stream"].push_back(Json{{"command", SimCommand::buy_peon(0).to_dict()}});  // no tick
    doc["command_stream"].push_back(7);
    doc["command_stream"].push_back(Json{{"tick", 4}, {"command", "buy_peon"}});
    write(JsonText::plain(doc));
    auto loaded = LocalMatchHost::load_from_file(path(), nullptr, pool, clock);
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->command_stream.size(), 2U);
    EXPECT_EQ(loaded->command_stream[0]["tick"], 1);
    EXPECT_EQ(loaded->command_stream[1]["tick"], 0);
    EXPECT_EQ(loaded->command_stream[1]["command"], SimCommand::buy_peon(0).to_dict());
}

TEST_F(LocalMatchHostSave, UnreadableFilesAreRefusedAndMovedAside) {
    auto host = fresh_host(host_config(4, 5, 1, 0));
    host->advance(0.3);
    ASSERT_TRUE(host->save_to_file(path()));
    const std::string good = *AtomicFile::read_text(path());
    // Base for the altered documents. Those meant to fail for another reason set the schema back
    // to 3, because schema 1 would be refused as unsupported and hide the fault under test.
    Json schema_one = *JsonText::parse(good);
    schema_one["schema"] = 1;
    Json schema_four = schema_one;
    schema_four["schema"] = 4;
    Json bad_state = schema_one;
    bad_state["schema"] = 3;
    // The tick is text where a number belongs: the file is well-formed JSON with a supported
    // schema, but its state cannot be read.
    bad_state["state"] = Json{{"tick", "soon"}};
    // A person who is none of the match's four players could command nothing.
    Json stranger = schema_one;
    stranger["schema"] = 3;
    stranger["human_player_id"] = 7;
    Json no_one = stranger;
    no_one["human_player_id"] = -1;
    struct Case {
        const char* name;
        std::string text;
        std::string error;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"truncated", good.substr(0, good.size() / 2), "save_corrupt", "Corrupt save file: "},
        {"not an object", "[1,2,3]", "save_corrupt", "Corrupt save file: "},
        {"schema 1", JsonText::plain(schema_one), "save_schema_unsupported", "Unsupported save schema in: "},
        {"schema 4", JsonText::plain(schema_four), "save_schema_unsupported", "Unsupported save schema in: "},
        {"unreadable state", JsonText::plain(bad_state), "save_state_invalid", "Corrupt save file: "},
        {"person not a player", JsonText::plain(stranger), "save_state_invalid", "Corrupt save file: "},
        {"person -1", JsonText::plain(no_one), "save_state_invalid", "Corrupt save file: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        write(c.text);
        // The name of the file moved aside ends in the Unix time in seconds. Advancing one second
        // per case gives each its own name, so one case cannot find the file of the case before.
        clock.advance_ms(1000);
        std::string error;
        EXPECT_EQ(LocalMatchHost::load_from_file(path(), &error, pool, clock), nullptr);
        EXPECT_EQ(error, c.error);
        ASSERT_FALSE(log.empty());
        // Just the first line is compared, so loading may log more after it.
        EXPECT_EQ(log.front(), c.message + path());
        EXPECT_FALSE(AtomicFile::exists(path()));
        const std::string aside = path() + ".corrupt-" + std::to_string(clock.unix_seconds());
        ASSERT_TRUE(AtomicFile::exists(aside));
        // The refused file is kept with its text unchanged.
        EXPECT_EQ(*AtomicFile::read_text(aside), c.text);
    }
    // The last case moved its file away, so nothing is left at path(). A missing save has its own
    // error id and, unlike a damaged one, logs nothing.
    log.clear();
    std::string error;
    EXPECT_EQ(LocalMatchHost::load_from_file(path(), &error, pool, clock), nullptr);
    EXPECT_EQ(error, "save_missing");
    EXPECT_TRUE(log.empty());
}

// The log names the step of the write that failed.
TEST_F(LocalMatchHostSave, AFailedWriteLogsTheStepThatFailed) {
    auto host = fresh_host(host_config(4, 5, 1, 0));
    // Out of room: the file size limit stands in for a full disk.
    {
        // Writing past RLIMIT_FSIZE raises SIGXFSZ, which by default ends the process. With the
        // signal ignored the write fails with an error instead, which the host can report.
        const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit old_limit{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
        rlimit small = old_limit;
        // Lowers the soft limit alone; with the hard limit kept, the old value can be set again
        // without privileges. A save of this match needs more than 512 bytes.
        small.rlim_cur = 512;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        const bool saved = host->save_to_file(path());
        // The limit holds for every file the process writes, so it is lifted straight after the
        // save and before the result is checked.
        setrlimit(RLIMIT_FSIZE, &old_limit);
        std::signal(SIGXFSZ, old_handler);
        EXPECT_FALSE(saved);
    }
    ASSERT_EQ(log.size(), 1U);
    EXPECT_EQ(log[0], "Cannot write save file: " + path());
    EXPECT_FALSE(AtomicFile::exists(path()));
    // A folder stands where the save belongs: the new file cannot take its place.
    log.clear();
    // This makes path() itself a folder with something in it. A file cannot be renamed onto a
    // folder, so writing succeeds and replacing is the step that fails.
    std::filesystem::create_directories(path() + "/occupied");
    EXPECT_FALSE(host->save_to_file(path()));
    ASSERT_EQ(log.size(), 1U);
    EXPECT_EQ(log[0], "Cannot replace save file: " + path());
}

TEST_F(LocalMatchHostSave, AFailedWriteAnswersFalseAndKeepsTheOldSave) {
    auto host = fresh_host(host_config(4, 5, 1, 0));
    // The parent folder does not exist, so the save already fails at opening, a third message
    // beside those for writing and replacing. The host stays usable and saves to a good path next.
    EXPECT_FALSE(host->save_to_file(path("missing_folder/offline_save.json")));
    ASSERT_EQ(log.size(), 1U);
    EXPECT_EQ(log[0], "Cannot open save file for writing: " + path("missing_folder/offline_save.json"));
    ASSERT_TRUE(host->save_to_file(path()));
    const std::string before = *AtomicFile::read_text(path());
    host->advance(0.2);
    ASSERT_TRUE(host->save_to_file(path()));
    // The state has moved on since the first save, so a different text shows that the second one
    // took its place.
    EXPECT_NE(*AtomicFile::read_text(path()), before);
    // The listing includes folders, so it also shows that the failed save did not create
    // missing_folder.
    EXPECT_EQ(files(), (std::vector<std::string>{"offline_save.json"}));  // no ".tmp" left behind
}

}  // namespace
}  // namespace qv
