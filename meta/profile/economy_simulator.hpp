#pragma once
// One season of the offline economy for a synthetic population that spends no
// real money: where coins and diamonds come from, where coins go, how far
// players get, and whether the economy needs tuning. Deterministic: every
// random choice is a roll of the fixed string hash over "seed:player:day:salt",
// and the reward amounts are read from the profile's tables at run time.
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/json_text.hpp"

namespace qv {

class EconomySimulator {
public:
    static constexpr std::int64_t DEFAULT_PLAYER_COUNT = 10000;
    static constexpr std::int64_t DEFAULT_SEASON_DAYS = 28;
    static constexpr std::int64_t DEFAULT_SEED = 771704;
    static constexpr int RANKED_UNLOCK_TARGET_LEVEL = 8;
    static constexpr std::int64_t COIN_STOCKPILE_P90 = 10000;

    struct Segment {
        std::string_view id;
        int share;
        int active_percent;
        int min_matches;
        int max_matches;
    };
    static constexpr std::array<Segment, 3> SEGMENTS = {{
        {"casual", 55, 42, 1, 2},
        {"core", 35, 70, 2, 4},
        {"dedicated", 10, 92, 4, 7},
    }};
    static constexpr std::array<int, 4> WEEKLY_COMPLETION_TARGETS = {5, 6, 7, 8};
    static constexpr std::array<int, 4> WEEKLY_WIN_TARGETS = {2, 3, 3, 4};
    static constexpr std::array<int, 4> WEEKLY_FACTION_TARGETS = {2, 2, 3, 3};

    static Json simulate(std::int64_t player_count = DEFAULT_PLAYER_COUNT,
                         std::int64_t season_days = DEFAULT_SEASON_DAYS, std::int64_t seed = DEFAULT_SEED);

    // The remainder of the string hash of "seed:player:day:salt" by the
    // modulus (at least 1).
    static std::int64_t roll(std::int64_t seed, std::int64_t player, std::int64_t day, std::int64_t salt,
                             std::int64_t modulus);
    // Element round((n - 1) * p / 100) of the sorted values; 0 when empty.
    static std::int64_t percentile(std::vector<std::int64_t> values, std::int64_t p);
};

}  // namespace qv
