// Frame time of the renderer for crowds of skinned bodies, with and without
// instancing and shadows, on whatever GL the machine offers (Mesa's software
// renderer offscreen in CI). Each result also reports its frame time as a
// multiple of the empty frame (camera, environment and sun only) drawn with
// the same shadow setting, so machines of different speed compare.
//
// BM_ArenaMatchFrame draws what a twelve-player match shows: the packaged
// arena, twelve garages and 200 animated bodies of five races in twelve team
// colours, under the match camera with a four-split shadowed sun, at
// 1280x720. "before" builds it the way the engine allowed until now (the
// map-wide meshes whole, a material per team colour); "after" cuts the
// map-wide meshes (terrain, paths, grass) into 32-unit tiles and gives the
// team colours as per-instance values. The budget is 500 draw calls a frame
// over all passes.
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
#include "engine/gltf/gltf_cache.hpp"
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
// The mesh, the sway clip and each skeleton are all built from this count and must agree on it. A
// body is 8 boxes of 0.25, so 2 units tall.
constexpr int BONES = 8;

// Opened at the first call, and null when that failed. Function statics are destroyed in reverse
// order of creation, so the renderer and the match target, both made after the context, go before
// it.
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
        // Each box numbers its vertices from 0, so its indices are shifted by the vertices already
        // stored. With 24 vertices a box, index 5 of the third box becomes 53.
        const auto first = static_cast<std::uint32_t>(a.positions.size());
        for (std::size_t i = 0; i < h.positions.size(); ++i) {
            // Lifts box b so that it stands on its bone's origin: box 3 has its centre at 0.875
            // and reaches from 0.75 to 1.0, and bone 3 rests at 3 * 0.25 = 0.75.
            a.positions.push_back(h.positions[i] + glm::vec3(0.0f, 0.125f + 0.25f * static_cast<float>(b), 0.0f));
            a.normals.push_back(h.normals[i]);
            // Only the first slot counts. The other three name bone 0 but carry weight 0, so they
            // move nothing.
            a.bones.emplace_back(b, 0, 0, 0);
            a.weights.emplace_back(1.0f, 0.0f, 0.0f, 0.0f);
        }
        for (std::uint32_t idx : h.indices) a.indices.push_back(first + idx);
    }
    auto mesh = std::make_shared<Mesh>();
    mesh->add_surface(std::move(a));
    return mesh;
}

// The clip's tracks and the skeleton's bones are matched by name, so both take their names from
// here: 3 gives "b3".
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
        // The empty frame also lacks the ground, so a crowd's ratio to it includes the ground's
        // cost as well as the bodies'.
        if (bodies == 0) return;

        auto ground = tree.create<MeshInstance3D>();
        ground->set_mesh(PrimitiveMesh::plane(glm::vec2(80.0f, 80.0f)));
        tree.root()->add_child(ground);
        // Mesh, material and clip are shared by all bodies, which gives instancing equal surfaces
        // to group; each body has its own skeleton and player.
        auto mesh = body_mesh();
        auto material = std::make_shared<StandardMaterial>();
        material->albedo_color = glm::vec4(0.7f, 0.5f, 0.3f, 1.0f);
        auto clip = std::make_shared<AnimationClip>("sway", 1.0f, LoopMode::linear);
        // Bone 0 has no track and stays upright. Each later bone turns 0.2 rad on top of its
        // parent, so halfway through the clip the last one leans 7 * 0.2 = 1.4 rad. First and last
        // keys are equal, so the loop closes without a jump.
        for (int b = 1; b < BONES; ++b) {
            clip->add_rotation_track(bone_name(b), {0.0f, 0.5f, 1.0f},
                                     {glm::quat(1, 0, 0, 0), glm::angleAxis(0.2f, glm::vec3(0, 0, 1)),
                                      glm::quat(1, 0, 0, 0)});
        }
        // The side of the smallest square grid that holds them all: 50 bodies give 8, 200 give 15
        // and 1000 give 32.
        const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(bodies))));
        for (int i = 0; i < bodies; ++i) {
            auto* sk = tree.create<Skeleton3D>();
            // Column is i % side and row is i / side, both shifted by half the grid to centre it.
            // With 1000 bodies x runs from -16 * 1.2 = -19.2 to 15 * 1.2 = 18, well inside the
            // ground's 40 units either way.
            sk->set_position(glm::vec3(static_cast<float>(i % side - side / 2) * 1.2f, 0.0f,
                                       static_cast<float>(i / side - side / 2) * 1.2f));
            tree.root()->add_child(sk);
            for (int b = 0; b < BONES; ++b) {
                // Bones are added root first, so that each parent index b - 1 already exists; bone
                // 0 gets -1, no parent. The 0.25 offset must match the box spacing in body_mesh().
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
            // Spreads the bodies over ten phases of the one-second clip, so they do not all share
            // one pose: body 13 starts at 0.3 s.
            player->seek(static_cast<float>(i % 10) * 0.1f);
        }
    }
};

