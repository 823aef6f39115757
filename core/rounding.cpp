/*
 * Rounds reals to a 64-bit integer, with NaN and out-of-range values settled before the cast, or
 * to decimal places by scaling up and back.
 */
#include "core/rounding.hpp"

#include <limits>

namespace qv {

std::int64_t Rounding::to_int(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    const double r = std::round(value);
    // The literal becomes 2^63 as a double, one past the largest int64, hence >=.
    if (r >= 9223372036854775807.0) {
        return std::numeric_limits<std::int64_t>::max();
    }
    if (r <= -9223372036854775808.0) {
        return std::numeric_limits<std::int64_t>::min();
    }
    return static_cast<std::int64_t>(r);
}

double Rounding::to_places(double value, int places) {
    if (!std::isfinite(value)) {
        return value;
    }
    const double scale = std::pow(10.0, places);
    return std::round(value * scale) / scale;
}

}  // namespace qv
