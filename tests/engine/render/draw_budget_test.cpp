// What keeps a match frame within a phone's draw budget: bodies of twelve
// team colours share their instanced draws, terrain tiles outside the view
// or a shadow split are not drawn, and a material asking for more texture
// units than the context leaves it is reported once instead of silently
// losing the shadow map.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "engine/anim/skeleton3d.hpp"
#include "engine/render/directional_light3d.hpp"
#include "engine/render/render_math.hpp"
#include "engine/render/world_environment.hpp"
#include "engine/resource/primitive_mesh.hpp"
#include "engine/scene/camera3d.hpp"
#include "engine/scene/mesh_instance3d.hpp"
#include "tests/engine/render/render_test_support.hpp"

namespace qv::engine {
namespace {

// The target is square, so the terrain test can build its own frustum with an aspect ratio of 1.
constexpr int SIZE = 256;

// Twelve clearly different sRGB team colours.
constexpr glm::vec3 TEAM[12] = {
    {0.9f, 0.1f, 0.1f}, {0.1f, 0.4f, 0.9f}, {0.1f, 0.8f, 0.2f}, {0.95f, 0.85f, 0.1f}, {0.6f, 0.2f, 0.8f},
    {0.1f, 0.8f, 0.8f}, {0.95f, 0.5f, 0.1f}, {0.9f, 0.4f, 0.7f}, {0.5f, 0.3f, 0.1f},  {0.6f, 0.6f, 0.6f},
    {0.1f, 0.1f, 0.4f}, {0.6f, 0.9f, 0.5f},
};

// The scene shared by the rendering tests: a current camera, a neutral environment and a
// shadow-casting sun. Tests add their own meshes to the tree and may change the sun's splits
// before drawing.
struct World {
    SceneTree tree;
    Camera3D* camera = nullptr;
    DirectionalLight3D* sun = nullptr;

