/*
 * Runs the replay job worker in process on small job files and checks both its exit code and the
 * JSON it writes. The fixture gives each test its own directory and turns one job text into a
 * code, a parsed result and the raw bytes. The tests cover refused input, unwritable output,
 * seven-day packs, match replays, and receipts with rival replays. Exit code 0 means that a
 * verdict was written, even a negative one, so tests of a verdict must read the result as well.
 */
#include "server/replay_job_worker.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "core/atomic_file.hpp"
#include "meta/competitive/commander_trials.hpp"
#include "meta/records/rival_replay_artifact.hpp"
#include "net/hosts/local_match_host.hpp"
#include "server/authoritative_match_runtime.hpp"
#include "server/bot_league_runner.hpp"
#include "tests/net/hosts/host_test_support.hpp"
#include "tests/server/runtime_fixture.hpp"

namespace qv {
namespace {

class ReplayJobWorkerTest : public ::testing::Test {
protected:
    // The directory carries the test's name, so two tests never share job.json. Clearing it first
    // drops what an earlier run left behind.
    void SetUp() override {
        dir = ::testing::TempDir() + "job_worker_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    struct Run {
        int code;
        Json result;
        std::string bytes;
    };
    // An empty mode leaves the option out altogether, which is how the tests reach the worker's
    // default.
    Run run(const std::string& job_text, const std::string& mode = "") {
        const std::string in = dir + "/job.json";
        const std::string out = dir + "/result.json";
        // The unnamed stream is destroyed at the end of this statement, so the job is flushed and
        // closed before the worker opens it.
        std::ofstream(in, std::ios::trunc) << job_text;
        // Without this, a run that writes nothing would be judged by the previous run's result.
        // Now it gives empty bytes and a null result.
        std::filesystem::remove(out);
        std::map<std::string, std::string> options = {{"input", in}, {"output", out}};
        if (!mode.empty()) options["mode"] = mode;
        // Braced initialisers are evaluated left to right, so the worker has finished before its
        // output is read.
        Run r{ReplayJobWorker::run(options), Json(), AtomicFile::read_text(out).value_or("")};
        r.result = JsonText::parse(r.bytes).value_or(Json());
        return r;
    }
    std::string dir;
};

TEST_F(ReplayJobWorkerTest, RefusalsAndTheDefaultMode) {
    // An array is valid JSON, but it gets the same error as text that does not parse: a job must
    // be an object.
    const Run array = run("[1, 2]", "generate-pack");
    EXPECT_EQ(array.code, 2);
    EXPECT_EQ(array.result["error"], "input_json_invalid");
    EXPECT_EQ(run("{}", "dance").result["error"], "unknown_mode");
    EXPECT_EQ(run("{\"packet\": 3}").result["error"], "packet_and_receipt_required");
    // No mode is verify; an empty packet fails inside the receipt check.
    const Run empty = run("{}");
    // The job itself was processed, so the code is 0 although the receipt is refused.
    EXPECT_EQ(empty.code, 0);
    EXPECT_EQ(empty.result["accepted"], false);
    EXPECT_EQ(empty.result["reason"], "unsupported_packet_schema");
    EXPECT_EQ(ReplayJobWorker::run({{"input", dir + "/job.json"}}), 2);
    EXPECT_EQ(run("{}", "verify-match").result["error"], "match_artifact_required");
    EXPECT_EQ(run("{\"artifact\": {}}", "verify-rival").result["error"], "rival_artifact_and_context_required");
}

// A result that cannot be written loses the verdict: both workers say so
// and exit 1, whatever the job's own outcome would have been.
TEST_F(ReplayJobWorkerTest, UnwritableResultExitsOne) {
    const std::string in = dir + "/job.json";
    const std::string out = "/nonexistent/dir/o.json";
    // With a writable output the first and last of these jobs exit 0, and "dance" is refused as an
    // unknown mode. Here all three must end in 1.
    const struct { const char* job; const char* mode; } jobs[] = {
        {"{}", "verify"}, {"{}", "dance"}, {"{\"account_id\": \"a\", \"start_day_index\": 0}", "generate-pack"}};
    for (const auto& j : jobs) {
        std::ofstream(in, std::ios::trunc) << j.job;
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(ReplayJobWorker::run({{"input", in}, {"output", out}, {"mode", j.mode}}), 1) << j.mode;
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Replay worker: cannot write the result to " + out + "\n");
    }
    ::testing::internal::CaptureStderr();
    // The input still holds the pack job from the last pass of the loop.
    EXPECT_EQ(BotLeagueRunner::replay_worker_main({{"input", in}, {"output", out}}), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Replay worker: cannot write the result to " + out + "\n");
    // Without an output path nothing is written and the refusal stands.
    EXPECT_EQ(BotLeagueRunner::replay_worker_main({{"input", in}}), 2);
}

TEST_F(ReplayJobWorkerTest, PacksAreBoundedAndRepeatable) {
    // Each limit is tested on both sides: 128 characters pass and 129 do not, day 0 passes and day
    // -1 does not. A blank account, a day far beyond any 64-bit integer and a missing day are
    // refused too, so a missing day is not taken as 0.
    const struct { Json job; int code; } cases[] = {
        {{{"account_id", std::string(129, 'a')}, {"start_day_index", 5}}, 2},
        {{{"account_id", "acct"}, {"start_day_index", -1}}, 2},
        {{{"account_id", "   "}, {"start_day_index", 5}}, 2},
        {{{"account_id", "acct"}, {"start_day_index", 1e300}}, 2},
        {{{"account_id", "acct"}}, 2},
        {{{"account_id", std::string(128, 'a')}, {"start_day_index", 0}}, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(run(c.job.dump(), "generate-pack").code, c.code) << c.job.dump();
    // The spaces around the account differ between the two runs, yet the bytes must match, so the
    // id is trimmed before anything is derived from it.
    const Run first = run(Json({{"account_id", " acct "}, {"start_day_index", 24000}}).dump(), "generate-pack");
    const Run second = run(Json({{"account_id", "acct"}, {"start_day_index", 24000}}).dump(), "generate-pack");
    EXPECT_EQ(first.code, 0);
    EXPECT_EQ(first.bytes, second.bytes);
    EXPECT_EQ(first.result["pack"].size(), 7u);
    EXPECT_EQ(first.result["pack"], CommanderTrials::local_seven_day_pack("acct", 24000));
}

TEST_F(ReplayJobWorkerTest, MatchReplaysAndTheirTickHashes) {
    AuthoritativeMatchRuntime runtime;
    // All twelve slots are bots, so no one has to be admitted before the ticks advance. The match
    // is capped at 250 ticks, and the loop runs until the status leaves "active".
    runtime.configure(test::bot_league(250, "job-lane"));
    while (runtime.status == "active") runtime.advance_ticks(200);
    const Json artifact = runtime.replay;
    const Run good = run(Json({{"artifact", artifact}}).dump(), "verify-match");
    EXPECT_EQ(good.code, 0);
    EXPECT_EQ(good.result["ok"], true);
    EXPECT_EQ(good.result["verified"], true) << good.bytes;
    Json tampered = artifact;
    ASSERT_FALSE(tampered["tick_hashes"].empty());
    auto& first = tampered["tick_hashes"][0];
    std::string hash = first["hash"];
    // An 'a' becomes 'b' and any other character becomes 'a', so the hash differs whatever it was.
    hash[0] = hash[0] == 'a' ? 'b' : 'a';
    first["hash"] = hash;
    const Run bad = run(Json({{"artifact", tampered}}).dump(), "verify-match");
    EXPECT_EQ(bad.code, 0);
    EXPECT_EQ(bad.result["verified"], false);
    EXPECT_EQ(bad.result["error"], "match_replay_tick_hash_mismatch");
    // The altered entry is the first one, so the divergence must be reported at its tick and not
    // at the end of the match.
    EXPECT_EQ(bad.result["divergence_tick"], first["tick"]);
}

TEST_F(ReplayJobWorkerTest, ReceiptsAndRivalReplays) {
    Json packet = CommanderTrials::local_seven_day_pack("acct", 24000)[0];
    packet["config"]["max_ticks"] = 200;
    // Signed after max_ticks is changed, so the signature is taken from the packet as it will be
    // submitted.
    packet["server_signature"] = CommanderTrials::_packet_signature(packet);
    ManualClock clock;
    LocalMatchHost host(WorkerPool::shared(), clock);
    host.threaded_snapshots_enabled = false;
    host.start_match(*CommanderTrials::config_for_packet(packet, "elf"));
    host.seed_starting_peons(4);
    test::play_to_end(host, clock, test::human_script());
    const Json receipt = CommanderTrials::build_receipt(packet, &host, "acct", clock);
    const Run verified = run(Json({{"packet", packet}, {"receipt", receipt}}).dump());
    EXPECT_EQ(verified.result["accepted"], true) << verified.bytes;
    EXPECT_EQ(verified.result["ruleset_version"], "2026.07.1");
    // The test does not fix who wins: a win must credit 8 and any other result 0.
    EXPECT_EQ(verified.result["lp_credited"], receipt["result"] == "win" ? 8 : 0);

    // Slot 0 and challenge "c1" are recorded here, and the context below has to name the same two
    // along with the seed.
    const Json captured = RivalReplayArtifact::capture(host.sim.get(), host.command_stream, 0, "c1", clock);
    ASSERT_TRUE(captured["valid"].get<bool>()) << captured.dump();
    const Json& artifact = captured["artifact"];
    Json context = {{"challenge_id", "c1"}, {"simulation_seed", artifact["config"]["rng_seed"]}, {"account_slot", 0}};
    const Run rival = run(Json({{"artifact", artifact}, {"context", context}}).dump(), "verify-rival");
    EXPECT_EQ(rival.result["verified"], true) << rival.bytes;
    // The artifact is the one that has just verified. Only the context lacks its seed, and a
    // missing binding counts as a mismatch, not as a check to leave out.
    context.erase("simulation_seed");
    const Run unbound = run(Json({{"artifact", artifact}, {"context", context}}).dump(), "verify-rival");
    EXPECT_EQ(unbound.result["error"], "rival_replay_binding_mismatch");
}

}  // namespace
}  // namespace qv
