/*
 * Checks where the ground height comes from. On the arena it is read from a grid cached from the
 * terrain mesh, with an analytic formula wherever the grid gives no answer; on other maps it comes
 * from a hill profile, and without plateaus it is zero. The tests configure a TerrainHeight first
 * and then, if needed, cache a small hand-made mesh. Queries are in mu from the map corner, while
 * mesh vertices are in world units around the centre.
 */
#include "presentation/world/terrain_height.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/app/log.hpp"
#include "engine/scene/mesh_instance3d.hpp"
#include "engine/scene/scene_tree.hpp"
#include "presentation/world/authored_arena_height.hpp"

namespace qv {
namespace {

constexpr double W = 96000.0;
constexpr double H = 68000.0;

std::vector<glm::dvec2> arena_centres() {
    std::vector<glm::dvec2> out;
    for (const auto& c : AuthoredArenaHeight::plateau_centers_mu()) out.emplace_back(c.first, c.second);
    return out;
}

// Size and plateau centres both match the arena, which is what selects the authored heights; no
// grid is cached yet.
TerrainHeight arena_terrain() {
    TerrainHeight t;
    t.configure(glm::dvec2(W, H), arena_centres());
    return t;
}

// Undoes the mu-to-world conversion: world x = -72 is -36000 + 48000 = 12000 mu.
double mu_x(double world_x) { return world_x / 0.002 + W / 2; }
double mu_y(double world_z) { return world_z / 0.002 + H / 2; }

// A terrain mesh of columns x rows points 0.32 apart from world (x0, z0),
// height 0.1 * column + 1.0 * row; `drop_last` leaves out one vertex,
// `collide` moves vertex 1 onto vertex 0's grid point.
engine::Node3D* make_arena(engine::SceneTree& tree, int columns, int rows, bool drop_last = false,
                           bool collide = false) {
    engine::SurfaceArrays a;
    const float x0 = -0.64f, z0 = 0.32f;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            a.positions.emplace_back(x0 + 0.32f * c, 0.1f * c + 1.0f * r, z0 + 0.32f * r);
        }
    }
    // Moves vertex 1 from x = -0.32 to -0.59, which rounds to column 0. The vertex count stays
    // right, but the point at column 1 is left without a height.
    if (collide) a.positions[1].x = a.positions[0].x + 0.05f;
    if (drop_last) a.positions.pop_back();
    const auto n = static_cast<std::uint32_t>(a.positions.size());
    // Indices are just enough to make a valid surface. With 20 vertices the last two belong to no
    // triangle, yet the 5 by 4 grid is complete, so heights come from positions and not from
    // faces.
    for (std::uint32_t i = 0; i + 2 < n; i += 3) a.indices.insert(a.indices.end(), {i, i + 1, i + 2});
    if (a.indices.empty()) a.indices = {0, 0, 0};
    auto mesh = std::make_shared<engine::Mesh>();
    std::string error;
    EXPECT_GE(mesh->add_surface(a, nullptr, {}, &error), 0) << error;
    auto* root = tree.create<engine::Node3D>("Arena");
    auto* holder = tree.create<engine::Node3D>("Ground");
    // Placed two levels below the root, so caching has to search the tree for it.
    auto* terrain = tree.create<engine::MeshInstance3D>("AuthoredArenaV2ContinuousTerrain_mesh");
    terrain->set_mesh(mesh);
    root->add_child(holder);
    holder->add_child(terrain);
    return root;
}

// Collects log lines for as long as it lives and then puts the previous sink back. The sink keeps
// a pointer to this object, so it must stay where it was built and not be copied.
struct LogCapture {
    std::vector<std::string> lines;
    engine::Log::Sink old;
    LogCapture() {
        old = engine::Log::set_sink([this](engine::LogLevel, std::string_view m) { lines.emplace_back(m); });
    }
    ~LogCapture() { engine::Log::set_sink(old); }
};

TEST(TerrainHeight, AnalyticArenaAtKnownPoints) {
    const TerrainHeight t = arena_terrain();
    // 12000, 12000 mu is world (-72, -44), the centre of the first plateau.
    EXPECT_DOUBLE_EQ(t.terrain_height_world(12000, 12000), 2.85);
    EXPECT_NEAR(t.terrain_height_world(W / 2, H / 2), 0.102, 0.001);
    EXPECT_NEAR(t.terrain_height_world(0, 0), 0.073, 0.001);
    EXPECT_TRUE(t.uses_authored_foundry_arena(glm::dvec2(192.0, 136.0)));
    EXPECT_FALSE(t.uses_authored_foundry_arena(glm::dvec2(128.0, 128.0)));
    // Runs 5000 mu, or 10 world units, past each border: positions off the map must still get a
    // height of zero or more.
    for (double x = -5000; x <= W + 5000; x += 3700) {
        for (double y = -5000; y <= H + 5000; y += 2900) EXPECT_GE(t.terrain_height_world(x, y), 0.0);
    }
}

