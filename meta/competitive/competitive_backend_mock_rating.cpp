// Ranked rating: season profiles per rating pool, divisions, and the
// recording of one finished ranked match into hidden rating, League Points
// and statistics.
#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "core/dict.hpp"
#include "core/plain_text.hpp"
#include "core/rounding.hpp"
#include "meta/competitive/competitive_backend_mock.hpp"
#include "sim/content/content_catalog.hpp"
#include "sim/upgrades.hpp"

namespace qv {

namespace {

// Turns the finishing order of a ranked match into new season profiles and a stored match record.
// record_ranked_placement checks the input, copies each player's profile with the effect of
// inactivity added, works out every change from those copies and only then writes profiles, pair
// counts and rivals. Profiles are created on first use and keyed by season, rating pool and
// account. The match id guards against counting a match twice, and the encounter counts make
// repeated meetings worth less. save() comes last, once all of this is in memory.
Json error_answer(const std::string& error) { return Json{{"applied", false}, {"error", error}}; }

// Typical League Points of each placement, best first, in a field of two or four.
std::int64_t typical_lp(std::size_t placement_index, std::size_t field) {
    static constexpr std::int64_t DUEL[] = {21, -18};
    static constexpr std::int64_t FOUR[] = {24, 8, -7, -20};
    if (field == 2 && placement_index < 2) return DUEL[placement_index];
    if (field == 4 && placement_index < 4) return FOUR[placement_index];
    // Other field sizes have no typical value, so there only the strength adjustment and a return
    // bonus can move League Points.
    return 0;
}

// The Elo expectation: equal ratings give 0.5, 1600 against 1400 gives about 0.76, and an opponent
// 400 points stronger leaves about 0.09.
double expected_score(double rating, double opponent) { return 1.0 / (1.0 + std::pow(10.0, (opponent - rating) / 400.0)); }

// Takes the meetings before the current match: the first counts in full, the second half, and
// later ones a quarter.
double repeat_factor(std::int64_t meetings) {
    if (meetings <= 0) return 1.0;
    if (meetings == 1) return 0.5;
    return 0.25;
}

}  // namespace

// The last row whose min_lp is reached wins, so DIVISION_THRESHOLDS must be sorted by rising
// min_lp. Points below every row give the first division.
std::string CompetitiveBackendMock::division_for_lp(std::int64_t lp) {
    std::string_view id = DIVISION_THRESHOLDS[0].id;
    for (const Division& row : DIVISION_THRESHOLDS) {
        if (row.min_lp <= lp) id = row.id;
    }
    return std::string(id);
}

// The index serves as the rank when divisions are compared. An unknown id counts as the first row.
std::size_t CompetitiveBackendMock::division_index(std::string_view division_id) {
    for (std::size_t i = 0; i < DIVISION_THRESHOLDS.size(); ++i) {
        if (DIVISION_THRESHOLDS[i].id == division_id) return i;
    }
    return 0;
}

// The key holds the pool and not the mode, so modes with the same pool share one profile. When
// active_season_id changes, lookups miss the old entries and new profiles are started.
std::string CompetitiveBackendMock::_profile_key(const std::string& rating_pool, const std::string& account_id) const {
    return active_season_id + ":" + rating_pool + ":" + account_id;
}

// Puts the smaller id first, so "b" with "a" and "a" with "b" both give "a|b". Encounter counts
// and the challenge checks depend on this.
std::string CompetitiveBackendMock::_pair_key(const std::string& a, const std::string& b) {
    return a < b ? a + "|" + b : b + "|" + a;
}

Json CompetitiveBackendMock::_new_profile(const std::string& account_id, const std::string& mode_id,
                                          const std::string& rating_pool, std::int64_t created_at_unix) const {
    SeasonProfile p;
    p.account_id = account_id;
    p.season_id = active_season_id;
    p.mode_id = mode_id;
    p.rating_pool = rating_pool;
    p.reached_score_at_unix = created_at_unix;
    return p.to_dict();
}

// Looking a profile up also creates it when missing, so callers must have checked the account
// before they come here.
Json& CompetitiveBackendMock::_profile_ref(const std::string& account_id, const std::string& mode_id,
                                           const std::string& rating_pool, std::int64_t created_at_unix) {
    const std::string key = _profile_key(rating_pool, account_id);
    if (Json* held = season_profiles.find(key)) return *held;
    return season_profiles.set(key, _new_profile(account_id, mode_id, rating_pool, created_at_unix));
}

// Not const, since asking for a profile may create it in memory; nothing is saved here. A mode
// without a rating pool yields an empty object.
Json CompetitiveBackendMock::season_profile(const std::string& account_id, const std::string& mode_id) {
    const std::string pool = Dict::get_string(mode_definition(mode_id), "rating_pool");
    if (pool.empty()) return Json::object();
    return _profile_ref(account_id, mode_id, pool, _now());
}

// Works on a copy and leaves the stored profile alone. Days stay 0 for a player with no ranked
// match yet, or when the result is not later than the last one.
SeasonProfile CompetitiveBackendMock::_after_inactivity(const Json& profile, std::int64_t result_time) {
    SeasonProfile p = SeasonProfile::from_dict(profile);
    std::int64_t days = 0;
    if (p.last_ranked_at_unix > 0 && p.last_ranked_at_unix < result_time) {
        days = (result_time - p.last_ranked_at_unix) / PlayerProgression::SECONDS_PER_DAY;
    }
    p.inactivity_days = days;
    if (days > INACTIVITY_GRACE_DAYS) {
        // Counts every week begun after the grace period: 1 to 7 days over give 1 week, and the
        // 8th day starts the second, since 1 + (8 - 1) / 7 is 2.
        const std::int64_t started_weeks = 1 + (days - INACTIVITY_GRACE_DAYS - 1) / 7;
        p.uncertainty = std::min(MAX_UNCERTAINTY,
                                 p.uncertainty + INACTIVITY_UNCERTAINTY_PER_WEEK * static_cast<double>(started_weeks));
    }
    return p;
}

// Drops before_profiles, the full earlier profiles, which stay in the stored record.
Json CompetitiveBackendMock::_public_result(const Json& result) {
    Json out = Json::object();
    if (!result.is_object()) return out;
    for (auto it = result.begin(); it != result.end(); ++it) {
        if (it.key() != "before_profiles") out[it.key()] = it.value();
    }
    return out;
}

// The pair key carries neither season nor pool, so meetings in different ranked modes add to the
// same count.
std::int64_t CompetitiveBackendMock::_encounter_count(const std::string& a, const std::string& b) const {
    return Dict::get_int(_encounter_counts, _pair_key(a, b), 0);
}

Json CompetitiveBackendMock::record_ranked_placement(const std::string& match_id, const std::string& mode_id,
                                                     const std::vector<std::string>& placements) {
    // The -1 selects the current time. Without metadata, factions come from the accounts, upgrade
    // lists stay empty and the duration is 0.
    return record_ranked_placement(match_id, mode_id, placements, -1, Json::object());
}

// Expects the account ids best first. Every refusal happens before the first profile is touched,
// so a rejected call leaves no trace.
Json CompetitiveBackendMock::record_ranked_placement(const std::string& match_id, const std::string& mode_id,
                                                     const std::vector<std::string>& placements,
                                                     std::int64_t completed_at_unix,
                                                     const Json& participant_metadata) {
    // Checked before anything else, so that sending the same match again returns the stored result
    // and does not rate it twice.
    if (const Json* held = _match_results.find(match_id)) {
        return Json{{"applied", false}, {"duplicate", true}, {"result", _public_result(*held)}};
    }
    const Json mode = mode_definition(mode_id);
    if (!Dict::get_bool(mode, "ranked", false)) return error_answer("mode_not_ranked");
    const std::int64_t field_size = Dict::get_int(mode, "player_count", 0);
    if (static_cast<std::int64_t>(placements.size()) != field_size) return error_answer("placement_count_mismatch");
    {
        std::unordered_set<std::string> seen;
        for (const std::string& id : placements) {
            // insert reports false for an id already seen, which catches a player listed twice.
            // Done for the whole list first, because _profile_ref below would create a profile for
            // whatever id it is given.
            if (!_is_account(id) || !seen.insert(id).second) return error_answer("invalid_or_duplicate_participant");
        }
    }
    const std::string pool = Dict::get_string(mode, "rating_pool");
    const std::int64_t result_time = completed_at_unix >= 0 ? completed_at_unix : _now();
    const std::size_t n = placements.size();

    // All players are measured against these copies, so the order of the loop below cannot change
    // anyone's result.
    std::vector<SeasonProfile> before;
    before.reserve(n);
    for (const std::string& id : placements) {
        before.push_back(_after_inactivity(_profile_ref(id, mode_id, pool, result_time), result_time));
    }

    Json changes = Json::array();
    std::vector<SeasonProfile> after(n);
    for (std::size_t i = 0; i < n; ++i) {
        const SeasonProfile& own = before[i];
        // Spreads the places evenly from 1 down to 0: a duel gives 1 and 0, a field of four gives
        // 1, 2/3, 1/3 and 0. The max avoids dividing by zero with a single player.
        const double actual = static_cast<double>(n - 1 - i) / static_cast<double>(std::max<std::size_t>(1, n - 1));
        double expected_sum = 0.0;
        std::int64_t meetings = 0;
        for (std::size_t j = 0; j < n; ++j) {
            if (j == i) continue;
            expected_sum += expected_score(own.hidden_mmr, before[j].hidden_mmr);
            // The opponent met most often sets the factor for the whole match. This match itself
            // is not counted yet.
            meetings = std::max(meetings, _encounter_count(placements[i], placements[j]));
        }
        // The mean over all opponents keeps expected on the same 0 to 1 scale as actual, so their
        // difference can be multiplied by k.
        const double expected = n > 1 ? expected_sum / static_cast<double>(n - 1) : 0.5;
        const bool provisional = own.placement_matches < PLACEMENT_MATCH_COUNT;
        const double k = provisional ? PROVISIONAL_K : SETTLED_K;
        const double factor = repeat_factor(meetings);
        const double mmr_delta = k * (actual - expected) * factor;
        // An even field, with expected at 0.5, adds nothing; the clamp bounds the shift in both
        // directions.
        const std::int64_t adjustment = std::clamp<std::int64_t>(
            Rounding::to_int((expected - 0.5) * STRENGTH_ADJUSTMENT_SCALE), -MAX_STRENGTH_ADJUSTMENT,
            MAX_STRENGTH_ADJUSTMENT);
        // With no adjustment, first of four at a second meeting gets 24 * 0.5 = 12, and last at a
        // third meeting loses 20 * 0.25 = 5. During placement matches a loss costs no League
        // Points, though the hidden rating still falls.
        std::int64_t lp_change = Rounding::to_int(static_cast<double>(typical_lp(i, n) + adjustment) * factor);
        if (provisional && lp_change < 0) lp_change = 0;

        const std::int64_t old_lp = own.league_points;
        std::int64_t bonus = 0;
        // Only a winner who is still below last season's points gets the bonus. It is taken from
        // the change after the repeat factor, and the 1 keeps a zero or negative change from
        // turning it around.
        if (i == 0 && own.return_boost_remaining > 0 && own.previous_season_lp > old_lp) {
            bonus = std::clamp<std::int64_t>(
                Rounding::to_int(static_cast<double>(std::max<std::int64_t>(1, lp_change)) * RETURN_BOOST_FACTOR),
                MIN_RETURN_BOOST, MAX_RETURN_BOOST);
            lp_change += bonus;
        }
        const std::string division_before = division_for_lp(old_lp);
        std::int64_t new_lp = std::max<std::int64_t>(0, old_lp + lp_change);
        // A settled player cannot drop out of a division up to and including diamond: 5 points
        // above its threshold, a loss of 18 takes only 5. Above diamond the floor is 0, so
        // demotion is possible.
        if (!provisional && lp_change < 0) {
            const std::size_t held = division_index(division_before);
            const std::int64_t floor = held <= division_index("diamond") ? DIVISION_THRESHOLDS[held].min_lp : 0;
            new_lp = std::max(new_lp, floor);
        }

        SeasonProfile p = own;
        p.hidden_mmr = own.hidden_mmr + mmr_delta;
        // own already includes the growth from inactivity, so this is where that growth reaches
        // the stored profile, less the decay for having played.
        p.uncertainty = std::max(MIN_UNCERTAINTY, own.uncertainty * UNCERTAINTY_DECAY);
        p.league_points = new_lp;
        p.peak_league_points = std::max(own.peak_league_points, new_lp);
        p.placement_matches = own.placement_matches + 1;
        // Each ranked match uses up one boost, whether or not it was won.
        p.return_boost_remaining = std::max<std::int64_t>(0, own.return_boost_remaining - 1);
        p.last_ranked_at_unix = result_time;
        if (i == 0) {
            p.wins = own.wins + 1;
            p.win_streak = own.win_streak + 1;
            p.best_win_streak = std::max(own.best_win_streak, p.win_streak);
            for (std::size_t j = 1; j < n; ++j) p.highest_defeated_mmr = std::max(p.highest_defeated_mmr, before[j].hidden_mmr);
        } else if (i + 1 == n) {
            p.losses = own.losses + 1;
            p.win_streak = 0;
        } else {
            // Places between first and last, second and third of four, count as draws and still
            // end a win streak.
            p.draws = own.draws + 1;
            p.win_streak = 0;
        }
        const std::string division_after = division_for_lp(new_lp);
        p.division = division_after;
        if (division_index(division_after) > division_index(own.peak_division)) p.peak_division = division_after;
        // Keeps the earlier time when the points stay equal, for example after a loss at 0.
        if (new_lp != old_lp) p.reached_score_at_unix = result_time;
        after[i] = std::move(p);

        Json row = Json::object();
        row["account_id"] = placements[i];
        row["placement"] = static_cast<std::int64_t>(i + 1);
        row["actual"] = actual;
        row["expected"] = expected;
        row["mmr_delta"] = mmr_delta;
        // The change after the floors, which can be smaller than the computed lp_change.
        row["lp_delta"] = new_lp - old_lp;
        row["lp_after"] = new_lp;
        row["division_before"] = division_before;
        row["division_after"] = division_after;
        row["provisional"] = provisional;
        row["repeat_factor"] = factor;
        row["return_boost_bonus"] = bonus;
        row["inactivity_days"] = own.inactivity_days.value_or(0);
        changes.push_back(std::move(row));
    }
    // Written only after every player's change is known. The pair counts follow for the same
    // reason: raised earlier, they would make a first meeting look like a repeat. A match of four
    // adds one to six pairs.
    for (std::size_t i = 0; i < n; ++i) season_profiles.set(_profile_key(pool, placements[i]), after[i].to_dict());
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = i + 1; j < n; ++j) {
            const std::string key = _pair_key(placements[i], placements[j]);
            _encounter_counts[key] = Dict::get_int(_encounter_counts, key, 0) + 1;
        }
    }
    _update_rivals_from_verified_result(placements, mode_id, result_time);
    _ranked_result_sequence += 1;

    const std::vector<std::string> ranked_races = ContentCatalog::ranked_race_ids();
    const Json& given = Dict::get_object(participant_metadata, "participants");
    Json snapshots = Json::object();
    Json before_profiles = Json::object();
    for (std::size_t i = 0; i < n; ++i) {
        const std::string& id = placements[i];
        const Json& meta = Dict::get_object(given, id);
        std::string faction = Dict::get_string(meta, "faction_id");
        // A faction that is missing or not a string falls back to the account's. The dereference
        // relies on the participant check at the top.
        if (!Dict::has(meta, "faction_id") || !Dict::find(meta, "faction_id")->is_string()) {
            faction = Dict::get_string(*_account(id), "faction_id", "human");
        }
        faction = PlainText::lower_ascii(faction);
        // Compared after lowering the case, so "Human" is accepted; a race outside the ranked list
        // is recorded as human.
        if (std::find(ranked_races.begin(), ranked_races.end(), faction) == ranked_races.end()) faction = "human";
        Json upgrades = Json::array();
        std::vector<std::string> kept;
        for (const std::string& upgrade : Dict::get_string_list(meta, "upgrade_ids")) {
            const bool catalogued = std::find(UpgradeCatalog::IDS.begin(), UpgradeCatalog::IDS.end(), upgrade) !=
                                    UpgradeCatalog::IDS.end();
            // Skips unknown upgrades and repeats but keeps the given order: with a and b in the
            // catalogue, the list a, x, a, b is stored as a, b.
            if (!catalogued || std::find(kept.begin(), kept.end(), upgrade) != kept.end()) continue;
            kept.push_back(upgrade);
            upgrades.push_back(upgrade);
        }
        snapshots[id] = Json{{"faction_id", faction}, {"upgrade_ids", upgrades}};
        before_profiles[id] = before[i].to_dict();
    }
    Json placement_list = Json::array();
    for (const std::string& id : placements) placement_list.push_back(id);

    Json result = Json::object();
    result["match_id"] = match_id;
    result["season_id"] = active_season_id;
    result["mode_id"] = mode_id;
    result["rating_pool"] = pool;
    result["placements"] = placement_list;
    result["changes"] = changes;
    result["before_profiles"] = before_profiles;
    result["participant_snapshots"] = snapshots;
    result["duration_ticks"] = std::max<std::int64_t>(0, Dict::get_int(participant_metadata, "duration_ticks", 0));
    result["result_sequence"] = _ranked_result_sequence;
    result["voided"] = false;
    result["created_at_unix"] = result_time;
    // result has been moved from, so the answer is built from the stored record. If save() fails,
    // the match still counts in memory, and sending it again is reported as a duplicate.
    const Json& stored = _match_results.set(match_id, std::move(result));
    const bool saved = save();
    return Json{{"applied", true}, {"saved", saved}, {"result", _public_result(stored)}};
}

}  // namespace qv
