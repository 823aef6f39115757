// The children of a wide node (a crowd of bodies under one root) are
// gathered in parts beside each other: the frame must be the one a single
// walk gathers, whichever thread walks which part.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <epoxy/gl.h>
#include <glm/gtc/quaternion.hpp>

#include "core/worker_pool.hpp"
#include "engine/anim/skeleton3d.hpp"
#include "engine/render/directional_light3d.hpp"
#include "engine/render/label3d.hpp"
#include "engine/render/renderer.hpp"
#include "engine/render/world_environment.hpp"
#include "engine/resource/primitive_mesh.hpp"
#include "engine/scene/camera3d.hpp"
#include "engine/scene/mesh_instance3d.hpp"
#include "engine/scene/scene_tree.hpp"
#include "tests/engine/render/render_test_support.hpp"

namespace qv::engine {
namespace {

constexpr int SIZE = 160;
constexpr int UNITS = 72;

std::shared_ptr<StandardMaterial> flat(const glm::vec4& color) {
    auto m = std::make_shared<StandardMaterial>();
    m->albedo_color = color;
    if (color.a < 0.999f) m->transparency = Transparency::alpha;
    return m;
}

enum class Crowd {
    // Every body's skeleton inside its own unit.
    own_skeletons,
    // One body follows the skeleton of another unit.
    borrowed_skeleton,
    // The bodies' poses outgrow the bone texture part way through.
    too_many_bones,
};

struct Assets {
    std::shared_ptr<Mesh> body = render_test::two_bone_box(0.4f, 0.8f);
    std::shared_ptr<Mesh> box = PrimitiveMesh::box(glm::vec3(0.3f));
    std::shared_ptr<Mesh> ground = PrimitiveMesh::plane(glm::vec2(30.0f, 30.0f));
    std::vector<std::shared_ptr<StandardMaterial>> looks{flat({0.8f, 0.2f, 0.2f, 1.0f}), flat({0.2f, 0.3f, 0.9f, 1.0f}),
                                                         flat({0.9f, 0.9f, 0.3f, 0.5f}), scissored()};
    static std::shared_ptr<StandardMaterial> scissored() {
        auto m = flat({0.3f, 0.8f, 0.3f, 1.0f});
        m->transparency = Transparency::alpha_scissor;
        m->alpha_scissor_threshold = 0.5f;
        return m;
    }
    std::shared_ptr<StandardMaterial> grey = flat({0.6f, 0.6f, 0.6f, 1.0f});
};

// A battle: a ground, a crowd root whose first child is its own skeleton
// (the root is a body that follows it, and so does the skeleton's child),
// then UNITS units, each a skeleton with a body posed its own way and a
// box beside it, one holding the sun and one a label. `grouped` puts the
// units under plain nodes of 12, so that no node is wide: the same frame,
// gathered by one walk.
struct Battle {
    SceneTree tree;
    Camera3D* camera = nullptr;