    World(const glm::vec3& eye, const glm::vec3& target) {
        camera = tree.create<Camera3D>();
        tree.root()->add_child(camera);
        // Several tests look straight down, where the usual up vector +Y would be parallel to the
        // view direction and give no orientation. With -Z as up, world x runs across the picture.
        camera->look_at_from_position(eye, target, glm::vec3(0.0f, 0.0f, -1.0f));
        camera->make_current();
        auto* env = tree.create<WorldEnvironment>();
        // A black background and linear tone mapping let the tests compare pixels with the
        // material's own colours.
        env->environment.background_color = glm::vec3(0.0f);
        env->environment.tonemap_mode = ToneMapper::linear;
        tree.root()->add_child(env);
        sun = tree.create<DirectionalLight3D>();
        sun->set_rotation_degrees(glm::vec3(-60.0f, -30.0f, 0.0f));
        sun->shadow_enabled = true;
        // Split fractions are taken of this distance: 0.5 means 20 units.
        sun->shadow_max_distance = 40.0f;
        tree.root()->add_child(sun);
    }
};

// A one-bone skinned box 1 wide and 1 tall standing on its skeleton.
std::shared_ptr<Mesh> body_mesh() {
    SurfaceArrays a = PrimitiveMesh::box_arrays(glm::vec3(1.0f));
    // Lifts the box from -0.5..0.5 to 0..1, so its base rests on the skeleton's origin.
    for (glm::vec3& p : a.positions) p.y += 0.5f;
    // Every vertex needs a bone entry and a weight entry; all follow bone 0 with full weight, the
    // only bone the test gives its skeletons.
    a.bones.assign(a.positions.size(), glm::u16vec4(0));
    a.weights.assign(a.positions.size(), glm::vec4(1.0f, 0.0f, 0.0f, 0.0f));
    auto mesh = std::make_shared<Mesh>();
    // The mesh was empty, so its first surface must get index 0.
    EXPECT_EQ(mesh->add_surface(std::move(a)), 0);
    return mesh;
}

class DrawBudget : public render_test::RenderFixture {
protected:
    DrawBudget() : RenderFixture(glm::ivec2(SIZE, SIZE)) {}
};

// All bodies share one mesh and one material and differ only in skeleton, place and
// instance_color. Changing the colours must leave the number of draws as it was, in the main pass
// and in the shadow pass, while each body still shows its own colour.
TEST_P(DrawBudget, TwoHundredBodiesOfTwelveColoursDrawLikeTwoHundredOfOne) {
    World w(glm::vec3(0.0f, 30.0f, 0.0f), glm::vec3(0.0f));
    auto mesh = body_mesh();
    auto material = std::make_shared<StandardMaterial>();
    // Without lighting, a body's pixel depends on its colour alone, whatever its place or shadow.
    material->shading_mode = ShadingMode::unshaded;
    std::vector<MeshInstance3D*> bodies;
    std::vector<glm::vec3> places;
    for (int i = 0; i < 200; ++i) {
        auto* sk = w.tree.create<Skeleton3D>();
        sk->add_bone("root", -1, Transform3D{});
        // Twenty columns by ten rows, 1.6 apart and centred: x runs from -15.2 to 15.2 and z from
        // -7.2 to 7.2. The bodies are 1 wide, so they do not touch.
        const glm::vec3 at_place(static_cast<float>(i % 20) * 1.6f - 15.2f, 0.0f, static_cast<float>(i / 20) * 1.6f - 7.2f);
        sk->set_position(at_place);
        w.tree.root()->add_child(sk);
        auto* mi = w.tree.create<MeshInstance3D>();
        mi->set_mesh(mesh);
        mi->set_material_override(material);
        mi->skeleton = sk->handle();
        sk->add_child(mi);
        bodies.push_back(mi);
        // The middle of the body's top face, the part the camera overhead sees.
        places.push_back(at_place + glm::vec3(0.0f, 1.0f, 0.0f));
    }
    auto top = [&](std::size_t i) {
        const glm::vec2 p = w.camera->unproject_position(places[i], glm::vec2(SIZE, SIZE));
        return glm::ivec2(static_cast<int>(p.x), static_cast<int>(p.y));
    };

    for (MeshInstance3D* b : bodies) b->instance_color = glm::vec4(TEAM[0], 1.0f);
    const std::vector<std::uint8_t> one = draw(w.tree);
    // Kept as a copy, because the next draw gives the renderer's statistics new values.
    const RenderStats one_colour = renderer->stats();
    EXPECT_EQ(one_colour.skinned_instances, 200);
    EXPECT_EQ(one_colour.draw_calls, 1);

    for (std::size_t i = 0; i < bodies.size(); ++i) bodies[i]->instance_color = glm::vec4(TEAM[i % 12], 1.0f);
    const std::vector<std::uint8_t> twelve = draw(w.tree);
    const RenderStats twelve_colours = renderer->stats();
    EXPECT_EQ(twelve_colours.draw_calls, one_colour.draw_calls);
    EXPECT_EQ(twelve_colours.instanced_draws, one_colour.instanced_draws);
    EXPECT_EQ(twelve_colours.shadow_draw_calls, one_colour.shadow_draw_calls);
    // At most one instanced call for each of the four shadow splits.
    EXPECT_LE(twelve_colours.shadow_draw_calls, 4);
    EXPECT_TRUE(save("bodies_twelve_colours", twelve));
    // Two rounds of the twelve colours, from body 0 to body 23; the last four already stand in the
    // second row of the grid.
    for (std::size_t i = 0; i < 24; ++i) {
        const glm::vec3 got = at(twelve, top(i)), want = TEAM[i % 12];
        EXPECT_NEAR(got.x, want.x, 0.02f) << "body " << i;
        EXPECT_NEAR(got.y, want.y, 0.02f) << "body " << i;
        EXPECT_NEAR(got.z, want.z, 0.02f) << "body " << i;
        EXPECT_NEAR(at(one, top(i)).x, TEAM[0].x, 0.02f) << "body " << i;
    }

    // The old way, a material per colour, costs a call per colour.
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        // Each body gets a duplicate of its own, so although only twelve colours occur there are
        // 200 material objects. Equal values do not make them share a batch, hence 200 calls.
        auto m = std::static_pointer_cast<StandardMaterial>(material->duplicate());
        m->albedo_color = glm::vec4(TEAM[i % 12], 1.0f);
        // Back to white, so the colour now comes from the material alone.
        bodies[i]->instance_color = glm::vec4(1.0f);
        bodies[i]->set_material_override(m);
    }
    draw(w.tree);
    EXPECT_EQ(renderer->stats().draw_calls, 200);
}

// Batches of one material (a race's accent over many body parts) find it
// set up by the batch before; the picture is the one drawn with a copy of
// the material per mesh, and a change to the material shows in the next frame.
TEST_P(DrawBudget, MeshesOfOneMaterialSetItUpOnceAndDrawAsWithACopyEach) {
    World w(glm::vec3(0.0f, 30.0f, 0.0f), glm::vec3(0.0f));
    auto shared = std::make_shared<StandardMaterial>();
    shared->albedo_color = glm::vec4(0.8f, 0.3f, 0.2f, 1.0f);
    shared->roughness = 0.4f;
    std::vector<MeshInstance3D*> boxes;
    std::vector<glm::vec3> places;
    for (int i = 0; i < 5; ++i) {
        auto* mi = w.tree.create<MeshInstance3D>();
        // Five different meshes, with edges from 1 to 2, cannot share an instanced draw. That
        // keeps five draw calls, between which the material setup can be reused.
        mi->set_mesh(PrimitiveMesh::box(glm::vec3(1.0f + 0.25f * static_cast<float>(i))));
        mi->set_material_override(shared);
        places.emplace_back(static_cast<float>(i) * 4.0f - 8.0f, 0.0f, 0.0f);
        mi->set_position(places.back());
        w.tree.root()->add_child(mi);
        boxes.push_back(mi);
    }
    auto centre = [&](std::size_t i) {
        // A point one unit above the box's centre, on or just over its top face, so it projects
        // onto the box as seen from 30 units up.
        const glm::vec2 p = w.camera->unproject_position(places[i] + glm::vec3(0.0f, 1.0f, 0.0f), glm::vec2(SIZE, SIZE));
        return glm::ivec2(static_cast<int>(p.x), static_cast<int>(p.y));
    };

    const std::vector<std::uint8_t> once = draw(w.tree);
    EXPECT_EQ(renderer->stats().draw_calls, 5);
    // Five draws but one setup: the four later batches find the material already bound.
    EXPECT_EQ(renderer->stats().material_binds, 1);
    EXPECT_TRUE(save("one_material_five_meshes", once));

    for (MeshInstance3D* b : boxes) b->set_material_override(shared->duplicate());
    const std::vector<std::uint8_t> each = draw(w.tree);
    EXPECT_EQ(renderer->stats().material_binds, 5);
    // Compared byte for byte, since reusing the setup must not alter a single pixel.
    EXPECT_TRUE(once == each) << "the shared binding changed the picture";

    for (MeshInstance3D* b : boxes) b->set_material_override(shared);
    // This frame sets up the shared material before its colour changes in place. The next one must
    // pick the change up even though the material object is the same.
    draw(w.tree);
    shared->albedo_color = glm::vec4(0.1f, 0.3f, 0.9f, 1.0f);
    const std::vector<std::uint8_t> recoloured = draw(w.tree);
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const glm::vec3 before = at(once, centre(i)), after = at(recoloured, centre(i));
        // Red 0.8 against blue 0.2 before, red 0.1 against blue 0.9 after: comparing the two
        // channels is enough, whatever the lighting does to the brightness.
        EXPECT_GT(before.x, before.z) << "box " << i;
        EXPECT_GT(after.z, after.x) << "box " << i;
    }
}

