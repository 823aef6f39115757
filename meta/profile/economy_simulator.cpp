/*
 * Plays a season for a number of simulated players and reports where coins and diamonds come from,
 * how far players progress and which balance warnings apply. Each chance is a hash of seed,
 * player, day and a salt, so equal arguments and reward tables give an equal report, and a
 * player's outcome does not depend on how many others are simulated. simulate runs each player day
 * by day, settles the level rewards after the last day, then builds totals and percentiles.
 * Rewards are read from PlayerProgression, so a change to its tables shows up here directly.
 */
#include "meta/profile/economy_simulator.hpp"

#include <algorithm>
#include <set>
#include <string>

#include "core/dict.hpp"
#include "core/digest.hpp"
#include "core/rounding.hpp"
#include "core/string_hash.hpp"
#include "meta/profile/player_progression.hpp"

namespace qv {
namespace {

using P = PlayerProgression;

// An unknown id falls back to the first template instead of failing, so a renamed mission would
// quietly pay that template's reward.
const P::MissionTemplate& mission(std::string_view id) {
    for (const auto& m : P::DAILY_MISSION_TEMPLATES) {
        if (m.id == id) return m;
    }
    return P::DAILY_MISSION_TEMPLATES[0];
}

const P::SupplyChoice& supply(std::string_view id) {
    for (const auto& c : P::DAILY_SUPPLY_CHOICES) {
        if (c.id == id) return c;
    }
    return P::DAILY_SUPPLY_CHOICES[0];
}

constexpr std::array<std::string_view, 4> FACTIONS = {"human", "dwarf", "elf", "orc"};
// "finish_two" is absent because it is settled separately on every active day; these six fill the
// two remaining slots.
constexpr std::array<std::string_view, 6> OPTIONAL_MISSIONS = {"finish_three", "win_one",  "field_human",
                                                               "field_dwarf",  "field_elf", "field_orc"};

struct SegmentTotals {
    std::int64_t players = 0, active_days = 0, matches = 0, wins = 0, coins_earned = 0;
};

// Every coin added to a player must also be added to a field here, and every reroll cost
// subtracted must be added to rerolls. Then the source total minus the sink total equals the coins
// of all players together.
struct Sources {
    std::int64_t match_completion = 0, rested_orders = 0, daily_supply = 0, daily_missions = 0, weekly_missions = 0,
                 velkane_road = 0, season_journey = 0;
    std::int64_t diamond_daily_supply = 0, diamond_season_journey = 0;
    std::int64_t rerolls = 0;
};

Json percentile_block(const std::vector<std::int64_t>& values) {
    return {{"p10", EconomySimulator::percentile(values, 10)},
            {"p50", EconomySimulator::percentile(values, 50)},
            {"p90", EconomySimulator::percentile(values, 90)},
            {"p99", EconomySimulator::percentile(values, 99)}};
}

}  // namespace

// Draws a number from 0 to modulus - 1. Each decision needs its own salt, because two draws with
// the same player, day and salt hash the same text, such as "7:0:3:2", and are fully correlated.
// Changing a salt or the text format changes every result for a given seed.
std::int64_t EconomySimulator::roll(std::int64_t seed, std::int64_t player, std::int64_t day, std::int64_t salt,
                                    std::int64_t modulus) {
    const std::string text = std::to_string(seed) + ":" + std::to_string(player) + ":" + std::to_string(day) + ":" +
                             std::to_string(salt);
    // A modulus of 0 or less is treated as 1 and gives 0, which avoids a division by zero.
    return static_cast<std::int64_t>(StringHash::hash(text) % static_cast<std::uint32_t>(std::max<std::int64_t>(modulus, 1)));
}

// Takes its own copy, so sorting leaves the caller's values in place. The index runs over n - 1
// steps: for 5 values at p50 it is 4 * 50 / 100 = 2, the third smallest. An empty list gives 0.
std::int64_t EconomySimulator::percentile(std::vector<std::int64_t> values, std::int64_t p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::int64_t n = static_cast<std::int64_t>(values.size());
    const std::int64_t product = (n - 1) * std::clamp<std::int64_t>(p, 0, 100);
    const std::int64_t index = std::clamp<std::int64_t>(Rounding::to_int(static_cast<double>(product) / 100.0), 0, n - 1);
    return values[static_cast<std::size_t>(index)];
}

// Counts below 1 are raised to 1, so there is at least one player and one day, and the percentile
// lists are not empty. The report shows the raised values.
Json EconomySimulator::simulate(std::int64_t player_count, std::int64_t season_days, std::int64_t seed) {
    const std::int64_t count = std::max<std::int64_t>(player_count, 1);
    const std::int64_t days = std::max<std::int64_t>(season_days, 1);

    // What each season-journey level pays, summed from level 1 up, read from
    // the profile's table for this run.
    std::vector<std::int64_t> journey_coins(P::SEASON_LEVEL_COUNT + 1, 0);
    std::vector<std::int64_t> journey_diamonds(P::SEASON_LEVEL_COUNT + 1, 0);
    // Slot 0 stays 0 for a player who reached no level. With running sums, the total for levels 1
    // to n is a single lookup at n.
    for (int level = 1; level <= P::SEASON_LEVEL_COUNT; ++level) {
        const Json reward = P::season_reward_definition(level);
        journey_coins[level] = journey_coins[level - 1] + Dict::get_int(reward, "coins", 0);
        journey_diamonds[level] = journey_diamonds[level - 1] + Dict::get_int(reward, "diamonds", 0);
    }
    const auto& finish_two = mission("finish_two");
    const std::int64_t supply_coins = supply("coins").coins;
    const std::int64_t supply_diamonds = supply("diamonds").diamonds;

    std::array<SegmentTotals, SEGMENTS.size()> segments{};
    Sources sources;
    std::int64_t total_matches = 0;
    std::int64_t total_wins = 0;
    std::vector<std::int64_t> final_coins, final_diamonds, levels, command_xps, season_levels, season_xps, matches_played;
    // The list holds pointers so that the vectors themselves are reserved, not copies of them.
    for (auto* v : {&final_coins, &final_diamonds, &levels, &command_xps, &season_levels, &season_xps, &matches_played}) {
        v->reserve(static_cast<std::size_t>(count));
    }

    for (std::int64_t player = 0; player < count; ++player) {
        // Drawn once per player, so the segment holds for the whole season. The loop adds up the
        // shares until the roll falls below the sum: with shares of 60 and 30, a roll of 75 passes
        // 60 and stops at 90.
        const std::int64_t segment_roll = roll(seed, player, 0, 0, 100);
        std::size_t s = 0;
        for (int bound = 0; s < SEGMENTS.size(); ++s) {
            bound += SEGMENTS[s].share;
            if (segment_roll < bound) break;
        }
        // If the shares add up to less than 100, a high roll leaves the loop past the end; such
        // players go to the last segment.
        s = std::min(s, SEGMENTS.size() - 1);
        const Segment& segment = SEGMENTS[s];
        SegmentTotals& totals = segments[s];
        ++totals.players;

        std::int64_t coins = 0, diamonds = 0, command_xp = 0, season_xp = 0, matches = 0, wins = 0;
        std::int64_t rested = P::MAX_RESTED_ORDERS;
        std::int64_t week_matches = 0, week_wins = 0;
        std::set<std::string_view> week_factions;

        for (std::int64_t day = 0; day < days; ++day) {
            // Runs before the activity check, so idle days refill rested orders as well. Players
            // start at the maximum, so the first day adds nothing.
            rested = std::min<std::int64_t>(rested + 1, P::MAX_RESTED_ORDERS);
            if (roll(seed, player, day, 1, 100) < segment.active_percent) {
                ++totals.active_days;
                const std::int64_t supply_roll = roll(seed, player, day, 2, 100);
                // Rolls 0 to 69 take coins, 70 to 94 take diamonds, and 95 to 99 leave the supply
                // unclaimed.
                if (supply_roll < 70) {
                    coins += supply_coins;
                    sources.daily_supply += supply_coins;
                } else if (supply_roll < 95) {
                    diamonds += supply_diamonds;
                    sources.diamond_daily_supply += supply_diamonds;
                }
                // Adding 1 to the span makes the maximum reachable: for a range of 2 to 5 the
                // modulus is 4, the roll is 0 to 3, and the day has 2 to 5 matches.
                const std::int64_t today =
                    segment.min_matches + roll(seed, player, day, 3, segment.max_matches - segment.min_matches + 1);
                // One faction is used for all of the day's matches, so a player needs several
                // active days to meet a weekly target for different factions.
                const std::string_view faction = FACTIONS[static_cast<std::size_t>(roll(seed, player, day, 4, 4))];
                week_factions.insert(faction);
                std::int64_t today_wins = 0;
                for (std::int64_t m = 0; m < today; ++m) {
                    // Each match has its own salt, counting up from 20. The mission draws begin at
                    // 100, so a day of 80 or fewer matches shares no salt with them.
                    const bool won = roll(seed, player, day, 20 + m, 100) < 50;
                    const std::int64_t match_coins = won ? P::WIN_COINS : P::LOSS_COINS;
                    coins += match_coins;
                    sources.match_completion += match_coins;
                    command_xp += won ? P::WIN_COMMAND_XP : P::LOSS_COMMAND_XP;
                    // The first-battle bonus is paid once per active day, whether that match is
                    // won or lost.
                    season_xp += P::MATCH_SEASON_XP + (m == 0 ? P::FIRST_BATTLE_SEASON_XP : 0);
                    if (won) {
                        ++today_wins;
                        // Only wins use up a rested order; a loss leaves the stock untouched for a
                        // later match.
                        if (rested > 0) {
                            --rested;
                            coins += P::RESTED_WIN_BONUS_COINS;
                            sources.rested_orders += P::RESTED_WIN_BONUS_COINS;
                            command_xp += P::RESTED_WIN_BONUS_XP;
                        }
                    }
                }
                matches += today;
                wins += today_wins;
                week_matches += today;
                week_wins += today_wins;
                if (today >= 2) {
                    coins += finish_two.coins;
                    sources.daily_missions += finish_two.coins;
                    season_xp += finish_two.season_xp;
                }
                // A fresh pool each day, from which the picked mission is removed so that both
                // slots cannot hold the same one. The first draw is among 6, the second among 5.
                std::vector<std::string_view> pool(OPTIONAL_MISSIONS.begin(), OPTIONAL_MISSIONS.end());
                for (int slot = 0; slot < 2; ++slot) {
                    const std::size_t pick =
                        static_cast<std::size_t>(roll(seed, player, day, 100 + slot, static_cast<std::int64_t>(pool.size())));
                    const std::string_view id = pool[pick];
                    pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(pick));
                    bool done = false;
                    if (id == "finish_three") {
                        done = today >= 3;
                    } else if (id == "win_one") {
                        done = today_wins >= 1;
                    } else {
                        // Cuts off the prefix, so "field_elf" is done when the day's faction is
                        // "elf".
                        done = id.substr(std::string_view("field_").size()) == faction;
                    }
                    if (done) {
                        const auto& m = mission(id);
                        coins += m.coins;
                        sources.daily_missions += m.coins;
                        season_xp += m.season_xp;
                    }
                }
                const std::int64_t first_cost = P::PAID_MISSION_REROLL_COSTS[0];
                const std::int64_t second_cost = P::PAID_MISSION_REROLL_COSTS[1];
                // About 20 percent of active days try a first reroll, and 5 percent of those that
                // paid for it try a second, so about 1 percent at most. Testing the balance first
                // keeps coins from going negative. The missions are already settled, so a reroll
                // here only costs coins.
                if (roll(seed, player, day, 150, 100) < 20 && coins >= first_cost) {
                    coins -= first_cost;
                    sources.rerolls += first_cost;
                    if (roll(seed, player, day, 151, 100) < 5 && coins >= second_cost) {
                        coins -= second_cost;
                        sources.rerolls += second_cost;
                    }
                }
            }
            // True on the last day of each week, even when the player was idle that day. A partial
            // week at the end of the season pays no weekly missions.
            if (day % P::DAYS_PER_SEASON_WEEK == P::DAYS_PER_SEASON_WEEK - 1) {
                // Weeks after the fourth keep using the fourth week's targets.
                const std::size_t week = static_cast<std::size_t>(std::min<std::int64_t>(day / P::DAYS_PER_SEASON_WEEK, 3));
                // Each comparison adds 0 or 1, so completed is between 0 and 3 and the reward is
                // paid per target met.
                const int completed = (week_matches >= WEEKLY_COMPLETION_TARGETS[week]) +
                                      (week_wins >= WEEKLY_WIN_TARGETS[week]) +
                                      (static_cast<int>(week_factions.size()) >= WEEKLY_FACTION_TARGETS[week]);
                coins += completed * P::WEEKLY_MISSION_COINS;
                sources.weekly_missions += completed * P::WEEKLY_MISSION_COINS;
                season_xp += completed * P::WEEKLY_MISSION_SEASON_XP;
                week_matches = 0;
                week_wins = 0;
                week_factions.clear();
            }
        }

        // Level rewards are paid after the last day, from the final experience. They raise the
        // closing balance but could not pay for rerolls during the season.
        const int level = P::level_for_total_xp(command_xp);
        for (const auto& road : P::VELKANE_ROAD_REWARDS) {
            if (road.level <= level) {
                coins += road.coins;
                sources.velkane_road += road.coins;
            }
        }
        // Whole levels only: at 1000 experience per level, 2500 gives level 2. The clamp also
        // keeps the index inside the reward sums when a player earns more than the track holds.
        const std::int64_t season_level = std::clamp<std::int64_t>(season_xp / P::SEASON_XP_PER_LEVEL, 0, P::SEASON_LEVEL_COUNT);
        const std::size_t sl = static_cast<std::size_t>(season_level);
        coins += journey_coins[sl];
        diamonds += journey_diamonds[sl];
        sources.season_journey += journey_coins[sl];
        sources.diamond_season_journey += journey_diamonds[sl];

        totals.matches += matches;
        totals.wins += wins;
        totals.coins_earned += coins;
        total_matches += matches;
        total_wins += wins;
        final_coins.push_back(coins);
        final_diamonds.push_back(diamonds);
        levels.push_back(level);
        command_xps.push_back(command_xp);
        season_levels.push_back(season_level);
        season_xps.push_back(season_xp);
        matches_played.push_back(matches);
    }

