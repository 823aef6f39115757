// The one flat view of the profile that the screens see.
#include <algorithm>

#include "core/dict.hpp"
#include "meta/profile/player_progression.hpp"

namespace qv {

// Not const, because the first call may set the season's start day.
Json PlayerProgression::snapshot() {
    const std::int64_t today = _today();
    // A negative start day means none has been set, and today becomes day zero of the season. This
    // must come before the day arithmetic below, and nothing is saved at this point.
    if (_season_start_day_index < 0) _season_start_day_index = today;
    const std::int64_t duration = std::int64_t{SEASON_WEEK_COUNT} * DAYS_PER_SEASON_WEEK;
    // A clock set back before the start counts as zero days elapsed, and a season past its end as
    // zero days left. With start day 100 and today 110, ten days are taken off the duration.
    const std::int64_t days_since = std::max<std::int64_t>(0, today - _season_start_day_index);
    const std::int64_t days_remaining = std::max<std::int64_t>(0, duration - days_since);
    const Json weekly = weekly_mission_entries();
    std::int64_t weekly_claimable = 0;
    for (const Json& entry : weekly) {
        if (Dict::get_bool(entry, "claimable", false)) ++weekly_claimable;
    }
    // Read once so that the level, the XP inside it and the XP it requires all describe the same
    // level.
    const int level = command_level();
    // Weeks are shown counting from 1. Paid rerolls stop at two: one used leaves 1, three would
    // still give 0. The ending-soon flag also stays true at zero days left. Season XP within the
    // level is a remainder, so it reads 0 exactly on a level boundary.
    return {{"schema", SCHEMA_VERSION},
            {"profile_id", _profile_id},
            {"created_at_unix", _created_at_unix},
            {"command_xp", _command_xp},
            {"coins", _coins},
            {"diamonds", _diamonds},
            {"matches_completed", _matches_completed},
            {"wins", _wins},
            {"rested_orders", _rested_orders},
            {"max_rested_orders", MAX_RESTED_ORDERS},
            {"daily_supply_available", !_daily_supply_free_claimed},
            {"daily_mission_rerolls_remaining", _daily_mission_rerolls_remaining},
            {"daily_mission_paid_rerolls_used", _daily_mission_paid_rerolls_used},
            {"daily_mission_paid_rerolls_remaining", std::max<std::int64_t>(0, 2 - _daily_mission_paid_rerolls_used)},
            {"daily_mission_next_reroll_cost", paid_mission_reroll_cost()},
            {"daily_missions_claimable", _claimable_daily_count()},
            {"season_id", _season_id},
            {"season_name", season_display_name()},
            {"season_xp", _season_xp},
            {"season_level", season_level()},
            {"season_level_count", SEASON_LEVEL_COUNT},
            {"season_week", season_week_index() + 1},
            {"season_week_count", SEASON_WEEK_COUNT},
            {"season_start_day_index", _season_start_day_index},
            {"season_duration_days", duration},
            {"season_days_remaining", days_remaining},
            {"season_ending_soon", days_remaining <= 3},
            {"weekly_missions_available", weekly.size()},
            {"weekly_missions_claimable", weekly_claimable},
            {"season_level_xp", _season_xp % SEASON_XP_PER_LEVEL},
            {"season_level_xp_required", SEASON_XP_PER_LEVEL},
            {"season_claimable_rewards", _claimable_season_count()},
            {"cosmetic_trial_matches", _cosmetic_trial_matches},
            {"command_level", level},
            {"level_xp", _command_xp - total_xp_for_level(level)},
            {"level_xp_required", xp_to_next_level(level)},
            {"active_match_id", _active_match_id}};
}

}  // namespace qv
