/*
 * Gives a unit root its body model and takes it away again, keeping discarded bodies in a keyed
 * pool for reuse. Attaching picks a hero model or the race's recruit body, tries the pool before
 * loading, stamps identity metas, turns the model to face -z, and parents it only once the
 * contract approves it. Discarding offers the body to the pool and frees it when refused, then
 * blanks the root's references. State lives mostly in node metas, so a root must carry its race,
 * hero, team and loadout metas before these calls. The pool's running total must stay in step with
 * its buckets.
 */
#include "presentation/units/unit_body_pool.hpp"

#include <cmath>
#include <cstdio>

#include "core/dict.hpp"
#include "engine/anim/animation_player.hpp"
#include "engine/anim/skeleton3d.hpp"
#include "engine/base/log.hpp"
#include "engine/scene/scene_tree.hpp"
#include "presentation/units/animation_state_tree.hpp"
#include "presentation/units/unit_body_contract.hpp"
#include "presentation/units/unit_context.hpp"
#include "presentation/units/unit_model_loader.hpp"
#include "presentation/units/unit_node_queries.hpp"
#include "presentation/world/battlefield_world.hpp"
#include "sim/content/hero_catalog.hpp"

namespace qv {
namespace {

// Compared with squared lengths, so vectors of about 0.001 or shorter count as having no
// direction.
constexpr float DEGENERATE_SQ = 0.000001f;
const glm::vec3 ENGINE_FORWARD(0.0f, 0.0f, -1.0f);

// Drops the vertical part and normalizes the rest. A vector pointing straight up or down has
// nothing left to normalize, so it yields -z instead of dividing by zero.
glm::vec3 flat_unit(const glm::vec3& v) {
    const glm::vec3 f(v.x, 0.0f, v.z);
    const float sq = glm::dot(f, f);
    return sq <= DEGENERATE_SQ ? ENGINE_FORWARD : f / std::sqrt(sq);
}

// Both attaching and storing take the team from here, so their pool keys agree. An existing
// team_id meta wins over unit_owner_id, and -1 stands for neither.
std::int64_t root_team(const engine::Node3D* root) {
    if (root->has_meta("team_id")) return root->meta_int("team_id", -1);
    if (root->has_meta("unit_owner_id")) return root->meta_int("unit_owner_id", -1);
    return -1;
}

// An absent meta and one holding another type both read as an empty object, so callers need no
// null check.
Json json_meta(const engine::Node3D* node, std::string_view key) {
    const engine::MetaValue* v = node->meta(key);
    const Json* j = v != nullptr ? std::get_if<Json>(v) : nullptr;
    return j != nullptr ? *j : Json::object();
}

}  // namespace

bool UnitBodyPool::can_pool_unit_bodies() const {
    return _ctx.mobile_performance_mode && _ctx.mobile_android_runtime_budget && !_ctx.mobile_smoke_unit_lod_stress;
}

// Bodies are interchangeable only when this whole string matches. A plain recruit of race "orc" on
// team 2 gives "orc:<loadout>:false:false::team2", the hero slot staying empty even if a hero id
// was passed. The race must come first and hold no colon, because store_pooled_unit_body reads it
// back as the text before the first colon.
std::string UnitBodyPool::pool_key(std::string_view race_id, const Json& loadout, bool is_super, bool is_hero,
                                   std::string_view hero_id, std::int64_t team_id) {
    const std::string hero = is_hero ? HeroCatalog::normalized_id(hero_id) : std::string();
    return std::string(race_id) + ":" + UnitNodeQueries::loadout_key(loadout) + ":" + (is_super ? "true" : "false") +
           ":" + (is_hero ? "true" : "false") + ":" + hero + ":team" + std::to_string(team_id);
}

// Answers an empty string both for a race without a recruit body and for a file that does not
// exist; attach_unit_body treats the two alike.
std::string UnitBodyPool::peon_glb_path(std::string_view race_id) const {
    const std::string expected = UnitBodyContract::expected_peon_glb_path(race_id);
    if (expected.empty()) return {};
    const bool exists = _ctx.resource_exists ? _ctx.resource_exists(expected) : _loader.runtime_resource_exists(expected);
    return exists ? expected : std::string();
}

// A body may carry two key tags. At least one must equal the key, and a non-empty tag that differs
// rejects the body even when the other matches.
bool UnitBodyPool::is_pooled_unit_body_identity(const engine::Node3D* body, std::string_view key) {
    if (body == nullptr || key.empty()) return false;
    const std::string identity = body->meta_string("mobile_body_pool_identity_key");
    const std::string prepared = body->meta_string("prepared_visual_key");
    if (!identity.empty() && identity != key) return false;
    if (!prepared.empty() && prepared != key) return false;
    return identity == key || prepared == key;
}

std::size_t UnitBodyPool::bucket_size(std::string_view key) const {
    const auto it = _pool.find(key);
    return it == _pool.end() ? 0 : it->second.size();
}

// Takes the most recently stored body first and discards unfit ones until one passes or the bucket
// runs out. The returned body has no parent, so the caller must attach or free it.
engine::Node3D* UnitBodyPool::take_pooled_unit_body(std::string_view race_id, const Json& loadout, bool is_super,
                                                    bool is_hero, std::string_view hero_id, std::int64_t team_id) {
    if (!can_pool_unit_bodies() || _ctx.tree == nullptr) return nullptr;
    const std::string key = pool_key(race_id, loadout, is_super, is_hero, hero_id, team_id);
    auto it = _pool.find(key);
    while (it != _pool.end() && !it->second.empty()) {
        const engine::NodeHandle handle = it->second.back();
        it->second.pop_back();
        _total = _total > 0 ? _total - 1 : 0;
        // Erasing an emptied bucket invalidates the iterator, so the fact is kept in a flag and
        // the loop leaves by it below rather than touching the iterator again.
        const bool emptied = it->second.empty();
        if (emptied) _pool.erase(it);
        // The pool holds handles, not pointers: a body freed elsewhere resolves to null here and
        // the next entry is tried.
        engine::Node3D* body = _ctx.tree->get(handle);
        if (body != nullptr) {
            if (!_contract.is_approved_unit_body_node(body, race_id) || !is_pooled_unit_body_identity(body, key)) {
                ++_ctx.counters.body_pool_drop;
                if (body->parent() != nullptr) body->parent()->remove_child(body);
                _ctx.tree->free_node(body);
            } else {
                if (body->parent() != nullptr) body->parent()->remove_child(body);
                body->set_name("Body");
                body->set_visible(true);
                body->set_meta("mobile_body_pooled", false);
                body->set_meta("mobile_body_reused_from_pool", true);
                body->set_meta("mobile_body_pool_identity_key", key);
                ++_ctx.counters.body_pool_reuse;
                return body;
            }
        }
        if (emptied) break;
        it = _pool.find(key);
    }
    return nullptr;
}

// On true the pool has taken the body and detached it from its parent. On false the body is left
// as it was, still attached, and the caller must dispose of it.
bool UnitBodyPool::store_pooled_unit_body(engine::Node3D* root, engine::Node3D* body) {
    if (!can_pool_unit_bodies() || root == nullptr || body == nullptr) return false;
    // A root's asset_key takes precedence over a rebuilt key. It has to equal the key stamped on
    // the body by attach_unit_body, or the identity check below refuses the body.
    std::string key = root->meta_string("asset_key");
    if (key.empty()) {
        key = pool_key(root->meta_string("race_id"), json_meta(root, "visual_loadout"), root->meta_bool("unit_is_super"),
                       root->meta_bool("unit_is_hero"), root->meta_string("hero_id"), root_team(root));
    }
    std::string race = root->meta_string("race_id");
    if (race.empty()) race = key.substr(0, key.find(':'));
    // The cap counts bodies across all buckets together, not per key.
    if (!_contract.is_approved_unit_body_node(body, race) || !is_pooled_unit_body_identity(body, key) ||
        _total >= MOBILE_ANDROID_BODY_POOL_MAX) {
        ++_ctx.counters.body_pool_drop;
        return false;
    }
    // Playback is halted before the base pose is restored, so the body goes into the pool at rest
    // and its next user does not inherit a half-played clip.
    if (auto* player = UnitNodeQueries::find_animation_player(body); player != nullptr && player->is_playing()) player->stop();
    if (auto* tree = UnitNodeQueries::find_animation_tree(body)) tree->active = false;
    engine::Transform3D rest;
    if (UnitNodeQueries::transform_from_json(json_meta(body, "pose_base_transform"), rest)) body->set_transform(rest);
    body->set_visible(false);
    body->set_meta("mobile_body_pool_identity_key", key);
    body->set_meta("mobile_body_pooled", true);
    body->set_meta("mobile_body_reused_from_pool", false);
    // Once detached, the body no longer goes away with its old root; from here the pool's handle
    // is what leads back to it, and clear_pool frees it.
    if (body->parent() != nullptr) body->parent()->remove_child(body);
    _pool[key].push_back(body->handle());
    ++_total;
    ++_ctx.counters.body_pool_store;
    return true;
}

void UnitBodyPool::clear_pool() {
    if (_ctx.tree != nullptr) {
        for (auto& [key, bucket] : _pool) {
            for (const engine::NodeHandle& h : bucket) {
                if (engine::Node3D* body = _ctx.tree->get(h)) _ctx.tree->free_node(body);
            }
        }
    }
    _pool.clear();
    _total = 0;
}

// Leaves the root as a unit without a body. The lookup flags are set to true beside empty handles,
// recording "looked up, none found", whereas attach_unit_body sets them to false so the new body
// gets searched. The attack flash falls back to the root itself as parent.
void UnitBodyPool::reset_root_refs(engine::Node3D* root) {
    if (root == nullptr) return;
    root->set_meta("body_node", engine::NodeHandle{});
    root->set_meta("animation_player_node", engine::NodeHandle{});
    root->set_meta("animation_tree_node", engine::NodeHandle{});
    root->set_meta("animation_player_lookup_cached", true);
    root->set_meta("animation_tree_lookup_cached", true);
    root->set_meta("has_runtime_animation", false);
    root->set_meta("animation_clip_cache", Json::object());
    root->set_meta("real_clip_cache", Json::object());
    root->set_meta("motion_real_clip_key", "");
    root->set_meta("motion_real_clip_available", false);
    root->set_meta("attack_flash_parent_node", root->handle());
}

// Returns null when no model path resolves, loading fails or approval is refused; each time
// body_node is emptied and missing_peon_glb_path says why. Success clears that meta again.
engine::Node3D* UnitBodyPool::attach_unit_body(engine::Node3D* root, std::string_view race_id, const Json& loadout,
                                               bool is_super, std::int64_t /*owner_id*/) {
    if (root == nullptr || _ctx.tree == nullptr) return nullptr;
    // Clears out stale or foreign bodies first, so the new child named "Body" does not end up
    // beside one of them.
    _contract.remove_unapproved_unit_body_nodes(root);
    const bool is_hero = root->meta_bool("unit_is_hero", false);
    const std::string hero_id = is_hero ? root->meta_string("hero_id") : std::string();
    const std::string& hero_model = HeroCatalog::model_path(hero_id);
    // A hero whose model is unapproved, unnamed or not present wears the race's recruit body
    // instead. Its hero id still goes into the pool key, while the body's own hero_id meta stays
    // empty.
    const bool wears_hero = is_hero && HeroCatalog::production_model_approved(hero_id) && !hero_model.empty() &&
                            (_ctx.resource_exists ? _ctx.resource_exists(hero_model)
                                                  : _loader.runtime_resource_exists(hero_model));
    const std::string path = wears_hero ? hero_model : peon_glb_path(race_id);
    if (path.empty()) {
        engine::Log::error("Missing approved unit body GLB for " + std::string(race_id) + " hero=" + hero_id +
                           "; refusing procedural fallback body.");
        root->set_meta("missing_peon_glb_path", std::string(MISSING_BODY_MARK));
        root->set_meta("body_node", engine::NodeHandle{});
        return nullptr;
    }
    const std::string key = pool_key(race_id, loadout, is_super, is_hero, hero_id, root_team(root));
    engine::Node3D* body = take_pooled_unit_body(race_id, loadout, is_super, is_hero, hero_id, root_team(root));
    const bool reused = body != nullptr;
    if (body == nullptr) body = _loader.instantiate_scene(path, *_ctx.tree);
    if (body == nullptr) {
        engine::Log::error("Could not instantiate approved peon body GLB for " + std::string(race_id) + ": " + path +
                           "; refusing procedural fallback body.");
        root->set_meta("missing_peon_glb_path", path);
        root->set_meta("body_node", engine::NodeHandle{});
        return nullptr;
    }
    // These metas must be written before the approval check below, since approval is worked out
    // from the body's metas. The identity key is what later lets the pool accept this body back.
    body->set_name("Body");
    body->set_meta("peon_glb_path", path);
    body->set_meta("race_id", std::string(race_id));
    body->set_meta("hero_id", wears_hero ? hero_id : std::string());
    body->set_meta("hero_visual_contract", wears_hero ? std::string(HERO_VISUAL_CONTRACT) : std::string());
    body->set_meta("mobile_body_pool_identity_key", key);
    body->set_meta("uses_project_owned_runtime_body", UnitBodyContract::is_project_owned_unit_body_path(path));
    body->set_meta("uses_kaykit_native_combat", UnitBodyContract::is_kaykit_combat_path(path));
    body->set_meta("approved_runtime_source", UnitBodyContract::unit_body_runtime_source_for_path(path));
    // A pooled body already bearing the contract tag keeps its earlier turn, so the skeleton is
    // not measured again.
    if (!reused || !body->has_meta("visual_forward_contract")) apply_authored_body_forward_correction(body, path);
    if (!_contract.is_approved_unit_body_node(body, race_id)) {
        engine::Log::error("Rejected unapproved peon Body for " + std::string(race_id) + ": " + path);
        if (body->parent() != nullptr) body->parent()->remove_child(body);
        _ctx.tree->queue_free(body);
        root->set_meta("body_node", engine::NodeHandle{});
        root->set_meta("missing_peon_glb_path", path);
        return nullptr;
    }
    // Zero, negative or absent means the root sets no scale of its own. The default is then the
    // normal scale times a ratio, with super taking precedence over hero. Scale is not part of the
    // pool key, so a reused body needs it set afresh.
    double scale = root->meta_real("unit_model_scale", -1.0);
    if (scale <= 0.0) {
        scale = NORMAL_PEON_MODEL_SCALE *
                (is_super ? SUPER_HEIGHT_PEON_RATIO : (is_hero ? HERO_HEIGHT_PEON_RATIO : 1.0));
    }
    body->set_scale(glm::vec3(static_cast<float>(scale)));
    body->set_meta("mobile_body_reused_from_pool", reused);
    root->add_child(body);
    root->set_meta("body_node", body->handle());
    // Resetting the lookup flags and the clip cache keeps the root from relying on players or
    // clips found in an earlier body.
    root->set_meta("animation_player_lookup_cached", false);
    root->set_meta("animation_tree_lookup_cached", false);
    root->set_meta("real_clip_cache", Json::object());
    root->set_meta("motion_real_clip_key", "");
    root->set_meta("motion_real_clip_available", false);
    root->set_meta("missing_peon_glb_path", "");
    root->set_meta("mobile_full_body_discarded", false);
    _contract.clear_legacy_mobile_unit_lod_state(root);
    BattlefieldWorld::apply_mobile_geometry_budget(body, _ctx.mobile_performance_mode);
    return body;
}

// Works out which way the model faces from its rest pose: the average of the left and right
// foot-to-toe directions, in the body's own space. Flattened directions (0.6, 0, 0.8) and (-0.6,
// 0, 0.8) sum to (0, 0, 1.6) and give (0, 0, 1). A zero vector means no answer, and the caller
// must test for it.
glm::vec3 UnitBodyPool::authored_body_forward_axis(engine::Node3D* body) {
    engine::Skeleton3D* skeleton = UnitNodeQueries::find_skeleton(body);
    if (skeleton == nullptr || skeleton == body || !body->is_ancestor_of(skeleton)) return glm::vec3(0.0f);
    const engine::Transform3D chain = skeleton->transform_relative_to(body);
    glm::vec3 sum(0.0f);
    int samples = 0;
    for (const char* side : {"l", "r"}) {
        const int foot = skeleton->find_bone(std::string("foot.") + side);
        const int toe = skeleton->find_bone(std::string("toes.") + side);
        // A negative index means the bone was not found; one complete foot is enough for an
        // answer.
        if (foot < 0 || toe < 0) continue;
        glm::vec3 d = chain.basis * (skeleton->bone_global_rest(toe).origin - skeleton->bone_global_rest(foot).origin);
        // Toes usually sit lower than the ankle, so the downward part is removed before
        // normalizing; each foot then weighs the same whatever its length.
        d.y = 0.0f;
        const float sq = glm::dot(d, d);
        if (sq <= DEGENERATE_SQ) continue;
        sum += d / std::sqrt(sq);
        ++samples;
    }
    const float sq = glm::dot(sum, sum);
    // Feet pointing in opposite directions cancel out, which also counts as no answer.
    if (samples == 0 || sq <= DEGENERATE_SQ) return glm::vec3(0.0f);
    return sum / std::sqrt(sq);
}

void UnitBodyPool::apply_authored_body_forward_correction(engine::Node3D* body, std::string_view path) const {
    if (body == nullptr) return;
    glm::vec3 axis = authored_body_forward_axis(body);
    std::string source = "skeleton_foot_to_toe";
    if (glm::dot(axis, axis) <= DEGENERATE_SQ) {
        axis = ENGINE_FORWARD;
        source = "engine_forward_fallback";
    }
    engine::Transform3D t = body->transform();
    // Orthonormalizing strips scale from the basis, so only its rotation affects the measured
    // facing. The scale itself survives in t.basis.
    const glm::vec3 current = flat_unit(engine::orthonormalize(t.basis) * axis);
    // Signed turn about +y that carries the current facing onto -z.
    const float cross_y = current.z * ENGINE_FORWARD.x - current.x * ENGINE_FORWARD.z;
    // A model facing +x gives cross_y 1 and dot 0, so a quarter turn of +90 degrees, which maps +x
    // to -z. One facing +z gives 0 and -1, a half turn.
    const float angle = std::atan2(cross_y, glm::dot(current, ENGINE_FORWARD));
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    // glm takes these vectors as columns. Multiplying from the left turns the body about its
    // parent's vertical axis, and the origin is left alone.
    const glm::mat3 ry(glm::vec3(c, 0.0f, -s), glm::vec3(0.0f, 1.0f, 0.0f), glm::vec3(s, 0.0f, c));
    t.basis = ry * t.basis;
    body->set_transform(t);
    // Measured anew from the turned basis, so the stored dot reflects the actual result; 1 is
    // perfect alignment. A low value is logged, but the body is still used.
    const glm::vec3 corrected = flat_unit(engine::orthonormalize(t.basis) * axis);
    const float dot = glm::dot(corrected, ENGINE_FORWARD);
    body->set_meta("authored_forward_axis_local", axis);
    body->set_meta("visual_forward_correction_y", static_cast<double>(angle));
    body->set_meta("visual_forward_alignment_dot", static_cast<double>(dot));
    body->set_meta("visual_forward_source", source);
    body->set_meta("visual_forward_contract", std::string(VISUAL_FORWARD_CONTRACT));
    if (static_cast<double>(dot) < UNIT_FORWARD_ALIGNMENT_MIN_DOT) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.4f", static_cast<double>(dot));
        engine::Log::error("Unit body forward alignment failed path=" + std::string(path) + " dot=" + buf);
    }
}