    const Json coin_sources = {{"match_completion", sources.match_completion}, {"rested_orders", sources.rested_orders},
                               {"daily_supply", sources.daily_supply},         {"daily_missions", sources.daily_missions},
                               {"weekly_missions", sources.weekly_missions},   {"velkane_road", sources.velkane_road},
                               {"season_journey", sources.season_journey}};
    // Summed from the report's own entries, so a source added to coin_sources is included in the
    // total without another change.
    std::int64_t source_total = 0;
    for (const auto& [k, v] : coin_sources.items()) source_total += v.get<std::int64_t>();
    const Json coin_sinks = {{"daily_mission_rerolls", sources.rerolls}, {"implemented_cosmetic_purchases", 0}};
    const std::int64_t sink_total = sources.rerolls;

    Json segment_report = Json::object();
    for (std::size_t s = 0; s < SEGMENTS.size(); ++s) {
        segment_report[std::string(SEGMENTS[s].id)] = {{"players", segments[s].players},
                                                       {"active_days", segments[s].active_days},
                                                       {"matches", segments[s].matches},
                                                       {"wins", segments[s].wins},
                                                       {"coins_earned", segments[s].coins_earned}};
    }
    const Json percentiles = {{"coins", percentile_block(final_coins)},
                              {"diamonds", percentile_block(final_diamonds)},
                              {"command_level", percentile_block(levels)},
                              {"command_xp", percentile_block(command_xps)},
                              {"season_level", percentile_block(season_levels)},
                              {"season_xp", percentile_block(season_xps)},
                              {"matches", percentile_block(matches_played)}};

