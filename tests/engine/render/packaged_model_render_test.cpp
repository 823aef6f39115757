// Packaged models drawn as the match scene draws them: a unit body posed by
// one of its clips, a garage, and a tile of the arena's terrain under a
// custom four-layer shader that must take the box's shadow and the fog
// exactly as a standard material beside it does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>

#include "engine/anim/animation_player.hpp"
#include "engine/gltf/gltf_loader.hpp"
#include "engine/render/directional_light3d.hpp"
#include "engine/render/render_math.hpp"
#include "engine/render/world_environment.hpp"
#include "engine/resource/mesh_tiler.hpp"
#include "engine/resource/primitive_mesh.hpp"
#include "engine/scene/camera3d.hpp"
#include "engine/scene/mesh_instance3d.hpp"
#include "tests/engine/render/render_test_support.hpp"

namespace qv::engine {
namespace {

using render_test::packaged;

constexpr int W = 320;
constexpr int H = 240;
constexpr glm::vec3 BACKGROUND{0.2f, 0.25f, 0.4f};

// Camera, environment and a shadowed sun: the frame every case draws in.
struct Stage {
    SceneTree tree;
    Camera3D* camera = nullptr;
    WorldEnvironment* env = nullptr;
    DirectionalLight3D* sun = nullptr;

    Stage(const glm::vec3& eye, const glm::vec3& target) {
        camera = tree.create<Camera3D>("Camera");
        camera->fov_degrees = 60.0f;
        tree.root()->add_child(camera);
        camera->look_at_from_position(eye, target);
        camera->make_current();
        env = tree.create<WorldEnvironment>();
        env->environment.background_color = BACKGROUND;
        env->environment.ambient_light_energy = 0.3f;
        env->environment.tonemap_mode = ToneMapper::filmic;
        tree.root()->add_child(env);
        sun = tree.create<DirectionalLight3D>("Sun");
        sun->set_rotation_degrees(glm::vec3(-50.0f, -62.0f, 0.0f));
        sun->shadow_enabled = true;
        sun->shadow_max_distance = 80.0f;
        sun->shadow_blend_splits = true;
        sun->shadow_bias = 0.035f;
        sun->shadow_normal_bias = 1.35f;
        tree.root()->add_child(sun);
    }
    glm::ivec2 pixel(const glm::vec3& world) const {
        const glm::vec2 p = camera->unproject_position(world, glm::vec2(W, H));
        return glm::ivec2(static_cast<int>(p.x), static_cast<int>(p.y));
    }
};

Node3D* instantiate(SceneTree& tree, const std::string& path) {
    const GltfLoadResult r = GltfLoader::load_file(packaged(path));
    EXPECT_TRUE(r.ok()) << path << ": " << r.message;
    if (!r.ok()) return nullptr;
    Node3D* root = r.scene->instantiate(tree);
    tree.root()->add_child(root);
    return root;
}

bool is_background(const glm::vec3& rgb, const glm::vec3& background) {
    return glm::length(rgb - background) < 0.02f;
}

class PackagedModelRender : public render_test::RenderFixture {
protected:
    PackagedModelRender() : RenderFixture(glm::ivec2(W, H)) {}
    void SetUp() override {
        RenderFixture::SetUp();
        if (!std::filesystem::exists(packaged("assets/factions/human/units/recruit/unit_body.glb"))) {
            GTEST_SKIP() << "no packaged models";
        }
    }
    // The sRGB colour the clear gives for the stage's background.
    glm::vec3 clear_color(const Stage& s) const {
        return tonemap_to_srgb(s.env->environment, srgb_to_linear(s.env->environment.background_color));
    }
    int covered(const std::vector<std::uint8_t>& px, const glm::vec3& background) const {
        int n = 0;
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) n += is_background(at(px, {x, y}), background) ? 0 : 1;
        }
        return n;
    }
};

