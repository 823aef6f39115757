#pragma once
// What the route-blocker rules of one engine remember: each owner's hostile
// barricades in the form the native index reads, and the standing barricades
// by map column. Built on first use in a tick; kept into the next tick only
// while every input they read (each structure's standing, kind, owner,
// position and id, the teams, the owner's visible list) is as it was when
// they were built, which the first use of each tick checks. Never stored: a
// restored engine starts empty.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/barricade_state.hpp"

namespace qv {

// The hostile barricades one owner's route queries weigh in a tick: first
// every standing hostile barricade of the structure list (the explicit part,
// list order), then the standing barricades among those the owner sees this
// tick (that list's order); a barricade may sit in both parts.
struct RouteBarricadeData {
    std::vector<std::uint32_t> records;  // indices into `state.barricades`
    // The records' positions and ids, packed for the index (and for the
    // built-in steps' first, geometric filter).
    std::vector<std::int32_t> x;
    std::vector<std::int32_t> y;
    std::vector<std::int32_t> ids;
    std::int64_t explicit_count = 0;
    bool ready = false;
    // Size of the structure list at the build: a list that changed since
    // (only outside a tick) makes the indices stale, so the data is rebuilt.
    std::size_t structure_count = 0;
    // The structure generation (RouteBlockerMemo) the data was built from, 0
    // when it was built from anything else; and the visible list it read.
    std::uint64_t generation = 0;
    std::vector<std::uint32_t> visible;
    // Ways of this tick answered clear by the barricade columns before the
    // data was made; past a handful the data is made and walked instead.
    std::uint32_t clear_boxes = 0;
};

// The standing barricades of every owner by column of the map, for the
// explicit-target step: made at its first use in a tick, for the structure
// list as it then is.
struct BarricadeColumns {
    bool ready = false;
    bool usable = false;
    std::size_t structure_count = 0;
    const BarricadeState* structure_data = nullptr;
    std::int64_t min_x = 0;
    std::int64_t max_x = 0;
    std::vector<std::uint32_t> start;    // column c holds entries start[c] .. start[c + 1]
    std::vector<std::uint32_t> entries;  // indices into `state.barricades`, in list order per column
    // The entries' positions, packed as the route data packs them, so the
    // distance test reads no record.
    std::vector<std::int32_t> entry_x;
    std::vector<std::int32_t> entry_y;
    std::vector<std::uint32_t> cursor;
    // As for the route data: the structure generation of the build, or 0.
    std::uint64_t generation = 0;
};

// What the route data and the columns read of one structure.
struct RouteStructureKey {
    std::int64_t player_id = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t id = 0;
    bool standing_barricade = false;
    friend bool operator==(const RouteStructureKey&, const RouteStructureKey&) = default;
};

// What the caller of a route query knows of it: the plot-inside masks of
// the unit's position and of the target (-1 until asked; the query fills in
// those it needs, so that a rescan asks the unit's once), and which still
// target the point is, if any: a unit at its tick position or a structure,
// whose explicit-step answer and mask are then kept for the tick.
struct RouteQueryFacts {
    enum class Target : std::uint8_t { POINT, UNIT, BARRICADE, GARAGE };
    std::int64_t from_mask = -1;
    std::int64_t target_mask = -1;
    Target target = Target::POINT;
    std::uint32_t target_index = 0;
};

struct RouteBlockerMemo {
    // Per owner id; an owner outside the player list uses the scratch entry,
    // rebuilt on every call.
    std::vector<RouteBarricadeData> by_owner;
    RouteBarricadeData scratch;
    BarricadeColumns columns;
    // The structures and teams as the first use of a tick found them, and
    // their generation, raised whenever that check finds anything changed
    // (never 0 once checked). `checked`: this tick's check is done.
    std::vector<RouteStructureKey> structure_keys;
    std::vector<std::int32_t> teams;
    std::uint64_t generation = 0;
    bool checked = false;
    // Per owner and still target (unit, barricade, garage, by index) in
    // this tick (`stamp` equal to `explicit_stamp`, raised every tick): the
    // explicit step's answer (a barricade index, or -1 for none) and the
    // target's plot-inside mask (-1 until asked). Standing only shrinks
    // within a tick, so a kept barricade that still stands is still the
    // answer, and no answer stays none.
    struct TargetAnswer {
        std::uint64_t stamp = 0;
        std::int32_t barricade = -1;
        std::int64_t target_mask = -1;
    };
    std::vector<std::vector<TargetAnswer>> target_answers;  // [owner * 3 + kind - 1][index]
    std::uint64_t explicit_stamp = 1;
    // Per owner in this tick (`stamp` equal to `explicit_stamp`), under the
    // fair contract: the plots (the first 63) whose gates were asked for the
    // owner, and which of them have a gate open to it. The seals a tick asks
    // answer the same all through it there, so a plot asked once is answered.
    struct OpenPlots {
        std::uint64_t stamp = 0;
        std::uint64_t asked = 0;
        std::uint64_t open = 0;
    };
    std::vector<OpenPlots> open_plots;
    // The route answer of the target a rescan just chose (a barricade index,
    // or -1 for none), for the unit's next plain query of that very way: the
    // unit then asks at once for the blocker on it. Taken by that query,
    // whatever it asks; kept only within the tick and the structure list it
    // was found in (standing only shrinks there: a kept blocker that still
    // stands is still the answer, and no answer stays none).
    struct ChosenRoute {
        bool set = false;
        const void* unit = nullptr;
        std::int64_t unit_id = 0;
        std::int64_t owner = 0;
        std::int64_t from_x = 0;
        std::int64_t from_y = 0;
        std::int64_t to_x = 0;
        std::int64_t to_y = 0;
        std::int64_t tick = 0;
        std::uint64_t stamp = 0;
        std::size_t structure_count = 0;
        const BarricadeState* structure_data = nullptr;
        std::int64_t blocker = -1;
        std::int64_t blocker_id = 0;
    };
    ChosenRoute chosen;
};

}  // namespace qv
