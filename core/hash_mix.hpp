#pragma once
// The mixer step of the rules: mix(h, v) = ((h XOR v) * 16777619) AND mask, on
// 64-bit integers whose products wrap. Computed in unsigned arithmetic, which
// gives the same bits as the wrapping signed form without undefined behaviour.
// Each rule that mixes names its own function on top of these steps.
#include <cstdint>

namespace qv {

class HashMix {
public:
    static constexpr std::uint64_t PRIME = 16777619u;
    static constexpr std::uint64_t MASK31 = 2147483647u;
    static constexpr std::uint64_t MASK32 = 4294967295u;

    static constexpr std::int64_t step31(std::int64_t h, std::int64_t v) {
        return static_cast<std::int64_t>(((static_cast<std::uint64_t>(h) ^ static_cast<std::uint64_t>(v)) * PRIME) & MASK31);
    }
    static constexpr std::int64_t step32(std::int64_t h, std::int64_t v) {
        return static_cast<std::int64_t>(((static_cast<std::uint64_t>(h) ^ static_cast<std::uint64_t>(v)) * PRIME) & MASK32);
    }
    // Wrapping 64-bit arithmetic for mixers whose Parts state them on signed integers.
    static constexpr std::int64_t wrap_mul(std::int64_t a, std::int64_t b) {
        return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) * static_cast<std::uint64_t>(b));
    }
    static constexpr std::int64_t wrap_add(std::int64_t a, std::int64_t b) {
        return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
    }

    // The presentation's signature step: (h * 16777619 + v + 1013904223)
    // modulo 2^31 - 1, as the non-negative remainder; sums wrap on 64 bits.
    static constexpr std::int64_t LCG31_ADDEND = 1013904223;
    static constexpr std::int64_t LCG31_MODULUS = 2147483647;
    static constexpr std::int64_t lcg31_step(std::int64_t h, std::int64_t v) {
        const std::int64_t sum = wrap_add(wrap_add(wrap_mul(h, static_cast<std::int64_t>(PRIME)), v), LCG31_ADDEND);
        const std::int64_t rest = sum % LCG31_MODULUS;
        return rest < 0 ? rest + LCG31_MODULUS : rest;
    }
};

}  // namespace qv