TEST_P(PackagedModelRender, AUnitBodyIsDrawnInItsRestPoseAndPosedByAClip) {
    Stage s(glm::vec3(0.0f, 0.9f, 2.6f), glm::vec3(0.0f, 0.8f, 0.0f));
    Node3D* body = instantiate(s.tree, "assets/factions/human/units/recruit/unit_body.glb");
    ASSERT_NE(body, nullptr);
    auto* player = body->find_first_child_of_type<AnimationPlayer>();
    ASSERT_NE(player, nullptr);
    const glm::vec3 bg = clear_color(s);
    const glm::ivec2 head = s.pixel({0.0f, 1.45f, 0.0f});

    const std::vector<std::uint8_t> rest = draw(s.tree);
    EXPECT_EQ(renderer->stats().skinned_instances, 7);
    EXPECT_FALSE(is_background(at(rest, head), bg)) << "the head at rest";
    EXPECT_FALSE(is_background(at(rest, s.pixel({0.0f, 0.8f, 0.0f})), bg)) << "the body at rest";
    const int rest_cover = covered(rest, bg);
    EXPECT_GT(rest_cover, W * H / 50);
    EXPECT_TRUE(save("packaged_body_rest", rest));

    // Played to its end the death clip lays the body down: the head's old
    // place shows the background, and the body still covers pixels.
    ASSERT_TRUE(player->play("Death_A"));
    s.tree.process_frame(2.0);
    const std::vector<std::uint8_t> dead = draw(s.tree);
    EXPECT_TRUE(is_background(at(dead, head), bg)) << "the head's place after the clip";
    EXPECT_GT(covered(dead, bg), W * H / 200);
    EXPECT_TRUE(save("packaged_body_posed", dead));
}

TEST_P(PackagedModelRender, AGarageDrawsEveryPartInItsOwnMaterials) {
    Stage s(glm::vec3(9.0f, 7.0f, 11.0f), glm::vec3(0.3f, 2.0f, 0.0f));
    Node3D* garage = instantiate(s.tree, "assets/map_creator/kvx_2026_concept_v1/human/kvx_garage.glb");
    ASSERT_NE(garage, nullptr);
    int surfaces = 0;
    for_each_mesh_surface(garage, [&](MeshInstance3D&, std::size_t, const std::shared_ptr<Material>& m) {
        EXPECT_NE(m, nullptr);
        ++surfaces;
    });
    const std::vector<std::uint8_t> px = draw(s.tree);
    EXPECT_EQ(renderer->stats().visible_surfaces, surfaces);
    EXPECT_TRUE(renderer->errors().empty());
    const glm::vec3 bg = clear_color(s);
    EXPECT_FALSE(is_background(at(px, s.pixel({0.3f, 2.0f, 0.0f})), bg));
    EXPECT_GT(covered(px, bg), W * H / 10);
    // Its materials show as distinct colours, not one flat fill.
    std::set<int> colors;
    for (int y = 0; y < H; y += 4) {
        for (int x = 0; x < W; x += 4) {
            const glm::vec3 c = at(px, {x, y}) * 15.0f;
            colors.insert(static_cast<int>(c.x) * 256 + static_cast<int>(c.y) * 16 + static_cast<int>(c.z));
        }
    }
    EXPECT_GT(colors.size(), 8u);
    EXPECT_TRUE(save("packaged_garage", px));
}

// The flattest tile of the arena's terrain cut into 16-unit tiles.
std::shared_ptr<Mesh> arena_terrain_tile() {
    SceneTree tree;
    Node3D* arena = instantiate(tree, "assets/map_creator/authored_arena_v2/authored_foundry_arena_v2.glb");
    if (arena == nullptr) return nullptr;
    auto* terrain = static_cast<MeshInstance3D*>(arena->find_child("*AuthoredArenaV2ContinuousTerrain*"));
    if (terrain == nullptr || !terrain->mesh()) return nullptr;
    std::vector<MeshTile> tiles = MeshTiler::split(*terrain->mesh(), 16.0f);
    std::shared_ptr<Mesh> best;
    for (const MeshTile& t : tiles) {
        const Aabb b = t.mesh->aabb();
        if (b.size.x > 15.0f && b.size.z > 15.0f && (!best || b.size.y < best->aabb().size.y)) best = t.mesh;
    }
    return best;
}

