/*
 * Checks where the user data folder lies, first under the override variable and then under
 * XDG_DATA_HOME with an old folder to take in. The tests steer it through environment variables,
 * which belong to the whole process, so each one clears or restores what it set. Real files are
 * written below the test temp folder and removed before and after.
 */
#include "core/user_data_dir.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace qv {
namespace {

TEST(UserDataDir, TheOverrideFolderIsCreatedAndHoldsTheFiles) {
    const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "qv_user_data" / "nested";
    // Removing the parent leaves both levels missing, so path() has to create nested folders and
    // not just the last one.
    std::filesystem::remove_all(dir.parent_path());
    ::setenv(UserDataDir::ENV_OVERRIDE, dir.c_str(), 1);
    EXPECT_EQ(UserDataDir::path(), dir.string());
    EXPECT_TRUE(std::filesystem::is_directory(dir));
    EXPECT_EQ(UserDataDir::file("offline_save.json"), (dir / "offline_save.json").string());
    ::unsetenv(UserDataDir::ENV_OVERRIDE);
    std::filesystem::remove_all(dir.parent_path());
}

void write(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

std::string read(const std::filesystem::path& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The game and its map editor share one folder; what an older build kept in
// the editor's folder moves in without overwriting anything newer.
TEST(UserDataDir, OneFolderForEveryDeviceFileTakingInTheOldMaps) {
    namespace fs = std::filesystem;
    const fs::path xdg = fs::path(::testing::TempDir()) / "qv_user_data_xdg";
    fs::remove_all(xdg);
    write(xdg / "quorv_velkane" / "maps" / "kvx_original_base_2026.json", "old map");
    write(xdg / "quorv_velkane" / "settings.cfg", "old settings");
    // Both folders now hold a settings.cfg, the one name in conflict; the map exists only in the
    // old folder and has to move in.
    write(xdg / "QuorvVelkane" / "QuorvVelkane" / "settings.cfg", "new settings");
    ::unsetenv(UserDataDir::ENV_OVERRIDE);
    const char* old_xdg = std::getenv("XDG_DATA_HOME");
    // The text is copied because setenv may invalidate what getenv returned; the old pointer is
    // afterwards only compared with null, to tell an unset variable from an empty one.
    const std::string kept_xdg = old_xdg != nullptr ? old_xdg : "";
    ::setenv("XDG_DATA_HOME", xdg.c_str(), 1);

    const fs::path dir = UserDataDir::path();
    EXPECT_EQ(dir.string(), (xdg / "QuorvVelkane" / "QuorvVelkane").string());
    EXPECT_EQ(read(dir / "maps" / "kvx_original_base_2026.json"), "old map");
    EXPECT_EQ(read(dir / "settings.cfg"), "new settings");
    EXPECT_FALSE(fs::exists(xdg / "quorv_velkane"));
    // The old files survive under the .migrated name, so the map is now in both places.
    EXPECT_EQ(read(xdg / "quorv_velkane.migrated" / "maps" / "kvx_original_base_2026.json"), "old map");
    // A second start finds nothing more to move.
    EXPECT_EQ(UserDataDir::path(), dir.string());

    if (old_xdg != nullptr) {
        ::setenv("XDG_DATA_HOME", kept_xdg.c_str(), 1);
    } else {
        ::unsetenv("XDG_DATA_HOME");
    }
    fs::remove_all(xdg);
}

}  // namespace
}  // namespace qv