// Returns the mean seconds per frame, so `frames` must be above 0. The scene moves by a fixed 1/30
// s a frame however long drawing takes, which keeps the poses the same on fast and slow machines.
double frame_seconds(Renderer& r, Crowd& crowd, int frames) {
    const auto start = std::chrono::steady_clock::now();
    for (int f = 0; f < frames; ++f) {
        crowd.tree.process_frame(1.0 / 30.0);
        r.render(crowd.tree, glm::ivec2(WIDTH, HEIGHT));
        // GL calls may return before the drawing is done. Without this wait the time would cover
        // little more than queueing the commands.
        glFinish();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / frames;
}

// Two frames to warm up, then one timed frame per iteration: the mean frame time.
template <class DrawFrames>
double timed_frames(benchmark::State& state, DrawFrames draw_frames) {
    // The result is dropped, so work that only the first frames do stays out of the mean.
    draw_frames(2);
    double total = 0.0;
    std::int64_t frames = 0;
    for (auto _ : state) {
        // draw_frames returns a mean per frame; asked for one frame, that is the frame's own time,
        // so the sum can be divided by the count below.
        total += draw_frames(1);
        ++frames;
    }
    return frames > 0 ? total / static_cast<double>(frames) : 0.0;
}

// Reads context() without a null test, so callers must test the context first. A failed initialize
// leaves null for the rest of the program; it is not tried again. All benchmarks share this
// renderer, and settings made by one stay for the next.
Renderer* renderer() {
    static std::unique_ptr<Renderer> r = [] {
        auto out = std::make_unique<Renderer>();
        if (!out->initialize(context()->is_gles())) out.reset();
        return out;
    }();
    return r.get();
}

// Measured once per shadow setting, 5 frames to warm up and then 40 timed, and remembered, so that
// runs with the same setting divide by the same figure.
double empty_frame(bool shadows) {
    static std::map<bool, double> cache;
    auto it = cache.find(shadows);
    if (it != cache.end()) return it->second;
    Crowd empty(0);
    // This changes the shared renderer and is not put back, so a caller must make its own settings
    // after this call.
    renderer()->settings.shadows_enabled = shadows;
    frame_seconds(*renderer(), empty, 5);
    return cache[shadows] = frame_seconds(*renderer(), empty, 40);
}

// Arguments: bodies, instancing (0/1), shadows (0/1).
void BM_SkinnedCrowdFrame(benchmark::State& state) {
    // The order matters: with no context, the test stops before renderer() would dereference it.
    if (context() == nullptr || renderer() == nullptr) {
        state.SkipWithError("no GL context");
        return;
    }
    const int bodies = static_cast<int>(state.range(0));
    const bool instancing = state.range(1) != 0;
    const bool shadows = state.range(2) != 0;
    // Taken before the crowd's settings are applied, because measuring the baseline may overwrite
    // the shadow setting.
    const double empty = empty_frame(shadows);
    Crowd crowd(bodies);
    Renderer& r = *renderer();
    r.settings.instancing = instancing;
    r.settings.shadows_enabled = shadows;
    const double mean = timed_frames(state, [&](int frames) { return frame_seconds(r, crowd, frames); });
    state.counters["x_empty_frame"] = mean / empty;
    // The counts are read once after the loop, so they describe what the last render left in
    // stats(), not a sum kept here.
    state.counters["draw_calls"] = r.stats().draw_calls;
    state.counters["shadow_draw_calls"] = r.stats().shadow_draw_calls;
}

// ---- the arena match frame ------------------------------------------------

constexpr int MATCH_WIDTH = 1280;
constexpr int MATCH_HEIGHT = 720;

// Indexed by team, which is the body number modulo 12; the entries and that modulus must change
// together.
constexpr glm::vec3 TEAM_COLORS[12] = {
    {0.86f, 0.2f, 0.2f}, {0.2f, 0.42f, 0.9f}, {0.2f, 0.72f, 0.3f}, {0.95f, 0.8f, 0.2f}, {0.6f, 0.3f, 0.8f},
    {0.2f, 0.75f, 0.8f}, {0.95f, 0.55f, 0.2f}, {0.9f, 0.45f, 0.7f}, {0.55f, 0.35f, 0.2f}, {0.7f, 0.7f, 0.7f},
    {0.15f, 0.2f, 0.45f}, {0.6f, 0.85f, 0.45f},
};

// An offscreen target of the match's size in the bench's context.
struct MatchTarget {
    // 0 is GL's "no object", and the glDelete calls ignore it.
    GLuint fbo = 0, color = 0, depth = 0;
    MatchTarget() {
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glGenRenderbuffers(1, &color);
        glBindRenderbuffer(GL_RENDERBUFFER, color);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, MATCH_WIDTH, MATCH_HEIGHT);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
        glGenRenderbuffers(1, &depth);
        glBindRenderbuffer(GL_RENDERBUFFER, depth);
        // A packed format, so that one renderbuffer can serve as both depth and stencil
        // attachment.
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, MATCH_WIDTH, MATCH_HEIGHT);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    ~MatchTarget() {
        glDeleteFramebuffers(1, &fbo);
        glDeleteRenderbuffers(1, &color);
        glDeleteRenderbuffers(1, &depth);
    }
    // A copy would delete the same GL names a second time.
    MatchTarget(const MatchTarget&) = delete;
    MatchTarget& operator=(const MatchTarget&) = delete;
};

