#pragma once
// The integer operations the rules share. All on 64-bit signed integers.
#include <cstdint>

namespace qv {

class FixedMath {
public:
    // Quotient truncated toward zero; 0 when the denominator is 0.
    static constexpr std::int64_t div_toward_zero(std::int64_t num, std::int64_t den) {
        if (den == 0) return 0;
        if (den == -1) return static_cast<std::int64_t>(0u - static_cast<std::uint64_t>(num));  // no overflow trap
        return num / den;  // C++ division truncates toward zero
    }
    // Remainder of value / modulus in 0 .. modulus - 1; 0 when modulus <= 0.
    static constexpr std::int64_t mod_non_negative(std::int64_t value, std::int64_t modulus) {
        if (modulus <= 0) return 0;
        const std::int64_t r = value % modulus;
        return r < 0 ? r + modulus : r;
    }
    // Largest r with r * r <= n; 0 for n <= 0. Exact up to 2^63 - 1.
    static std::int64_t isqrt(std::int64_t n);
    static constexpr std::int64_t dist_sq(std::int64_t ax, std::int64_t ay, std::int64_t bx, std::int64_t by) {
        const std::int64_t dx = bx - ax;
        const std::int64_t dy = by - ay;
        return dx * dx + dy * dy;
    }
    static std::int64_t dist(std::int64_t ax, std::int64_t ay, std::int64_t bx, std::int64_t by) {
        return isqrt(dist_sq(ax, ay, bx, by));
    }
};

}  // namespace qv
