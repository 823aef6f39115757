/*
 * Turns a unit's five equipment tiers into gear nodes mounted on its skeleton. apply_loadout reads
 * and indexes the registry once, resolves the five slots before it touches the scene, then
 * instantiates, mounts and trims slot by slot and ends with the grip pose. The resolver takes its
 * record lookup as a function, so a caller's own registry is scanned linearly while the live one
 * goes through the index. That index holds pointers into the stored registry, so the two must be
 * replaced together. The mounting itself is left to the replacement contract, whose metadata on
 * the piece the trim step reads afterwards.
 */
#include "presentation/gear/kvx_authored_gear_runtime.hpp"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "core/data_path.hpp"
#include "core/text_format.hpp"
#include "engine/base/log.hpp"
#include "engine/resource/material.hpp"
#include "engine/resource/primitive_mesh.hpp"
#include "engine/scene/mesh_instance3d.hpp"
#include "engine/scene/scene_tree.hpp"
#include "presentation/gear/production_equipment_approval.hpp"
#include "presentation/gear/production_grip_pose.hpp"

namespace qv {

namespace {

using engine::Node3D;
using Contract = KvxGearReplacementContractCandidate;

// The two limits work on different numbers: visual_max caps the tier used to look up a model,
// while gold_trim_tier is compared with the uncapped gameplay tier. Wings at gameplay tier 7
// therefore use the tier 5 model and still count as top tier, since 7 >= 5.
struct RuntimeSlot {
    const char* slot;
    const char* tier_key;  // key read from flat_tiers
    int visual_max;
    int gold_trim_tier;
};

// The slot names must be ones the replacement contract knows, because _resolve reads the socket
// bone and manifest slot from its rule without a check. The tier key may differ from the slot:
// "helmet" reads its tier from "helm".
constexpr RuntimeSlot RUNTIME_SLOTS[] = {
    {"weapon", "weapon", 10, 10}, {"shield", "shield", 10, 10}, {"helmet", "helm", 10, 10},
    {"armor", "armor", 10, 10},   {"wings", "wings", 5, 5},
};

// Tiers may come back from stored documents as reals; anything else counts as 0.
int whole_tier(const Json& tiers, const char* key) {
    if (!tiers.is_object()) return 0;
    const auto it = tiers.find(key);
    if (it == tiers.end() || !it->is_number()) return 0;
    // lround rounds to the nearest whole tier, halves away from zero: 2.4 gives 2 and 2.5 gives 3.
    if (it->is_number_float()) return static_cast<int>(std::lround(it->get<double>()));
    return it->get<int>();
}

// Unlike whole_tier, a record without a numeric tier is rejected instead of read as 0, so it can't
// pass for a published T0 model. On false, *tier keeps its old value.
bool record_tier(const Json& record, int* tier) {
    const auto it = record.find("tier");
    if (it == record.end() || !it->is_number()) return false;
    *tier = it->is_number_float() ? static_cast<int>(std::lround(it->get<double>())) : it->get<int>();
    return true;
}

// A field that is absent or not a string reads as empty; the resolver relies on this to treat a
// record without a usable "live" path as unpublished.
std::string text_of(const Json& record, const char* key) {
    const auto it = record.find(key);
    return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Whether a record's text field equals `want`, without copying the field.
bool text_is(const Json& record, const char* key, const std::string& want) {
    const auto it = record.find(key);
    return it != record.end() && it->is_string() && it->get_ref<const std::string&>() == want;
}

bool has_descendant_matching(const Node3D* piece, std::string_view pattern) {
    return piece->find_child(pattern, true) != nullptr;
}

// Accepts both path forms. A path shorter than the scheme simply doesn't match and comes back
// unchanged.
std::string strip_scheme(const std::string& path) {
    const std::string scheme = Contract::PACKAGED_SCHEME;
    return path.compare(0, scheme.size(), scheme) == 0 ? path.substr(scheme.size()) : path;
}

// One box, built on first use and shared by the bars of every frame; a bar gets its shape from its
// node's scale alone.
const std::shared_ptr<engine::Mesh>& gold_bar_mesh() {
    static const std::shared_ptr<engine::Mesh> mesh = engine::PrimitiveMesh::box(glm::vec3(1.0f));
    return mesh;
}

// Shared by all gold frames in the process, so changing it through one bar would recolour the
// others too.
const std::shared_ptr<engine::StandardMaterial>& gold_material() {
    static const std::shared_ptr<engine::StandardMaterial> material = [] {
        auto m = std::make_shared<engine::StandardMaterial>();
        m->albedo_color = glm::vec4(1.0f, 0.68f, 0.12f, 1.0f);
        m->metallic = 0.88f;
        m->roughness = 0.24f;
        m->emission_enabled = true;
        m->emission = glm::vec3(0.68f, 0.3f, 0.035f);
        m->emission_energy_multiplier = 0.24f;
        return m;
    }();
    return material;
}

}  // namespace

// A private cache is made only when none is passed in; a passed cache is borrowed and must outlive
// this object. _own_cache is declared before _cache, so it already exists when _cache takes its
// pointer.
KvxAuthoredGearRuntime::KvxAuthoredGearRuntime(engine::GltfCache* cache, std::string registry_path)
    : _own_cache(cache == nullptr ? std::make_unique<engine::GltfCache>() : nullptr),
      _cache(cache != nullptr ? cache : _own_cache.get()),
      _registry_path(registry_path.empty() ? DataPath::resolve(REGISTRY_PATH) : std::move(registry_path)) {}

const Json& KvxAuthoredGearRuntime::live_registry() {
    if (_registry_read) return _registry;
    // Set before the file is opened, so a failed read is logged once and leaves {} for the life of
    // this object; later calls don't try again.
    _registry_read = true;
    _registry = Json::object();
    std::ifstream in(_registry_path, std::ios::binary);
    if (!in) {
        engine::Log::error(TextFormat::printf("Missing production authored gear registry: %s", _registry_path.c_str()));
        return _registry;
    }
    std::ostringstream text;
    text << in.rdbuf();
    const std::optional<Json> parsed = JsonText::parse(text.str());
    if (!parsed || !parsed->is_object()) {
        engine::Log::error(TextFormat::printf("Invalid production authored gear registry: %s", _registry_path.c_str()));
        return _registry;
    }
    // The registry has to say "candidate_only": false outright. When the field is absent or not a
    // boolean it counts as true and the registry is refused.
    const auto candidate = parsed->find("candidate_only");
    const bool candidate_only = candidate == parsed->end() || !candidate->is_boolean() || candidate->get<bool>();
    if (text_of(*parsed, "status") != REGISTRY_STATUS || candidate_only) {
        engine::Log::error("Authored gear registry is not a production lane");
        return _registry;
    }
    // Copy first, index second: the index stores addresses of records inside _registry, and
    // addresses taken from `parsed` would dangle once this function returns.
    _registry = *parsed;
    _index_registry();
    return _registry;
}

void KvxAuthoredGearRuntime::_index_registry() {
    _gear_index.clear();
    const auto found = _registry.find("gear");
    if (found == _registry.end() || !found->is_array()) return;
    for (const Json& record : *found) {
        int tier = 0;
        // These skips mirror the filter in resolve_loadout's scan, so both lookups yield the same
        // matches for the same registry. Keep them in step.
        if (!record.is_object() || !record_tier(record, &tier)) continue;
        const auto faction = record.find("faction");
        const auto slot = record.find("slot");
        if (faction == record.end() || !faction->is_string() || slot == record.end() || !slot->is_string()) continue;
        // Records with the same faction, slot and tier pile up under one key instead of
        // overwriting each other; that is how the resolver can see a duplicate and report it.
        _gear_index[{faction->get<std::string>(), slot->get<std::string>(), tier}].push_back(&record);
    }
}

engine::Skeleton3D* KvxAuthoredGearRuntime::find_skeleton(Node3D* body) {
    if (body == nullptr) return nullptr;
    if (auto* s = dynamic_cast<engine::Skeleton3D*>(body)) return s;
    return body->find_first_child_of_type<engine::Skeleton3D>();
}

std::string KvxAuthoredGearRuntime::_file_path(const std::string& packaged_path) const {
    return _cache->resolve(strip_scheme(packaged_path));
}

bool KvxAuthoredGearRuntime::asset_exists(const std::string& packaged_path) const {
    const std::string bare = strip_scheme(packaged_path);
    // A registry path that leaves the package or is not a model counts as missing and is never opened.
    if (!DataPath::confined(bare, ".glb")) return false;
    // A model the cache has already imported is a loadable resource: no file look-up.
    if (!bare.empty() && _cache->contains(bare) && _cache->load(bare).ok()) return true;
    // The error_code overload makes a failed look-up answer false instead of throwing.
    std::error_code ec;
    return !bare.empty() && std::filesystem::is_regular_file(_file_path(packaged_path), ec);
}

// A path that asset_exists refuses returns null before the cache is asked to import it; the log
// line below is for a file that exists but doesn't import.
Node3D* KvxAuthoredGearRuntime::instantiate_exact_asset(const std::string& packaged_path, engine::SceneTree& tree) {
    if (!asset_exists(packaged_path)) return nullptr;
    engine::GltfError error = engine::GltfError::none;
    Node3D* root = _cache->instantiate(strip_scheme(packaged_path), tree, &error);
    if (root == nullptr) {
        engine::Log::error(TextFormat::printf("Published gear scene is not an importable model: %s (%s)",
                                              packaged_path.c_str(), engine::gltf_error_id(error)));
    }
    return root;
}

Json KvxAuthoredGearRuntime::resolve_loadout(const Json& registry, std::string_view faction, const Json& flat_tiers,
                                             const AssetExists& asset_exists) {
    // Static so that `gear` can refer to it without a copy. With no usable "gear" array each
    // lookup finds 0 records, which turns into an error for the slots that need a model.
    static const Json NO_GEAR = Json::array();
    const auto found = registry.is_object() ? registry.find("gear") : registry.end();
    const Json& gear = registry.is_object() && found != registry.end() && found->is_array() ? *found : NO_GEAR;
    // The matches point into the caller's registry, which stays alive for the whole call; _resolve
    // copies what it keeps.
    const auto scan = [&gear](const std::string& race, const std::string& manifest_slot, int v) {
        std::vector<const Json*> matches;
        for (const Json& record : gear) {
            int tier = 0;
            if (!record.is_object() || !record_tier(record, &tier)) continue;
            if (tier == v && text_is(record, "faction", race) && text_is(record, "slot", manifest_slot)) {
                matches.push_back(&record);
            }
        }
        return matches;
    };
    return _resolve(scan, faction, flat_tiers, asset_exists);
}

// Handles all five slots even after an error, so the caller gets the full list of problems at
// once. A slot that fails adds an error and no item, hence "valid" also means that each slot has
// an item.
Json KvxAuthoredGearRuntime::_resolve(const GearMatches& matches_of, std::string_view faction, const Json& flat_tiers,
                                      const AssetExists& asset_exists) {
    const std::string race(faction);
    Json items = Json::object();
    Json errors = Json::array();
    for (const RuntimeSlot& s : RUNTIME_SLOTS) {
        const Json rule = Contract::spec_for_slot(s.slot);
        const std::string bone = rule["exact_socket_bone"].get<std::string>();
        const std::string manifest_slot = rule["manifest_slot"].get<std::string>();
        const int g = whole_tier(flat_tiers, s.tier_key);
        if (g < 0) {
            errors.push_back(TextFormat::printf("%s tier cannot be negative", s.slot));
            continue;
        }
        // Example: weapon tier 12 gives g = 12 and v = 10, so the T10 record is looked up and the
        // item carries "tier" 10 and "gameplay_tier" 12.
        const int v = std::min(g, s.visual_max);
        // Also the base of the equipped item below, which overwrites the state and path and keeps
        // the tiers and bone.
        const Json absent = {{"valid", true}, {"state", "absent"},         {"slot", s.slot},
                             {"tier", v},     {"gameplay_tier", g},        {"exact_socket_bone", bone},
                             {"asset_path", ""}};
        // Asked before the registry: a tier that isn't released becomes a valid absent item, not
        // an error, and needs no record. Its "tier" drops to 0 while "gameplay_tier" still tells
        // what the unit owns.
        if (!ProductionEquipmentApproval::loads_in_gallery_and_match(s.slot, race, v)) {
            Json item = absent;
            item["tier"] = 0;
            item["visual_approval_status"] = ProductionEquipmentApproval::status_for(race, s.slot, v);
            items[s.slot] = std::move(item);
            continue;
        }
        // By the contract's rules only armor and wings may be bare at tier 0; weapon, shield and
        // helmet go on and need a published T0 record.
        if (g == 0 && rule["t0_state"] == "absent") {
            items[s.slot] = absent;
            continue;
        }
        const std::vector<const Json*> matches = matches_of(race, manifest_slot, v);
        // None and several are both errors, because picking one of two duplicates would make the
        // look depend on registry order.
        if (matches.size() != 1) {
            errors.push_back(TextFormat::printf("expected one published %s visual T%d for gameplay T%d in %s; found %d",
                                                s.slot, v, g, race.c_str(), static_cast<int>(matches.size())));
            continue;
        }
        const Json& record = *matches.front();
        const std::string live = text_of(record, "live");
        const std::string path = std::string(Contract::PACKAGED_SCHEME) + live;
        // An empty AssetExists counts as "no file"; calling an empty std::function would throw.
        if (live.empty() || !asset_exists || !asset_exists(path)) {
            errors.push_back(TextFormat::printf("published %s visual T%d is missing: %s", s.slot, v, path.c_str()));
            continue;
        }
        Json item = absent;
        item["state"] = "equipped";
        item["manifest_slot"] = manifest_slot;
        item["asset_id"] = text_of(record, "asset_id");
        item["asset_path"] = path;
        item["asset"] = record;
        items[s.slot] = std::move(item);
    }
    const bool valid = errors.empty();
    return Json{{"valid", valid}, {"contract_id", LIVE_CONTRACT_ID}, {"items", items}, {"errors", errors}};
}

engine::Aabb KvxAuthoredGearRuntime::combined_local_mesh_aabb(const Node3D* piece) {
    bool any = false;
    engine::Aabb box;
    std::function<void(const Node3D*)> walk = [&](const Node3D* n) {
        for (const Node3D* c : n->children()) {
            const auto* mesh = dynamic_cast<const engine::MeshInstance3D*>(c);
            if (mesh != nullptr && mesh->mesh()) {
                // Only the node's own transform is applied, not those of nodes between it and the
                // piece: a mesh at x = 1 under a group at x = 5 is measured at x = 1.
                const engine::Aabb b = mesh->aabb().transformed(c->transform());
                // Two opposite corners per box are enough, since both boxes are aligned to the
                // same axes.
                box = any ? engine::Aabb::from_points({box.position, box.end(), b.position, b.end()}) : b;
                any = true;
            }
            walk(c);
        }
    };
    if (piece != nullptr) walk(piece);
    if (!any) return engine::Aabb{glm::vec3(-0.25f, -0.3f, -0.1f), glm::vec3(0.5f, 0.6f, 0.2f)};
    return box;
}

void KvxAuthoredGearRuntime::apply_max_tier_gold_trim(Node3D* piece, std::string_view slot, int gameplay_tier) {
    // Stays 0 for a slot name outside the table, which the next check turns into "no trim".
    int trim_tier = 0;
    for (const RuntimeSlot& s : RUNTIME_SLOTS) {
        if (slot == s.slot) trim_tier = s.gold_trim_tier;
    }
    if (piece == nullptr || trim_tier <= 0 || gameplay_tier < trim_tier) return;
    // Comes before the weapon and wings case, so devil weapons and wings are marked as trimmed.
    // The fit race is written when the piece is mounted, so this method has to run after the
    // mount.
    if (has_descendant_matching(piece, "devil_*") || piece->meta_string("production_equipment_fit_race") == "devil") {
        piece->set_meta("max_tier_gold_trim", true);
        piece->set_meta("max_tier_gold_trim_source", "blender_devil_authored_geometry");
        return;
    }
    if (slot == "weapon" || slot == "wings") {
        piece->set_meta("max_tier_gold_trim", false);
        piece->set_meta("max_tier_gold_trim_source", "no_procedural_frame");
        return;
    }
    if (has_descendant_matching(piece, "T10_*Gold*")) {
        piece->set_meta("max_tier_gold_trim", true);
        piece->set_meta("max_tier_gold_trim_source", "blender_equipment_v2");
        return;
    }
    engine::SceneTree* tree = piece->tree();
    if (tree == nullptr) return;
    // Measured before the frame is attached; otherwise the bars would count towards the size they
    // are derived from.
    const engine::Aabb b = combined_local_mesh_aabb(piece);
    const glm::vec3 c = b.position + b.size * 0.5f;
    // With the 0.5 x 0.6 x 0.2 fallback box: w = 0.34, h = 0.408, t = 0.0175 and f = 0.1 + 0.012 =
    // 0.112. The horizontal bars then sit at y = +-0.204 and the vertical ones at x = +-0.17, just
    // in front of the box. The minimums keep the frame visible on very small pieces.
    const float w = std::max(0.1f, 0.68f * b.size.x);
    const float h = std::max(0.12f, 0.68f * b.size.y);
    const float t = std::max(0.012f, 0.035f * std::min(b.size.x, b.size.y));
    const float d = 0.014f;
    const float f = b.end().z + 0.012f;
    const glm::vec3 scales[4] = {{w, t, d}, {w, t, d}, {t, h, d}, {t, h, d}};
    const glm::vec3 places[4] = {{c.x, c.y + h / 2, f}, {c.x, c.y - h / 2, f}, {c.x + w / 2, c.y, f},
                                 {c.x - w / 2, c.y, f}};
    // One mesh and one material: the renderer draws the four bars as one instanced call.
    Node3D* frame = tree->create<Node3D>(GOLD_TRIM_NODE);
    for (int i = 0; i < 4; ++i) {
        auto* bar = tree->create<engine::MeshInstance3D>(TextFormat::printf("GoldBar%d", i));
        bar->set_mesh(gold_bar_mesh());
        bar->set_material_override(gold_material());
        bar->set_position(places[i]);
        bar->set_scale(scales[i]);
        frame->add_child(bar);
    }
    frame->set_meta("max_tier_gold_trim", true);
    frame->set_meta("max_tier_gold_trim_slot", std::string(slot));
    piece->add_child(frame);
    piece->set_meta("max_tier_gold_trim", true);
    piece->set_meta("max_tier_gold_trim_source", "runtime_legacy_fallback");
}

Json KvxAuthoredGearRuntime::apply_loadout(Node3D* body, std::string_view faction, const Json& flat_tiers,
                                           const Json& fit_overrides) {
    if (body == nullptr || faction.empty() || body->tree() == nullptr) {
        return Json{{"ok", false}, {"error", "authored body and faction are required"}};
    }
    const Json& registry = live_registry();
    // live_registry answers {} for an absent, malformed or refused file alike; the exact cause is
    // in the log.
    if (registry.empty()) return Json{{"ok", false}, {"error", "published authored gear registry is unavailable"}};
    const std::string race(faction);
    engine::Skeleton3D* skeleton = find_skeleton(body);
    // A body without a skeleton is a success with no items, under its own contract id, so callers
    // can tell it from a dressed unit.
    if (skeleton == nullptr) {
        return Json{{"ok", true}, {"faction", race}, {"contract_id", STATIC_CONTRACT_ID}, {"items", Json::object()}};
    }
    const auto indexed = [this](const std::string& f, const std::string& slot, int tier) {
        const auto it = _gear_index.find(std::make_tuple(f, slot, tier));
        return it != _gear_index.end() ? it->second : std::vector<const Json*>{};
    };
    // Resolving everything first means that an unpublished model in one slot leaves the body as it
    // was.
    const Json loadout =
        _resolve(indexed, race, flat_tiers, [this](const std::string& path) { return asset_exists(path); });
    if (!loadout["valid"].get<bool>()) {
        std::string joined;
        for (const Json& e : loadout["errors"]) joined += (joined.empty() ? "" : "; ") + e.get<std::string>();
        return Json{{"ok", false}, {"error", joined}};
    }
    const Json& items = loadout["items"];
    engine::SceneTree& tree = *body->tree();
    // Slots are replaced one at a time with no rollback: if the helmet fails, the weapon and
    // shield mounted before it stay on the body.
    for (const RuntimeSlot& s : RUNTIME_SLOTS) {
        const Json& item = items[s.slot];
        Node3D* piece = nullptr;
        if (item["state"] == "equipped") {
            piece = instantiate_exact_asset(item["asset_path"].get<std::string>(), tree);
            if (piece == nullptr) {
                return Json{{"ok", false}, {"slot", s.slot}, {"error", "published asset could not instantiate"}};
            }
        }
        // The handle is taken before the call because the contract may free the piece when it
        // fails; afterwards the raw pointer can't be trusted, but the handle can still be looked
        // up.
        const engine::NodeHandle handle = piece != nullptr ? piece->handle() : engine::NodeHandle{};
        const Json outcome = _contract.replace_resolved_slot(body, skeleton, item, piece, race, fit_overrides);
        if (!outcome.value("ok", false)) {
            // A segment failure has already freed the piece with the slot.
            if (Node3D* left = tree.get(handle)) tree.free_node(left);
            const std::string error = outcome.value("error", std::string());
            return Json{{"ok", false}, {"slot", s.slot}, {"error", error.empty() ? "exact replacement failed" : error}};
        }
        if (piece != nullptr) apply_max_tier_gold_trim(piece, s.slot, item["gameplay_tier"].get<int>());
    }
    // Runs once the loop has finished, from the resolved states, so a weapon held back by the
    // release table counts as an empty hand.
    ProductionGripPose::apply_to(skeleton, race,
                                 Json{{"weapon", items["weapon"]["state"] == "equipped"},
                                      {"shield", items["shield"]["state"] == "equipped"}});
    return Json{{"ok", true},
                {"faction", race},
                {"contract_id", LIVE_CONTRACT_ID},
                {"items", items},
                {"visual_approval", ProductionEquipmentApproval::summary_for(race)}};
}

}  // namespace qv
