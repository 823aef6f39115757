/*
 * Turns any team id into one of twelve fixed colours by wrapping the id round the table.
 */
#include "ui/kit/team_colors.hpp"

namespace qv {

const std::array<glm::vec3, TeamColors::COUNT> TeamColors::TABLE{{
    {0.24f, 0.52f, 0.91f},  // blue
    {0.88f, 0.25f, 0.18f},  // red
    {0.95f, 0.76f, 0.16f},  // yellow
    {0.62f, 0.36f, 0.86f},  // purple
    {0.24f, 0.68f, 0.34f},  // green
    {0.95f, 0.47f, 0.12f},  // orange
    {0.12f, 0.70f, 0.82f},  // cyan
    {0.85f, 0.30f, 0.67f},  // magenta
    {0.10f, 0.56f, 0.50f},  // teal
    {0.91f, 0.48f, 0.55f},  // pink
    {0.56f, 0.72f, 0.16f},  // lime
    {0.42f, 0.48f, 0.60f},  // slate
}};

glm::vec3 TeamColors::color(int team_id) {
    int index = team_id % COUNT;
    // The remainder keeps the sign of the id: -1 % 12 is -1 and becomes 11, while -12 gives 0 and
    // needs no shift.
    if (index < 0) index += COUNT;
    return TABLE[static_cast<std::size_t>(index)];
}

glm::vec4 TeamColors::color_rgba(int team_id) { return glm::vec4(color(team_id), 1.0f); }

}  // namespace qv