TEST_P(DrawBudget, TerrainTilesOutsideTheViewOrASplitAreNotDrawn) {
    // A 64 by 64 grid of 8192 triangles cut into 64 tiles of 128.
    World w(glm::vec3(-28.0f, 12.0f, -28.0f), glm::vec3(-27.0f, 0.0f, -27.0f));
    // With a shadow distance of 40 the splits end at 4, 10, 20 and 40 units.
    w.sun->shadow_split_1 = 0.1f;
    w.sun->shadow_split_2 = 0.25f;
    w.sun->shadow_split_3 = 0.5f;
    auto* terrain = w.tree.create<MeshInstance3D>("Terrain");
    // 63 subdivisions make 64 cells a side, and 64 * 64 * 2 = 8192 triangles.
    terrain->set_mesh(PrimitiveMesh::plane(glm::vec2(64.0f), 63, 63));
    w.tree.root()->add_child(terrain);

    draw(w.tree);
    const RenderStats whole = renderer->stats();
    EXPECT_EQ(whole.triangles, 8192);
    EXPECT_EQ(whole.cascades, 4);
    // As a single surface the terrain is drawn whole or not at all, so every split pays for all of
    // it.
    for (int c = 0; c < 4; ++c) EXPECT_EQ(whole.cascade_triangles[static_cast<std::size_t>(c)], 8192) << c;

    // Tiles of 8 units divide the 64-unit side into 8, giving 64 tiles of 8 * 8 * 2 = 128
    // triangles.
    ASSERT_EQ(terrain->split_into_tiles(8.0f), 64u);
    draw(w.tree);
    const RenderStats tiled = renderer->stats();
    // The view holds the tiles whose boxes it meets, no other.
    const Frustum view(w.camera->projection_matrix(1.0f) * w.camera->view_matrix());
    int expect_visible = 0;
    // The cast relies on the terrain having no children but the tiles just made; another kind of
    // node added beneath it would break this loop.
    for (Node3D* n : terrain->children()) {
        const auto* tile = static_cast<MeshInstance3D*>(n);
        // The terrain is never moved, and the box goes to the world-space frustum without a
        // transform.
        const Aabb b = tile->aabb();
        EXPECT_EQ(tile->mesh()->surface(0)->arrays.triangle_count(), 128u);
        expect_visible += view.intersects_box(b.position, b.end()) ? 1 : 0;
    }
    // Guards the comparison below: a view holding no tile, or nearly all of them, would prove
    // little about culling.
    EXPECT_GT(expect_visible, 0);
    EXPECT_LT(expect_visible, 40);
    EXPECT_EQ(tiled.draw_calls, expect_visible);
    // Drawn and culled tiles must add up to 64, so none is lost or counted twice.
    EXPECT_EQ(tiled.culled_surfaces, 64 - expect_visible);
    EXPECT_EQ(tiled.triangles, 128 * expect_visible);
    // Each split draws only the tiles its box reaches, one call each; the
    // near splits reach a few. The last split starts (at 20) beyond every
    // tile in view, so nothing it could shadow is seen: it draws nothing.
    for (int c = 0; c < 4; ++c) {
        const auto ci = static_cast<std::size_t>(c);
        if (c < 3) {
            EXPECT_GT(tiled.cascade_draw_calls[ci], 0) << c;
        }
        EXPECT_LE(tiled.cascade_draw_calls[ci], 64) << c;
        // One call draws one tile, so the triangle count must follow the number of calls exactly.
        EXPECT_EQ(tiled.cascade_triangles[ci], 128 * tiled.cascade_draw_calls[ci]) << c;
    }
    EXPECT_EQ(tiled.cascade_draw_calls[3], 0);
    EXPECT_LE(tiled.cascade_draw_calls[0], 9);
    EXPECT_LT(tiled.cascade_draw_calls[1], 64);
    // Over all splits, tiling must save more than half of the shadow triangles.
    EXPECT_LT(tiled.shadow_triangles, whole.shadow_triangles / 2);
}

