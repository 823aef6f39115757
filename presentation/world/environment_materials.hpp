#pragma once
// The battlefield's shared ground and prop materials: the six painterly
// environment materials (foliage, timber, stone), the organic clearing and
// strategy surface shaders, the meadow shader and the vertex-colour material.
// Painterly and clearing materials are made on first use and kept for the
// scene; a missing texture or shader gives the engine's default material.
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/resource/material.hpp"

namespace qv {
namespace engine {
class Node3D;
}

class SceneAssets;

class EnvironmentMaterials {
public:
    static constexpr std::string_view MEADOW_GRASS_TEXTURE = "assets/original/terrain/meadow_grass_ai_v2.png";
    static constexpr std::string_view MEADOW_GRASS_NORMAL = "assets/original/terrain/meadow_grass_ai_v2_normal.png";
    static constexpr std::string_view PACKED_EARTH_TEXTURE = "assets/original/terrain/packed_earth_ai_v2.png";
    static constexpr std::string_view CLIFF_STONE_TEXTURE = "assets/original/terrain/cliff_stone_ai_v2.png";
    static constexpr std::string_view MEADOW_SHADER = "assets/shaders/quorv_velkane_meadow_ground";
    static constexpr std::string_view STRATEGY_SURFACE_SHADER = "assets/shaders/quorv_velkane_strategy_surface";
    static constexpr std::string_view ORGANIC_CLEARING_SHADER = "assets/shaders/quorv_velkane_organic_clearing";

    explicit EnvironmentMaterials(SceneAssets& assets) : _assets(assets) {}

    // One of "forest_deep", "forest_light", "aged_timber", "timber_highlight",
    // "dark_stone", "stone_edge"; null for any other name. Cached by name.
    std::shared_ptr<engine::Material> painterly_environment_material(std::string_view name);
    static bool is_painterly_name(std::string_view name);
    std::shared_ptr<engine::Material> organic_clearing_material();
    // Gives the clearing material to every "OrganicDirtSurface" mesh below the clearing.
    void apply_organic_dirt_surface_material(engine::Node3D* clearing);
    // Swaps every surface whose own material has a painterly name, at any depth.
    void apply_painterly_environment_materials(engine::Node3D* root);

    std::shared_ptr<engine::Material> strategy_surface_material();
    std::shared_ptr<engine::Material> meadow_ground_material(float secondary_strength, float normal_strength);
    std::shared_ptr<engine::Material> textured_grass_ground_material() { return meadow_ground_material(0.28f, 0.3f); }
    std::shared_ptr<engine::Material> mobile_grass_ground_material() { return meadow_ground_material(0.18f, 0.22f); }
    static std::shared_ptr<engine::StandardMaterial> vertex_color_flat_material(bool use_alpha = false,
                                                                                bool unshaded = false);

private:
    SceneAssets& _assets;
    std::map<std::string, std::shared_ptr<engine::Material>, std::less<>> _environment_material_cache;
    std::shared_ptr<engine::Material> _terrain_organic_clearing_material;
    bool _clearing_material_made = false;
};

}  // namespace qv
