// The verification queue and its child worker: every way a job can end, with
// stand-in workers (small scripts) for the failures and the real program for
// verdicts.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/atomic_file.hpp"
#include "server/authoritative_match_runtime.hpp"
#include "server/bot_league_runner.hpp"
#include "tests/server/runtime_fixture.hpp"
#include "tests/support/poll_until.hpp"
#include "tests/support/raw_tcp_client.hpp"

namespace qv {
namespace {

namespace fs = std::filesystem;

// The match is played once, on the first call, and later callers in the process share it by
// reference. A test that needs a changed artifact must work on its own copy, as the tampering test
// does.
const Json& league_artifact() {
    static const Json artifact = [] {
        AuthoritativeMatchRuntime runtime;
        runtime.configure(test::bot_league(250, "bot_t1_00000001_l0"));
        while (runtime.status == "active") runtime.advance_ticks(100);
        return runtime.replay;
    }();
    return artifact;
}

// Nothing runs on its own here: a test calls the runner's methods step by step, and ManualClock
// moves only through advance_ms, so time limits do not depend on how fast the machine is. The
// worker processes are real, though, so their exits still have to be polled for.
class BotLeagueVerificationTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::unsetenv(BotLeagueRunner::VERIFY_TIMEOUT_ENV);
        dir = ::testing::TempDir() + "league_verify_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(dir);
        fs::create_directories(dir);
        events = std::tmpfile();
    }
    // A failed ASSERT can leave a worker sleeping for up to 60 seconds, so it is killed and then
    // reaped. The check for a positive pid matters: worker_pid() is -1 when no worker runs, and
    // kill with -1 signals every process the user may signal.
    void TearDown() override {
        if (runner && runner->worker_pid() > 0) {
            ::kill(runner->worker_pid(), SIGKILL);
            ::waitpid(runner->worker_pid(), nullptr, 0);
        }
        std::fclose(events);
    }
    // A stand-in worker: a shell script given the same arguments as the real one.
    std::string script(const std::string& name, const std::string& body) const {
        const std::string path = dir + "/" + name;
        // The shell cuts the --output= prefix off its third argument, so with --output=/a/b.json a
        // body sees /a/b.json as $out. The temporary stream is closed at the end of the statement,
        // so the script is complete before it can be started.
        std::ofstream(path) << "#!/bin/sh\nout=\"${3#--output=}\"\n" << body << "\n";
        ::chmod(path.c_str(), 0755);
        return path;
    }
    // A runner on a fresh season and an empty replay folder.
    void make_runner(const std::string& worker) {
        // Some tests call this several times. If the old state file stayed, _load_or_create_state
        // could pick up the matches and counters of the previous case.
        fs::remove(dir + "/state.json");
        fs::remove_all(dir + "/replays");
        runner = std::make_unique<BotLeagueRunner>(
            std::map<std::string, std::string>{{"state_path", dir + "/state.json"},
                                               {"replay_dir", dir + "/replays"},
                                               {"season", "t1"},
                                               {"matches", "1"}},
            worker, clock);
        runner->event_stream = events;
        runner->_prepare_storage();
        runner->_load_or_create_state();
    }
    std::string input_of(const std::string& id) const { return dir + "/replays/verify-spool/" + id + ".input.json"; }
    std::string output_of(const std::string& id) const { return dir + "/replays/verify-spool/" + id + ".output.json"; }
    // A finished match queued for verification (which launches the worker).
    void queue(const std::string& id, const Json& artifact) {
        const Json report = {{"match_id", id}, {"lane", 0}, {"duration_ticks", 250}, {"anomaly_count", 0},
                             {"replay_pending", true}, {"replay_error", ""}, {"divergence_tick", -1}};
        runner->_queue_verification(id, artifact, report, Json::object(), Json::array());
    }
    // Polls until the queue is empty; the report of the match.
    Json drain(int limit_ms = 20000) {
        test::poll_until([&] { return runner->state["pending_verifications"].empty(); },
                         [&] { runner->_poll_replay_verifier(); }, limit_ms);
        EXPECT_TRUE(runner->state["pending_verifications"].empty());
        // The newest match is at index 0: after a second match has been queued and drained, this
        // returns the second one's report.
        return runner->state["recent_matches"].empty() ? Json() : runner->state["recent_matches"][0];
    }
    // Flushing and rewinding makes everything written so far readable. The loop reads to the end
    // of the file, which leaves the position where the runner's next event belongs and lets the
    // stream go back to writing.
    std::vector<std::string> events_named(const std::string& name) const {
        std::fflush(events);
        std::rewind(events);
        std::vector<std::string> out;
        char line[1 << 16];
        while (std::fgets(line, sizeof line, events)) {
            const Json e = JsonText::parse(line).value_or(Json());
            if (e.is_object() && e.value("event", "") == name) out.push_back(line);
        }
        return out;
    }
    bool spool_empty() const { return fs::is_empty(dir + "/replays/verify-spool"); }

