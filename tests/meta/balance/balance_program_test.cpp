// The balance tools' program, run as an operator runs it: batches in one
// process, in worker processes and as shard jobs give the same report bytes.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "core/atomic_file.hpp"
#include "core/json_text.hpp"
#include "meta/balance/replay_compatibility_registry.hpp"

namespace qv {
namespace {

// One finished run of the program. The status stays -1 when the pipe cannot be opened or the
// process did not exit normally, so no expected code (0, 1 or 2) can match it by accident.
struct ProgramRun {
    int status = -1;
    std::vector<Json> lines;
};

// Runs the program through the shell and waits for it to end. The arguments go in unquoted, so the
// shell splits them at spaces, and a path with a space would arrive as two arguments. Standard
// output is captured; standard error goes to error_path and never mixes with the parsed lines.
ProgramRun run(const std::string& arguments, const std::string& error_path = "/dev/null") {
    ProgramRun r;
    FILE* pipe = ::popen((std::string(QV_BALANCE) + " " + arguments + " 2>" + error_path).c_str(), "r");
    if (pipe == nullptr) return r;
    std::string out;
    char buffer[4096];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    // pclose gives the raw wait status, which is not the exit code: the macros unpack it, and a
    // process ended by a signal becomes -1. The output is read to its end first, so the program
    // cannot block on a full pipe while we wait for it.
    const int raw = ::pclose(pipe);
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::size_t start = 0;
    while (start < out.size()) {
        const auto end = out.find('\n', start);
        // A line that does not parse as JSON is dropped, so lines.back() is the last JSON line and
        // not always the last line printed. Callers need at least one such line before they call
        // back().
        if (auto line = JsonText::parse(out.substr(start, end - start))) r.lines.push_back(*line);
        // When the last line has no newline, find returns npos: substr then clamps to the rest of
        // the text, and setting start to the size ends the loop.
        start = end == std::string::npos ? out.size() : end + 1;
    }
    return r;
}

class BalanceProgram : public ::testing::Test {
protected:
    void SetUp() override {
        // The test's own name is part of the path, so two tests of this fixture never read each
        // other's files. The closing slash lets tests append bare file names.
        dir = ::testing::TempDir() + "balance_program_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
        // Leftovers of an earlier run must go first: later checks that x.json does not exist would
        // otherwise fail on an old file.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    // An unreadable file gives the text "missing", so two unreadable files would compare equal.
    // That is why the tests assert the exit status of the writing command before they compare
    // bytes.
    std::string bytes(const std::string& name) { return AtomicFile::read_text(dir + name).value_or("missing"); }
    std::string dir;
};

TEST_F(BalanceProgram, OneProcessWorkersAndShardsWriteTheSameReport) {
    const std::string batch = "--seeds=2 --max-ticks=120";
    ASSERT_EQ(run("candidate " + batch + " --out=" + dir + "one.json").status, 0);
    ASSERT_EQ(run("candidate " + batch + " --jobs=4 --out=" + dir + "four.json").status, 0);
    // The shard path has three steps: plan writes job_0 to job_2, run turns each job into a part,
    // and merge joins the parts into one report.
    ASSERT_EQ(run("plan --kind=candidate " + batch + " --shards=3 --dir=" + dir + "jobs").status, 0);
    for (int k = 0; k < 3; ++k) {
        const std::string job = dir + "jobs/job_" + std::to_string(k) + ".json";
        ASSERT_EQ(run("run --job=" + job + " --out=" + dir + "part_" + std::to_string(k) + ".json").status, 0);
    }
    // The parts are named in the order 1, 0, 2 on purpose: the merged bytes must not depend on the
    // order of the arguments.
    const ProgramRun merged = run("merge --out=" + dir + "merged.json " + dir + "part_1.json " + dir + "part_0.json " + dir +
                           "part_2.json");
    ASSERT_EQ(merged.status, 0);
    EXPECT_EQ(bytes("one.json"), bytes("four.json"));
    EXPECT_EQ(bytes("one.json"), bytes("merged.json"));
    // Twice the same inputs, twice the same bytes.
    ASSERT_EQ(run("candidate " + batch + " --out=" + dir + "again.json").status, 0);
    EXPECT_EQ(bytes("one.json"), bytes("again.json"));
    EXPECT_EQ(run("validate --kind=candidate --in=" + dir + "one.json").status, 0);

    ASSERT_EQ(run("core --seeds=2 --max-ticks=60 --out=" + dir + "core1.json").status, 0);
    ASSERT_EQ(run("core --seeds=2 --max-ticks=60 --jobs=4 --out=" + dir + "core4.json").status, 0);
    EXPECT_EQ(bytes("core1.json"), bytes("core4.json"));
    EXPECT_EQ(run("validate --kind=core --in=" + dir + "core1.json").status, 0);
    const ProgramRun diagnose = run("diagnose --in=" + dir + "core1.json --out=" + dir + "diag.json");
    EXPECT_EQ(diagnose.status, 0);
    // The exit status is 0 although the verdict is false: diagnose reports by status that it ran,
    // and by the "passes" field what it found.
    EXPECT_FALSE(diagnose.lines.back()["passes"].get<bool>());
    const ProgramRun gate = run("gate --in=" + dir + "one.json --out=" + dir + "gate.json");
    EXPECT_EQ(gate.status, 0);
    // Without an evidence file the gate still runs and exits with 0, but it stays in its lowest
    // phase.
    EXPECT_EQ(gate.lines.back()["phase"], "simulation_only");
}

TEST_F(BalanceProgram, ReplayRegistryAnswersWithTheRecordedHashOrTheFailingFixture) {
    const ProgramRun good = run("replay-registry");
    ASSERT_EQ(good.status, 0);
    const Json& result = good.lines.back()["results"][0];
    EXPECT_EQ(result["fixture_id"], "commander_trial_2026_07_1_idle_240");
    EXPECT_EQ(result["final_state_hash"].get<std::string>().size(), 64u);
    // The built-in fixture with one digit of its recorded hash changed.
    Json table = ReplayCompatibilityRegistry::golden_fixtures();
    std::string hash = table["commander_trial_2026_07_1_idle_240"]["expected_final_state_hash"];
    // The new digit always differs from the old one: "7f" would become "0f", and "0a" would become
    // "1a". The length stays the same, so the hash remains well formed and merely wrong.
    hash[0] = hash[0] == '0' ? '1' : '0';
    table["commander_trial_2026_07_1_idle_240"]["expected_final_state_hash"] = hash;
    // The stream is a temporary, destroyed at the end of this statement. That flushes and closes
    // the file before the program opens it.
    std::ofstream(dir + "changed.json") << table.dump();
    const ProgramRun bad = run("replay-registry --fixtures=" + dir + "changed.json");
    // Status 1 means that the check ran and failed; refused input gives 2 in the tests below.
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.lines.back()["results"][0]["fixture_id"], "commander_trial_2026_07_1_idle_240");
    EXPECT_EQ(bad.lines.back()["results"][0]["reason"], "golden_final_state_hash_changed");
    // Only the expectation was edited, so the replay itself must still reach the hash of the good
    // run.
    EXPECT_EQ(bad.lines.back()["results"][0]["actual_final_state_hash"], result["final_state_hash"]);
}

TEST_F(BalanceProgram, LadderReportsTheSameDigestTwice) {
    const ProgramRun first = run("ladder --population=240 --matches=24000 --seed=17713 --out=" + dir + "ladder.json");
    ASSERT_EQ(first.status, 0);
    // With no options this must match the first run, which pins the defaults to 240 players, 24000
    // matches and seed 17713.
    const ProgramRun second = run("ladder");
    ASSERT_EQ(second.status, 0);
    const std::string digest = first.lines.back()["digest"];
    // A recorded digest: two equal runs alone would not notice a change that alters both in the
    // same way.
    EXPECT_EQ(digest, "68f0f43f09d753fe9fe89ae29d7fefcf56dc6c3abb1556cbec168d192b3cfb65");
    EXPECT_EQ(second.lines.back()["digest"], digest);
    const std::optional<Json> written = JsonText::parse(bytes("ladder.json"));
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ((*written)["digest"], digest);
}

TEST_F(BalanceProgram, BadInputIsRefusedWithItsCode) {
    // Four kinds of bad file: text cut off in the middle, a seed of 1e300 that fits a double but
    // no 64-bit integer, 1e400 that is beyond a double (its limit is near 1.8e308), and valid JSON
    // that is an array instead of an object.
    std::ofstream(dir + "broken.json") << "{\"schema\": 6, \"records\": [";
    std::ofstream(dir + "forged.json") << "{\"schema\": 6, \"records\": [{\"fixture_id\": \"x\", \"seed\": 1e300}]}";
    std::ofstream(dir + "huge.json") << "{\"schema\": 6, \"max_spawn_delta_pp\": 1e400}";
    std::ofstream(dir + "array.json") << "[1, 2, 3]";
    // Status 2 stands for a command or file that is refused, and 1 for a file that validate could
    // judge and found invalid. The same array.json therefore gives 1 under validate but 2 under
    // run, merge and gate, which need it as input.
    const struct { std::string args; int status; } cases[] = {
        {"", 2},
        {"unknown", 2},
        {"ladder --population=0", 2},
        {"ladder --matches=ten", 2},
        {"ladder --out=", 2},
        {"candidate --seeds=many --out=" + dir + "x.json", 2},
        {"candidate --max-ticks=99999999 --out=" + dir + "x.json", 2},
        {"candidate --jobs=0 --out=" + dir + "x.json", 2},
        {"candidate --seeds=1", 2},
        {"validate --kind=other --in=" + dir + "broken.json", 2},
        {"validate --kind=candidate --in=" + dir + "missing.json", 2},
        {"validate --kind=candidate --in=" + dir + "broken.json", 2},
        {"validate --kind=candidate --in=" + dir + "forged.json", 1},
        {"validate --kind=core --in=" + dir + "array.json", 1},
        {"validate --kind=candidate --in=" + dir + "huge.json", 2},
        {"run --job=" + dir + "array.json --out=" + dir + "p.json", 2},
        {"merge --out=" + dir + "m.json " + dir + "array.json", 2},
        {"gate --in=" + dir + "array.json --evidence=" + dir + "array.json --out=" + dir + "g.json", 2},
        {"--help", 0},
    };
    for (const auto& c : cases) {
        const ProgramRun r = run(c.args);
        EXPECT_EQ(r.status, c.status) << c.args;
        if (c.status == 2 && c.args != "--help") {
            ASSERT_FALSE(r.lines.empty()) << c.args;
            EXPECT_EQ(r.lines.back()["event"], "balance_error") << c.args;
        }
    }
    // A refused command must leave no output file behind; three of the rows above name x.json as
    // their output.
    EXPECT_FALSE(std::filesystem::exists(dir + "x.json"));
}

TEST_F(BalanceProgram, EveryOptionIsCheckedAndABadOneNamed) {
    const std::string out = " --out=" + dir + "x.json";
    // An unknown option is named as typed, with its dashes ("--seedz"); an option with a bad value
    // is named without them ("seeds"). In the validate row x.json does not exist, yet the error is
    // about the candidate, so the candidate is checked before the file is read.
    const struct { std::string args; const char* error; const char* detail; } cases[] = {
        {"candidate --candidate=nobody" + out, "candidate_unknown", "nobody"},
        {"candidate --seedz=4" + out, "option_unknown", "--seedz"},
        {"candidate --seeds=0" + out, "option_value_invalid", "seeds"},
        {"candidate --max-ticks=0" + out, "option_value_invalid", "max-ticks"},
        {"candidate --seed-offset=-1" + out, "option_value_invalid", "seed-offset"},
        {"candidate --opponents=human,nobody" + out, "opponent_unknown", "nobody"},
        {"candidate --opponents=" + out, "opponent_unknown", ""},
        {"candidate --no-verify=0" + out, "option_value_invalid", "no-verify"},
        {"core --candidate=devil" + out, "option_unknown", "--candidate"},
        {"candidate stray" + out, "argument_unexpected", "stray"},
        {"plan --kind=candidate --candidate=nobody --dir=" + dir, "candidate_unknown", "nobody"},
        {"validate --kind=candidate --in=" + dir + "x.json --candidate=nobody", "candidate_unknown", "nobody"},
        {"ladder --populaton=5", "option_unknown", "--populaton"},
    };
    for (const auto& c : cases) {
        const ProgramRun r = run(c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        ASSERT_FALSE(r.lines.empty()) << c.args;
        EXPECT_EQ(r.lines.back()["event"], "balance_error") << c.args;
        EXPECT_EQ(r.lines.back()["error"], c.error) << c.args;
        EXPECT_EQ(r.lines.back().value("detail", ""), c.detail) << c.args;
    }
    EXPECT_FALSE(std::filesystem::exists(dir + "x.json"));
}

TEST_F(BalanceProgram, OneProcessBatchTellsItsProgressOnStandardError) {
    const ProgramRun r = run("candidate --seeds=1 --max-ticks=20 --no-verify --opponents=human --out=" + dir + "c.json",
                             dir + "progress.txt");
    ASSERT_EQ(r.status, 0);
    // Searching backwards from position 0 can match only at the very start, so the first progress
    // line must also be the first thing written to standard error.
    const std::string progress = bytes("progress.txt");
    // One line per match: both axes from both seats against one opponent.
    EXPECT_EQ(progress.rfind("quorv_balance: 1/4 matches, ", 0), 0u) << progress;
    EXPECT_NE(progress.find("quorv_balance: 4/4 matches, "), std::string::npos) << progress;
    // Exactly four newlines: no other line may reach standard error in a good run.
    EXPECT_EQ(std::count(progress.begin(), progress.end(), '\n'), 4);
}

}  // namespace
}  // namespace qv
