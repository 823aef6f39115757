/*
 * Checks that a report is written as a marker, one blank and compact JSON with sorted keys, all on
 * a single line.
 */
#include "presentation/qa/qa_report_line.hpp"

#include <gtest/gtest.h>

#include <cstdio>

namespace qv {
namespace {

TEST(QaReportLine, MarkerOneBlankThenSortedOneLineJson) {
    // The keys are given out of order at both levels and come out sorted, while the array keeps
    // its order.
    const Json report = {{"zeta", 1}, {"alpha", {{"b", 2}, {"a", 1.5}}}, {"list", Json::array({true, "x"})}};
    EXPECT_EQ(QaReportLine::format(QaReportLine::SMOKE_FAIL, report),
              "KVX_SMOKE_FAIL {\"alpha\":{\"a\":1.5,\"b\":2},\"list\":[true,\"x\"],\"zeta\":1}");
}

TEST(QaReportLine, PrintWritesOneWholeLine) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    QaReportLine::print(QaReportLine::SCALE_SOAK_FAIL, Json{{"ok", false}, {"text", "a\nb"}}, file);
    // Going back to the start is also required between writing and reading the same stream.
    std::rewind(file);
    char buffer[256] = {};
    const std::size_t n = std::fread(buffer, 1, sizeof(buffer) - 1, file);
    std::fclose(file);
    // A line break inside a text is escaped: the report stays on one line.
    EXPECT_EQ(std::string(buffer, n), "KVX_SECTION9_SCALE_SOAK_FAIL {\"ok\":false,\"text\":\"a\\nb\"}\n");
}

}  // namespace
}  // namespace qv
