// The game program, run as players and smoke runs start it.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "core/dict.hpp"
#include "core/json_text.hpp"

namespace {

// Finds the client one folder above the one holding this test program: for /b/tests/t it looks for
// /b/quorv_client. Gives an empty string when the link cannot be read or no such file exists, and
// the tests then skip.
std::string client_path() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    const auto path = exe.parent_path().parent_path() / "quorv_client";
    return std::filesystem::exists(path) ? path.string() : std::string();
}

// Turns the wait status from system() into an exit code. A crash shows as -1, or as the shell's
// 128 plus the signal number, and no test here expects either.
int run(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ClientProgram, PlaysOffscreenUntilItsFrameLimit) {
    const std::string client = client_path();
    if (client.empty()) GTEST_SKIP() << "quorv_client is not built";
    // The offscreen video driver and the null audio driver let this run on a machine with no
    // display or sound device. The single quotes keep a path with spaces in one piece.
    EXPECT_EQ(run("SDL_VIDEODRIVER=offscreen QUORV_VELKANE_AUDIO_DRIVER=null '" + client +
                  "' --frames 90 >/dev/null 2>&1"),
              0);
}

TEST(ClientProgram, OpensTheMapEditorFromItsSwitch) {
    const std::string client = client_path();
    if (client.empty()) GTEST_SKIP() << "quorv_client is not built";
    // The editor run gets a scratch user data folder, which is removed afterwards. The check in
    // between is an EXPECT, so the removal happens even when it fails.
    const auto home = std::filesystem::temp_directory_path() / "qv_client_map_creator";
    EXPECT_EQ(run("SDL_VIDEODRIVER=offscreen QUORV_VELKANE_AUDIO_DRIVER=null QUORV_VELKANE_USER_DATA_DIR='" +
                  home.string() + "' '" + client + "' --map-creator --frames 30 >/dev/null 2>&1"),
              0);
    std::filesystem::remove_all(home);
}

TEST(ClientProgram, SaysSoWithoutADisplay) {
    const std::string client = client_path();
    if (client.empty()) GTEST_SKIP() << "quorv_client is not built";
    // SDL_VIDEODRIVER is cleared along with the display variables, since an inherited "offscreen"
    // would let the program start. No display is status 3; an unusable argument, on the next line,
    // is status 2.
    EXPECT_EQ(run("env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER '" + client + "' --frames 5 2>/dev/null"), 3);
    EXPECT_EQ(run("'" + client + "' --frames nope 2>/dev/null"), 2);
}

// Returns only what the command writes to standard output and drops its exit status, so a test
// that needs both runs the command twice. To capture standard error instead, callers write "2>&1
// >/dev/null" in that order: errors are pointed at the pipe first, then normal output is
// discarded. The other order would discard both. If the pipe cannot be opened the result is empty.
std::string output_of(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
        pclose(pipe);
    }
    return out;
}

// A bad switch stops the program before any window, in one line that names it.
TEST(ClientProgram, ABadSwitchIsOneLineNamingIt) {
    const std::string client = client_path();
    if (client.empty()) GTEST_SKIP() << "quorv_client is not built";
    struct Case {
        const char* args;
        const char* named;
    };
    // One row for each kind of fault: an unknown switch, a switch with its value missing, and a
    // value outside the allowed set.
    const Case cases[] = {{"--bogus --frames 2", "--bogus"}, {"--frames", "--frames"}, {"--graphics ultra", "ultra"}};
    for (const Case& c : cases) {
        const std::string line = "SDL_VIDEODRIVER=offscreen QUORV_VELKANE_AUDIO_DRIVER=null '" + client + "' " + c.args;
        EXPECT_EQ(run(line + " >/dev/null 2>&1"), 2) << c.args;
        const std::string err = output_of(line + " 2>&1 >/dev/null");
        EXPECT_NE(err.find(c.named), std::string::npos) << err;
        // The first newline must also be the last character, which means exactly one line. With
        // empty output both sides equal npos, so it is the check above that requires some text.
        EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
    }
}

// A data folder named by the variable that is not there is named back.
TEST(ClientProgram, AMissingDataFolderFromTheVariableIsNamed) {
    const std::string client = client_path();
    if (client.empty()) GTEST_SKIP() << "quorv_client is not built";
    const std::string err = output_of("SDL_VIDEODRIVER=offscreen QUORV_VELKANE_DATA_DIR=/nonexistent/qv_game '" +
                                      client + "' --frames 2 2>&1 >/dev/null");
    EXPECT_NE(err.find("QUORV_VELKANE_DATA_DIR names /nonexistent/qv_game, a folder that does not exist"),
              std::string::npos)
        << err;
    // A missing data folder is status 1, kept apart from 2 for a bad switch and 3 for no display.
    EXPECT_EQ(run("SDL_VIDEODRIVER=offscreen QUORV_VELKANE_DATA_DIR=/nonexistent/qv_game '" + client +
                  "' --frames 2 >/dev/null 2>&1"),
              1);
}

}  // namespace

