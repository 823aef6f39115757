/*
 * SetUp empties a folder of the test's own and points the environment variable named by
 * UserDataDir::ENV_OVERRIDE at it; TearDown unsets the variable and deletes the folder. A derived
 * fixture that overrides either one must call the base version too. write returns the full path
 * that read expects.
 */
#pragma once
// What the map editor tests share: a fresh per-user data folder for each
// test, removed afterwards, and file helpers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "core/user_data_dir.hpp"

namespace qv::map_creator_test {

class UserFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id keeps two simultaneous runs of the same test out of each other's folder.
        folder = std::filesystem::temp_directory_path() /
                 ("qv_map_creator_" + std::string(info->test_suite_name()) + "_" + info->name() + "_" +
                  std::to_string(::getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        ::setenv(UserDataDir::ENV_OVERRIDE, folder.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv(UserDataDir::ENV_OVERRIDE);
        std::error_code ec;
        // A test may have locked the folder, and without owner rights its entries could not be
        // removed. The error code keeps a failed clean-up from throwing.
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(folder, ec);
    }
    std::string path(const std::string& name) const { return (folder / name).string(); }
    std::string write(const std::string& name, const std::string& text) const {
        const std::string p = path(name);
        std::filesystem::create_directories(std::filesystem::path(p).parent_path());
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }
    static std::string read(const std::string& p) {
        // A file that cannot be opened reads as an empty string, not as an error.
        std::ifstream in(p, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::filesystem::path folder;
};

inline std::string source_path(const std::string& relative) {
    return (std::filesystem::path(QV_SOURCE_DIR) / relative).string();
}

}  // namespace qv::map_creator_test
