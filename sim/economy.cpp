/*
 * Adds fixed rewards from the balance constants directly to the given player's stocks.
 */
#include "sim/economy.hpp"

#include "sim/balance.hpp"

namespace qv {

void Economy::grant_kill_bounty(PlayerState& player) {
    player.gold += Balance::KILL_BOUNTY_GOLD;
    player.lumber += Balance::KILL_BOUNTY_LUMBER;
}

void Economy::grant_base_bounty(PlayerState& player) {
    player.gold += Balance::BASE_KILL_BOUNTY_GOLD;
    player.lumber += Balance::BASE_KILL_BOUNTY_LUMBER;
    // Besides the one-off payment this raises the gold income, which the other bounties leave
    // alone.
    player.income_gold += Balance::BASE_KILL_INCOME_BONUS;
}

void Economy::grant_tower_bounty(PlayerState& player) {
    player.gold += Balance::TOWER_KILL_BOUNTY_GOLD;
    player.lumber += Balance::TOWER_KILL_BOUNTY_LUMBER;
}

// Forwards to the tower bounty, so retuning that changes both.
void Economy::grant_barricade_bounty(PlayerState& player) { grant_tower_bounty(player); }

}  // namespace qv
