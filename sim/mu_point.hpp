#pragma once
// A point in map units.
#include <cstdint>

namespace qv {

struct MuPoint {
    std::int64_t x = 0;
    std::int64_t y = 0;

    friend bool operator==(const MuPoint&, const MuPoint&) = default;
};

}  // namespace qv
