#include "engine/scene/camera3d.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/scene/scene_tree.hpp"

namespace qv::engine {
namespace {

struct GroundRect {
    float min_x, max_x, min_z, max_z;
};

// The battlefield rig: looking north at 48 degrees down from 38 units times
// the zoom, with a 36 degree vertical field of view.
GroundRect ground_rect(Camera3D& cam, float zoom, const glm::vec2& viewport) {
    const float d = 38.0f * zoom;
    const float p = glm::radians(48.0f);
    cam.fov_degrees = 36.0f;
    cam.look_at_from_position(glm::vec3(0.0f, d * std::sin(p), d * std::cos(p)), glm::vec3(0.0f));
    GroundRect r{1e9f, -1e9f, 1e9f, -1e9f};
    for (const glm::vec2& corner : {glm::vec2(0, 0), glm::vec2(viewport.x, 0), glm::vec2(0, viewport.y), viewport}) {
        const glm::vec3 o = cam.project_ray_origin(corner, viewport);
        const glm::vec3 dir = cam.project_ray_normal(corner, viewport);
        const float t = -o.y / dir.y;
        const glm::vec3 hit = o + dir * t;
        r.min_x = std::min(r.min_x, hit.x);
        r.max_x = std::max(r.max_x, hit.x);
        r.min_z = std::min(r.min_z, hit.z);
        r.max_z = std::max(r.max_z, hit.z);
    }
    return r;
}

TEST(Camera3D, CornerRaysFrameTheKnownGroundRectangle) {
    // Reference sizes of the seen ground at three zooms on a 1280 x 720 view;
    // the minimap frame and touch panning depend on them, so a change of the
    // ray math that moves them must be deliberate.
    SceneTree tree;
    auto* cam = tree.create<Camera3D>("MatchCamera3D");
    tree.root()->add_child(cam);
    struct Case {
        float zoom, width, depth;
    };
    for (const Case c : {Case{0.8f, 49.6f, 29.1f}, Case{0.38f, 23.6f, 13.8f}, Case{1.8f, 111.7f, 65.4f}}) {
        SCOPED_TRACE(c.zoom);
        const GroundRect r = ground_rect(*cam, c.zoom, {1280.0f, 720.0f});
        EXPECT_NEAR(r.max_x - r.min_x, c.width, 0.1f);
        EXPECT_NEAR(r.max_z - r.min_z, c.depth, 0.1f);
    }
    const GroundRect r = ground_rect(*cam, 0.8f, {1280.0f, 720.0f});
    EXPECT_NEAR(-r.min_z, 18.8f, 0.1f);  // far edge north of the focus
    EXPECT_NEAR(r.max_z, 10.3f, 0.1f);   // near edge south
}

TEST(Camera3D, ProjectsWorldPointsBackToTheirPixels) {
    SceneTree tree;
    auto* cam = tree.create<Camera3D>();
    tree.root()->add_child(cam);
    cam->look_at_from_position({3, 20, 15}, {0, 0, 0});
    const glm::vec2 view(800.0f, 600.0f);
    for (const glm::vec2& px : {glm::vec2(400, 300), glm::vec2(10, 590), glm::vec2(777, 12)}) {
        const glm::vec3 o = cam->project_ray_origin(px, view);
        const glm::vec3 d = cam->project_ray_normal(px, view);
        EXPECT_NEAR(glm::length(d), 1.0f, 1e-5f);
        const glm::vec2 back = cam->unproject_position(o + d * 12.0f, view);
        EXPECT_NEAR(back.x, px.x, 0.05f);
        EXPECT_NEAR(back.y, px.y, 0.05f);
    }
    EXPECT_FALSE(cam->is_position_behind({0, 0, 0}));
    EXPECT_TRUE(cam->is_position_behind({6, 40, 30}));
    EXPECT_FALSE(cam->is_current());
    cam->make_current();
    EXPECT_TRUE(cam->is_current());
    // A degenerate viewport answers finite values.
    const glm::vec3 d = cam->project_ray_normal({0, 0}, {0, 0});
    EXPECT_TRUE(std::isfinite(d.x) && std::isfinite(d.y) && std::isfinite(d.z));
}

}  // namespace
}  // namespace qv::engine
