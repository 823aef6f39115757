#pragma once
// Scratch of the target acquisition of one engine, reused by every rescan:
// the native index's candidate pairs and the enemy units in range of the
// current rescan, the structures in the draw of the nearest enemy
// structure, and per owner the hostile structures it sees and the home-defence threats with their tick positions.
// Only those lists and the team tags are read across calls, and only while
// the picture and positions they were gathered from stand; never stored, a
// restored engine starts empty.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/home_threat_index.hpp"
#include "sim/structure_ref.hpp"
#include "sim/unit_group_runs.hpp"

namespace qv {

struct TargetingScratch {
    // The pairs of the current rescan, copied out of the index's buffer,
    // which the route queries of the scoring may reuse.
    std::vector<std::int32_t> native_target_pairs;
    // One enemy unit of a rescan in range: its index, its place in the
    // walk, its tick position and its squared straight distance.
    struct UnitCandidate {
        std::uint32_t index = 0;
        std::uint32_t place = 0;
        std::int64_t x = 0;
        std::int64_t y = 0;
        std::int64_t straight_sq = 0;
    };
    std::vector<UnitCandidate> unit_candidates;
    // One structure in the draw of the nearest enemy structure, and whether
    // `score_sq` is its final score or still the floor of it.
    struct StructureCandidate {
        StructureRef structure;
        std::int64_t score_sq = 0;
        bool scored = false;
    };
    std::vector<StructureCandidate> structure_candidates;
    // Per owner id: the picture's hostile structures the owner sees, in the
    // picture's order; `ready` once gathered since the last refresh.
    struct SeenStructures {
        bool ready = false;
        std::vector<std::uint32_t> indices;
    };
    std::vector<SeenStructures> seen_structures;
    // Per owner id: the garages the picture shows the owner, by index
    // ascending with the point asked; `ready` once asked since the last
    // refresh, of a garage list of `garage_count`. Garages stand where the
    // match placed them: one found elsewhere has the list asked again.
    struct SeenGarage {
        std::uint32_t index = 0;
        std::int64_t x = 0;
        std::int64_t y = 0;
    };
    struct SeenGarages {
        bool ready = false;
        std::size_t garage_count = 0;
        std::vector<SeenGarage> garages;
    };
    std::vector<SeenGarages> seen_garages;
    // Per owner id: the index of the owner's first live barricade of each
    // gate in the picture's list (-1 for none), found in `tick` (-1: not
    // since the last refresh) for a structure list of that length and place.
    struct LiveGates {
        std::int64_t tick = -1;
        std::size_t structure_count = 0;
        const void* structure_data = nullptr;
        std::int64_t first[4] = {-1, -1, -1, -1};
    };
    mutable std::vector<LiveGates> live_gates;
    // Per owner id: the picture's home-defence threats with their ids and
    // tick positions, gathered once the tick's positions are prepared
    // (forgotten by the stat refresh and by that preparation). `fixed`: the
    // position is the prepared one; otherwise it is asked again at each use.
    struct PlacedThreat {
        std::uint32_t index = 0;
        bool fixed = false;
        std::int64_t id = 0;
        std::int64_t x = 0;
        std::int64_t y = 0;
    };
    // `index`: the threats by place and id once a long list has been asked
    // often enough (`asks` since the list was gathered; `index_tried`:
    // building was attempted since then).
    struct PlacedThreats {
        bool ready = false;
        std::vector<PlacedThreat> threats;
        std::uint32_t asks = 0;
        bool index_tried = false;
        HomeThreatIndex index;
    };
    std::vector<PlacedThreats> home_threats;
    // The fewest threats an owner's list is indexed at; shorter lists are
    // walked, which is cheaper than building. Tests set it past every list
    // to hold the index's answers against the walk's. Either way answers alike.
    std::size_t home_threat_index_min = 16;
    // The ask of a tick from which a long list is indexed (a list asked
    // once is cheaper walked than indexed); tests set 1 to index at once.
    std::uint32_t home_threat_index_from_ask = 2;
    // The tick whose unit positions were last prepared (-1: none since the
    // last refresh of the picture).
    std::int64_t positions_tick = -1;
    // The grid's candidates of that preparation tagged with their owners'
    // teams and prepared positions, for the walks that leave a side's
    // friends out; tagged at the first such walk after the preparation.
    // `team_runs_tried`: tagging was attempted (it may have failed).
    mutable bool team_runs_tried = false;
    mutable UnitGroupRuns team_runs;
    // The tick the tags were made in.
    mutable std::int64_t team_runs_tick = -1;
    // By unit index, while those tags answer: the plot-inside mask of the
    // unit's prepared position, -1 until a rescan asks for it.
    mutable std::vector<std::int64_t> candidate_plot_masks;
};

}  // namespace qv