TEST_P(PackagedModelRender, ACustomFourLayerShaderTakesShadowAndFogLikeTheStandardMaterial) {
    std::shared_ptr<Mesh> tile = arena_terrain_tile();
    ASSERT_NE(tile, nullptr);
    const glm::vec3 center = tile->aabb().center();
    Stage s(glm::vec3(0.0f, 16.0f, 22.0f), glm::vec3(0.0f, 0.0f, 0.0f));
    s.env->environment.fog_enabled = true;
    s.env->environment.fog_light_color = glm::vec3(0.7f, 0.75f, 0.8f);
    s.env->environment.fog_density = 0.8f;
    s.env->environment.fog_depth_begin = 15.0f;
    s.env->environment.fog_depth_end = 45.0f;

    // Layers of one colour each, blended by fixed weights: the standard
    // material of the blended colour must look the same.
    const glm::vec3 layers[4] = {{0.35f, 0.6f, 0.2f}, {0.55f, 0.4f, 0.25f}, {0.5f, 0.5f, 0.5f}, {0.8f, 0.75f, 0.5f}};
    const glm::vec4 weights(0.4f, 0.3f, 0.2f, 0.1f);
    auto custom = std::make_shared<ShaderMaterial>();
    custom->shader_path = "tests/engine/render/shaders/four_layer_terrain";
    const char* names[4] = {"layer_grass", "layer_dirt", "layer_rock", "layer_sand"};
    glm::vec3 blend(0.0f);
    for (int i = 0; i < 4; ++i) {
        const glm::u8vec3 c(glm::round(layers[i] * 255.0f));
        custom->set_param(names[i], Texture2D::from_rgba(1, 1, {c.x, c.y, c.z, 255}));
        blend += srgb_to_linear(glm::vec3(c) / 255.0f) * weights[i];
    }
    custom->set_param("layer_weights", weights);
    custom->set_param("texture_scale", 0.25f);
    custom->set_param("roughness", 0.9f);
    auto standard = std::make_shared<StandardMaterial>();
    standard->albedo_color = glm::vec4(linear_to_srgb(blend), 1.0f);
    standard->roughness = 0.9f;
    renderer->settings.data_root = QV_SOURCE_DIR;

    auto place = [&](const char* name, float x) {
        auto* mi = s.tree.create<MeshInstance3D>(name);
        mi->set_mesh(tile);
        mi->set_position(glm::vec3(x, 0.0f, 0.0f) - glm::vec3(center.x, 0.0f, center.z));
        s.tree.root()->add_child(mi);
        return mi;
    };
    MeshInstance3D* left = place("Left", -8.5f);
    MeshInstance3D* right = place("Right", 8.5f);
    // A box that only throws a shadow, on the left tile: every change it
    // makes to the picture is its shadow.
    auto* box = s.tree.create<MeshInstance3D>("Box");
    box->set_mesh(PrimitiveMesh::box(glm::vec3(3.0f)));
    box->cast_shadow = ShadowCasting::shadows_only;
    box->set_position(glm::vec3(-8.5f, center.y + 2.5f, 0.0f));
    s.tree.root()->add_child(box);

    left->set_material_override(custom);
    right->set_material_override(standard);
    const std::vector<std::uint8_t> custom_left = draw(s.tree);
    EXPECT_TRUE(renderer->errors().empty()) << renderer->errors()[0];
    EXPECT_TRUE(save("terrain_tile_custom_left", custom_left));
    left->set_material_override(standard);
    right->set_material_override(custom);
    const std::vector<std::uint8_t> custom_right = draw(s.tree);
    EXPECT_TRUE(save("terrain_tile_custom_right", custom_right));

    // Swapping the materials changes no pixel beyond rounding: lighting,
    // shadow and fog are the same code.
    float worst = 0.0f;
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const glm::vec3 d = glm::abs(at(custom_left, {x, y}) - at(custom_right, {x, y}));
            worst = std::max({worst, d.x, d.y, d.z});
        }
    }
    EXPECT_LT(worst, 0.025f);
    // The shadow: without the box the left tile is lighter somewhere, and
    // nowhere darker.
    box->set_visible(false);
    left->set_material_override(custom);
    right->set_material_override(standard);
    const std::vector<std::uint8_t> no_box = draw(s.tree);
    int shadowed = 0, lighter = 0;
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            const float with = glm::length(at(custom_left, {x, y})), without = glm::length(at(no_box, {x, y}));
            shadowed += without > with + 0.05f ? 1 : 0;
            lighter += with > without + 0.05f ? 1 : 0;
        }
    }
    EXPECT_GT(shadowed, 200);
    EXPECT_EQ(lighter, 0);

    // The fog: with it off the custom tile's far edge shows its own colour,
    // farther from the fog colour than when fogged.
    s.env->environment.fog_enabled = false;
    const std::vector<std::uint8_t> clear = draw(s.tree);
    const glm::ivec2 far_left = s.pixel(glm::vec3(-8.5f, center.y, -6.0f));
    const glm::vec3 fog = tonemap_to_srgb(s.env->environment, srgb_to_linear(s.env->environment.fog_light_color));
    EXPECT_LT(glm::length(at(no_box, far_left) - fog) + 0.05f, glm::length(at(clear, far_left) - fog));
}

INSTANTIATE_TEST_SUITE_P(Apis, PackagedModelRender, ::testing::Values(GraphicsApi::gl33_core, GraphicsApi::gles30),
                         render_test::api_test_name);

}  // namespace
}  // namespace qv::engine
