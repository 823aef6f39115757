#pragma once
// Scratch of the target acquisition of one engine, reused by every rescan:
// the native index's candidate pairs of the current rescan, the structures
// in the draw of the nearest enemy structure, and per owner the hostile
// structures it sees in the tick's picture. Only that last list is read
// across calls, and only while the picture it was gathered from stands (the
// stat refresh forgets it); never stored, a restored engine starts empty.
#include <cstdint>
#include <vector>

#include "sim/structure_ref.hpp"

namespace qv {

struct TargetingScratch {
    // The pairs of the current rescan, copied out of the index's buffer,
    // which the route queries of the scoring may reuse.
    std::vector<std::int32_t> native_target_pairs;
    // One structure in the draw of the nearest enemy structure.
    struct StructureCandidate {
        StructureRef structure;
        std::int64_t score_sq = 0;
        std::int64_t key = 0;
    };
    std::vector<StructureCandidate> structure_candidates;
    // Per owner id: the picture's hostile structures the owner sees, in the
    // picture's order; `ready` once gathered since the last refresh.
    struct SeenStructures {
        bool ready = false;
        std::vector<std::uint32_t> indices;
    };
    std::vector<SeenStructures> seen_structures;
};

}  // namespace qv
