/*
 * Builds the node roots, environment and two lights of the battlefield, and makes the simple
 * materials and shadow discs used on top of them. setup_world comes first: it stores the tree, the
 * mobile flag and a handle for each node, and the accessors resolve those handles on demand. The
 * material routines are static and build on flat_material, while add_contact_shadow also reads the
 * stored mobile flag.
 */
#include "presentation/world/battlefield_world.hpp"

#include <algorithm>

#include "engine/render/directional_light3d.hpp"
#include "engine/render/world_environment.hpp"
#include "engine/resource/material.hpp"
#include "engine/resource/primitive_mesh.hpp"
#include "engine/scene/mesh_instance3d.hpp"
#include "engine/scene/scene_tree.hpp"

namespace qv {
namespace {

constexpr float OPAQUE_ALPHA = 0.999f;
constexpr float CONTACT_SHADOW_DISC_HEIGHT = 0.014f;
constexpr int CONTACT_SHADOW_SEGMENTS = 24;

}  // namespace

// Without a scene node inside a tree nothing is built and the members keep their values. Call it
// once per scene: it does not look for an earlier set, so a second call would add another set of
// nodes and move the handles to it.
void BattlefieldWorld::setup_world(engine::Node3D* scene, bool mobile_performance_mode) {
    if (scene == nullptr || scene->tree() == nullptr) return;
    _tree = scene->tree();
    _mobile = mobile_performance_mode;
    const std::string contract(AUTHORED_ARENA_LIGHTING_CONTRACT);

    auto* world = _tree->create<engine::Node3D>("BattlefieldWorld");
    auto* structures = _tree->create<engine::Node3D>("Structures");
    auto* units = _tree->create<engine::Node3D>("Units");
    world->add_child(structures);
    world->add_child(units);
    scene->add_child(world);

    auto* env_node = _tree->create<engine::WorldEnvironment>("BattlefieldEnvironment");
    engine::Environment& env = env_node->environment;
    // Background and fog use the same haze colour, so distant terrain fades into the horizon
    // instead of ending at a visible edge. The zero sky affect below keeps the fog off the
    // background itself.
    env.background_color = HORIZON_HAZE_COLOR;
    env.ambient_light_color = glm::vec3(0.54f, 0.59f, 0.64f);
    env.ambient_light_energy = 0.27f;
    env.tonemap_mode = engine::ToneMapper::filmic;
    env.tonemap_exposure = 0.91f;
    env.fog_enabled = true;
    env.fog_light_color = HORIZON_HAZE_COLOR;
    env.fog_light_energy = 1.0f;
    env.fog_density = 1.0f;
    env.fog_depth_begin = TERRAIN_FOG_DEPTH_BEGIN;
    env.fog_depth_end = TERRAIN_FOG_DEPTH_END;
    env.fog_depth_curve = 1.6f;
    env.fog_sky_affect = 0.0f;
    env_node->set_meta("lighting_contract", contract);
    env_node->set_meta("mobile_2_5d_lighting_contract", contract);
    scene->add_child(env_node);

    auto* sun = _tree->create<engine::DirectionalLight3D>("KeySun");
    sun->light_color = glm::vec3(1.0f, 0.84f, 0.64f);
    sun->light_energy = 1.38f;
    // The sun is the only one of the two lights that casts shadows. The fill has about a twelfth
    // of its energy (0.11 against 1.38) and only lifts the unlit sides.
    sun->shadow_enabled = true;
    sun->set_rotation_degrees(KEY_SUN_ROTATION_DEG);
    configure_rts_directional_shadows(*sun);
    sun->set_meta("lighting_contract", contract);
    scene->add_child(sun);

    auto* fill = _tree->create<engine::DirectionalLight3D>("SoftFill");
    fill->light_color = glm::vec3(0.5f, 0.62f, 0.88f);
    fill->light_energy = 0.11f;
    fill->shadow_enabled = false;
    // The fill's yaw of 118 degrees is 180 away from the sun's -62, so it shines from the
    // horizontally opposite side. Turn both together to keep that.
    fill->set_rotation_degrees(SOFT_FILL_ROTATION_DEG);
    fill->set_meta("lighting_contract", contract);
    scene->add_child(fill);

    // Handles are kept instead of pointers, so every access goes back through the tree.
    _world_root = world->handle();
    _structure_root = structures->handle();
    _unit_root = units->handle();
    _environment = env_node->handle();
    _key_sun = sun->handle();
    _soft_fill = fill->handle();
}

// The accessors answer null until setup_world has run, because the tree pointer is still empty
// then.
engine::Node3D* BattlefieldWorld::world_root() const { return _tree ? _tree->get(_world_root) : nullptr; }
engine::Node3D* BattlefieldWorld::structure_root() const { return _tree ? _tree->get(_structure_root) : nullptr; }
engine::Node3D* BattlefieldWorld::unit_root() const { return _tree ? _tree->get(_unit_root) : nullptr; }
engine::Node3D* BattlefieldWorld::environment_node() const { return _tree ? _tree->get(_environment) : nullptr; }
engine::DirectionalLight3D* BattlefieldWorld::key_sun() const {
    return _tree ? _tree->get_as<engine::DirectionalLight3D>(_key_sun) : nullptr;
}
engine::DirectionalLight3D* BattlefieldWorld::soft_fill() const {
    return _tree ? _tree->get_as<engine::DirectionalLight3D>(_soft_fill) : nullptr;
}

void BattlefieldWorld::configure_rts_directional_shadows(engine::DirectionalLight3D& light) {
    light.shadow_mode = engine::ShadowMode::parallel_4_splits;
    light.shadow_max_distance = RTS_SHADOW_MAX_DISTANCE;
    // Taken as fractions of the 190 maximum distance, the splits end at 11.4, 28.5 and 68.4, and
    // the fourth covers the rest. They must rise in this order; the fade starts at 171.
    light.shadow_split_1 = 0.06f;
    light.shadow_split_2 = 0.15f;
    light.shadow_split_3 = 0.36f;
    light.shadow_blend_splits = true;
    light.shadow_fade_start = 0.9f;
    light.shadow_bias = 0.035f;
    light.shadow_normal_bias = 1.35f;
    light.shadow_blur = 1.05f;
    light.shadow_opacity = 0.84f;
}

std::shared_ptr<engine::StandardMaterial> BattlefieldWorld::flat_material(const glm::vec4& color) {
    auto material = std::make_shared<engine::StandardMaterial>();
    material->albedo_color = color;
    material->roughness = 0.82f;
    // A see-through surface is blended and drawn from both sides; an opaque one keeps the default
    // culling.
    if (color.a < OPAQUE_ALPHA) {
        material->transparency = engine::Transparency::alpha;
        material->cull_mode = engine::CullMode::disabled;
    }
    return material;
}

std::shared_ptr<engine::StandardMaterial> BattlefieldWorld::contact_shadow_material(float alpha) {
    // The clamp turns 0.6 into 0.42 and -0.1 into 0, so the result is always below the opaque
    // limit and takes the blended path. Being unshaded, the dark tint does not change with the
    // lights.
    auto material = flat_material(glm::vec4(0.04f, 0.06f, 0.035f, std::clamp(alpha, 0.0f, CONTACT_SHADOW_MAX_ALPHA)));
    material->shading_mode = engine::ShadingMode::unshaded;
    return material;
}

std::shared_ptr<engine::StandardMaterial> BattlefieldWorld::emissive_material(const glm::vec4& color, float energy) {
    auto material = flat_material(color);
    // Zero or negative energy leaves emission off, so the default argument gives a plain flat
    // material. The emission takes only the colour's RGB; its alpha still decides the blending.
    if (energy > 0.0f) {
        material->emission_enabled = true;
        material->emission = glm::vec3(color);
        material->emission_energy_multiplier = energy;
    }
    return material;
}

engine::MeshInstance3D* BattlefieldWorld::add_contact_shadow(engine::Node3D* parent, const std::string& name,
                                                             const glm::vec2& radii, float height_y,
                                                             float alpha) const {
    if (parent == nullptr || parent->tree() == nullptr) return nullptr;
    // An existing disc is returned as it is: new radii, height or alpha are not applied to it. A
    // child of that name that is not a mesh does not count, and a disc is created beside it.
    if (auto* existing = dynamic_cast<engine::MeshInstance3D*>(parent->get_child_by_name(name))) return existing;
    auto* disc = parent->tree()->create<engine::MeshInstance3D>(name);
    // Every disc shares one unit mesh (its node scale gives the radii), so the
    // discs of a battlefield draw into the shadow map as one batch.
    static const std::shared_ptr<engine::Mesh> unit_disc =
        engine::PrimitiveMesh::cylinder(1.0f, 1.0f, CONTACT_SHADOW_DISC_HEIGHT, CONTACT_SHADOW_SEGMENTS);
    disc->set_mesh(unit_disc);
    disc->set_position(glm::vec3(0.0f, height_y, 0.0f));
    // The floor of 0.01 prevents a collapsed or mirrored disc: radii (1.5, 0) give the scale (1.5,
    // 1, 0.01). Y stays at 1 to keep the mesh's thickness.
    disc->set_scale(glm::vec3(std::max(0.01f, radii.x), 1.0f, std::max(0.01f, radii.y)));
    disc->set_material_override(contact_shadow_material(alpha));
    disc->set_meta("contact_shadow", true);
    parent->add_child(disc);
    apply_mobile_geometry_budget(disc, _mobile);
    return disc;
}

void BattlefieldWorld::apply_mobile_geometry_budget(engine::Node3D* node, bool mobile_performance_mode) {
    if (!mobile_performance_mode || node == nullptr) return;
    if (auto* mesh = dynamic_cast<engine::MeshInstance3D*>(node)) {
        mesh->cast_shadow = engine::ShadowCasting::off;
        mesh->gi_mode = engine::GiMode::disabled;
        mesh->set_meta("mobile_geometry_budgeted", true);
    }
    // Children are visited even when the node itself is no mesh. Only nodes present now are
    // changed, so geometry attached later needs its own call.
    for (engine::Node3D* child : node->children()) apply_mobile_geometry_budget(child, true);
}

}  // namespace qv
