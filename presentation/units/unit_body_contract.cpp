/*
 * Decides which body nodes may stay under a unit root, detaches and frees the rest, and then
 * repairs the handles the root keeps to its body and animation nodes. Approval rests on a body's
 * metadata: its race, its model path, an optional hero id and a recorded source that must agree
 * with the path. Three kinds of memory keep repeated checks cheap: approvals per body, clean
 * checks per root, and signatures stored as root metadata. Each one compares the inputs of the
 * answer it stands for, so a new input to a check must also be added to its record. Cleanups
 * detach first, stamp the signature next and restore the handles last.
 */
#include "presentation/units/unit_body_contract.hpp"

#include <algorithm>
#include <cctype>
#include <optional>

#include "engine/anim/animation_player.hpp"
#include "engine/anim/skeleton3d.hpp"
#include "engine/render/label3d.hpp"
#include "engine/scene/mesh_instance3d.hpp"
#include "engine/scene/scene_tree.hpp"
#include "presentation/units/animation_state_tree.hpp"
#include "presentation/units/unit_context.hpp"
#include "presentation/units/unit_node_queries.hpp"
#include "sim/content/hero_catalog.hpp"

namespace qv {
namespace {

bool ends_with(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

bool starts_with(std::string_view s, std::string_view head) {
    return s.size() >= head.size() && s.substr(0, head.size()) == head;
}

bool contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string key_of(std::string_view key, std::string_view suffix) { return std::string(key) + std::string(suffix); }

// The three count metas of a signature, named once for the two signatures
// the per-snapshot checks read.
struct CountNames {
    std::string direct_child_count;
    std::string body_child_count;
    std::string body_instance_id;
    explicit CountNames(std::string_view key)
        : direct_child_count(key_of(key, "_direct_child_count")),
          body_child_count(key_of(key, "_body_child_count")),
          body_instance_id(key_of(key, "_body_instance_id")) {}
};

// The two common keys have their names built once, on first use. Any other key is built in the
// caller's scratch, so the returned reference is good only while that scratch lives and is not
// filled again.
const CountNames& count_names(std::string_view key, std::optional<CountNames>& scratch) {
    static const CountNames unapproved(UnitBodyContract::UNIT_UNAPPROVED_BODY_CLEAN_SIGNATURE_META);
    static const CountNames legacy(UnitBodyContract::UNIT_LEGACY_LOD_CLEAN_SIGNATURE_META);
    if (key == UnitBodyContract::UNIT_UNAPPROVED_BODY_CLEAN_SIGNATURE_META) return unapproved;
    if (key == UnitBodyContract::UNIT_LEGACY_LOD_CLEAN_SIGNATURE_META) return legacy;
    return scratch.emplace(key);
}

// Points into the node's own metadata instead of copying it, so use the result before writing that
// key again. Null stands for both an absent key and a value of another type.
const Json* json_meta(const engine::Node3D* node, const std::string& key) {
    const engine::MetaValue* v = node->meta(key);
    return v != nullptr ? std::get_if<Json>(v) : nullptr;
}

Json child_names(const engine::Node3D* node) {
    Json out = Json::array();
    for (const engine::Node3D* c : node->children()) out.push_back(c->name());
    return out;
}

// Records how many children each child has, in the order used by child_names. The cast keeps the
// values signed 64-bit, the type children_match reads back.
Json child_counts(const engine::Node3D* node) {
    Json out = Json::array();
    for (const engine::Node3D* c : node->children()) out.push_back(static_cast<std::int64_t>(c->child_count()));
    return out;
}

// Compares position by position, so reordered children count as a change. With names ["Body",
// "Ring"] and counts [2, 0], a Ring that gains one child fails at index 1. Changes further down
// that leave these counts alone are not noticed. A null node has zero children and matches only
// two empty arrays.
bool children_match(const engine::Node3D* node, const Json* names, const Json* counts) {
    const std::size_t n = node != nullptr ? node->child_count() : 0;
    if (names == nullptr || counts == nullptr || !names->is_array() || !counts->is_array()) return false;
    if (names->size() != n || counts->size() != n) return false;
    for (std::size_t i = 0; i < n; ++i) {
        const engine::Node3D* c = node->child(i);
        if (!(*names)[i].is_string() || (*names)[i].get<std::string>() != c->name()) return false;
        if (!(*counts)[i].is_number_integer() ||
            (*counts)[i].get<std::int64_t>() != static_cast<std::int64_t>(c->child_count())) {
            return false;
        }
    }
    return true;
}

// Path tests on the normalised form (backslashes as slashes, lower case),
// computed on the fly; `pattern` is given normalised.
char normalized_char(char c) {
    return c == '\\' ? '/' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool normalized_starts_with(std::string_view path, std::string_view pattern) {
    if (path.size() < pattern.size()) return false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (normalized_char(path[i]) != pattern[i]) return false;
    }
    return true;
}

bool normalized_ends_with(std::string_view path, std::string_view pattern) {
    if (path.size() < pattern.size()) return false;
    return normalized_starts_with(path.substr(path.size() - pattern.size()), pattern);
}

// Continues PACKAGED_DATA_ROOT, so it has no leading slash.
constexpr std::string_view HERO_BODY_FOLDER = "assets/heroes/";
// The leading slash makes "units" match as a whole folder name. Kept in lower case with forward
// slashes, because the normalised tests convert only the path and not the pattern.
constexpr std::string_view RECRUIT_BODY_TAIL = "/units/recruit/unit_body.glb";

bool hero_body_path(std::string_view path) {
    const std::string_view root = UnitBodyContract::PACKAGED_DATA_ROOT;
    // The root test has to come first: it proves the path is at least as long as the root, without
    // which substr could throw.
    return normalized_starts_with(path, root) && normalized_starts_with(path.substr(root.size()), HERO_BODY_FOLDER) &&
           normalized_ends_with(path, ".glb");
}

// The one place that maps a path to its source label; an empty result means the path belongs to
// neither kind. Heroes are tested first, so a path in the heroes folder that also ends in the
// recruit tail is labelled as a hero body.
std::string_view runtime_source_of(std::string_view path) {
    if (hero_body_path(path)) return UnitBodyContract::PROJECT_OWNED_HERO_BODY_RUNTIME_SOURCE;
    if (normalized_ends_with(path, RECRUIT_BODY_TAIL)) return UnitBodyContract::PROJECT_OWNED_UNIT_BODY_RUNTIME_SOURCE;
    return {};
}

// `path` is exactly the recruit body of `race_id` (see expected_peon_glb_path).
bool is_expected_peon_path(std::string_view path, std::string_view race_id) {
    constexpr std::string_view folder = "assets/factions/";
    const std::string_view root = UnitBodyContract::PACKAGED_DATA_ROOT;
    // Fixing the total length first lets the four parts below cover the path exactly, with no text
    // left over. For a three-letter race id the path must be 16 + 3 + 28 = 47 characters longer
    // than the root. The parts are compared with case, unlike the normalised tests above.
    if (path.size() != root.size() + folder.size() + race_id.size() + RECRUIT_BODY_TAIL.size()) return false;
    std::size_t at = 0;
    for (std::string_view part : {root, folder, race_id, RECRUIT_BODY_TAIL}) {
        if (path.substr(at, part.size()) != part) return false;
        at += part.size();
    }
    return true;
}

// Gathers matches without touching the tree, so the caller can detach them without disturbing this
// walk. A match is not entered, which keeps a node and its own descendant from both being listed.
void collect_legacy(engine::Node3D* node, std::vector<engine::Node3D*>& out) {
    for (engine::Node3D* c : node->children()) {
        if (UnitBodyContract::is_legacy_mobile_unit_lod_name(c->name())) {
            out.push_back(c);
        } else {
            collect_legacy(c, out);
        }
    }
}

}  // namespace

// ---- paths ------------------------------------------------------------------

std::string UnitBodyContract::normalized_path(std::string_view path) {
    std::string out(path);
    std::replace(out.begin(), out.end(), '\\', '/');
    return lower(out);
}

bool UnitBodyContract::is_project_owned_hero_body_path(std::string_view path) { return hero_body_path(path); }

bool UnitBodyContract::is_project_owned_unit_body_path(std::string_view path) {
    return normalized_ends_with(path, RECRUIT_BODY_TAIL) || hero_body_path(path);
}

// Looks at the raw path: upper and lower case differ here, and the folder plays no part.
bool UnitBodyContract::is_kaykit_combat_path(std::string_view path) {
    return ends_with(path, "peon_base_kaykit_combat.glb");
}

std::string UnitBodyContract::unit_body_runtime_source_for_path(std::string_view path) {
    return std::string(runtime_source_of(path));
}

// False does not mean approved. ".../units/recruit/old.glb" gives true, but an empty path, a file
// that is not a .glb and a model outside the "peon" and "units" folders all give false.
bool UnitBodyContract::is_unapproved_peon_glb_path(std::string_view path) {
    if (path.empty()) return false;
    const std::string n = normalized_path(path);
    return ends_with(n, ".glb") && (contains(n, "/peon/") || contains(n, "/units/")) && runtime_source_of(path).empty();
}

// The same layout is checked piece by piece in is_expected_peon_path; change the two together, or
// bodies built from this path stop being approved.
std::string UnitBodyContract::expected_peon_glb_path(std::string_view race_id) {
    if (race_id.empty()) return {};
    return std::string(PACKAGED_DATA_ROOT) + "assets/factions/" + std::string(race_id) + "/units/recruit/" +
           std::string(PROJECT_OWNED_UNIT_BODY_FILE);
}

// Stricter than is_project_owned_unit_body_path, which accepts the recruit body of any race: here
// the path must be the one for this race.
bool UnitBodyContract::is_current_peon_body_path_for_race(std::string_view path, std::string_view race_id) const {
    if (race_id.empty()) return false;
    return is_expected_peon_path(path, race_id) && !runtime_source_of(path).empty();
}

bool UnitBodyContract::is_current_hero_body_path(std::string_view path, std::string_view hero_id) const {
    if (hero_id.empty()) return false;
    // Asked for every body many times a frame; the answer of a hero and a
    // path is worked out (catalogue and file check) once.
    for (const HeroPathAnswer& a : _hero_path_answers) {
        // Both hero and path must match, since one hero may be asked about with several paths.
        if (a.hero_id == hero_id && a.path == path) return a.current;
    }
    // The hero must be selectable and its model approved, and the path must equal the catalogue's
    // model path exactly, case included. Without a resource_exists callback the file check is left
    // out and the catalogue alone decides.
    const auto answer = [&] {
        const std::vector<std::string> ids = HeroCatalog::selectable_ids();
        if (std::find(ids.begin(), ids.end(), hero_id) == ids.end()) return false;
        if (!HeroCatalog::production_model_approved(hero_id)) return false;
        const std::string& model = HeroCatalog::model_path(hero_id);
        if (model.empty() || path != model) return false;
        if (_ctx.resource_exists && !_ctx.resource_exists(model)) return false;
        return runtime_source_of(path) == PROJECT_OWNED_HERO_BODY_RUNTIME_SOURCE;
    }();
    // Refusals are stored as well, so a wrong path costs the catalogue work only once.
    _hero_path_answers.push_back(HeroPathAnswer{std::string(hero_id), std::string(path), answer});
    return answer;
}

// ---- approval and node tests -------------------------------------------------

bool UnitBodyContract::is_approved_unit_body_node(const engine::Node3D* body, std::string_view expected_race_id) const {
    // The stored answer stands while the body's metadata revision and the expected race are the
    // same. That is enough because _approved_uncached reads only metadata of the body, not its
    // name or children. There is one entry per body, so asking by turns with and without a race
    // works the answer out again each time.
    if (body == nullptr) return false;
    constexpr std::size_t MAX_APPROVALS = 8192;
    // Must happen before the reference below is taken, because clearing the map would leave that
    // reference dangling. Dropping entries costs only a new evaluation.
    if (_approvals.size() >= MAX_APPROVALS) _approvals.clear();  // freed bodies leave entries behind
    Approval& a = _approvals[body->instance_id()];
    if (a.meta_revision != body->meta_revision() || a.expected_race != expected_race_id) {
        a.meta_revision = body->meta_revision();
        a.expected_race.assign(expected_race_id);
        a.approved = _approved_uncached(body, expected_race_id);
    }
    return a.approved;
}

// A body without a race is refused even if it has a hero id. An empty expected race accepts any
// race, but the path must still fit the body's own. The hero id picks the path rule: with one, the
// catalogue's model is required, without one, the recruit body of the race.
bool UnitBodyContract::_approved_uncached(const engine::Node3D* body, std::string_view expected_race_id) const {
    const std::string_view race = body->meta_text("race_id");
    if (race.empty() || (!expected_race_id.empty() && race != expected_race_id)) return false;
    const std::string_view path = body->meta_text("peon_glb_path");
    const std::string_view hero = body->meta_text("hero_id");
    const bool current = hero.empty() ? is_current_peon_body_path_for_race(path, race) : is_current_hero_body_path(path, hero);
    if (!current) return false;
    const std::string_view source = runtime_source_of(path);
    // The label stored on the body must equal the one derived from its path, so a correct path
    // with a missing or different label is not approved.
    return !source.empty() && body->meta_text("approved_runtime_source") == source;
}

bool UnitBodyContract::is_legacy_mobile_unit_lod_name(std::string_view name) { return starts_with(name, "MobileUnitLod"); }

// Removes underscores and hyphens and ignores case before matching, so "Old_Body-2" becomes
// "oldbody2" and "Peon_LOD1" becomes "peonlod1", and both match. "Placeholder_Ring" does not,
// because "placeholder" also needs "body" or "peon" in the name.
bool UnitBodyContract::is_suspicious_old_peon_body_name(std::string_view name) {
    std::string n;
    for (char c : lower(name)) {
        if (c != '_' && c != '-') n.push_back(c);
    }
    if (starts_with(n, "mobileunitlod") || contains(n, "oldbody")) return true;
    if (contains(n, "peon") && (contains(n, "old") || contains(n, "lod") || contains(n, "placeholder"))) return true;
    return contains(n, "placeholder") && (contains(n, "body") || contains(n, "peon"));
}

// The full name must match, including case; what the node contains is not looked at.
bool UnitBodyContract::is_unit_root_allowed_helper_node(std::string_view name) {
    return std::find(UNIT_ROOT_ALLOWED_HELPER_NODE_NAMES.begin(), UNIT_ROOT_ALLOWED_HELPER_NODE_NAMES.end(), name) !=
           UNIT_ROOT_ALLOWED_HELPER_NODE_NAMES.end();
}

// Searches the node itself and then its subtree for anything that draws or animates. Players,
// skeletons and state trees count although they show nothing alone, since they are parts of a
// body.
bool UnitBodyContract::has_model_payload(const engine::Node3D* node) {
    if (node == nullptr) return false;
    if (dynamic_cast<const engine::MeshInstance3D*>(node) != nullptr ||
        dynamic_cast<const engine::Label3D*>(node) != nullptr ||
        dynamic_cast<const engine::Skeleton3D*>(node) != nullptr ||
        dynamic_cast<const engine::AnimationPlayer*>(node) != nullptr ||
        dynamic_cast<const AnimationStateTree*>(node) != nullptr) {
        return true;
    }
    for (const engine::Node3D* c : node->children()) {
        if (has_model_payload(c)) return true;
    }
    return false;
}

// Approval is asked here without a race, so an approved body of another race is not reported by
// this test; is_unapproved_unit_body_candidate covers that case. The subtree walk comes last,
// after the cheaper tests have had their chance to refuse.
bool UnitBodyContract::is_unapproved_unit_root_model_child(const engine::Node3D* node) const {
    return node != nullptr && !is_approved_unit_body_node(node) && !is_unit_root_allowed_helper_node(node->name()) &&
           has_model_payload(node);
}

// Works as a ladder in which the first rule that applies decides. The name rules come first and
// ignore approval, so callers that want to keep an approved node with such a name must test
// approval beforehand, as the scans below do. A node with none of these names or metadata keys is
// not a candidate: "Ring" passes, a bare "Body" does not.
bool UnitBodyContract::is_unapproved_unit_body_candidate(const engine::Node3D* node,
                                                         std::string_view expected_race_id) const {
    if (node == nullptr) return false;
    const std::string& name = node->name();
    if (is_legacy_mobile_unit_lod_name(name)) return true;
    if (is_suspicious_old_peon_body_name(name)) return true;
    const bool approved = is_approved_unit_body_node(node, expected_race_id);
    if (node->has_meta("peon_glb_path")) {
        return is_unapproved_peon_glb_path(node->meta_string("peon_glb_path")) || !approved;
    }
    if (node->has_meta("uses_project_owned_runtime_body")) return !approved;
    // Only an explicit false decides here; a true value falls through to the rules below.
    if (node->has_meta("uses_kaykit_native_combat") && !node->meta_bool("uses_kaykit_native_combat", true)) return true;
    if (node->has_meta("approved_runtime_source")) return !approved;
    if (name == "Body") return !approved;
    return false;
}

// ---- signatures ---------------------------------------------------------------

bool UnitBodyContract::unit_cleanup_quick_counts_are_clean(const engine::Node3D* root, std::string_view key) const {
    // The cheap form of unit_cleanup_signature_is_clean: it compares two counts and the body's id
    // and reads no name lists. A renamed child or an exchange that keeps the counts goes unnoticed
    // here. Only the presence of the key itself matters, not its value.
    if (root == nullptr || key.empty() || !root->has_meta(key)) return false;
    std::optional<CountNames> scratch;
    const CountNames& names = count_names(key, scratch);
    if (root->meta_int(names.direct_child_count, -1) != static_cast<std::int64_t>(root->child_count())) {
        return false;
    }
    engine::Node3D* body = _ctx.tree != nullptr ? UnitNodeQueries::cached_node(*_ctx.tree, root, "body_node") : nullptr;
    if (body == nullptr) body = root->get_child_by_name("Body");
    const std::int64_t count = body != nullptr ? static_cast<std::int64_t>(body->child_count()) : -1;
    // A missing body is stored as count -1 and id 0, so the fallbacks for absent metadata must be
    // other values: -2 here and -1 for the id. Otherwise a root that was never stamped could pass
    // as one without a body.
    if (root->meta_int(names.body_child_count, -2) != count) return false;
    const std::int64_t id = body != nullptr ? static_cast<std::int64_t>(body->instance_id()) : 0;
    // Catches a body replaced by another with the same number of children.
    if (root->meta_int(names.body_instance_id, -1) != id) return false;
    // Approval is asked again because the body's metadata or the root's race can change while the
    // counts stay the same.
    return body == nullptr || is_approved_unit_body_node(body, root->meta_text("race_id"));
}

// The full comparison: on top of the counts and the body's id, it checks names and child counts,
// in order, for the root's children and for the body's. It looks up "Body" by name, as the
// stamping does, and ignores the cached handle.
bool UnitBodyContract::unit_cleanup_signature_is_clean(const engine::Node3D* root, std::string_view key) const {
    if (root == nullptr || key.empty() || !root->has_meta(key)) return false;
    if (root->meta_int(key_of(key, "_direct_child_count"), -1) != static_cast<std::int64_t>(root->child_count())) {
        return false;
    }
    if (!children_match(root, json_meta(root, key_of(key, "_direct_child_names")),
                        json_meta(root, key_of(key, "_direct_child_counts")))) {
        return false;
    }
    const engine::Node3D* body = root->get_child_by_name("Body");
    const std::int64_t count = body != nullptr ? static_cast<std::int64_t>(body->child_count()) : -1;
    if (root->meta_int(key_of(key, "_body_child_count"), -2) != count) return false;
    const std::int64_t id = body != nullptr ? static_cast<std::int64_t>(body->instance_id()) : 0;
    if (root->meta_int(key_of(key, "_body_instance_id"), -1) != id) return false;
    if (body != nullptr && !is_approved_unit_body_node(body, root->meta_text("race_id"))) return false;
    const Json* names = json_meta(root, key_of(key, "_body_child_names"));
    const Json* counts = json_meta(root, key_of(key, "_body_child_counts"));
    if (body == nullptr) {
        // Both lists must exist and be empty; absent lists mean the signature is incomplete.
        return names != nullptr && counts != nullptr && names->empty() && counts->empty();
    }
    return children_match(body, names, counts);
}

// Writes what both signature checks read, so the three must use the same suffixes and the same
// values for a missing body. Call it after removals, because it records the children as they are
// at that moment.
void UnitBodyContract::mark_unit_cleanup_signature_clean(engine::Node3D* root, std::string_view key) const {
    if (root == nullptr || key.empty()) return;
    root->set_meta(key, true);
    root->set_meta(key_of(key, "_direct_child_count"), static_cast<std::int64_t>(root->child_count()));
    root->set_meta(key_of(key, "_direct_child_names"), child_names(root));
    root->set_meta(key_of(key, "_direct_child_counts"), child_counts(root));
    const engine::Node3D* body = root->get_child_by_name("Body");
    root->set_meta(key_of(key, "_body_child_count"),
                   body != nullptr ? static_cast<std::int64_t>(body->child_count()) : std::int64_t{-1});
    root->set_meta(key_of(key, "_body_instance_id"),
                   body != nullptr ? static_cast<std::int64_t>(body->instance_id()) : std::int64_t{0});
    root->set_meta(key_of(key, "_body_child_names"), body != nullptr ? child_names(body) : Json::array());
    root->set_meta(key_of(key, "_body_child_counts"), body != nullptr ? child_counts(body) : Json::array());
}

// ---- cleanups -------------------------------------------------------------------

void UnitBodyContract::collect_unapproved_unit_body_nodes(engine::Node3D* node, std::vector<engine::Node3D*>& out,
                                                          std::string_view expected_race_id,
                                                          bool unit_root_level) const {
    if (node == nullptr) return;
    for (engine::Node3D* c : node->children()) {
        // An approved body is skipped with its whole subtree, so its meshes are not mistaken for
        // stray models.
        if (is_approved_unit_body_node(c, expected_race_id)) continue;
        if (is_unapproved_unit_body_candidate(c, expected_race_id)) {
            out.push_back(c);
            continue;
        }
        // Only direct children of the unit root are judged by their content. Further down, a mesh
        // is normal and a node needs a telling name or metadata to be collected.
        if (unit_root_level && is_unapproved_unit_root_model_child(c)) {
            out.push_back(c);
            continue;
        }
        // Helpers are not searched inside, but the tests above have already run, so a helper name
        // does not shield a node whose metadata marks it as a candidate.
        if (unit_root_level && is_unit_root_allowed_helper_node(c->name())) continue;
        collect_unapproved_unit_body_nodes(c, out, expected_race_id, false);
    }
}

// Detaching takes effect at once while queue_free only queues the node. Without the detach, the
// signature stamped right afterwards would still count it as a child.
void UnitBodyContract::_detach_and_free(engine::Node3D* node) const {
    if (node->parent() != nullptr) node->parent()->remove_child(node);
    if (_ctx.tree != nullptr) _ctx.tree->queue_free(node);
}

// A matching signature ends the call before the tree is walked. Otherwise nodes are collected
// first and detached afterwards, so the walk does not run over child lists that are changing.
int UnitBodyContract::remove_unapproved_unit_body_nodes(engine::Node3D* root) {
    if (root == nullptr) return 0;
    if (unit_cleanup_signature_is_clean(root, UNIT_UNAPPROVED_BODY_CLEAN_SIGNATURE_META)) {
        if (_ctx.mobile_performance_mode) ++_ctx.counters.unapproved_body_cleanup_skip;
        return 0;
    }
    if (_ctx.mobile_performance_mode) ++_ctx.counters.unapproved_body_cleanup_scan;
    std::vector<engine::Node3D*> found;
    collect_unapproved_unit_body_nodes(root, found, root->meta_string("race_id"), true);
    int removed = 0;
    for (engine::Node3D* n : found) {
        // A node already waiting for deletion is neither queued again nor counted.
        if (n->is_queued_for_deletion()) continue;
        _detach_and_free(n);
        ++removed;
    }
    if (removed > 0) {
        // The removed nodes may be the ones these handles name. The lookup flags go back to false
        // so that UnitAnimationLookup searches again instead of trusting an old miss, and the
        // flash parent falls back to the root.
        root->set_meta("body_node", engine::NodeHandle{});
        root->set_meta("animation_player_node", engine::NodeHandle{});
        root->set_meta("animation_tree_node", engine::NodeHandle{});
        root->set_meta("animation_player_lookup_cached", false);
        root->set_meta("animation_tree_lookup_cached", false);
        root->set_meta("real_clip_cache", Json::object());
        root->set_meta("motion_real_clip_key", "");
        root->set_meta("motion_real_clip_available", false);
        root->set_meta("has_runtime_animation", false);
        root->set_meta("attack_flash_parent_node", root->handle());
        record_rejected_unapproved_unit_bodies(root, removed);
    }
    // Stamped even when nothing was found, so the next call can skip the scan.
    mark_unit_cleanup_signature_clean(root, UNIT_UNAPPROVED_BODY_CLEAN_SIGNATURE_META);
    return removed;
}

// Adds to a running total on the root; zero and negative counts are ignored, so the total cannot
// shrink here.
void UnitBodyContract::record_rejected_unapproved_unit_bodies(engine::Node3D* root, std::int64_t removed) {
    if (root == nullptr || removed <= 0) return;
    root->set_meta("rejected_unapproved_unit_body_count", root->meta_int("rejected_unapproved_unit_body_count", 0) + removed);
}

// Returns what was removed: "bodies" counts the freed nodes, the other entries only those that
// were visible under a visible root. A null or already clean root gives a report of zeros.
Json UnitBodyContract::remove_legacy_mobile_unit_lod_nodes(engine::Node3D* root) {
    Json report = {{"animation_active", 0}, {"animation_throttled", 0}, {"animation_updated", 0}, {"bodies", 0},
                   {"visible", 0}};
    if (root == nullptr) return report;
    if (unit_cleanup_signature_is_clean(root, UNIT_LEGACY_LOD_CLEAN_SIGNATURE_META)) {
        if (_ctx.mobile_performance_mode) ++_ctx.counters.legacy_lod_cleanup_skip;
        return report;
    }
    if (_ctx.mobile_performance_mode) ++_ctx.counters.legacy_lod_cleanup_scan;
    std::vector<engine::Node3D*> found;
    collect_legacy(root, found);
    for (engine::Node3D* n : found) {
        if (n->is_queued_for_deletion()) continue;
        report["bodies"] = report["bodies"].get<int>() + 1;
        if (root->visible() && n->visible()) {
            report["visible"] = report["visible"].get<int>() + 1;
            for (const char* flag : {"animation_active", "animation_updated", "animation_throttled"}) {
                // The flags are kept on the root and not on the node, so each visible node adds
                // them again: two visible nodes under a root with the active flag set give
                // "animation_active" 2.
                if (root->meta_bool(std::string("mobile_unit_lod_") + flag, false)) report[flag] = report[flag].get<int>() + 1;
            }
        }
        _detach_and_free(n);
    }
    root->set_meta("mobile_unit_lod_node", engine::NodeHandle{});
    mark_unit_cleanup_signature_clean(root, UNIT_LEGACY_LOD_CLEAN_SIGNATURE_META);
    return report;
}

void UnitBodyContract::clear_legacy_mobile_unit_lod_state(engine::Node3D* root) {
    if (root == nullptr) return;
    // The flag says the metadata below was reset, the counts say no child was added or removed
    // since; both are needed to skip the work.
    if (root->meta_bool("mobile_legacy_lod_state_cleared", false) &&
        unit_cleanup_quick_counts_are_clean(root, UNIT_LEGACY_LOD_CLEAN_SIGNATURE_META)) {
        if (_ctx.mobile_performance_mode) ++_ctx.counters.legacy_lod_state_fast_path;
        return;
    }
    const Json report = remove_legacy_mobile_unit_lod_nodes(root);
    // Removed legacy nodes go into the same total as rejected bodies.
    record_rejected_unapproved_unit_bodies(root, report["bodies"].get<std::int64_t>());
    for (const char* key : {"mobile_unit_lod_expected_path", "mobile_unit_lod_path", "missing_mobile_unit_lod_path",
                            "mobile_unit_lod_reaction_clip"}) {
        root->set_meta(key, "");
    }
    for (const char* key :
         {"missing_mobile_unit_lod", "mobile_unit_lod_body_visible", "mobile_unit_lod_animation_active",
          "mobile_unit_lod_animation_updated", "mobile_unit_lod_animation_throttled", "mobile_unit_lod_attack_active",
          "mobile_unit_lod_attack_updated", "mobile_unit_lod_reaction_active", "mobile_unit_lod_reaction_updated",
          "mobile_unit_lod_death_active", "mobile_unit_lod_death_updated"}) {
        root->set_meta(key, false);
    }
    // Needed here as well, because remove_legacy_mobile_unit_lod_nodes returns before clearing
    // this handle when the signature is already clean.
    root->set_meta("mobile_unit_lod_node", engine::NodeHandle{});
    root->set_meta("mobile_legacy_lod_state_cleared", true);
}

// True only if each input of the last clean verdict is unchanged. The remembered body pointer is
// compared and not followed, so it does no harm if that body has been freed. The metadata of the
// current body has its own test because the handle need not name a direct child of the root.
bool UnitBodyContract::_still_clean(const engine::Node3D* root, std::string_view race,
                                   const engine::Node3D* cached_body) const {
    const auto it = _clean_checks.find(root->instance_id());
    if (it == _clean_checks.end()) return false;
    const CleanCheck& c = it->second;
    if (c.subtree_revision != root->subtree_revision() || c.race != race || c.cached_body != cached_body) return false;
    if (cached_body != nullptr && c.cached_body_meta_revision != cached_body->meta_revision()) return false;
    // An unchanged subtree has the same children in the same order, and while
    // the root's count of its children's metadata writes stands, each child
    // has the metadata it had (read without visiting the children).
    return c.child_count == root->child_count() && c.children_meta_revision == root->children_meta_revision();
}

// Call only after a scan that found the root clean, and with a tree present, since pruning looks
// up ids in it.
void UnitBodyContract::_remember_clean(const engine::Node3D* root, std::string_view race,
                                       const engine::Node3D* cached_body) {
    if (_clean_checks.size() >= _clean_checks_prune_at) {
        // Forget roots that have been freed since.
        std::erase_if(_clean_checks, [&](const auto& entry) { return _ctx.tree->find_by_instance_id(entry.first) == nullptr; });
        // Doubling the limit keeps pruning rare as the number of units grows: 300 surviving roots
        // put the next prune at 600 entries, 100 survivors at the minimum of 256.
        _clean_checks_prune_at = std::max<std::size_t>(256, 2 * _clean_checks.size());
    }
    CleanCheck& c = _clean_checks[root->instance_id()];
    c.subtree_revision = root->subtree_revision();
    c.race.assign(race);
    c.cached_body = cached_body;
    c.cached_body_meta_revision = cached_body != nullptr ? cached_body->meta_revision() : 0;
    c.child_count = root->child_count();
    c.children_meta_revision = root->children_meta_revision();
}

// A shortcut for callers that already hold the root's metadata reads. The clean flag must be set,
// because the other overload still has to write it when it is not. Mobile mode goes straight to
// that overload, which has its own fast path and counters.
void UnitBodyContract::clear_unapproved_unit_body_state_if_present(engine::Node3D* root, RootMetaReads::Root& reads) {
    if (root == nullptr || _ctx.tree == nullptr) return;
    if (!_ctx.mobile_performance_mode && reads.flag(RootMetaReads::UNAPPROVED_BODY_STATE_CLEAN) &&
        reads.node(*_ctx.tree, RootMetaReads::MOBILE_UNIT_LOD_NODE) == nullptr &&
        _still_clean(root, reads.text(RootMetaReads::RACE_ID), reads.node(*_ctx.tree, RootMetaReads::BODY_NODE))) {
        return;
    }
    clear_unapproved_unit_body_state_if_present(root);
}

void UnitBodyContract::clear_unapproved_unit_body_state_if_present(engine::Node3D* root) {
    if (root == nullptr || _ctx.tree == nullptr) return;
    // A copy rather than a view, so the text stays valid while the cleanups below rewrite the
    // root's metadata.
    const std::string race(root->meta_text("race_id"));
    engine::Node3D* cached_body = UnitNodeQueries::cached_node(*_ctx.tree, root, "body_node");
    // The mobile path accepts a root by its counts alone, and only with an approved cached body; a
    // root without a body goes on to the checks below.
    if (_ctx.mobile_performance_mode && root->meta_bool("mobile_unapproved_body_state_clean", false) &&
        cached_body != nullptr && is_approved_unit_body_node(cached_body, race) &&
        unit_cleanup_quick_counts_are_clean(root, UNIT_UNAPPROVED_BODY_CLEAN_SIGNATURE_META) &&
        unit_cleanup_quick_counts_are_clean(root, UNIT_LEGACY_LOD_CLEAN_SIGNATURE_META)) {
        ++_ctx.counters.unapproved_body_state_fast_path;
        ++_ctx.counters.unapproved_body_state_count_fast_path;
        return;
    }
    // Nothing the checks below read has changed since they last found the
    // root clean: the answer is the same.
    if (UnitNodeQueries::cached_node(*_ctx.tree, root, "mobile_unit_lod_node") == nullptr &&
        _still_clean(root, race, cached_body)) {
        // Written only when it differs, so an unchanged root gets no metadata write.
        if (!root->meta_bool("mobile_unapproved_body_state_clean", false)) {
            root->set_meta("mobile_unapproved_body_state_clean", true);
        }
        return;
    }
    // Forgets the clean verdict before changing anything, so the next call has to judge the root
    // afresh. Restoring comes last because the removal may have emptied the handles. With false,
    // only the legacy cleanup and the restoring run.
    auto act = [&](bool remove) {
        _clean_checks.erase(root->instance_id());
        root->set_meta("mobile_unapproved_body_state_clean", false);
        if (remove) remove_unapproved_unit_body_nodes(root);
        clear_legacy_mobile_unit_lod_state(root);
        restore_approved_unit_body_refs(root);
    };
    // Happens, for example, when the root's race has changed: the cached body still exists but no
    // longer fits.
    if (cached_body != nullptr && !is_approved_unit_body_node(cached_body, race)) return act(true);
    if (UnitNodeQueries::cached_node(*_ctx.tree, root, "mobile_unit_lod_node") != nullptr) return act(false);
    for (engine::Node3D* c : root->children()) {
        if (is_approved_unit_body_node(c, race)) continue;
        // Returns at once because act can detach children of the list this loop is walking. Only
        // direct children are tested here; the deeper search belongs to the removal.
        if (is_unapproved_unit_body_candidate(c, race) || is_unapproved_unit_root_model_child(c)) return act(true);
    }
    root->set_meta("mobile_unapproved_body_state_clean", true);
    _remember_clean(root, race, cached_body);
}

// Rebuilds the body, player, tree and flash handles from the child named "Body", treating an
// unapproved one as absent. Clip answers are emptied because they may describe an earlier body.
void UnitBodyContract::restore_approved_unit_body_refs(engine::Node3D* root) {
    if (root == nullptr) return;
    engine::Node3D* body = root->get_child_by_name("Body");
    if (body != nullptr && !is_approved_unit_body_node(body, root->meta_text("race_id"))) body = nullptr;
    root->set_meta("body_node", body != nullptr ? body->handle() : engine::NodeHandle{});
    root->set_meta("real_clip_cache", Json::object());
    root->set_meta("motion_real_clip_key", "");
    root->set_meta("motion_real_clip_available", false);
    // Set to true, unlike in the removal, because both searches are done right here: an empty
    // handle then means the body has no such node, and UnitAnimationLookup need not scan for it.
    root->set_meta("animation_player_lookup_cached", true);
    root->set_meta("animation_tree_lookup_cached", true);
    if (body == nullptr) {
        root->set_meta("animation_player_node", engine::NodeHandle{});
        root->set_meta("animation_tree_node", engine::NodeHandle{});
        root->set_meta("has_runtime_animation", false);
        root->set_meta("attack_flash_parent_node", root->handle());
        return;
    }
    engine::Node3D* player = UnitNodeQueries::find_animation_player(body);
    engine::Node3D* tree = UnitNodeQueries::find_animation_tree(body);
    root->set_meta("animation_player_node", player != nullptr ? player->handle() : engine::NodeHandle{});
    root->set_meta("animation_tree_node", tree != nullptr ? tree->handle() : engine::NodeHandle{});
    root->set_meta("has_runtime_animation", player != nullptr || tree != nullptr);
    root->set_meta("attack_flash_parent_node", UnitNodeQueries::resolve_attack_flash_parent(root, body)->handle());
}

// Shows the body if it is approved and hides the whole root if not. The second parameter has no
// effect. When the body is ready only its own visibility is set; the root's is left as it was.
void UnitBodyContract::apply_mobile_unit_body_lod(engine::Node3D* root, bool /*full_body_needed*/, bool root_visible) {
    if (root == nullptr) return;
    auto hide = [&] {
        root->set_visible(false);
        for (const char* key : {"mobile_lod_visible", "mobile_lod_animated", "mobile_lod_body_ready", "full_unit_body_visible"}) {
            root->set_meta(key, false);
        }
    };
    // While the body is pending or has failed on mobile, the unit stays hidden and ensure_body is
    // not called.
    if (_ctx.mobile_performance_mode && (root->meta_bool("mobile_full_body_realization_pending", false) ||
                                         root->meta_bool("mobile_full_body_realization_failed", false))) {
        hide();
        return;
    }
    // A callback, when set, supplies the body and may answer null; otherwise the child named
    // "Body" is used. Its result still has to pass approval for the root's race.
    engine::Node3D* body = ensure_body ? ensure_body(root) : root->get_child_by_name("Body");
    const bool ready = body != nullptr && is_approved_unit_body_node(body, root->meta_text("race_id"));
    if (!ready) {
        hide();
        clear_legacy_mobile_unit_lod_state(root);
        return;
    }
    body->set_visible(root_visible);
    root->set_meta("mobile_lod_body_ready", true);
    root->set_meta("full_unit_body_visible", body->visible() && root_visible);
    // Runs on each pass with a ready body; once the root is clean, the flag and counts make it
    // return early.
    clear_legacy_mobile_unit_lod_state(root);
}

}  // namespace qv
