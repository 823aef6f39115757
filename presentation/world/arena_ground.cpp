/*
 * Builds the battlefield ground under the world root. `add_authored_arena` lays a large grass
 * skirt, instantiates the packaged arena, has its terrain surface cached, regrades its materials,
 * attaches it and then lets the plot and field dressers add their props. The regrading walks the
 * node tree and chooses each replacement from the names of mesh and material, so renaming either
 * in the model changes the look. Textures, shaders and the scene itself come from the context's
 * assets. An empty returned string means that no arena was built.
 */
#include "presentation/world/arena_ground.hpp"

#include <algorithm>
#include <cctype>

#include "engine/resource/grid_mesh_coarsener.hpp"
#include "engine/resource/primitive_mesh.hpp"
#include "engine/scene/mesh_instance3d.hpp"
#include "engine/scene/scene_tree.hpp"
#include "presentation/world/battlefield_world.hpp"
#include "presentation/world/environment_materials.hpp"
#include "presentation/world/field_dressing.hpp"
#include "presentation/world/plateau_model.hpp"
#include "presentation/world/plot_dressing.hpp"
#include "presentation/world/scene_assets.hpp"
#include "presentation/world/strategy_ground.hpp"

namespace qv {
namespace {

// `label` must be lower case, because it is searched for in lowered text. `albedo` multiplies the
// material's colour, whereas `roughness` replaces its value.
struct GradeRule {
    std::string_view label;
    glm::vec4 albedo;
    float roughness;
};

// The first matching row wins, so order matters when a label contains several of these words. A
// material "GrassBlade" on a mesh "GroundCover" takes the "grassblade" tint, not the "ground" one.
constexpr GradeRule TINT_RULES[] = {
    {"flower", {0.96f, 0.84f, 0.76f, 1.0f}, 0.96f},   {"grassblade", {0.56f, 0.64f, 0.43f, 1.0f}, 0.98f},
    {"dirtstone", {0.8f, 0.74f, 0.66f, 1.0f}, 0.98f}, {"dirtpebble", {0.82f, 0.76f, 0.68f, 1.0f}, 0.98f},
    {"ledge", {0.82f, 0.84f, 0.76f, 1.0f}, 0.96f},    {"ground", {0.88f, 0.92f, 0.8f, 1.0f}, 0.94f},
    {"plateau", {0.88f, 0.92f, 0.8f, 1.0f}, 0.94f},
};

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string material_path(std::string_view file) {
    return std::string(ArenaGround::AUTHORED_ARENA_V2_MATERIAL_ROOT) + std::string(file) + ".png";
}

}  // namespace

std::string ArenaGround::canonical_authored_ground_scene_path(const glm::dvec2& map_world_size) const {
    return _terrain.uses_authored_foundry_arena(map_world_size) ? std::string(AUTHORED_ARENA_SCENE_PATH) : std::string();
}

std::shared_ptr<engine::Material> ArenaGround::authored_arena_v2_terrain_material() {
    std::vector<SceneAssets::TextureParam> textures;
    for (const char* family : {"grass", "dirt", "cliff"}) {
        for (const char* map : {"albedo", "normal", "roughness", "height", "ao"}) {
            // The same name serves as shader parameter and file name: "grass_albedo" is read from
            // `grass_albedo.png` under the material root. This makes fifteen textures.
            const std::string name = std::string(family) + "_" + map;
            textures.push_back({name, material_path(name)});
        }
    }
    auto material = _ctx.assets->shader_material(std::string(TERRAIN_SHADER), textures);
    if (material != nullptr) material->set_param("normal_strength", 0.96f);
    return material;
}

std::shared_ptr<engine::Material> ArenaGround::authored_arena_v2_cliff_material() {
    std::vector<SceneAssets::TextureParam> textures;
    for (const char* map : {"albedo", "normal", "roughness", "height", "ao"}) {
        // The parameter prefix differs from the file prefix here: `rock_albedo` is filled from
        // `cliff_albedo.png`. The moss names are the same on both sides.
        textures.push_back({std::string("rock_") + map, material_path(std::string("cliff_") + map)});
        textures.push_back({std::string("moss_") + map, material_path(std::string("moss_") + map)});
    }
    auto material = _ctx.assets->shader_material(std::string(CLIFF_SHADER), textures);
    if (material != nullptr) material->set_param("texture_scale", 0.13f);
    return material;
}

std::shared_ptr<engine::Material> ArenaGround::authored_arena_overscan_material(double skirt_size) {
    auto material = std::make_shared<engine::StandardMaterial>();
    material->resource_name = "authored_arena_grass_overscan_v1";
    material->albedo_texture = _ctx.assets->texture(material_path("grass_albedo"));
    material->albedo_color = glm::vec4(0.38f, 0.46f, 0.25f, 1.0f);
    material->normal_texture = _ctx.assets->texture(material_path("grass_normal"));
    // A missing normal or ambient occlusion texture only switches that feature off. A missing
    // albedo texture makes the function give up and return null at the end.
    material->normal_enabled = material->normal_texture != nullptr;
    material->normal_scale = 0.96f;
    material->roughness = 0.94f;
    material->roughness_texture = _ctx.assets->texture(material_path("grass_roughness"));
    material->ao_texture = _ctx.assets->texture(material_path("grass_ao"));
    material->ao_enabled = material->ao_texture != nullptr;
    material->texture_filter = engine::TextureFilter::linear_mipmap_anisotropic;
    material->texture_repeat = true;
    // The texture repeat grows with the skirt, so the grass keeps its scale on larger maps. A
    // skirt of 452 units gives 45.2 repeats, and the lower bound of 1 keeps a small skirt from
    // stretching the texture.
    material->uv1_scale = glm::vec3(static_cast<float>(std::max(1.0, skirt_size / 10.0)));
    if (material->albedo_texture == nullptr) return nullptr;
    return material;
}

std::string ArenaGround::add_authored_arena(const std::vector<glm::vec3>& base_points) {
    engine::Node3D* root = _ctx.world != nullptr ? _ctx.world->world_root() : nullptr;
    if (root == nullptr) return {};
    const glm::dvec2 size = _model.map_world_size();
    // The margin is added to the longer side and the skirt is square. A map of 192 by 136 units
    // gets 192 + 260 = 452 units each way, which leaves 130 units beyond each end of the long
    // side.
    const double skirt_size = std::max(size.x, size.y) + OVERSCAN_MARGIN_WORLD;

    auto* skirt = _ctx.tree->create<engine::MeshInstance3D>("AuthoredArenaOverscanSkirt");
    skirt->set_mesh(engine::PrimitiveMesh::plane(glm::vec2(static_cast<float>(skirt_size))));
    // The skirt lies slightly below zero height, so the arena's ground covers it where the two
    // overlap and they do not flicker against each other.
    skirt->set_position(glm::vec3(0.0f, SKIRT_HEIGHT, 0.0f));
    skirt->cast_shadow = engine::ShadowCasting::off;
    skirt->set_material_override(authored_arena_overscan_material(skirt_size));
    skirt->set_meta("terrain_role", "non_playable_camera_overscan");
    skirt->set_meta("terrain_playable", false);
    skirt->set_meta("mobile_geometry_budget_exempt", true);
    skirt->set_meta("terrain_material_contract", std::string(AUTHORED_ARENA_MATERIAL_CONTRACT));
    skirt->set_meta("terrain_overscan_contract", std::string(AUTHORED_ARENA_OVERSCAN_CONTRACT));
    skirt->set_meta("terrain_overscan_size_world", skirt_size);
    // The skirt is attached before the arena is loaded, so it remains in the world when the load
    // below fails.
    root->add_child(skirt);

    const std::string path(AUTHORED_ARENA_SCENE_PATH);
    engine::Node3D* arena = _ctx.assets->instantiate_scene(path);
    if (arena == nullptr) {
        _ctx.raise_fatal("Authored arena failed to load: " + path);
        return {};
    }
    arena->set_name("StrategyVillageGroundLayout");
    arena->set_meta("terrain_graphics_style", "authored_blender_pbr_geometry_v2");
    arena->set_meta("terrain_canonical_source", path);
    arena->set_meta("terrain_runtime_asset", path);
    arena->set_meta("terrain_runtime_asset_sha256", std::string(AUTHORED_ARENA_SHA256));
    arena->set_meta("terrain_runtime_asset_is_canonical_exact", true);
    arena->set_meta("terrain_runtime_asset_variant", "canonical_shared");
    arena->set_meta("terrain_runtime_dressing_quality_contract", "canonical_reference_full_density_v2");
    arena->set_meta("terrain_material_contract", std::string(AUTHORED_ARENA_MATERIAL_CONTRACT));
    arena->set_meta("terrain_lighting_contract", std::string(AUTHORED_ARENA_LIGHTING_CONTRACT));
    arena->set_meta("terrain_overscan_contract", std::string(AUTHORED_ARENA_OVERSCAN_CONTRACT));
    arena->set_meta("terrain_surface_asset_pass", "foundry_arena_pbr_vertex_blend_v2");
    arena->set_meta("terrain_plateau_height_world", PLATEAU_HEIGHT_WORLD);
    arena->set_meta("terrain_plateau_count", static_cast<std::int64_t>(_model.plateau_count()));
    _ctx.canonical_authored_arena_reference_dressing = true;
    // Caching and grading both run while the arena holds only its packaged nodes. The dressers add
    // theirs afterwards, so those are neither part of the cached surface nor retinted by the name
    // rules.
    _terrain.cache_authored_terrain_surface(arena);
    grade_authored_arena_materials(arena);
    root->add_child(arena);
    // The clearings go to the model's plateau positions, whereas the field dressing and the
    // returned signature depend on `base_points`.
    _plots.add_organic_base_clearings(arena, _model.plateau_world_positions(), false);
    _field.add_open_field_dressing(arena, base_points);
    arena->set_meta("terrain_runtime_dressing_contract", "canonical_deterministic_reference_dressing_v2");
    return StrategyGround::base_layout_signature_from_world_positions(base_points);
}

void ArenaGround::grade_authored_arena_materials(engine::Node3D* node) {
    if (node == nullptr) return;
    if (auto* mesh = dynamic_cast<engine::MeshInstance3D*>(node)) {
        const std::string& name = mesh->name();
        // The metadata flag makes the shift happen once, so grading the same tree again does not
        // sink the grass by another 0.015 units. The mesh then carries on to the surface loop
        // below and is tinted like the others.
        if (name.find("ReferenceGrassAndFlowers") != std::string::npos &&
            !mesh->meta_bool("terrain_contact_corrected", false)) {
            glm::vec3 p = mesh->position();
            p.y -= static_cast<float>(AUTHORED_ARENA_DRESSING_GROUND_GAP_WORLD);
            mesh->set_position(p);
            mesh->set_meta("terrain_contact_corrected", true);
            mesh->set_meta("terrain_contact_correction_world", -AUTHORED_ARENA_DRESSING_GROUND_GAP_WORLD);
            mesh->set_meta("terrain_contact_contract", "canonical_grass_flowers_embedded_v2");
        }
        if (name.find("AuthoredArenaV2ContinuousTerrain") != std::string::npos) {
            // This override covers the whole mesh, so the terrain needs no choice per surface.
            mesh->set_material_override(authored_arena_v2_terrain_material());
            // The cheapest graphics level draws the ground from a coarser grid.
            const std::shared_ptr<engine::Mesh>& ground = mesh->mesh();
            // The coarse copy is stored on the mesh resource itself, so instances sharing that
            // mesh share the copy, and the null check avoids building it again. A stride of 2
            // leaves roughly a quarter of the grid points.
            if (ground != nullptr && ground->low_detail == nullptr) {
                ground->low_detail = engine::GridMeshCoarsener::coarsen(*ground, TERRAIN_LOW_DETAIL_STRIDE);
            }
            mesh->set_meta("terrain_material_contract", std::string(AUTHORED_ARENA_MATERIAL_CONTRACT));
            mesh->set_meta("terrain_pbr_grading", true);
            // Returning here skips both the surface loop and any children of the terrain node.
            return;
        }
        for (std::size_t s = 0; s < mesh->surface_count(); ++s) {
            const std::shared_ptr<engine::Material> source = mesh->active_material(s);
            const auto* standard = dynamic_cast<const engine::StandardMaterial*>(source.get());
            if (standard == nullptr) continue;
            // The tint is applied to a duplicate, since other meshes may use the same source
            // material and would change with it.
            auto copy = std::static_pointer_cast<engine::StandardMaterial>(standard->duplicate());
            copy->texture_filter = engine::TextureFilter::linear_mipmap_anisotropic;
            // Material and mesh name are joined, so a match in either one is enough.
            const std::string label = lower(standard->resource_name + " " + name);
            std::shared_ptr<engine::Material> chosen = copy;
            // Cliff and forest are tested before the tint table. A "PlateauCliff" surface
            // therefore gets the cliff shader and never reaches the "plateau" tint.
            if (label.find("cliff") != std::string::npos) {
                chosen = authored_arena_v2_cliff_material();
            } else if (label.find("forest_light") != std::string::npos) {
                chosen = _ctx.materials->painterly_environment_material("forest_light");
            } else if (label.find("forest_deep") != std::string::npos) {
                chosen = _ctx.materials->painterly_environment_material("forest_deep");
            } else {
                for (const GradeRule& rule : TINT_RULES) {
                    if (label.find(rule.label) == std::string::npos) continue;
                    // A white surface under the "ledge" rule becomes 0.82, 0.84, 0.76. The rules'
                    // alpha of 1 leaves transparency unchanged. A surface that matches no rule
                    // still receives the copy, with only its texture filter changed.
                    copy->albedo_color *= rule.albedo;
                    copy->roughness = rule.roughness;
                    break;
                }
            }
            mesh->set_surface_override_material(s, chosen);
        }
        mesh->set_meta("terrain_material_contract", std::string(AUTHORED_ARENA_MATERIAL_CONTRACT));
    }
    for (engine::Node3D* child : node->children()) grade_authored_arena_materials(child);
}

}  // namespace qv
