#pragma once
// Scratch of the target acquisition of one engine, reused by every rescan:
// the native index's candidate pairs of the current rescan and the structures
// in the draw of the nearest enemy structure. Holds nothing between calls
// that a result reads.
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
};

}  // namespace qv
