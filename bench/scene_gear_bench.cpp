// The cost of authored gear: `apply_loadout` on one unit body with the model
// cache warm, against instancing the bare body (its baseline), and the frame
// of 200 dressed units against 200 bare ones (the baseline of the second).
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/anim/animation_player.hpp"
#include "bench/offscreen_renderer.hpp"
#include "engine/gltf/gltf_cache.hpp"
#include "engine/render/directional_light3d.hpp"
#include "engine/render/renderer.hpp"
#include "engine/render/world_environment.hpp"
#include "engine/scene/camera3d.hpp"
#include "engine/scene/scene_tree.hpp"
#include "presentation/gear/kvx_authored_gear_runtime.hpp"

namespace {

using namespace qv;

constexpr int WIDTH = 480;
constexpr int HEIGHT = 270;
constexpr int UNITS = 200;
const char* const RACES[] = {"human", "dwarf", "elf", "orc", "devil"};
const std::string BODY = "assets/factions/human/units/recruit/unit_body.glb";

engine::Renderer* renderer() { return bench::offscreen_renderer(WIDTH, HEIGHT); }

Json tiers(int t) { return Json{{"weapon", t}, {"shield", t}, {"helm", t}, {"armor", t}, {"wings", t}}; }

void BM_InstantiateBareBody(benchmark::State& state) {
    engine::SceneTree tree;
    engine::GltfCache cache;
    if (!cache.load(BODY).ok()) return state.SkipWithError("no packaged body");
    for (auto _ : state) {
        engine::Node3D* body = cache.instantiate(BODY, tree);
        tree.root()->add_child(body);
        tree.free_node(body);
    }
}

// Every call re-dresses all five slots: the tiers alternate, so each slot is
// cleared and a fresh piece instantiated and mounted.
void BM_ApplyLoadout(benchmark::State& state) {
    engine::SceneTree tree;
    engine::GltfCache cache;
    KvxAuthoredGearRuntime runtime(&cache);
    engine::Node3D* body = cache.instantiate(BODY, tree);
    if (body == nullptr) return state.SkipWithError("no packaged body");
    tree.root()->add_child(body);
    // Warm: the registry read and both tier sets' models in the cache.
    runtime.apply_loadout(body, "human", tiers(4));
    runtime.apply_loadout(body, "human", tiers(5));
    int t = 4;
    for (auto _ : state) {
        const Json result = runtime.apply_loadout(body, "human", tiers(t));
        if (!result["ok"].get<bool>()) return state.SkipWithError("apply_loadout failed");
        t = t == 4 ? 5 : 4;
    }
}

// 200 animated units of the five races on a stage; dressed ones at tier 5.
struct Army {
    engine::SceneTree tree;
    engine::GltfCache cache;
    KvxAuthoredGearRuntime runtime{&cache};

    explicit Army(bool dressed) {
        auto* camera = tree.create<engine::Camera3D>("Camera");
        tree.root()->add_child(camera);
        camera->look_at_from_position({10.0f, 14.0f, -12.0f}, {10.0f, 0.0f, 8.0f});
        camera->make_current();
        auto* env = tree.create<engine::WorldEnvironment>();
        tree.root()->add_child(env);
        auto* sun = tree.create<engine::DirectionalLight3D>("Sun");
        sun->set_rotation_degrees({-50.0f, 150.0f, 0.0f});
        sun->shadow_enabled = true;
        tree.root()->add_child(sun);
        for (int i = 0; i < UNITS; ++i) {
            const char* race = RACES[i % 5];
            engine::Node3D* body =
                cache.instantiate(std::string("assets/factions/") + race + "/units/recruit/unit_body.glb", tree);
            if (body == nullptr) continue;
            tree.root()->add_child(body);
            body->set_position({static_cast<float>(i % 20), 0.0f, static_cast<float>(i / 20) * 1.6f});
            if (auto* player = body->find_first_child_of_type<engine::AnimationPlayer>()) player->play("Walking_Armed");
            if (dressed) runtime.apply_loadout(body, race, tiers(5));
        }
    }
};

void army_frame(benchmark::State& state, bool dressed) {
    if (renderer() == nullptr) return state.SkipWithError("no GL here");
    Army army(dressed);
    for (auto _ : state) {
        army.tree.process_frame(1.0 / 60.0);
        renderer()->render(army.tree, glm::ivec2(WIDTH, HEIGHT));
    }
    state.counters["draw_calls"] = static_cast<double>(renderer()->stats().draw_calls);
}

void BM_BareArmyFrame(benchmark::State& state) { army_frame(state, false); }
void BM_DressedArmyFrame(benchmark::State& state) { army_frame(state, true); }

BENCHMARK(BM_InstantiateBareBody)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ApplyLoadout)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareArmyFrame)->Iterations(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DressedArmyFrame)->Iterations(200)->Unit(benchmark::kMicrosecond);

}  // namespace
