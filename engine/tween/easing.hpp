#pragma once
// Easing curves of tweens: a transition shape and the end it eases.
#include <cstdint>

namespace qv::engine {

enum class Transition : std::uint8_t { linear, sine, quint, quart, quad, expo, elastic, cubic, circ, bounce, back };
enum class Ease : std::uint8_t { in, out, in_out, out_in };

class Easing {
public:
    // Eased progress for a linear progress t, clamped to [0, 1] first.
    // Every curve answers exactly 0 at t = 0 and 1 at t = 1; elastic and
    // back overshoot in between.
    static double apply(Transition transition, Ease ease, double t);
};

}  // namespace qv::engine
