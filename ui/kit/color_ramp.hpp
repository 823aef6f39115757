#pragma once
// A colour ramp: (offset, colour) stops sorted by offset, read at any
// offset by linear mixing between its neighbours; before the first stop the
// first colour holds, after the last the last.
#include <utility>
#include <vector>

#include <glm/glm.hpp>

namespace qv {

struct ColorRamp {
    using Stops = std::vector<std::pair<double, glm::vec4>>;

    static glm::vec4 at(const Stops& stops, double t) {
        if (stops.empty()) return glm::vec4(1.0f);
        if (t <= stops.front().first) return stops.front().second;
        for (std::size_t i = 1; i < stops.size(); ++i) {
            if (t <= stops[i].first) {
                const double span = stops[i].first - stops[i - 1].first;
                const float f = span > 0.0 ? static_cast<float>((t - stops[i - 1].first) / span) : 1.0f;
                return glm::mix(stops[i - 1].second, stops[i].second, f);
            }
        }
        return stops.back().second;
    }
};

}  // namespace qv
