/*
 * Checks the renderer at two levels: three RendererDrawList tests call build_draw_list and inspect
 * items and batches without drawing, while the RendererTest cases draw 256x256 frames and read
 * pixels back, once per graphics API. Most drawing tests share the Scene struct, whose constructor
 * builds a fixed world and whose pixel method turns a world point into an image coordinate.
 * Expected colours come from unlit and lit_ground, which read the scene's live environment and run
 * the engine's own CPU tone mapping, so a comparison checks that the GPU agrees with it. The
 * sample points depend on the camera, sun and box placement in Scene, so moving one of those means
 * working out the points again. Scene starts with the arm upright, and tests that need it bent
 * call pose before drawing.
 */
#include "engine/render/renderer.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <epoxy/gl.h>
#include <glm/gtc/quaternion.hpp>

#include "engine/anim/animation_player.hpp"
#include "engine/anim/bone_attachment3d.hpp"
#include "engine/anim/skeleton3d.hpp"
#include "engine/app/graphics_context.hpp"
#include "engine/overlay/draw_list.hpp"
#include "engine/overlay/font.hpp"
#include "engine/overlay/glyph_atlas.hpp"
#include "engine/overlay/overlay_renderer.hpp"
#include "engine/render/directional_light3d.hpp"
#include "engine/render/label3d.hpp"
#include "engine/render/world_environment.hpp"
#include "engine/resource/primitive_mesh.hpp"
#include "engine/scene/camera3d.hpp"
#include "engine/scene/mesh_instance3d.hpp"
#include "engine/scene/scene_tree.hpp"
#include "tests/engine/render/render_test_support.hpp"

namespace qv::engine {
namespace {

// Width and height of the square test image in pixels. Fixed sample points such as (250, 200) and
// the label search windows have to stay inside it.
constexpr int SIZE = 256;

// Builds a single-colour material. An alpha below 0.999 also turns on blending and turns culling
// off, so a see-through box shows its front and back faces and covers a pixel twice. Opaque
// colours keep the material's default transparency and culling.
std::shared_ptr<StandardMaterial> flat(const glm::vec4& color, bool unshaded) {
    auto m = std::make_shared<StandardMaterial>();
    m->albedo_color = color;
    m->shading_mode = unshaded ? ShadingMode::unshaded : ShadingMode::per_pixel;
    if (color.a < 0.999f) {
        m->transparency = Transparency::alpha;
        m->cull_mode = CullMode::disabled;
    }
    return m;
}

// Creates a mesh node, fills it in and hangs it under parent. The position is local to that
// parent, which is how the gem rides on its socket. The returned pointer lets callers go on to set
// a rotation or a skeleton handle.
MeshInstance3D* add_mesh(SceneTree& tree, Node3D* parent, const char* name, std::shared_ptr<Mesh> mesh,
                         std::shared_ptr<Material> material, const glm::vec3& position) {
    auto* mi = tree.create<MeshInstance3D>(name);
    mi->set_mesh(std::move(mesh));
    mi->set_material_override(std::move(material));
    mi->set_position(position);
    parent->add_child(mi);
    return mi;
}

// The test scene: an unlit red box casting a shadow on a lit grey ground, a
// skinned body bent by a clip with a green socket box on its arm, a label
// and a translucent white box over the background.
struct Scene {
    SceneTree tree;
    Camera3D* camera = nullptr;
    WorldEnvironment* env = nullptr;
    DirectionalLight3D* sun = nullptr;
    Skeleton3D* skeleton = nullptr;
    AnimationPlayer* player = nullptr;
    Label3D* label = nullptr;

    // These are sRGB values, and the expected-colour helpers convert them to linear light before
    // tone mapping. The alpha of 1 keeps flat on its opaque path.
    static constexpr glm::vec4 RED{0.9f, 0.1f, 0.1f, 1.0f};
    static constexpr glm::vec4 GREY{0.6f, 0.6f, 0.6f, 1.0f};
    static constexpr glm::vec4 BLUE{0.1f, 0.2f, 0.9f, 1.0f};
    static constexpr glm::vec4 GREEN{0.1f, 0.9f, 0.2f, 1.0f};
    static constexpr glm::vec3 BACKGROUND{0.2f, 0.25f, 0.4f};

    Scene() {
        Node3D* root = tree.root();
        camera = tree.create<Camera3D>("Camera");
        camera->fov_degrees = 60.0f;
        root->add_child(camera);
        camera->look_at_from_position(glm::vec3(0.0f, 7.0f, 9.0f), glm::vec3(0.0f, 0.5f, 0.0f));
        camera->make_current();

        env = tree.create<WorldEnvironment>();
        env->environment.background_color = BACKGROUND;
        // White ambient at 0.3 is what shaded ground still receives. lit_ground reads only the
        // energy and not the colour, so its formula holds while the colour stays white.
        env->environment.ambient_light_color = glm::vec3(1.0f);
        env->environment.ambient_light_energy = 0.3f;
        env->environment.tonemap_mode = ToneMapper::filmic;
        env->environment.tonemap_exposure = 1.0f;
        root->add_child(env);

        sun = tree.create<DirectionalLight3D>("Sun");
        // Travels along (1, -1, 0)/sqrt(2): down and toward +x.
        sun->look_at_from_position(glm::vec3(0.0f), glm::vec3(1.0f, -1.0f, 0.0f), glm::vec3(0.0f, 0.0f, -1.0f));
        // lit_ground also takes the sun's colour and energy to be 1 and does not read them, so
        // changing either here would make its expected values wrong.
        sun->light_color = glm::vec3(1.0f);
        sun->light_energy = 1.0f;
        sun->shadow_enabled = true;
        // The splits are fractions of this distance: 0.1, 0.25 and 0.5 of 60 put the cascade
        // borders at 6, 15 and 30. The test of the last split relies on the 30.
        sun->shadow_max_distance = 60.0f;
        sun->shadow_split_1 = 0.1f;
        sun->shadow_split_2 = 0.25f;
        sun->shadow_split_3 = 0.5f;
        sun->shadow_bias = 0.035f;
        sun->shadow_normal_bias = 1.35f;
        root->add_child(sun);

        // The ground is lit, so it shows the sun and the shadows. It spans -7 to 7 in x and z at
        // height 0, and the background starts behind its far edge.
        add_mesh(tree, root, "Ground", PrimitiveMesh::plane(glm::vec2(14.0f, 14.0f)), flat(GREY, false),
                 glm::vec3(0.0f));
        // The box fills x -4 to -2, y 0 to 2 and z -1 to 1. With the sun falling at 45 degrees
        // toward +x, its top right edge at x -2 and height 2 casts to x 0, so the ground from -2
        // to 0 beside it lies in shadow.
        add_mesh(tree, root, "RedBox", PrimitiveMesh::box(glm::vec3(2.0f)), flat(RED, true),
                 glm::vec3(-3.0f, 1.0f, 0.0f));

        skeleton = tree.create<Skeleton3D>("Skeleton");
        skeleton->set_position(glm::vec3(3.0f, 0.0f, -1.0f));
        root->add_child(skeleton);
        skeleton->add_bone("root", -1, Transform3D{});
        // The arm's joint sits 1 above the root bone. glm::quat takes w first, so (1, 0, 0, 0) is
        // the identity rotation.
        skeleton->add_bone("arm", 0, Transform3D::from_trs({0, 1, 0}, glm::quat(1, 0, 0, 0), {1, 1, 1}));
        MeshInstance3D* body =
            add_mesh(tree, skeleton, "Body", render_test::two_bone_box(0.5f, 1.0f), flat(BLUE, true), glm::vec3(0.0f));
        // The body is a child of the skeleton as well as skinned by it, and sits at the skeleton's
        // origin, so the bones and the mesh share one space.
        body->skeleton = skeleton->handle();
        auto* socket = tree.create<BoneAttachment3D>("Socket", "arm");
        skeleton->add_child(socket);
        // The gem hangs 1.2 above the arm's joint in the socket's space. After a 90 degree turn
        // about +z the offset (0, 1.2, 0) becomes (-1.2, 0, 0), which puts it at world (1.8, 1,
        // -1).
        add_mesh(tree, socket, "Gem", PrimitiveMesh::box(glm::vec3(0.4f)), flat(GREEN, true),
                 glm::vec3(0.0f, 1.2f, 0.0f));

        player = tree.create<AnimationPlayer>();
        root->add_child(player);
        player->set_skeleton(skeleton->handle());
        auto bend = std::make_shared<AnimationClip>("bend", 1.0f);
        // Two keys, at 0 and 1 second, turn the arm from upright to 90 degrees about +z, which
        // carries +y onto -x.
        bend->add_rotation_track("arm", {0.0f, 1.0f},
                                 {glm::quat(1, 0, 0, 0), glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 0, 1))});
        player->add_clip(bend);

