#pragma once
// 64-bit sums and products that stop at the ends of the range instead of
// wrapping: values a stored state or a peer may set (modifiers, hit points,
// weights) can be anything, and a wrapped result would silently turn a large
// number into a small or negative one.
#include <cstdint>
#include <limits>

namespace qv {

class Saturating {
public:
    static constexpr std::int64_t MAX = std::numeric_limits<std::int64_t>::max();
    static constexpr std::int64_t MIN = std::numeric_limits<std::int64_t>::min();

    static constexpr std::int64_t add(std::int64_t a, std::int64_t b) {
        std::int64_t sum = 0;
        if (__builtin_add_overflow(a, b, &sum)) {
            return b > 0 ? MAX : MIN;
        }
        return sum;
    }

    static constexpr std::int64_t mul(std::int64_t a, std::int64_t b) {
        std::int64_t product = 0;
        if (__builtin_mul_overflow(a, b, &product)) {
            return (a < 0) == (b < 0) ? MAX : MIN;
        }
        return product;
    }
};

}  // namespace qv
