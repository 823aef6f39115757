#pragma once
// Component-wise comparison of vectors, shared by the engine tests.
#include <gtest/gtest.h>

#include <glm/vec3.hpp>

namespace qv::engine::test {

inline void expect_vec3(const glm::vec3& got, const glm::vec3& want, float tol = 1e-4f) {
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
}

}  // namespace qv::engine::test
