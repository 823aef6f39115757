#pragma once
// The twelve team colours, in the UI kit so that the HUD, its minimap and the
// match scene above them all read the one table. No state, no instances.
#include <array>

#include <glm/glm.hpp>

namespace qv {

class TeamColors {
public:
    static constexpr int COUNT = 12;
    // Opaque red, green, blue in 0..1, indexed by team id.
    static const std::array<glm::vec3, COUNT> TABLE;

    // Entry team mod 12; a negative id wraps from the end (-1 gives 11).
    static glm::vec3 color(int team_id);
    // The same colour with alpha 1, as the HUD and materials take it.
    static glm::vec4 color_rgba(int team_id);
};

}  // namespace qv
