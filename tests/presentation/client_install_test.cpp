// The installed game folder: made by `cmake --install`, copied elsewhere, it
// runs from the copy and reads the copy's data; the package archive holds it.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {
namespace fs = std::filesystem;

struct Outcome {
    int status = -1;
    std::string out;
};

// Runs a shell command line, capturing its standard output.
Outcome run(const std::string& command) {
    Outcome r;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) r.out.append(buf, n);
        const int status = pclose(pipe);
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return r;
}

std::string quoted(const fs::path& p) {
    std::string q(1, '\'');
    q.append(p.string());
    q.push_back('\'');
    return q;
}

int count_of(const std::string& text, const std::string& part) {
    int n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// Outside the build and source trees, so that no fall-back can reach the checkout.
class InstalledGame : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path client = fs::path(QV_BUILD_DIR) / "quorv_client";
        if (!fs::exists(client)) GTEST_SKIP() << "quorv_client is not built";
        scratch = fs::temp_directory_path() / ("qv_install_test_" + std::to_string(getpid()));
        fs::remove_all(scratch);
        fs::create_directories(scratch);
    }
    void TearDown() override {
        std::error_code ec;
        if (!scratch.empty()) fs::remove_all(scratch, ec);
    }

    // Installs into one folder, moves it to another and deletes the first.
    fs::path install_and_move() {
        const fs::path first = scratch / "installed";
        const Outcome installed = run(std::string(QV_CMAKE_COMMAND) + " --install " + quoted(QV_BUILD_DIR) + " --prefix " +
                                  quoted(first) + " 2>&1");
        EXPECT_EQ(installed.status, 0) << installed.out;
        const fs::path moved = scratch / "elsewhere" / "game";
        fs::create_directories(moved.parent_path());
        fs::rename(first, moved);
        return moved;
    }

    // The client of a game folder, started from the filesystem root with no data variable set.
    static std::string client_line(const fs::path& client, const std::string& env, const std::string& streams) {
        return "cd / && env -u QUORV_VELKANE_DATA_DIR -u QUORV_VELKANE_DATA_ROOT SDL_VIDEODRIVER=offscreen "
               "QUORV_VELKANE_AUDIO_DRIVER=null " +
               env + " " + quoted(client) + " --frames 3 " + streams;
    }

    fs::path scratch;
};

TEST_F(InstalledGame, ACopiedFolderRunsAndReadsItsOwnData) {
    const fs::path game = install_and_move();
    for (const char* part : {"bin/quorv_client", "bin/quorv_sim", "data/project_settings.json",
                             "assets/ui/fonts/LeagueSpartan-Bold.otf", "licenses/LeagueSpartan-LICENSE.txt"}) {
        EXPECT_TRUE(fs::exists(game / part)) << part;
    }
    const Outcome played = run(client_line(game / "bin" / "quorv_client", "", "2>/dev/null"));
    EXPECT_EQ(played.status, 0) << played.out;
    EXPECT_NE(played.out.find("reading the game data from " + game.string() + "\n"), std::string::npos) << played.out;

    // Started from inside a checkout (which holds data/ and assets/ too), it still reads its own.
    const Outcome in_checkout = run("cd " + quoted(QV_SOURCE_DIR) +
                                    " && env -u QUORV_VELKANE_DATA_DIR -u QUORV_VELKANE_DATA_ROOT "
                                    "SDL_VIDEODRIVER=offscreen QUORV_VELKANE_AUDIO_DRIVER=null " +
                                    quoted(game / "bin" / "quorv_client") + " --frames 3 2>/dev/null");
    EXPECT_EQ(in_checkout.status, 0) << in_checkout.out;
    EXPECT_NE(in_checkout.out.find("reading the game data from " + game.string() + "\n"), std::string::npos)
        << in_checkout.out;

    // The program alone, elsewhere, reads the folder the variable names (either name).
    const fs::path lone = scratch / "lone" / "quorv_client";
    fs::create_directories(lone.parent_path());
    fs::copy_file(game / "bin" / "quorv_client", lone);
    for (const char* name : {"QUORV_VELKANE_DATA_DIR", "QUORV_VELKANE_DATA_ROOT"}) {
        const Outcome alone = run(client_line(lone, std::string(name) + "=" + quoted(game), "2>/dev/null"));
        EXPECT_EQ(alone.status, 0) << name << alone.out;
        EXPECT_NE(alone.out.find("reading the game data from " + game.string()), std::string::npos) << alone.out;
    }
    const Outcome nowhere = run(client_line(lone, "", "2>&1 >/dev/null"));
    EXPECT_EQ(nowhere.status, 1);
    EXPECT_NE(nowhere.out.find("QUORV_VELKANE_DATA_DIR"), std::string::npos) << nowhere.out;
}

TEST_F(InstalledGame, AMissingRequiredFileIsOneSentenceNamingIt) {
    const fs::path game = install_and_move();
    for (const char* file : {"data/project_settings.json", "assets/ui/fonts/LeagueSpartan-Bold.otf"}) {
        const fs::path kept = scratch / "kept";
        fs::rename(game / file, kept);
        const Outcome failed = run(client_line(game / "bin" / "quorv_client", "", "2>&1 >/dev/null"));
        fs::rename(kept, game / file);
        EXPECT_EQ(failed.status, 1) << file;
        EXPECT_EQ(count_of(failed.out, file), 1) << failed.out;
        EXPECT_EQ(count_of(failed.out, "\n"), 1) << failed.out;
    }
}

// One army's soldier body missing: the match refuses to load, and the run
// goes back to the menu, which says so in one sentence rather than closing.
TEST_F(InstalledGame, AMissingUnitModelIsExplainedOnTheMenu) {
    const fs::path game = install_and_move();
    fs::remove(game / "assets/factions/dwarf/units/recruit/unit_body.glb");
    const Outcome failed = run(client_line(game / "bin" / "quorv_client", "", "--start-match 2>&1 >/dev/null"));
    // A run that asked for the match first still ends with the load-failure status.
    EXPECT_EQ(failed.status, 1) << failed.out;
    EXPECT_EQ(count_of(failed.out, "quorv_client: The match cannot start: the soldier model of the dwarf army"), 1)
        << failed.out;
    EXPECT_EQ(failed.out.find("the menu has no fonts"), std::string::npos) << failed.out;
}

TEST_F(InstalledGame, ThePackageArchiveHoldsTheGameFolder) {
    const Outcome packed = run(std::string(QV_CPACK_COMMAND) + " -G TGZ --config " +
                           quoted(fs::path(QV_BUILD_DIR) / "CPackConfig.cmake") + " -B " + quoted(scratch) + " 2>&1");
    ASSERT_EQ(packed.status, 0) << packed.out;
    fs::path archive;
    for (const auto& entry : fs::directory_iterator(scratch)) {
        if (entry.path().string().ends_with(".tar.gz")) archive = entry.path();
    }
    ASSERT_FALSE(archive.empty()) << packed.out;
    const Outcome listed = run("tar -tzf " + quoted(archive));
    EXPECT_EQ(listed.status, 0);
    for (const char* part : {"/bin/quorv_client", "/data/project_settings.json", "/licenses/"}) {
        EXPECT_NE(listed.out.find(part), std::string::npos) << part;
    }
}

}  // namespace
