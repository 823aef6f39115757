/*
 * Every function here is static and computes its result from its arguments and constants alone.
 * `height_world` passes the fixed map and plot centres to `sample_mu`, which turns the point into
 * each plot's own frame and calls `base_sample` for the shape there. The greatest height among the
 * plots is kept, while the surface weights come from the nearest plot. Fine noise is then added
 * according to those weights. A plot's rotation is found by its index, so the order of the centres
 * is part of the shape.
 */
#pragma once
// Closed-form height of the 12-plot foundry arena: irregular plot outlines,
// terraced cliffs, gate ramps, worn paths and soil noise. The arena generator
// samples it into the authored terrain grid, and the match scene answers ground
// heights from it wherever that grid is missing, so both always agree.
// Header-only and free of engine types, so any layer can include it.
#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

namespace qv {

// The weights lie between 0 and 1 but need not add up to 1. Grass is what the stronger of the
// other two leaves: dirt 0.6 and cliff 0.3 give grass 0.4.
struct ArenaSample {
    double height = 0.0;
    double grass = 0.0;
    double dirt = 0.0;
    double cliff = 0.0;
};

class AuthoredArenaHeight {
public:
    static constexpr double PI = 3.14159265358979323846;
    // 1000 mu are 2 world units, so the map of 96000 by 68000 mu measures 192 by 136.
    static constexpr double MU_TO_WORLD = 0.002;
    static constexpr double GRID_STEP_WORLD = 0.32;
    static constexpr double TOP_RADIUS_WORLD = 13.8;
    static constexpr double FOOT_RADIUS_WORLD = 20.2;
    static constexpr double PLATEAU_HEIGHT_WORLD = 2.85;
    // The arena map: 96 by 68 tiles, plots in three rows of four from the north-west.
    static constexpr double MAP_WIDTH_MU = 96000.0;
    static constexpr double MAP_DEPTH_MU = 68000.0;

    // Centres run along each row before the next begins: index 0 is (12000, 12000) and index 4 is
    // (12000, 34000). `plot_rotation` relies on this order.
    static std::vector<std::pair<double, double>> plateau_centers_mu() {
        std::vector<std::pair<double, double>> centres;
        for (int row : {12, 34, 56}) {
            for (int col : {12, 36, 60, 84}) centres.emplace_back(col * 1000.0, row * 1000.0);
        }
        return centres;
    }

    // These are quarter turns, so the four gates fall onto each other and only the irregular
    // outline and the noise turn. An index past the table gives no rotation.
    static double plot_rotation(std::size_t plot) {
        static constexpr std::array<double, 12> ROTATIONS = {
            0.0, PI / 2, PI, 3 * PI / 2, PI, 0.0, 3 * PI / 2, PI / 2, PI / 2, 3 * PI / 2, 0.0, PI};
        return plot < ROTATIONS.size() ? ROTATIONS[plot] : 0.0;
    }

    // The edges must differ, or the division fails. A quarter of the way from `e0` to `e1` gives
    // 0.15625, halfway gives 0.5, and values outside the edges give 0 or 1.
    static double smoothstep(double e0, double e1, double v) {
        const double s = std::clamp((v - e0) / (e1 - e0), 0.0, 1.0);
        return s * s * (3.0 - 2.0 * s);
    }

    // v brought into [-pi, pi).
    static double wrap_angle(double v) {
        const double span = 2.0 * PI;
        double r = std::fmod(v + PI, span);
        // `fmod` keeps the sign of its first argument, so negative remainders need one more turn.
        // For -3π/2 the remainder is -π/2, which becomes 3π/2 and finally π/2.
        if (r < 0.0) r += span;
        return r - PI;
    }

    // The factor stays between 0.883 and 1.027. Top and foot use the same factor at a given angle,
    // so the top edge always lies inside the foot.
    static double irregular_radius(double a, double nominal) {
        return nominal * (0.955 + 0.036 * std::sin(3 * a + 0.41) + 0.022 * std::sin(7 * a - 1.17) +
                          0.014 * std::sin(11 * a + 0.83));
    }

    // Full gate within 6 degrees of a local axis, none beyond 13.5 degrees.
    static double gate_weight(double a) {
        double n = 1e9;
        for (double c : {0.0, PI / 2, PI, 3 * PI / 2}) n = std::min(n, std::fabs(wrap_angle(a - c)));
        // Halfway between the limits, at 9.75 degrees from an axis, the weight is 0.5.
        return 1.0 - smoothstep(6.0 * PI / 180.0, 13.5 * PI / 180.0, n);
    }

