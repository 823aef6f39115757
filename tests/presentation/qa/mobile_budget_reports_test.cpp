/*
 * Builds small scene trees by hand and checks the JSON reports that count the lights, geometry,
 * ground pieces, animation nodes and node names in them. The fixture owns one tree with a scene
 * node, and the tests hang their nodes below it before asking for a report. Nothing is drawn or
 * stepped. A report is a plain value taken at the moment of the call, so a test that adds nodes
 * has to ask again to see them counted.
 */
#include "presentation/qa/mobile_budget_reports.hpp"

#include <gtest/gtest.h>

#include "engine/anim/animation_player.hpp"
#include "engine/anim/bone_attachment3d.hpp"
#include "engine/anim/skeleton3d.hpp"
#include "engine/render/directional_light3d.hpp"
#include "engine/resource/primitive_mesh.hpp"
#include "engine/scene/mesh_instance3d.hpp"
#include "engine/scene/scene_tree.hpp"
#include "presentation/project_settings.hpp"

namespace qv {
namespace {

using R = MobileBudgetReports;

// Each test gets a fresh tree, so counts taken from `scene` start at zero and cover just what that
// test has added.
class MobileBudgetReportsTest : public ::testing::Test {
protected:
    // Without a parent the node goes directly under `scene`. The new node is returned so that
    // calls can nest, as in node("Inner", arena).
    engine::Node3D* node(const std::string& name, engine::Node3D* parent = nullptr) {
        auto* n = tree.create<engine::Node3D>(name);
        (parent != nullptr ? parent : scene)->add_child(n);
        return n;
    }
    // `parent` is dereferenced and must not be null, unlike in `node`. The two flags are
    // independent, so a mesh can be marked as budgeted and still cast a shadow.
    engine::MeshInstance3D* mesh(const std::string& name, engine::Node3D* parent, bool budgeted, bool shadow_off) {
        auto* m = tree.create<engine::MeshInstance3D>(name);
        m->set_mesh(engine::PrimitiveMesh::box(glm::vec3(1.0f)));
        if (budgeted) m->set_meta("mobile_geometry_budgeted", true);
        if (shadow_off) m->cast_shadow = engine::ShadowCasting::off;
        parent->add_child(m);
        return m;
    }
    engine::SceneTree tree;
    // Must stay declared after `tree`: members are initialised in declaration order, and this
    // initialiser already creates a node in the tree.
    engine::Node3D* scene = [this] {
        auto* n = tree.create<engine::Node3D>("offline_match_3d");
        tree.root()->add_child(n);
        return n;
    }();
};

TEST_F(MobileBudgetReportsTest, LightsAndGeometryCountsWithTheCanonicalArenaExempt) {
    Json report = R::render_budget_report(scene, {});
    // With no lights in the scene the counts are present and 0, not left out.
    for (const char* key : {"directional_light_count", "omni_light_count", "spot_light_count", "shadowed_light_count"}) {
        EXPECT_EQ(report[key], 0) << key;
    }
    auto* sun = tree.create<engine::DirectionalLight3D>("Sun");
    sun->shadow_enabled = true;
    scene->add_child(sun);
    scene->add_child(tree.create<engine::DirectionalLight3D>("Fill"));
    engine::Node3D* arena = node("Arena");
    // The mark sits on Arena while the mesh hangs two levels below it, under Inner, so the
    // exemption has to reach down through the whole subtree.
    arena->set_meta("terrain_runtime_asset_is_canonical_exact", true);
    mesh("ArenaRock", node("Inner", arena), false, false);
    mesh("Budgeted", scene, true, true);
    mesh("BudgetedButCastsShadow", scene, true, false);
    report = R::render_budget_report(scene, {});
    EXPECT_EQ(report["directional_light_count"], 2);
    EXPECT_EQ(report["shadowed_light_count"], 1);
    // All three meshes count as instances, but ArenaRock is exempt, which leaves two that need a
    // budget. Both of those carry the budget mark, and just one of them has its shadow off.
    EXPECT_EQ(report["mobile_geometry_instance_count"], 3);
    EXPECT_EQ(report["mobile_geometry_budget_required_count"], 2);
    EXPECT_EQ(report["mobile_geometry_budgeted_required_count"], 2);
    EXPECT_EQ(report["mobile_geometry_shadow_off_required_count"], 1);
    EXPECT_EQ(report["mobile_geometry_shadow_off_count"], 1);
    // Boxes keep their default global illumination.
    EXPECT_EQ(report["mobile_geometry_gi_disabled_count"], 0);
}

TEST_F(MobileBudgetReportsTest, CanvasSettingsAndViewDefaults) {
    // Neither settings nor a view are given. The -1 for the antialiasing modes stands for "no
    // view", as opposed to the 0 that a real view reports in the loop below.
    const Json bare = R::render_budget_report(scene, {});
    EXPECT_EQ(bare["mobile_render_scale"], 1.0);
    EXPECT_EQ(bare["mobile_viewport_msaa_3d"], -1);
    EXPECT_EQ(bare["mobile_viewport_screen_space_aa"], -1);
    EXPECT_EQ(bare["mobile_viewport_taa"], false);
    EXPECT_EQ(bare["mobile_canvas_fixed_viewport_stretch_ok"], false);
    EXPECT_EQ(bare["mobile_canvas_stretch_mode"], "");

    struct Row {
        std::string mode;
        std::string aspect;
        std::int64_t width;
        std::int64_t height;
        bool ok;
    };
    // Each row after the first departs from the passing one in a single respect: mode, aspect or
    // size. The last row keeps the 16:9 shape and still fails, so the size itself matters and not
    // just its proportions.
    const Row rows[] = {{"canvas_items", "expand", 1280, 720, true},
                        {"viewport", "expand", 1280, 720, false},
                        {"canvas_items", "keep", 1280, 720, false},
                        {"canvas_items", "expand", 1920, 1080, false}};
    for (const Row& row : rows) {
        ProjectSettings settings;
        settings.set_string(std::string(R::STRETCH_MODE_SETTING), row.mode);
        settings.set_string(std::string(R::STRETCH_ASPECT_SETTING), row.aspect);
        settings.set_int(std::string(R::VIEWPORT_WIDTH_SETTING), row.width);
        settings.set_int(std::string(R::VIEWPORT_HEIGHT_SETTING), row.height);
        R::RenderInputs inputs;
        // The inputs hold a pointer, so `settings` has to outlive the report call.
        inputs.settings = &settings;
        inputs.view = R::ViewState{0.65, 0, 0, false, false};
        const Json report = R::render_budget_report(scene, inputs);
        EXPECT_EQ(report["mobile_canvas_fixed_viewport_stretch_ok"], row.ok) << row.mode << row.width;
        // The pixel count follows the settings even where the verdict is false: the last row gives
        // 1920 * 1080 = 2073600.
        EXPECT_EQ(report["mobile_canvas_project_viewport_pixel_count"], row.width * row.height);
        EXPECT_EQ(report["mobile_render_scale"], 0.65);
        EXPECT_EQ(report["mobile_viewport_msaa_3d"], 0);
    }
}

TEST_F(MobileBudgetReportsTest, PackagedSettingsHoldTheFixedCanvas) {
    const Json dict = {{"display/stretch_mode", "canvas_items"},
                       {"display/stretch_aspect", "expand"},
                       {"display/viewport_width", 1280},
                       {"display/viewport_height", 720},
                       {"drosk_my_peon/mobile_smoke_log_force", false}};
    const ProjectSettings from_dict = ProjectSettings::from_dict(dict);
    EXPECT_EQ(from_dict.get_string("display/stretch_mode"), "canvas_items");
    EXPECT_EQ(from_dict.get_int("display/viewport_width"), 1280);
    // Reading an entry as the wrong type gives the type's zero value and no error: a text read as
    // a number is 0, and the number 1280 read as a bool is false, not true.
    EXPECT_EQ(from_dict.get_int("display/stretch_mode"), 0);
    EXPECT_FALSE(from_dict.get_bool("display/viewport_width"));
    const ProjectSettings packaged = ProjectSettings::load_packaged();
    R::RenderInputs inputs;
    inputs.settings = &packaged;
    const Json report = R::render_budget_report(scene, inputs);
    EXPECT_TRUE(report["mobile_canvas_fixed_viewport_stretch_ok"].get<bool>());
    // 1280 * 720 = 921600.
    EXPECT_EQ(report["mobile_canvas_project_viewport_pixel_count"], 921600);
}

TEST_F(MobileBudgetReportsTest, GroundReportByArenaPlaneOrNeither) {
    Json report = R::ground_budget_report(scene);
    EXPECT_EQ(report["ground_present"], false);
    // -1 means that no ground was found; a ground without a plane to measure gives 0 further down.
    EXPECT_EQ(report["ground_subdivide_width"], -1);
    engine::Node3D* world = node("World");
    node("GrassCutMobileGrid", world);
    engine::Node3D* tree_trunk = node("EdgeTreeTrunk", world);
    node("EdgeTreeCrown", tree_trunk);
    node("TerrainRock_3", world);
    node("TerrainBushy", world);
    engine::MeshInstance3D* plane = mesh("GrassArena", world, true, true);
    // Replaces the box from `mesh`. The plane and the metadata both say 10, so the expectations
    // hold whichever of the two is read.
    plane->set_mesh(engine::PrimitiveMesh::plane(glm::vec2(10.0f), 10, 10));
    plane->set_meta("terrain_subdivisions", std::int64_t{10});
    report = R::ground_budget_report(scene);
    EXPECT_EQ(report["ground_cut_count"], 1);
    // Four nodes have names starting with EdgeTree or Terrain, yet three are expected, so such a
    // beginning alone does not make a node count.
    EXPECT_EQ(report["terrain_dressing_nodes"], 3);
    EXPECT_EQ(report["ground_present"], true);
    EXPECT_EQ(report["ground_subdivide_width"], 10);
    EXPECT_EQ(report["ground_subdivide_depth"], 10);

    // A second tree keeps the grass plane out of the report, so the marked layout is the only
    // ground there is.
    engine::SceneTree other;
    engine::Node3D* root = other.create<engine::Node3D>("scene");
    other.root()->add_child(root);
    engine::Node3D* layout = other.create<engine::Node3D>("StrategyVillageGroundLayout");
    layout->set_meta("terrain_runtime_asset_is_canonical_exact", true);
    root->add_child(layout);
    report = R::ground_budget_report(root);
    EXPECT_EQ(report["ground_present"], true);
    EXPECT_EQ(report["ground_subdivide_width"], 0);
}

TEST_F(MobileBudgetReportsTest, CpuNodesCountersAndFragments) {
    // The whole object is compared, so an additional key fails too. The root counts itself as one
    // node.
    const Json lone = R::cpu_node_report(node("Lone"));
    EXPECT_EQ(lone, (Json{{"nodes", 1}, {"skeletons", 0}, {"animation_players", 0}, {"animation_trees", 0},
                          {"bone_attachments", 0}}));
    engine::Node3D* body = node("Body");
    auto* skeleton = tree.create<engine::Skeleton3D>("Skeleton");
    body->add_child(skeleton);
    skeleton->add_child(tree.create<engine::BoneAttachment3D>("Hand", "hand"));
    body->add_child(tree.create<engine::AnimationPlayer>("Anim"));
    const Json report = R::cpu_node_report(body);
    // Body, Skeleton, Hand and Anim: the root and the nested attachment are both included.
    EXPECT_EQ(report["nodes"], 4);
    EXPECT_EQ(report["skeletons"], 1);
    EXPECT_EQ(report["animation_players"], 1);
    EXPECT_EQ(report["bone_attachments"], 1);

    engine::Node3D* garage = node("Garage");
    engine::Node3D* renamed = node("Mesh_12", node("SpruckGarage", garage));
    // The node is called Mesh_12, so the search for "CraneAssembly" can succeed only through this
    // metadata.
    renamed->set_meta("source_node_name", "GarageCraneAssembly");
    renamed->set_meta("base_anim_role", "garage_crane");
    node("MissingCastleFallback", garage);
    EXPECT_TRUE(R::has_node_name_fragment(garage, "CraneAssembly"));
    EXPECT_TRUE(R::has_node_name_fragment(garage, "SpruckGar"));
    EXPECT_FALSE(R::has_node_name_fragment(garage, "GarageDriveGearAssembly"));
    // An empty fragment matches nothing, although a plain substring search would find it in every
    // name. A null root gives false as well.
    EXPECT_FALSE(R::has_node_name_fragment(garage, ""));
    EXPECT_FALSE(R::has_node_name_fragment(nullptr, "Garage"));
    EXPECT_EQ(R::count_nodes_named(scene, "MissingCastleFallback"), 1);
    EXPECT_EQ(R::count_nodes_with_meta(scene, "base_anim_role"), 1);
    // Only Garage itself counts: SpruckGarage has the word further in, and the source name
    // "GarageCraneAssembly" in the metadata is not considered here.
    EXPECT_EQ(R::count_nodes_with_name_prefix(scene, "Garage"), 1);
}

TEST(MobileBudgetReports, LaunchFactionCoverage) {
    const Json four = {{"human", 1}, {"dwarf", 1}, {"elf", 1}, {"orc", 1}};
    Json five = four;
    // Coverage asks for the required names to be present and lets others be: adding devil
    // completes the four, while ogre here and "x" in the set below do no harm.
    five["devil"] = 1;
    five["ogre"] = 1;
    EXPECT_FALSE(R::dictionary_has_launch_factions(four));
    EXPECT_TRUE(R::dictionary_has_launch_factions(five));
    EXPECT_FALSE(R::set_has_launch_factions({"human", "dwarf", "elf", "orc"}));
    EXPECT_TRUE(R::set_has_launch_factions({"human", "dwarf", "elf", "orc", "devil", "x"}));
}

}  // namespace
}  // namespace qv
