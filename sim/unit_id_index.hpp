#pragma once
// The unit index of one engine, rebuilt every tick after the spawn cycle:
// the position in `state.units` of each unit id. A dense window of ids
// [base_id, base_id + size) holds the recent ids (ids only grow, so the
// window follows the newest); ids below it (long-lived units of a very long
// match) sit in a sorted side list. Each rebuild resets only the window
// entries the previous one wrote. The index is a function of the list's ids
// alone, so a rebuild over the very ids of the last one keeps it. Never stored.
#include <cstdint>
#include <utility>
#include <vector>

namespace qv {

struct UnitIdIndex {
    static constexpr std::uint32_t NONE = 0xFFFFFFFFu;
    static constexpr std::uint64_t DENSE_SPAN = std::uint64_t{1} << 16;
    std::int64_t base_id = 0;
    std::vector<std::uint32_t> dense;
    std::vector<std::uint32_t> written;
    std::vector<std::pair<std::int64_t, std::uint32_t>> sparse;
    // The ids, in list order, the index was last built from.
    std::vector<std::int64_t> built_ids;
};

}  // namespace qv
