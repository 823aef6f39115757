#pragma once
// One numeric spin field of the fit editor: a range, a step and a value
// that is always inside the range and on the step.
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace qv {

struct FitField {
    double min = 0.0;
    double max = 1.0;
    double step = 1.0;
    double value = 0.0;

    // Clamped into the range and snapped to the step; the snapped value is
    // the nearest double to its short decimal text, so -0.035 stays -0.035.
    double accepted(double v) const {
        if (!std::isfinite(v)) v = min;
        if (v < min) v = min;
        if (v > max) v = max;
        const double snapped = std::round(v / step) * step;
        char text[40];
        std::snprintf(text, sizeof text, "%.9g", snapped);
        double out = std::strtod(text, nullptr);
        if (out == 0.0) out = 0.0;  // no negative zero
        return out < min ? min : (out > max ? max : out);
    }
};

}  // namespace qv