    // The checks are independent, so one report can carry several flags, and a single flag is
    // enough for "needs_tuning". They judge only the median player and the 90th percentile of
    // coins, not the separate segments.
    Json flags = Json::array();
    const std::int64_t median_level = percentiles["command_level"]["p50"];
    // Raised when no simulated player paid for a reroll, which a very small run can cause by
    // chance.
    if (sink_total <= 0) flags.push_back("no_implemented_coin_sink");
    if (median_level <= 1) flags.push_back("median_player_does_not_progress");
    if (median_level < RANKED_UNLOCK_TARGET_LEVEL) flags.push_back("median_player_misses_ranked_unlock_in_first_season");
    if (percentiles["season_level"]["p50"].get<std::int64_t>() >= P::SEASON_LEVEL_COUNT) {
        flags.push_back("median_player_saturates_season_track");
    }
    if (percentiles["coins"]["p90"].get<std::int64_t>() > COIN_STOCKPILE_P90) flags.push_back("high_engagement_coin_stockpile");

    Json report = {
        {"schema", 1},
        {"seed", seed},
        {"player_count", count},
        {"season_days", days},
        {"zero_spend", true},
        {"forced_ads", 0},
        {"paid_power_sources", 0},
        {"total_matches", total_matches},
        {"total_wins", total_wins},
        {"coin_sources", coin_sources},
        {"coin_sinks", coin_sinks},
        {"coin_source_total", source_total},
        {"coin_sink_total", sink_total},
        {"diamond_sources",
         {{"daily_supply", sources.diamond_daily_supply}, {"season_journey", sources.diamond_season_journey}}},
        {"segments", segment_report},
        {"percentiles", percentiles},
        {"health", {{"status", flags.empty() ? "healthy" : "needs_tuning"}, {"flags", flags}}},
    };
    // Must stay the last change to the report. The right side is evaluated before the key is
    // created, so the digest covers everything except itself; to check it, remove "digest" first.
    report["digest"] = Digest::plain_digest(report);
    return report;
}

}  // namespace qv
