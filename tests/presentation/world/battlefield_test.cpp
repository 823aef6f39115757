/*
 * Pins the list of models a match requires and what a match scene does when one of them fails.
 * SceneStart builds the scene with a replaceable resource check and counts menu entries. A model
 * missing at start ends the scene before it has a host, while later failures are raised by hand
 * through fatal_base_asset_contract. In both cases the return to the menu shows up after a
 * processed frame, so the tests step the tree before counting. An embedded scene reports the
 * failure through its signal and stays.
 */
#include "presentation/world/battlefield.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine/scene/scene_tree.hpp"
#include "presentation/offline_match_3d.hpp"
#include "presentation/project_settings.hpp"

namespace qv {
namespace {

TEST(Battlefield, RequiredPathsCoverTheArenaEveryStructureStateAndTheProps) {
    const std::vector<std::string> paths = Battlefield::required_asset_paths();
    const std::set<std::string> unique(paths.begin(), paths.end());
    // The arena, 4 folders x 3 models x 3 states, 11 props and the clearing.
    EXPECT_EQ(paths.size(), 1u + 36u + 12u);
    // A set drops duplicates, so equal sizes prove that no path is listed twice among the 49.
    EXPECT_EQ(unique.size(), paths.size());
    EXPECT_EQ(Battlefield::required_asset_failure_message(
                  "assets/map_creator/kvx_2026_concept_v1/orc/low_barricade_critical.glb"),
              "Barricade Blender GLB failed to load: assets/map_creator/kvx_2026_concept_v1/orc/low_barricade_critical.glb");
    // The arena has to stay first in the list, since front() is expected to map to the arena
    // family.
    EXPECT_EQ(OfflineMatch3D::base_asset_detail_family_for_message(
                  Battlefield::required_asset_failure_message(paths.front())),
              "arena_load");
    EXPECT_EQ(OfflineMatch3D::base_asset_detail_family_for_message(Battlefield::required_asset_failure_message(
                  "assets/map_creator/kvx_2026_concept_v1/shared/dirt_clearing.glb")),
              "organic_clearing_load");
}

// A match scene over a tree whose menu scene counts how often it is entered.
struct SceneStart {
    engine::SceneTree tree;
    int menus = 0;
    engine::PlatformInfo platform = engine::PlatformInfo::detect();
    const ProjectSettings settings;
    std::vector<std::string> trace;

    // Clears the arguments so that no command-line flag steers the scene. The menu factory
    // captures this, so a SceneStart must stay where it was built.
    SceneStart() {
        platform.set_args({});
        tree.register_scene(std::string(OfflineMatch3D::MENU_SCENE), [this](engine::SceneTree& t) {
            ++menus;
            return t.create<engine::Node3D>("Menu");
        });
    }
    // Without an argument the services keep their own resource check. The trace is attached before
    // add_child, because entering the tree already runs the start steps that it records.
    OfflineMatch3D* start(std::function<bool(const std::string&)> resource_exists = nullptr) {
        MatchSceneServices services;
        services.platform = &platform;
        services.settings = &settings;
        if (resource_exists) services.resource_exists = std::move(resource_exists);
        auto* scene = tree.create<OfflineMatch3D>(services);
        scene->set_step_trace(&trace);
        tree.root()->add_child(scene);
        return scene;
    }
};

TEST(Battlefield, AMissingModelStopsTheMatchBeforeAHostIsTaken) {
    const std::string missing = "assets/map_creator/kvx_2026_concept_v1/orc/defense_tower_damaged.glb";
    SceneStart s;
    OfflineMatch3D* scene = s.start([&missing](const std::string& path) { return path != missing; });
    EXPECT_EQ(s.trace, (std::vector<std::string>{"run_flags"}));  // before the hand-off and the body check
    EXPECT_EQ(scene->host(), nullptr);
    EXPECT_EQ(scene->meta_string("base_asset_contract_fatal"), "Defense tower Blender GLB failed to load: " + missing);
    EXPECT_EQ(scene->meta_string("base_asset_detail_family"), "tower_load");
    // The menu change is carried out while the frame is processed, so the count is read only
    // afterwards.
    s.tree.process_frame(1.0 / 60.0);
    EXPECT_EQ(s.menus, 1);
}

// Several failures of one burst: the first names the family, the last is
// kept, and the menu is entered once at the end of the frame.
TEST(Battlefield, AFailureBurstInAMatchReturnsToTheMenuOnce) {
    SceneStart s;
    OfflineMatch3D* scene = s.start();
    // Both checks make sure the start itself succeeded, so the metadata read later can only come
    // from the two calls below.
    ASSERT_NE(scene->host(), nullptr);
    ASSERT_FALSE(scene->has_meta("base_asset_contract_fatal"));
    // The two messages differ in family and text, which shows that the first call fixes the family
    // while the second still replaces the message.
    scene->fatal_base_asset_contract("Concept Blender prop failed to load: assets/props/crate.glb");
    scene->fatal_base_asset_contract("Live tower lost its authored turret assembly");
    EXPECT_FALSE(scene->is_processing());
    EXPECT_EQ(scene->meta_string("base_asset_detail_family"), "concept_prop_load");
    EXPECT_EQ(scene->meta_string("base_asset_contract_fatal"), "Live tower lost its authored turret assembly");
    EXPECT_EQ(s.menus, 0);
    s.tree.process_frame(1.0 / 60.0);
    // A second frame would expose a menu request that was left pending and carried out again.
    s.tree.process_frame(1.0 / 60.0);
    EXPECT_EQ(s.menus, 1);
}

TEST(Battlefield, AnEmbeddedSceneReportsAFailureAndStays) {
    SceneStart s;
    OfflineMatch3D* scene = s.start();
    // Set after the scene has started, so the flag must be read when the failure arrives.
    scene->set_meta("embedded_asset_failure_reporting", true);
    std::vector<std::string> reported;
    scene->asset_failure.connect([&reported](const std::string& m) { reported.push_back(m); });
    scene->fatal_base_asset_contract("Authored arena failed to load: assets/arena.glb");
    s.tree.process_frame(1.0 / 60.0);
    EXPECT_EQ(s.menus, 0);
    EXPECT_TRUE(scene->is_inside_tree());
    EXPECT_FALSE(scene->is_processing());
    EXPECT_EQ(reported, std::vector<std::string>{"Authored arena failed to load: assets/arena.glb"});
    // The embedded route records a general family under its own key, not the arena family that the
    // message text would give.
    EXPECT_EQ(scene->meta_string("asset_contract_failure_family"), "base_asset_contract");
}

}  // namespace
}  // namespace qv
