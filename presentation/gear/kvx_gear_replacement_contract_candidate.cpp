/*
 * Mounts one resolved gear scene per slot on that slot's own bone socket, replacing what was
 * there, and resolves slots from a manifest. What is mounted is recorded only in metadata on the
 * nodes: replace_resolved_slot writes the tags, and clearing, counting and the mount audit find
 * pieces by them. A replacement gets the socket first, then clears the slot, tags and places the
 * piece, and lastly handles the devil's wing and leg segments. The resolving functions are static
 * and touch no nodes; their items are what the mounting step takes.
 */
#include "presentation/gear/kvx_gear_replacement_contract_candidate.hpp"

#include <algorithm>
#include <functional>

#include "core/text_format.hpp"
#include "engine/scene/scene_tree.hpp"
#include "presentation/gear/production_character_contract.hpp"

namespace qv {

namespace {

using engine::BoneAttachment3D;
using engine::Node3D;
using engine::Skeleton3D;
using Contract = KvxGearReplacementContractCandidate;

// `slot` is the runtime name and `manifest_slot` the name used in asset records; they differ for
// helmet, which is "helm" there. `t0_state` says whether tier 0 shows a model or nothing.
struct SlotRule {
    const char* slot;
    const char* manifest_slot;
    const char* bone;
    const char* t0_state;
};

// At tier 0 a weapon still needs an asset, while armor resolves to an absent item without one. The
// bone names must match the skeleton exactly, as there is no fallback bone.
constexpr SlotRule SLOT_RULES[] = {
    {"weapon", "weapon", "socket_weapon_r", "equipped"},
    {"shield", "shield", "socket_shield_forearm_l", "equipped"},
    {"helmet", "helm", "socket_helmet", "equipped"},
    {"armor", "armor", "socket_chest", "absent"},
    {"wings", "wings", "socket_wings", "absent"},
};

// The result points into the constant table, so it may be kept. Null means an unknown slot, and
// callers have to test for it.
const SlotRule* rule_of(std::string_view slot) {
    for (const SlotRule& s : SLOT_RULES) {
        if (slot == s.slot) return &s;
    }
    return nullptr;
}

// substr stops at the end of `s`, so a name shorter than the prefix compares unequal instead of
// being read past its end.
bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

Json failure(std::string_view slot, std::string error) {
    return Json{{"ok", false}, {"slot", std::string(slot)}, {"error", std::move(error)}};
}

// Both tags are needed. Sockets carry the contract id too, but name their slot under another key,
// so clearing a slot frees its pieces and leaves the socket in place.
bool is_contract_piece(const Node3D* n, std::string_view slot) {
    return n->meta_string("kvx_gear_replacement_contract_id") == Contract::CONTRACT_ID &&
           n->meta_string("kvx_gear_replacement_contract_slot") == slot;
}

// Nodes below `root` (or from `root` itself) that `take` accepts; a taken node
// is not searched further.
std::vector<Node3D*> collect(Node3D* root, bool include_root, const std::function<bool(const Node3D*)>& take) {
    // The list is complete before callers act on it, so they can free or move nodes without
    // disturbing the walk. As a taken node isn't entered, no list holds both a node and one of its
    // descendants, which would otherwise be freed twice.
    std::vector<Node3D*> out;
    std::function<void(Node3D*)> walk = [&](Node3D* n) {
        if (take(n)) {
            out.push_back(n);
            return;
        }
        for (Node3D* c : n->children()) walk(c);
    };
    if (include_root) {
        walk(root);
    } else {
        for (Node3D* c : root->children()) walk(c);
    }
    return out;
}

void free_nodes(const std::vector<Node3D*>& nodes) {
    for (Node3D* n : nodes) {
        // Freeing goes through the owning tree, so a node without one is passed over.
        if (n->tree() != nullptr) n->tree()->free_node(n);
    }
}

// Reals lose their fraction here: 2.7 reads as 2. The authored gear runtime rounds its tiers
// instead.
int int_field(const Json& item, const char* key, int fallback) {
    const auto it = item.find(key);
    return it != item.end() && it->is_number() ? it->get<int>() : fallback;
}

std::string string_field(const Json& item, const char* key) {
    const auto it = item.find(key);
    return it != item.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Carries "valid": false, which replace_resolved_slot refuses, so a failed resolve can't reach the
// scene.
Json invalid_item(std::string_view slot, int tier, std::string error) {
    return Json{{"valid", false}, {"state", "invalid"}, {"slot", std::string(slot)}, {"tier", tier},
                {"error", std::move(error)}};
}

// A socket bound to `bone`: the skeleton's child of that name when it is a bone
// attachment, else a new one.
BoneAttachment3D* bound_socket(Skeleton3D* skeleton, const std::string& name, const std::string& bone) {
    // The cast gives null both for no child and for a child of another type, so either leads to a
    // new socket. An existing one is rebound to `bone`, whereas exact_socket_attachment refuses a
    // socket on a different bone.
    auto* socket = dynamic_cast<BoneAttachment3D*>(skeleton->get_child_by_name(name));
    if (socket == nullptr) {
        socket = skeleton->tree()->create<BoneAttachment3D>(name, bone);
        skeleton->add_child(socket);
    }
    socket->set_bone_name(bone);
    socket->update_pose();
    return socket;
}

}  // namespace

std::vector<std::string> KvxGearReplacementContractCandidate::known_slots() {
    std::vector<std::string> out;
    for (const SlotRule& s : SLOT_RULES) out.emplace_back(s.slot);
    return out;
}

// An unknown slot gives an empty object, so check for that before reading a key.
Json KvxGearReplacementContractCandidate::spec_for_slot(std::string_view slot) {
    const SlotRule* s = rule_of(slot);
    if (s == nullptr) return Json::object();
    return Json{{"manifest_slot", s->manifest_slot}, {"exact_socket_bone", s->bone}, {"t0_state", s->t0_state}};
}

// The same pose for each known slot, and the one replace_resolved_slot applies when no race is
// given. Change both places together.
Json KvxGearReplacementContractCandidate::mount_pose_for_slot(std::string_view slot) {
    if (rule_of(slot) == nullptr) return Json::object();
    return Json{{"position", {0.0, 0.0, 0.0}}, {"rotation_degrees", {90.0, 0.0, 0.0}}, {"uniform_scale", 1.0}};
}

std::vector<std::string> KvxGearReplacementContractCandidate::expected_socket_bones() {
    std::vector<std::string> out;
    for (const SlotRule& s : SLOT_RULES) out.emplace_back(s.bone);
    return out;
}

// Segment names end in "_l" or "_r" where the bones use ".l" or ".r", hence a table. No key is a
// prefix of another, so the first prefix match in _mount_wing_segments is the only one possible.
const std::vector<std::pair<std::string, std::string>>& KvxGearReplacementContractCandidate::wing_segment_bones() {
    static const std::vector<std::pair<std::string, std::string>> table = {
        {"wing_root_l", "wing_root.l"}, {"wing_mid_l", "wing_mid.l"}, {"wing_tip_l", "wing_tip.l"},
        {"wing_root_r", "wing_root.r"}, {"wing_mid_r", "wing_mid.r"}, {"wing_tip_r", "wing_tip.r"}};
    return table;
}

BoneAttachment3D* KvxGearReplacementContractCandidate::exact_socket_attachment(Skeleton3D* skeleton,
                                                                               std::string_view slot) const {
    const SlotRule* s = rule_of(slot);
    if (skeleton == nullptr || s == nullptr || skeleton->tree() == nullptr) return nullptr;
    // Checked before anything is created, so a skeleton that lacks the bone gets no stray socket.
    if (skeleton->find_bone(s->bone) < 0) return nullptr;
    const std::string name = std::string(SOCKET_PREFIX) + s->slot;
    // A child that already has the socket's name must be an attachment on the right bone.
    // Otherwise the answer is null: rebinding it would move whatever else hangs there.
    if (Node3D* existing = skeleton->get_child_by_name(name)) {
        auto* socket = dynamic_cast<BoneAttachment3D*>(existing);
        if (socket == nullptr || socket->bone_name() != s->bone) return nullptr;
        socket->set_meta("kvx_gear_replacement_contract_id", CONTRACT_ID);
        return socket;
    }
    auto* socket = skeleton->tree()->create<BoneAttachment3D>(name, s->bone);
    socket->set_meta("kvx_gear_replacement_contract_id", CONTRACT_ID);
    socket->set_meta("kvx_gear_replacement_contract_socket_slot", s->slot);
    skeleton->add_child(socket);
    socket->update_pose();
    return socket;
}

// `piece` must be a fresh instance: one already tagged for this slot under `body` would be freed
// by the clearing step before it is mounted. After success the socket holds it; after a segment
// failure it has been freed, so the caller must not use the pointer again.
Json KvxGearReplacementContractCandidate::replace_resolved_slot(Node3D* body, Skeleton3D* skeleton, const Json& item,
                                                                Node3D* piece, std::string_view race,
                                                                const Json& fit_overrides) const {
    const std::string slot = string_field(item, "slot");
    if (body == nullptr || !item.is_object() || !item.value("valid", false)) {
        return failure(slot, "invalid body or unresolved slot");
    }
    const SlotRule* rule = rule_of(slot);
    if (rule == nullptr) return failure(slot, "unknown slot");
    const std::string state = string_field(item, "state");
    // An absent slot still clears the old gear, which is how a unit loses its wings when their
    // tier falls to 0. `piece` isn't looked at here.
    if (state == "absent") {
        const int cleared = clear_slot(body, slot);
        return Json{{"ok", true}, {"slot", slot}, {"state", "absent"}, {"cleared", cleared}, {"active", 0}};
    }
    if (state != "equipped" || piece == nullptr) return failure(slot, "equipped slot requires a direct gear scene");
    // Fetched before the slot is cleared, so a skeleton without the right socket keeps its present
    // gear when this fails.
    BoneAttachment3D* socket = exact_socket_attachment(skeleton, slot);
    if (socket == nullptr) {
        return failure(slot, TextFormat::printf("exact bone-attachment socket %s%s for bone %s is missing",
                                                SOCKET_PREFIX, rule->slot, rule->bone));
    }
    const int cleared = clear_slot(body, slot);
    if (piece->parent() != nullptr) piece->parent()->remove_child(piece);
    const int tier = int_field(item, "tier", -1);
    // A helmet of visual tier 5 becomes "KvxGear_helmet_t5".
    piece->set_name(TextFormat::printf("KvxGear_%s_t%d", rule->slot, tier));
    piece->set_meta("kvx_gear_replacement_contract_id", CONTRACT_ID);
    // clear_slot and active_slot_items find the piece by this tag and the contract id; without
    // them the next replacement would leave this piece on the body.
    piece->set_meta("kvx_gear_replacement_contract_slot", slot);
    piece->set_meta("kvx_gear_replacement_contract_tier", std::int64_t{tier});
    piece->set_meta("kvx_gear_replacement_contract_asset_path", string_field(item, "asset_path"));
    piece->set_meta("kvx_gear_replacement_contract_mount", "exact_bone_attachment_only");
    piece->set_meta("visual_slot", slot);
    // upgrade_tier is what the unit owns and style_tier what is shown: a weapon at gameplay tier
    // 12 drawn with the T10 model gets 12 and 10. Items from resolve_slot have no gameplay tier,
    // so both are then the same.
    piece->set_meta("upgrade_tier", std::int64_t{int_field(item, "gameplay_tier", tier)});
    piece->set_meta("style_tier", std::int64_t{tier});
    piece->set_meta("runtime_socket_name", socket->name());
    piece->set_meta("runtime_socket_bone_name", rule->bone);
    // With a race the fit for that race, slot and visual tier sets the whole transform, overrides
    // included. Without one the neutral mount pose is used and no fit tags are written.
    if (!race.empty()) {
        piece->set_transform(ProductionCharacterContract::equipment_mount_transform(race, slot, fit_overrides, tier));
        piece->set_meta("production_equipment_fit_race", std::string(race));
        piece->set_meta("production_equipment_fit_visual_tier", std::int64_t{tier});
        piece->set_meta("production_equipment_fit_revision", ProductionCharacterContract::fit_revision());
    } else {
        piece->set_position(glm::vec3(0.0f));
        piece->set_rotation_degrees(glm::vec3(90.0f, 0.0f, 0.0f));
        piece->set_scale(glm::vec3(1.0f));
    }
    // Attached before the segment steps, so that on their failure clear_slot can find the piece
    // below the body and remove it.
    socket->add_child(piece);
    if (race == "devil" && slot == "wings") {
        const Json outcome = _mount_wing_segments(piece, skeleton, race, tier, fit_overrides);
        if (!outcome.value("ok", false)) {
            // Also removes the segments that had already moved to their own sockets, so a
            // half-mounted wing set doesn't stay behind.
            clear_slot(body, slot);
            return outcome;
        }
    }
    if (race == "devil" && slot == "armor") {
        const Json outcome = _hide_leg_segments(piece);
        if (!outcome.value("ok", false)) {
            clear_slot(body, slot);
            return outcome;
        }
    }
    // Counted from the scene after mounting. Segments moved to wing bones lack the piece tags, so
    // a devil wing set counts as one item.
    const auto active = static_cast<std::int64_t>(active_slot_items(body, slot).size());
    return Json{{"ok", true},       {"slot", slot},       {"state", "equipped"},
                {"cleared", cleared}, {"active", active}, {"socket", rule->bone}};
}

// Spreads the wing set over its bones so that each part follows its own joint. The emptied piece
// stays on the wings socket and goes on standing for the slot.
Json KvxGearReplacementContractCandidate::_mount_wing_segments(Node3D* piece, Skeleton3D* skeleton,
                                                               std::string_view race, int visual_tier,
                                                               const Json& fit_overrides) const {
    const auto segments = collect(piece, false, [](const Node3D* n) { return starts_with(n->name(), WING_SEGMENT_PREFIX); });
    if (segments.empty()) return failure("wings", "Devil wing armor has no bone segments");
    // The same fit the piece itself received. Segments leave the piece and no longer inherit its
    // transform, so each has to be given it directly.
    const engine::Transform3D mount =
        ProductionCharacterContract::equipment_mount_transform(race, "wings", fit_overrides, visual_tier);
    Json bones = Json::array();
    for (Node3D* segment : segments) {
        const std::pair<std::string, std::string>* target = nullptr;
        for (const auto& row : wing_segment_bones()) {
            // A prefix test, so a suffix after the bone key is accepted: the segment prefix
            // followed by "wing_mid_l_001" still goes to bone "wing_mid.l".
            if (starts_with(segment->name(), std::string(WING_SEGMENT_PREFIX) + row.first)) {
                target = &row;
                break;
            }
        }
        if (target == nullptr || skeleton->find_bone(target->second) < 0) {
            // Segments handled earlier in the loop have already moved; the caller's clear_slot
            // takes them away.
            return failure("wings", TextFormat::printf("invalid Devil wing armor target %s", segment->name().c_str()));
        }
        BoneAttachment3D* socket = bound_socket(skeleton, SEGMENT_SOCKET_PREFIX + target->first, target->second);
        if (segment->parent() != nullptr) segment->parent()->remove_child(segment);
        socket->add_child(segment);
        segment->set_transform(mount);
        // Once moved, the segment is no longer under the piece, and this tag is the only way
        // clear_slot can find it.
        segment->set_meta("kvx_segmented_equipment_slot", "wings");
        segment->set_meta("kvx_wing_armor_target_bone", target->second);
        bones.push_back(target->second);
    }
    return Json{{"ok", true}, {"slot", "wings"}, {"segments", bones.size()}, {"bones", bones}};
}

Json KvxGearReplacementContractCandidate::_hide_leg_segments(Node3D* piece) {
    const auto segments = collect(piece, false, [](const Node3D* n) { return starts_with(n->name(), LEG_SEGMENT_PREFIX); });
    const int count = static_cast<int>(segments.size());
    // Checked before any segment is touched, so a set with too few or too many legs fails
    // unchanged.
    if (count != DEVIL_LEG_SEGMENTS) {
        return failure("armor", TextFormat::printf("Devil complete armor set requires %d leg segments, found %d",
                                                   DEVIL_LEG_SEGMENTS, count));
    }
    for (Node3D* segment : segments) {
        // Hidden, not freed: the legs stay under the piece and leave with it. That is why the
        // result reports 0 shown segments beside the hidden count.
        segment->set_visible(false);
        segment->set_meta("kvx_segmented_equipment_slot", "armor");
        segment->set_meta("kvx_armor_segment_status", "hidden_pending_rebuild");
    }
    piece->set_meta("kvx_armor_leg_segments_status", "hidden_pending_rebuild");
    piece->set_meta("kvx_armor_hidden_leg_segments", std::int64_t{count});
    return Json{{"ok", true}, {"slot", "armor"}, {"segments", 0}, {"hidden_segments", count},
                {"status", "hidden_pending_rebuild"}};
}

int KvxGearReplacementContractCandidate::clear_slot(Node3D* body, std::string_view slot) const {
    if (body == nullptr) return 0;
    const auto pieces = collect(body, true, [&](const Node3D* n) { return is_contract_piece(n, slot); });
    free_nodes(pieces);
    // Searched only after the pieces are gone, so armor legs still under their piece aren't listed
    // a second time; what remains are wing segments on bone sockets. Those sockets stay for
    // bound_socket to reuse.
    const auto segments = collect(body, false, [&](const Node3D* n) {
        return n->meta_string("kvx_segmented_equipment_slot") == slot;
    });
    free_nodes(segments);
    // Counts pieces, not segments: clearing a devil wing set with six moved segments returns 1.
    return static_cast<int>(pieces.size());
}

std::vector<Node3D*> KvxGearReplacementContractCandidate::active_slot_items(Node3D* body, std::string_view slot) const {
    if (body == nullptr) return {};
    return collect(body, true, [&](const Node3D* n) { return is_contract_piece(n, slot); });
}

bool KvxGearReplacementContractCandidate::is_exact_contract_mount(const Node3D* piece) {
    if (piece == nullptr) return false;
    const SlotRule* rule = rule_of(piece->meta_string("kvx_gear_replacement_contract_slot"));
    if (rule == nullptr) return false;
    // Only the direct parent counts, so a piece with an extra node between it and its socket is
    // not an exact mount. A piece without a parent gives null here and fails as well.
    const auto* socket = dynamic_cast<const BoneAttachment3D*>(piece->parent());
    return socket != nullptr && socket->name() == std::string(SOCKET_PREFIX) + rule->slot &&
           socket->bone_name() == rule->bone && piece->meta_string("kvx_gear_replacement_contract_id") == CONTRACT_ID;
}

std::vector<std::string> KvxGearReplacementContractCandidate::mount_path_violations(const Node3D* body) {
    if (body == nullptr) return {"missing body"};
    std::vector<std::string> out;
    std::function<void(const Node3D*)> walk = [&](const Node3D* n) {
        // The tests form one chain, so a node adds at most one entry, with embedded gear taking
        // precedence. Children are walked in each case, including those below a reported node.
        if (n->meta_bool("embedded_upgrade_gear")) {
            out.push_back("embedded_upgrade_gear:" + n->name());
        } else if (n->has_meta("kvx_gear_replacement_contract_slot") && !is_exact_contract_mount(n)) {
            out.push_back("non_exact_contract_mount:" + n->name());
        } else if (const auto* a = dynamic_cast<const BoneAttachment3D*>(n)) {
            std::string bone = a->bone_name();
            // Lower-casing makes the test catch "HandSlot" as well as "handslot". The unsigned
            // char parameter matters, since std::tolower is undefined for negative char values.
            std::transform(bone.begin(), bone.end(), bone.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            if (bone.find("handslot") != std::string::npos) out.push_back("handslot_attachment:" + n->name());
        }
        for (const Node3D* c : n->children()) walk(c);
    };
    walk(body);
    return out;
}

Json KvxGearReplacementContractCandidate::resolve_slot(const Json& manifest, std::string_view faction,
                                                       std::string_view slot, int tier) {
    const SlotRule* rule = rule_of(slot);
    if (rule == nullptr) return invalid_item(slot, tier, "unknown runtime gear slot");
    if (faction.empty()) return invalid_item(slot, tier, "faction id is required");
    if (tier < 0) return invalid_item(slot, tier, "negative gear tiers are invalid");
    // The string_view makes this compare text; two char pointers would be compared by address. The
    // other three slots go on and need a tier 0 asset.
    if (tier == 0 && std::string_view(rule->t0_state) == "absent") {
        return Json{{"valid", true}, {"state", "absent"}, {"slot", rule->slot}, {"tier", tier},
                    {"exact_socket_bone", rule->bone}, {"asset_path", ""}};
    }
    // A local copy that has to outlive `matches`, whose pointers refer to its elements.
    Json assets = Json::array();
    if (manifest.is_object() && manifest.contains("factions") && manifest["factions"].is_array()) {
        for (const Json& f : manifest["factions"]) {
            // The first entry with this faction name decides, even when it has no asset list;
            // later entries of the same name aren't read. An entry without the field compares as
            // null and is passed over.
            if (f.is_object() && f.value("faction", Json()) == faction) {
                if (f.contains("assets") && f["assets"].is_array()) assets = f["assets"];
                break;
            }
        }
    }
    std::vector<const Json*> matches;
    for (const Json& a : assets) {
        if (!a.is_object()) continue;
        // -1 stands for "no tier" and can't match, as negative requests were turned away above.
        const int t = a.contains("tier") && a["tier"].is_number() ? a["tier"].get<int>() : -1;
        if (a.value("slot", Json()) == rule->manifest_slot && t == tier) matches.push_back(&a);
    }
    if (matches.size() != 1) {
        return invalid_item(slot, tier, TextFormat::printf("expected exactly one %s tier %d asset for %s, found %d",
                                                           rule->manifest_slot, tier, std::string(faction).c_str(),
                                                           static_cast<int>(matches.size())));
    }
    const Json& asset = *matches.front();
    // An asset has to declare that it replaces the tier before it, because mounting frees the old
    // piece and never stacks the two.
    if (string_field(asset, "replacement_semantics") != "replace_previous_tier") {
        return invalid_item(slot, tier, "selected asset does not declare replace_previous_tier");
    }
    std::string path = string_field(asset, "path");
    // Trims blanks and unifies the separators: " art\gear\helm.glb " becomes "art/gear/helm.glb".
    // The packaged scheme is then put in front unless the path already has it, so it isn't
    // doubled.
    const auto first = path.find_first_not_of(" \t\r\n");
    const auto last = path.find_last_not_of(" \t\r\n");
    path = first == std::string::npos ? std::string() : path.substr(first, last - first + 1);
    std::replace(path.begin(), path.end(), '\\', '/');
    if (path.empty()) return invalid_item(slot, tier, "selected asset has no path");
    if (!starts_with(path, PACKAGED_SCHEME)) path = PACKAGED_SCHEME + path;
    return Json{{"valid", true},
                {"state", "equipped"},
                {"slot", rule->slot},
                {"tier", tier},
                {"manifest_slot", rule->manifest_slot},
                {"exact_socket_bone", rule->bone},
                {"asset_id", string_field(asset, "asset_id")},
                {"asset_path", path},
                {"asset", asset}};
}

Json KvxGearReplacementContractCandidate::resolve_loadout(const Json& manifest, std::string_view faction,
                                                          const Json& tiers) {
    Json items = Json::object();
    Json errors = Json::array();
    for (const SlotRule& s : SLOT_RULES) {
        // Tiers are looked up by runtime slot name, so the helmet's is read from "helmet", not
        // "helm". An absent or non-numeric tier counts as 0.
        const int tier = tiers.is_object() ? int_field(tiers, s.slot, 0) : 0;
        Json item = resolve_slot(manifest, faction, s.slot, tier);
        if (!item.value("valid", false)) {
            const std::string error = string_field(item, "error");
            errors.push_back(error.empty() ? TextFormat::printf("%s failed to resolve", s.slot) : error);
        }
        // Failed slots are stored too, with state "invalid", so `items` has an entry for each slot
        // whatever the outcome; test "valid" before mounting from it.
        items[s.slot] = std::move(item);
    }
    const bool valid = errors.empty();
    return Json{{"contract_id", CONTRACT_ID}, {"faction", std::string(faction)}, {"items", items},
                {"errors", errors}, {"valid", valid}};
}

}  // namespace qv