// Needs a current context at the first call. That call comes from the warm-up frames of the empty
// arena, so creating the target is in no reported time.
MatchTarget* match_target() {
    static std::unique_ptr<MatchTarget> t = std::make_unique<MatchTarget>();
    return t.get();
}

struct ArenaMatch {
    SceneTree tree;
    // Turns false when a model cannot be instantiated, and the constructor then stops with the
    // scene half built. Callers must test it before timing; an unpopulated scene stays true.
    bool loaded = true;

    // `after`: tiled terrain and per-instance team colours; else one terrain
    // mesh and a material per team colour.
    ArenaMatch(bool populated, bool after) {
        auto* camera = tree.create<Camera3D>();
        tree.root()->add_child(camera);
        // The match camera at its default zoom: 48 degrees down, 30.4 away, 36 degrees tall.
        camera->fov_degrees = 36.0f;
        camera->z_near = 0.1f;
        camera->z_far = 280.0f;
        const float pitch = glm::radians(48.0f), distance = 38.0f * 0.8f;
        // With 48 degrees and 38 * 0.8 = 30.4 the camera stands at about (0, 22.6, 20.3) and looks
        // at the origin.
        camera->look_at_from_position(glm::vec3(0.0f, std::sin(pitch) * distance, std::cos(pitch) * distance),
                                      glm::vec3(0.0f));
        camera->make_current();
        auto* env = tree.create<WorldEnvironment>();
        env->environment.background_color = glm::vec3(0.39f, 0.46f, 0.38f);
        env->environment.ambient_light_color = glm::vec3(0.54f, 0.59f, 0.64f);
        env->environment.ambient_light_energy = 0.27f;
        env->environment.tonemap_mode = ToneMapper::filmic;
        env->environment.tonemap_exposure = 0.91f;
        env->environment.fog_enabled = true;
        // The same colour as the background, so that distant ground fades into it instead of
        // ending in a visible edge.
        env->environment.fog_light_color = glm::vec3(0.39f, 0.46f, 0.38f);
        env->environment.fog_depth_begin = 74.0f;
        env->environment.fog_depth_end = 235.0f;
        env->environment.fog_depth_curve = 1.6f;
        tree.root()->add_child(env);
        auto* sun = tree.create<DirectionalLight3D>();
        sun->set_rotation_degrees(glm::vec3(-39.0f, -62.0f, 0.0f));
        sun->light_color = glm::vec3(1.0f, 0.84f, 0.64f);
        sun->light_energy = 1.38f;
        sun->shadow_enabled = true;
        sun->shadow_max_distance = 190.0f;
        sun->shadow_split_1 = 0.06f;
        sun->shadow_split_2 = 0.15f;
        sun->shadow_split_3 = 0.36f;
        sun->shadow_blend_splits = true;
        sun->shadow_fade_start = 0.9f;
        tree.root()->add_child(sun);
        // The baseline ends here, with the same camera, environment and sun as the full match.
        // `after` has not been read yet, so it makes no difference to an empty scene.
        if (!populated) return;

        GltfCache cache;
        // Puts one instance of the model under the root and returns it for positioning, or records
        // the failure and returns null.
        auto place = [&](const std::string& path) -> Node3D* {
            Node3D* n = cache.instantiate(path, tree);
            if (n == nullptr) {
                loaded = false;
                return nullptr;
            }
            tree.root()->add_child(n);
            return n;
        };
        Node3D* arena = place("assets/map_creator/authored_arena_v2/authored_foundry_arena_v2.glb");
        if (arena == nullptr) return;
        if (after) {
            // Meshes spanning the whole map (terrain, paths, grass) become
            // tiles, so that culling can drop what the view and the splits miss.
            constexpr float tile = 32.0f;
            // Collected first and cut afterwards, so that the walk over the arena does not run
            // while its meshes are being changed.
            std::vector<MeshInstance3D*> wide;
            for_each_mesh_surface(arena, [&](MeshInstance3D& mi, std::size_t s, const std::shared_ptr<Material>&) {
                // The visitor runs once per surface; taking only surface 0 lists each mesh once. A
                // mesh must be more than 64 units long in x or z to be cut.
                if (s == 0 && glm::max(mi.aabb().size.x, mi.aabb().size.z) > 2.0f * tile) wide.push_back(&mi);
            });
            for (MeshInstance3D* mi : wide) mi->split_into_tiles(tile);
        }
        const char* races[5] = {"human", "orc", "elf", "dwarf", "devil"};
        const char* garage_races[4] = {"human", "orc", "elf", "dwarf"};
        // Four columns by three rows, at x -72, -24, 24 and 72 and z -44, 0 and 44. Garage 6 is
        // column 2 of row 1: x 24, z 0.
        for (int b = 0; b < 12; ++b) {
            Node3D* g = place(std::string("assets/map_creator/kvx_2026_concept_v1/") + garage_races[b % 4] + "/kvx_garage.glb");
            if (g == nullptr) return;
            g->set_position(glm::vec3(-72.0f + 48.0f * static_cast<float>(b % 4), 2.85f,
                                      -44.0f + 44.0f * static_cast<float>(b / 4)));
        }
        // A material per race surface and team, as a scene had to make them.
        std::map<std::pair<const Material*, int>, std::shared_ptr<Material>> team_materials;
        // Race repeats every 5 bodies and team every 12, so all 60 pairs occur and body 60 matches
        // body 0 in both. Teams 0 to 7 get 17 bodies, the others 16.
        for (int i = 0; i < 200; ++i) {
            Node3D* body = place(std::string("assets/factions/") + races[i % 5] + "/units/recruit/unit_body.glb");
            if (body == nullptr) return;
            const int team = i % 12;
            // Twenty columns of ten across the middle of the field.
            body->set_position(glm::vec3(static_cast<float>(i % 20) * 2.4f - 22.8f, 0.0f,
                                         static_cast<float>(i / 20) * 2.6f - 12.0f));
            for_each_mesh_surface(body, [&](MeshInstance3D& mi, std::size_t s, const std::shared_ptr<Material>& m) {
                if (after) {
                    // Set on the instance, so the material stays shared between teams. A body with
                    // several surfaces sets the same value more than once, without harm.
                    mi.instance_color = glm::vec4(TEAM_COLORS[team], 1.0f);
                    return;
                }
                // Keyed by the source material's address and the team. A new entry starts null and
                // is filled once; later bodies with the same source and team reuse it.
                auto& tinted = team_materials[{m.get(), team}];
                if (!tinted && m) {
                    // Tinting the source itself would colour other teams' bodies too and multiply
                    // one team's tint onto the next.
                    tinted = m->duplicate();
                    if (auto* sm = dynamic_cast<StandardMaterial*>(tinted.get())) {
                        // Multiplying keeps the material's own shade under the team colour, and
                        // the 1.0 leaves its alpha alone. Other material types are duplicated but
                        // not tinted.
                        sm->albedo_color *= glm::vec4(TEAM_COLORS[team], 1.0f);
                    }
                }
                mi.set_surface_override_material(s, tinted);
            });
            if (auto* player = body->find_first_child_of_type<AnimationPlayer>()) {
                const std::vector<std::string> clips = player->clip_names();
                if (!clips.empty()) {
                    // Wraps round the model's own clip list: with 4 clips, body 13 plays clip 1. A
                    // body with no player or no clips is drawn without animation.
                    const std::string& clip = clips[static_cast<std::size_t>(i) % clips.size()];
                    player->set_loop_mode(clip, LoopMode::linear);
                    player->play(clip);
                    player->seek(static_cast<float>(i % 7) * 0.1f);
                }
            }
        }
    }
};

