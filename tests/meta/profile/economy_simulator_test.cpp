/*
 * Checks a seeded simulation of a season's economy, from its two pure helpers up to the whole
 * report. Chance comes from hashing the seed with a few indexes, so a report can be repeated
 * exactly, pinned by its digest and searched for a seed with a wanted outcome. Totals are checked
 * against one another rather than against fixed amounts, while the golden digest pins the full
 * default result.
 */
#include <gtest/gtest.h>

#include "core/digest.hpp"
#include "core/string_hash.hpp"
#include "meta/profile/economy_simulator.hpp"
#include "meta/profile/player_progression.hpp"

namespace qv {
namespace {

TEST(EconomySimulator, RollIsTheStringHashOfItsText) {
    // The first roll of a default run hashes "771704:0:0:0".
    EXPECT_EQ(EconomySimulator::roll(771704, 0, 0, 0, 100), StringHash::hash("771704:0:0:0") % 100);
    EXPECT_EQ(EconomySimulator::roll(1, 2, 3, 4, 0), 0) << "a modulus below 1 counts as 1";
}

TEST(EconomySimulator, Percentile) {
    // The list is unsorted, so percentile has to order it first. The index is round(percent / 100
    // * (n - 1)) with a half rounded up: 50 gives 0.5 * 9 = 4.5, index 5, value 6. A percent above
    // 100 is held at the last element.
    const std::vector<std::int64_t> ten = {9, 1, 8, 2, 7, 3, 6, 4, 5, 10};
    EXPECT_EQ(EconomySimulator::percentile(ten, 50), 6);  // index round(4.5) = 5
    EXPECT_EQ(EconomySimulator::percentile(ten, 10), 2);  // index round(0.9) = 1
    EXPECT_EQ(EconomySimulator::percentile(ten, 0), 1);
    EXPECT_EQ(EconomySimulator::percentile(ten, 150), 10);
    EXPECT_EQ(EconomySimulator::percentile({}, 50), 0);
}

TEST(EconomySimulator, RepeatsExactlyAndDependsOnTheSeed) {
    const Json a = EconomySimulator::simulate(500, 28, 771704);
    const Json b = EconomySimulator::simulate(500, 28, 771704);
    EXPECT_EQ(a, b);
    const Json other = EconomySimulator::simulate(500, 28, 771705);
    EXPECT_NE(a["digest"], other["digest"]);
    // The report carries its own digest, taken over the rest of it, so the field must be removed
    // before the digest can be recomputed.
    Json unsigned_report = a;
    unsigned_report.erase("digest");
    EXPECT_EQ(a["digest"], Digest::plain_digest(unsigned_report));
}

TEST(EconomySimulator, DefaultRunGolden) {
    // The default season: any change to the economy's tables or rules moves
    // this digest, so changing it must be a deliberate tuning decision.
    const Json report = EconomySimulator::simulate();
    EXPECT_EQ(report["player_count"], 10000);
    EXPECT_EQ(report["digest"], "17be2da33932210737f0bdd6f8ee2ed605485512de2c26fc4e03b93472e730da");
}

TEST(EconomySimulator, ReportShapeAndTotals) {
    const Json report = EconomySimulator::simulate(2000, 28, 42);
    std::int64_t sources = 0;
    for (const auto& [k, v] : report["coin_sources"].items()) sources += v.get<std::int64_t>();
    EXPECT_EQ(report["coin_source_total"], sources);
    EXPECT_EQ(report["coin_sinks"]["implemented_cosmetic_purchases"], 0);
    // Rerolls are the one sink that takes coins, since cosmetic purchases stand at 0.
    EXPECT_EQ(report["coin_sink_total"], report["coin_sinks"]["daily_mission_rerolls"]);
    std::int64_t players = 0, coins = 0, matches = 0;
    for (const auto& [k, v] : report["segments"].items()) {
        players += v["players"].get<std::int64_t>();
        coins += v["coins_earned"].get<std::int64_t>();
        matches += v["matches"].get<std::int64_t>();
    }
    EXPECT_EQ(players, 2000);
    EXPECT_EQ(matches, report["total_matches"]);
    // Every coin earned is either still held or was spent on rerolls.
    EXPECT_EQ(coins, report["coin_source_total"].get<std::int64_t>() - report["coin_sink_total"].get<std::int64_t>());
    EXPECT_EQ(report["zero_spend"], true);
    EXPECT_EQ(report["forced_ads"], 0);
}

TEST(EconomySimulator, SeasonLengthEdges) {
    const Json short_season = EconomySimulator::simulate(200, 3, 7);
    EXPECT_EQ(short_season["coin_sources"]["weekly_missions"], 0) << "a 3-day season closes no week";
    EXPECT_GT(short_season["coin_sources"]["match_completion"], 0);

    // A fifth week uses the fourth week's targets: 35 days pay more weekly
    // coins than 28 days of the same players.
    const Json four = EconomySimulator::simulate(200, 28, 7);
    // Both lengths use the same seed, so the difference comes from the extra days.
    const Json five = EconomySimulator::simulate(200, 35, 7);
    EXPECT_GT(five["coin_sources"]["weekly_missions"], four["coin_sources"]["weekly_missions"]);

    // Zero players and zero days are each raised to 1 rather than refused.
    const Json lower = EconomySimulator::simulate(0, 0, 7);
    EXPECT_EQ(lower["player_count"], 1);
    EXPECT_EQ(lower["season_days"], 1);
}

TEST(EconomySimulator, SinglePlayerPercentilesAreThatPlayer) {
    const Json report = EconomySimulator::simulate(1, 28, 99);
    for (const auto& [name, block] : report["percentiles"].items()) {
        // With a single value in the list the index is round(p / 100 * 0) = 0 whatever the
        // percentile.
        EXPECT_EQ(block["p10"], block["p99"]) << name;
        EXPECT_EQ(block["p50"], block["p90"]) << name;
    }
    EXPECT_EQ(report["percentiles"]["matches"]["p50"], report["total_matches"]);
}

TEST(EconomySimulator, InactivePlayerStaysAtTheStart) {
    // Find a seed whose single player is casual and never active in one day.
    for (std::int64_t seed = 0; seed < 1000; ++seed) {
        // These two rolls mirror those made for the first player on day 0: the last argument tells
        // the segment roll (casual below 55) from the activity roll (active below 42). If those
        // limits move in the simulator, they must move here too, or the seed found no longer gives
        // an idle player.
        if (EconomySimulator::roll(seed, 0, 0, 0, 100) >= 55) continue;   // casual
        if (EconomySimulator::roll(seed, 0, 0, 1, 100) < 42) continue;    // inactive on day 0
        const Json report = EconomySimulator::simulate(1, 1, seed);
        // The two levels start at different numbers: command level at 1, season level at 0.
        EXPECT_EQ(report["percentiles"]["command_level"]["p50"], 1);
        EXPECT_EQ(report["percentiles"]["season_level"]["p50"], 0);
        EXPECT_EQ(report["coin_sources"]["velkane_road"], 0);
        EXPECT_EQ(report["percentiles"]["coins"]["p50"], 0);
        EXPECT_EQ(report["health"]["status"], "needs_tuning");
        EXPECT_EQ(report["health"]["flags"][0], "no_implemented_coin_sink");
        // The first matching seed is enough. Running out of seeds is a failure, so the test can't
        // pass without having checked a report.
        return;
    }
    FAIL() << "no seed gave an inactive player";
}

}  // namespace
}  // namespace qv
