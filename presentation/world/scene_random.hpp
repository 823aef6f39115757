#pragma once
// The presentation's own small generator of uniform reals (SplitMix64), so
// that a seeded layout dresses the same way on every build and platform;
// never the simulation's generator.
#include <cstdint>

namespace qv {

class SceneRandom {
public:
    explicit SceneRandom(std::uint64_t seed = 0) : _state(seed) {}

    std::uint64_t next_u64() {
        std::uint64_t z = (_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [0, 1), from the top 53 bits.
    double unit() { return static_cast<double>(next_u64() >> 11) * (1.0 / 9007199254740992.0); }
    // Uniform between a and b.
    double range(double a, double b) { return a + (b - a) * unit(); }

private:
    std::uint64_t _state;
};

}  // namespace qv
