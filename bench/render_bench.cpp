// Frame time of the renderer for crowds of skinned bodies, with and without
// instancing and shadows, on whatever GL the machine offers (Mesa's software
// renderer offscreen in CI). Each result also reports its frame time as a
// multiple of the empty frame (camera, environment and sun only) drawn with
// the same shadow setting, so machines of different speed compare.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>

#include <epoxy/gl.h>
#include <glm/gtc/quaternion.hpp>

#include "engine/anim/animation_player.hpp"
#include "engine/anim/skeleton3d.hpp"
#include "engine/app/graphics_context.hpp"
#include "engine/render/directional_light3d.hpp"
#include "engine/render/renderer.hpp"
#include "engine/render/world_environment.hpp"
#include "engine/resource/primitive_mesh.hpp"
#include "engine/scene/camera3d.hpp"
#include "engine/scene/mesh_instance3d.hpp"
#include "engine/scene/scene_tree.hpp"

namespace {

using namespace qv::engine;

constexpr int WIDTH = 480;
constexpr int HEIGHT = 270;
constexpr int BONES = 8;

GraphicsContext* context() {
    static std::unique_ptr<GraphicsContext> ctx =
        GraphicsContext::open_offscreen(WIDTH, HEIGHT, GraphicsApi::automatic);
    return ctx.get();
}

// A chain of BONES stacked boxes, each following its own bone.
std::shared_ptr<Mesh> body_mesh() {
    SurfaceArrays a;
    for (int b = 0; b < BONES; ++b) {
        SurfaceArrays h = PrimitiveMesh::box_arrays(glm::vec3(0.4f, 0.25f, 0.4f));
        const auto first = static_cast<std::uint32_t>(a.positions.size());
        for (std::size_t i = 0; i < h.positions.size(); ++i) {
            a.positions.push_back(h.positions[i] + glm::vec3(0.0f, 0.125f + 0.25f * static_cast<float>(b), 0.0f));
            a.normals.push_back(h.normals[i]);
            a.bones.emplace_back(b, 0, 0, 0);
            a.weights.emplace_back(1.0f, 0.0f, 0.0f, 0.0f);
        }
        for (std::uint32_t idx : h.indices) a.indices.push_back(first + idx);
    }
    auto mesh = std::make_shared<Mesh>();
    mesh->add_surface(std::move(a));
    return mesh;
}

std::string bone_name(int b) {
    std::string name = std::to_string(b);
    name.insert(name.begin(), 'b');
    return name;
}

struct Crowd {
    SceneTree tree;
    Camera3D* camera = nullptr;

    explicit Crowd(int bodies) {
        camera = tree.create<Camera3D>();
        tree.root()->add_child(camera);
        camera->look_at_from_position(glm::vec3(0.0f, 30.0f, 30.0f), glm::vec3(0.0f));
        camera->make_current();
        auto* env = tree.create<WorldEnvironment>();
        env->environment.ambient_light_energy = 0.3f;
        env->environment.tonemap_mode = ToneMapper::filmic;
        tree.root()->add_child(env);
        auto* sun = tree.create<DirectionalLight3D>();
        sun->set_rotation_degrees(glm::vec3(-39.0f, -62.0f, 0.0f));
        sun->shadow_enabled = true;
        sun->shadow_max_distance = 190.0f;
        sun->shadow_split_1 = 0.06f;
        sun->shadow_split_2 = 0.15f;
        sun->shadow_split_3 = 0.36f;
        tree.root()->add_child(sun);
        if (bodies == 0) return;

        auto ground = tree.create<MeshInstance3D>();
        ground->set_mesh(PrimitiveMesh::plane(glm::vec2(80.0f, 80.0f)));
        tree.root()->add_child(ground);
        auto mesh = body_mesh();
        auto material = std::make_shared<StandardMaterial>();
        material->albedo_color = glm::vec4(0.7f, 0.5f, 0.3f, 1.0f);
        auto clip = std::make_shared<AnimationClip>("sway", 1.0f, LoopMode::linear);
        for (int b = 1; b < BONES; ++b) {
            clip->add_rotation_track(bone_name(b), {0.0f, 0.5f, 1.0f},
                                     {glm::quat(1, 0, 0, 0), glm::angleAxis(0.2f, glm::vec3(0, 0, 1)),
                                      glm::quat(1, 0, 0, 0)});
        }
        const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(bodies))));
        for (int i = 0; i < bodies; ++i) {
            auto* sk = tree.create<Skeleton3D>();
            sk->set_position(glm::vec3(static_cast<float>(i % side - side / 2) * 1.2f, 0.0f,
                                       static_cast<float>(i / side - side / 2) * 1.2f));
            tree.root()->add_child(sk);
            for (int b = 0; b < BONES; ++b) {
                sk->add_bone(bone_name(b), b - 1,
                             Transform3D::from_trs({0, b == 0 ? 0.0f : 0.25f, 0}, glm::quat(1, 0, 0, 0), {1, 1, 1}));
            }
            auto* mi = tree.create<MeshInstance3D>();
            mi->set_mesh(mesh);
            mi->set_material_override(material);
            mi->skeleton = sk->handle();
            sk->add_child(mi);
            auto* player = tree.create<AnimationPlayer>();
            sk->add_child(player);
            player->set_skeleton(sk->handle());
            player->add_clip(clip);
            player->play("sway");
            player->seek(static_cast<float>(i % 10) * 0.1f);
        }
    }
};

double frame_seconds(Renderer& r, Crowd& crowd, int frames) {
    const auto start = std::chrono::steady_clock::now();
    for (int f = 0; f < frames; ++f) {
        crowd.tree.process_frame(1.0 / 30.0);
        r.render(crowd.tree, glm::ivec2(WIDTH, HEIGHT));
        glFinish();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / frames;
}

Renderer* renderer() {
    static std::unique_ptr<Renderer> r = [] {
        auto out = std::make_unique<Renderer>();
        if (!out->initialize(context()->is_gles())) out.reset();
        return out;
    }();
    return r.get();
}

double empty_frame(bool shadows) {
    static std::map<bool, double> cache;
    auto it = cache.find(shadows);
    if (it != cache.end()) return it->second;
    Crowd empty(0);
    renderer()->settings.shadows_enabled = shadows;
    frame_seconds(*renderer(), empty, 5);
    return cache[shadows] = frame_seconds(*renderer(), empty, 40);
}

// Arguments: bodies, instancing (0/1), shadows (0/1).
void BM_SkinnedCrowdFrame(benchmark::State& state) {
    if (context() == nullptr || renderer() == nullptr) {
        state.SkipWithError("no GL context");
        return;
    }
    const int bodies = static_cast<int>(state.range(0));
    const bool instancing = state.range(1) != 0;
    const bool shadows = state.range(2) != 0;
    const double empty = empty_frame(shadows);
    Crowd crowd(bodies);
    Renderer& r = *renderer();
    r.settings.instancing = instancing;
    r.settings.shadows_enabled = shadows;
    frame_seconds(r, crowd, 2);
    double total = 0.0;
    std::int64_t frames = 0;
    for (auto _ : state) {
        total += frame_seconds(r, crowd, 1);
        ++frames;
    }
    state.counters["x_empty_frame"] = total / static_cast<double>(frames) / empty;
    state.counters["draw_calls"] = r.stats().draw_calls;
    state.counters["shadow_draw_calls"] = r.stats().shadow_draw_calls;
}

BENCHMARK(BM_SkinnedCrowdFrame)
    ->ArgsProduct({{50, 200, 1000}, {0, 1}, {0, 1}})
    ->ArgNames({"bodies", "instancing", "shadows"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
