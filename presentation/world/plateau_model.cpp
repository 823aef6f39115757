/*
 * Turns the plateaus' map positions into world geometry: each hill's outline, height and colour,
 * the lanes between hills, and the distances that keep props off both. Height, mesh vertices, lane
 * ends and toe distance all measure against the outline from base_hill_radius_mu, so a change
 * there moves them together. Outline and height work in map units and MU_TO_WORLD converts; world
 * positions have the map's centre as origin. A plateau's index in the position list doubles as its
 * hill index, which varies the outline.
 */
#include "presentation/world/plateau_model.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "presentation/shell/map_frame.hpp"

namespace qv {
namespace {

constexpr double PI = 3.14159265358979323846;
constexpr double H = PlateauModel::PLATEAU_HEIGHT_WORLD;
// Below 1, so a lane ends slightly inside the hill's outline and leaves no gap at its foot.
constexpr double LANE_TRIM_RATIO = 0.975;
constexpr double ROW_TOLERANCE = 0.1;
constexpr double ROW_MAX_GAP = 50.0;
constexpr double COLUMN_MAX_GAP = 46.0;
constexpr double BORDER_REACH = 25.0;

bool finite_point(const glm::vec3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

double lerp_segment(double r, double r0, double r1, double h0, double h1) {
    return h0 + (h1 - h0) * (r - r0) / (r1 - r0);
}

// Each piece starts at the height where the one before ends, so the face has no steps: flat top,
// lip, steep face, toe. At r = 0.9, halfway along the last slope, the height is 0.15.
double cliff_height(double r) {
    if (r <= 0.655) return H;
    if (r <= 0.69) return lerp_segment(r, 0.655, 0.69, H, H - 0.2);
    if (r <= 0.735) return lerp_segment(r, 0.69, 0.735, H - 0.2, H - 0.38);
    if (r <= 0.86) return lerp_segment(r, 0.735, 0.86, H - 0.38, 0.3);
    if (r <= 0.94) return lerp_segment(r, 0.86, 0.94, 0.3, 0.0);
    return 0.0;
}

glm::vec4 mix4(const glm::vec4& a, const glm::vec4& b, double t) { return a + (b - a) * static_cast<float>(t); }

}  // namespace

// The edges e0 and e1 must differ, or the division has no usable result. The curve is level at
// both ends: t = 0.25 gives 0.0625 * 2.5 = 0.15625.
double smoothstep(double e0, double e1, double x) {
    const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

// The two waves keep the radius between 0.887 and 1.113 times the nominal one. Their factors 3 and
// 7 must stay whole numbers, or the outline would not meet itself after a full turn.
double PlateauModel::base_hill_radius_mu(double angle, std::size_t hill_index) {
    const double i = static_cast<double>(hill_index);
    return BASE_HILL_OUTER_RADIUS_MU *
           (1.0 + 0.075 * std::sin(3.0 * angle + 0.83 * i) + 0.038 * std::sin(7.0 * angle - 0.57 * i));
}

double PlateauModel::base_hill_gate_blend(double angle) {
    if (!std::isfinite(angle)) return 0.0;
    const double quarter = PI / 2.0;
    const double c = std::round(angle / quarter) * quarter;
    // Becomes the distance to the nearest multiple of 90 degrees: angle 1.6 has c = 1.5708 and
    // delta = 0.0292.
    double delta = std::fmod(angle - c + PI, 2.0 * PI);
    if (delta < 0.0) delta += 2.0 * PI;
    delta = std::fabs(delta - PI);
    if (delta <= BASE_HILL_GATE_INNER_ANGLE) return 1.0;
    if (delta >= BASE_HILL_GATE_OUTER_ANGLE) return 0.0;
    const double t = (delta - BASE_HILL_GATE_INNER_ANGLE) / (BASE_HILL_GATE_OUTER_ANGLE - BASE_HILL_GATE_INNER_ANGLE);
    return 1.0 - t * t * (3.0 - 2.0 * t);
}

// Blends the cliff profile with a ramp by how far the direction lies inside a gate. A non-finite
// offset, or one at or beyond the outline, gives 0; both profiles also reach 0 at the outline, so
// the hill joins the ground without a step.
double PlateauModel::base_hill_height_for_offset(const glm::dvec2& offset_mu, std::size_t hill_index) {
    const double d = std::hypot(offset_mu.x, offset_mu.y);
    if (!std::isfinite(d)) return 0.0;
    const double a = d > 0.001 ? std::atan2(offset_mu.y, offset_mu.x) : 0.0;
    const double r = d / base_hill_radius_mu(a, hill_index);
    if (r >= 1.0) return 0.0;
    const double hc = cliff_height(r);
    const double t = std::clamp((r - BASE_HILL_GATE_RAMP_START_RATIO) / (1.0 - BASE_HILL_GATE_RAMP_START_RATIO), 0.0, 1.0);
    // The ramp leaves the top level and then steepens: at t = 0.5 it has lost 0.25 * 1.5 = 0.375
    // of the height.
    const double s = t * t * (2.0 - t);
    const double hr = H * (1.0 - s);
    return std::clamp(hc + (hr - hc) * base_hill_gate_blend(a), 0.0, H);
}

glm::vec3 PlateauModel::base_hill_profile_vertex(double normalized_radius, double angle, std::size_t hill_index) {
    if (normalized_radius <= 0.0001) return {0.0f, static_cast<float>(H), 0.0f};
    const double rho = base_hill_radius_mu(angle, hill_index) * normalized_radius * MU_TO_WORLD;
    const double x = rho * std::cos(angle);
    const double z = rho * std::sin(angle);
    const double h = base_hill_height_for_offset(glm::dvec2(x, z) / MU_TO_WORLD, hill_index);
    return {static_cast<float>(x), static_cast<float>(h), static_cast<float>(z)};
}

glm::vec4 PlateauModel::base_hill_vertex_color(double r, double angle) {
    // Holds the variation at zero near the centre, where one point is coloured once per angle and
    // the copies must match.
    const double w = smoothstep(0.12, 0.62, r);
    const double v = 0.98 + 0.045 * std::sin(5.0 * angle + 17.0 * r) * w;
    const glm::vec4 grass(static_cast<float>(0.24 * v), static_cast<float>(0.47 * v), static_cast<float>(0.18 * v),
                          1.0f);
    if (r < 0.58) return grass;
    const glm::vec4 lip(0.2f, 0.48f, 0.13f, 1.0f);
    const glm::vec4 stone(0.28f, 0.28f, 0.48f, 1.0f);
    // Plain stone holds from 0.69 to 0.9. Further in, grass shades into the lip colour; further
    // out, stone returns to grass, about 53% of the way at 0.94 and fully by 0.975.
    glm::vec4 cliff = stone;
    if (r < 0.69) {
        cliff = mix4(grass, lip, std::clamp((r - 0.58) / 0.11, 0.0, 1.0));
    } else if (r > 0.9) {
        cliff = mix4(stone, grass, std::clamp((r - 0.9) / 0.075, 0.0, 1.0));
    }
    return mix4(cliff, grass, base_hill_gate_blend(angle));
}

std::size_t PlateauModel::plateau_count() const { return _frame.plateau_centers_mu.size(); }

glm::dvec2 PlateauModel::map_world_size() const { return _frame.map_size_mu * MU_TO_WORLD; }

std::vector<glm::vec3> PlateauModel::plateau_world_positions() const {
    std::vector<glm::vec3> out;
    const glm::dvec2 size = _frame.map_size_mu;
    for (const glm::dvec2& c : _frame.plateau_centers_mu) {
        // A skipped centre takes no slot, so an index into the result counts kept centres only.
        if (!std::isfinite(c.x) || !std::isfinite(c.y)) continue;
        out.emplace_back(static_cast<float>((c.x - size.x / 2.0) * MU_TO_WORLD), 0.0f,
                         static_cast<float>((c.y - size.y / 2.0) * MU_TO_WORLD));
    }
    return out;
}

// Pulls each end that has a hill index back to that hill's foot; -1 marks an end at the map
// border, which stays put. Each radius is taken in the direction facing the other end, since the
// outline varies with angle.
void PlateauModel::append_strategy_lane_segment(std::vector<LaneSegment>* segments, glm::vec3 start, glm::vec3 finish,
                                                int start_hill, int finish_hill) {
    glm::dvec2 u(static_cast<double>(finish.x) - start.x, static_cast<double>(finish.z) - start.z);
    const double len = std::hypot(u.x, u.y);
    if (len > 0.0) u /= len;
    glm::dvec2 s(start.x, start.z);
    glm::dvec2 f(finish.x, finish.z);
    if (start_hill >= 0) {
        s += u * (base_hill_radius_mu(std::atan2(u.y, u.x), static_cast<std::size_t>(start_hill)) * MU_TO_WORLD *
                  LANE_TRIM_RATIO);
    }
    if (finish_hill >= 0) {
        f -= u * (base_hill_radius_mu(std::atan2(-u.y, -u.x), static_cast<std::size_t>(finish_hill)) * MU_TO_WORLD *
                  LANE_TRIM_RATIO);
    }
    const double trimmed = std::hypot(f.x - s.x, f.y - s.y);
    // Negated so that NaN is dropped too, along with lanes between two equal points, whose
    // direction is zero.
    if (!(trimmed > 0.1)) return;
    segments->push_back(LaneSegment{glm::vec3(static_cast<float>(s.x), 0.0f, static_cast<float>(s.y)),
                                    glm::vec3(static_cast<float>(f.x), 0.0f, static_cast<float>(f.y)), trimmed});
}

std::vector<LaneSegment> PlateauModel::strategy_lane_segments(const glm::dvec2& map_world_size,
                                                              const std::vector<glm::vec3>& base_points) {
    struct Candidate {
        glm::vec3 start;
        glm::vec3 finish;
        int start_hill;
        int finish_hill;
    };
    std::vector<Candidate> candidates;
    const int n = static_cast<int>(base_points.size());
    for (int p = 0; p < n; ++p) {
        if (!finite_point(base_points[p])) continue;
        for (int q = p + 1; q < n; ++q) {
            if (!finite_point(base_points[q])) continue;
            const double dx = std::fabs(static_cast<double>(base_points[q].x) - base_points[p].x);
            const double dz = std::fabs(static_cast<double>(base_points[q].z) - base_points[p].z);
            // Joins plateaus that share a row or a column, with a longer reach along rows: 48
            // apart makes a lane along x but not along z.
            if ((dz < ROW_TOLERANCE && dx <= ROW_MAX_GAP) || (dx < ROW_TOLERANCE && dz <= COLUMN_MAX_GAP)) {
                candidates.push_back({base_points[p], base_points[q], p, q});
            }
        }
    }
    const float hx = static_cast<float>(map_world_size.x / 2.0);
    const float hz = static_cast<float>(map_world_size.y / 2.0);
    for (int i = 0; i < n; ++i) {
        const glm::vec3 b = base_points[i];
        if (!finite_point(b)) continue;
        // Duplicates of a position use the first one's index, so their border lanes are trimmed to
        // the same outline.
        int hill = i;
        for (int j = 0; j < i; ++j) {
            if (base_points[j] == b) {
                hill = j;
                break;
            }
        }
        // With hx = 40 and b.x = -20 the gap to this border is 20, within the reach of 25, so a
        // lane is added. A plateau near a corner can get two.
        if (std::fabs(b.x + hx) <= BORDER_REACH) candidates.push_back({glm::vec3(-hx, 0.0f, b.z), b, -1, hill});
        if (std::fabs(hx - b.x) <= BORDER_REACH) candidates.push_back({b, glm::vec3(hx, 0.0f, b.z), hill, -1});
        if (std::fabs(b.z + hz) <= BORDER_REACH) candidates.push_back({glm::vec3(b.x, 0.0f, -hz), b, -1, hill});
        if (std::fabs(hz - b.z) <= BORDER_REACH) candidates.push_back({b, glm::vec3(b.x, 0.0f, hz), hill, -1});
    }
    std::vector<LaneSegment> segments;
    for (const Candidate& c : candidates) {
        append_strategy_lane_segment(&segments, c.start, c.finish, c.start_hill, c.finish_hill);
    }
    return segments;
}

bool PlateauModel::plateau_is_occupied(const glm::vec3& plateau, const std::vector<glm::vec3>& occupied) {
    for (const glm::vec3& p : occupied) {
        if (!finite_point(p)) continue;
        if (std::hypot(static_cast<double>(p.x) - plateau.x, static_cast<double>(p.z) - plateau.z) <
            PLATEAU_OCCUPIED_DISTANCE) {
            return true;
        }
    }
    return false;
}

std::size_t PlateauModel::empty_plateau_count(const std::vector<glm::vec3>& occupied) const {
    std::size_t count = 0;
    for (const glm::vec3& p : plateau_world_positions()) count += plateau_is_occupied(p, occupied) ? 0 : 1;
    return count;
}

// Measures along the ray from each hill's centre to the point and subtracts the outline radius
// there: negative inside, infinite without plateaus. A point 20 from the centre where the radius
// is 16 gives 4, which passes the 3.6 grove clearance.
double PlateauModel::distance_beyond_plateau_toe(const glm::vec3& point) const {
    double best = std::numeric_limits<double>::infinity();
    const std::vector<glm::vec3> centres = plateau_world_positions();
    for (std::size_t n = 0; n < centres.size(); ++n) {
        const double ox = static_cast<double>(point.x) - centres[n].x;
        const double oz = static_cast<double>(point.z) - centres[n].z;
        const double angle = ox * ox + oz * oz <= 0.000001 ? 0.0 : std::atan2(oz, ox);
        best = std::min(best, std::hypot(ox, oz) - base_hill_radius_mu(angle, n) * MU_TO_WORLD);
    }
    return best;
}

// Ignores height, and gives infinity for an empty list so that clearance tests pass. Clamping t
// measures from an end once the point lies past it: for a lane from (0, 0) to (10, 0), the point
// (13, 4) has t = 1 and distance 5.
double PlateauModel::distance_to_lane_segments(const glm::vec3& point, const std::vector<LaneSegment>& segments) {
    double best = std::numeric_limits<double>::infinity();
    const glm::dvec2 p(point.x, point.z);
    for (const LaneSegment& s : segments) {
        const glm::dvec2 a(s.start.x, s.start.z);
        const glm::dvec2 b(s.finish.x, s.finish.z);
        const glm::dvec2 ab = b - a;
        const double len2 = glm::dot(ab, ab);
        const double t = len2 > 0.0 ? std::clamp(glm::dot(p - a, ab) / len2, 0.0, 1.0) : 0.0;
        best = std::min(best, glm::length(p - (a + ab * t)));
    }
    return best;
}

}  // namespace qv
