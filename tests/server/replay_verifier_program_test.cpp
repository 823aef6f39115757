// The replay verifier program, run as operators and replay workers run it.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <fstream>

#include "core/digest.hpp"
#include "meta/records/match_replay_artifact.hpp"
#include "server/authoritative_match_runtime.hpp"
#include "tests/server/runtime_fixture.hpp"

namespace qv {
namespace {

// A status of -1 means that the program could not be started or did not exit normally. The line
// stays null when the output is not JSON.
struct ProgramRun {
    int status = -1;
    Json line;
    int lines = 0;
};

// The arguments go through the shell unquoted, which lets a case redirect a file with "- < path".
// Standard error is dropped, so only standard output is counted and parsed.
ProgramRun run_verifier(const std::string& arguments) {
    ProgramRun run;
    FILE* pipe = ::popen((std::string(QV_REPLAY_VERIFIER) + " " + arguments + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) return run;
    std::string out;
    char buffer[4096];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    // Called only after reading to the end of the output, so the program cannot be left blocked on
    // a full pipe while it is waited for.
    const int raw = ::pclose(pipe);
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    for (const char c : out) run.lines += c == '\n' ? 1 : 0;
    run.line = JsonText::parse(out).value_or(Json());
    return run;
}

// Binary mode keeps the byte count exact, which the size limit cases rely on.
std::string write_file(const std::string& name, const std::string& text) {
    const std::string path = ::testing::TempDir() + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// One 150-tick bot match is played for the whole suite and its replay is shared. Tests must copy
// the artifact before changing it, or later tests would see the change.
class ReplayVerifierProgram : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        AuthoritativeMatchRuntime runtime;
        runtime.configure(test::bot_league(150, "program-lane"));
        while (runtime.status == "active") runtime.advance_ticks(200);
        // The runtime ends with this function, so the replay is copied to the heap, where it lives
        // until the suite is torn down.
        artifact = new Json(runtime.replay);
    }
    static void TearDownTestSuite() { delete artifact; }
    static Json* artifact;
};
Json* ReplayVerifierProgram::artifact = nullptr;

TEST_F(ReplayVerifierProgram, GoodArtifactVerifies) {
    ASSERT_FALSE(artifact->empty());
    const std::string text = MatchReplayArtifact::to_json(*artifact);
    const ProgramRun run = run_verifier(write_file("good_replay.json", text));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.lines, 1);
    EXPECT_EQ(run.line["event"], "replay_verification");
    EXPECT_EQ(run.line["verified"], true);
    // The match was advanced 200 ticks at a time, but the replay must stop at its cap of 150.
    EXPECT_EQ(run.line["duration_ticks"], 150);
    EXPECT_EQ(run.line["actual_final_state_hash"], (*artifact)["final_state_hash"]);
    // The same result the library gives.
    Json expected = MatchReplayArtifact::verify_replay(*artifact);
    // The event name is the only thing the program adds. Comparing whole objects also catches a
    // field that is missing or extra.
    expected["event"] = "replay_verification";
    EXPECT_EQ(run.line, expected);
}

TEST_F(ReplayVerifierProgram, BrokenArtifactsFailWithTheirErrorId) {
    const std::string text = MatchReplayArtifact::to_json(*artifact);
    Json changed = *artifact;
    changed["final_state_hash"] = std::string(64, '0');
    // A document nested a million levels deep, otherwise valid: refused
    // before anything recurses into it.
    Json deep = *artifact;
    deep["config"]["note"] = "DEEP";
    std::string deep_text = MatchReplayArtifact::to_json(deep);
    // The six characters replaced include both quotes, so the brackets become a real nested array
    // and not the text of a string.
    deep_text.replace(deep_text.find("\"DEEP\""), 6, std::string(1000000, '[') + std::string(1000000, ']'));
    Json bad_schema = *artifact;
    bad_schema["schema"] = 7;
    // The arguments are a piece of shell command: a plain path, or a dash with a redirection.
    struct Case {
        const char* name;
        std::string arguments;
        const char* error;
    };
    // The files of spaces tell the two checks apart by error id. At 8388608 bytes the text passes
    // the size check and then fails as JSON; with one more byte the size check refuses it.
    const std::vector<Case> cases = {
        {"changed", write_file("changed.json", MatchReplayArtifact::to_json(changed)),
         "match_replay_final_hash_mismatch"},
        {"truncated", write_file("truncated.json", text.substr(0, text.size() / 2)), "replay_json_invalid"},
        {"malformed", write_file("malformed.json", "not json at all"), "replay_json_invalid"},
        {"wrong schema", write_file("schema.json", MatchReplayArtifact::to_json(bad_schema)), "replay_schema_invalid"},
        // The JSON reader refuses text nested this deep before any artifact check.
        {"nested a million deep", write_file("deep.json", deep_text), "replay_json_invalid"},
        {"missing", ::testing::TempDir() + "no_such_replay.json", "replay_file_unreadable"},
        {"standard input", "- < " + write_file("stdin.json", "[1]"), "replay_json_invalid"},
        // Eight MiB is the most a file may hold, read from a file or standard input alike.
        {"at the size limit", write_file("at_limit.json", std::string(8 << 20, ' ')), "replay_json_invalid"},
        {"one byte over", write_file("over_limit.json", std::string((8 << 20) + 1, ' ')), "replay_file_too_large"},
        {"over, on standard input", "- < " + write_file("over_stdin.json", std::string(9 << 20, ' ')),
         "replay_file_too_large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramRun run = run_verifier(c.arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.line["verified"], false);
        EXPECT_EQ(run.line["error"], c.error);
    }
    // With no argument there is nothing to verify, and status 2 keeps that apart from the 1 of a
    // failed replay.
    EXPECT_EQ(run_verifier("").status, 2);
}

}  // namespace
}  // namespace qv