// Returns the present body if body_of finds one, otherwise builds one from the root's metas.
// finish_visual runs after the attach attempt whether or not it yielded a body.
engine::Node3D* UnitBodyPool::ensure_unit_full_body(engine::Node3D* root) {
    if (root == nullptr) return nullptr;
    if (body_of) {
        if (engine::Node3D* body = body_of(root)) return body;
    }
    const std::string race = root->meta_string("race_id");
    const Json loadout = json_meta(root, "visual_loadout");
    engine::Node3D* body = attach_unit_body(root, race, loadout, root->meta_bool("unit_is_super", false),
                                            root->meta_int("unit_owner_id", 0));
    root->set_meta("mobile_full_body_lazy_loaded", true);
    if (finish_visual) finish_visual(root, race, loadout);
    return body;
}

// Does nothing outside mobile performance mode. Passing known_body spares the body_of lookup. With
// no body to remove, the references are still reset and the root is marked discarded.
void UnitBodyPool::discard_mobile_unit_full_body(engine::Node3D* root, engine::Node3D* known_body) {
    if (!_ctx.mobile_performance_mode || root == nullptr) return;
    engine::Node3D* body = known_body != nullptr ? known_body : (body_of ? body_of(root) : nullptr);
    if (body == nullptr) {
        reset_root_refs(root);
        root->set_meta("mobile_full_body_discarded", true);
        ++_ctx.counters.full_body_absent_fast_path;
        return;
    }
    // Runs before the references are reset, so the callback still sees the root with its body
    // attached.
    if (clear_low_priority_effects) clear_low_priority_effects(root);
    // A refusal leaves the body with this method, which detaches it and queues it for freeing.
    if (!store_pooled_unit_body(root, body)) {
        if (body->parent() != nullptr) body->parent()->remove_child(body);
        if (_ctx.tree != nullptr) _ctx.tree->queue_free(body);
    }
    reset_root_refs(root);
    root->set_meta("mobile_full_body_discarded", true);
    ++_ctx.counters.full_body_discard;
}

}  // namespace qv