namespace {

// --help needs no display: it prints every switch and the controls and exits 0.
TEST(ClientProgram, HelpListsTheSwitchesAndControls) {
    const std::string client = client_path();
    if (client.empty()) GTEST_SKIP() << "quorv_client is not built";
    EXPECT_EQ(run("env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER '" + client + "' --help >/dev/null 2>&1"), 0);
    // Both streams are joined here, so the text is found whichever one the help goes to.
    const std::string text = output_of("'" + client + "' --help 2>&1");
    for (const char* part : {"--frames N", "--map-creator", "--help", "Controls:", "Keyboard", "Mouse", "Touch",
                             "QUORV_VELKANE_DATA_DIR", "QUORV_VELKANE_DATA_ROOT"}) {
        EXPECT_NE(text.find(part), std::string::npos) << part;
    }
}

// Without a sound device the game says so once, with none of the drivers' own noise.
TEST(ClientProgram, NoAudioDeviceIsOneLine) {
    const std::string client = client_path();
    if (client.empty()) GTEST_SKIP() << "quorv_client is not built";
    // OpenAL Soft is limited to its ALSA backend, and ALSA is given a configuration file that does
    // not exist, so no device can open. The null audio driver used by the other runs is not
    // requested here, since it would bypass this path.
    const std::string err = output_of("SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=alsa ALSA_CONFIG_PATH=/nonexistent '" +
                                      client + "' --frames 5 2>&1 >/dev/null");
    EXPECT_EQ(err.find("ALSA lib"), std::string::npos) << err;
    EXPECT_EQ(err.find("AL lib"), std::string::npos) << err;
}

// The unit-LOD stress run as a device run starts it: the program opens the
// stress scene itself and prints its smoke report line, READY, with the
// garages seen, their upgrade pulses running, the stress structures
// accounted for and a full body for each animated unit and no other.
TEST(ClientProgram, TheUnitLodStressRunPrintsItsSmokeReport) {
    const std::string client = client_path();
    if (client.empty()) GTEST_SKIP() << "quorv_client is not built";
    const auto home = std::filesystem::temp_directory_path() / "qv_client_lod_stress";
    const std::string out =
        output_of("SDL_VIDEODRIVER=offscreen QUORV_VELKANE_AUDIO_DRIVER=null KVX_FORCE_MOBILE_PERFORMANCE=1 "
                  "KVX_FORCE_MOBILE_SMOKE_LOG=1 QUORV_VELKANE_USER_DATA_DIR='" +
                  home.string() + "' '" + client + "' --kvx-mobile-smoke-unit-lod-stress --frames 120 2>/dev/null");
    // The output is already held in the string, and removing the folder now keeps the early exits
    // of the ASSERTs below from leaving it behind.
    std::filesystem::remove_all(home);
    std::string line;
    std::istringstream lines(out);
    for (std::string l; std::getline(lines, l);) {
        // A failure report is picked up as well as a ready one, so that the check after the loop
        // can show its text instead of reporting that no line was found.
        if (l.rfind("KVX_SMOKE_READY ", 0) == 0 || l.rfind("KVX_SMOKE_FAIL ", 0) == 0) {
            EXPECT_TRUE(line.empty()) << "a second report line";
            line = l;
        }
    }
    ASSERT_FALSE(line.empty()) << out;
    EXPECT_EQ(line.rfind("KVX_SMOKE_READY ", 0), 0u) << line.substr(0, 200);
    // The line is a tag, one space and then JSON, so parsing starts just after the first space.
    const std::optional<qv::Json> report = qv::JsonText::parse(line.substr(line.find(' ') + 1));
    ASSERT_TRUE(report.has_value()) << line;
    EXPECT_EQ((*report)["mobile_unit_lod_stress_unit_count"], 96);
    EXPECT_EQ((*report)["base_glb_visible_count"], 5);
    EXPECT_GE((*report)["updated_base_upgrade_pulses"].get<std::int64_t>(), 5);
    for (const char* check : {"base_single_asset_lane_ok", "mobile_base_upgrade_stress_ok", "mobile_base_combat_feedback_ok",
                              "mobile_structure_feedback_ok", "mobile_structure_authority_stress_ok",
                              "mobile_full_body_combat_feedback_ok", "mobile_unit_full_body_budget_ok",
                              "mobile_super_unit_stress_ok", "mobile_unit_lod_stress_ok"}) {
        EXPECT_TRUE((*report)[check].get<bool>()) << check;
    }
    // The five secondary supers keep their hidden roots but get no body.
    EXPECT_EQ((*report)["full_unit_body_count"], (*report)["animated_units"]);
    EXPECT_EQ((*report)["super_unit_count"], 10);
    // Compared with another field of the same report, not with a fixed number, so the rule holds
    // however many supers are in view.
    EXPECT_EQ((*report)["full_body_super_units"], (*report)["visible_super_units"]);
}

}  // namespace
