/*
 * Maps linear progress to eased progress without keeping any state. Easing::apply settles both
 * ends itself and builds the four eases from one ease_in form per curve, by mirroring and halving
 * it.
 */
#include "engine/tween/easing.hpp"

#include <algorithm>
#include <cmath>

namespace qv::engine {
namespace {

constexpr double PI = 3.14159265358979323846;

double bounce_out(double t) {
    // 7.5625 is 2.75 squared, so the first arc reaches exactly 1 at t = 1/2.75. The second starts
    // there at 0.25 + 0.75 = 1, and the later arcs join at 1 in the same way.
    if (t < 1.0 / 2.75) return 7.5625 * t * t;
    if (t < 2.0 / 2.75) {
        t -= 1.5 / 2.75;
        return 7.5625 * t * t + 0.75;
    }
    if (t < 2.5 / 2.75) {
        t -= 2.25 / 2.75;
        return 7.5625 * t * t + 0.9375;
    }
    t -= 2.625 / 2.75;
    return 7.5625 * t * t + 0.984375;
}

// The "in" form of each curve: slow start, arriving at full speed.
double ease_in(Transition transition, double t) {
    switch (transition) {
        case Transition::linear: return t;
        case Transition::sine: return 1.0 - std::cos(t * PI * 0.5);
        case Transition::quad: return t * t;
        case Transition::cubic: return t * t * t;
        case Transition::quart: return t * t * t * t;
        case Transition::quint: return t * t * t * t * t;
        // The power alone would give about 0.001 at t = 0, hence the explicit zero.
        case Transition::expo: return t <= 0.0 ? 0.0 : std::pow(2.0, 10.0 * (t - 1.0));
        case Transition::circ: return 1.0 - std::sqrt(std::max(0.0, 1.0 - t * t));
        case Transition::back: {
            const double s = 1.70158;
            // Negative until t is about 0.63: at 0.5 it gives roughly -0.088, the pull backwards.
            return t * t * ((s + 1.0) * t - s);
        }
        case Transition::elastic: {
            if (t <= 0.0 || t >= 1.0) return t;
            const double p = 0.3;
            return -std::pow(2.0, 10.0 * (t - 1.0)) * std::sin((t - 1.0 - p / 4.0) * (2.0 * PI) / p);
        }
        case Transition::bounce: return 1.0 - bounce_out(1.0 - t);
    }
    return t;
}

}  // namespace

double Easing::apply(Transition transition, Ease ease, double t) {
    if (!(t > 0.0)) return 0.0;  // NaN too
    if (t >= 1.0) return 1.0;
    const auto out = [transition](double x) { return 1.0 - ease_in(transition, 1.0 - x); };
    switch (ease) {
        case Ease::in: return ease_in(transition, t);
        case Ease::out: return out(t);
        case Ease::in_out:
            // Each half runs a full curve at half height. For quad at t = 0.75, out(0.5) is 0.75,
            // so the result is 0.5 + 0.375 = 0.875.
            return t < 0.5 ? ease_in(transition, t * 2.0) * 0.5 : 0.5 + out(t * 2.0 - 1.0) * 0.5;
        case Ease::out_in:
            return t < 0.5 ? out(t * 2.0) * 0.5 : 0.5 + ease_in(transition, t * 2.0 - 1.0) * 0.5;
    }
    return t;
}

}  // namespace qv::engine