        label = tree.create<Label3D>("Label", "HP");
        label->font_size = 48;
        label->pixel_size = 0.03f;
        label->outline_size = 4;
        label->modulate = glm::vec4(1.0f, 1.0f, 0.0f, 1.0f);
        label->set_position(glm::vec3(0.0f, 3.0f, -3.0f));
        root->add_child(label);

        // An alpha of 0.5 makes flat choose blending without culling. The front face lies at z -6
        // + 0.75 = -5.25, the point the glass check samples.
        add_mesh(tree, root, "Glass", PrimitiveMesh::box(glm::vec3(1.5f)), flat({1.0f, 1.0f, 1.0f, 0.5f}, true),
                 glm::vec3(5.5f, 4.5f, -6.0f));
    }

    // Plays the bend to its end: the arm lies flat toward -x.
    void pose() {
        // The frame step of 1.0 second equals the clip's length, so a single step reaches the last
        // key. Playing has to come before the step, or there is no clip for the step to advance.
        player->play("bend");
        tree.process_frame(1.0);
    }

    glm::ivec2 pixel(const glm::vec3& world) const {
        // The projection uses the full image size, not the internal render size, so a point keeps
        // its coordinate when render_scale changes. The casts drop the fraction. Nothing checks
        // that the point is in view, so callers must pass visible ones.
        const glm::vec2 p = camera->unproject_position(world, glm::vec2(SIZE, SIZE));
        return glm::ivec2(static_cast<int>(p.x), static_cast<int>(p.y));
    }
};

// A square facing +z with the texture's first row at the top.
std::shared_ptr<Mesh> quad(float half, const glm::vec4& color = glm::vec4(1.0f)) {
    SurfaceArrays a;
    // The corners run counter-clockwise as seen from +z, and the two triangles keep that order, so
    // +z is the front side. Turning the quad by 180 degrees about y therefore presents its back.
    a.positions = {{-half, -half, 0}, {half, -half, 0}, {half, half, 0}, {-half, half, 0}};
    a.normals.assign(4, glm::vec3(0, 0, 1));
    a.uvs = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    a.colors.assign(4, color);
    a.indices = {0, 1, 2, 0, 2, 3};
    auto mesh = std::make_shared<Mesh>();
    // add_surface returns the index of the new surface, so the first one on a fresh mesh must be
    // 0.
    EXPECT_EQ(mesh->add_surface(std::move(a)), 0);
    return mesh;
}

// ---- headless: gathering and batching ---------------------------------------

TEST(RendererDrawList, GroupsRepeatedMeshAndMaterialIntoOneBatch) {
    SceneTree tree;
    auto* cam = tree.create<Camera3D>();
    tree.root()->add_child(cam);
    auto box = PrimitiveMesh::box(glm::vec3(1.0f));
    auto other = PrimitiveMesh::sphere(0.5f, 1.0f, 8, 4);
    auto red = flat({1, 0, 0, 1}, false), blue = flat({0, 0, 1, 1}, false), glass = flat({1, 1, 1, 0.5f}, false);
    struct Drawn {
        std::shared_ptr<Mesh> mesh;
        std::shared_ptr<StandardMaterial> material;
    };
    // Interleaved on purpose: grouping must not depend on tree order.
    const Drawn drawn[] = {{box, red}, {other, red}, {box, red}, {box, blue}, {box, red}, {box, glass}, {box, glass}};
    // Seven nodes: three red boxes, one red sphere and one blue box make five opaque items, and
    // two glass boxes make the transparent ones.
    for (const Drawn& s : drawn) add_mesh(tree, tree.root(), "M", s.mesh, s.material, glm::vec3(0, 0, -5));
    auto* hidden_parent = tree.create<Node3D>("Hidden");
    tree.root()->add_child(hidden_parent);
    hidden_parent->set_visible(false);
    // The node itself is visible, but its parent is hidden. It shares the mesh and material of the
    // red boxes, so if it slipped through, the batch of 3 would become 4.
    add_mesh(tree, hidden_parent, "H", box, red, glm::vec3(0.0f));

    // No GL context exists here; gathering and batching must work without one. The camera is
    // passed in directly and is not made current.
    Renderer r;
    r.build_draw_list(tree, cam);
    EXPECT_EQ(r.opaque_items().size(), 5u);
    EXPECT_EQ(r.transparent_items().size(), 2u);
    std::vector<std::uint32_t> counts;
    for (const DrawBatch& b : r.opaque_batches()) counts.push_back(b.count);
    // Sorted because the order of batches does not matter here, only how the five items are shared
    // out.
    std::sort(counts.begin(), counts.end());
    EXPECT_EQ(counts, (std::vector<std::uint32_t>{1, 1, 3}));

    r.settings.instancing = false;
    // With instancing off, the same five opaque items must give five batches of their own. The
    // setting is read again on each build.
    r.build_draw_list(tree, cam);
    EXPECT_EQ(r.opaque_batches().size(), 5u);
}

