#pragma once
// Rounding of reals wherever a rule says a real is rounded: to the nearest
// whole number, halves away from zero (10.5 gives 11, -9.5 gives -10), which
// std::lround and std::round already do; plus the same to a number of places.
#include <cmath>
#include <cstdint>

namespace qv {

class Rounding {
public:
    // Nearest whole number, halves away from zero. NaN gives 0; values past the
    // 64-bit range saturate.
    static std::int64_t to_int(double value);
    // `value` rounded to `places` decimal places, halves away from zero.
    static double to_places(double value, int places);
};

}  // namespace qv
