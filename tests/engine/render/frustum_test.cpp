#include "engine/render/frustum.hpp"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

namespace qv::engine {
namespace {

TEST(Frustum, TestsBoxesAndSpheresAgainstAView) {
    // Looking down -z from the origin, 90 degrees wide, square, depth 1 to 100.
    const Frustum f(glm::perspective(glm::radians(90.0f), 1.0f, 1.0f, 100.0f));
    struct Case {
        glm::vec3 min, max;
        bool inside;
    };
    const Case cases[] = {
        {{-1, -1, -11}, {1, 1, -9}, true},       // ahead
        {{-1, -1, 9}, {1, 1, 11}, false},        // behind
        {{9, -1, -9}, {12, 1, -8}, true},        // straddles the right plane
        {{20, -1, -11}, {22, 1, -9}, false},     // off to the right
        {{-1, -1, -120}, {1, 1, -101}, false},   // past the far plane
        {{-500, -1, -50}, {500, 1, -40}, true},  // wider than the view
    };
    for (const Case& c : cases) {
        EXPECT_EQ(f.intersects_box(c.min, c.max), c.inside) << c.min.x << "," << c.min.z;
        const glm::vec3 center = 0.5f * (c.min + c.max);
        EXPECT_EQ(f.intersects_sphere(glm::vec4(center, glm::length(c.max - center))), c.inside);
    }
    // A default frustum holds everything.
    EXPECT_TRUE(Frustum().intersects_box(glm::vec3(1e9f), glm::vec3(2e9f)));
}

TEST(Frustum, TransformsABoxByAnAffineMatrix) {
    glm::mat4 m = glm::translate(glm::mat4(1.0f), glm::vec3(10, 0, 0));
    m = glm::rotate(m, glm::radians(90.0f), glm::vec3(0, 1, 0));
    m = glm::scale(m, glm::vec3(2.0f));
    glm::vec3 lo, hi;
    Frustum::transform_box(m, glm::vec3(0, 0, 0), glm::vec3(1, 2, 3), &lo, &hi);
    // x' = 2z + 10, z' = -2x: the box spans x 10..16, y 0..4, z -2..0.
    EXPECT_NEAR(lo.x, 10.0f, 1e-4f);
    EXPECT_NEAR(hi.x, 16.0f, 1e-4f);
    EXPECT_NEAR(hi.y, 4.0f, 1e-4f);
    EXPECT_NEAR(lo.z, -2.0f, 1e-4f);
    EXPECT_NEAR(hi.z, 0.0f, 1e-4f);
}

}  // namespace
}  // namespace qv::engine
