#include "presentation/world/battlefield.hpp"

#include <gtest/gtest.h>

#include <set>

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
    EXPECT_EQ(unique.size(), paths.size());
    EXPECT_EQ(Battlefield::required_asset_failure_message(
                  "assets/map_creator/kvx_2026_concept_v1/orc/low_barricade_critical.glb"),
              "Barricade Blender GLB failed to load: assets/map_creator/kvx_2026_concept_v1/orc/low_barricade_critical.glb");
    EXPECT_EQ(OfflineMatch3D::base_asset_detail_family_for_message(
                  Battlefield::required_asset_failure_message(paths.front())),
              "arena_load");
    EXPECT_EQ(OfflineMatch3D::base_asset_detail_family_for_message(Battlefield::required_asset_failure_message(
                  "assets/map_creator/kvx_2026_concept_v1/shared/dirt_clearing.glb")),
              "organic_clearing_load");
}

TEST(Battlefield, AMissingModelStopsTheMatchBeforeAHostIsTaken) {
    const std::string missing = "assets/map_creator/kvx_2026_concept_v1/orc/defense_tower_damaged.glb";
    engine::SceneTree tree;
    bool menu_shown = false;
    tree.register_scene(std::string(OfflineMatch3D::MENU_SCENE), [&menu_shown](engine::SceneTree& t) {
        menu_shown = true;
        return t.create<engine::Node3D>("Menu");
    });
    engine::PlatformInfo platform = engine::PlatformInfo::detect();
    platform.set_args({});
    const ProjectSettings settings;
    MatchSceneServices services;
    services.platform = &platform;
    services.settings = &settings;
    services.resource_exists = [&missing](const std::string& path) { return path != missing; };
    std::vector<std::string> trace;
    auto* scene = tree.create<OfflineMatch3D>(services);
    scene->set_step_trace(&trace);
    tree.root()->add_child(scene);
    EXPECT_EQ(trace, (std::vector<std::string>{"run_flags", "launch_body_check"}));
    EXPECT_EQ(scene->host(), nullptr);
    EXPECT_EQ(scene->meta_string("base_asset_contract_fatal"), "Defense tower Blender GLB failed to load: " + missing);
    EXPECT_EQ(scene->meta_string("base_asset_detail_family"), "tower_load");
    tree.process_frame(1.0 / 60.0);
    EXPECT_TRUE(menu_shown);
}

}  // namespace
}  // namespace qv
