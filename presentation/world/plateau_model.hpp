#pragma once
// The analytic plateau plots of the procedural battlefield: each hill's
// irregular radius by direction, the four gate ramps on the map axes and the
// height profile (flat top, hard lip, steep face, narrow toe), the plateau
// centres in world units, and the lane rule that joins plots in one row or
// column and leads border plots to the border. Pure functions of the map
// frame, which is fixed for the match.
#include <cstddef>
#include <vector>

#include <glm/glm.hpp>

namespace qv {

class MapFrame;

// One lane, trimmed to stop just inside the toes of its hills.
struct LaneSegment {
    glm::vec3 start{0.0f};
    glm::vec3 finish{0.0f};
    double length = 0.0;
};

class PlateauModel {
public:
    static constexpr double MU_TO_WORLD = 0.002;
    static constexpr double PLATEAU_HEIGHT_WORLD = 2.85;
    static constexpr double BASE_HILL_OUTER_RADIUS_MU = 10000.0;
    static constexpr double BASE_HILL_CORE_RATIO = 0.66;
    static constexpr double BASE_HILL_GATE_RAMP_START_RATIO = 0.6;
    static constexpr double BASE_HILL_GATE_INNER_ANGLE = 0.105;
    static constexpr double BASE_HILL_GATE_OUTER_ANGLE = 0.195;
    static constexpr int BASE_HILL_SEGMENT_COUNT = 64;
    // How close an occupied point must stand to a plateau centre to hold it.
    static constexpr double PLATEAU_OCCUPIED_DISTANCE = 2.0;

    explicit PlateauModel(const MapFrame& frame) : _frame(frame) {}

    static double base_hill_radius_mu(double angle, std::size_t hill_index);
    static double base_hill_gate_blend(double angle);
    static double base_hill_height_for_offset(const glm::dvec2& offset_mu, std::size_t hill_index);
    // A point of the hill surface relative to its centre, at a normalised radius.
    static glm::vec3 base_hill_profile_vertex(double normalized_radius, double angle, std::size_t hill_index);
    static glm::vec4 base_hill_vertex_color(double normalized_radius, double angle = 0.0);

    std::size_t plateau_count() const;
    std::vector<glm::vec3> plateau_world_positions() const;
    glm::dvec2 map_world_size() const;

    static std::vector<LaneSegment> strategy_lane_segments(const glm::dvec2& map_world_size,
                                                           const std::vector<glm::vec3>& base_points);
    // Hill index -1: that end has no hill.
    static void append_strategy_lane_segment(std::vector<LaneSegment>* segments, glm::vec3 start, glm::vec3 finish,
                                             int start_hill, int finish_hill);

    static bool plateau_is_occupied(const glm::vec3& plateau, const std::vector<glm::vec3>& occupied);
    std::size_t empty_plateau_count(const std::vector<glm::vec3>& occupied) const;

    // How far a world point lies outside the nearest plateau's toe (negative
    // inside a hill); infinite without plateaus.
    double distance_beyond_plateau_toe(const glm::vec3& point) const;
    static double distance_to_lane_segments(const glm::vec3& point, const std::vector<LaneSegment>& segments);

private:
    const MapFrame& _frame;
};

// Smoothstep of the shaders: 0 below e0, 1 above e1, cubic between.
double smoothstep(double e0, double e1, double x);

}  // namespace qv
