// The game program, run as players and smoke runs start it.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

std::string client_path() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    const auto path = exe.parent_path().parent_path() / "quorv_client";
    return std::filesystem::exists(path) ? path.string() : std::string();
}

int run(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(ClientProgram, PlaysOffscreenUntilItsFrameLimit) {
    const std::string client = client_path();
    if (client.empty()) GTEST_SKIP() << "quorv_client is not built";
    EXPECT_EQ(run("SDL_VIDEODRIVER=offscreen QUORV_VELKANE_AUDIO_DRIVER=null '" + client +
                  "' --frames 90 >/dev/null 2>&1"),
              0);
}

TEST(ClientProgram, OpensTheMapEditorFromItsSwitch) {
    const std::string client = client_path();
    if (client.empty()) GTEST_SKIP() << "quorv_client is not built";
    const auto home = std::filesystem::temp_directory_path() / "qv_client_map_creator";
    EXPECT_EQ(run("SDL_VIDEODRIVER=offscreen QUORV_VELKANE_AUDIO_DRIVER=null QUORV_VELKANE_USER_DATA_DIR='" +
                  home.string() + "' '" + client + "' --map-creator --frames 30 >/dev/null 2>&1"),
              0);
    std::filesystem::remove_all(home);
}

TEST(ClientProgram, SaysSoWithoutADisplay) {
    const std::string client = client_path();
    if (client.empty()) GTEST_SKIP() << "quorv_client is not built";
    EXPECT_EQ(run("env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER '" + client + "' --frames 5 2>/dev/null"), 3);
    EXPECT_EQ(run("'" + client + "' --frames nope 2>/dev/null"), 2);
}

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
    const Case cases[] = {{"--bogus --frames 2", "--bogus"}, {"--frames", "--frames"}, {"--graphics ultra", "ultra"}};
    for (const Case& c : cases) {
        const std::string line = "SDL_VIDEODRIVER=offscreen QUORV_VELKANE_AUDIO_DRIVER=null '" + client + "' " + c.args;
        EXPECT_EQ(run(line + " >/dev/null 2>&1"), 2) << c.args;
        const std::string err = output_of(line + " 2>&1 >/dev/null");
        EXPECT_NE(err.find(c.named), std::string::npos) << err;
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
    const std::string err = output_of("SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=alsa ALSA_CONFIG_PATH=/nonexistent '" +
                                      client + "' --frames 5 2>&1 >/dev/null");
    EXPECT_EQ(err.find("ALSA lib"), std::string::npos) << err;
    EXPECT_EQ(err.find("AL lib"), std::string::npos) << err;
}

}  // namespace