TEST_P(DrawBudget, AMaterialAskingForMoreTextureUnitsThanItMayUseIsReportedOnce) {
    // The limit varies between drivers, so the shader below is generated to fit it instead of
    // using a fixed number of samplers.
    GLint fragment_units = 0;
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &fragment_units);
    ASSERT_GT(renderer->material_texture_units(), 4);
    // The renderer must hold back at least one unit; otherwise a shader that fills the stage would
    // not exceed its share and nothing would be reported.
    ASSERT_LT(renderer->material_texture_units(), fragment_units);
    // A program of as many samplers as the stage allows: it builds, but the
    // renderer keeps one of them for the shadow map.
    const auto root = std::filesystem::path(render_test::artifact_path("draw_budget_shaders_" + api_name()));
    std::filesystem::create_directories(root);
    {
        // The inner scope closes the stream, so the shader is fully written to disk before the
        // renderer looks for it.
        std::ofstream frag(root / "many.frag");
        frag << "#version 300 es\nin vec3 v_world;\nout vec4 o_color;\n";
        for (int i = 0; i < fragment_units; ++i) frag << "uniform sampler2D map_" << i << ";\n";
        frag << "void main() {\n  vec3 c = vec3(0.0);\n";
        // Every sampler is really read, because a GLSL compiler may drop unused uniforms and the
        // program would then need fewer units.
        for (int i = 0; i < fragment_units; ++i) frag << "  c += texture(map_" << i << ", vec2(0.5)).rgb;\n";
        frag << "  o_color = finish_color(c / " << fragment_units << ".0, 1.0, v_world);\n}\n";
    }
    renderer->settings.data_root = root.string();
    World w(glm::vec3(0.0f, 5.0f, 5.0f), glm::vec3(0.0f));
    auto many = std::make_shared<ShaderMaterial>();
    many->shader_path = "many";
    for (int i = 0; i < fragment_units; ++i) {
        // One separate texture for each sampler, so the material really asks for as many units as
        // the stage has.
        many->set_param("map_" + std::to_string(i), Texture2D::from_rgba(1, 1, {255, 255, 255, 255}));
    }
    auto* box = w.tree.create<MeshInstance3D>();
    box->set_mesh(PrimitiveMesh::box(glm::vec3(1.0f)));
    box->set_material_override(many);
    w.tree.root()->add_child(box);
    // A mesh without the oversized material, drawn in the same frame.
    auto* ground = w.tree.create<MeshInstance3D>();
    ground->set_mesh(PrimitiveMesh::plane(glm::vec2(10.0f)));
    w.tree.root()->add_child(ground);
    draw(w.tree);
    // The second frame meets the same material again and must not add a second report.
    draw(w.tree);
    // Fatal on purpose: the next line reads element 0.
    ASSERT_EQ(renderer->errors().size(), 1u);
    // rfind with position 0 tests for a prefix, so text after the shader's name may vary.
    EXPECT_EQ(renderer->errors()[0].rfind("material_too_many_textures: many", 0), 0u) << renderer->errors()[0];
}

