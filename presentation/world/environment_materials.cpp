/*
 * Supplies the materials of ground, foliage, timber and stone, and puts them on loaded models.
 * Named painterly materials come from a fixed table and are cached after the first request, as is
 * the clearing material, while the strategy, meadow and vertex-colour materials are requested or
 * built on each call. The two apply routines walk a node tree and replace materials by mesh name
 * or by material name. Where a needed texture or shader material is not available the answer is
 * null, and the apply routines then leave the model as it was.
 */
#include "presentation/world/environment_materials.hpp"

#include <algorithm>
#include <cctype>

#include "engine/scene/mesh_instance3d.hpp"
#include "presentation/world/scene_assets.hpp"

namespace qv {
namespace {

struct PainterlyRow {
    std::string_view name;
    std::string_view albedo;
    std::string_view normal;
    glm::vec3 tint;
    float normal_scale;
    float roughness;
    float texture_scale;
};

constexpr std::string_view FOLIAGE = "assets/original/terrain/foliage_tile_v3.png";
constexpr std::string_view FOLIAGE_N = "assets/original/terrain/foliage_normal_v3.png";
constexpr std::string_view TIMBER = "assets/original/terrain/aged_timber_tile_v3.png";
constexpr std::string_view TIMBER_N = "assets/original/terrain/aged_timber_normal_v3.png";
constexpr std::string_view STONE = "assets/original/terrain/stone_tile_v3.png";
constexpr std::string_view STONE_N = "assets/original/terrain/stone_normal_v3.png";

// Rows come in pairs that share textures and settings and differ only in tint. Names must be lower
// case, because the model's material names are lowered before the lookup.
constexpr PainterlyRow PAINTERLY[] = {
    {"forest_deep", FOLIAGE, FOLIAGE_N, {0.72f, 0.82f, 0.74f}, 0.24f, 0.88f, 1.55f},
    {"forest_light", FOLIAGE, FOLIAGE_N, {1.0f, 1.05f, 0.88f}, 0.24f, 0.88f, 1.55f},
    {"aged_timber", TIMBER, TIMBER_N, {0.86f, 0.78f, 0.68f}, 0.34f, 0.89f, 1.35f},
    {"timber_highlight", TIMBER, TIMBER_N, {1.08f, 0.98f, 0.78f}, 0.34f, 0.89f, 1.35f},
    {"dark_stone", STONE, STONE_N, {0.78f, 0.84f, 0.92f}, 0.4f, 0.94f, 1.25f},
    {"stone_edge", STONE, STONE_N, {1.05f, 1.02f, 0.9f}, 0.4f, 0.94f, 1.25f},
};

// The result points into the constant table, so it stays valid for the whole run; null means the
// name is unknown.
const PainterlyRow* painterly_row(std::string_view name) {
    for (const PainterlyRow& row : PAINTERLY) {
        if (row.name == name) return &row;
    }
    return nullptr;
}

std::string lower(std::string text) {
    // The unsigned char parameter matters: tolower is undefined for negative values, which a plain
    // char can hold for non-ASCII bytes.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Visits a mesh before its children and goes on below nodes that are no meshes, so nested geometry
// is reached at any depth.
void visit_meshes(engine::Node3D* node, const std::function<void(engine::MeshInstance3D&)>& visit) {
    if (node == nullptr) return;
    if (auto* mesh = dynamic_cast<engine::MeshInstance3D*>(node)) visit(*mesh);
    for (engine::Node3D* child : node->children()) visit_meshes(child, visit);
}

}  // namespace

bool EnvironmentMaterials::is_painterly_name(std::string_view name) { return painterly_row(name) != nullptr; }

std::shared_ptr<engine::Material> EnvironmentMaterials::painterly_environment_material(std::string_view name) {
    const PainterlyRow* row = painterly_row(name);
    // Unknown names leave before the cache is touched, so it holds table names only.
    if (row == nullptr) return nullptr;
    const auto it = _environment_material_cache.find(name);
    // The same instance goes to every caller, so changing it would change all surfaces that use
    // it. The stored value may be null.
    if (it != _environment_material_cache.end()) return it->second;
    auto material = std::make_shared<engine::StandardMaterial>();
    material->resource_name = "quorv_velkane_" + std::string(row->name) + "_v3";
    material->albedo_texture = _assets.texture(std::string(row->albedo));
    material->albedo_color = glm::vec4(row->tint, 1.0f);
    material->normal_texture = _assets.texture(std::string(row->normal));
    // A missing normal map only turns normal mapping off; a missing albedo texture rejects the
    // whole material below.
    material->normal_enabled = material->normal_texture != nullptr;
    material->normal_scale = row->normal_scale;
    material->roughness = row->roughness;
    material->texture_filter = engine::TextureFilter::linear_mipmap_anisotropic;
    material->texture_repeat = true;
    material->uv1_scale = glm::vec3(row->texture_scale);
    std::shared_ptr<engine::Material> chosen = material;
    // A lost texture leaves the engine's default look rather than a half-made material.
    if (material->albedo_texture == nullptr) chosen = nullptr;
    // A null result is stored too, so a failed texture is not requested again for this name.
    _environment_material_cache.emplace(std::string(row->name), chosen);
    return chosen;
}

std::shared_ptr<engine::Material> EnvironmentMaterials::organic_clearing_material() {
    // A flag is tested instead of the pointer because null is also a finished result: a failed
    // attempt is remembered and not repeated.
    if (_clearing_material_made) return _terrain_organic_clearing_material;
    _clearing_material_made = true;
    auto material = _assets.shader_material(std::string(ORGANIC_CLEARING_SHADER),
                                            {{"grass_texture", std::string(MEADOW_GRASS_TEXTURE)},
                                             {"dirt_texture", std::string(PACKED_EARTH_TEXTURE)}});
    if (material != nullptr) {
        material->set_param("world_tile_scale", 0.115f);
        material->set_param("clearing_radius", 9.0f);
        material->set_param("grass_blend_width", 2.4f);
    }
    _terrain_organic_clearing_material = material;
    return _terrain_organic_clearing_material;
}

void EnvironmentMaterials::apply_organic_dirt_surface_material(engine::Node3D* clearing) {
    std::shared_ptr<engine::Material> material = organic_clearing_material();
    // Leaving before the walk keeps the clearing's present material; passing null on would
    // overwrite any override it has.
    if (material == nullptr) return;
    visit_meshes(clearing, [&](engine::MeshInstance3D& mesh) {
        // Only meshes with exactly this name are changed, so other parts of the clearing model
        // keep their look.
        if (mesh.name() == "OrganicDirtSurface") mesh.set_material_override(material);
    });
}

void EnvironmentMaterials::apply_painterly_environment_materials(engine::Node3D* root) {
    visit_meshes(root, [&](engine::MeshInstance3D& mesh) {
        if (!mesh.mesh()) return;
        for (std::size_t s = 0; s < mesh.surface_count(); ++s) {
            // The name is read from the mesh's own material, while the replacement goes on this
            // instance as an override. Other instances of the same mesh stay untouched, and a
            // second run finds the same names again.
            const std::shared_ptr<engine::Material> own = mesh.mesh()->surface_material(s);
            if (own == nullptr) continue;
            // A material named "Forest_Deep" is looked up as "forest_deep" and swapped. Null, for
            // a name outside the table or a lost albedo texture, leaves the surface alone.
            if (auto swapped = painterly_environment_material(lower(own->resource_name))) {
                mesh.set_surface_override_material(s, swapped);
            }
        }
    });
}

std::shared_ptr<engine::Material> EnvironmentMaterials::strategy_surface_material() {
    auto material = _assets.shader_material(std::string(STRATEGY_SURFACE_SHADER),
                                            {{"grass_texture", std::string(MEADOW_GRASS_TEXTURE)},
                                             {"dirt_texture", std::string(PACKED_EARTH_TEXTURE)},
                                             {"stone_texture", std::string(CLIFF_STONE_TEXTURE)}});
    if (material == nullptr) return nullptr;
    material->set_param("world_tile_scale", 0.115f);
    // This scale and the tint below equal the primary_scale and meadow_tint of
    // meadow_ground_material, which uses the same grass texture. Change them together to keep both
    // grounds alike.
    material->set_param("grass_tile_scale", 0.06f);
    material->set_param("grass_tint", glm::vec3(0.86f, 0.9f, 0.76f));
    material->set_param("detail_strength", 0.93f);
    return material;
}

std::shared_ptr<engine::Material> EnvironmentMaterials::meadow_ground_material(float secondary_strength,
                                                                               float normal_strength) {
    auto material = _assets.shader_material(std::string(MEADOW_SHADER),
                                            {{"meadow_texture", std::string(MEADOW_GRASS_TEXTURE)},
                                             {"meadow_normal", std::string(MEADOW_GRASS_NORMAL)}});
    if (material == nullptr) return nullptr;
    material->set_param("meadow_tint", glm::vec3(0.86f, 0.9f, 0.76f));
    material->set_param("primary_scale", 0.06f);
    // The two scales have a ratio of about 1.62, so layers tiled at them do not repeat in step.
    material->set_param("secondary_scale", 0.0971f);
    material->set_param("secondary_strength", secondary_strength);
    material->set_param("normal_strength", normal_strength);
    return material;
}

std::shared_ptr<engine::StandardMaterial> EnvironmentMaterials::vertex_color_flat_material(bool use_alpha,
                                                                                           bool unshaded) {
    auto material = std::make_shared<engine::StandardMaterial>();
    // The colour comes from the mesh's vertices, such as those append_colored_box writes, so one
    // material can serve boxes of many colours.
    material->vertex_color_use_as_albedo = true;
    material->roughness = 0.82f;
    if (unshaded) material->shading_mode = engine::ShadingMode::unshaded;
    // The material cannot see the alpha of the vertices, so the caller has to say whether blending
    // is needed. Blended surfaces are also drawn from both sides.
    if (use_alpha) {
        material->transparency = engine::Transparency::alpha;
        material->cull_mode = engine::CullMode::disabled;
    }
    return material;
}

}  // namespace qv