// Checks the in_view flag rather than removal: boxes out of view stay in the list. At depth 5 a 75
// degree view is about 3.84 wide to each side, and at the back face's depth of 5.5 about 4.22. The
// box at x 4.5 starts at 4.0 and so reaches in, while the one at x 9 starts at 8.5 and does not.
TEST(RendererDrawList, MarksWhatTheCameraSees) {
    SceneTree tree;
    auto* cam = tree.create<Camera3D>();
    tree.root()->add_child(cam);
    auto box = PrimitiveMesh::box(glm::vec3(1.0f));
    struct Case {
        glm::vec3 position;
        bool in_view;
    };
    // Camera at the origin looking down -z, 75 degrees tall, square view.
    const Case cases[] = {
        {{0, 0, -5}, true},    {{0, 0, 5}, false},      // ahead, behind
        {{4.5f, 0, -5}, true}, {{9, 0, -5}, false},     // the edge of the box still pokes in; far off to the side
        {{0, 0, -4100}, false},                         // past the far plane
    };
    // With no material at all, a surface still counts as opaque.
    for (const Case& c : cases) add_mesh(tree, tree.root(), "B", box, nullptr, c.position);
    Renderer r;
    r.build_draw_list(tree, cam);
    ASSERT_EQ(r.opaque_items().size(), std::size(cases));
    for (const DrawItem& it : r.opaque_items()) {
        const glm::vec3 p(it.bounds);
        bool want = false;
        // Items are matched to cases by the centre of their bounds, so the test does not depend on
        // list order. The positions must stay distinct, and an item that matches none is expected
        // to be out of view.
        for (const Case& c : cases) want = glm::length(c.position - p) < 1e-3f ? c.in_view : want;
        EXPECT_EQ(it.in_view, want) << p.x << "," << p.z;
    }
}

TEST(RendererDrawList, SortsTransparentSurfacesBackToFrontAndSkinsOnlyValidBones) {
    SceneTree tree;
    auto* cam = tree.create<Camera3D>();
    tree.root()->add_child(cam);
    auto glass = flat({1, 1, 1, 0.5f}, false);
    // Added as 2, 9 and 5 away, so neither tree order nor its reverse is the required 9, 5, 2.
    for (float z : {-2.0f, -9.0f, -5.0f}) add_mesh(tree, tree.root(), "G", PrimitiveMesh::box(glm::vec3(1)), glass, {0, 0, z});
    Renderer r;
    r.build_draw_list(tree, cam);
    ASSERT_EQ(r.transparent_items().size(), 3u);
    EXPECT_NEAR(r.transparent_items()[0].view_depth, 9.0f, 1e-4f);
    EXPECT_NEAR(r.transparent_items()[2].view_depth, 2.0f, 1e-4f);

    // A skin naming a bone its skeleton lacks is drawn unskinned, never
    // reading past the pose data.
    auto* sk = tree.create<Skeleton3D>();
    tree.root()->add_child(sk);
    sk->add_bone("only", -1, Transform3D{});
    // The mesh is weighted to two bones but the skeleton has one so far, so the item must come out
    // with a null skeleton. The glass boxes are not opaque, which leaves this as the only opaque
    // item.
    auto* body =
        add_mesh(tree, sk, "Body", render_test::two_bone_box(0.5f, 1.0f), flat({1, 1, 1, 1}, false), glm::vec3(0));
    body->skeleton = sk->handle();
    r.build_draw_list(tree, cam);
    ASSERT_EQ(r.opaque_items().size(), 1u);
    EXPECT_EQ(r.opaque_items()[0].skeleton, nullptr);
    // Adding the second bone makes the same skin valid, and the next build must pick it up without
    // the mesh being touched. As the only skinned item, its bones start at 0.
    sk->add_bone("arm", 0, Transform3D{});
    r.build_draw_list(tree, cam);
    EXPECT_EQ(r.opaque_items()[0].skeleton, sk);
    EXPECT_EQ(r.opaque_items()[0].bone_base, 0);

    // A node placed at NaN still sorts (a broken ordering would be undefined).
    const float nan = std::nanf("");
    // A comparison with NaN is false in both directions, which breaks the strict weak ordering
    // std::sort requires. The item must also be kept, hence 4 transparent items below.
    add_mesh(tree, tree.root(), "Lost", PrimitiveMesh::box(glm::vec3(1)), glass, {nan, 0, nan});
    r.build_draw_list(tree, cam);
    EXPECT_EQ(r.transparent_items().size(), 4u);
}

// ---- drawing, in both contexts ----------------------------------------------

using render_test::artifact_path;

// The base fixture holds the context and renderer used by the TEST_P cases, and this class fixes
// the image size. Tests change renderer->settings freely, and such a change lasts until the same
// test changes it back.
class RendererTest : public render_test::RenderFixture {
protected:
    RendererTest() : RenderFixture(glm::ivec2(SIZE, SIZE)) {}
    using RenderFixture::draw;
    // Declaring this overload alone would hide the base class's draw, so the using-declaration
    // above is needed for the call inside to find the version that takes a tree.
    std::vector<std::uint8_t> draw(Scene& s) { return draw(s.tree); }
};

glm::vec3 at(const std::vector<std::uint8_t>& px, glm::ivec2 p) {
    return render_test::pixel_rgb(px, glm::ivec2(SIZE, SIZE), p);
}

// Compares channel by channel, so the default tolerance of 0.03 allows about 7 steps out of 255 in
// each. The message carries the pixel, which tells a misplaced sample from a wrong colour.
void expect_color(const std::vector<std::uint8_t>& px, glm::ivec2 p, const glm::vec3& want, const char* what,
                  float tol = 0.03f) {
    const glm::vec3 got = at(px, p);
    EXPECT_NEAR(got.x, want.x, tol) << what << " at " << p.x << "," << p.y;
    EXPECT_NEAR(got.y, want.y, tol) << what << " at " << p.x << "," << p.y;
    EXPECT_NEAR(got.z, want.z, tol) << what << " at " << p.x << "," << p.y;
}

// What an unlit surface of an sRGB colour shows through the scene's tone mapping.
glm::vec3 unlit(const Scene& s, const glm::vec4& c) {
    return tonemap_to_srgb(s.env->environment, srgb_to_linear(glm::vec3(c)));
}

// A rough surface facing up: albedo * (ambient + sun * cos) through the tone mapping.
glm::vec3 lit_ground(const Scene& s, float light_share) {
    // The ground's normal (0, 1, 0) against the direction to the sun (-1, 1, 0)/sqrt(2) gives
    // about 0.707. Full sun then sums to 0.3 + 0.707 = 1.007, half a shadow to about 0.654 and
    // full shadow to 0.3.
    const float ndl = std::sqrt(0.5f);
    const glm::vec3 light = glm::vec3(s.env->environment.ambient_light_energy + light_share * ndl);
    return tonemap_to_srgb(s.env->environment, srgb_to_linear(glm::vec3(Scene::GREY)) * light);
}

