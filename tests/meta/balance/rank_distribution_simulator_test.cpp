#include "meta/balance/rank_distribution_simulator.hpp"

#include <gtest/gtest.h>

#include "core/digest.hpp"

namespace qv {
namespace {

using Sim = RankDistributionSimulator;

TEST(RankDistributionSimulator, SmallArgumentsAreRaisedAndRunsRepeat) {
    const Json report = Sim::simulate(3, 10, 5);
    EXPECT_EQ(report["population"], 8);
    EXPECT_EQ(report["matches"], 40);
    EXPECT_EQ(report["seed"], 5);
    EXPECT_EQ(report["schema"], 1);
    EXPECT_EQ(report["paid_rating_inputs"], 0);
    EXPECT_EQ(report, Sim::simulate(3, 10, 5));

    Json body = report;
    body.erase("digest");
    EXPECT_EQ(report["digest"], Digest::plain_digest(body));
    EXPECT_NE(report["digest"], Sim::simulate(3, 10, 6)["digest"]);
}

TEST(RankDistributionSimulator, PairingNeverMeetsItself) {
    for (std::int64_t seed : {17713LL, 0LL, -1LL, -17713LL, 9'000'000'000'000'000'000LL}) {
        for (std::int64_t n : {8, 9, 240}) {
            for (std::int64_t i = 0; i < 3 * n; ++i) {
                const auto [left, right] = Sim::pairing(i, n, seed);
                ASSERT_NE(left, right) << seed << " " << n << " " << i;
                ASSERT_TRUE(left >= 0 && left < n && right >= 0 && right < n);
            }
        }
    }
    // The first duel of the default seed rolls the hash of "17713:0:1"
    // (4292755453, by an outside djb2 count).
    EXPECT_EQ(Sim::seeded_roll(17713, 0, 1, 100000), 55453);
    EXPECT_GE(Sim::seeded_roll(-5, 3, 1, 100000), 0);
}

TEST(RankDistributionSimulator, ProbesAndLadderFigures) {
    const Json report = Sim::simulate();
    // The default run, pinned: any change to the rating rules, the pairing or
    // the rolls shows here.
    EXPECT_EQ(report["digest"], "68f0f43f09d753fe9fe89ae29d7fefcf56dc6c3abb1556cbec168d192b3cfb65");
    EXPECT_TRUE(report["nonnegative_lp"].get<bool>());

    const Json& inactivity = report["inactivity"];
    EXPECT_EQ(inactivity["days"], 30);
    EXPECT_DOUBLE_EQ(inactivity["uncertainty_before"].get<double>(), 60.0);
    EXPECT_DOUBLE_EQ(inactivity["uncertainty_after"].get<double>(), 148.5);

    const Json& smurf = report["smurf"];
    EXPECT_EQ(smurf["best_win_streak"], 30);
    ASSERT_EQ(smurf["mmr_checkpoints"].size(), 3u);
    EXPECT_LT(smurf["mmr_checkpoints"][0].get<double>(), smurf["mmr_checkpoints"][1].get<double>());
    EXPECT_LT(smurf["mmr_checkpoints"][1].get<double>(), smurf["mmr_checkpoints"][2].get<double>());
    EXPECT_DOUBLE_EQ(smurf["final_mmr"].get<double>(), smurf["mmr_checkpoints"][2].get<double>());

    const Json& reset = report["season_reset"];
    EXPECT_TRUE(reset["applied"].get<bool>());
    EXPECT_TRUE(reset["archived"].get<bool>());
    EXPECT_LE(reset["post_max_lp"].get<std::int64_t>(), reset["pre_max_lp"].get<std::int64_t>());
    EXPECT_EQ(reset["post_min_lp"], reset["pre_min_lp"]);  // nobody low is above the bronze anchor
    EXPECT_GE(reset["return_boost_bonus"].get<std::int64_t>(), 2);

    // Every ladder account is counted once, in a division and in the faction picks.
    std::int64_t counted = 0;
    for (const auto& [division, count] : report["division_distribution"].items()) counted += count.get<std::int64_t>();
    EXPECT_EQ(counted, 240);
    std::int64_t picks = 0, wins = 0;
    for (const char* faction : {"human", "dwarf", "elf", "orc"}) {
        picks += report["factions"][faction]["picks"].get<std::int64_t>();
        wins += report["factions"][faction]["wins"].get<std::int64_t>();
    }
    EXPECT_EQ(picks, 2 * 24000);
    EXPECT_EQ(wins, 24000);
    // Skill is rewarded: the strongest quarter holds more LP than the weakest.
    EXPECT_GT(report["top_to_bottom_skill_lp_ratio"].get<double>(), 1.0);
    EXPECT_LE(report["lp_percentiles"]["p10"], report["lp_percentiles"]["p50"]);
    EXPECT_LE(report["lp_percentiles"]["p50"], report["lp_percentiles"]["p99"]);
}

}  // namespace
}  // namespace qv
