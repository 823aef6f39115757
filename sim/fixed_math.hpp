#pragma once
// The integer operations the rules share. All on 64-bit signed integers.
#include <cmath>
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
    // Quotient rounded toward minus infinity, for den > 0; 0 otherwise.
    static constexpr std::int64_t floor_div(std::int64_t num, std::int64_t den) {
        if (den <= 0) return 0;
        const std::int64_t q = num / den;
        return (num % den != 0 && num < 0) ? q - 1 : q;
    }
    // Remainder of value / modulus in 0 .. modulus - 1; 0 when modulus <= 0.
    static constexpr std::int64_t mod_non_negative(std::int64_t value, std::int64_t modulus) {
        if (modulus <= 0) return 0;
        const std::int64_t r = value % modulus;
        return r < 0 ? r + modulus : r;
    }
    // -1, 0 or 1.
    static constexpr std::int64_t sign(std::int64_t v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }
    static constexpr std::int64_t square(std::int64_t v) { return v * v; }
    // |a - b| <= limit without overflow for any pair of 64-bit values (limit >= 0).
    static constexpr bool within_on_axis(std::int64_t a, std::int64_t b, std::int64_t limit) {
        const std::uint64_t diff = a >= b ? static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b)
                                          : static_cast<std::uint64_t>(b) - static_cast<std::uint64_t>(a);
        return diff <= static_cast<std::uint64_t>(limit);
    }
    // Largest r with r * r <= n; 0 for n <= 0. Exact up to 2^63 - 1.
    // Written here so the many distance tests of a tick inline it.
    static std::int64_t isqrt(std::int64_t n) {
        if (n <= 0) return 0;
        // Below 2^52 the double holds n exactly and the rounded root of
        // (k + 1)^2 - 1 stays more than half a unit in the last place below
        // k + 1, so truncating the root is the floor: no correction is needed.
        if (n < (std::int64_t{1} << 52)) return static_cast<std::int64_t>(std::sqrt(static_cast<double>(n)));
        constexpr std::int64_t MAX_ROOT = 3037000499;  // floor(sqrt(2^63 - 1))
        std::int64_t r = static_cast<std::int64_t>(std::sqrt(static_cast<double>(n)));
        if (r < 1) r = 1;
        if (r > MAX_ROOT) r = MAX_ROOT;
        // Corrected by squares, not quotients (r <= MAX_ROOT keeps them in range):
        // r * r > n exactly when n / r < r.
        while (r * r > n) --r;
        while (r < MAX_ROOT && (r + 1) * (r + 1) <= n) ++r;
        return r;
    }
    static constexpr std::int64_t dist_sq(std::int64_t ax, std::int64_t ay, std::int64_t bx, std::int64_t by) {
        const std::int64_t dx = bx - ax;
        const std::int64_t dy = by - ay;
        return dx * dx + dy * dy;
    }
    static std::int64_t dist(std::int64_t ax, std::int64_t ay, std::int64_t bx, std::int64_t by) {
        return isqrt(dist_sq(ax, ay, bx, by));
    }

    // ---- exact 128-bit integers, for products that leave the 64-bit range ----
    // (squared cross products of long segments, squared dot products). Built
    // from 64-bit words so every compiler gives the same answer; no
    // compiler-specific 128-bit type.
    // A signed 128-bit value in two's complement: hi is the upper word.
    struct Wide {
        std::uint64_t hi = 0;
        std::uint64_t lo = 0;

        friend constexpr bool operator==(const Wide&, const Wide&) = default;
    };
    static constexpr Wide to_wide(std::int64_t v) {
        return Wide{v < 0 ? ~std::uint64_t{0} : std::uint64_t{0}, static_cast<std::uint64_t>(v)};
    }
    static constexpr Wide negate_wide(Wide a) {
        const std::uint64_t lo = ~a.lo + 1;
        return Wide{~a.hi + (lo == 0 ? 1u : 0u), lo};
    }
    static constexpr Wide add_wide(Wide a, Wide b) {
        const std::uint64_t lo = a.lo + b.lo;
        return Wide{a.hi + b.hi + (lo < a.lo ? 1u : 0u), lo};
    }
    static constexpr Wide sub_wide(Wide a, Wide b) { return add_wide(a, negate_wide(b)); }
    // The exact product a * b (never overflows).
    static constexpr Wide mul_wide(std::int64_t a, std::int64_t b) {
        const bool negative = (a < 0) != (b < 0);
        const std::uint64_t ua = a < 0 ? 0u - static_cast<std::uint64_t>(a) : static_cast<std::uint64_t>(a);
        const std::uint64_t ub = b < 0 ? 0u - static_cast<std::uint64_t>(b) : static_cast<std::uint64_t>(b);
        const std::uint64_t a_lo = ua & 0xFFFFFFFFu;
        const std::uint64_t a_hi = ua >> 32;
        const std::uint64_t b_lo = ub & 0xFFFFFFFFu;
        const std::uint64_t b_hi = ub >> 32;
        const std::uint64_t ll = a_lo * b_lo;
        const std::uint64_t lh = a_lo * b_hi;
        const std::uint64_t hl = a_hi * b_lo;
        const std::uint64_t hh = a_hi * b_hi;
        const std::uint64_t mid = (ll >> 32) + (lh & 0xFFFFFFFFu) + (hl & 0xFFFFFFFFu);
        const Wide magnitude{hh + (lh >> 32) + (hl >> 32) + (mid >> 32), (mid << 32) | (ll & 0xFFFFFFFFu)};
        return negative ? negate_wide(magnitude) : magnitude;
    }
    // -1, 0 or 1 as a is below, equal to or above b (signed).
    static constexpr int compare_wide(Wide a, Wide b) {
        const auto a_hi = static_cast<std::int64_t>(a.hi);
        const auto b_hi = static_cast<std::int64_t>(b.hi);
        if (a_hi != b_hi) return a_hi < b_hi ? -1 : 1;
        if (a.lo != b.lo) return a.lo < b.lo ? -1 : 1;
        return 0;
    }
    // floor(n / d) for n >= 0 and d > 0, clamped to INT64_MAX; 0 otherwise.
    static constexpr std::int64_t div_wide_floor(Wide n, std::int64_t d) {
        if (d <= 0 || static_cast<std::int64_t>(n.hi) < 0) return 0;
        const auto ud = static_cast<std::uint64_t>(d);
        if (n.hi >= ud) return INT64_MAX;  // the quotient needs more than 64 bits
        // Restoring long division: the remainder stays below d, the quotient fits 64 bits.
        std::uint64_t rem = n.hi;
        std::uint64_t quotient = 0;
        for (int bit = 63; bit >= 0; --bit) {
            const bool carry = (rem >> 63) != 0;
            rem = (rem << 1) | ((n.lo >> bit) & 1u);
            quotient <<= 1;
            if (carry || rem >= ud) {
                rem -= ud;
                quotient |= 1u;
            }
        }
        return quotient > static_cast<std::uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(quotient);
    }
};

}  // namespace qv
