/*
 * Calls the base MatchHost directly and checks that its operations give neutral answers, and that
 * four of them also write a line to a shared error log, captured here through a replaceable sink.
 */
#include "net/hosts/match_host.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv {
namespace {

class CapturedLog {
public:
    // The sink belongs to the class and not to one host, so only one capture may be active at a
    // time. It holds this, which is why the destructor must clear it.
    CapturedLog() {
        MatchHost::error_log_sink() = [this](const std::string& line) { lines.push_back(line); };
    }
    ~CapturedLog() { MatchHost::error_log_sink() = nullptr; }
    std::vector<std::string> lines;
};

TEST(MatchHostDefaults, AnswerNeutrallyAndLogTheFourUnimplementedOperations) {
    CapturedLog log;
    MatchHost host;
    EXPECT_EQ(host.human_player_id, 0);
    EXPECT_FALSE(host.paused);
    // The second round shows that the lines are logged on each call and not just once: four per
    // round, eight in all.
    for (int round = 0; round < 2; ++round) {
        host.start_match(MatchConfig::create(2, 1));
        const Json result = host.submit_command(SimCommand::buy_peon(0));
        EXPECT_EQ(result, (Json{{"accepted", false}, {"reason", "not_implemented"}}));
        EXPECT_TRUE(host.get_latest_snapshot().empty());
        EXPECT_TRUE(host.get_match_metadata().empty());
        host.advance(0.1);
        EXPECT_FALSE(host.is_over());
        EXPECT_FALSE(host.save_to_file("/nonexistent/never_written.json"));
    }
    const std::vector<std::string> once = {
        "MatchHost.start_match not implemented", "MatchHost.submit_command not implemented",
        "MatchHost.get_latest_snapshot not implemented", "MatchHost.advance not implemented"};
    std::vector<std::string> expected = once;
    expected.insert(expected.end(), once.begin(), once.end());
    EXPECT_EQ(log.lines, expected);
}

}  // namespace
}  // namespace qv