TEST_P(RendererTest, DrawsTheSceneWithLightsShadowsSkinningAndLabels) {
    Scene s;
    s.pose();
    const std::vector<std::uint8_t> px = draw(s);
    // The API's name is part of the file name, so the runs for the two contexts do not overwrite
    // each other's pictures.
    EXPECT_TRUE(Renderer::save_png(artifact_path("render_scene_" + api_name() + ".png"), SIZE, SIZE, px));

    expect_color(px, s.pixel({-3.0f, 1.0f, 1.0f}), unlit(s, Scene::RED), "unlit red box");
    // Ground in the sun, and in the box's shadow (the sun comes from -x).
    expect_color(px, s.pixel({2.0f, 0.0f, 3.0f}), lit_ground(s, 1.0f), "lit ground");
    // From this point a step of 1 toward the sun reaches x -2 at height 1, which is the middle of
    // the box's right side, well away from the shadow's edges.
    expect_color(px, s.pixel({-1.0f, 0.0f, 0.5f}), lit_ground(s, 0.0f), "ground in shadow");
    // The arm bent 90 degrees toward -x: blue where it lies now, not where it stood.
    expect_color(px, s.pixel({3.0f - 0.7f, 1.0f, -1.0f}), unlit(s, Scene::BLUE), "bent arm");
    // Below the joint at height 1 the root bone holds the body, so this part must not have moved
    // with the arm.
    expect_color(px, s.pixel({3.0f, 0.5f, -1.0f}), unlit(s, Scene::BLUE), "lower body");
    // An upright arm would cover height 1.8, so this pixel only has to differ clearly from blue,
    // whatever lies behind it.
    const glm::vec3 upright = at(px, s.pixel({3.0f, 1.8f, -1.0f}));
    EXPECT_GT(glm::length(upright - unlit(s, Scene::BLUE)), 0.2f) << "the arm still stands";
    // The socket followed the arm's bone.
    expect_color(px, s.pixel({3.0f - 1.2f, 1.0f, -1.0f}), unlit(s, Scene::GREEN), "socket gem");
    // Half-transparent white over the background, blended after tone mapping;
    // both faces of the box are drawn (culling is off), so two layers cover it.
    const glm::vec3 bg = tonemap_to_srgb(s.env->environment, srgb_to_linear(Scene::BACKGROUND));
    // The line from the camera to this point is still about 4.7 high where it passes the ground's
    // far edge at z -7, so it meets nothing.
    expect_color(px, s.pixel({0.0f, 0.0f, -40.0f}), bg, "background");
    // Two layers of half-opaque white leave 0.5 * 0.5 = 0.25 of the background, hence the mix
    // factor of 0.75.
    expect_color(px, s.pixel({5.5f, 4.5f, -5.25f}), glm::mix(bg, unlit(s, {1, 1, 1, 1}), 0.75f), "glass");

    const RenderStats& st = renderer->stats();
    // Scene leaves the shadow mode at its default, which must therefore give four cascades.
    EXPECT_EQ(st.cascades, 4);
    EXPECT_EQ(st.skinned_instances, 1);
    EXPECT_GT(st.shadow_draw_calls, 0);

    // The label checks depend on a font found on the machine, so the test asks for the renderer's
    // own default font first. Without it the count of labels must be 0, and the checks above have
    // still run.
    FontLibrary fonts;
    if (!fonts.has_font(renderer->settings.default_font_path)) {
        EXPECT_EQ(st.labels, 0);
        return;  // no font installed: labels are left out, never a failure
    }
    EXPECT_EQ(st.labels, 1);
    // Somewhere on the label: yellow text and its dark outline.
    const glm::ivec2 c = s.pixel(s.label->global_position());
    int yellow = 0, dark = 0;
    // Searches 49 by 25 pixels around the label's anchor and counts colours instead of probing
    // fixed pixels, because glyph shapes vary with the font.
    for (int y = c.y - 12; y <= c.y + 12; ++y) {
        for (int x = c.x - 24; x <= c.x + 24; ++x) {
            const glm::vec3 p = at(px, {x, y});
            yellow += p.x > 0.8f && p.y > 0.8f && p.z < 0.3f ? 1 : 0;
            dark += p.x < 0.08f && p.y < 0.08f && p.z < 0.08f ? 1 : 0;
        }
    }
    EXPECT_GT(yellow, 10);
    EXPECT_GT(dark, 10);
}

TEST_P(RendererTest, ShadowSettingsDecideHowMuchSunTheShadedGroundKeeps) {
    struct Case {
        const char* what;
        float opacity;
        float max_distance;
        ShadowMode mode;
        bool light_casts;
        bool renderer_shadows;
        float sun_share;  // of the sun's light left at the shaded point
    };
    // The shaded point lies about 11 from the camera, so a range of 8 leaves it fully lit while 60
    // covers it. The single-split and two-split rows expect the same darkness as four splits,
    // since the mode may change the shadow's quality but not its strength.
    const Case cases[] = {
        {"full shadow", 1.0f, 60.0f, ShadowMode::parallel_4_splits, true, true, 0.0f},
        {"half opacity", 0.5f, 60.0f, ShadowMode::parallel_4_splits, true, true, 0.5f},
        {"one split", 1.0f, 60.0f, ShadowMode::orthogonal, true, true, 0.0f},
        {"two splits", 1.0f, 60.0f, ShadowMode::parallel_2_splits, true, true, 0.0f},
        {"beyond the range", 1.0f, 8.0f, ShadowMode::parallel_4_splits, true, true, 1.0f},
        {"light casts none", 1.0f, 60.0f, ShadowMode::parallel_4_splits, false, true, 1.0f},
        {"renderer shadows off", 1.0f, 60.0f, ShadowMode::parallel_4_splits, true, false, 1.0f},
    };
    Scene s;
    // One scene and one renderer serve all rows, so each pass sets all five values, and nothing
    // carries over from the row before.
    for (const Case& c : cases) {
        s.sun->shadow_opacity = c.opacity;
        s.sun->shadow_max_distance = c.max_distance;
        s.sun->shadow_mode = c.mode;
        s.sun->shadow_enabled = c.light_casts;
        renderer->settings.shadows_enabled = c.renderer_shadows;
        const std::vector<std::uint8_t> px = draw(s);
        expect_color(px, s.pixel({-1.0f, 0.0f, 0.5f}), lit_ground(s, c.sun_share), c.what);
        // This point is outside the shadow in all rows. It must keep full sun, which catches a
        // setting that darkens the whole ground or a surface that shadows itself.
        expect_color(px, s.pixel({2.0f, 0.0f, 3.0f}), lit_ground(s, 1.0f), c.what);
    }
}

