#pragma once
// The four gate points of each owner's defence zone, remembered per owner
// with what they were computed from and checked again at every towers
// phase; the box around each owner's live units at this tick's positions,
// taken by the first search of a towers phase, so that a tower with no
// hostile unit in reach skips its search; the grid cells of each tower's
// reach; how the tower list falls into runs searched by one walk; and the
// scratch of the phase's searches. Never stored or hashed: a new engine
// starts empty and works each out from the state it holds.
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "sim/balance.hpp"
#include "sim/mu_point.hpp"
#include "sim/unit_group_runs.hpp"
#include "sim/unit_spatial_grid.hpp"

namespace qv {

struct UnitState;

struct TowerZoneMemo {
    // The points follow from the match's map, the owner's base package, the
    // map size and the garage position alone; each phase checks them once
    // against those and recomputes only when one differs.
    struct Gates {
        bool ready = false;
        bool computed = false;
        const void* map = nullptr;
        const void* package = nullptr;
        std::int64_t map_w = 0;
        std::int64_t map_h = 0;
        std::int64_t garage_x = 0;
        std::int64_t garage_y = 0;
        std::array<MuPoint, static_cast<std::size_t>(Balance::BARRICADE_SLOTS)> points{};
    };
    mutable std::vector<Gates> by_owner;

    // The box around one owner's live units (empty while `any` is false).
    struct OwnerBox {
        bool any = false;
        std::int64_t min_x = 0;
        std::int64_t min_y = 0;
        std::int64_t max_x = 0;
        std::int64_t max_y = 0;
    };
    mutable std::vector<OwnerBox> owner_boxes;
    // A live unit of an owner outside the player table: the boxes then rule nothing out.
    mutable bool stray_owner = false;
    // The unit count the boxes were taken at; any other count and they rule nothing out.
    mutable std::size_t boxed_unit_count = 0;
    mutable bool boxes_ready = false;
    // Open only while a towers phase runs: outside it units may have moved.
    bool phase_open = false;
    // The tagged candidates the phase's searches walk (nullptr: none), asked
    // once per phase: no unit moves, falls or appears while it runs.
    mutable bool tagged_asked = false;
    mutable const UnitGroupRuns* tagged = nullptr;
    // By structure index, the towers whose turn this phase logs or queues
    // something: LOUD_ARROW for an arrow that lands, LOUD_TARGET for a ready
    // tower with a unit in reach, that unit then held in `seen_target`.
    static constexpr std::uint8_t LOUD_ARROW = 1;
    static constexpr std::uint8_t LOUD_TARGET = 2;
    std::vector<std::uint8_t> loud;
    // The entries of `loud` set this phase, cleared again at its end.
    std::vector<std::uint32_t> loud_marked;
    // By structure index, read only where `loud` says LOUD_TARGET this phase:
    // no turn moves a unit, so the unit found then is the one the turn takes.
    std::vector<const UnitState*> seen_target;
    // By structure index, the grid cells a tower's reach square touches, for
    // the position and cell size they were worked out at: towers stand still.
    struct ReachCells {
        bool set = false;
        std::int64_t x = 0;
        std::int64_t y = 0;
        std::int64_t cell_mu = 0;
        UnitSpatialGrid::CellBox box;
    };
    mutable std::vector<ReachCells> reach_cells;
    // The ready towers of a phase waiting for their search, in list order,
    // with their place in the phase's tower list (the phase fills the first
    // ones and counts them); and the positions among them of those whose
    // search found a target.
    struct Waiting {
        std::uint32_t index = 0;
        std::uint32_t listed = 0;
    };
    std::vector<Waiting> waiting;
    std::vector<std::uint32_t> found;
    // Towers of one team next to each other in the tower list and standing
    // within this many grid cells of each other on both axes (a player's
    // towers do) are searched by one walk over all their reaches.
    static constexpr std::int64_t JOINED_WALK_CELLS = 2;
    // Places beyond 2^40 on either axis are hand-made: such a tower is walked alone.
    static constexpr bool plain(std::int64_t v) {
        constexpr std::uint64_t LIMIT = std::uint64_t{1} << 40;
        return static_cast<std::uint64_t>(v) + LIMIT <= 2 * LIMIT;
    }
    // How the phase's tower list falls into such runs: by place in the list,
    // the run and the place and owner the tower there had; by run, the team,
    // the cells to walk and the box of all its reach squares (the whole plane
    // for a tower walked alone). Towers stand still, so it is worked out
    // again only when the list's length, the cell size or the team table
    // differs from what it was worked out for, or a waiting tower is not
    // where, or not whose, its entry says (a stored or edited state).
    struct Listed {
        std::uint32_t run = 0;
        std::int64_t x = 0;
        std::int64_t y = 0;
        std::int64_t player_id = 0;
    };
    struct Run {
        std::int64_t team = 0;
        UnitSpatialGrid::CellBox walk;
        std::int64_t lo_x = std::numeric_limits<std::int64_t>::min();
        std::int64_t hi_x = std::numeric_limits<std::int64_t>::max();
        std::int64_t lo_y = std::numeric_limits<std::int64_t>::min();
        std::int64_t hi_y = std::numeric_limits<std::int64_t>::max();
    };
    struct Layout {
        bool built = false;
        std::int64_t cell_mu = 0;
        std::vector<std::int32_t> teams;
        std::vector<Listed> towers;
        std::vector<Run> runs;
    };
    Layout layout;
    // Set by the tests alone: every ready tower then searches on its own
    // (`_nearest_enemy_unit_for_barricade`), the answer the joined searches
    // must give.
    bool search_alone = false;
    // The target a search keeps so far: the nearest candidate, its distance and tie key.
    struct Pick {
        const UnitState* best = nullptr;
        std::int64_t best_d = Balance::BARRICADE_TOWER_RANGE_MU * Balance::BARRICADE_TOWER_RANGE_MU + 1;
        std::int64_t best_key = 0;
    };
    // The picks of the waiting towers, by position among them.
    std::vector<Pick> picks;
};

}  // namespace qv
