#pragma once
// The game's rule numbers, in one place. Every value is part of the match
// contract: changing one changes the outcome of every stored replay and state
// hash. Nothing else in the system may restate a number held here; read it.
//
// Units are in the names: _MU map units (1000 to a tile), _TICKS simulation
// ticks (10 to a second), _PCT/_PERCENT whole percent, _GOLD/_LUMBER resource
// amounts, _HP hit points. Tables ending in _BY_TIER are indexed by upgrade
// tier (entry 0 = nothing bought) and are read through tier_value().
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace qv {

// An offset from a garage, in mu.
struct MuOffset {
    std::int32_t x;
    std::int32_t y;

    friend constexpr bool operator==(const MuOffset&, const MuOffset&) = default;
};

class Balance {
public:
    // Reads a per-tier table with the tier clamped into the table, so a tier
    // past the end reads the last entry, a negative tier entry 0, and an empty
    // table 0.
    static constexpr std::int64_t tier_value(std::span<const std::int64_t> table, std::int64_t tier) {
        if (table.empty()) {
            return 0;
        }
        const auto last = static_cast<std::int64_t>(table.size()) - 1;
        const std::int64_t index = tier < 0 ? 0 : (tier > last ? last : tier);
        return table[static_cast<std::size_t>(index)];
    }

    // ---- Time, space and match length
    static constexpr std::int64_t TICK_RATE = 10;
    static constexpr std::int64_t TICK_MS = 100;
    static constexpr std::int64_t MU_PER_TILE = 1000;
    static constexpr std::int64_t MAP_TILES = 64;
    // Fallback map size when a match has no map record, and a fixed additive
    // routing/objective penalty; never the size of a real arena.
    static constexpr std::int64_t MAP_SIZE_MU = MAP_TILES * MU_PER_TILE;
    static constexpr std::int64_t DEFAULT_MAX_TICKS = 36000;

    // ---- Starting resources, income and prices
    static constexpr std::int64_t STARTING_GOLD = 50;
    static constexpr std::int64_t STARTING_LUMBER = 50;
    static constexpr std::int64_t STARTING_PEONS = 4;
    static constexpr std::int64_t CENTER_BASE_STARTING_PEONS = 6;
    static constexpr std::int64_t CENTER_BASE_STARTING_PEON_BONUS = CENTER_BASE_STARTING_PEONS - STARTING_PEONS;
    static constexpr std::int64_t BASE_INCOME_GOLD_PER_SEC = 5;
    static constexpr std::int64_t BASE_INCOME_LUMBER_PER_SEC = 5;
    static constexpr std::int64_t BUY_PEON_COST_GOLD = 20;
    static constexpr std::int64_t BUY_PEON_COST_LUMBER = 0;
    static constexpr std::int64_t BARRICADE_COST_GOLD = 10;
    static constexpr std::int64_t BARRICADE_COST_LUMBER = 8;
    // A tower costs what a barricade costs, by definition.
    static constexpr std::int64_t TOWER_REBUILD_COST_GOLD = BARRICADE_COST_GOLD;
    static constexpr std::int64_t TOWER_REBUILD_COST_LUMBER = BARRICADE_COST_LUMBER;
    static constexpr std::int64_t TRADE_RESOURCE_COST = 100;
    static constexpr std::int64_t TRADE_RESOURCE_YIELD = 50;
    // Trading lumber for gold mirrors trading gold for lumber.
    static constexpr std::int64_t TRADE_LUMBER_COST = TRADE_RESOURCE_COST;
    static constexpr std::int64_t TRADE_GOLD_YIELD = TRADE_RESOURCE_YIELD;
    static constexpr std::int64_t TRADER_REPOSITION_INTERVAL_TICKS = 45 * TICK_RATE;
    static constexpr std::int64_t TRADER_INTERACTION_RADIUS_MU = 1800;
    static constexpr std::int64_t TRADER_SPAWN_MARGIN_MU = 6000;

    // ---- Bounties and race resource hooks
    static constexpr std::int64_t KILL_BOUNTY_GOLD = 5;
    static constexpr std::int64_t KILL_BOUNTY_LUMBER = 5;
    static constexpr std::int64_t BASE_KILL_BOUNTY_GOLD = 250;
    static constexpr std::int64_t BASE_KILL_BOUNTY_LUMBER = 10;
    static constexpr std::int64_t BASE_KILL_INCOME_BONUS = 0;
    static constexpr std::int64_t BARRICADE_KILL_BOUNTY_GOLD = 30;
    static constexpr std::int64_t BARRICADE_KILL_BOUNTY_LUMBER = 15;
    static constexpr std::int64_t TOWER_KILL_BOUNTY_GOLD = BARRICADE_KILL_BOUNTY_GOLD;
    static constexpr std::int64_t TOWER_KILL_BOUNTY_LUMBER = BARRICADE_KILL_BOUNTY_LUMBER;
    static constexpr std::int64_t RACE_TREANT_DETONATE_KILL_GOLD = 2;
    static constexpr std::int64_t RACE_TREANT_DETONATE_KILL_LUMBER = 2;
    static constexpr std::int64_t RACE_GOBLIN_GREED_KILL_GOLD = 2;
    static constexpr std::int64_t RACE_GOBLIN_GREED_KILL_LUMBER = 2;
    static constexpr std::int64_t RACE_BANDIT_PICKPOCKET_HIT_GOLD = 3;
    static constexpr std::int64_t RACE_BANDIT_PICKPOCKET_HIT_LUMBER = 1;

    // ---- Plateau plots and gates (declared early: barricade geometry derives from them)
    static constexpr std::int64_t BASE_PLOT_HALF_EXTENT_MU = 6000;
    static constexpr std::int64_t BASE_PLOT_CLIFF_OUTER_RADIUS_MU = 10000;
    static constexpr std::int64_t BASE_PLOT_GATE_HALF_WIDTH_MU = 1000;
    static constexpr std::int64_t BASE_PLOT_APPROACH_CLEARANCE_MU = 900;
    static constexpr std::int64_t BASE_PLOT_GATE_GUARD_RADIUS_MU = 1500;

    // ---- Units, orders and targeting
    static constexpr std::int64_t UNIT_BASE_HP = 50;
    static constexpr std::int64_t UNIT_BASE_DAMAGE = 5;
    static constexpr std::int64_t UNIT_BASE_SPEED_MU = 340;
    static constexpr std::int64_t UNIT_ATTACK_RANGE_MU = 1200;
    static constexpr std::int64_t UNIT_RANGED_ATTACK_RANGE_MU = 3600;
    static constexpr std::int64_t UNIT_AGGRO_RANGE_MU = 8000;
    static constexpr std::int64_t UNIT_ATTACK_COOLDOWN_TICKS = 10;
    static constexpr std::int64_t UNIT_CLOSEST_TARGET_REFRESH_TICKS = 10;
    static constexpr std::int64_t UNIT_EMPTY_TARGET_REFRESH_TICKS = 2;
    static constexpr std::int64_t MOVE_ORDER_ARRIVE_MU = 250;
    static constexpr std::int64_t MOVE_ORDER_FORMATION_SPACING_MU = 900;
    static constexpr std::int64_t ATTACK_APPROACH_MARGIN_MU = 180;
    static constexpr std::int64_t ATTACK_PATH_VARIATION_MU = 2400;
    static constexpr std::int64_t ATTACK_TARGET_RANDOM_SCORE_MU = 2200;
    static constexpr std::int64_t ATTACK_DETOUR_RANDOM_SCORE_MU = 1600;

    // ---- Garage, upgrade building, barricades and towers
    static constexpr std::int64_t BASE_HP = 4200;
    static constexpr std::int64_t GARAGE_HP = BASE_HP;
    static constexpr std::int64_t SPRUCKERY_HP = 2200;
    static constexpr std::int64_t BASE_ATTACK_FOOTPRINT_RADIUS_MU = 2200;
    static constexpr std::int64_t BARRICADE_SLOTS = 4;
    static constexpr std::int64_t TOWER_SLOTS = 4;
    static constexpr std::int64_t BARRICADE_HP = 250;
    static constexpr std::int64_t BARRICADE_HP_PER_FORTIFY_TIER = 75;
    static constexpr std::int64_t TOWER_HP = BARRICADE_HP;
    static constexpr std::int64_t BARRICADE_ENTRANCE_DISTANCE_MU = BASE_PLOT_HALF_EXTENT_MU;
    // Gate barricade positions, slots 0..3 (toward -y, +x, +y, -x).
    static constexpr std::array<MuOffset, 4> BARRICADE_SLOT_OFFSETS_MU = {{
        {0, -static_cast<std::int32_t>(BARRICADE_ENTRANCE_DISTANCE_MU)},
        {static_cast<std::int32_t>(BARRICADE_ENTRANCE_DISTANCE_MU), 0},
        {0, static_cast<std::int32_t>(BARRICADE_ENTRANCE_DISTANCE_MU)},
        {-static_cast<std::int32_t>(BARRICADE_ENTRANCE_DISTANCE_MU), 0},
    }};
    static constexpr std::array<MuOffset, 4> TOWER_SLOT_OFFSETS_MU = {{
        {-3600, -2850},
        {3600, -2850},
        {3600, 2850},
        {-3600, 2850},
    }};
    static constexpr std::int64_t BARRICADE_TOWER_RANGE_MU = 8000;
    static constexpr std::int64_t BARRICADE_TOWER_GATE_COVERAGE_MU = UNIT_RANGED_ATTACK_RANGE_MU + ATTACK_APPROACH_MARGIN_MU;
    static constexpr std::int64_t BARRICADE_TOWER_COOLDOWN_TICKS = 15;
    static constexpr std::int64_t TOWER_COOLDOWN_TICKS = BARRICADE_TOWER_COOLDOWN_TICKS;
    static constexpr std::int64_t BARRICADE_TOWER_DAMAGE_BASE = 8;
    static constexpr std::int64_t BARRICADE_TOWER_DAMAGE_PER_TIER = 4;
    static constexpr std::int64_t TOWER_DAMAGE_PER_TIER = BARRICADE_TOWER_DAMAGE_PER_TIER;
    static constexpr std::int64_t TOWER_ARROW_FLIGHT_TICKS = 5;
    static constexpr std::int64_t BARRICADE_INTERCEPT_RADIUS_MU = 1200;
    static constexpr std::int64_t BARRICADE_REBUILD_EXCLUSION_RADIUS_MU = BASE_PLOT_GATE_GUARD_RADIUS_MU;

    // ---- Attack waves
    static constexpr std::int64_t ATTACK_WAVE_MIN_UNITS = 3;
    static constexpr std::int64_t ATTACK_WAVE_MAX_WAIT_TICKS = 22 * TICK_RATE;
    static constexpr std::int64_t ATTACK_WAVE_RALLY_DISTANCE_MU = 3600;
    static constexpr std::int64_t ATTACK_WAVE_RALLY_ARRIVE_MU = 550;
    static constexpr std::int64_t ATTACK_WAVE_RALLY_SPREAD_MU = 900;

    // ---- Fog of war and scouting
    static constexpr std::int64_t FOG_UNIT_VISION_RADIUS_MU = 11500;
    static constexpr std::int64_t FOG_STRUCTURE_VISION_RADIUS_MU = 10500;
    static constexpr std::int64_t FOG_EXPLORE_ARRIVE_MU = 1800;

    // ---- Upgrade effects per tier (ten-tier tables have 11 entries, five-tier 6)
    static constexpr std::array<std::int64_t, 11> WEAPON_DAMAGE_BY_TIER = {0, 2, 4, 6, 8, 12, 16, 20, 24, 30, 36};
    static constexpr std::array<std::int64_t, 11> HELM_ARMOR_BY_TIER = {0, 1, 3, 5, 8, 12, 15, 18, 21, 24, 27};
    static constexpr std::int64_t UNIT_HP_PER_ARMOR_TIER = 5;
    static constexpr std::array<std::int64_t, 11> SHIELD_BLOCK_PCT_BY_TIER = {0, 10, 14, 18, 22, 26, 29, 32, 35, 38, 40};
    static constexpr std::int64_t SHIELD_BLOCK_DAMAGE_REDUCTION_PCT = 60;
    static constexpr std::array<std::int64_t, 6> WINGS_MOVE_SPEED_PCT_BY_TIER = {0, 10, 20, 30, 40, 50};
    static constexpr std::array<std::int64_t, 6> WINGS_ATTACK_SPEED_PCT_BY_TIER = {0, 8, 16, 24, 32, 40};
    static constexpr std::int64_t WINGS_MIN_ATTACK_COOLDOWN_TICKS = 6;
    static constexpr std::array<std::int64_t, 6> CRIT_PCT_BY_TIER = {0, 8, 12, 16, 20, 24};
    static constexpr std::array<std::int64_t, 6> CRIT_MULT_PCT_BY_TIER = {100, 150, 175, 200, 225, 250};
    static constexpr std::array<std::int64_t, 6> STUN_PCT_BY_TIER = {0, 6, 9, 12, 15, 18};
    static constexpr std::array<std::int64_t, 6> STUN_BONUS_DAMAGE_BY_TIER = {0, 1, 2, 3, 4, 5};
    static constexpr std::array<std::int64_t, 6> STUN_DURATION_TICKS_BY_TIER = {0, 4, 6, 8, 10, 12};
    static constexpr std::array<std::int64_t, 6> POISON_PCT_BY_TIER = {0, 25, 35, 45, 55, 65};
    static constexpr std::array<std::int64_t, 6> POISON_DAMAGE_PER_TICK_BY_TIER = {0, 1, 2, 3, 4, 5};
    static constexpr std::array<std::int64_t, 6> EVASION_PCT_BY_TIER = {0, 8, 14, 20, 26, 32};
    static constexpr std::array<std::int64_t, 6> REFLECT_PCT_BY_TIER = {0, 8, 12, 16, 20, 24};
    static constexpr std::int64_t REFLECT_DAMAGE_PCT = 50;
    static constexpr std::array<std::int64_t, 6> PULVERIZE_PCT_BY_TIER = {0, 8, 11, 14, 17, 20};
    static constexpr std::array<std::int64_t, 6> PULVERIZE_DAMAGE_BY_TIER = {0, 4, 6, 8, 10, 12};
    // Hundredths of a tile despite the name: 120 is 1200 mu. Use
    // pulverize_radius_mu() for the radius in mu.
    static constexpr std::array<std::int64_t, 6> PULVERIZE_RADIUS_MU_BY_TIER = {0, 80, 100, 120, 140, 160};

    static constexpr std::int64_t pulverize_radius_mu(std::int64_t tier) {
        return tier_value(PULVERIZE_RADIUS_MU_BY_TIER, tier) * MU_PER_TILE / 100;
    }

    // ---- Spawning and food
    static constexpr std::int64_t SPAWN_INTERVAL_BASE_TICKS = 83;
    static constexpr std::int64_t SPAWN_INTERVAL_MIN_TICKS = 1;
    static constexpr std::int64_t SPAWN_COUNT_BASE = 1;
    static constexpr std::int64_t SPAWN_COUNT_PER_TIER = 1;
    static constexpr std::int64_t FOOD_CAP_BASE = 10;
    static constexpr std::int64_t FOOD_CAP_PER_TIER = 3;

    // ---- Poison status
    static constexpr std::int64_t POISON_DURATION_TICKS = 30;
    static constexpr std::int64_t POISON_TICK_INTERVAL = 10;

    // ---- Super unit
    static constexpr std::int64_t SUPER_UNLOCK_TICK = 1200;
    static constexpr std::int64_t SUPER_DURATION_TICKS = 300;
    static constexpr std::int64_t SUPER_RESPAWN_COOLDOWN_TICKS = 1800;
    static constexpr std::int64_t SUPER_BASE_HP = 600;
    static constexpr std::int64_t SUPER_BASE_DAMAGE = 25;
    static constexpr std::int64_t SUPER_BASE_SPEED_MU = 360;
    static constexpr std::int64_t SUPER_ATTACK_COOLDOWN_TICKS = 8;
    static constexpr std::int64_t SUPER_BASE_DR = 2;
    static constexpr std::int64_t SUPER_BASE_GUARD_RADIUS_MU = 4300;
    static constexpr std::int64_t SUPER_BASE_LEASH_RADIUS_MU = 5000;
    static constexpr std::int64_t SUPER_BASE_RETURN_RADIUS_MU = 1100;

    // ---- Heroes
    static constexpr std::int64_t HERO_BASE_HP = 260;
    static constexpr std::int64_t HERO_BASE_DAMAGE = 12;
    static constexpr std::int64_t HERO_BASE_SPEED_MU = 360;
    static constexpr std::int64_t HERO_ATTACK_RANGE_MU = 1450;
    static constexpr std::int64_t HERO_ATTACK_COOLDOWN_TICKS = 8;
    static constexpr std::int64_t HERO_BASE_DR = 1;
    static constexpr std::int64_t HERO_XP_PER_KILL = 7;
    static constexpr std::int64_t HERO_XP_PER_FREE_UPGRADE = 7;
    // Order in which hero upgrade claims walk through the upgrades.
    static constexpr std::array<std::string_view, 7> HERO_FREE_UPGRADE_ROTATION = {
        "weapon", "armor", "helm", "shield", "wings", "spawn_rate", "food_cap",
    };
    static constexpr std::int64_t HERO_RETREAT_RECOVER_HP_PERCENT = 65;
    static constexpr std::int64_t HERO_SAFE_HEAL_PER_TICK = 2;
    static constexpr std::int64_t HERO_SAFE_ARRIVE_MU = 900;
    static constexpr std::int64_t HERO_RETREAT_PURSUER_RADIUS_MU = 5200;
    static constexpr std::int64_t HERO_RETREAT_TOWER_INSET_MU = 1700;
    static constexpr std::int64_t HERO_RETREAT_REPATH_ADVANTAGE_MU = 700;
    static constexpr std::int64_t HERO_SURVIVAL_THREAT_RADIUS_MU = 3600;
    static constexpr std::int64_t HERO_SURVIVAL_COVER_RADIUS_MU = 3200;
    static constexpr std::int64_t HERO_SURVIVAL_LOOKAHEAD_TICKS = 24;
    static constexpr std::int64_t HERO_SUPPORT_TRAIL_MU = 1350;
    static constexpr std::int64_t HERO_SUPPORT_ARRIVE_MU = 420;
    static constexpr std::int64_t HERO_SUPPORT_MAX_SEPARATION_MU = 3000;
    static constexpr std::int64_t HERO_SUPPORT_ENGAGE_RADIUS_MU = 2400;

    // ---- Time-limit score
    static constexpr std::int64_t HARD_RESOLUTION_BASE_HP_WEIGHT = 1;
    static constexpr std::int64_t HARD_RESOLUTION_ARMY_HP_WEIGHT = 7;
};

}  // namespace qv