TEST(TerrainHeight, FlatWithoutPlateausAndProceduralOffTheArena) {
    TerrainHeight flat;
    flat.configure(glm::dvec2(W, H), {});
    EXPECT_EQ(flat.terrain_height_world(12000, 12000), 0.0);

    // Twelve centres on a 64-tile map: not the arena, so the hill profiles answer.
    TerrainHeight procedural;
    procedural.configure(glm::dvec2(64000, 64000), arena_centres());
    // Plateaus alone do not raise the ground here: until a hill profile is set, the height is
    // zero.
    EXPECT_EQ(procedural.terrain_height_world(12000, 12000), 0.0);
    procedural.set_hill_profile([](const glm::dvec2& offset, std::size_t index) {
        // A cone on hill 3, 2.0 high and gone 2000 mu from its centre; the other hills answer -1.
        // At centre 3 the highest answer must win, and at centre 0 the negative ones are cut to
        // zero.
        return index == 3 ? std::max(0.0, 2.0 - glm::length(offset) / 1000.0) : -1.0;
    });
    EXPECT_DOUBLE_EQ(procedural.terrain_height_world(84000, 12000), 2.0);
    EXPECT_DOUBLE_EQ(procedural.terrain_height_world(12000, 12000), 0.0);  // never below the ground
}

TEST(TerrainHeight, GridSamplesBilinearlyAndFallsBackOffTheGrid) {
    engine::SceneTree tree;
    engine::Node3D* arena = make_arena(tree, 5, 4);
    TerrainHeight t = arena_terrain();
    t.cache_authored_terrain_surface(arena);
    ASSERT_TRUE(t.has_grid());
    EXPECT_EQ(t.grid_size(), glm::ivec2(5, 4));
    EXPECT_EQ(arena->meta_string("terrain_contact_source"), "exported_blender_height_grid");
    EXPECT_EQ(std::get<Json>(*arena->meta("terrain_contact_grid_size")), Json::array({5, 4}));

    const auto at = [&](double wx, double wz) { return t.terrain_height_world(mu_x(wx), mu_y(wz)); };
    EXPECT_NEAR(at(-0.64 + 0.32 * 2, 0.32 + 0.32 * 1), 0.2 + 1.0, 1e-4);        // on a grid point
    // Column 2.5 lies midway between heights 0.2 and 0.3, and row 1 adds 1.0, which gives 1.25.
    EXPECT_NEAR(at(-0.64 + 0.32 * 2.5, 0.32 + 0.32 * 1), 0.25 + 1.0, 1e-4);     // halfway along x
    // The last column is 4. An overshoot of 0.0005 of a cell counts as rounding noise and reads
    // the edge height, while 0.002 is off the grid.
    EXPECT_NEAR(at(-0.64 + 0.32 * 4.0005, 0.32), 0.4, 1e-4);                    // clamped onto the edge
    const double beyond = mu_x(-0.64 + 0.32 * 4.002);
    // NaN is the sampler's sign for "not covered"; terrain_height_world turns it into the analytic
    // height, as the next check shows.
    EXPECT_TRUE(std::isnan(t.sample_cached_authored_terrain_height(beyond, mu_y(0.32))));
    EXPECT_DOUBLE_EQ(t.terrain_height_world(beyond, mu_y(0.32)), t.authored_arena_height_world(beyond, mu_y(0.32)));
    EXPECT_DOUBLE_EQ(t.terrain_height_world(12000, 12000), 2.85);  // far off the small grid: analytic
}

TEST(TerrainHeight, IncompleteOrHoledGridsLeaveNoGrid) {
    struct Case {
        bool drop_last, collide;
        const char* warning;
    };
    const Case cases[] = {
        {true, false, "Authored terrain is not a complete 0.32 m height grid; using analytic contact fallback."},
        {false, true, "Authored terrain height grid has holes; using analytic contact fallback."},
    };
    for (const Case& c : cases) {
        engine::SceneTree tree;
        engine::Node3D* arena = make_arena(tree, 5, 4, c.drop_last, c.collide);
        TerrainHeight t = arena_terrain();
        // Capture starts just before the caching call, so the single line expected below has to
        // come from it.
        LogCapture log;
        t.cache_authored_terrain_surface(arena);
        EXPECT_FALSE(t.has_grid());
        EXPECT_EQ(t.grid_size(), glm::ivec2(0, 0));
        // The metadata describes a cached grid, so a rejected mesh must leave the node unmarked.
        EXPECT_FALSE(arena->has_meta("terrain_contact_source"));
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_EQ(log.lines[0], c.warning);
        // The rejected grid leaves the analytic height at the map centre as it was.
        EXPECT_NEAR(t.terrain_height_world(W / 2, H / 2), 0.102, 0.001);
    }
    TerrainHeight t = arena_terrain();
    LogCapture log;
    // A null arena is an ordinary case: no grid and no warning.
    t.cache_authored_terrain_surface(nullptr);
    EXPECT_FALSE(t.has_grid());
    EXPECT_TRUE(log.lines.empty());
}

}  // namespace
}  // namespace qv