TEST_P(RendererTest, ASplitStartingBeyondEverySurfaceInViewDrawsNoCasters) {
    // The world in view ends about 20 away; the last of four splits starts
    // at 30. A tower far down the view reaches into it, unless it only
    // casts (then nothing in view is shaded there).
    struct Case {
        const char* what;
        bool tower;
        ShadowCasting casting;
        bool last_split_draws;
    };
    // The first case comes back at the end, so a cascade that has just drawn the tower must return
    // to drawing nothing.
    const Case cases[] = {
        {"the near world alone", false, ShadowCasting::on, false},
        {"a far tower in view", true, ShadowCasting::on, true},
        {"a far tower that only casts", true, ShadowCasting::shadows_only, false},
        {"the near world again", false, ShadowCasting::on, false},
    };
    Scene s;
    // The tower stands about 41 along the view direction, past the last split's start at 30 and
    // inside the shadow range of 60.
    MeshInstance3D* tower = add_mesh(s.tree, s.tree.root(), "Tower", PrimitiveMesh::box(glm::vec3(2.0f, 8.0f, 2.0f)),
                                     flat(Scene::RED, false), glm::vec3(0.0f, 4.0f, -40.0f));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tower->set_visible(c.tower);
        tower->cast_shadow = c.casting;
        // Only the statistics matter here, so the pixels are dropped.
        draw(s);
        const RenderStats& st = renderer->stats();
        ASSERT_EQ(st.cascades, 4);
        // The first cascade holds the near world and must draw casters in all four cases, so an
        // empty last cascade cannot come from shadows being off altogether.
        EXPECT_GT(st.cascade_draw_calls[0], 0);
        EXPECT_EQ(st.cascade_draw_calls[3] > 0, c.last_split_draws);
        if (c.tower && c.casting == ShadowCasting::on) {
            EXPECT_GT(st.visible_surfaces, 0);
        }
    }
}

TEST_P(RendererTest, AlphaScissoredSurfacesCastShadowsWithTheirHoles) {
    Scene s;
    // Takes the box's own shadow out of the picture, so the leaf's is the one being measured.
    s.tree.root()->get_child_by_name("RedBox")->set_visible(false);
    // A leaf lying flat at height 2: its texture's left half is cut away.
    auto leaf = flat({1, 1, 1, 1}, true);
    // Two texels side by side: the left has alpha 0 and is cut, the right is opaque. Nearest
    // filtering, set next, keeps the border between them sharp instead of blending the alpha
    // across it.
    leaf->albedo_texture = Texture2D::from_rgba(2, 1, {255, 255, 255, 0, 255, 255, 255, 255});
    leaf->texture_filter = TextureFilter::nearest;
    leaf->transparency = Transparency::alpha_scissor;
    leaf->cull_mode = CullMode::disabled;
    // Turning -90 degrees about x points the quad's +z face up and leaves x alone, so the cut half
    // covers x -1.5 to 0. Dropping 2 in height moves the shadow 2 toward +x: light falls through
    // at 0.5 to 2 and shade at 2 to 3.5. The samples at 1.25 and 2.75 are the middles of those
    // parts.
    add_mesh(s.tree, s.tree.root(), "Leaf", quad(1.5f), leaf, {0.0f, 2.0f, 2.0f})->set_rotation_degrees({-90, 0, 0});
    const std::vector<std::uint8_t> px = draw(s);
    // The sun shifts the shadow 2 toward +x: the cut half's shadow is gone.
    expect_color(px, s.pixel({1.25f, 0.0f, 2.0f}), lit_ground(s, 1.0f), "under the hole");
    expect_color(px, s.pixel({2.75f, 0.0f, 2.0f}), lit_ground(s, 0.0f), "under the leaf");
}

TEST_P(RendererTest, InstancingScaleAndMultisamplingKeepThePicture) {
    Scene s;
    // A second body on the same mesh and material, left standing: one
    // instanced call draws both bodies, each in its own pose.
    auto* twin = s.tree.create<Skeleton3D>("Twin");
    twin->set_position(glm::vec3(4.5f, 0.0f, 1.0f));
    s.tree.root()->add_child(twin);
    twin->add_bone("root", -1, Transform3D{});
    twin->add_bone("arm", 0, Transform3D::from_trs({0, 1, 0}, glm::quat(1, 0, 0, 0), {1, 1, 1}));
    // The cast relies on the child named Body being the mesh node Scene made. The twin takes over
    // its very mesh and material pointers, which is what lets the two bodies share a batch.
    auto* body = static_cast<MeshInstance3D*>(s.skeleton->get_child_by_name("Body"));
    MeshInstance3D* twin_body = add_mesh(s.tree, twin, "Body", body->mesh(), body->material_override(), glm::vec3(0.0f));
    twin_body->skeleton = twin->handle();
    // The clip's player drives only the scene's first skeleton, so the twin keeps its rest pose
    // and the two bodies in one call need different bone data.
    s.pose();
    // Nine more red boxes in a row: one instanced call draws all ten.
    auto box = PrimitiveMesh::box(glm::vec3(0.5f));
    auto red = flat(Scene::RED, true);
    for (int i = 0; i < 9; ++i) add_mesh(s.tree, s.tree.root(), "Crate", box, red, {-4.0f + i, 0.25f, 4.0f});
    const std::vector<std::uint8_t> base = draw(s);
    // One instanced call is for the crates and one for the two bodies.
    EXPECT_EQ(renderer->stats().instanced_draws, 2);
    EXPECT_EQ(renderer->stats().skinned_instances, 2);
    const int batched_calls = renderer->stats().draw_calls;
    expect_color(base, s.pixel({4.5f, 1.7f, 1.0f}), unlit(s, Scene::BLUE), "standing twin");
    expect_color(base, s.pixel({3.0f - 0.7f, 1.0f, -1.0f}), unlit(s, Scene::BLUE), "bent arm");

    renderer->settings.instancing = false;
    const std::vector<std::uint8_t> single = draw(s);
    // The nine crates go from one call to nine, which adds 8, and the two bodies from one to two,
    // which adds 1.
    EXPECT_EQ(renderer->stats().draw_calls, batched_calls + 9);
    EXPECT_EQ(renderer->stats().instanced_draws, 0);
    EXPECT_TRUE(single == base) << "instanced and single draws must give the same pixels";

    // Half the pixels, upscaled; then multisampled: the flat inside of the
    // red box keeps its colour either way.
    const glm::ivec2 crate = s.pixel({0.0f, 0.25f, 4.25f});
    // The render sizes work out to 128, 256 and 192. Instancing stays off from above, which the
    // pixel comparison has just shown makes no difference to the picture.
    for (auto [scale, msaa] : {std::pair{0.5f, 0}, std::pair{1.0f, 4}, std::pair{0.75f, 4}}) {
        renderer->settings.render_scale = scale;
        renderer->settings.msaa_samples = msaa;
        const std::vector<std::uint8_t> px = draw(s);
        EXPECT_EQ(renderer->stats().render_size, glm::ivec2(static_cast<int>(SIZE * scale)));
        GLint max_samples = 0;
        glGetIntegerv(GL_MAX_SAMPLES, &max_samples);
        // A driver may offer fewer than 4 samples, and then the count is not checked, but the
        // colours still are.
        if (max_samples >= 4) {
            EXPECT_EQ(renderer->stats().msaa_samples, msaa);
        }
        expect_color(px, s.pixel({-3.0f, 1.0f, 1.0f}), unlit(s, Scene::RED), "red box, scaled", 0.04f);
        // A crate is only about 14 pixels wide, or 7 at half scale, so the upscaling filter mixes
        // in more of its surroundings and the tolerance is wider than for the big box.
        expect_color(px, crate, unlit(s, Scene::RED), "crate, scaled", 0.06f);
    }
    EXPECT_TRUE(Renderer::save_screenshot(artifact_path("render_scaled_" + api_name() + ".png"), {SIZE, SIZE}));
}

