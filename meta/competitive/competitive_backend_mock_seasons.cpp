// Season life: rollover with archive, recaps, badges and the soft reset of
// every profile; the recap history and badge equipping; the operator's void
// of the latest ranked result of its participants.
#include <algorithm>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "core/dict.hpp"
#include "core/plain_text.hpp"
#include "core/rounding.hpp"
#include "meta/competitive/competitive_backend_mock.hpp"

namespace qv {

namespace {

Json error_answer(const std::string& error) { return Json{{"applied", false}, {"error", error}}; }

// Makes a season id fit for use inside a badge id by trimming it, turning each listed character
// into an underscore and lowering the case. " S:2/A " becomes "s_2_a".
std::string file_safe_season(const std::string& season_id) {
    std::string out = PlainText::trimmed(season_id);
    for (char& c : out) {
        switch (c) {
            case ':': case '/': case '\\': case '?': case '*': case '"': case '|': case '%': case '<': case '>':
                c = '_';
                break;
            default:
                break;
        }
    }
    return PlainText::lower_ascii(out);
}

// The key with the strictly highest count, the first in ascending order on a tie.
std::string most_used(const std::map<std::string, std::int64_t>& counts) {
    std::string best;
    // Starting from zero means an empty map gives an empty string, which the recap takes as the
    // sign to fall back on the account's own faction.
    std::int64_t best_count = 0;
    for (const auto& [key, count] : counts) {
        if (count > best_count) {
            best = key;
            best_count = count;
        }
    }
    return best;
}

// What one account did in the season, gathered from its results. best_duration belongs to the
// trial that set best_score; it is not the shortest or longest time on its own.
struct IdentityFigures {
    std::map<std::string, std::int64_t> factions;
    std::map<std::string, std::int64_t> upgrades;
    std::int64_t best_score = 0;
    std::int64_t best_duration = 0;
};

}  // namespace

// Points up to the anchor are kept whole and only the part above it is scaled. With an anchor of
// 1000 and a factor of 0.5, 1600 becomes 1300 and 900 stays 900. A negative value is raised to 0
// first.
std::int64_t CompetitiveBackendMock::soft_reset_lp(std::int64_t old_lp) {
    const std::int64_t anchor = DIVISION_THRESHOLDS[SOFT_RESET_ANCHOR_ROW].min_lp;
    const std::int64_t lp = std::max<std::int64_t>(0, old_lp);
    if (lp <= anchor) return lp;
    return anchor + Rounding::to_int(static_cast<double>(lp - anchor) * SOFT_RESET_FACTOR);
}

// Builds one recap per account and returns them keyed by account id, without storing anything. It
// keeps pointers into the profiles passed in, so that vector must stay unchanged while this runs.
Json CompetitiveBackendMock::_season_recaps_for(const std::string& season_id, std::int64_t closed_at,
                                                const std::vector<RecordMap::Entry>& profiles) const {
    // Accounts in the order their first profile is held, each with its profiles.
    std::vector<std::string> order;
    // An unordered map has no dependable order of its own, which is why the separate list of ids
    // is kept.
    std::unordered_map<std::string, std::vector<const Json*>> by_account;
    std::vector<const Json*> rank_rows;
    for (const auto& [key, profile] : profiles) {
        const std::string account = Dict::get_string(profile, "account_id");
        if (account.empty() || !_is_account(account)) continue;
        // "fresh" is true only the first time an account is met, so each id enters the list once
        // however many modes it played.
        auto [it, fresh] = by_account.try_emplace(account);
        if (fresh) order.push_back(account);
        it->second.push_back(&profile);
        if (Dict::get_string(profile, "mode_id") == DUEL_MODE_ID) rank_rows.push_back(&profile);
    }
    // On equal points, whoever reached them earlier ranks higher: 1200 reached at time 40 comes
    // before 1200 reached at time 50.
    std::stable_sort(rank_rows.begin(), rank_rows.end(), [](const Json* a, const Json* b) {
        const std::int64_t lp_a = Dict::get_int(*a, "league_points", 0);
        const std::int64_t lp_b = Dict::get_int(*b, "league_points", 0);
        if (lp_a != lp_b) return lp_a > lp_b;
        return Dict::get_int(*a, "reached_score_at_unix", 0) < Dict::get_int(*b, "reached_score_at_unix", 0);
    });
    std::unordered_map<std::string, std::int64_t> global_rank;
    for (std::size_t i = 0; i < rank_rows.size(); ++i) {
        // Ranks start at 1. try_emplace keeps the first entry, so an account with more than one
        // duel row would get its best rank.
        global_rank.try_emplace(Dict::get_string(*rank_rows[i], "account_id"), static_cast<std::int64_t>(i + 1));
    }

    // One walk of the season's results gathers every account's figures.
    std::unordered_map<std::string, IdentityFigures> figures;
    for (const auto& [id, result] : _match_results.entries()) {
        if (Dict::get_bool(result, "voided", false)) continue;
        // A result stored without a season id is counted under SEASON_ID.
        if (Dict::get_string(result, "season_id", SEASON_ID) != season_id) continue;
        // Trial records feed only the best score and its duration. They hold no participant
        // snapshots, so the faction and upgrade counting below is for match results.
        if (Dict::get_string(result, "kind") == "commander_trial_receipt") {
            const std::string account = Dict::get_string(result, "account_id");
            if (!Dict::get_bool(Dict::get_object(result, "acknowledgement"), "accepted", false)) continue;
            IdentityFigures& f = figures[account];
            const std::int64_t score = Dict::get_int(result, "score_total", 0);
            // On an equal score the trial met first keeps its duration. A score of 0 never passes,
            // so both figures then stay 0.
            if (score > f.best_score) {
                f.best_score = score;
                f.best_duration = Dict::get_int(result, "duration_ticks", 0);
            }
            continue;
        }
        const Json& snapshots = Dict::get_object(result, "participant_snapshots");
        for (auto it = snapshots.begin(); it != snapshots.end(); ++it) {
            // operator[] starts an account's figures empty on first sight. An account whose
            // results hold no faction keeps an empty count and is handled by the fallback further
            // down.
            IdentityFigures& f = figures[it.key()];
            const std::string faction = Dict::get_string(it.value(), "faction_id");
            if (!faction.empty()) f.factions[faction] += 1;
            for (const std::string& upgrade : Dict::get_string_list(it.value(), "upgrade_ids")) f.upgrades[upgrade] += 1;
        }
    }

    Json recaps = Json::object();
    for (const std::string& account_id : order) {
        const std::vector<const Json*>& held = by_account[account_id];
        // The duel profile supplies the headline figures. An account that never played duels falls
        // back on the first profile it holds, while mode_summaries still covers all of them.
        const Json* primary = held.front();
        for (const Json* profile : held) {
            if (Dict::get_string(*profile, "mode_id") == DUEL_MODE_ID) {
                primary = profile;
                break;
            }
        }
        Json summaries = Json::array();
        for (const Json* held_profile : held) {
            const SeasonProfile profile = SeasonProfile::from_dict(*held_profile);
            Json summary = Json::object();
            summary["mode_id"] = profile.mode_id;
            summary["final_league_points"] = profile.league_points;
            // The stored peak can lag behind the final points, as _credit_trial_receipt raises
            // league_points without touching peak_league_points. The larger of the two is
            // therefore reported.
            summary["peak_league_points"] = std::max(profile.league_points, profile.peak_league_points);
            summary["final_division"] = profile.division;
            summary["peak_division"] = profile.peak_division;
            summary["matches"] = profile.matches();
            summary["wins"] = profile.wins;
            summaries.push_back(std::move(summary));
        }
        const SeasonProfile p = SeasonProfile::from_dict(*primary);
        const IdentityFigures f = figures.count(account_id) > 0 ? figures.at(account_id) : IdentityFigures{};
        std::string faction = most_used(f.factions);
        // The account pointer is used without a null test because only ids that passed _is_account
        // entered the list.
        if (faction.empty()) faction = Dict::get_string(*_account(account_id), "faction_id", "human");

        Json recap = Json::object();
        recap["schema"] = SEASON_RECAP_SCHEMA;
        recap["season_id"] = season_id;
        recap["closed_at_unix"] = closed_at;
        recap["peak_division"] = p.peak_division;
        recap["peak_league_points"] = std::max(p.peak_league_points, p.league_points);
        recap["final_division"] = p.division;
        recap["final_league_points"] = p.league_points;
        // A rank of 0 means that the account had no duel profile this season.
        recap["global_rank"] = global_rank.count(account_id) > 0 ? global_rank.at(account_id) : 0;
        recap["matches"] = p.matches();
        recap["wins"] = p.wins;
        recap["best_win_streak"] = p.best_win_streak;
        recap["highest_defeated_mmr"] = Rounding::to_int(p.highest_defeated_mmr);
        recap["favorite_faction_id"] = faction;
        recap["most_used_upgrade_id"] = most_used(f.upgrades);
        recap["best_trial_score"] = f.best_score;
        recap["best_trial_duration_ticks"] = f.best_duration;
        // The badge depends on the season and the peak division, not on the account: season "S:2"
        // with peak "recruit" gives "season_badge_s_2_recruit" to everyone who peaked there.
        recap["earned_badge_id"] = "season_badge_" + file_safe_season(season_id) + "_" + p.peak_division;
        recap["mode_summaries"] = summaries;
        recaps[account_id] = std::move(recap);
    }
    return recaps;
}

// Closes the active season and opens the next. The order matters: recaps, archive and badges are
// made while active_season_id still names the closing season, and only then are the id switched
// and the profiles rebuilt.
Json CompetitiveBackendMock::rollover_season(const std::string& new_season_id, const std::string& action_id,
                                             std::int64_t server_unix_time) {
    const std::string season = PlainText::trimmed(new_season_id);
    const std::string action = PlainText::trimmed(action_id);
    if (season.empty() || action.empty()) return error_answer("season_and_action_id_required");
    // This comes before the test for an active season. After a success the new season is the
    // active one, so a repeated request would otherwise get an error instead of the rollover it
    // already made.
    if (const Json* held = Dict::find(_season_rollovers, action)) {
        return Json{{"applied", false}, {"duplicate", true}, {"rollover", *held}};
    }
    if (season == active_season_id) return error_answer("season_already_active");
    // A negative time asks for the backend's own clock. Zero is taken as a given time.
    const std::int64_t at = server_unix_time >= 0 ? server_unix_time : _now();

    // A real copy is needed, since season_profiles is cleared below and refilled from these
    // entries.
    const std::vector<RecordMap::Entry> closing = season_profiles.entries();
    const Json recaps = _season_recaps_for(active_season_id, at, closing);
    Json archive = Json::object();
    archive["season_id"] = active_season_id;
    archive["closed_at_unix"] = at;
    archive["profiles"] = season_profiles.to_json();
    archive["recaps"] = recaps;
    season_archive[active_season_id] = std::move(archive);

    // Ownership as the ledger stands, so that granting the badges of every
    // account does not walk the ledger once per account.
    std::unordered_set<std::string> owned;
    for (const Json& row : _entitlement_ledger) {
        // The line break keeps the two parts apart, so that "ab" with "c" and "a" with "bc" do not
        // become the same key.
        owned.insert(Dict::get_string(row, "account_id") + '\n' + Dict::get_string(row, "item_id"));
    }
    for (auto it = recaps.begin(); it != recaps.end(); ++it) {
        const std::string& account_id = it.key();
        const Json& recap = it.value();
        Json history = Json::array();
        bool replaced = false;
        for (const Json& old : Dict::get_array(_season_recaps, account_id)) {
            // A recap already held for this season is replaced in its place, so the history does
            // not show the season twice.
            if (Dict::get_string(old, "season_id") == active_season_id) {
                history.push_back(recap);
                replaced = true;
            } else {
                history.push_back(old);
            }
        }
        if (!replaced) history.push_back(recap);
        std::stable_sort(history.begin(), history.end(), [](const Json& a, const Json& b) {
            return Dict::get_int(a, "closed_at_unix", 0) > Dict::get_int(b, "closed_at_unix", 0);
        });
        _season_recaps[account_id] = std::move(history);

        const std::string badge = Dict::get_string(recap, "earned_badge_id");
        // Built from the season and the account alone, so granting the same season's badge again
        // yields the same id and is stopped by the index.
        const std::string transaction = "season_recap:" + active_season_id + ":" + account_id;
        // Skips only the grant. The recap has been stored by now, so the history is up to date
        // even when the badge is already owned.
        if (badge.empty() || _entitlement_index.count(transaction) > 0 || owned.count(account_id + '\n' + badge) > 0) {
            continue;
        }
        Json record = Json::object();
        record["transaction_id"] = transaction;
        record["account_id"] = account_id;
        record["item_id"] = badge;
        record["acquired_at_unix"] = at;
        record["source"] = "season_recap";
        record["action"] = "grant";
        // The size before the push is the position the new row will take: with 4 rows held, the
        // index stores 4. Swapping these two lines would point one row too far.
        _entitlement_index[transaction] = _entitlement_ledger.size();
        _entitlement_ledger.push_back(std::move(record));
        owned.insert(account_id + '\n' + badge);
    }

    // Kept for the rollover record, because the next line overwrites the id.
    const std::string closed_season = active_season_id;
    active_season_id = season;
    season_profiles.clear();
    for (const auto& [key, old] : closing) {
        const std::string account = Dict::get_string(old, "account_id");
        const std::string pool = Dict::get_string(old, "rating_pool");
        // Profiles without an account or a pool cannot be given a new key and are dropped, so
        // profile_count may be lower than the number that was closed.
        if (account.empty() || pool.empty()) continue;
        const SeasonProfile closed = SeasonProfile::from_dict(old);
        const std::int64_t reset_lp = soft_reset_lp(closed.league_points);
        // Starts from a copy, so whatever is not set below carries over into the new season. The
        // untouched "closed" stays the source for old values, as p is overwritten step by step.
        SeasonProfile p = closed;
        p.season_id = season;
        p.league_points = reset_lp;
        p.peak_league_points = reset_lp;
        // Division and both peaks are derived from the reset points, so the new season starts with
        // figures that agree with each other.
        p.division = division_for_lp(reset_lp);
        p.peak_division = p.division;
        // Pulls the hidden rating towards the default from either side. With a default of 1000 and
        // a share of 0.5 kept, 1400 becomes 1200 and 800 becomes 900.
        p.hidden_mmr = DEFAULT_MMR + (closed.hidden_mmr - DEFAULT_MMR) * MMR_RESET_KEEP;
        p.uncertainty = std::clamp(closed.uncertainty * UNCERTAINTY_RESET_FACTOR, RESET_UNCERTAINTY_MIN, MAX_UNCERTAINTY);
        p.placement_matches = 0;
        p.wins = 0;
        p.losses = 0;
        p.draws = 0;
        p.win_streak = 0;
        p.best_win_streak = 0;
        p.last_ranked_at_unix = 0;
        p.highest_defeated_mmr = 0.0;
        // All profiles get the same time, so those with equal points after the reset start level
        // in the ranking tie-break.
        p.reached_score_at_unix = at;
        // Must read the closed profile, since p.placement_matches has just been set to 0. A player
        // with fewer than RETURN_BOOST_MATCHES placement matches gets no boost at all, not a
        // partial one.
        p.return_boost_remaining = closed.placement_matches >= RETURN_BOOST_MATCHES ? RETURN_BOOST_MATCHES : 0;
        p.previous_season_lp = closed.league_points;
        p.previous_peak_division = closed.peak_division;
        p.inactivity_days.reset();
        season_profiles.set(season + ":" + pool + ":" + account, p.to_dict());
    }
    // The counts belong to the season that just closed. void_latest_ranked_match refuses closed
    // seasons, so it will not need them again.
    _encounter_counts = Json::object();

    Json rollover = Json::object();
    rollover["action_id"] = action;
    rollover["from_season_id"] = closed_season;
    rollover["to_season_id"] = season;
    rollover["profile_count"] = static_cast<std::int64_t>(season_profiles.size());
    rollover["created_at_unix"] = at;
    // Stored under the action id, which is what lets a repeated request be answered at the top.
    _season_rollovers[action] = rollover;
    const bool saved = save();
    return Json{{"applied", true}, {"saved", saved}, {"rollover", rollover}};
}

Json CompetitiveBackendMock::season_recap_history(const std::string& account_id) const {
    if (!_is_account(account_id)) return Json::array();
    const Json& history = Dict::get_array(_season_recaps, account_id);
    return history.is_array() ? history : Json::array();
}

// The badge must appear in one of the account's recaps and also be owned by the ledger. Either one
// alone is not enough, so an owned item that is no season badge cannot be equipped here.
Json CompetitiveBackendMock::equip_season_badge(const std::string& account_id, const std::string& badge_id) {
    if (!_is_account(account_id)) return error_answer("unknown_account");
    const std::string badge = PlainText::trimmed(badge_id);
    bool earned = false;
    for (const Json& recap : Dict::get_array(_season_recaps, account_id)) {
        if (Dict::get_string(recap, "earned_badge_id") == badge) earned = true;
    }
    if (badge.empty() || !earned || !_owns(account_id, badge)) return error_answer("season_badge_not_owned");
    _accounts[account_id]["equipped_season_badge_id"] = badge;
    const bool saved = save();
    return Json{{"applied", true}, {"saved", saved}, {"badge_id", badge}};
}

// Undoes a result by putting back the profiles saved before it, not by reversing the rating sums.
// That is right only while no later result builds on those profiles, which is what the checks
// ahead of the first write make sure of.
Json CompetitiveBackendMock::void_latest_ranked_match(const std::string& match_id, const std::string& action_id,
                                                      const std::string& reason) {
    const std::string action_key = PlainText::trimmed(action_id);
    if (action_key.empty()) return error_answer("missing_admin_action_id");
    if (const Json* held = Dict::find(_admin_actions, action_key)) {
        return Json{{"applied", false}, {"duplicate", true}, {"action", *held}};
    }
    // Points at the stored record, which is edited in place further down, and "before" refers into
    // it too. No result may be added to or removed from the map in between.
    Json* result = _match_results.find(match_id);
    if (result == nullptr) return error_answer("unknown_match");
    const std::string pool = Dict::get_string(*result, "rating_pool");
    if (pool.empty()) return error_answer("match_is_not_ranked");
    // A closed season's profiles have been archived and replaced by reset ones, so an old snapshot
    // must not be written over them.
    if (Dict::get_string(*result, "season_id", SEASON_ID) != active_season_id) {
        return error_answer("cannot_void_closed_season_use_rebuild");
    }
    if (Dict::get_bool(*result, "voided", false)) return error_answer("match_already_voided");
    const std::vector<std::string> placements = Dict::get_string_list(*result, "placements");
    const Json& before = Dict::get_object(*result, "before_profiles");
    // Every participant needs a snapshot. All are checked before anything is written, so a refusal
    // leaves the profiles as they were.
    if (before.size() != placements.size()) return error_answer("requires_season_rebuild_missing_snapshot");
    for (const std::string& id : placements) {
        const Json* snapshot = Dict::find(before, id);
        if (snapshot == nullptr || !snapshot->is_object()) {
            return error_answer("requires_season_rebuild_missing_snapshot");
        }
    }
    const std::int64_t sequence = Dict::get_int(*result, "result_sequence", 0);
    for (const auto& [other_id, other] : _match_results.entries()) {
        if (other_id == match_id || Dict::get_bool(other, "voided", false)) continue;
        // Only later results of the same pool matter, as the other pools' profiles are not
        // restored. Voided ones are passed over, so results can be undone from the newest
        // backwards: if 7 and 9 share a player, voiding 9 clears the way for 7.
        if (Dict::get_string(other, "rating_pool") != pool || Dict::get_int(other, "result_sequence", 0) <= sequence) {
            continue;
        }
        for (const std::string& later : Dict::get_string_list(other, "placements")) {
            if (std::find(placements.begin(), placements.end(), later) != placements.end()) {
                return Json{{"applied", false},
                            {"error", "requires_season_rebuild_later_match_exists"},
                            {"later_match_id", other_id}};
            }
        }
    }

    // Replaces each profile as a whole, so points, rating, streaks and counters go back together.
    for (const std::string& id : placements) season_profiles.set(_profile_key(pool, id), before[id]);
    for (std::size_t i = 0; i < placements.size(); ++i) {
        for (std::size_t j = i + 1; j < placements.size(); ++j) {
            const std::string key = _pair_key(placements[i], placements[j]);
            // Takes back one meeting for each pair. A count that falls to 0, or was missing, is
            // erased instead of being stored as zero or less.
            const std::int64_t left = Dict::get_int(_encounter_counts, key, 0) - 1;
            if (left > 0) {
                _encounter_counts[key] = left;
            } else {
                _encounter_counts.erase(key);
            }
        }
    }
    // Trimmed before cutting, so leading spaces do not use up the length allowed.
    const std::string why = PlainText::cut_chars(PlainText::trimmed(reason), VOID_REASON_CHARS);
    (*result)["voided"] = true;
    (*result)["void_action_id"] = action_key;
    (*result)["void_reason"] = why;
    Json placement_list = Json::array();
    for (const std::string& id : placements) placement_list.push_back(id);
    Json action = Json::object();
    action["action_id"] = action_key;
    action["kind"] = "void_latest_ranked_match";
    action["match_id"] = match_id;
    action["reason"] = why;
    action["participant_ids"] = placement_list;
    action["created_at_unix"] = _now();
    // Recorded only once the void has been carried out. A refused request leaves its action id
    // free to be used again.
    _admin_actions[action_key] = action;
    const bool saved = save();
    return Json{{"applied", true}, {"saved", saved}, {"action", action}};
}

}  // namespace qv
