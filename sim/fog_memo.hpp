#pragma once
// What the scouting rules of one engine remember: the candidate points of the
// last scout query and, per team and memo cell, whether a point was seen in
// the tick picture. The visibility answers last as long as the picture they
// were read from (the stat refresh forgets them); never stored.
#include <array>
#include <cstdint>
#include <vector>

namespace qv {

// A point a scout may head for and its cell in the per-tick visibility memo
// of its team (-1: answered directly, never memoised).
struct FogScoutPoint {
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::int32_t memo_slot = -1;
};

struct FogMemo {
    // Enemy garage points outside the map's top row, then those in it.
    std::array<std::vector<FogScoutPoint>, 2> scout_groups;
    // Per team and cell: -1 not asked yet, else 0 or 1.
    std::vector<std::int8_t> visibility;
    bool valid = false;
};

}  // namespace qv