// A view drawn at half size keeps its labels at the window's resolution:
// the text covers the same pixels as at full size, not a blurred copy.
TEST_P(RendererTest, LabelsStaySharpInAScaledView) {
    FontLibrary fonts;
    if (!fonts.has_font(renderer->settings.default_font_path)) GTEST_SKIP() << "no font installed";
    Scene s;
    s.pose();
    // Turns a window of 61 by 29 pixels into one flag per pixel, row by row. Both masks use the
    // same centre, so equal indexes mean the same pixel. The strict limits keep solid glyph
    // insides and drop the smoothed edges.
    const auto text_mask = [this](const std::vector<std::uint8_t>& px, glm::ivec2 c) {
        std::vector<bool> mask;
        for (int y = c.y - 14; y <= c.y + 14; ++y) {
            for (int x = c.x - 30; x <= c.x + 30; ++x) {
                const glm::vec3 p = at(px, {x, y});
                mask.push_back(p.x > 0.9f && p.y > 0.9f && p.z < 0.2f);
            }
        }
        return mask;
    };
    const glm::ivec2 c = s.pixel(s.label->global_position());
    renderer->settings.render_scale = 1.0f;
    const std::vector<bool> full = text_mask(draw(s), c);
    renderer->settings.render_scale = 0.5f;
    const std::vector<std::uint8_t> half_px = draw(s);
    EXPECT_EQ(renderer->stats().labels, 1);
    const std::vector<bool> half = text_mask(half_px, c);
    int text = 0, kept = 0;
    for (std::size_t i = 0; i < full.size(); ++i) {
        text += full[i] ? 1 : 0;
        kept += full[i] && half[i] ? 1 : 0;
    }
    // Without enough text at full size, the 95 percent rule below would pass on next to nothing.
    ASSERT_GT(text, 20);
    // Whole-number division rounds the limit down: 21 text pixels need 19 kept, 100 need 95.
    EXPECT_GE(kept, text * 95 / 100) << kept << " of " << text << " text pixels stay crisp";
    EXPECT_TRUE(Renderer::save_screenshot(artifact_path("render_scaled_label_" + api_name() + ".png"), {SIZE, SIZE}));
}

TEST_P(RendererTest, NearestFirstAndLowDetailCopiesAreTheCheapLevelsChoices) {
    Scene s;
    s.pose();
    auto box = PrimitiveMesh::box(glm::vec3(0.5f));
    add_mesh(s.tree, s.tree.root(), "Crate", box, flat(Scene::RED, true), {0.0f, 0.25f, 4.0f});
    const std::vector<std::uint8_t> base = draw(s);
    renderer->settings.opaque_front_to_back = true;
    EXPECT_TRUE(draw(s) == base) << "the depth test decides, whatever the order";

    // A copy twice the size stands in only while low detail is asked for.
    const glm::ivec2 beside = s.pixel({0.4f, 0.25f, 4.0f});
    // The replacement is 1.0 wide against the crate's 0.5, so it reaches 0.5 to the side instead
    // of 0.25. The point at 0.4 is covered only when the replacement is drawn. Setting it without
    // the flag must change nothing.
    box->low_detail = PrimitiveMesh::box(glm::vec3(1.0f));
    EXPECT_TRUE(draw(s) == base);
    renderer->settings.low_detail_meshes = true;
    const std::vector<std::uint8_t> low = draw(s);
    expect_color(low, beside, unlit(s, Scene::RED), "the larger copy");
    EXPECT_GT(glm::length(at(base, beside) - unlit(s, Scene::RED)), 0.1f) << "not there at full detail";
    // A copy whose surfaces do not match the node's materials is not used.
    auto two = std::make_shared<Mesh>();
    // The replacement gets two surfaces while the crate's mesh has one. With both settings still
    // on, the renderer must fall back to the full mesh and give the first picture again.
    ASSERT_EQ(two->add_surface(PrimitiveMesh::box_arrays(glm::vec3(1.0f))), 0);
    ASSERT_EQ(two->add_surface(PrimitiveMesh::box_arrays(glm::vec3(1.0f))), 1);
    box->low_detail = two;
    EXPECT_TRUE(draw(s) == base);
}

