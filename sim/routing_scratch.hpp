#pragma once
// Scratch of the terrain routing, reused by every route query of an engine:
// the candidate plots with the unit's place relative to each, and the order
// they are examined in. Holds nothing between queries that a result reads.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv {

struct RoutingScratch {
    static constexpr std::int64_t TARGET_GATE_UNKNOWN = -2;
    struct PlotCandidate {
        std::int64_t plot = 0;
        std::int64_t unit_r2 = 0;    // squared distance of the unit from the centre
        std::int64_t corridor = -1;  // the unit's gate corridor of this plot, or -1
        // The first gate of this plot within guard reach of the target, or -1;
        // TARGET_GATE_UNKNOWN until looked for (at most once per query).
        std::int64_t target_gate = TARGET_GATE_UNKNOWN;
        bool listed = false;
    };
    // One slot per plot; the first `candidate_count` (`order_count`) hold this query's.
    std::vector<PlotCandidate> candidates;
    std::vector<std::uint32_t> plot_order;  // indices into `candidates`
    std::size_t candidate_count = 0;
    std::size_t order_count = 0;
};

}  // namespace qv