    // One plot in its own frame, (lx, lz) in world units from the plot centre.
    static ArenaSample base_sample(double lx, double lz) {
        const double r = std::sqrt(lx * lx + lz * lz);
        const double a = std::atan2(lz, lx);
        const double top = irregular_radius(a, TOP_RADIUS_WORLD);
        const double foot = irregular_radius(a, FOOT_RADIUS_WORLD);
        const double plateau = 1.0 - smoothstep(top, foot, r);
        // The ramp begins far inside the plateau edge and ends just past the foot, which makes the
        // gates a much gentler slope than the cliffs.
        const double ramp = 1.0 - smoothstep(6.8, foot + 0.35, r);
        const double gate = gate_weight(a);
        const double profile = plateau * (1.0 - gate) + ramp * gate;
        const double cliff =
            smoothstep(top + 0.35, top + 1.65, r) * (1.0 - smoothstep(foot - 2.2, foot, r)) * (1.0 - gate);
        const double warp = 0.46 * std::sin(5 * a + 0.7) + 0.24 * std::sin(9 * a - 1.1) +
                            0.16 * std::sin(0.54 * lx - 0.41 * lz);
        const double clearing = 1.0 - smoothstep(6.4, 8.7, r + warp);
        const double path_axis = std::min(std::fabs(lx), std::fabs(lz));
        const double cardinal_path = (1.0 - smoothstep(1.02, 1.82, path_axis)) * smoothstep(5.8, 7.8, r);
        const double dirt = std::max(clearing, cardinal_path);
        const double ground_noise = 0.035 * std::sin(0.43 * lx + 0.21 * lz) +
                                    0.022 * std::sin(0.19 * lx - 0.51 * lz) +
                                    0.012 * std::sin(1.31 * lx + 1.07 * lz);
        const double smooth = PLATEAU_HEIGHT_WORLD * profile;
        // Heights snap to steps of 0.34. A smooth height of 1.5 snaps to 1.36, and at full cliff
        // weight the blend below gives 1.5 * 0.54 + 1.36 * 0.46, about 1.44 before fracture and
        // noise.
        const double terrace = std::round(smooth / 0.34) * 0.34;
        const double fracture = (0.075 * std::sin(13 * a + 1.7 * r) + 0.045 * std::sin(23 * a - 2.3 * r)) * cliff;
        double height = std::max(0.0, smooth * (1.0 - 0.46 * cliff) + terrace * 0.46 * cliff + fracture +
                                          ground_noise * (1.0 - profile));
        const double clods = dirt * (0.025 * std::sin(3.7 * lx + 2.9 * lz) + 0.014 * std::sin(7.1 * lx - 5.3 * lz));
        // `path_axis` is an absolute distance, so one formula cuts a rut on both sides of the
        // path, each deepest 0.64 units from its middle.
        const double rut = (path_axis - 0.64) / 0.15;
        const double ruts = cardinal_path * std::exp(-(rut * rut));
        // Clamped a second time, because clods and ruts can push ground near zero below it.
        height = std::max(0.0, height + clods - 0.055 * ruts);
        ArenaSample s;
        s.height = height;
        s.grass = std::max(0.0, 1.0 - std::max(dirt, cliff));
        s.dirt = dirt;
        s.cliff = cliff;
        return s;
    }

    // Height (and the surface weights of the nearest plot) at a map point in mu.
    static ArenaSample sample_mu(double x_mu, double y_mu, double width_mu, double depth_mu,
                                 const std::vector<std::pair<double, double>>& centres) {
        ArenaSample out;
        if (centres.empty()) return out;
        const double px = (x_mu - width_mu / 2) * MU_TO_WORLD;
        const double pz = (y_mu - depth_mu / 2) * MU_TO_WORLD;
        double result = 0.0;
        double nearest_d2 = 0.0;
        ArenaSample nearest;
        double nearest_lx = 0.0;
        double nearest_lz = 0.0;
        for (std::size_t i = 0; i < centres.size(); ++i) {
            const double ox = (x_mu - centres[i].first) * MU_TO_WORLD;
            const double oz = (y_mu - centres[i].second) * MU_TO_WORLD;
            const double rho = plot_rotation(i);
            const double lx = ox * std::cos(rho) + oz * std::sin(rho);
            const double lz = -ox * std::sin(rho) + oz * std::cos(rho);
            const ArenaSample s = base_sample(lx, lz);
            result = std::max(result, s.height);
            const double d2 = ox * ox + oz * oz;
            // The strict comparison gives a tie to the plot listed first.
            if (i == 0 || d2 < nearest_d2) {
                nearest_d2 = d2;
                nearest = s;
                nearest_lx = lx;
                nearest_lz = lz;
            }
        }
        // Keeps the middle of a plot free of this noise: nothing within 4.8 units of the centre,
        // half at 6.1 and full strength from 7.4.
        const double feather =
            std::clamp((std::sqrt(nearest_lx * nearest_lx + nearest_lz * nearest_lz) - 4.8) / 2.6, 0.0, 1.0);
        // The noise uses map coordinates rather than a plot's frame, so its pattern runs on
        // unbroken where the nearest plot changes. Its amplitudes add up to 1, so `relief` is the
        // largest possible shift.
        const double noise = 0.52 * std::sin(1.73 * px + 0.61 * pz) + 0.31 * std::sin(3.11 * px - 1.37 * pz + 0.8) +
                             0.17 * std::sin(5.27 * px + 2.83 * pz + 1.9);
        const double relief = 0.036 * nearest.dirt + 0.064 * nearest.grass;
        out = nearest;
        out.height = std::max(0.0, result + noise * relief * feather * (1.0 - nearest.cliff));
        return out;
    }

    static double height_world(double x_mu, double y_mu) {
        static const std::vector<std::pair<double, double>> centres = plateau_centers_mu();
        return sample_mu(x_mu, y_mu, MAP_WIDTH_MU, MAP_DEPTH_MU, centres).height;
    }
};

}  // namespace qv
