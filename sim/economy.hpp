#pragma once
// The resource rewards of destruction that death resolution pays to the
// player credited with the last hit: a unit kill, a destroyed barricade or
// tower, a destroyed garage.
#include "sim/player_state.hpp"

namespace qv {

class Economy {
public:
    // KILL_BOUNTY_GOLD and KILL_BOUNTY_LUMBER.
    static void grant_kill_bounty(PlayerState& player);
    // BASE_KILL_BOUNTY_GOLD and _LUMBER, plus BASE_KILL_INCOME_BONUS to the gold income.
    static void grant_base_bounty(PlayerState& player);
    // TOWER_KILL_BOUNTY_GOLD and _LUMBER.
    static void grant_tower_bounty(PlayerState& player);
    // The same amounts as a tower.
    static void grant_barricade_bounty(PlayerState& player);
};

}  // namespace qv
