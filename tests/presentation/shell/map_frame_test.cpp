/*
 * Checks how MapFrame derives the map size, camera bounds, focus and plateau centres from a match
 * configuration, and how it converts between map units and world positions. One call to
 * resolve_map_size_mu fills these fields, and the conversions read them, so it has to run first.
 * The bounds test instead sets the size by hand and calls resolve_camera_bounds_mu alone.
 */
#include "presentation/shell/map_frame.hpp"

#include <gtest/gtest.h>

#include "sim/content/content_catalog.hpp"

namespace qv {
namespace {

void expect_vec(const glm::vec3& got, const glm::vec3& want, const char* what) {
    EXPECT_NEAR(got.x, want.x, 1e-4) << what;
    EXPECT_NEAR(got.y, want.y, 1e-4) << what;
    EXPECT_NEAR(got.z, want.z, 1e-4) << what;
}

TEST(MapFrame, ArenaFrameFromALocalConfiguration) {
    const MatchConfig config = MatchConfig::create(4, 7);
    MapFrame frame;
    frame.resolve_map_size_mu(&config, false);
    EXPECT_EQ(frame.map_size_mu, glm::dvec2(96000.0, 68000.0));
    EXPECT_EQ(frame.camera_bounds_min_mu, glm::dvec2(0.0, 0.0));
    EXPECT_EQ(frame.camera_bounds_max_mu, glm::dvec2(96000.0, 68000.0));
    EXPECT_EQ(frame.camera_focus_mu, glm::dvec2(48000.0, 34000.0));
    ASSERT_EQ(frame.plateau_centers_mu.size(), 12u);
    EXPECT_EQ(frame.plateau_centers_mu.front(), glm::dvec2(12000.0, 12000.0));
    EXPECT_EQ(frame.plateau_centers_mu.back(), glm::dvec2(84000.0, 56000.0));

    // The world origin is the map centre and one map unit is 0.002: (12000 - 48000) * 0.002 = -72
    // and (12000 - 34000) * 0.002 = -44.
    expect_vec(frame.flat_world_pos(12000, 12000), glm::vec3(-72.0f, 0.0f, -44.0f), "plot 0 centre");
    // The height of 5 plays no part in the way back.
    EXPECT_EQ(frame.mu_from_world(glm::vec3(-72.0f, 5.0f, -44.0f)), glm::dvec2(12000.0, 12000.0));
    const glm::dvec2 far_east = frame.mu_from_world_unclamped(glm::vec3(200.0f, 0.0f, 0.0f));
    EXPECT_NEAR(far_east.x, 148000.0, 1e-6);  // 200 / 0.002 + W / 2
    EXPECT_NEAR(far_east.y, 34000.0, 1e-6);
    // The same point as above, with x cut from 148000 to the map edge.
    EXPECT_EQ(frame.mu_from_world(glm::vec3(200.0f, 0.0f, 0.0f)), glm::dvec2(96000.0, 34000.0));
    EXPECT_EQ(frame.map_world_size(), glm::dvec2(192.0, 136.0));
}

TEST(MapFrame, ServerRunMatchUsesTheArenaAndNoHostUsesTheDefault) {
    MapFrame remote;
    // With no configuration the flag decides: true gives the arena, false a square of 64000
    // without plateaus.
    remote.resolve_map_size_mu(nullptr, true);
    EXPECT_EQ(remote.map_size_mu, glm::dvec2(96000.0, 68000.0));
    EXPECT_EQ(remote.plateau_centers_mu.size(), 12u);

    MapFrame none;
    none.resolve_map_size_mu(nullptr, false);
    EXPECT_EQ(none.map_size_mu, glm::dvec2(64000.0, 64000.0));
    EXPECT_EQ(none.camera_focus_mu, glm::dvec2(32000.0, 32000.0));
    EXPECT_TRUE(none.plateau_centers_mu.empty());
}

TEST(MapFrame, MalformedCameraBoundsAreRepairedByClamps) {
    // A copy, so the changed bounds below do not reach the catalog.
    MapConfig map = *ContentCatalog::get_map(ContentCatalog::MAP_KVX_ARENA_12);
    MapFrame frame;
    frame.map_size_mu = glm::dvec2(96000.0, 68000.0);
    struct Case {
        const char* bounds;
        glm::dvec2 min, max;
    };
    // Bounds are in tiles of 1000 map units. In the crossed case max x 5 is raised to min x 10,
    // giving 10000, and max y 80 is cut to the map's 68000.
    const Case cases[] = {
        {R"({"min": [100, 100], "max": [96, 68]})", {96000, 68000}, {96000, 68000}},  // min past the far corner
        {R"({"min": [2, 3], "max": [50]})", {2000, 3000}, {96000, 68000}},           // one-element max kept
        {R"({"min": [10, 10], "max": [5, 80]})", {10000, 10000}, {10000, 68000}},    // crossed, then clamped
        {R"({"default_zoom": 0.8})", {0, 0}, {96000, 68000}},                        // defaults
        {R"({})", {0, 0}, {96000, 68000}},
    };
    for (const Case& c : cases) {
        map.camera_bounds_tiles = *JsonText::parse(c.bounds);
        frame.resolve_camera_bounds_mu(&map);
        EXPECT_EQ(frame.camera_bounds_min_mu, c.min) << c.bounds;
        EXPECT_EQ(frame.camera_bounds_max_mu, c.max) << c.bounds;
    }
}

TEST(MapFrame, MapWithoutPlateauTagHasNoCentres) {
    MatchConfig config = MatchConfig::create(4, 7);
    // Only the map id is replaced; the other settings stay as created.
    config.map_id = std::string(ContentCatalog::MAP_CROSS_4);
    MapFrame frame;
    frame.resolve_map_size_mu(&config, false);
    const MapConfig* map = config.map_config();
    ASSERT_NE(map, nullptr);
    EXPECT_FALSE(map->plateau_plots_enabled());
    EXPECT_TRUE(frame.plateau_centers_mu.empty());
    EXPECT_EQ(frame.map_size_mu.x, map->map_size_tiles.x * 1000.0);
}

}  // namespace
}  // namespace qv
