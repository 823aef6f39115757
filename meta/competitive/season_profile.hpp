#pragma once
// One account's record in one rating pool for a season: League Points and
// division, the hidden rating and its uncertainty, and the season's
// statistics. The competitive service stores it as a dictionary; the rating
// and season rules work on this typed form. Fields it does not know (such as
// the trial credits of a duel profile) travel along untouched.
#include <cstdint>
#include <optional>
#include <string>

#include "core/json_text.hpp"

namespace qv {

struct SeasonProfile {
    static constexpr double DEFAULT_MMR = 1500.0;
    static constexpr double DEFAULT_UNCERTAINTY = 350.0;

    std::string account_id;
    std::string season_id;
    std::string mode_id;
    std::string rating_pool;
    std::int64_t league_points = 0;
    std::int64_t peak_league_points = 0;
    double hidden_mmr = DEFAULT_MMR;
    double uncertainty = DEFAULT_UNCERTAINTY;
    std::string division = "recruit";
    std::string peak_division = "recruit";
    std::int64_t placement_matches = 0;
    std::int64_t wins = 0;
    std::int64_t losses = 0;
    std::int64_t draws = 0;
    double highest_defeated_mmr = 0.0;
    std::int64_t reached_score_at_unix = 0;
    std::int64_t last_ranked_at_unix = 0;
    std::int64_t win_streak = 0;
    std::int64_t best_win_streak = 0;
    std::int64_t return_boost_remaining = 0;
    std::int64_t previous_season_lp = 0;
    std::string previous_peak_division = "recruit";
    // Whole days since the previous rated match, set by a rated match and
    // removed at rollover.
    std::optional<std::int64_t> inactivity_days;
    // Members of the stored dictionary that are not fields above.
    Json extra = Json::object();

    // Every field read through the checked readers; a missing or damaged one
    // reads as its value at creation ("peak_league_points" as the League Points).
    static SeasonProfile from_dict(const Json& dict);
    Json to_dict() const;

    std::int64_t matches() const { return wins + losses + draws; }
};

}  // namespace qv