// The counterpart of frame_seconds() for the arena: the same fixed step and wait, but drawn into
// the 1280x720 target, since the context was opened at only 480x270.
double match_frame_seconds(Renderer& r, ArenaMatch& match, int frames) {
    const auto start = std::chrono::steady_clock::now();
    for (int f = 0; f < frames; ++f) {
        match.tree.process_frame(1.0 / 30.0);
        r.render(match.tree, glm::ivec2(MATCH_WIDTH, MATCH_HEIGHT), match_target()->fbo);
        glFinish();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / frames;
}

// Argument: 0 before, 1 after.
void BM_ArenaMatchFrame(benchmark::State& state) {
    if (context() == nullptr || renderer() == nullptr) {
        state.SkipWithError("no GL context");
        return;
    }
    Renderer& r = *renderer();
    // Crowd runs change these on the shared renderer, so they are set again here, before the
    // baseline below is measured.
    r.settings.instancing = true;
    r.settings.shadows_enabled = true;
    // Measured at the first run only, 3 frames to warm up and 20 timed, so "before" and "after"
    // are divided by the same figure.
    static double empty = [&r] {
        ArenaMatch nothing(false, true);
        match_frame_seconds(r, nothing, 3);
        return match_frame_seconds(r, nothing, 20);
    }();
    ArenaMatch match(true, state.range(0) != 0);
    if (!match.loaded) {
        state.SkipWithError("packaged models missing");
        return;
    }
    const double mean = timed_frames(state, [&](int frames) { return match_frame_seconds(r, match, frames); });
    const RenderStats& st = r.stats();
    state.counters["x_empty_frame"] = mean / empty;
    state.counters["draw_calls"] = st.draw_calls;
    state.counters["shadow_draw_calls"] = st.shadow_draw_calls;
    // Camera and shadow passes together: the figure to hold against the budget of 500.
    state.counters["all_draw_calls"] = st.draw_calls + st.shadow_draw_calls;
    state.counters["triangles"] = static_cast<double>(st.triangles);
    state.counters["shadow_triangles"] = static_cast<double>(st.shadow_triangles);
    // One counter per shadow split in use, named from 1: index 0 reports as split1_draw_calls.
    for (int c = 0; c < st.cascades; ++c) {
        state.counters["split" + std::to_string(c + 1) + "_draw_calls"] = st.cascade_draw_calls[static_cast<std::size_t>(c)];
    }
}

// The fixed count gives five timed frames after the two warm-up ones, and spares the library's
// trial runs, each of which would build the arena again. Real time is used because waiting in
// glFinish may take little processor time.
BENCHMARK(BM_ArenaMatchFrame)->Arg(0)->Arg(1)->ArgName("after")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// All 3 * 2 * 2 = 12 combinations. The library chooses the iteration count here and may call the
// function several times, building the crowd anew each time, while the empty frame comes from its
// cache.
BENCHMARK(BM_SkinnedCrowdFrame)
    ->ArgsProduct({{50, 200, 1000}, {0, 1}, {0, 1}})
    ->ArgNames({"bodies", "instancing", "shadows"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
