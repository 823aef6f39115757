// The level curve, the season clock, the coin spend, rested orders and the
// open offline match with what it pays.
#include "meta/profile/player_progression.hpp"

#include <algorithm>

#include "core/dict.hpp"
#include "core/plain_text.hpp"
#include "core/saturating.hpp"

namespace qv {

// Whole division: 86399 is still day 0 and 86400 starts day 1.
std::int64_t PlayerProgression::day_index(std::int64_t unix_seconds) {
    return unix_seconds / SECONDS_PER_DAY;
}

// Closed form of the summed steps from xp_to_next_level: levels 1, 2 and 3 need 0, 50 and 120 XP,
// and the steps between them are 50 and 70. Change both formulas together or the totals and the
// steps will disagree.
std::int64_t PlayerProgression::total_xp_for_level(std::int64_t level) {
    const std::int64_t l = level < 1 ? 1 : level;
    return 10 * (l - 1) * (l + 3);
}

std::int64_t PlayerProgression::xp_to_next_level(std::int64_t level) {
    const std::int64_t l = level < 1 ? 1 : level;
    return 20 * l + 30;
}

// Climbs from level 1 while the next total is reached, so 119 XP is level 2 and 120 is level 3.
// Negative XP counts as 0, and the cap bounds the loop.
int PlayerProgression::level_for_total_xp(std::int64_t total_xp) {
    const std::int64_t xp = total_xp < 0 ? 0 : total_xp;
    int level = 1;
    while (level < MAX_COMMAND_LEVEL && xp >= total_xp_for_level(level + 1)) {
        ++level;
    }
    return level;
}

int PlayerProgression::command_level() const { return level_for_total_xp(_command_xp); }

int PlayerProgression::season_week_index(std::int64_t unix_seconds) {
    const std::int64_t day = day_index(_time_or_now(unix_seconds));
    // A negative start means the season has no start day yet, so the first query fixes it. This is
    // why the method is not const; it does not save the change itself.
    if (_season_start_day_index < 0) _season_start_day_index = day;
    // Days 0 to 6 are week 0 and day 7 begins week 1. The clamp keeps a day before the start in
    // week 0 and a day after the fourth week in week 3.
    return static_cast<int>(
        std::clamp<std::int64_t>((day - _season_start_day_index) / DAYS_PER_SEASON_WEEK, 0, SEASON_WEEK_COUNT - 1));
}

// Counts completed levels from 0: 124 XP is level 0, 125 is level 1, and 3750 or more stays at 30.
int PlayerProgression::season_level() const {
    return static_cast<int>(std::clamp<std::int64_t>(_season_xp / SEASON_XP_PER_LEVEL, 0, SEASON_LEVEL_COUNT));
}

Json PlayerProgression::_apply_coin_spend(const std::string& transaction_id, std::int64_t amount_in,
                                          const std::string& reason, const Json& metadata) {
    const std::string id = PlainText::trimmed(transaction_id);
    const std::int64_t amount = amount_in < 0 ? 0 : amount_in;
    if (id.empty() || amount == 0) return {{"applied", false}, {"error", "invalid_coin_spend"}};
    // Tested before the balance, so repeating a spend that already went through reports a
    // duplicate even if the remaining coins would no longer cover it. Spends share this index with
    // rewards, so an id used by one cannot be reused by the other.
    if (_applied_rewards.count(id) > 0) {
        return {{"applied", false}, {"duplicate", true}, {"error", "coin_spend_already_applied"}};
    }
    if (_coins < amount) return {{"applied", false}, {"error", "not_enough_coins"}, {"coin_cost", amount}};
    _coins -= amount;
    _index_entry(_journal_entry(id, reason, 0, -amount, 0, 0, 0, Json::array(), metadata, _season_id));
    return {{"applied", true}, {"coins_spent", amount}, {"coins_total", _coins}, {"transaction_id", id}};
}

bool PlayerProgression::refresh_rested_orders(bool persist, std::int64_t unix_seconds) {
    const std::int64_t day = day_index(_time_or_now(unix_seconds));
    // A negative last day means no refresh has happened yet: the profile starts with at least one
    // order instead of being paid for days since the epoch.
    if (_last_rested_day_index < 0) {
        _last_rested_day_index = day;
        _rested_orders = std::max<std::int64_t>(_rested_orders, 1);
    } else if (day <= _last_rested_day_index) {
        // The same day, or a clock set back, adds nothing and keeps the later day, so moving the
        // clock back and forth cannot earn the same days twice.
        return false;
    } else {
        // Measured before adding, so a very old last day cannot overflow.
        const std::int64_t away = day - _last_rested_day_index;
        // With 1 order left, one day away gives 2, and ten days give min(3, 1 + 3) = 3.
        _rested_orders = std::min<std::int64_t>(MAX_RESTED_ORDERS, _rested_orders + std::min<std::int64_t>(away, MAX_RESTED_ORDERS));
        _last_rested_day_index = day;
    }
    if (persist) save();
    return true;
}

// Replaces any match already open, whose id can then no longer be completed; ensure_active_match
// is the call that keeps it. The start time is written last and overrides one supplied by the
// caller.
std::string PlayerProgression::begin_match(const Json& metadata) {
    _active_match_id = _new_id("match");
    _active_match_metadata = metadata.is_object() ? metadata : Json::object();
    _active_match_metadata["started_at_unix"] = _now();
    save();
    return _active_match_id;
}

std::string PlayerProgression::ensure_active_match(const Json& metadata) {
    if (!_active_match_id.empty()) return _active_match_id;
    return begin_match(metadata);
}

Json PlayerProgression::complete_active_match(bool human_won, const Json& metadata) {
    if (_active_match_id.empty()) {
        return {{"applied", false},
                {"duplicate", false},
                {"error", "missing_active_match"},
                {"command_xp_total", _command_xp},
                {"coins_total", _coins},
                {"matches_completed", _matches_completed},
                {"wins", _wins}};
    }
    // Both refreshes run before the rested count is read and before missions advance, so a new
    // day's order can serve this win. They do not persist, leaving the single save at the end.
    refresh_rested_orders(false);
    refresh_daily_content(false);
    Json match_metadata = _active_match_metadata.is_object() ? _active_match_metadata : Json::object();
    if (metadata.is_object()) {
        // Values given at completion replace those from the start of the match, and the "won" set
        // below replaces either.
        for (auto it = metadata.begin(); it != metadata.end(); ++it) match_metadata[it.key()] = it.value();
    }
    match_metadata["won"] = human_won;
    const bool rested = human_won && _rested_orders >= 1;
    std::int64_t xp = human_won ? WIN_COMMAND_XP : LOSS_COMMAND_XP;
    std::int64_t coins = human_won ? WIN_COINS : LOSS_COINS;
    std::int64_t season_xp = MATCH_SEASON_XP;
    const std::int64_t today = _today();
    // A win or a loss can be the day's first battle. Strictly later is required, so a clock set
    // back earns no second bonus.
    const bool first_battle = today > _last_first_battle_day_index;
    if (first_battle) {
        season_xp += FIRST_BATTLE_SEASON_XP;
        match_metadata["first_battle_season_xp"] = FIRST_BATTLE_SEASON_XP;
    }
    if (rested) {
        xp += RESTED_WIN_BONUS_XP;
        coins += RESTED_WIN_BONUS_COINS;
        match_metadata["rested_order_bonus_xp"] = RESTED_WIN_BONUS_XP;
        match_metadata["rested_order_bonus_coins"] = RESTED_WIN_BONUS_COINS;
    }
    // The id is derived from the match, so the same match cannot be paid twice. A rested win in
    // the day's first battle asks for 50 command XP, 37 coins and 50 season XP.
    Json result = _apply_reward("offline_match:" + _active_match_id, xp, coins, "offline_match_completed",
                                match_metadata, season_xp);
    const bool applied = Dict::get_bool(result, "applied", false);
    // Counters, the first-battle day, the rested order and mission progress move only with a
    // credit that was applied, so a refused one uses up no bonus.
    if (applied) {
        _matches_completed = Saturating::add(_matches_completed, 1);
        if (first_battle) _last_first_battle_day_index = today;
        // The match count is raised first, so the cap already includes this match and wins never
        // exceed matches completed.
        if (human_won) _wins = std::min(_matches_completed, Saturating::add(_wins, 1));
        if (rested) _rested_orders = std::max<std::int64_t>(0, _rested_orders - 1);
        result["missions_advanced"] = _record_daily_progress(human_won, match_metadata);
        result["weekly_missions_advanced"] = _record_weekly_progress(human_won, match_metadata, today);
    }
    // The match closes even when the reward was refused, so a second call answers
    // missing_active_match. Clearing before the save keeps a finished match from being stored as
    // open.
    _active_match_id.clear();
    _active_match_metadata = Json::object();
    result["saved"] = save();
    result["matches_completed"] = _matches_completed;
    result["wins"] = _wins;
    result["rested_order_consumed"] = rested && applied;
    result["rested_orders_remaining"] = _rested_orders;
    result["first_battle_bonus"] = first_battle && applied;
    result["season_level"] = season_level();
    return result;
}

}  // namespace qv

