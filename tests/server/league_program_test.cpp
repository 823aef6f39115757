// quorv_league run as operators and backends run it: a counted league run
// end to end with its real replay workers, a restart of the same season,
// refused seasons, two unending runners answering status side by side, and
// job workers run in parallel against serial runs.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <fstream>

#include "core/atomic_file.hpp"
#include "core/text_format.hpp"
#include "server/authoritative_match_runtime.hpp"
#include "tests/server/runtime_fixture.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/free_port.hpp"
#include "tests/support/poll_until.hpp"
#include "tests/support/raw_tcp_client.hpp"

namespace qv {
namespace {

namespace fs = std::filesystem;

// Runs the QV_LEAGUE program as child processes and judges them by exit code, reported events,
// stderr text and the files they leave. The fixture gives each test its own directory, named after
// the test, for state, replays and job files; league_args points a runner there, and state() and
// files_in() read back what it left. Those files are read only after the child has been waited
// for, since a running child may still be writing them. Events can be polled while a child runs,
// which is how a test catches a runner in the middle of its work.
class LeagueProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = ::testing::TempDir() + "league_program_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // The path is the same on every run of a test, so leftovers must go first: an old
        // state.json would continue its season, and a count expected to be 2 would start from the
        // old total.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    std::vector<std::string> environment() const { return {"HOME=" + dir, "PATH=/usr/bin:/bin"}; }
    std::vector<std::string> league_args(const std::string& season, std::vector<std::string> extra) const {
        std::vector<std::string> args = {"runner", "state_path=" + dir + "/state.json", "replay_dir=" + dir + "/replays",
                                         "season=" + season};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }
    Json state() const {
        // A missing file reads as empty text, and text that does not parse becomes a default Json,
        // so nothing is reported here; the caller's checks on the fields have to notice a lost
        // state.
        return JsonText::parse(AtomicFile::read_text(dir + "/state.json").value_or("")).value_or(Json());
    }
    static std::vector<Json> named(test::ChildProcess& child, const std::string& name) {
        std::vector<Json> out;
        for (const Json& e : child.events()) {
            // The object test has to come first, because value() with a key throws on anything
            // that is not an object.
            if (e.is_object() && e.value("event", "") == name) out.push_back(e);
        }
        return out;
    }
    static std::size_t files_in(const std::string& folder) {
        std::size_t n = 0;
        // Adds 1 for a regular file and 0 for anything else, without descending: two replays
        // beside the verify-spool directory count as 2.
        for (const auto& entry : fs::directory_iterator(folder)) n += entry.is_regular_file();
        return n;
    }
    std::string dir;
};

TEST_F(LeagueProgramTest, CountedRunVerifiesEveryReplayAndARestartContinuesTheSeason) {
    {
        test::ChildProcess run(QV_LEAGUE, environment(),
                               league_args("t1", {"matches=2", "lanes=2", "match_ticks=600", "http_port=0"}));
        ASSERT_EQ(run.wait(120000), 0) << run.stderr_text;
        const auto complete = named(run, "bot_league_match_complete");
        ASSERT_EQ(complete.size(), 2u);
        for (const Json& line : complete) {
            EXPECT_EQ(line["report"]["replay_verified"], true);
            EXPECT_EQ(line["report"]["duration_ticks"], 600);
        }
        EXPECT_EQ(named(run, "bot_league_replay_started").size(), 2u);
        const auto end = named(run, "bot_league_run_complete");
        ASSERT_EQ(end.size(), 1u);
        EXPECT_EQ(end[0]["failures"], 0);
        EXPECT_EQ(end[0]["matches"], 2);
        EXPECT_GT(end[0]["sim_ticks_per_wall_second"].get<double>(), 0.0);
        // Being last matters as much as being there: a reader of the events may take this line as
        // the end of the run.
        EXPECT_EQ(run.events().back()["event"], "bot_league_run_complete");
    }
    Json s = state();
    EXPECT_EQ(s["matches_completed"], 2);
    EXPECT_EQ(s["replays_verified"], 2);
    // Two completed matches of 600 ticks each. The sum must be exact even if a further match was
    // started, so ticks of an abandoned match must not appear in it.
    EXPECT_EQ(s["ticks_simulated"], 1200);
    EXPECT_TRUE(s["pending_verifications"].empty());
    // More matches may have started than the target; the abandoned ones
    // count in the sequence.
    const std::int64_t started_before = s["matches_started"];
    EXPECT_GE(started_before, 2);
    EXPECT_TRUE(fs::is_empty(dir + "/replays/verify-spool"));
    EXPECT_EQ(files_in(dir + "/replays"), 2u);

    // The same season again: the sequence goes on where it stopped. Dashed
    // options are read as other names, and said so once each.
    test::ChildProcess again(QV_LEAGUE, environment(),
                             league_args("t1", {"matches=1", "lanes=1", "match_ticks=300", "--lanes=3", "--lanes=4"}));
    ASSERT_EQ(again.wait(120000), 0) << again.stderr_text;
    const auto started = named(again, "bot_league_replay_started");
    ASSERT_EQ(started.size(), 1u);
    // An id joins the season, an eight-digit sequence number and the lane: with 3 matches started
    // before, the next is bot_t1_00000004_l0. One lane makes l0 certain.
    const std::string next = TextFormat::printf("bot_t1_%08lld_l0", TextFormat::lld(started_before + 1));
    EXPECT_EQ(started[0]["match_id"], next);
    EXPECT_EQ(named(again, "bot_league_started")[0]["lanes"], 1);
    // The whole stderr text is compared, so a second line for the second --lanes, or any other
    // message, fails the test.
    EXPECT_EQ(again.stderr_text, "Bot League: unknown option \"--lanes\" ignored (options are name=value, without dashes)\n");
    s = state();
    EXPECT_GE(s["matches_started"], started_before + 1);
    EXPECT_EQ(s["matches_completed"], 3);
    // The newest match stands first in the list, ahead of the two from the earlier run.
    EXPECT_EQ(s["recent_matches"][0]["match_id"], next);
    EXPECT_EQ(files_in(dir + "/replays"), 3u);
}

// SIGTERM while a lane plays and the replay worker runs: the state is saved,
// the worker stopped and reaped (its job stays queued), the match in
// progress told and counted, and one line ends a run that exits 0.
TEST_F(LeagueProgramTest, SigtermStopsCleanlyWithTheWorkerStoppedAndTheStateSaved) {
    test::ChildProcess run(QV_LEAGUE, environment(), league_args("t1", {"lanes=1", "match_ticks=1000", "http_port=0"}));
    // This event means that one match has been played and its replay handed to a worker, so the
    // signal arrives with a worker to stop. The step function is empty because the child moves on
    // by itself.
    ASSERT_TRUE(test::poll_until([&] { return run.event("bot_league_replay_started").has_value(); }, [] {}, 120000))
        << run.stderr_text;
    const auto worker = static_cast<pid_t>(run.event("bot_league_replay_started").value()["pid"].get<int>());
    run.terminate();
    ASSERT_EQ(run.wait(20000), 0) << run.stderr_text;
    const auto stopped = named(run, "bot_league_stopped");
    ASSERT_EQ(stopped.size(), 1u);
    EXPECT_EQ(run.events().back()["event"], "bot_league_stopped");
    EXPECT_EQ(stopped[0]["signal"], SIGTERM);
    EXPECT_EQ(stopped[0]["state_saved"], true);
    // Signal 0 delivers nothing and only asks whether the pid exists. A process that has ended but
    // was not reaped still exists in this sense, so ending the worker is not enough.
    EXPECT_NE(::kill(worker, 0), 0);  // no orphan left running
    const auto aborted = named(run, "bot_league_match_aborted");
    ASSERT_EQ(aborted.size(), 1u);
    EXPECT_EQ(aborted[0]["status"], "stopped");
    const Json s = state();
    EXPECT_TRUE(s["active_lanes"].empty());
    EXPECT_EQ(s["matches_aborted"], 1);
    // Each started match must be accounted for once: completed, aborted (the 1) or waiting for
    // verification. With none completed and one queued, 0 + 1 + 1 gives 2 started.
    EXPECT_EQ(s["matches_started"].get<std::int64_t>(),
              s["matches_completed"].get<std::int64_t>() + 1 + static_cast<std::int64_t>(s["pending_verifications"].size()));
}

TEST_F(LeagueProgramTest, BlankOrUnsafeSeasonExitsTwoBeforeWritingAnything) {
    // The first id has only blanks; the second would climb out of its directory if it were joined
    // to a path.
    for (const char* season : {"  ", "../up"}) {
        test::ChildProcess run(QV_LEAGUE, environment(), league_args(season, {"matches=1"}));
        EXPECT_EQ(run.wait(20000), 2) << season;
        EXPECT_TRUE(run.events().empty());
        EXPECT_NE(run.stderr_text.find("Bot League season id"), std::string::npos);
    }
    // Neither the state file nor the replay directory may exist after a refusal, so the season has
    // to be checked before any path is created.
    EXPECT_TRUE(fs::is_empty(dir));
    test::ChildProcess none(QV_LEAGUE, environment(), {"dance"});
    EXPECT_EQ(none.wait(20000), 2);
}

TEST_F(LeagueProgramTest, TwoUnendingRunnersWithTheirOwnSeasonsBothAnswer) {
    const int port_a = test::free_port();
    const int port_b = test::free_port();
    // Equal ports would leave one runner unable to listen, and the test would fail for a reason
    // unrelated to seasons.
    ASSERT_NE(port_a, port_b);
    // No matches= is given, so the runner has no target to reach and goes on until terminate().
    test::ChildProcess a(QV_LEAGUE, environment(),
                         {"runner", "lanes=1", "season=alpha", "http_port=" + std::to_string(port_a),
                          "state_path=" + dir + "/a/state.json", "replay_dir=" + dir + "/a/replays"});
    test::ChildProcess b(QV_LEAGUE, environment(),
                         {"runner", "lanes=1", "season=beta", "http_port=" + std::to_string(port_b),
                          "state_path=" + dir + "/b/state.json", "replay_dir=" + dir + "/b/replays"});
    for (auto [child, port, season] : {std::tuple{&a, port_a, "alpha"}, std::tuple{&b, port_b, "beta"}}) {
        ASSERT_TRUE(test::poll_until([&] { return child->event("bot_league_started").has_value(); }, [] {}, 20000));
        test::RawTcpClient client(port);
        ASSERT_TRUE(client.connected) << season;
        ASSERT_TRUE(client.send("GET /healthz HTTP/1.1\r\nHost: league\r\n\r\n"));
        ASSERT_TRUE(test::poll_until([&] { return client.read_available(); }, [] {}, 10000));
        // rfind with position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(client.received.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
        const Json health = JsonText::parse(client.body()).value_or(Json());
        EXPECT_EQ(health["season_id"], season);
        EXPECT_EQ(health["lanes"], 1);
    }
    a.terminate();
    b.terminate();
    // Only an end within ten seconds is asked for here; the exit code is left open.
    EXPECT_TRUE(a.wait(10000).has_value());
    EXPECT_TRUE(b.wait(10000).has_value());
}

TEST_F(LeagueProgramTest, JobWorkersSideBySideMatchSerialRuns) {
    AuthoritativeMatchRuntime runtime;
    // A short match of 200 ticks supplies a real replay for the verify-match job.
    runtime.configure(test::bot_league(200, "job-program"));
    while (runtime.status == "active") runtime.advance_ticks(100);
    const std::vector<std::pair<std::string, Json>> jobs = {
        {"verify-match", {{"artifact", runtime.replay}}},
        {"generate-pack", {{"account_id", "acct-1"}, {"start_day_index", 3}}},
        {"generate-pack", {{"account_id", "acct-2"}, {"start_day_index", 0}}},
        {"", Json::object()},
    };
    const auto run_all = [&](const std::string& tag, bool parallel) {
        std::vector<std::unique_ptr<test::ChildProcess>> children;
        for (std::size_t i = 0; i < jobs.size(); ++i) {
            // The name carries no tag, so both rounds use the same input files. Rewriting them is
            // harmless, as the first round has waited for all its children before the second
            // begins.
            const std::string in = dir + "/job" + std::to_string(i) + ".json";
            const std::string out = dir + "/" + tag + std::to_string(i) + ".out.json";
            // A fatal assertion inside the lambda leaves only the lambda; the test goes on, and
            // the checks on the outputs must then fail.
            ASSERT_TRUE(AtomicFile::write_text(in, jobs[i].second.dump()));
            std::vector<std::string> args = {"job-worker", "--input=" + in, "--output=" + out};
            // The last job has an empty mode and gets no --mode option, so the worker's default is
            // covered too.
            if (!jobs[i].first.empty()) args.push_back("--mode=" + jobs[i].first);
            children.push_back(std::make_unique<test::ChildProcess>(QV_LEAGUE, environment(), args));
            // The serial round lets each child end before the next starts; the parallel round
            // starts all four before the first wait.
            if (!parallel) {
                EXPECT_EQ(children.back()->wait(60000), 0);
            }
        }
        // In the serial round this is a second wait on each child, which must give the same exit
        // code again.
        for (auto& child : children) EXPECT_EQ(child->wait(60000), 0);
    };
    run_all("serial", false);
    run_all("parallel", true);
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        const auto serial = AtomicFile::read_text(dir + "/serial" + std::to_string(i) + ".out.json");
        const auto parallel = AtomicFile::read_text(dir + "/parallel" + std::to_string(i) + ".out.json");
        // Checking one side is enough: once the serial output is present, a missing parallel one
        // makes the comparison fail.
        ASSERT_TRUE(serial.has_value());
        EXPECT_EQ(serial, parallel) << i;
    }
    const Json verified = JsonText::parse(*AtomicFile::read_text(dir + "/serial0.out.json")).value_or(Json());
    EXPECT_EQ(verified["verified"], true);
    EXPECT_FALSE(fs::exists(dir + "/serial0.out.json.tmp"));
}

}  // namespace
}  // namespace qv
