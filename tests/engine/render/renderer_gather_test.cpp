// The children of a wide node (a crowd of bodies under one root) are
// gathered in parts beside each other: the frame must be the one a single
// walk gathers, whichever thread walks which part.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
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

// A box 0.4 wide and 1.6 tall in two halves, each following its own bone.
std::shared_ptr<Mesh> two_bone_box() {
    SurfaceArrays a;
    for (int half = 0; half < 2; ++half) {
        SurfaceArrays h = PrimitiveMesh::box_arrays(glm::vec3(0.4f, 0.8f, 0.4f));
        const auto first = static_cast<std::uint32_t>(a.positions.size());
        for (std::size_t i = 0; i < h.positions.size(); ++i) {
            a.positions.push_back(h.positions[i] + glm::vec3(0.0f, 0.4f + 0.8f * static_cast<float>(half), 0.0f));
            a.normals.push_back(h.normals[i]);
            a.bones.emplace_back(half, 0, 0, 0);
            a.weights.emplace_back(1.0f, 0.0f, 0.0f, 0.0f);
        }
        for (std::uint32_t idx : h.indices) a.indices.push_back(first + idx);
    }
    auto mesh = std::make_shared<Mesh>();
    EXPECT_EQ(mesh->add_surface(std::move(a)), 0);
    return mesh;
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
    std::shared_ptr<Mesh> body = two_bone_box();
    std::shared_ptr<Mesh> box = PrimitiveMesh::box(glm::vec3(0.3f));
    std::shared_ptr<Mesh> ground = PrimitiveMesh::plane(glm::vec2(30.0f, 30.0f));
    std::vector<std::shared_ptr<StandardMaterial>> looks{flat({0.8f, 0.2f, 0.2f, 1.0f}), flat({0.2f, 0.3f, 0.9f, 1.0f}),
                                                         flat({0.9f, 0.9f, 0.3f, 0.5f})};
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
        camera = tree.create<Camera3D>("Camera");
        camera->fov_degrees = 60.0f;
        root->add_child(camera);
        camera->look_at_from_position(glm::vec3(0.0f, 14.0f, 16.0f), glm::vec3(0.0f, 0.0f, 0.0f));
        camera->make_current();
        auto* env = tree.create<WorldEnvironment>();
        env->environment.background_color = glm::vec3(0.2f, 0.25f, 0.4f);
        env->environment.ambient_light_energy = 0.4f;
        root->add_child(env);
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

INSTANTIATE_TEST_SUITE_P(Contexts, RendererGather, ::testing::Values(GraphicsApi::gl33_core, GraphicsApi::gles30),
                         render_test::api_test_name);

}  // namespace
}  // namespace qv::engine