    Battle(const Assets& a, Crowd crowd, bool grouped) {
        Node3D* root = tree.root();
        camera = render_test::add_camera_and_sky(tree, glm::vec3(0.0f, 14.0f, 16.0f)).camera;
        camera->fov_degrees = 60.0f;
        auto* ground = tree.create<MeshInstance3D>("Ground");
        ground->set_mesh(a.ground);
        ground->set_material_override(a.grey);
        root->add_child(ground);

        const int bones = crowd == Crowd::too_many_bones ? 1300 : 2;
        auto* leader = tree.create<MeshInstance3D>("Leader");
        leader->set_mesh(a.body);
        leader->set_material_override(a.looks[0]);
        root->add_child(leader);
        auto* leader_skeleton = make_skeleton(leader, bones, 0);
        leader->skeleton = leader_skeleton->handle();
        auto* guard = tree.create<MeshInstance3D>("Guard");
        guard->set_mesh(a.body);
        guard->set_material_override(a.looks[1]);
        guard->skeleton = leader_skeleton->handle();
        leader_skeleton->add_child(guard);

        Node3D* group = leader;
        std::vector<Skeleton3D*> skeletons;
        for (int u = 0; u < UNITS; ++u) {
            if (grouped && u % 12 == 0) {
                group = tree.create<Node3D>("Group" + std::to_string(u / 12));
                leader->add_child(group);
            }
            auto* unit = tree.create<Node3D>("Unit" + std::to_string(u));
            unit->set_position(glm::vec3(static_cast<float>(u % 9) * 1.6f - 6.4f, 0.0f,
                                         static_cast<float>(u / 9) * 1.4f - 5.0f));
            unit->set_visible(u % 17 != 5);
            group->add_child(unit);
            Skeleton3D* skeleton = make_skeleton(unit, bones, u);
            skeletons.push_back(skeleton);
            auto* body = tree.create<MeshInstance3D>("Body");
            body->set_mesh(a.body);
            body->set_material_override(a.looks[static_cast<std::size_t>(u) % a.looks.size()]);
            body->instance_color = glm::vec4(1.0f, 1.0f - 0.01f * static_cast<float>(u), 1.0f, 1.0f);
            skeleton->add_child(body);
            body->skeleton = skeleton->handle();
            auto* box = tree.create<MeshInstance3D>("Box");
            box->set_mesh(a.box);
            box->set_material_override(a.looks[1]);
            box->set_position(glm::vec3(0.5f, 0.15f, 0.0f));
            unit->add_child(box);
            if (u == 40) {
                auto* sun = tree.create<DirectionalLight3D>("Sun");
                sun->look_at_from_position(glm::vec3(0.0f), glm::vec3(1.0f, -1.0f, -0.5f), glm::vec3(0.0f, 1.0f, 0.0f));
                sun->shadow_enabled = true;
                sun->shadow_max_distance = 60.0f;
                unit->add_child(sun);
            }
            if (u == 20 || u == 50) {
                auto* label = tree.create<Label3D>("Label", u == 20 ? "HP" : "MP");
                label->font_size = 32;
                label->pixel_size = 0.03f;
                label->set_position(glm::vec3(0.0f, 2.2f, 0.0f));
                unit->add_child(label);
            }
        }
        if (crowd == Crowd::borrowed_skeleton) {
            auto* stray = tree.create<MeshInstance3D>("Stray");
            stray->set_mesh(a.body);
            stray->set_material_override(a.looks[2]);
            stray->set_position(glm::vec3(2.0f, 0.0f, 3.0f));
            stray->skeleton = skeletons[3]->handle();
            skeletons[60]->parent()->add_child(stray);
        }
        auto* after = tree.create<MeshInstance3D>("After");
        after->set_mesh(a.box);
        after->set_material_override(a.looks[0]);
        after->set_position(glm::vec3(0.0f, 0.15f, 6.0f));
        root->add_child(after);
    }

    Skeleton3D* make_skeleton(Node3D* parent, int bones, int u) {
        auto* skeleton = tree.create<Skeleton3D>("Skeleton");
        parent->add_child(skeleton);
        skeleton->add_bone("root", -1, Transform3D{});
        skeleton->add_bone("arm", 0, Transform3D::from_trs({0, 0.8f, 0}, glm::quat(1, 0, 0, 0), {1, 1, 1}));
        for (int b = 2; b < bones; ++b) {
            char name[16];
            std::snprintf(name, sizeof name, "b%d", b);
            skeleton->add_bone(name, b - 1, Transform3D{});
        }
        BonePose bent = skeleton->bone_pose(1);
        bent.rotation = glm::angleAxis(glm::radians(7.0f * static_cast<float>(u % 13)), glm::vec3(0, 0, 1));
        skeleton->set_bone_pose(1, bent);
        return skeleton;
    }

