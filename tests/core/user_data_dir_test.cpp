#include "core/user_data_dir.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace qv {
namespace {

TEST(UserDataDir, TheOverrideFolderIsCreatedAndHoldsTheFiles) {
    const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "qv_user_data" / "nested";
    std::filesystem::remove_all(dir.parent_path());
    ::setenv(UserDataDir::ENV_OVERRIDE, dir.c_str(), 1);
    EXPECT_EQ(UserDataDir::path(), dir.string());
    EXPECT_TRUE(std::filesystem::is_directory(dir));
    EXPECT_EQ(UserDataDir::file("offline_save.json"), (dir / "offline_save.json").string());
    ::unsetenv(UserDataDir::ENV_OVERRIDE);
    std::filesystem::remove_all(dir.parent_path());
}

}  // namespace
}  // namespace qv
