#pragma once
// The real-number rules that plateau geometry and terrain routing share.
// Their single-precision steps must give the same bits on every build and
// platform: each step is rounded to 32 bits in a named float, the build
// forbids fused multiply-add contraction and fast-math, and floats must not
// be evaluated in a wider format (x87). Every file computing with these reals
// includes this header, so the checks below hold wherever they are used.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>

static_assert(FLT_EVAL_METHOD == 0, "plot geometry needs float arithmetic evaluated in float");
static_assert(std::numeric_limits<float>::is_iec559 && std::numeric_limits<double>::is_iec559,
              "plot geometry needs IEEE 754 binary32 and binary64");

namespace qv {

struct TerrainReals {
    // Crossings this close to either end of a segment belong to its endpoints.
    static constexpr double CROSSING_T_MIN = 0.0001;
    static constexpr double CROSSING_T_MAX = 0.9999;

    // Whether a real rounded to mu (halves away from zero, NaN to 0, clamped
    // far past any map) has a magnitude above `limit`, without the rounding:
    // it does exactly when the real's magnitude reaches `limit` plus a half,
    // and a NaN fails both. `limit` must be below 2^22 (the half is exact).
    static bool rounds_beyond(float value, std::int64_t limit) {
        const float half_past = static_cast<float>(limit) + 0.5f;
        return std::fabs(value) >= half_past;
    }
};

}  // namespace qv