TEST_P(DrawBudget, CustomShadersReadThePerInstanceValuesOfOneDraw) {
    // Each API writes into a directory of its own, so the two runs never share shader files.
    const auto root = std::filesystem::path(render_test::artifact_path("draw_budget_params_" + api_name()));
    std::filesystem::create_directories(root);
    {
        std::ofstream frag(root / "params.frag");
        // Multiplying by the colour's alpha puts both per-instance values into one pixel: params
        // (1, 0, 0) with alpha 0.5 must come out as (0.5, 0, 0).
        frag << "#version 300 es\n"
                "#include \"qv/mesh_inputs.glsl\"\n"
                "out vec4 o_color;\n"
                "void main() { o_color = vec4(v_instance_params.rgb * v_instance_color.a, 1.0); }\n";
        // A packaged vertex stage of its own, on the library's attributes and skinning.
        std::ofstream vert(root / "params.vert");
        // Replaces the vertex stage, so it has to fill the two instance outputs the fragment stage
        // reads. They are flat because each holds one value for a whole instance and must not be
        // interpolated.
        vert << "#version 300 es\n"
                "#include \"qv/mesh_attributes.glsl\"\n"
                "flat out vec4 v_instance_color;\n"
                "flat out vec4 v_instance_params;\n"
                "void main() {\n"
                "  vec4 pos = vec4(a_position, 1.0);\n"
                "  vec3 nrm = a_normal;\n"
                "  skin_vertex(pos, nrm);\n"
                "  v_instance_color = instance_color();\n"
                "  v_instance_params = instance_params();\n"
                "  gl_Position = u_view_projection * (instance_model() * pos);\n"
                "}\n";
    }
    renderer->settings.data_root = root.string();
    World w(glm::vec3(0.0f, 10.0f, 0.0f), glm::vec3(0.0f));
    auto material = std::make_shared<ShaderMaterial>();
    // One name stands for both files written above, params.vert and params.frag.
    material->shader_path = "params";
    auto mesh = PrimitiveMesh::box(glm::vec3(1.5f));
    const glm::vec4 params[3] = {{1.0f, 0.0f, 0.0f, 7.0f}, {0.0f, 1.0f, 0.0f, 8.0f}, {0.0f, 0.0f, 1.0f, 9.0f}};
    std::vector<glm::vec3> places;
    for (int i = 0; i < 3; ++i) {
        auto* mi = w.tree.create<MeshInstance3D>();
        mi->set_mesh(mesh);
        mi->set_material_override(material);
        mi->instance_params = params[i];
        mi->instance_color = glm::vec4(1.0f, 1.0f, 1.0f, 0.5f);
        mi->set_position(glm::vec3(static_cast<float>(i - 1) * 3.0f, 0.0f, 0.0f));
        w.tree.root()->add_child(mi);
        // Half of the 1.5 edge above the centre is the top face, which the camera sees from
        // overhead.
        places.push_back(mi->position() + glm::vec3(0.0f, 0.75f, 0.0f));
    }
    const std::vector<std::uint8_t> px = draw(w.tree);
    // The message is evaluated only when the expectation fails, and then the list has an element 0
    // to read.
    EXPECT_TRUE(renderer->errors().empty()) << renderer->errors()[0];
    // Three different colours from a single call show that the values are read per instance and
    // not set per draw.
    EXPECT_EQ(renderer->stats().draw_calls, 1);
    for (int i = 0; i < 3; ++i) {
        const glm::vec2 p = w.camera->unproject_position(places[static_cast<std::size_t>(i)], glm::vec2(SIZE, SIZE));
        const glm::vec3 got = at(px, glm::ivec2(static_cast<int>(p.x), static_cast<int>(p.y)));
        const glm::vec3 want = glm::vec3(params[i]) * 0.5f;
        EXPECT_NEAR(got.x, want.x, 0.01f) << i;
        EXPECT_NEAR(got.y, want.y, 0.01f) << i;
        EXPECT_NEAR(got.z, want.z, 0.01f) << i;
    }
}

