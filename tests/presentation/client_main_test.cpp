// The game program, run as players and smoke runs start it.
#include <gtest/gtest.h>

#include <sys/wait.h>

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

}  // namespace
