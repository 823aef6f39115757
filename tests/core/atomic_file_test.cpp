#include "core/atomic_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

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

TEST(AtomicFile, UnreadableDocumentsAreMovedAsideUnderFreshNames) {
    const auto dir = std::filesystem::temp_directory_path() / ("qv_aside_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "doc.json").string();
    EXPECT_EQ(AtomicFile::move_aside(path, 100), "");  // nothing to move
    ASSERT_TRUE(AtomicFile::write_text(path, "broken one"));
    EXPECT_EQ(AtomicFile::move_aside(path, 100), path + ".corrupt-100");
    ASSERT_TRUE(AtomicFile::write_text(path, "broken two"));
    EXPECT_EQ(AtomicFile::move_aside(path, 100), path + ".corrupt-100-1");
    EXPECT_FALSE(AtomicFile::exists(path));
    EXPECT_EQ(AtomicFile::read_text(path + ".corrupt-100").value_or(""), "broken one");
    EXPECT_EQ(AtomicFile::read_text(path + ".corrupt-100-1").value_or(""), "broken two");
    EXPECT_EQ(AtomicFile::write_text_checked((dir / "missing" / "doc.json").string(), "x"),
              AtomicFile::WriteOutcome::CANNOT_OPEN);
    std::filesystem::remove_all(dir);
}

// The old document must outlive every failed step: a folder standing where the
// new file would be renamed to makes the rename fail.
TEST(AtomicFile, KeepsOldDocumentWhenAStepFails) {
    const auto dir = std::filesystem::temp_directory_path() / ("qv_atomic_fail_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);

    const auto blocked = dir / "blocked.json";
    std::filesystem::create_directory(blocked);
    EXPECT_FALSE(AtomicFile::write_text(blocked.string(), "new"));
    EXPECT_TRUE(std::filesystem::is_directory(blocked));
    EXPECT_FALSE(std::filesystem::exists(blocked.string() + ".tmp"));

    // A ".tmp" the writer cannot use (a folder, here) no longer blocks a save:
    // the temporary is a fresh name, and the folder is left as it was.
    const std::string path = (dir / "doc.json").string();
    ASSERT_TRUE(AtomicFile::write_text(path, "old"));
    std::filesystem::create_directory(path + ".tmp");
    { std::ofstream(path + ".tmp/keep") << "x"; }
    EXPECT_TRUE(AtomicFile::write_text(path, "new"));
    EXPECT_EQ(AtomicFile::read_text(path).value_or(""), "new");
    EXPECT_EQ(AtomicFile::read_text(path + ".tmp/keep").value_or(""), "x");
    std::filesystem::remove_all(path + ".tmp");

    // A name with no folder part is written in the working folder.
    const auto here = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    EXPECT_TRUE(AtomicFile::write_text("bare.json", "bare"));
    std::filesystem::current_path(here);
    EXPECT_EQ(AtomicFile::read_text((dir / "bare.json").string()).value_or(""), "bare");
    std::filesystem::remove_all(dir);
}

// Names planted beside a document (a link out of the folder at the old
// temporary name, a folder there, the document itself as a link) never receive
// its bytes: the save writes a regular file in place of the document and
// leaves every planted target untouched.
TEST(AtomicFile, NeverWritesThroughPlantedNames) {
    const auto dir = std::filesystem::temp_directory_path() / ("qv_atomic_plant_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "user");
    const auto outside = dir / "outside.txt";
    { std::ofstream(outside) << "outside"; }
    const std::string path = (dir / "user" / "doc.json").string();

    std::filesystem::create_symlink(outside, path + ".tmp");
    ASSERT_TRUE(AtomicFile::write_text(path, "first"));
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(path)));
    EXPECT_EQ(AtomicFile::read_text(outside.string()).value_or(""), "outside");
    EXPECT_TRUE(std::filesystem::is_symlink(std::filesystem::symlink_status(path + ".tmp")));

    // The document replaced by a link: the save replaces the link, never its target.
    std::filesystem::remove(path);
    std::filesystem::create_symlink(outside, path);
    ASSERT_TRUE(AtomicFile::write_text(path, "second"));
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(path)));
    EXPECT_EQ(AtomicFile::read_text(path).value_or(""), "second");
    EXPECT_EQ(AtomicFile::read_text(outside.string()).value_or(""), "outside");
    EXPECT_TRUE(AtomicFile::leftover_temporaries(path).empty());

    // What a killed writer leaves is found for erasure; the document is not.
    { std::ofstream(path + ".tmp-abc123") << "torn"; }
    EXPECT_EQ(AtomicFile::leftover_temporaries(path), std::vector<std::string>{path + ".tmp-abc123"});
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace qv