TEST_P(RendererTest, ShaderMaterialsReadPackagedProgramsAndNamedUniforms) {
    const std::filesystem::path root = std::filesystem::path(artifact_path("render_shader_data_" + api_name()));
    std::filesystem::create_directories(root / "shaders");
    {
        // The stream lives in its own block, so the file is flushed and closed before the renderer
        // reads it. The source calls srgb_to_linear and finish_color without defining them, so the
        // renderer has to supply both. No vertex stage is written.
        std::ofstream frag(root / "shaders" / "tint.frag");
        frag << "#version 300 es\n"
                "in vec3 v_world;\n"
                "uniform vec4 u_tint;\n"
                "uniform float u_gain;\n"
                "uniform sampler2D map_a;\n"
                "uniform sampler2D map_b;\n"
                "uniform sampler2D map_c;\n"
                "uniform sampler2D map_d;\n"
                "out vec4 o_color;\n"
                "void main() {\n"
                "  vec3 maps = texture(map_a, vec2(0.5)).rgb * texture(map_b, vec2(0.5)).rgb *\n"
                "              texture(map_c, vec2(0.5)).rgb * texture(map_d, vec2(0.5)).rgb;\n"
                "  o_color = finish_color(srgb_to_linear(u_tint.rgb * maps) * u_gain, 1.0, v_world);\n"
                "}\n";
    }
    // Shader paths are looked up below this folder, so it has to be set before the first draw.
    renderer->settings.data_root = root.string();
    Scene s;
    auto shader = std::make_shared<ShaderMaterial>();
    shader->shader_path = "shaders/tint";
    shader->set_param("u_tint", glm::vec4(0.4f, 0.8f, 0.6f, 1.0f));
    shader->set_param("u_gain", 1.0f);
    // Four maps: they take units beside the shadow map's, which the lit
    // ground drawn after them must get back.
    auto texel = [](std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        return Texture2D::from_rgba(1, 1, {r, g, b, 255});
    };
    shader->set_param("map_a", texel(255, 255, 255));
    // This is the only map that is not white, and it scales red by 128/255. The shader multiplies
    // all four, so a map that read as black would turn the box black. The tint's red of 0.4 must
    // arrive as about 0.2.
    shader->set_param("map_b", texel(128, 255, 255));
    shader->set_param("map_c", texel(255, 255, 255));
    shader->set_param("map_d", texel(255, 255, 255));
    s.tree.root()->get_child_by_name("RedBox")->set_visible(false);
    // Same size and place as the hidden red box, so the usual shaded and sunlit ground points
    // still apply.
    add_mesh(s.tree, s.tree.root(), "Tinted", PrimitiveMesh::box(glm::vec3(2.0f)), shader, {-3.0f, 1.0f, 0.0f});
    static_cast<MeshInstance3D*>(s.tree.root()->get_child_by_name("Ground"))
        ->set_material_override(flat(Scene::GREY, false));
    auto missing = std::make_shared<ShaderMaterial>();
    missing->shader_path = "shaders/none";
    add_mesh(s.tree, s.tree.root(), "Broken", PrimitiveMesh::box(glm::vec3(1.0f)), missing, {0.0f, 5.0f, 0.0f});
    const std::vector<std::uint8_t> px = draw(s);
    expect_color(px, s.pixel({-3.0f, 1.0f, 1.0f}), unlit(s, {0.4f * 128.0f / 255.0f, 0.8f, 0.6f, 1.0f}), "shader box");
    expect_color(px, s.pixel({-1.0f, 0.0f, 0.5f}), lit_ground(s, 0.0f), "shadow after the shader's maps");
    expect_color(px, s.pixel({2.0f, 0.0f, 3.0f}), lit_ground(s, 1.0f), "sun after the shader's maps");
    // Exactly one error: the working shader adds none, and the missing one is reported by its path
    // while the rest of the frame still draws.
    ASSERT_EQ(renderer->errors().size(), 1u);
    EXPECT_EQ(renderer->errors()[0], "shader_missing: shaders/none");
}

TEST_P(RendererTest, StandardMaterialTexturesColoursEmissionCullingAndFog) {
    SceneTree tree;
    auto* cam = tree.create<Camera3D>();
    cam->fov_degrees = 60.0f;
    tree.root()->add_child(cam);
    cam->make_current();
    auto* env = tree.create<WorldEnvironment>();
    env->environment.background_color = glm::vec3(0.0f, 0.0f, 0.0f);
    env->environment.fog_enabled = true;
    // With black fog over a black background, fog only dims a surface. It runs from depth 10 to
    // 30, so the quads at depth 6 are untouched and the one at 20 gets half.
    env->environment.fog_light_color = glm::vec3(0.0f);
    env->environment.fog_depth_begin = 10.0f;
    env->environment.fog_depth_end = 30.0f;
    env->environment.fog_sky_affect = 0.0f;
    tree.root()->add_child(env);

    // Red, green / blue, white, sampled without filtering.
    auto checker = Texture2D::from_rgba(2, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255});
    ASSERT_TRUE(checker);
    auto textured = flat({1, 1, 1, 1}, true);
    textured->albedo_texture = checker;
    textured->texture_filter = TextureFilter::nearest;
    // The copy keeps the texture, nearest filtering and unlit mode, and changing its scale must
    // leave the original's alone. duplicate returns a less specific type, hence the cast.
    auto tiled = std::static_pointer_cast<StandardMaterial>(textured->duplicate());
    tiled->uv1_scale = glm::vec3(2.0f, 2.0f, 1.0f);
    auto painted = flat({1, 1, 1, 1}, true);
    painted->vertex_color_use_as_albedo = true;
    // Black albedo reflects neither ambient nor direct light, so what shows is the emission alone,
    // even though the material is lit.
    auto glowing = flat({0, 0, 0, 1}, false);
    glowing->emission_enabled = true;
    glowing->emission = glm::vec3(0.2f, 0.4f, 0.1f);
    glowing->emission_energy_multiplier = 2.0f;
    auto two_sided = flat({1, 1, 1, 1}, true);
    two_sided->cull_mode = CullMode::disabled;

    const float z = -6.0f;
    add_mesh(tree, tree.root(), "Textured", quad(0.5f), textured, {-2.4f, 1.2f, z});
    add_mesh(tree, tree.root(), "Tiled", quad(0.5f), tiled, {-1.2f, 1.2f, z});
    add_mesh(tree, tree.root(), "Painted", quad(0.5f, {1, 0, 1, 1}), painted, {0.0f, 1.2f, z});
    add_mesh(tree, tree.root(), "Glowing", quad(0.5f), glowing, {1.2f, 1.2f, z});
    // Both turned away from the camera: only the one without culling shows.
    add_mesh(tree, tree.root(), "Culled", quad(0.5f), flat({1, 1, 1, 1}, true), {-1.2f, -1.2f, z})
        ->set_rotation_degrees({0, 180, 0});
    add_mesh(tree, tree.root(), "TwoSided", quad(0.5f), two_sided, {1.2f, -1.2f, z})->set_rotation_degrees({0, 180, 0});
    // Halfway into the fog: half its light is left.
    add_mesh(tree, tree.root(), "Fogged", quad(1.0f), flat({1, 1, 1, 1}, true), {0.0f, 0.0f, -20.0f});

    renderer->render(tree, glm::ivec2(SIZE, SIZE));
    std::vector<std::uint8_t> px;
    ASSERT_TRUE(Renderer::read_pixels({SIZE, SIZE}, px));
    EXPECT_TRUE(Renderer::save_png(artifact_path("render_materials_" + api_name() + ".png"), SIZE, SIZE, px));
    auto pixel = [&](const glm::vec3& w) {
        const glm::vec2 p = cam->unproject_position(w, glm::vec2(SIZE, SIZE));
        return glm::ivec2(static_cast<int>(p.x), static_cast<int>(p.y));
    };
    const Environment& e = env->environment;
    // The quad is 1 wide with two texels across, so 0.25 from its centre is the middle of a texel.
    // The top left must be the first one in the data.
    expect_color(px, pixel({-2.4f - 0.25f, 1.2f + 0.25f, z}), {1, 0, 0}, "texel top left");
    expect_color(px, pixel({-2.4f + 0.25f, 1.2f - 0.25f, z}), {1, 1, 1}, "texel bottom right");
    // The point is 0.375 from the left edge and 0.125 from the top. Doubled, that is (0.75, 0.25)
    // in the texture, the green texel at the top right, where the untiled quad would still show
    // red.
    expect_color(px, pixel({-1.2f - 0.125f, 1.2f + 0.375f, z}), {0, 1, 0}, "tiled twice");
    expect_color(px, pixel({0.0f, 1.2f, z}), {1, 0, 1}, "vertex colour");
    // The multiplier applies in linear light, after the sRGB colour is converted and before tone
    // mapping.
    expect_color(px, pixel({1.2f, 1.2f, z}), tonemap_to_srgb(e, srgb_to_linear(glm::vec3(0.2f, 0.4f, 0.1f)) * 2.0f),
                 "emission");
    expect_color(px, pixel({-1.2f, -1.2f, z}), {0, 0, 0}, "back face culled");
    expect_color(px, pixel({1.2f, -1.2f, z}), {1, 1, 1}, "culling off");
    // Fog mixes in linear light, so half of white is 0.5 linear, which displays as about 0.735
    // rather than 0.5.
    expect_color(px, pixel({0.0f, 0.0f, -20.0f}), glm::vec3(linear_to_srgb(0.5f)), "fog", 0.04f);
}