// Only the draw list is built and nothing is drawn, so this test needs no graphics context and
// runs once rather than once per API.
TEST(DrawList, NodesOutsideTheirVisibilityRangeAreLeftOut) {
    SceneTree tree;
    auto* cam = tree.create<Camera3D>();
    tree.root()->add_child(cam);
    auto box = PrimitiveMesh::box(glm::vec3(1.0f));
    struct Case {
        float distance, begin, end;
        bool drawn;
    };
    // A limit of 0 leaves that side open. Distance 30 is past an end of 20 and distance 10 is
    // short of a begin of 15, so those two drop out and 10, 10 and 20 remain.
    const Case cases[] = {{10, 0, 0, true}, {10, 0, 20, true}, {30, 0, 20, false}, {10, 15, 0, false}, {20, 15, 0, true}};
    for (const Case& c : cases) {
        // A parent carries the range; its whole subtree follows it.
        auto* group = tree.create<Node3D>();
        // The camera stays at the origin, so the depth along -Z is also the distance.
        group->set_position(glm::vec3(0.0f, 0.0f, -c.distance));
        group->set_visibility_range(c.begin, c.end);
        tree.root()->add_child(group);
        auto* mi = tree.create<MeshInstance3D>();
        mi->set_mesh(box);
        group->add_child(mi);
    }
    Renderer r;
    r.build_draw_list(tree, cam);
    std::vector<float> drawn;
    // The bounds' z is the negated distance, so flipping its sign identifies the case that was
    // drawn.
    for (const DrawItem& it : r.opaque_items()) drawn.push_back(-glm::vec3(it.bounds).z);
    // Sorted so that the test does not depend on the order of the draw list.
    std::sort(drawn.begin(), drawn.end());
    EXPECT_EQ(drawn, (std::vector<float>{10.0f, 10.0f, 20.0f}));
}

// Every DrawBudget test runs once under each API, with pixels and counts held to the same
// expectations.
INSTANTIATE_TEST_SUITE_P(Apis, DrawBudget, ::testing::Values(GraphicsApi::gl33_core, GraphicsApi::gles30),
                         render_test::api_test_name);

}  // namespace
}  // namespace qv::engine
