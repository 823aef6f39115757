/*
 * Checks that a log sink gets each line with its level, in order, until the previous sink is put
 * back.
 */
#include "engine/base/log.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/log.hpp"  // the old name still works

namespace qv::engine {
namespace {

TEST(Log, ASinkReceivesEveryLineUntilRemoved) {
    std::vector<std::pair<LogLevel, std::string>> lines;
    Log::Sink old = Log::set_sink([&](LogLevel level, std::string_view text) { lines.emplace_back(level, text); });
    Log::info("one");
    Log::warning("two");
    Log::error("three");
    // Restored before the asserts: the lambda refers to lines, and a failed ASSERT would return
    // with it still installed.
    Log::set_sink(std::move(old));
    Log::info("not captured");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], std::make_pair(LogLevel::info, std::string("one")));
    EXPECT_EQ(lines[1], std::make_pair(LogLevel::warning, std::string("two")));
    EXPECT_EQ(lines[2], std::make_pair(LogLevel::error, std::string("three")));
}

}  // namespace
}  // namespace qv::engine
