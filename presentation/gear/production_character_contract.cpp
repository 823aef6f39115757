/*
 * Turns a race, a gear slot and an optional tier into the transform that seats a gear piece, and
 * maps action names to animation clips. Built-in fits are copied and overlaid with a JSON file
 * into one cached table, which the lookups read unless the caller passes non-empty overrides. A
 * lookup yields position, rotation in degrees and scale, and transform_of turns these into a basis
 * and origin. The table cache and the revision cache must change together, because the revision is
 * a hash of the table's text.
 */
#include "presentation/gear/production_character_contract.hpp"

#include <cmath>
#include <fstream>
#include <optional>
#include <sstream>

#include "core/data_path.hpp"
#include "core/string_hash.hpp"

namespace qv {

namespace {

// The field names are the ones equipment_fit_for reads back, and the single factor is written
// three times because a fit stores its scale per axis.
Json fit_entry(const glm::dvec3& p, const glm::dvec3& r, double s) {
    return Json{{"position", {p.x, p.y, p.z}}, {"rotation", {r.x, r.y, r.z}}, {"scale", {s, s, s}}};
}

Json build_defaults() {
    Json table = Json::object();
    const glm::dvec3 zero(0.0, 0.0, 0.0);
    const Json weapon = fit_entry({-0.04, -0.005, -0.02}, {-140.0, 79.0, 48.0}, 0.82);
    for (const char* race : {"human", "dwarf", "elf", "orc"}) {
        // Armor and wings have no entry for these four races, so a lookup with nothing in the file
        // or overrides ends at the neutral fit: zero position, zero rotation, scale 1.
        table[race] = Json{{"weapon", weapon},
                           {"shield", fit_entry({0.04, 0.0, -0.035}, {121.0, -148.0, 44.0}, 0.38)},
                           {"helm", fit_entry(zero, zero, 0.18)}};
    }
    table["devil"] = Json{{"weapon", weapon},
                          {"shield", fit_entry({0.04, 0.0, -0.035}, {121.0, -148.0, 44.0}, 0.82)},
                          {"helm", fit_entry(zero, zero, 1.0)},
                          {"armor", fit_entry(zero, zero, 1.0)},
                          {"wings", fit_entry(zero, zero, 1.0)}};
    return table;
}

// The file laid over the built-in table key by key; entries replace whole.
Json merged_with_file(const std::string& path) {
    // Starts from a copy of the built-in table, not from the fits in force, so successive loads
    // never stack. A file that is missing, unparsable or not an object leaves the built-in fits as
    // they are.
    Json merged = ProductionCharacterContract::default_equipment_fits();
    std::ifstream in(path, std::ios::binary);
    if (!in) return merged;
    std::ostringstream text;
    text << in.rdbuf();
    const std::optional<Json> file = JsonText::parse(text.str());
    if (!file || !file->is_object()) return merged;
    for (const auto& [race, keys] : file->items()) {
        if (!keys.is_object()) continue;
        // Indexing a race the table lacks inserts a null, which has to become an object before
        // entries can be stored under it.
        if (!merged[race].is_object()) merged[race] = Json::object();
        for (const auto& [key, entry] : keys.items()) merged[race][key] = entry;
    }
    return merged;
}

std::optional<Json>& fits_cache() {
    static std::optional<Json> cache;
    return cache;
}

// The revision of the fits in `fits_cache`; emptied whenever they are replaced.
std::optional<std::string>& revision_cache() {
    static std::optional<std::string> cache;
    return cache;
}

const Json EMPTY_ENTRY = Json::object();

// Answers a reference into dict or to the shared empty object, so lookups can be chained without
// null checks. The caller must keep dict alive while using the result.
const Json& object_at(const Json& dict, const std::string& key) {
    if (!dict.is_object()) return EMPTY_ENTRY;
    const auto it = dict.find(key);
    return it != dict.end() && it->is_object() ? *it : EMPTY_ENTRY;
}

// A list of at least three numbers gives its first three; anything else the fallback.
glm::vec3 vec3_of(const Json& value, const glm::vec3& fallback) {
    if (!value.is_array() || value.size() < 3) return fallback;
    // One non-numeric component discards the whole vector, so a result never mixes read and
    // fallback axes.
    for (std::size_t i = 0; i < 3; ++i) {
        if (!value[i].is_number()) return fallback;
    }
    return {value[0].get<float>(), value[1].get<float>(), value[2].get<float>()};
}

// Non-empty overrides replace the merged table instead of being laid over it: a race they omit
// does not fall back to the fits file.
const Json& source_for(const Json& overrides) {
    const bool use_overrides = overrides.is_object() && !overrides.empty();
    return use_overrides ? overrides : ProductionCharacterContract::merged_fits();
}

std::string tier_key(std::string_view slot, int tier) {
    return std::string(slot) + "_t" + std::to_string(tier);
}

// The glm constructor takes columns, so the transpose lets the rotations below be written row by
// row as on paper.
glm::mat3 from_rows(const glm::vec3& r0, const glm::vec3& r1, const glm::vec3& r2) {
    return glm::transpose(glm::mat3(r0, r1, r2));
}

glm::mat3 rot_x(float a) {
    return from_rows({1, 0, 0}, {0, std::cos(a), -std::sin(a)}, {0, std::sin(a), std::cos(a)});
}
glm::mat3 rot_y(float a) {
    return from_rows({std::cos(a), 0, std::sin(a)}, {0, 1, 0}, {-std::sin(a), 0, std::cos(a)});
}
glm::mat3 rot_z(float a) {
    return from_rows({std::cos(a), -std::sin(a), 0}, {std::sin(a), std::cos(a), 0}, {0, 0, 1});
}

}  // namespace

const Json& ProductionCharacterContract::armed_clips() {
    static const Json clips = {{"idle", "Idle_Armed"},  {"walk", "Walking_Armed"},
                               {"run", "Running_Armed"}, {"guard", "Idle_Armed"},
                               {"block", "Block"},       {"attack_melee", "1H_Melee_Attack_Chop"},
                               {"hit", "Hit_A"},         {"death", "Death_A"}};
    return clips;
}

std::string ProductionCharacterContract::clip_for_semantic(std::string_view semantic) {
    const auto it = armed_clips().find(std::string(semantic));
    return it == armed_clips().end() ? std::string(semantic) : it->get<std::string>();
}

const Json& ProductionCharacterContract::default_equipment_fits() {
    static const Json table = build_defaults();
    return table;
}

// The packaged file is read on the first call only; if load_fits_from ran earlier, the cache is
// already filled and the packaged file is not read.
const Json& ProductionCharacterContract::merged_fits() {
    auto& cache = fits_cache();
    if (!cache) cache = merged_with_file(DataPath::resolve(FITS_PATH));
    return *cache;
}

// The revision must be dropped along with the table, or fit_revision would keep answering the hash
// of the old fits. References to entries inside the old table do not survive this call.
void ProductionCharacterContract::load_fits_from(const std::string& path) {
    fits_cache() = merged_with_file(path);
    revision_cache().reset();
}

EquipmentFit ProductionCharacterContract::equipment_fit_for(std::string_view race, std::string_view slot,
                                                            const Json& overrides, int visual_tier) {
    // The fit tables use the key "helm", so "helmet" is translated before both the plain and the
    // tiered lookup; helmet tier 3 is sought as "helm_t3".
    const std::string fit_slot = slot == "helmet" ? std::string("helm") : std::string(slot);
    const std::string race_id(race);
    const Json& defaults = object_at(object_at(default_equipment_fits(), race_id), fit_slot);
    const Json& race_source = object_at(source_for(overrides), race_id);
    const Json* chosen = &object_at(race_source, fit_slot);
    if (visual_tier >= 0) {
        const auto tier_entry = race_source.find(tier_key(fit_slot, visual_tier));
        // A tier entry replaces the slot entry whole; its gaps come from the defaults.
        if (tier_entry != race_source.end()) chosen = tier_entry->is_object() ? &*tier_entry : &EMPTY_ENTRY;
    }
    // Each field is settled on its own: the chosen entry first, then the built-in entry, then the
    // neutral value. An entry holding only a position therefore keeps the built-in rotation and
    // scale. A field that is present but malformed takes the neutral value, not the built-in one.
    const auto field = [&](const char* name, const glm::vec3& fallback) {
        if (chosen->contains(name)) return vec3_of((*chosen)[name], fallback);
        if (defaults.contains(name)) return vec3_of(defaults[name], fallback);
        return fallback;
    };
    EquipmentFit fit;
    fit.position = field("position", glm::vec3(0.0f));
    fit.rotation = field("rotation", glm::vec3(0.0f));
    fit.scale = field("scale", glm::vec3(1.0f));
    return fit;
}

engine::Transform3D ProductionCharacterContract::transform_of(const EquipmentFit& fit) {
    const glm::vec3 r = glm::radians(fit.rotation);
    const glm::mat3 e = rot_y(r.y) * rot_x(r.x) * rot_z(r.z);
    const glm::mat3 s = from_rows({fit.scale.x, 0, 0}, {0, fit.scale.y, 0}, {0, 0, fit.scale.z});
    engine::Transform3D t;
    // Read right to left: the piece is rotated, then scaled along the fixed axes, then turned a
    // quarter about X. Because scaling follows rotation, unequal factors can skew a rotated piece,
    // and swapping the factors would change existing fits. The origin is neither scaled nor
    // turned.
    t.basis = rot_x(glm::radians(90.0f)) * s * e;
    t.origin = fit.position;
    return t;
}

engine::Transform3D ProductionCharacterContract::equipment_mount_transform(std::string_view race,
                                                                           std::string_view slot,
                                                                           const Json& overrides, int visual_tier) {
    // The fit is a copy, so the weapon's extra turn never reaches the table; the built-in weapon z
    // of 48 degrees becomes -42 here on each call.
    EquipmentFit fit = equipment_fit_for(race, slot, overrides, visual_tier);
    // The weapon pieces are modelled a quarter turn off the hand's grip axis.
    if (slot == "weapon") fit.rotation.z -= 90.0f;
    return transform_of(fit);
}

engine::Transform3D ProductionCharacterContract::equipment_segment_mount_transform(
    std::string_view race, std::string_view slot, std::string_view segment_id, const Json& overrides,
    int visual_tier) {
    // Segments have their own keys, such as "wings_t2_" followed by the segment id, and do not
    // fall back to the slot's entry or the built-in table. A missing segment gets the neutral fit,
    // which still carries the quarter turn of transform_of.
    const Json& race_source = object_at(source_for(overrides), std::string(race));
    const Json& entry = object_at(race_source, tier_key(slot, visual_tier) + "_" + std::string(segment_id));
    EquipmentFit fit;
    fit.position = vec3_of(entry.value("position", Json()), glm::vec3(0.0f));
    fit.rotation = vec3_of(entry.value("rotation", Json()), glm::vec3(0.0f));
    fit.scale = vec3_of(entry.value("scale", Json()), glm::vec3(1.0f));
    return transform_of(fit);
}

std::string ProductionCharacterContract::fit_revision() {
    // The merged fits change only through `load_fits_from`, so the text is
    // hashed once per set of fits rather than for every mounted piece.
    auto& revision = revision_cache();
    // Hashing goes through merged_fits, so the first call may load the file. Overrides handed to
    // the mount functions are not reflected in this value.
    if (!revision) revision = std::to_string(StringHash::hash(JsonText::plain(merged_fits())));
    return *revision;
}

}  // namespace qv
