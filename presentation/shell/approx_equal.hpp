#pragma once
// The scene's one test of two reals being the same: equal, or apart by less
// than 0.00001 of the first value's size (at least 1).
#include <algorithm>
#include <cmath>

namespace qv {

inline bool approx_equal(double a, double b) {
    return a == b || std::fabs(a - b) < 0.00001 * std::max(std::fabs(a), 1.0);
}

}  // namespace qv
