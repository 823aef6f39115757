#include "sim/fixed_math.hpp"

#include <cmath>

namespace qv {

std::int64_t FixedMath::isqrt(std::int64_t n) {
    if (n <= 0) return 0;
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

}  // namespace qv