    std::string dir;
    std::FILE* events = nullptr;
    ManualClock clock;
    std::unique_ptr<BotLeagueRunner> runner;
};

TEST_F(BotLeagueVerificationTest, WorkerFailuresEndTheJobUnverified) {
    const struct {
        const char* name;
        const char* body;
        const char* error;
    } cases[] = {
        {"exits_silently", "exit 0", "replay_worker_no_result"},
        {"killed", "kill -9 $$", "replay_worker_no_result"},
        {"writes_garbage", "printf 'not json' > \"$out\"", "replay_worker_result_invalid"},
        {"writes_array", "printf '[1]' > \"$out\"", "replay_worker_result_invalid"},
        {"refuses", "printf '{\"ok\":false,\"error\":\"match_artifact_required\"}' > \"$out\"",
         "match_artifact_required"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        make_runner(script(c.name, c.body));
        queue("bot_t1_00000001_l0", league_artifact());
        EXPECT_EQ(events_named("bot_league_replay_started").size(), 1u);
        const Json report = drain();
        EXPECT_EQ(report["replay_error"], c.error);
        EXPECT_EQ(report["replay_verified"], false);
        EXPECT_EQ(report["replay_pending"], false);
        EXPECT_EQ(runner->state["matches_completed"], 1);
        EXPECT_EQ(runner->run_failures, 1);
        EXPECT_TRUE(spool_empty());
        // rewind also flushes buffered text and moves the position to 0. Truncating alone would
        // keep the old offset, and the next event would follow a gap of zero bytes.
        std::rewind(events);
        ASSERT_EQ(::ftruncate(::fileno(events), 0), 0);
    }
}

TEST_F(BotLeagueVerificationTest, HungWorkerIsKilledAtTheLimitEvenAfterWritingItsResult) {
    // exec replaces the shell with sleep, so the pid the runner kills is the sleeper itself and no
    // child is left behind.
    make_runner(script("hangs", "exec sleep 60"));
    runner->verify_timeout_ms = 1000;
    queue("bot_t1_00000001_l0", league_artifact());
    const pid_t hung = runner->worker_pid();
    ASSERT_GT(hung, 0);
    // The limit is exclusive: 1000 ms elapsed with a limit of 1000 keeps the worker, 1001 ends it.
    clock.advance_ms(1000);
    runner->_poll_replay_verifier();
    EXPECT_EQ(runner->worker_pid(), hung);  // not yet past the limit
    clock.advance_ms(1);
    runner->_poll_replay_verifier();
    EXPECT_EQ(runner->worker_pid(), -1);
    // Signal 0 only asks whether the pid exists. An unreaped child would still count as existing,
    // so a failure here shows that the runner also waited for it.
    EXPECT_NE(::kill(hung, 0), 0);  // killed and reaped
    EXPECT_EQ(runner->state["recent_matches"][0]["replay_error"], "replay_worker_timeout");

    // One that leaves its result and then never exits is held to the same limit.
    make_runner(script("writes_then_hangs", "printf '{\"ok\":true,\"verified\":true}' > \"$out\"; exec sleep 60"));
    runner->verify_timeout_ms = 1000;
    queue("bot_t1_00000001_l0", league_artifact());
    const pid_t writer = runner->worker_pid();
    // The shell makes the file before it writes into it: wait for the whole result.
    const auto written = [&] {
        std::ifstream in(output_of("bot_t1_00000001_l0"));
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return text == "{\"ok\":true,\"verified\":true}";
    };
    // Without this wait the clock could pass the limit before the script has written anything, and
    // the job would end as a timeout.
    ASSERT_TRUE(test::poll_until(written, [] {}));
    runner->_poll_replay_verifier();
    EXPECT_EQ(runner->worker_pid(), writer);  // its result is read only once it has ended
    clock.advance_ms(1001);
    runner->_poll_replay_verifier();
    EXPECT_NE(::kill(writer, 0), 0);
    // The worker is killed for overrunning, yet the complete result it left decides the outcome
    // instead of a timeout error.
    EXPECT_EQ(runner->state["recent_matches"][0]["replay_verified"], true);
    EXPECT_TRUE(spool_empty());
}

// The loop's passes look at the status server and the worker together:
// while the worker runs within its limit a request is still answered and
// the job stays queued; its end and its overrun are each found by the next pass.
TEST_F(BotLeagueVerificationTest, PassesWatchTheWorkerAndTheStatusServerTogether) {
    for (const bool overruns : {false, true}) {
        SCOPED_TRACE(overruns ? "overruns its limit" : "killed from outside");
        make_runner(script("waits", "exec sleep 60"));
        runner->verify_timeout_ms = 1000;
        ASSERT_EQ(runner->status_server.listen("127.0.0.1", 0), "");
        queue("bot_t1_00000001_l0", league_artifact());
        const pid_t worker = runner->worker_pid();
        ASSERT_GT(worker, 0);
        test::RawTcpClient asking(runner->status_server.port());
        ASSERT_TRUE(asking.send("GET /healthz HTTP/1.1\r\nHost: league\r\n\r\n"));
        // Client and server share this thread, so the client may only look for data that has
        // already arrived; a blocking read would stop the passes that produce the answer.
        ASSERT_TRUE(test::poll_until([&] { return asking.read_available(); }, [&] { runner->_pass(); }));
        EXPECT_EQ(asking.received.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
        for (int i = 0; i < 20; ++i) runner->_pass();
        EXPECT_EQ(runner->worker_pid(), worker);
        EXPECT_EQ(runner->state["pending_verifications"].size(), 1u);
        if (overruns) {
            clock.advance_ms(1001);
            runner->_pass();  // at once: the limit is read before anything waits
            EXPECT_EQ(runner->worker_pid(), -1);
            EXPECT_NE(::kill(worker, 0), 0);  // killed and reaped
        } else {
            ::kill(worker, SIGKILL);
            // The child may take a moment to die and become reapable after the signal, so more
            // than one pass may be needed.
            ASSERT_TRUE(test::poll_until([&] { return runner->worker_pid() == -1; }, [&] { runner->_pass(); }));
        }
        EXPECT_TRUE(runner->state["pending_verifications"].empty());
        EXPECT_EQ(runner->state["recent_matches"][0]["replay_error"],
                  overruns ? "replay_worker_timeout" : "replay_worker_no_result");
    }
}

TEST_F(BotLeagueVerificationTest, QueueErrorsWithoutAWorker) {
    // The input removed by hand before its turn.
    make_runner(script("never_runs", "exit 0"));
    // The job is put straight into the state, skipping queue(), so no input file is written for
    // it.
    runner->state["pending_verifications"] = Json::array(
        {{{"match_id", "bot_t1_00000001_l0"}, {"report", {{"match_id", "bot_t1_00000001_l0"}}}}});
    runner->_poll_replay_verifier();
    EXPECT_EQ(runner->state["recent_matches"][0]["replay_error"], "replay_worker_input_missing");
    EXPECT_TRUE(events_named("bot_league_replay_started").empty());

    // A worker that cannot be started.
    make_runner(dir + "/no_such_program");
    // The failed start ends the job inside queue() itself, so the report is there without a poll.
    queue("bot_t1_00000001_l0", league_artifact());
    EXPECT_EQ(runner->state["recent_matches"][0]["replay_error"], "replay_worker_start_failed");

    // A stored job naming paths outside the spool: its files are never touched.
    make_runner(dir + "/no_such_program");
    // From replays/verify-spool, two steps up lead back to this test's folder, so the id
    // ../../victim and both stored paths point outside the spool. The job has to leave the queue
    // while the file stays in place.
    const std::string victim = dir + "/victim.json";
    ASSERT_TRUE(AtomicFile::write_text(victim, "{}"));
    runner->state["pending_verifications"] = Json::array(
        {{{"match_id", "../../victim"}, {"input_path", victim}, {"output_path", victim}, {"report", Json::object()}}});
    runner->_poll_replay_verifier();
    EXPECT_TRUE(runner->state["pending_verifications"].empty());
    EXPECT_TRUE(fs::exists(victim));
}

TEST_F(BotLeagueVerificationTest, ResultLeftByAnEarlierRunIsUsedWithoutALaunch) {
    // With a program that cannot start, a verified report can come only from the result file
    // already in the spool.
    make_runner(dir + "/no_such_program");
    const std::string id = "bot_t1_00000001_l0";
    runner->state["pending_verifications"] = Json::array({{{"match_id", id}, {"report", {{"match_id", id}}}}});
    ASSERT_TRUE(AtomicFile::write_text(input_of(id), "{}"));
    ASSERT_TRUE(AtomicFile::write_text(output_of(id), "{\"ok\":true,\"verified\":true,\"divergence_tick\":-1}"));
    // Three leftovers, one for each pruning case: this season with no job, another season, and a
    // name that does not end in .json. The runner's own season is t1, set in make_runner.
    ASSERT_TRUE(AtomicFile::write_text(dir + "/replays/verify-spool/bot_t1_00000009_l0.output.json", "{}"));
    ASSERT_TRUE(AtomicFile::write_text(dir + "/replays/verify-spool/bot_t2_00000001_l0.output.json", "{}"));
    ASSERT_TRUE(AtomicFile::write_text(dir + "/replays/verify-spool/worker.json.tmp", "{"));
    runner->_recover_pending_verifications();
    runner->_prune_verification_spool();
    EXPECT_FALSE(fs::exists(dir + "/replays/verify-spool/bot_t1_00000009_l0.output.json"));  // no job names it
    EXPECT_TRUE(fs::exists(dir + "/replays/verify-spool/bot_t2_00000001_l0.output.json"));   // another season's
    EXPECT_TRUE(fs::exists(dir + "/replays/verify-spool/worker.json.tmp"));  // not a ".json" name
    runner->_poll_replay_verifier();
    EXPECT_TRUE(events_named("bot_league_replay_started").empty());
    EXPECT_EQ(runner->state["recent_matches"][0]["replay_verified"], true);
    EXPECT_EQ(runner->state["replays_verified"], 1);
}

TEST_F(BotLeagueVerificationTest, JobHeldByAnotherLiveRunnerIsSkipped) {
    make_runner(script("exits_silently", "exit 0"));
    const std::string id = "bot_t1_00000001_l0";
    runner->state["pending_verifications"] = Json::array({{{"match_id", id}, {"report", {{"match_id", id}}}}});
    ASSERT_TRUE(AtomicFile::write_text(input_of(id), "{}"));
    const std::string lock = dir + "/replays/verify-spool/" + id + ".lock";
    // The parent is used because it is alive and is not this process, in which the runner lives;
    // the test's own pid would not stand for another runner.
    ASSERT_TRUE(AtomicFile::write_text(lock, std::to_string(::getppid())));  // a live process
    runner->_poll_replay_verifier();
    EXPECT_EQ(runner->worker_pid(), -1);
    EXPECT_EQ(runner->state["pending_verifications"].size(), 1u);

    // The owner is gone: its lock is taken over and the job runs.
    const pid_t gone = ::fork();
    // _exit skips the exit handlers and does not flush stdio buffers copied from the parent, so
    // the child cannot write into the events file. Once it has been waited for, its pid no longer
    // names a process.
    if (gone == 0) ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    ASSERT_TRUE(AtomicFile::write_text(lock, std::to_string(gone)));
    runner->_poll_replay_verifier();
    EXPECT_GT(runner->worker_pid(), 0);
    EXPECT_EQ(drain()["replay_error"], "replay_worker_no_result");
    EXPECT_FALSE(fs::exists(lock));
}

TEST_F(BotLeagueVerificationTest, RealWorkerVerifiesAndFindsTheDivergingTick) {
    make_runner(QV_LEAGUE);
    queue("bot_t1_00000001_l0", league_artifact());
    const Json good = drain();
    EXPECT_EQ(good["replay_verified"], true) << good.dump();
    EXPECT_EQ(good["replay_error"], "");
    EXPECT_EQ(good["divergence_tick"], -1);
    EXPECT_EQ(runner->state["replays_verified"], 1);
    EXPECT_TRUE(spool_empty());
    EXPECT_EQ(events_named("bot_league_replay_finished").size(), 1u);

    Json tampered = league_artifact();
    ASSERT_GE(tampered["tick_hashes"].size(), 2u);
    auto& second = tampered["tick_hashes"][1];
    std::string hash = second["hash"];
    // The first character is always replaced by a different one: 'a' becomes 'b', anything else
    // becomes 'a'.
    hash[0] = hash[0] == 'a' ? 'b' : 'a';
    second["hash"] = hash;
    queue("bot_t1_00000002_l0", tampered);
    const Json bad = drain();
    EXPECT_EQ(bad["match_id"], "bot_t1_00000002_l0");
    EXPECT_EQ(bad["replay_verified"], false);
    EXPECT_EQ(bad["replay_error"], "match_replay_tick_hash_mismatch");
    // The first hash is intact and the second is not, so the reported tick has to be that of the
    // second entry.
    EXPECT_EQ(bad["divergence_tick"], second["tick"]);
    EXPECT_EQ(events_named("bot_league_match_evidence").size(), 1u);
    EXPECT_TRUE(spool_empty());
}

// The worker's entry point is called inside this process and returns its exit code. Valid JSON of
// the wrong kind, here an array, gives 2, and the error text is written only when an output path
// was given.
TEST(BotLeagueReplayWorker, RefusesWithoutOutputOrArtifact) {
    const std::string dir = ::testing::TempDir();
    const std::string in = dir + "league_worker_in.json";
    const std::string out = dir + "league_worker_out.json";
    fs::remove(out);
    ASSERT_TRUE(AtomicFile::write_text(in, "[1, 2]"));
    EXPECT_EQ(BotLeagueRunner::replay_worker_main({{"input", in}}), 2);
    EXPECT_FALSE(fs::exists(out));
    EXPECT_EQ(BotLeagueRunner::replay_worker_main({{"input", in}, {"output", out}}), 2);
    EXPECT_EQ(JsonText::parse(AtomicFile::read_text(out).value_or("")).value_or(Json())["error"],
              "match_artifact_required");
}

}  // namespace
}  // namespace qv
