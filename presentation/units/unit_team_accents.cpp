/*
 * Puts the team colour on a unit body by overriding single material surfaces. `apply` walks every
 * mesh below the body, looks up the material each surface currently shows and picks the ones to
 * recolour by hero flag, race, material name and texture path. The replacement comes from
 * `shared_accent`, which hands out a material that is still in use or builds one through the crest
 * or cloth recipe. Both recipes read the source material and leave it unchanged. The number of
 * replaced surfaces is returned and also stored on the body as metadata.
 */
#include "presentation/units/unit_team_accents.hpp"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "engine/resource/material.hpp"
#include "engine/scene/mesh_instance3d.hpp"
#include "presentation/units/unit_node_queries.hpp"

namespace qv {
namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    // The cast to unsigned char matters because `std::tolower` is undefined for negative values,
    // which bytes above 127 become where `char` is signed.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string normalized_path(std::string_view s) {
    std::string out = lower(s);
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

std::shared_ptr<engine::Material> source_material(engine::MeshInstance3D& mesh, std::size_t surface) {
    // An override on the instance wins over the material stored in the mesh. With neither present
    // the result is null, which `apply` skips when its cast fails.
    if (auto m = mesh.surface_override_material(surface)) return m;
    return mesh.mesh() != nullptr ? mesh.mesh()->surface_material(surface) : nullptr;
}

std::shared_ptr<engine::Material> crest_material(const engine::StandardMaterial& source, const glm::vec3& color) {
    auto copy = std::make_shared<engine::StandardMaterial>(source);
    // The mix lightens the albedo only, while the emission below keeps the pure team colour. With
    // a mix of 0.25, for example, a channel of 0.2 becomes 0.4. The alpha stays that of the
    // source.
    const glm::vec3 mixed = glm::mix(color, glm::vec3(1.0f), UnitTeamAccents::HERO_CREST_WHITE_MIX);
    copy->albedo_color = glm::vec4(mixed, source.albedo_color.a);
    copy->emission_enabled = true;
    copy->emission = color;
    copy->emission_energy_multiplier = UnitTeamAccents::HERO_CREST_EMISSION_ENERGY;
    return copy;
}

std::shared_ptr<engine::Material> cloth_material(const engine::StandardMaterial& source, std::string_view race,
                                                 const glm::vec3& color) {
    auto m = std::make_shared<engine::ShaderMaterial>();
    m->shader_path = std::string(UnitTeamAccents::UNIT_TEAM_ACCENT_SHADER);
    m->resource_name = "TeamAccent_" + std::string(race) + "_" + source.resource_name;
    m->set_param("albedo_texture", source.albedo_texture);
    m->set_param("base_color", source.albedo_color);
    m->set_param("team_color", color);
    m->set_param("accent_mode", UnitTeamAccents::accent_mode(race));
    m->set_param("base_roughness", source.roughness);
    m->set_param("base_metallic", source.metallic);
    // One texture serves both roughness and metallic. The roughness texture is preferred, and the
    // metallic one is used only when there is none.
    const std::shared_ptr<engine::Texture2D> orm =
        source.roughness_texture != nullptr ? source.roughness_texture : source.metallic_texture;
    m->set_param("use_orm", orm != nullptr);
    if (orm != nullptr) m->set_param("orm_texture", orm);
    // A normal texture counts only if the source also has normal mapping switched on, so a
    // disabled one stays off in the shader.
    const bool use_normal = source.normal_enabled && source.normal_texture != nullptr;
    m->set_param("use_normal", use_normal);
    if (use_normal) m->set_param("normal_texture", source.normal_texture);
    m->cull_mode = source.cull_mode;
    return m;
}

// The accent made from one source material for one race and colour, shared
// by every body that asks for it: bodies of one model and team then draw as
// one instanced call instead of one call each. An accent is a pure function
// of its key (a source material keeps its id for its whole life), and a
// weak entry lets it go with the last body wearing it. Main thread only, as
// every scene-tree change.
template <class Make>
std::shared_ptr<engine::Material> shared_accent(bool crest, const engine::StandardMaterial& source,
                                                std::string_view race, const glm::vec3& color, Make make) {
    // The colour by its bits, so that any value (even NaN) keys one entry.
    using Key = std::tuple<bool, std::uint64_t, std::string, std::uint32_t, std::uint32_t, std::uint32_t>;
    static std::map<Key, std::weak_ptr<engine::Material>> accents;
    // Keys compare bit patterns, so 0.0 and -0.0 are different colours here and get separate
    // entries.
    auto bits = [](float f) {
        std::uint32_t b = 0;
        std::memcpy(&b, &f, sizeof b);
        return b;
    };
    const Key key{crest, source.resource_id(), std::string(race), bits(color.x), bits(color.y), bits(color.z)};
    // A miss inserts an empty slot, whose `lock` gives null and so leads to `make`. An expired
    // slot takes the same path and is refilled.
    auto& slot = accents[key];
    if (auto kept = slot.lock()) return kept;
    std::shared_ptr<engine::Material> made = make();
    slot = made;
    // Entries of bodies long gone are dropped now and then, so the map stays small.
    if (accents.size() > 256) {
        // `made` still holds the new material, so its own entry survives this sweep. Live entries
        // stay too, so the map can exceed 256 while that many accents are worn.
        for (auto it = accents.begin(); it != accents.end();) it = it->second.expired() ? accents.erase(it) : std::next(it);
    }
    return made;
}

}  // namespace

