#include "core/atomic_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace qv {
namespace {

TEST(AtomicFile, WritesWholeAndReplaces) {
    const auto dir = std::filesystem::temp_directory_path() / ("qv_atomic_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "doc.json").string();
    EXPECT_FALSE(AtomicFile::read_text(path).has_value());
    ASSERT_TRUE(AtomicFile::write_text(path, "{\"schema\":1}"));
    ASSERT_TRUE(AtomicFile::write_text(path, "{\"schema\":2}"));
    EXPECT_EQ(AtomicFile::read_text(path).value_or(""), "{\"schema\":2}");
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    // A folder that does not exist fails without leaving anything behind.
    EXPECT_FALSE(AtomicFile::write_text((dir / "missing" / "doc.json").string(), "x"));
    std::filesystem::remove_all(dir);
}

// The old document must outlive every failed step: a folder standing where the
// new file would be renamed to (the rename fails) and a ".tmp" that cannot be
// opened (the write fails).
TEST(AtomicFile, KeepsOldDocumentWhenAStepFails) {
    const auto dir = std::filesystem::temp_directory_path() / ("qv_atomic_fail_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);

    const auto blocked = dir / "blocked.json";
    std::filesystem::create_directory(blocked);
    EXPECT_FALSE(AtomicFile::write_text(blocked.string(), "new"));
    EXPECT_TRUE(std::filesystem::is_directory(blocked));
    EXPECT_FALSE(std::filesystem::exists(blocked.string() + ".tmp"));

    const std::string path = (dir / "doc.json").string();
    ASSERT_TRUE(AtomicFile::write_text(path, "old"));
    std::filesystem::create_directory(path + ".tmp");
    { std::ofstream(path + ".tmp/keep") << "x"; }
    EXPECT_FALSE(AtomicFile::write_text(path, "new"));
    EXPECT_EQ(AtomicFile::read_text(path).value_or(""), "old");
    std::filesystem::remove_all(path + ".tmp");

    // A name with no folder part is written in the working folder.
    const auto here = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    EXPECT_TRUE(AtomicFile::write_text("bare.json", "bare"));
    std::filesystem::current_path(here);
    EXPECT_EQ(AtomicFile::read_text((dir / "bare.json").string()).value_or(""), "bare");
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace qv