    // The unit bodies under the leader, in child order.
    std::vector<Node3D*> units() {
        std::vector<Node3D*> found;
        for (Node3D* child : tree.root()->get_child_by_name("Leader")->children()) {
            if (child->name().rfind("Unit", 0) == 0) found.push_back(child);
        }
        return found;
    }
};

class RendererGather : public render_test::RenderFixture {
protected:
    RendererGather() : RenderFixture(glm::ivec2(SIZE, SIZE)) {}
};

struct Frame {
    std::vector<DrawItem> opaque;
    std::vector<DrawItem> transparent;
    std::vector<float> bones;
    RenderStats stats;
    std::vector<std::uint8_t> pixels;
};

void expect_same_items(const std::vector<DrawItem>& got, const std::vector<DrawItem>& want, const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < got.size(); ++i) {
        const DrawItem& g = got[i];
        const DrawItem& w = want[i];
        const std::string at = what + " item " + std::to_string(i);
        EXPECT_EQ(g.mesh_id, w.mesh_id) << at;
        EXPECT_EQ(g.surface, w.surface) << at;
        EXPECT_EQ(g.material, w.material) << at;
        EXPECT_EQ(g.model, w.model) << at;
        EXPECT_EQ(g.skeleton != nullptr, w.skeleton != nullptr) << at;
        EXPECT_EQ(g.bone_base, w.bone_base) << at;
        EXPECT_EQ(g.view_depth, w.view_depth) << at;
        EXPECT_EQ(g.bounds, w.bounds) << at;
        EXPECT_EQ(g.in_view, w.in_view) << at;
        EXPECT_EQ(g.box_min, w.box_min) << at;
        EXPECT_EQ(g.box_max, w.box_max) << at;
        EXPECT_EQ(g.instance_color, w.instance_color) << at;
        EXPECT_EQ(g.order, w.order) << at;
        EXPECT_EQ(g.whole_mesh_caster, w.whole_mesh_caster) << at;
        EXPECT_EQ(g.caster_head, w.caster_head) << at;
        EXPECT_EQ(g.caster_min, w.caster_min) << at;
        EXPECT_EQ(g.caster_max, w.caster_max) << at;
    }
}

// Shadow casters are drawn in key order (the material where it cuts holes,
// mesh, surface, skinned or not), the gather order breaking ties: every
// casting item once, a mesh drawn whole by its first surface alone.
void expect_casters_in_key_order(const Renderer& r) {
    const std::vector<DrawItem>& opaque = r.opaque_items();
    const std::vector<DrawItem>& transparent = r.transparent_items();
    auto item = [&](std::uint32_t k) -> const DrawItem& {
        return k < opaque.size() ? opaque[k] : transparent[k - opaque.size()];
    };
    auto key = [&](std::uint32_t k) {
        const DrawItem& it = item(k);
        const auto* sm = dynamic_cast<const StandardMaterial*>(it.material);
        const bool holes = sm != nullptr && sm->transparency == Transparency::alpha_scissor;
        return std::make_tuple(holes ? sm->resource_id() : 0, it.mesh_id,
                               it.whole_mesh_caster ? std::uint64_t{1} << 32 : it.surface, it.skeleton != nullptr,
                               it.order);
    };
    const std::vector<std::uint32_t>& casters = r.shadow_casters();
    for (std::size_t i = 1; i < casters.size(); ++i) EXPECT_LT(key(casters[i - 1]), key(casters[i])) << "caster " << i;
    std::size_t casting = 0;
    for (std::uint32_t k = 0; k < opaque.size() + transparent.size(); ++k) {
        const DrawItem& it = item(k);
        casting += it.casts_shadow && (!it.whole_mesh_caster || it.caster_head) ? 1 : 0;
    }
    EXPECT_EQ(casters.size(), casting);
    EXPECT_GT(casting, static_cast<std::size_t>(UNITS));
}

TEST_P(RendererGather, AWideNodesChildrenGatheredBesideEachOtherDrawTheFrameOfOneWalk) {
    const Assets assets;
    WorkerPool pool(3);
    const struct {
        Crowd crowd;
        const char* name;
    } cases[] = {
        {Crowd::own_skeletons, "own_skeletons"},
        {Crowd::borrowed_skeleton, "borrowed_skeleton"},
        {Crowd::too_many_bones, "too_many_bones"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto draw = [&](bool grouped, bool refusing) {
            Battle battle(assets, c.crowd, grouped);
            renderer->set_worker_pool(&pool);
            pool.set_refusing_tasks(refusing);
            Frame f;
            // Twice: the second frame finds the caches of the first.
            for (int i = 0; i < 2; ++i) {
                renderer->render(battle.tree, size);
                EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
            }
            f.opaque = renderer->opaque_items();
            f.transparent = renderer->transparent_items();
            f.bones = renderer->bone_poses();
            f.stats = renderer->stats();
            expect_casters_in_key_order(*renderer);
            EXPECT_TRUE(Renderer::read_pixels(size, f.pixels));
            pool.set_refusing_tasks(false);
            return f;
        };
        const Frame one_walk = draw(true, false);
        const Frame alone = draw(false, true);
        const Frame beside = draw(false, false);
        if (c.crowd == Crowd::too_many_bones) {
            // The last bodies are drawn unposed: the texture holds no more.
            EXPECT_LT(one_walk.stats.skinned_instances, UNITS);
        } else {
            EXPECT_GT(one_walk.stats.skinned_instances, UNITS / 2);
        }
        EXPECT_EQ(one_walk.stats.cascades, 4) << "the sun among the units is found";
        EXPECT_EQ(one_walk.stats.labels, 2);
        for (const Frame* f : {&alone, &beside}) {
            const std::string what = f == &alone ? "alone" : "beside";
            expect_same_items(f->opaque, one_walk.opaque, what + " opaque");
            expect_same_items(f->transparent, one_walk.transparent, what + " transparent");
            EXPECT_EQ(f->bones, one_walk.bones) << what;
            EXPECT_EQ(f->stats.draw_calls, one_walk.stats.draw_calls) << what;
            EXPECT_EQ(f->stats.shadow_draw_calls, one_walk.stats.shadow_draw_calls) << what;
            EXPECT_EQ(f->stats.skinned_instances, one_walk.stats.skinned_instances) << what;
            EXPECT_TRUE(f->pixels == one_walk.pixels) << what << ": the picture differs";
        }
        save(std::string("renderer_gather_") + c.name, beside.pixels);
    }
}

// Opaque items come out in key order (material, mesh, surface, skinned or
// not, in view first), the gather order breaking ties, each item once.
TEST(RendererGatherOrder, OpaqueItemsAreInKeyOrderWithTheGatherOrderBreakingTies) {
    const Assets assets;
    for (const bool grouped : {true, false}) {
        Battle battle(assets, Crowd::own_skeletons, grouped);
        // A second camera's view leaves some units out, so both view states meet in a batch.
        battle.camera->look_at_from_position(glm::vec3(-4.0f, 3.0f, 2.0f), glm::vec3(-6.0f, 0.0f, -2.0f));
        Renderer r;
        r.build_draw_list(battle.tree, battle.camera, 1.0f);
        const std::vector<DrawItem>& items = r.opaque_items();
        ASSERT_GT(items.size(), static_cast<std::size_t>(UNITS));
        auto key = [](const DrawItem& it) {
            return std::make_tuple(it.shadow_only, it.material != nullptr ? it.material->resource_id() : 0, it.mesh_id,
                                   it.surface, it.skeleton != nullptr, !it.in_view, it.order);
        };
        int in_view = 0;
        for (std::size_t i = 1; i < items.size(); ++i) {
            EXPECT_LT(key(items[i - 1]), key(items[i])) << "item " << i << (grouped ? " grouped" : " flat");
        }
        std::vector<std::uint32_t> orders;
        for (const DrawItem& it : items) {
            orders.push_back(it.order);
            in_view += it.in_view ? 1 : 0;
        }
        for (const DrawItem& it : r.transparent_items()) orders.push_back(it.order);
        std::sort(orders.begin(), orders.end());
        for (std::size_t i = 0; i < orders.size(); ++i) ASSERT_EQ(orders[i], i) << "every gathered item once";
        EXPECT_GT(in_view, 0);
        EXPECT_LT(in_view, static_cast<int>(items.size()));
    }
}

// Transparent items come out by render priority, then far to near, the
// gather order breaking ties of depth, each item once.
TEST(RendererGatherOrder, TransparentItemsAreByPriorityThenFarFirstThenGatherOrder) {
    SceneTree tree;
    Camera3D* camera = render_test::add_camera_and_sky(tree, glm::vec3(0.0f, 0.0f, 10.0f)).camera;
    const std::shared_ptr<Mesh> box = PrimitiveMesh::box(glm::vec3(0.2f));
    std::vector<std::shared_ptr<StandardMaterial>> looks;
    for (const int priority : {0, 2, -1}) {
        looks.push_back(flat({0.5f, 0.5f, 0.9f, 0.5f}));
        looks.back()->render_priority = priority;
    }
    // Rows at three depths, several boxes at each: equal depths meet.
    for (int i = 0; i < 18; ++i) {
        auto* node = tree.create<MeshInstance3D>("Glass");
        node->set_mesh(box);
        node->set_material_override(looks[static_cast<std::size_t>(i * 7 % 3)]);
        node->set_position(glm::vec3(static_cast<float>(i % 6) * 0.5f - 1.25f, 0.0f, -static_cast<float>((i * 5) % 3)));
        tree.root()->add_child(node);
    }
    Renderer r;
    r.build_draw_list(tree, camera, 1.0f);
    const std::vector<DrawItem>& items = r.transparent_items();
    ASSERT_EQ(items.size(), 18u);
    auto key = [](const DrawItem& it) {
        return std::make_tuple(it.material->render_priority, -it.view_depth, it.order);
    };
    for (std::size_t i = 1; i < items.size(); ++i) EXPECT_LT(key(items[i - 1]), key(items[i])) << "item " << i;
    std::vector<std::uint32_t> orders;
    for (const DrawItem& it : items) orders.push_back(it.order);
    std::sort(orders.begin(), orders.end());
    for (std::size_t i = 0; i < orders.size(); ++i) EXPECT_EQ(orders[i], i) << "every gathered item once";
}

// Frame after frame a surface's instances start elsewhere as bodies come
// and go: a renderer that drew the last frames draws what a new one draws.
TEST_P(RendererGather, AFrameAfterOthersIsTheFrameOfAFreshRenderer) {
    const Assets assets;
    Battle battle(assets, Crowd::own_skeletons, false);
    const std::vector<Node3D*> units = battle.units();
    ASSERT_EQ(units.size(), static_cast<std::size_t>(UNITS));
    for (int frame = 0; frame < 4; ++frame) {
        // Fewer bodies in front each frame: every later batch and split run moves.
        for (int u = 0; u < 3; ++u) units[static_cast<std::size_t>(frame * 3 + u)]->set_visible(false);
        SCOPED_TRACE("frame " + std::to_string(frame));
        expect_the_frame_of_a_fresh_renderer(battle.tree);
    }
    // Crowds that grow past what their draws held before, lose a look's
    // bodies and get them back, the units moving every frame: each draw's
    // instances are wherever the frames before left room for them.
    const struct {
        const char* what;
        bool (*shown)(int);
    } steps[] = {
        {"a few", [](int u) { return u < 12; }},
        {"all", [](int) { return true; }},
        {"no scissored look", [](int u) { return u % 4 != 3; }},
        {"all again", [](int) { return true; }},
        {"the back half", [](int u) { return u >= UNITS / 2; }},
        {"every other", [](int u) { return u % 2 == 0; }},
        {"a few again", [](int u) { return u < 12; }},
        {"all at last", [](int) { return true; }},
    };
    for (std::size_t step = 0; step < std::size(steps); ++step) {
        SCOPED_TRACE(steps[step].what);
        for (int u = 0; u < UNITS; ++u) {
            Node3D* unit = units[static_cast<std::size_t>(u)];
            unit->set_visible(steps[step].shown(u) && u % 17 != 5);
            unit->set_position(unit->position() + glm::vec3(0.01f * static_cast<float>(step), 0.0f, 0.0f));
        }
        expect_the_frame_of_a_fresh_renderer(battle.tree);
    }
}

TEST_P(RendererGather, MaterialsChangedBetweenFramesDrawAsAFreshRendererDrawsThem) {
    // The looks share programs and differ in a few values; each frame
    // changes some of them, or sets one back to what another look has.
    const Assets assets;
    Battle battle(assets, Crowd::own_skeletons, false);
    StandardMaterial& red = *assets.looks[0];
    StandardMaterial& blue = *assets.looks[1];
    StandardMaterial& holes = *assets.looks[3];
    const struct {
        const char* what;
        void (*change)(StandardMaterial& red, StandardMaterial& blue, StandardMaterial& holes);
    } frames[] = {
        {"as made", [](StandardMaterial&, StandardMaterial&, StandardMaterial&) {}},
        {"red darker, blue rough",
         [](StandardMaterial& r, StandardMaterial& b, StandardMaterial&) {
             r.albedo_color = glm::vec4(0.5f, 0.1f, 0.1f, 1.0f);
             b.roughness = 0.2f;
             b.metallic = 0.7f;
         }},
        {"blue as red was",
         [](StandardMaterial&, StandardMaterial& b, StandardMaterial&) {
             b.albedo_color = glm::vec4(0.8f, 0.2f, 0.2f, 1.0f);
         }},
        {"glowing holes, red stretched",
         [](StandardMaterial& r, StandardMaterial&, StandardMaterial& h) {
             h.emission_enabled = true;
             h.emission = glm::vec3(0.2f, 0.9f, 0.2f);
             h.alpha_scissor_threshold = 0.9f;
             r.uv1_scale = glm::vec3(2.0f, 1.0f, 1.0f);
         }},
        {"all back",
         [](StandardMaterial& r, StandardMaterial& b, StandardMaterial& h) {
             r.albedo_color = glm::vec4(0.8f, 0.2f, 0.2f, 1.0f);
             r.uv1_scale = glm::vec3(1.0f);
             b.albedo_color = glm::vec4(0.2f, 0.3f, 0.9f, 1.0f);
             b.roughness = 1.0f;
             b.metallic = 0.0f;
             h.emission_enabled = false;
             h.alpha_scissor_threshold = 0.5f;
         }},
    };
    for (const auto& f : frames) {
        SCOPED_TRACE(f.what);
        f.change(red, blue, holes);
        expect_the_frame_of_a_fresh_renderer(battle.tree);
    }
}

// Counts the calls that point vertex attributes, over libepoxy's entry
// point (resolved by then: the renderer has drawn).
struct AttributePointerCount {
    static inline PFNGLVERTEXATTRIBPOINTERPROC real = nullptr;
    static inline int calls = 0;
    static void EPOXY_CALLSPEC call(GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride,
                                    const void* pointer) {
        ++calls;
        real(index, size, type, normalized, stride, pointer);
    }
    AttributePointerCount() {
        real = epoxy_glVertexAttribPointer;
        epoxy_glVertexAttribPointer = &call;
        calls = 0;
    }
    ~AttributePointerCount() { epoxy_glVertexAttribPointer = real; }
    AttributePointerCount(const AttributePointerCount&) = delete;
    AttributePointerCount& operator=(const AttributePointerCount&) = delete;
};

TEST_P(RendererGather, AFrameOfTheSameDrawsMovedElsewhereSetsNoInstancePointers) {
    const Assets assets;
    Battle battle(assets, Crowd::own_skeletons, false);
    const std::vector<Node3D*> units = battle.units();
    ASSERT_EQ(units.size(), static_cast<std::size_t>(UNITS));
    // A body of each look drawn in every split: a surface drawn by several
    // batches of the main pass, and by one in each split.
    renderer->render(battle.tree, size);
    const RenderStats first = renderer->stats();
    ASSERT_EQ(first.cascades, 4);
    ASSERT_GT(first.shadow_draw_calls, 0);
    const struct {
        const char* what;
        int hidden;  // units from the front hidden this frame
    } frames[] = {{"the same crowd moved", 0}, {"fewer in front", 4}, {"fewer still", 9}, {"all back", 0}};
    for (const auto& f : frames) {
        SCOPED_TRACE(f.what);
        for (int u = 0; u < UNITS; ++u) {
            Node3D* unit = units[static_cast<std::size_t>(u)];
            unit->set_visible(u >= f.hidden && u % 17 != 5);
            unit->set_position(unit->position() + glm::vec3(0.0f, 0.0f, 0.02f));
        }
        AttributePointerCount count;
        renderer->render(battle.tree, size);
        EXPECT_EQ(AttributePointerCount::calls, 0);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        EXPECT_EQ(renderer->stats().cascades, 4);
    }
}

INSTANTIATE_TEST_SUITE_P(Contexts, RendererGather, ::testing::Values(GraphicsApi::gl33_core, GraphicsApi::gles30),
                         render_test::api_test_name);

}  // namespace
}  // namespace qv::engine