// The number is the shader's `accent_mode` parameter. The match is case-sensitive, and any other
// race id gives 0.
int UnitTeamAccents::accent_mode(std::string_view race_id) {
    if (race_id == "dwarf") return 1;
    if (race_id == "elf") return 2;
    if (race_id == "orc") return 3;
    if (race_id == "devil") return 4;
    return 0;
}

int UnitTeamAccents::apply(engine::Node3D* body, std::string_view race_id, const glm::vec3& team_color, bool is_hero) {
    // A null body returns before any metadata is written.
    if (body == nullptr) return 0;
    int replaced = 0;
    const std::string folder = "/assets/factions/" + std::string(race_id) + "/units/recruit/";
    for (engine::MeshInstance3D* mesh : UnitNodeQueries::all_mesh_instances(body)) {
        if (mesh->mesh() == nullptr) continue;
        for (std::size_t s = 0; s < mesh->surface_count(); ++s) {
            const std::shared_ptr<engine::Material> source = source_material(*mesh, s);
            const auto* standard = dynamic_cast<const engine::StandardMaterial*>(source.get());
            if (standard == nullptr) continue;
            const std::string name = lower(standard->resource_name);
            if (is_hero) {
                // For heroes the race plays no part in the choice: any surface whose material name
                // contains "crest" is recoloured, and the `continue` below keeps heroes out of the
                // cloth rule.
                if (name.find("crest") != std::string::npos) {
                    mesh->set_surface_override_material(
                        s, shared_accent(true, *standard, race_id, team_color,
                                         [&] { return crest_material(*standard, team_color); }));
                    ++replaced;
                }
                continue;
            }
            if (race_id != "devil" || standard->albedo_texture == nullptr) continue;
            if (name.find("devilteamcolor_cloth") == std::string::npos) continue;
            // Lower case and forward slashes let a path such as
            // `C:\Game\Assets\Factions\Devil\Units\Recruit\cloth.png` match. `folder` needs no
            // lowering, because only the race "devil" gets this far.
            if (normalized_path(standard->albedo_texture->path()).find(folder) == std::string::npos) continue;
            mesh->set_surface_override_material(
                s, shared_accent(false, *standard, race_id, team_color,
                                 [&] { return cloth_material(*standard, race_id, team_color); }));
            ++replaced;
        }
    }
    // The metadata is written even when nothing was replaced, so a count of 0 marks a body that
    // was processed but had no matching surface.
    body->set_meta("team_accent_contract", std::string(TEAM_ACCENT_CONTRACT));
    body->set_meta("team_accent_color", team_color);
    body->set_meta("team_accent_race", std::string(race_id));
    body->set_meta("team_accent_surface_count", static_cast<std::int64_t>(replaced));
    return replaced;
}

}  // namespace qv
