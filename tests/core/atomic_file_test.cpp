#include "core/atomic_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>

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

}  // namespace
}  // namespace qv
