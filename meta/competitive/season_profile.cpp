/*
 * Converts a season profile between its stored dictionary and the typed form. from_dict reads the
 * known fields with defaults and gathers the remaining members in extra; to_dict starts from extra
 * and writes the typed fields over it, so unknown members survive a round trip. The field names in
 * KNOWN_FIELDS, from_dict and to_dict have to agree.
 */
#include "meta/competitive/season_profile.hpp"

#include <array>
#include <string_view>

#include "core/dict.hpp"

namespace qv {

namespace {

// A new field belongs here as well as in both conversions, and the array size grows with it. A
// name listed here but not read by from_dict would be lost on the next round trip, because it
// would not reach extra either.
constexpr std::array<std::string_view, 23> KNOWN_FIELDS = {
    "account_id",          "season_id",           "mode_id",          "rating_pool",
    "league_points",       "peak_league_points",  "hidden_mmr",       "uncertainty",
    "division",            "peak_division",       "placement_matches", "wins",
    "losses",              "draws",               "highest_defeated_mmr", "reached_score_at_unix",
    "last_ranked_at_unix", "win_streak",          "best_win_streak",  "return_boost_remaining",
    "previous_season_lp",  "previous_peak_division", "inactivity_days"};

bool known(const std::string& key) {
    for (const std::string_view field : KNOWN_FIELDS) {
        if (field == key) return true;
    }
    return false;
}

}  // namespace

SeasonProfile SeasonProfile::from_dict(const Json& dict) {
    SeasonProfile p;
    p.account_id = Dict::get_string(dict, "account_id");
    p.season_id = Dict::get_string(dict, "season_id");
    p.mode_id = Dict::get_string(dict, "mode_id");
    p.rating_pool = Dict::get_string(dict, "rating_pool");
    p.league_points = Dict::get_int(dict, "league_points", 0);
    // Falls back to the League Points read just above, so that line must come first: a dictionary
    // with 1200 points and no peak gets a peak of 1200, not 0.
    p.peak_league_points = Dict::get_int(dict, "peak_league_points", p.league_points);
    p.hidden_mmr = Dict::get_real(dict, "hidden_mmr", DEFAULT_MMR);
    p.uncertainty = Dict::get_real(dict, "uncertainty", DEFAULT_UNCERTAINTY);
    p.division = Dict::get_string(dict, "division", "recruit");
    p.peak_division = Dict::get_string(dict, "peak_division", "recruit");
    p.placement_matches = Dict::get_int(dict, "placement_matches", 0);
    p.wins = Dict::get_int(dict, "wins", 0);
    p.losses = Dict::get_int(dict, "losses", 0);
    p.draws = Dict::get_int(dict, "draws", 0);
    p.highest_defeated_mmr = Dict::get_real(dict, "highest_defeated_mmr", 0.0);
    p.reached_score_at_unix = Dict::get_int(dict, "reached_score_at_unix", 0);
    p.last_ranked_at_unix = Dict::get_int(dict, "last_ranked_at_unix", 0);
    p.win_streak = Dict::get_int(dict, "win_streak", 0);
    p.best_win_streak = Dict::get_int(dict, "best_win_streak", 0);
    p.return_boost_remaining = Dict::get_int(dict, "return_boost_remaining", 0);
    p.previous_season_lp = Dict::get_int(dict, "previous_season_lp", 0);
    p.previous_peak_division = Dict::get_string(dict, "previous_peak_division", "recruit");
    // Absence is kept apart from 0: without the member the optional stays unset, and to_dict then
    // leaves it out again.
    if (Dict::has(dict, "inactivity_days")) p.inactivity_days = Dict::get_int(dict, "inactivity_days", 0);
    // Member keys exist only on an object; for any other value extra stays empty.
    if (dict.is_object()) {
        for (auto it = dict.begin(); it != dict.end(); ++it) {
            if (!known(it.key())) p.extra[it.key()] = it.value();
        }
    }
    return p;
}

Json SeasonProfile::to_dict() const {
    // Starting from extra and assigning afterwards means a typed field wins if extra ever holds
    // the same name.
    Json out = extra.is_object() ? extra : Json::object();
    out["account_id"] = account_id;
    out["season_id"] = season_id;
    out["mode_id"] = mode_id;
    out["rating_pool"] = rating_pool;
    out["league_points"] = league_points;
    out["peak_league_points"] = peak_league_points;
    out["hidden_mmr"] = hidden_mmr;
    out["uncertainty"] = uncertainty;
    out["division"] = division;
    out["peak_division"] = peak_division;
    out["placement_matches"] = placement_matches;
    out["wins"] = wins;
    out["losses"] = losses;
    out["draws"] = draws;
    out["highest_defeated_mmr"] = highest_defeated_mmr;
    out["reached_score_at_unix"] = reached_score_at_unix;
    out["last_ranked_at_unix"] = last_ranked_at_unix;
    out["win_streak"] = win_streak;
    out["best_win_streak"] = best_win_streak;
    out["return_boost_remaining"] = return_boost_remaining;
    out["previous_season_lp"] = previous_season_lp;
    out["previous_peak_division"] = previous_peak_division;
    // Written only when set, so a profile whose value was removed does not come back with 0 days.
    if (inactivity_days) out["inactivity_days"] = *inactivity_days;
    return out;
}

}  // namespace qv
