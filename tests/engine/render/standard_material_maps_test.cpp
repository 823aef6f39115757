// The standard material's maps, drawn: occlusion, roughness and metallic
// (separate or packed), the normal map and the emission map each change the
// lit colour the way they should; a packed map shades as its three maps apart.
#include <gtest/gtest.h>

#include "engine/render/directional_light3d.hpp"
#include "engine/render/world_environment.hpp"
#include "engine/scene/camera3d.hpp"
#include "engine/scene/mesh_instance3d.hpp"
#include "tests/engine/render/render_test_support.hpp"

namespace qv::engine {
namespace {

constexpr int SIZE = 64;

std::shared_ptr<Texture2D> texel(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return Texture2D::from_rgba(1, 1, {r, g, b, 255});
}

// A square facing the camera, its uvs running along x and y.
std::shared_ptr<Mesh> square() {
    SurfaceArrays a;
    a.positions = {{-2, -2, 0}, {2, -2, 0}, {2, 2, 0}, {-2, 2, 0}};
    a.normals.assign(4, glm::vec3(0, 0, 1));
    a.uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    a.indices = {0, 1, 2, 0, 2, 3};
    auto mesh = std::make_shared<Mesh>();
    EXPECT_EQ(mesh->add_surface(std::move(a)), 0);
    return mesh;
}

class StandardMaterialMaps : public render_test::RenderFixture {
protected:
    StandardMaterialMaps() : RenderFixture(glm::ivec2(SIZE, SIZE)) {}

    // The centre pixel of the square under a material.
    glm::vec3 shade(const std::shared_ptr<StandardMaterial>& m) {
        SceneTree tree;
        auto* camera = tree.create<Camera3D>();
        tree.root()->add_child(camera);
        camera->look_at_from_position(glm::vec3(0, 0, 3), glm::vec3(0));
        camera->make_current();
        auto* env = tree.create<WorldEnvironment>();
        env->environment.ambient_light_energy = 0.3f;
        env->environment.tonemap_mode = ToneMapper::linear;
        tree.root()->add_child(env);
        // From behind the camera: the centre pixel faces the sun and shows
        // a shiny surface's highlight.
        auto* sun = tree.create<DirectionalLight3D>();
        sun->look_at_from_position(glm::vec3(0), glm::vec3(0.0f, 0.0f, -1.0f));
        sun->light_energy = 0.6f;
        tree.root()->add_child(sun);
        auto* mi = tree.create<MeshInstance3D>();
        mi->set_mesh(square());
        mi->set_material_override(m);
        tree.root()->add_child(mi);
        const std::vector<std::uint8_t> px = draw(tree);
        EXPECT_TRUE(renderer->errors().empty());
        return at(px, {SIZE / 2, SIZE / 2});
    }
};

float luma(const glm::vec3& c) { return c.x + c.y + c.z; }

TEST_P(StandardMaterialMaps, EachMapChangesTheLitColourAsItShould) {
    auto base = std::make_shared<StandardMaterial>();
    base->albedo_color = glm::vec4(0.6f, 0.6f, 0.6f, 1.0f);
    base->roughness = 1.0f;
    const glm::vec3 plain = shade(base);
    ASSERT_GT(luma(plain), 0.3f);
    auto variant = [&](auto change) {
        auto m = std::static_pointer_cast<StandardMaterial>(base->duplicate());
        change(*m);
        return shade(m);
    };

    // Full occlusion that also darkens direct light leaves black.
    const glm::vec3 occluded = variant([](StandardMaterial& m) {
        m.ao_enabled = true;
        m.ao_texture = texel(0, 255, 255);
        m.ao_light_affect = 1.0f;
    });
    EXPECT_LT(luma(occluded), 0.02f);
    // Occlusion of ambient light only takes the ambient share away.
    const glm::vec3 ambient_occluded = variant([](StandardMaterial& m) {
        m.ao_enabled = true;
        m.ao_texture = texel(0, 255, 255);
    });
    EXPECT_LT(luma(ambient_occluded), luma(plain) - 0.05f);
    EXPECT_GT(luma(ambient_occluded), 0.1f);
    // A packed map of no occlusion, no roughness and no metal: a shinier
    // surface than the plain rough one.
    const glm::vec3 glossy = variant([](StandardMaterial& m) { m.orm_texture = texel(255, 0, 0); });
    EXPECT_GT(luma(glossy), luma(plain) + 0.1f);
    // Full metal loses the diffuse light.
    const glm::vec3 metal = variant([](StandardMaterial& m) {
        m.metallic = 1.0f;
        m.metallic_texture = texel(0, 0, 255);
    });
    EXPECT_LT(luma(metal), luma(plain) - 0.1f);
    // A flat normal map changes nothing; one tilted away from the sun darkens.
    const glm::vec3 flat = variant([](StandardMaterial& m) {
        m.normal_enabled = true;
        m.normal_texture = texel(128, 128, 255);
    });
    EXPECT_NEAR(luma(flat), luma(plain), 0.03f);
    const glm::vec3 tilted = variant([](StandardMaterial& m) {
        m.normal_enabled = true;
        m.normal_texture = texel(230, 128, 180);
    });
    EXPECT_LT(luma(tilted), luma(plain) - 0.1f);
    // The emission map colours the glow.
    const glm::vec3 glowing = variant([](StandardMaterial& m) {
        m.emission_enabled = true;
        m.emission = glm::vec3(1.0f);
        m.emission_energy_multiplier = 0.3f;
        m.emission_texture = texel(255, 0, 0);
    });
    EXPECT_GT(glowing.x, plain.x + 0.1f);
    EXPECT_NEAR(glowing.y, plain.y, 0.02f);
}

// The packed map is read once for its three channels; the surface must shade
// exactly as with the same texture given as three maps.
TEST_P(StandardMaterialMaps, APackedMapShadesAsTheSameTextureGivenAsThreeMaps) {
    const glm::u8vec3 texels[] = {{255, 0, 0}, {90, 200, 30}, {200, 40, 255}, {0, 255, 128}};
    for (const glm::u8vec3& t : texels) {
        auto packed = std::make_shared<StandardMaterial>();
        packed->albedo_color = glm::vec4(0.6f, 0.5f, 0.4f, 1.0f);
        packed->metallic = 0.7f;
        packed->ao_light_affect = 0.5f;
        auto apart = std::static_pointer_cast<StandardMaterial>(packed->duplicate());
        const std::shared_ptr<Texture2D> map = texel(t.x, t.y, t.z);
        packed->orm_texture = map;
        apart->ao_enabled = true;
        apart->ao_texture = map;
        apart->roughness_texture = map;
        apart->metallic_texture = map;
        EXPECT_EQ(shade(packed), shade(apart)) << int(t.x) << "," << int(t.y) << "," << int(t.z);
    }
}

INSTANTIATE_TEST_SUITE_P(Apis, StandardMaterialMaps, ::testing::Values(GraphicsApi::gl33_core, GraphicsApi::gles30),
                         render_test::api_test_name);

}  // namespace
}  // namespace qv::engine
