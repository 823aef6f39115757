/*
 * Day and command-level arithmetic without profile state; the level lookup inverts the total-XP
 * formula by stepping upward to the cap.
 */
#include "meta/player_progression.hpp"

namespace qv {

std::int64_t PlayerProgression::day_index(std::int64_t unix_seconds) {
    return unix_seconds / SECONDS_PER_DAY;
}

std::int64_t PlayerProgression::total_xp_for_level(std::int64_t level) {
    const std::int64_t l = level < 1 ? 1 : level;
    // Closed form of summing 20 * k + 30 over the levels below this one: level 3 needs 50 + 70 =
    // 120, and 10 * 2 * 6 = 120. Change both formulas together.
    return 10 * (l - 1) * (l + 3);
}

std::int64_t PlayerProgression::xp_to_next_level(std::int64_t level) {
    const std::int64_t l = level < 1 ? 1 : level;
    return 20 * l + 30;
}

int PlayerProgression::level_for_total_xp(std::int64_t total_xp) {
    const std::int64_t xp = total_xp < 0 ? 0 : total_xp;
    int level = 1;
    while (level < MAX_COMMAND_LEVEL && xp >= total_xp_for_level(level + 1)) {
        ++level;
    }
    return level;
}

}  // namespace qv
