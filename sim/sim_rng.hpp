#pragma once
// The match's only pseudo-random source: Marsaglia's 32-bit xorshift (13, 17, 5)
// whose whole state is one number from 1 to 2^32 - 1, stored with the match.
#include <cstdint>

namespace qv {

class SimRng {
public:
    static constexpr std::int64_t ZERO_SEED_STATE = 2654435769;
    static constexpr std::int64_t MAX_STATE = 4294967295;

    explicit SimRng(std::int64_t seed = 1) {
        state = static_cast<std::int64_t>(static_cast<std::uint64_t>(seed) & 0xFFFFFFFFu);
        if (state == 0) state = ZERO_SEED_STATE;
    }

    // A stored state is valid only within 1 .. 2^32 - 1 (0 would roll 0 forever).
    static constexpr bool is_valid_state(std::int64_t s) { return s >= 1 && s <= MAX_STATE; }

    std::int64_t next() {
        std::uint32_t s = static_cast<std::uint32_t>(state);
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        state = s;
        return state;
    }
    // next() modulo n, with the plain modulo's bias kept; callers pass n >= 1.
    std::int64_t roll(std::int64_t n) {
        const std::int64_t v = next();
        return n > 0 ? v % n : 0;
    }
    // Always consumes exactly one step.
    bool chance(std::int64_t percent) { return roll(100) < percent; }

    std::int64_t state = 1;
};

}  // namespace qv