TEST_P(RendererTest, ReuploadsAMeshWhenItsVerticesChange) {
    SceneTree tree;
    auto* cam = tree.create<Camera3D>();
    tree.root()->add_child(cam);
    cam->make_current();
    auto mesh = quad(1.0f, {1, 0, 0, 1});
    auto painted = flat({1, 1, 1, 1}, true);
    painted->vertex_color_use_as_albedo = true;
    add_mesh(tree, tree.root(), "Q", mesh, painted, {0, 0, -3});
    const glm::ivec2 centre(SIZE / 2, SIZE / 2);
    std::vector<std::uint8_t> px;

    renderer->render(tree, {SIZE, SIZE});
    ASSERT_TRUE(Renderer::read_pixels({SIZE, SIZE}, px));
    expect_color(px, centre, {1, 0, 0}, "first upload");

    for (glm::vec4& c : mesh->surface_arrays_for_update(0)->colors) c = glm::vec4(0, 0, 1, 1);
    // After editing the arrays in place, the mesh has to be told. The call checks them again and
    // returns whether the surface can be drawn.
    ASSERT_TRUE(mesh->surface_changed(0));
    renderer->render(tree, {SIZE, SIZE});
    ASSERT_TRUE(Renderer::read_pixels({SIZE, SIZE}, px));
    expect_color(px, centre, {0, 0, 1}, "after the update");
    // The changed mesh must reuse its cache entry, as a second one would leave the old buffers
    // behind.
    EXPECT_EQ(renderer->cached_mesh_count(), 1u);

    // An update that leaves the arrays invalid hides the surface until repaired.
    mesh->surface_arrays_for_update(0)->indices.push_back(99);
    // Index 99 points past the four vertices, and seven indices do not form whole triangles, so
    // the surface is refused.
    EXPECT_FALSE(mesh->surface_changed(0));
    renderer->render(tree, {SIZE, SIZE});
    ASSERT_TRUE(Renderer::read_pixels({SIZE, SIZE}, px));
    // This tree has no WorldEnvironment, so the background comes from a default-constructed
    // Environment.
    expect_color(px, centre, tonemap_to_srgb(Environment{}, srgb_to_linear(Environment{}.background_color)),
                 "invalid surface skipped");
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_P(RendererTest, WithoutACameraOnlyTheBackgroundIsDrawn) {
    Scene s;
    // An empty handle clears the current camera, although the camera node itself stays in the
    // tree.
    s.tree.set_current_camera(NodeHandle{});
    const std::vector<std::uint8_t> px = draw(s);
    const glm::vec3 bg = tonemap_to_srgb(s.env->environment, srgb_to_linear(Scene::BACKGROUND));
    for (const glm::ivec2& p : {glm::ivec2(10, 10), glm::ivec2(128, 128), glm::ivec2(250, 200)}) {
        expect_color(px, p, bg, "background only");
    }
    EXPECT_EQ(renderer->stats().draw_calls, 0);
    // A viewport without pixels draws nothing and fails nothing.
    renderer->render(s.tree, glm::ivec2(0, 0));
    renderer->render(s.tree, glm::ivec2(-5, 100));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}


// The whole frame a player sees: the 3D scene, then the 2D overlay above it
// (a HUD panel with text), saved as one picture.
TEST_P(RendererTest, TheOverlayPanelDrawsAboveTheScene) {
    Scene s;
    s.pose();
    // The scene has to be rendered first, since the overlay draws onto whatever the framebuffer
    // already holds.
    renderer->render(s.tree, glm::ivec2(SIZE, SIZE));
    OverlayRenderer overlay;
    std::string error;
    ASSERT_TRUE(overlay.init(ctx->is_gles(), &error)) << error;
    GlyphAtlas atlas(512, 512);
    DrawList list(&atlas);
    list.clear({0, 0, static_cast<float>(SIZE), static_cast<float>(SIZE)});
    const OverlayRect panel{4, 4, 100, 50};
    list.add_rect_filled(panel, glm::vec4(60, 60, 70, 255) / 255.0f, 6.0f);
    // The font may be absent, in which case the pointer is null, the text is skipped and the panel
    // is still checked.
    const std::shared_ptr<Font> font = Font::load_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    if (font) list.add_text(*font, 24, {12, 14}, "HP 42", glm::vec4(1.0f));
    overlay.render(list, glm::ivec2(SIZE, SIZE));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    std::vector<std::uint8_t> px;
    ASSERT_TRUE(Renderer::read_pixels(glm::ivec2(SIZE, SIZE), px));
    EXPECT_TRUE(Renderer::save_png(artifact_path("render_scene_with_hud_" + api_name() + ".png"), SIZE, SIZE, px));
    overlay.shutdown();

    // A spot in the lower left of the panel, clear of the rounded corner and below the text. The
    // expected colour is the raw value, as the overlay is not tone mapped.
    expect_color(px, {10, 48}, glm::vec3(60, 60, 70) / 255.0f, "panel", 0.02f);
    const glm::ivec2 red = s.pixel({-3.0f, 1.0f, 1.0f});
    // Guards the next check: if the camera or box moved under the panel, the failure would say so
    // instead of reporting a wrong colour.
    ASSERT_TRUE(red.x > 110 || red.y > 60) << "the red box must lie outside the panel";
    expect_color(px, red, unlit(s, Scene::RED), "unlit red box beside the panel");
    if (!font) return;  // no font installed: the text is left out, never a failure
    int white = 0;
    for (int y = 8; y < 50; ++y) {
        for (int x = 8; x < 100; ++x) white += glm::all(glm::greaterThan(at(px, {x, y}), glm::vec3(0.9f))) ? 1 : 0;
    }
    EXPECT_GT(white, 40) << "text on the panel";
}

// Runs each TEST_P case once under desktop GL 3.3 core and once under GLES 3.0.
INSTANTIATE_TEST_SUITE_P(Apis, RendererTest, ::testing::Values(GraphicsApi::gl33_core, GraphicsApi::gles30),
                         render_test::api_test_name);

}  // namespace
}  // namespace qv::engine
