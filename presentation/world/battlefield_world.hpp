#pragma once
// The fixed frame of the 3D battlefield, built once per match: the world root
// with the structure and unit roots under it, the environment (haze
// background, ambient light, filmic tone mapping, depth fog), one
// shadow-casting key sun with four splits and one soft fill light; and the
// small flat, emissive and contact-shadow materials that structures, effects
// and unit markers share.
#include <memory>
#include <string>
#include <string_view>

#include <glm/glm.hpp>

#include "engine/scene/node_handle.hpp"

namespace qv {
namespace engine {
class DirectionalLight3D;
class MeshInstance3D;
class Node3D;
class SceneTree;
class StandardMaterial;
}  // namespace engine

class BattlefieldWorld {
public:
    static constexpr glm::vec3 HORIZON_HAZE_COLOR{0.39f, 0.46f, 0.38f};
    static constexpr float TERRAIN_FOG_DEPTH_BEGIN = 74.0f;
    static constexpr float TERRAIN_FOG_DEPTH_END = 235.0f;
    static constexpr float RTS_SHADOW_MAX_DISTANCE = 190.0f;
    static constexpr glm::vec3 KEY_SUN_ROTATION_DEG{-39.0f, -62.0f, 0.0f};
    static constexpr glm::vec3 SOFT_FILL_ROTATION_DEG{-30.0f, 118.0f, 0.0f};
    static constexpr std::string_view AUTHORED_ARENA_LIGHTING_CONTRACT = "canonical_rts_lighting_v3";
    static constexpr float GROUND_Y = 0.0f;
    static constexpr float CONTACT_SHADOW_MAX_ALPHA = 0.42f;

    // Builds the roots, the environment and both lights under the scene node,
    // in tree order: world root (Structures, Units), environment, KeySun, SoftFill.
    void setup_world(engine::Node3D* scene, bool mobile_performance_mode);

    engine::Node3D* world_root() const;
    engine::Node3D* structure_root() const;
    engine::Node3D* unit_root() const;
    engine::Node3D* environment_node() const;
    engine::DirectionalLight3D* key_sun() const;
    engine::DirectionalLight3D* soft_fill() const;

    static void configure_rts_directional_shadows(engine::DirectionalLight3D& light);
    // Every material routine answers a fresh material; nothing is shared.
    static std::shared_ptr<engine::StandardMaterial> flat_material(const glm::vec4& color);
    static std::shared_ptr<engine::StandardMaterial> contact_shadow_material(float alpha);
    static std::shared_ptr<engine::StandardMaterial> emissive_material(const glm::vec4& color, float energy = 0.0f);
    // A flat elliptical shadow disc under the parent (the existing one when a
    // mesh child of that name is there); none without a parent.
    engine::MeshInstance3D* add_contact_shadow(engine::Node3D* parent, const std::string& name,
                                               const glm::vec2& radii, float height_y, float alpha) const;
    // On phones: no shadow casting and no global illumination for the node's geometry.
    static void apply_mobile_geometry_budget(engine::Node3D* node, bool mobile_performance_mode);

private:
    engine::SceneTree* _tree = nullptr;
    bool _mobile = false;
    engine::NodeHandle _world_root;
    engine::NodeHandle _structure_root;
    engine::NodeHandle _unit_root;
    engine::NodeHandle _environment;
    engine::NodeHandle _key_sun;
    engine::NodeHandle _soft_fill;
};

}  // namespace qv
