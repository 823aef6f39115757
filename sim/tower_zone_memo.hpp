#pragma once
// The four gate points of each owner's defence zone, remembered per owner for
// the garage position they were computed at and forgotten at every towers
// phase. Never stored.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/balance.hpp"
#include "sim/mu_point.hpp"

namespace qv {

struct TowerZoneMemo {
    struct Gates {
        bool ready = false;
        std::int64_t garage_x = 0;
        std::int64_t garage_y = 0;
        std::array<MuPoint, static_cast<std::size_t>(Balance::BARRICADE_SLOTS)> points{};
    };
    mutable std::vector<Gates> by_owner;
};

}  // namespace qv
