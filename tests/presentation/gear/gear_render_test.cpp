// Armies of the five races in their gear at tiers 0, 5 and 10, drawn as the
// match draws them. The picture is saved in the build tree; with
// QV_WRITE_GEAR_DOCS=1 it also replaces docs/screenshots/gear_tiers_0_5_10.png.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "engine/anim/animation_player.hpp"
#include "engine/gltf/gltf_cache.hpp"
#include "engine/render/directional_light3d.hpp"
#include "engine/render/world_environment.hpp"
#include "engine/scene/camera3d.hpp"
#include "presentation/gear/kvx_authored_gear_runtime.hpp"
#include "tests/engine/render/render_test_support.hpp"

namespace qv {
namespace {

using namespace engine;

// The fixture's picture size. Pixel loops, the saved image and the camera projection all use the
// same pair, so they must agree.
constexpr int W = 960;
constexpr int H = 540;
const char* const RACES[] = {"human", "dwarf", "elf", "orc", "devil"};
// One row of soldiers per entry, in this order. With five races to a row, index 10 onwards in the
// list of bodies is tier 10.
const int TIERS[] = {0, 5, 10};

class GearRender : public render_test::RenderFixture {
protected:
    GearRender() : RenderFixture(glm::ivec2(W, H)) {}

    // Has to run before anything is drawn or projected, as it creates the camera that the helmet
    // check uses later.
    void stage() {
        auto* camera = tree.create<Camera3D>("Camera");
        camera->fov_degrees = 38.0f;
        tree.root()->add_child(camera);
        // Aims at the middle of the formation: five bodies 1.1 apart span 0 to 4.4, centre 2.2,
        // and three rows 2.1 apart have their middle row at 2.1. The camera stands at negative z,
        // so the tier 0 row is nearest.
        camera->look_at_from_position({2.2f, 3.4f, -6.2f}, {2.2f, 0.55f, 2.1f});
        camera->make_current();
        _camera = camera;
        auto* env = tree.create<WorldEnvironment>();
        env->environment.background_color = {0.32f, 0.36f, 0.42f};
        env->environment.ambient_light_energy = 0.45f;
        env->environment.tonemap_mode = ToneMapper::filmic;
        tree.root()->add_child(env);
        auto* sun = tree.create<DirectionalLight3D>("Sun");
        sun->set_rotation_degrees(glm::vec3(-48.0f, 150.0f, 0.0f));
        sun->shadow_enabled = true;
        sun->shadow_max_distance = 30.0f;
        tree.root()->add_child(sun);
    }

    // One row of the five races per tier; `dress` false leaves them bare.
    std::vector<Node3D*> army(bool dress) {
        std::vector<Node3D*> bodies;
        for (int row = 0; row < 3; ++row) {
            for (int r = 0; r < 5; ++r) {
                Node3D* body = cache.instantiate(std::string("assets/factions/") + RACES[r] + "/units/recruit/unit_body.glb", tree);
                EXPECT_NE(body, nullptr);
                // A body that fails to load is reported and left out, and the rest are still
                // built.
                if (body == nullptr) continue;
                tree.root()->add_child(body);
                body->set_position({r * 1.1f, 0.0f, row * 2.1f});
                // Turned a little towards the camera's right so weapons and shields both show.
                body->set_rotation_degrees({0.0f, 20.0f, 0.0f});
                if (auto* player = body->find_first_child_of_type<AnimationPlayer>()) player->play("Idle_Armed");
                const int t = TIERS[row];
                if (dress) {
                    // All five slots get the row's tier, so a row shows one complete set.
                    const Json result = runtime.apply_loadout(
                        body, RACES[r], {{"weapon", t}, {"shield", t}, {"helm", t}, {"armor", t}, {"wings", t}});
                    EXPECT_TRUE(result["ok"].get<bool>()) << result.dump();
                }
                bodies.push_back(body);
            }
        }
        // Advances the scene by a tenth of a second, so the idle clip has been applied before the
        // picture is taken.
        for (int i = 0; i < 3; ++i) tree.process_frame(1.0 / 30.0);
        return bodies;
    }

    // Counts the pixels whose colour lies at least 0.03 from the background, a rough measure of
    // how much of the picture the bodies fill.
    int covered(const std::vector<std::uint8_t>& px, const glm::vec3& bg) const {
        int n = 0;
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) n += glm::length(at(px, {x, y}) - bg) < 0.03f ? 0 : 1;
        }
        return n;
    }

    SceneTree tree;
    GltfCache cache;
    // Holds a pointer to the cache, so the cache must be declared first and destroyed last.
    KvxAuthoredGearRuntime runtime{&cache};
    Camera3D* _camera = nullptr;
};

TEST_P(GearRender, ArmiesShowTheirGearByTier) {
    stage();
    const std::vector<Node3D*> bare = army(false);
    const std::vector<std::uint8_t> bare_px = draw(tree);
    // The background is read from a corner of the drawn picture, since tone mapping may change the
    // configured colour. No body may reach that corner.
    const glm::vec3 bg = at(bare_px, {2, 2});
    // The dressed armies must beat this by more than a twentieth: from 40000 pixels, they need
    // over 42000.
    const int bare_cover = covered(bare_px, bg);
    // The bare bodies go before the dressed ones arrive at the same positions; otherwise both
    // would be in the second picture.
    for (Node3D* b : bare) tree.free_node(b);

    const std::vector<Node3D*> dressed = army(true);
    const std::vector<std::uint8_t> px = draw(tree);
    // Saved ahead of the comparisons, so there is a picture to look at when one of them fails.
    ASSERT_TRUE(save("gear_tiers_0_5_10", px));
    if (const char* docs = std::getenv("QV_WRITE_GEAR_DOCS"); docs != nullptr && std::string(docs) == "1") {
        const auto dir = std::filesystem::path(QV_SOURCE_DIR) / "docs" / "screenshots";
        std::filesystem::create_directories(dir);
        EXPECT_TRUE(Renderer::save_png((dir / "gear_tiers_0_5_10.png").string(), W, H, px));
    }
    // Gear adds to what the bare bodies cover, and the top tier shows its helmets.
    EXPECT_GT(covered(px, bg), bare_cover + bare_cover / 20);
    KvxGearReplacementContractCandidate contract;
    for (std::size_t i = 10; i < dressed.size(); ++i) {
        const auto helm = contract.active_slot_items(dressed[i], "helmet");
        // The loadout calls this slot "helm", but it is looked up here as "helmet". The ASSERT
        // guards the helm[0] access below.
        ASSERT_EQ(helm.size(), 1u);
        // Projects the helmet's origin to a pixel, which must then differ from the background.
        const glm::vec2 p = _camera->unproject_position(helm[0]->global_position(), glm::vec2(W, H));
        EXPECT_GT(glm::length(at(px, glm::ivec2(p)) - bg), 0.03f) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Apis, GearRender, ::testing::Values(GraphicsApi::gl33_core), render_test::api_test_name);

}  // namespace
}  // namespace qv
