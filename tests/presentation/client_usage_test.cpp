// The command line the game takes: every switch of the usage, and a bad one named.
#include "presentation/client_usage.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv {
namespace {

// first_fault() returns an empty string for a command line it accepts, including one with no
// arguments at all.
TEST(ClientUsage, AcceptsEverySwitchOfTheUsage) {
    const std::vector<std::vector<std::string>> good = {
        {},
        {"--start-match", "--frames", "900", "--graphics", "low"},
        {"--map-creator", "--graphics", "standard", "--write-packaged-fits"},
        {"--start-match", "--kvx-mobile-smoke-unit-lod-stress", "--kvx-mobile-playable-report"},
        {"--", "kvx_section9_scale_soak", "kvx_android_e2e_process_phase"},
        {"--frames", "0"},
    };
    for (const auto& args : good) EXPECT_EQ(ClientUsage::first_fault(args), "") << testing::PrintToString(args);
}

TEST(ClientUsage, NamesTheFirstBadArgument) {
    struct Case {
        std::vector<std::string> args;
        const char* named;
    };
    // The expected pieces include the quotation marks, so the argument has to be quoted back
    // exactly. Zero frames pass in the test above while -3 is refused here. In the last row the
    // first switch is good and only the second, differing in case, is at fault, so switches are
    // case-sensitive.
    const Case cases[] = {
        {{"--bogus", "--frames", "2"}, "\"--bogus\""},
        {{"--frames", "2", "extra"}, "\"extra\""},
        {{"--frames"}, "--frames needs a number"},
        {{"--frames", "nope"}, "not \"nope\""},
        {{"--frames", "-3"}, "not \"-3\""},
        {{"--graphics", "ultra"}, "--graphics takes standard or low, not \"ultra\""},
        {{"--graphics"}, "--graphics needs a level"},
        {{"--start-match", "--Start-Match"}, "\"--Start-Match\""},
    };
    for (const Case& c : cases) {
        const std::string fault = ClientUsage::first_fault(c.args);
        // Looks for a fragment only, so the wording around it can change without breaking the
        // test.
        EXPECT_NE(fault.find(c.named), std::string::npos) << testing::PrintToString(c.args) << " -> " << fault;
    }
}

TEST(ClientUsage, TheHelpSaysWhatTheMenuAndSwitchesDo) {
    const std::string text(ClientUsage::text());
    // The last piece documents the exit status that the tests running the real program expect for
    // a bad switch.
    for (const char* part : {"MATCH SETUP", "2 to 12", "INTERFACE MODE", "DEVELOPER", "DEV TOOLS", "Android only",
                             "2 on a bad switch"}) {
        EXPECT_NE(text.find(part), std::string::npos) << part;
    }
}

}  // namespace
}  // namespace qv
