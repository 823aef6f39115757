#pragma once
// What the status, initiative and position rules of one engine prepare each
// tick: the spatial grid of tick positions, per unit index the tick's id,
// position, identity hash and tie key, the hero formations, the fair status
// step's stunned set and the acting orders. Rebuilt every tick before use;
// never stored.
#include <cstdint>
#include <utility>
#include <vector>

#include "sim/balance.hpp"
#include "sim/unit_spatial_grid.hpp"

namespace qv {

// One player's hero formation of the tick: the mean tick position of its
// team's living, released army units, relative to the player's garage.
struct TickHeroFormation {
    bool present = false;  // false: the empty record (no such unit, or the legacy contract)
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::int64_t leader_id = -1;     // lowest unit id among them
    std::int64_t leader_index = -1;  // its index in `state.units` at the preparation
    std::int64_t count = 0;
};

struct TickPositions {
    // Cells as wide as a tower reaches, so a near-point query looks at few cells.
    static constexpr std::int64_t SPATIAL_CELL_MU = Balance::BARRICADE_TOWER_RANGE_MU;
    UnitSpatialGrid spatial_buckets{SPATIAL_CELL_MU};

    // Per unit index at the preparation: id, tick position and whether it has
    // one (fair contract, alive then), and the fair tie key.
    std::vector<std::int64_t> unit_ids;
    std::vector<std::pair<std::int64_t, std::int64_t>> unit_positions;
    std::vector<std::uint8_t> unit_has_position;
    std::vector<std::int64_t> unit_identity_hashes;
    std::vector<std::int64_t> unit_tie_keys;
    bool unit_ids_ascending = true;
    std::vector<TickHeroFormation> hero_formations_by_player;
    // The stunned set of the fair status step, by unit index.
    std::vector<std::uint8_t> stunned_units;

    // Acting orders, and per list the entries grouped by owner. The groups
    // depend on each entry's owner alone, so they stand from one tick to the
    // next while every entry names the owner it named when they were made
    // (checked entry by entry at each use).
    std::vector<std::uint32_t> initiative_unit_order;
    std::vector<std::uint32_t> initiative_barricade_order;
    struct InitiativeBuckets {
        std::size_t owner_count = 0;
        std::vector<std::uint32_t> owner_of_entry;  // per entry its owner, or UINT32_MAX for none
        std::vector<std::uint32_t> start;           // per owner its first item; one past the last at the end
        std::vector<std::uint32_t> items;           // entry indices grouped by owner, list order within
        std::vector<std::uint32_t> unowned;         // entries of no owner, in list order
        std::uint32_t largest = 0;                  // the most entries of one owner
        // The order these groups give from each start owner, once worked out.
        std::vector<std::vector<std::uint32_t>> order_from_start;
        std::vector<std::uint8_t> order_known;
    };
    InitiativeBuckets initiative_unit_buckets;
    InitiativeBuckets initiative_barricade_buckets;

    // Identity hashes by unit id, ascending (ids are never reused and the
    // facts behind a hash never change); pruned to the living list each tick.
    mutable std::vector<std::pair<std::int64_t, std::int64_t>> navigation_identity_memo;
    std::vector<std::pair<std::int64_t, std::int64_t>> navigation_identity_scratch;

    // Formation sums per team at the preparation.
    struct FormationTeamSum {
        std::int64_t team = 0;
        std::int64_t count = 0;
        std::int64_t sum_x = 0;
        std::int64_t sum_y = 0;
        std::int64_t leader_id = -1;
        std::int64_t leader_index = -1;
    };
    std::vector<FormationTeamSum> formation_team_sums;
    std::vector<std::int64_t> formation_team_slot_by_player;
    // Per player the team the slots were laid out from.
    std::vector<std::int64_t> formation_team_of_player;
};

}  // namespace qv
