#include "engine/math/transform3d.hpp"

#include <gtest/gtest.h>

#include "engine/math/aabb.hpp"
#include "tests/engine/expect_vec3.hpp"

namespace qv::engine {
namespace {

using test::expect_vec3;

TEST(Transform3D, EulerAnglesTurnZThenXThenY) {
    // The battlefield's key light is given as pitch -39 and yaw -62 degrees;
    // its light must travel along this heading, so the convention is pinned.
    const glm::mat3 sun = basis_from_euler(glm::radians(glm::vec3(-39.0f, -62.0f, 0.0f)));
    expect_vec3(sun * glm::vec3(0.0f, 0.0f, -1.0f), {0.6862f, -0.6293f, -0.3648f});
    const glm::mat3 fill = basis_from_euler(glm::radians(glm::vec3(-30.0f, 118.0f, 0.0f)));
    expect_vec3(fill * glm::vec3(0.0f, 0.0f, -1.0f), {-0.7647f, -0.5f, 0.4066f});

    // Round trip, also at a pole where z folds into y.
    for (const glm::vec3& deg : {glm::vec3(20, -140, 75), glm::vec3(-89, 10, 0), glm::vec3(0, 179, -179)}) {
        const glm::vec3 back = euler_from_basis(basis_from_euler(glm::radians(deg)));
        const glm::mat3 a = basis_from_euler(glm::radians(deg));
        const glm::mat3 b = basis_from_euler(back);
        for (int c = 0; c < 3; ++c) expect_vec3(a[c], b[c]);
    }
    const glm::vec3 pole = euler_from_basis(basis_from_euler(glm::radians(glm::vec3(90.0f, 30.0f, 0.0f))));
    EXPECT_NEAR(glm::degrees(pole.x), 90.0f, 1e-3f);
    EXPECT_NEAR(glm::degrees(pole.y), 30.0f, 1e-3f);
}

TEST(Transform3D, ComposesInvertsAndLooks) {
    const Transform3D parent = Transform3D::from_trs({1, 2, 3}, glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0)),
                                                     {2, 2, 2});
    const Transform3D child = Transform3D::from_trs({1, 0, 0}, glm::quat(1, 0, 0, 0), {1, 1, 1});
    // +x turned a quarter about +y points to -z, then doubled.
    expect_vec3((parent * child).origin, {1.0f, 2.0f, 1.0f});
    expect_vec3((parent.affine_inverse() * parent).xform({5, 6, 7}), {5, 6, 7});
    expect_vec3(parent.scale(), {2, 2, 2});
    // A singular basis inverts to identity instead of NaNs.
    Transform3D flat;
    flat.basis = glm::mat3(0.0f);
    EXPECT_TRUE(flat.affine_inverse().is_equal_approx(Transform3D{}));

    Transform3D eye;
    eye.origin = {0, 10, 10};
    const Transform3D looking = eye.looking_at({0, 0, 0});
    expect_vec3(-looking.basis[2], glm::normalize(glm::vec3(0, -10, -10)));
    expect_vec3(looking.basis[1], glm::normalize(glm::vec3(0, 1, -1)));
    // Straight down along the up hint still gives a valid basis.
    Transform3D above;
    above.origin = {0, 5, 0};
    const Transform3D down = above.looking_at({0, 0, 0});
    EXPECT_NEAR(glm::determinant(down.basis), 1.0f, 1e-4f);
    expect_vec3(-down.basis[2], {0, -1, 0});
}

TEST(Aabb, MergesExpandsAndTransforms) {
    const Aabb a = Aabb::from_points({{1, 2, 3}, {-1, 0, 5}, {0, 4, 4}});
    expect_vec3(a.position, {-1, 0, 3});
    expect_vec3(a.size, {2, 4, 2});
    EXPECT_TRUE(a.has_point({0, 1, 4}));
    EXPECT_FALSE(a.has_point({0, 5, 4}));
    const Aabb m = a.merged(Aabb{{5, 5, 5}, {1, 1, 1}});
    expect_vec3(m.end(), {6, 6, 6});
    expect_vec3(a.expanded({-3, 0, 3}).position, {-3, 0, 3});
    const Transform3D turn = Transform3D::from_trs({10, 0, 0}, glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0)),
                                                   {1, 1, 1});
    const Aabb t = Aabb{{0, 0, 0}, {2, 1, 1}}.transformed(turn);
    expect_vec3(t.position, {10, 0, -2});
    expect_vec3(t.size, {1, 1, 2});
    EXPECT_FALSE(Aabb::from_points({}).has_volume());
}

}  // namespace
}  // namespace qv::engine
