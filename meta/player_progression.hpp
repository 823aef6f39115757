#pragma once
// The device-local player profile: command XP and level, currencies, rested
// orders, daily and weekly missions, the season journey, the Velkane road and
// the reward journal that is also the upload queue.
//
// The level curve and the season constants are static: the competitive
// service, the economy simulator and the application object read them without
// a profile.
#include <cstdint>
#include <string_view>

namespace qv {

class PlayerProgression {
public:
    static constexpr int SCHEMA_VERSION = 6;
    static constexpr std::int64_t SECONDS_PER_DAY = 86400;
    static constexpr std::string_view SEASON_ID = "season_zero_foundry_uprising";
    static constexpr std::string_view SEASON_DISPLAY_NAME = "Rarariz Uruvuvad";

    static constexpr int MAX_COMMAND_LEVEL = 1000;
    static constexpr int WIN_COMMAND_XP = 30;
    static constexpr int LOSS_COMMAND_XP = 20;
    static constexpr int WIN_COINS = 12;
    static constexpr int LOSS_COINS = 8;
    static constexpr int MAX_RESTED_ORDERS = 3;
    static constexpr int RESTED_WIN_BONUS_XP = 20;
    static constexpr int RESTED_WIN_BONUS_COINS = 25;
    static constexpr int MATCH_SEASON_XP = 30;
    static constexpr int FIRST_BATTLE_SEASON_XP = 20;
    static constexpr int SEASON_LEVEL_COUNT = 30;
    static constexpr int SEASON_XP_PER_LEVEL = 125;
    static constexpr int SEASON_WEEK_COUNT = 4;
    static constexpr int DAYS_PER_SEASON_WEEK = 7;

    // The day index of a unix time: whole days since the epoch.
    static std::int64_t day_index(std::int64_t unix_seconds);
    // Total command XP at which a level is reached (a level below 1 counts as 1).
    static std::int64_t total_xp_for_level(std::int64_t level);
    // XP between a level and the next.
    static std::int64_t xp_to_next_level(std::int64_t level);
    // The highest level from 1 to 1000 whose total the XP reaches.
    static int level_for_total_xp(std::int64_t total_xp);
};

}  // namespace qv
