/*
 * Simulates a ranked duel ladder with accounts of known skill and reports how points, ratings,
 * divisions and faction win rates spread out. simulate creates the accounts, draws pairs with
 * pairing and outcomes with seeded_roll, and records each duel in a CompetitiveBackendMock. It
 * then probes a return after inactivity, a newcomer's winning streak on a separate backend, and a
 * season reset. The order matters, because the inactivity duel and the reset change the same
 * ladder whose figures were collected before them. Randomness comes only from the seed and the
 * match index, and a digest closes the report.
 */
#include "meta/balance/rank_distribution_simulator.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/dict.hpp"
#include "core/digest.hpp"
#include "core/rounding.hpp"
#include "core/string_hash.hpp"
#include "meta/competitive/competitive_backend_mock.hpp"
#include "meta/profile/player_progression.hpp"
#include "sim/content/content_catalog.hpp"

namespace qv {

namespace {

using Backend = CompetitiveBackendMock;

constexpr std::string_view DUEL_MODE = Backend::DUEL_MODE_ID;

// The % operator keeps the sign of the dividend, so -7 % 5 is -2 and becomes 3 here. The modulus
// must be positive.
std::int64_t non_negative_mod(std::int64_t value, std::int64_t modulus) {
    const std::int64_t r = value % modulus;
    return r < 0 ? r + modulus : r;
}

// The width is a minimum: 7 at width 4 gives 0007, while 12345 is kept whole, so ids stay distinct
// in large populations.
std::string padded(std::string_view prefix, std::int64_t number, int width) {
    std::string digits = std::to_string(number);
    if (static_cast<int>(digits.size()) < width) digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
    return std::string(prefix) + digits;
}

// The value at p percent of the list sorted ascending; 0 for an empty list.
std::int64_t percentile(std::vector<std::int64_t> values, double p) {
    if (values.empty()) return 0;
    // Sorts the by-value copy. The caller's list has to keep its order, because simulate uses a
    // position in lps as the account's index.
    std::sort(values.begin(), values.end());
    const std::int64_t last = static_cast<std::int64_t>(values.size()) - 1;
    // Picks an existing element without interpolating: for 101 values and p 90 the index is 100 *
    // 90 / 100 = 90.
    const std::int64_t index = std::clamp<std::int64_t>(Rounding::to_int(static_cast<double>(last) * p / 100.0), 0, last);
    return values[static_cast<std::size_t>(index)];
}

Json percentiles(const std::vector<std::int64_t>& values) {
    return Json{{"p10", percentile(values, 10)},
                {"p50", percentile(values, 50)},
                {"p90", percentile(values, 90)},
                {"p99", percentile(values, 99)}};
}

Json duel(Backend& service, const std::string& match_id, const std::string& winner, const std::string& loser,
          std::int64_t at) {
    // The winner goes first in the placement list, and that order is what carries the result.
    return service.record_ranked_placement(match_id, std::string(DUEL_MODE), {winner, loser}, at);
}

// A number of the first change row of a recorded duel, 0 without one.
std::int64_t first_change_int(const Json& answer, std::string_view key) {
    const Json& changes = Dict::get_array(Dict::get_object(answer, "result"), "changes");
    return changes.empty() ? 0 : Dict::get_int(changes[0], key, 0);
}

}  // namespace

std::int64_t RankDistributionSimulator::seeded_roll(std::int64_t seed, std::int64_t index, std::int64_t salt,
                                                    std::int64_t modulus) {
    // Hashing the index with the seed makes each roll independent of how many were drawn before.
    // The colons keep index 1 with salt 23 apart from index 12 with salt 3.
    const std::string text = std::to_string(seed) + ":" + std::to_string(index) + ":" + std::to_string(salt);
    return non_negative_mod(static_cast<std::int64_t>(StringHash::hash(text)), std::max<std::int64_t>(1, modulus));
}

std::pair<std::int64_t, std::int64_t> RankDistributionSimulator::pairing(std::int64_t index, std::int64_t population,
                                                                         std::int64_t seed) {
    // Needs a population of at least 2, as n - 1 is used as a modulus. The offset lies between 1
    // and n - 1, so nobody meets themselves. With n 8, seed 5 and index 9, round is 1, left is 676
    // % 8 = 4, offset is 1 + 909 % 7 = 7 and right is 11 % 8 = 3.
    const std::int64_t n = population;
    const std::int64_t round = index / n;
    // 73 is prime, so unless n is a multiple of it, each run of n indexes puts every account on
    // the left side once.
    const std::int64_t left = non_negative_mod(index * 73 + round * 19, n);
    // Reduce the seed first so that no sum leaves the 64-bit range.
    const std::int64_t offset = 1 + non_negative_mod(index * 97 + round * 31 + non_negative_mod(seed, n - 1), n - 1);
    return {left, (left + offset) % n};
}

Json RankDistributionSimulator::simulate(std::int64_t population, std::int64_t match_count, std::int64_t seed) {
    const std::int64_t n = std::max(MIN_POPULATION, population);
    // The floor gives as many full rounds as there are placement matches, and the left side alone
    // then carries each account through placement when n is not a multiple of 73. The report shows
    // the raised values, not the requested ones.
    const std::int64_t m = std::max(n * Backend::PLACEMENT_MATCH_COUNT, match_count);
    const auto& factions = ContentCatalog::FREE_RACE_IDS;

    Backend ladder("");
    std::vector<std::string> ids;
    std::vector<double> skills;
    ids.reserve(static_cast<std::size_t>(n));
    skills.reserve(static_cast<std::size_t>(n));
    for (std::int64_t i = 0; i < n; ++i) {
        const std::string id = padded("rank_sim_", i, 4);
        ladder.create_guest(padded("rank_sim_device_", i, 4), id);
        ladder.update_public_profile(id, padded("Commander ", i, 4),
                                     std::string(factions[static_cast<std::size_t>(i % 4)]));
        ids.push_back(id);
        // Skill rises by one step per four accounts while the faction changes with each, so
        // accounts 4 to 7 share one skill across four factions. That keeps skill from favouring a
        // faction, and it places the strongest accounts at the end of ids.
        skills.push_back(BASE_SKILL + static_cast<double>(i / 4) * SKILL_STEP);
    }

    std::vector<std::int64_t> picks(factions.size(), 0);
    std::vector<std::int64_t> wins(factions.size(), 0);
    const auto faction_slot = [&](const std::string& account_id) {
        // Looks the faction up in the ladder's account, so the tally follows what the ladder
        // holds. An unlisted faction is counted in slot 0.
        const std::string faction =
            Dict::get_string(Dict::get_object(ladder.accounts(), account_id), "faction_id", "human");
        const auto it = std::find(factions.begin(), factions.end(), faction);
        return it == factions.end() ? std::size_t{0} : static_cast<std::size_t>(it - factions.begin());
    };
    for (std::int64_t i = 0; i < m; ++i) {
        const auto [left, right] = pairing(i, n, seed);
        // Elo's expected score from the fixed skills, not from the ladder's own ratings: equal
        // skills give 0.5, and a lead of 400 gives 10/11, about 0.91.
        const double p = 1.0 / (1.0 + std::pow(10.0, (skills[static_cast<std::size_t>(right)] -
                                                     skills[static_cast<std::size_t>(left)]) / 400.0));
        const double roll = static_cast<double>(seeded_roll(seed, i, 1, 100000)) / 100000.0;
        // Winner and loser must test the same condition with the sides swapped, or one account
        // could take both roles. At p 0.5 a roll of 0.49999 is a win for left and 0.5 a win for
        // right.
        const std::string& winner = ids[static_cast<std::size_t>(roll < p ? left : right)];
        const std::string& loser = ids[static_cast<std::size_t>(roll < p ? right : left)];
        duel(ladder, padded("distribution:", i, 6), winner, loser, BASE_TIME + LADDER_DUEL_SPACING_SECONDS * i);
        const std::size_t won = faction_slot(winner);
        const std::size_t lost = faction_slot(loser);
        // A duel adds two picks and one win, also when both sides play the same faction, so a
        // faction that only met itself would show a rate of 0.5.
        picks[won] += 1;
        wins[won] += 1;
        picks[lost] += 1;
    }

    std::vector<std::int64_t> lps;
    std::vector<std::int64_t> mmrs;
    Json divisions = Json::object();
    bool nonnegative = true;
    std::int64_t top_quarter_lp = 0;
    std::int64_t bottom_quarter_lp = 0;
    for (std::int64_t i = 0; i < n; ++i) {
        const Json profile = ladder.season_profile(ids[static_cast<std::size_t>(i)], std::string(DUEL_MODE));
        const std::int64_t lp = Dict::get_int(profile, "league_points", 0);
        lps.push_back(lp);
        mmrs.push_back(Rounding::to_int(Dict::get_real(profile, "hidden_mmr", Backend::DEFAULT_MMR)));
        const std::string division = Dict::get_string(profile, "division", "recruit");
        divisions[division] = Dict::get_int(divisions, division, 0) + 1;
        if (lp < 0) nonnegative = false;
        // Quarters are cut by index, which is skill order, not by points earned. With n 100 the
        // top is 75 to 99 and the bottom 0 to 24.
        if (i >= n * 3 / 4) top_quarter_lp += lp;
        if (i < n / 4) bottom_quarter_lp += lp;
    }

    Json faction_rows = Json::object();
    // Starting at the opposite ends lets the first faction's rate replace both bounds.
    double lowest_rate = 1.0;
    double highest_rate = 0.0;
    for (std::size_t f = 0; f < factions.size(); ++f) {
        // A faction without picks gets a rate of 0 instead of a division by zero, which also pulls
        // the lowest rate down to 0.
        const double rate = static_cast<double>(wins[f]) / static_cast<double>(std::max<std::int64_t>(1, picks[f]));
        lowest_rate = std::min(lowest_rate, rate);
        highest_rate = std::max(highest_rate, rate);
        faction_rows[std::string(factions[f])] = Json{{"picks", picks[f]}, {"wins", wins[f]}, {"win_rate", rate}};
    }

    // Inactivity: a settled account with a low uncertainty comes back after 30 days.
    const std::string& inactive = ids[static_cast<std::size_t>(n / 2)];
    const std::string& inactive_opponent = ids[static_cast<std::size_t>((n / 2 + 1) % n)];
    constexpr double INACTIVITY_UNCERTAINTY = 60.0;
    {
        Json profile = ladder.season_profile(inactive, std::string(DUEL_MODE));
        profile["last_ranked_at_unix"] = BASE_TIME;
        profile["uncertainty"] = INACTIVITY_UNCERTAINTY;
        profile["placement_matches"] =
            std::max(Backend::PLACEMENT_MATCH_COUNT, Dict::get_int(profile, "placement_matches", 0));
        // The edited profile has to be stored before the duel below for the ladder to see the
        // backdated time and the low uncertainty. The key uses the rating pool, not the mode id
        // used for reading.
        ladder.season_profiles.set(ladder.active_season_id + ":" + std::string(Backend::DUEL_RATING_POOL) + ":" + inactive,
                                   profile);
    }
    const Json inactivity_duel = duel(ladder, "distribution:inactivity", inactive, inactive_opponent,
                                      BASE_TIME + 30 * PlayerProgression::SECONDS_PER_DAY);
    const Json inactivity{
        {"days", first_change_int(inactivity_duel, "inactivity_days")},
        {"uncertainty_before", INACTIVITY_UNCERTAINTY},
        {"uncertainty_after",
         Dict::get_real(ladder.season_profile(inactive, std::string(DUEL_MODE)), "uncertainty", 0.0)}};

    // Smurf: a newcomer who beats thirty fresh opponents in a row.
    Json smurf = Json::object();
    {
        // A backend of its own keeps these accounts and duels out of the ladder that the season
        // reset is about to use.
        Backend fresh("");
        fresh.create_guest("smurf_device", "smurf");
        Json checkpoints = Json::array();
        for (std::int64_t j = 0; j < SMURF_DUELS; ++j) {
            const std::string opponent = padded("smurf_opponent_", j, 2);
            fresh.create_guest("device_" + opponent, opponent);
            duel(fresh, padded("smurf:", j, 2), "smurf", opponent, BASE_TIME + 60 * j);
            // j counts from zero, so the rating is sampled after 5, 15 and 30 wins. The last
            // sample depends on SMURF_DUELS being at least 30.
            if (j == 4 || j == 14 || j == 29) {
                checkpoints.push_back(
                    Dict::get_real(fresh.season_profile("smurf", std::string(DUEL_MODE)), "hidden_mmr", 0.0));
            }
        }
        const Json profile = fresh.season_profile("smurf", std::string(DUEL_MODE));
        smurf = Json{{"mmr_checkpoints", checkpoints},
                     {"final_mmr", Dict::get_real(profile, "hidden_mmr", 0.0)},
                     {"league_points", Dict::get_int(profile, "league_points", 0)},
                     {"best_win_streak", Dict::get_int(profile, "best_win_streak", 0)}};
    }

    // Season reset, judged on the ladder as step 4 left it.
    const auto [low_it, high_it] = std::minmax_element(lps.begin(), lps.end());
    const std::int64_t pre_min = *low_it;
    const std::int64_t pre_max = *high_it;
    // minmax_element gives the last of equal maxima; the top account is the first.
    const std::string& top = ids[static_cast<std::size_t>(std::find(lps.begin(), lps.end(), pre_max) - lps.begin())];
    const std::string& low = ids[static_cast<std::size_t>(low_it - lps.begin())];
    // Lies after the inactivity duel, which was recorded at day 30.
    const std::int64_t reset_at = BASE_TIME + 40 * PlayerProgression::SECONDS_PER_DAY;
    const Json rollover =
        ladder.rollover_season(std::string(NEXT_SEASON_ID), std::string(ROLLOVER_ACTION_ID), reset_at);
    // Collected before the return duel, which could move the points of the top and low accounts
    // and blur what the reset alone did.
    std::vector<std::int64_t> post_lps;
    for (const std::string& id : ids) {
        post_lps.push_back(Dict::get_int(ladder.season_profile(id, std::string(DUEL_MODE)), "league_points", 0));
    }
    // With every account on one LP the top and the low account are one, the
    // duel is refused and no bonus is reported.
    const Json boost_duel = duel(ladder, "rank_sim:return_boost", top, low, reset_at + 60);
    const Json season_reset{
        {"applied", Dict::get_bool(rollover, "applied", false)},
        {"pre_min_lp", pre_min},
        {"pre_max_lp", pre_max},
        {"post_min_lp", *std::min_element(post_lps.begin(), post_lps.end())},
        {"post_max_lp", *std::max_element(post_lps.begin(), post_lps.end())},
        {"return_boost_bonus", first_change_int(boost_duel, "return_boost_bonus")},
        {"archived", ladder.season_archive.is_object() && ladder.season_archive.contains(std::string(Backend::SEASON_ID))}};

    Json report = Json::object();
    report["schema"] = REPORT_SCHEMA;
    report["seed"] = seed;
    report["population"] = n;
    report["matches"] = m;
    report["paid_rating_inputs"] = 0;
    report["nonnegative_lp"] = nonnegative;
    report["division_distribution"] = divisions;
    report["lp_percentiles"] = percentiles(lps);
    report["mmr_percentiles"] = percentiles(mmrs);
    // The divisor is at least 1, so a bottom quarter with no points gives the top sum itself: 900
    // against 0 reports 900.
    report["top_to_bottom_skill_lp_ratio"] =
        static_cast<double>(top_quarter_lp) / std::max(1.0, static_cast<double>(bottom_quarter_lp));
    report["factions"] = faction_rows;
    report["faction_win_rate_spread"] = highest_rate - lowest_rate;
    report["inactivity"] = inactivity;
    report["smurf"] = smurf;
    report["season_reset"] = season_reset;
    // Must stay the last entry: the digest covers the keys set so far and not itself, so a key
    // added after it would go unprotected. To recompute it, remove digest from the report first.
    report["digest"] = Digest::plain_digest(report);
    return report;
}

}  // namespace qv
