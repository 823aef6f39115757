/*
 * Dresses the body under a unit root, records on the root how later code finds it, and builds the
 * flat helpers at its feet. finish_unit_visual sweeps out bodies the contract refuses, applies
 * gear and accents when the visual key has changed, and ends in cache_unit_runtime_refs for every
 * non-null root. unit_body_node later answers from the cached handle and falls back to a search by
 * child name. Per-unit state lives in metas on the root and body, while this object holds only the
 * shared meshes, materials and its collaborators.
 */
#include "presentation/units/unit_finishing.hpp"

#include "core/dict.hpp"
#include "engine/anim/animation_player.hpp"
#include "engine/base/log.hpp"
#include "engine/resource/material.hpp"
#include "engine/resource/primitive_mesh.hpp"
#include "engine/scene/mesh_instance3d.hpp"
#include "engine/scene/scene_tree.hpp"
#include "presentation/art.hpp"
#include "presentation/units/animation_state_tree.hpp"
#include "presentation/units/unit_body_contract.hpp"
#include "presentation/units/unit_body_pool.hpp"
#include "presentation/units/unit_context.hpp"
#include "presentation/units/unit_gear_runtime.hpp"
#include "presentation/units/unit_node_queries.hpp"
#include "presentation/units/unit_team_accents.hpp"
#include "presentation/world/battlefield_world.hpp"

namespace qv {
namespace {

// The helpers lie at separate heights: shadow 0.02, team marker 0.028, selection ring 0.035. Keep
// that order when changing one, so that the ring stays on top.
constexpr float SHADOW_HEIGHT = 0.02f;
constexpr float SHADOW_ALPHA = 0.28f;
constexpr float SUPER_SHADOW_ALPHA = 0.3f;
constexpr float RING_HEIGHT = 0.035f;
const glm::vec4 SELECTION_RING_COLOR(1.0f, 0.86f, 0.16f, 0.9f);

// A stored team wins over the owner id, which stands in for it when no team is set. With team_id 2
// and unit_owner_id 5 the result is 2, with only the owner it is 5, and with neither it is the
// caller's fallback.
std::int64_t root_team_or(const engine::Node3D* root, std::int64_t fallback) {
    if (root->has_meta("team_id")) return root->meta_int("team_id", fallback);
    if (root->has_meta("unit_owner_id")) return root->meta_int("unit_owner_id", fallback);
    return fallback;
}

// Returns a copy, and an empty object when the tiers are not an object, so the gear runtime is
// handed an object in every case.
Json flat_tiers_of(const Json& loadout) {
    const Json& tiers = Dict::get_object(loadout, "flat_tiers");
    return tiers.is_object() ? tiers : Json::object();
}

}  // namespace

// The gear runtime is kept as a pointer because set_gear_runtime can swap it. The context,
// contract and runtime belong to the caller and must outlive this object.
UnitFinishing::UnitFinishing(UnitContext& ctx, UnitBodyContract& contract, UnitGearRuntime& gear)
    : _ctx(ctx), _contract(contract), _gear(&gear) {
    // Built for ratio 1 and scaled per node, so one mesh fits all sizes: the outer radius of 1.0
    // becomes 1.5 on a unit whose ratio is 1.5.
    _ring_mesh = engine::PrimitiveMesh::torus(0.92f, 1.0f, 48, 8);
    _marker_mesh = engine::PrimitiveMesh::torus(TEAM_RING_INNER_RADIUS, TEAM_RING_OUTER_RADIUS, TEAM_RING_SEGMENTS,
                                                TEAM_RING_TUBE_SEGMENTS);
    _ring_material = BattlefieldWorld::flat_material(SELECTION_RING_COLOR);
    // White and unshaded: each marker's team colour is its instance colour.
    auto marker = BattlefieldWorld::flat_material(glm::vec4(1.0f));
    marker->shading_mode = engine::ShadingMode::unshaded;
    _marker_material = marker;
    // One material per shadow strength. The shadow mesh stays null here, because
    // ensure_unit_helper_visuals adopts it from the first disc it creates.
    _shadow_material = BattlefieldWorld::contact_shadow_material(SHADOW_ALPHA);
    _super_shadow_material = BattlefieldWorld::contact_shadow_material(SUPER_SHADOW_ALPHA);
}

UnitFinishing::~UnitFinishing() = default;

// The stored ratio wins over the flags, and super is tested before hero, so a root with both flags
// and no stored ratio gets 1.5 and not 1.28.
double UnitFinishing::helper_ratio(const engine::Node3D* root) {
    if (root->has_meta("unit_height_peon_ratio")) return root->meta_real("unit_height_peon_ratio", 1.0);
    if (root->meta_bool("unit_is_super", false)) return UnitBodyPool::SUPER_HEIGHT_PEON_RATIO;
    if (root->meta_bool("unit_is_hero", false)) return UnitBodyPool::HERO_HEIGHT_PEON_RATIO;
    return 1.0;
}

void UnitFinishing::_detach_and_free(engine::Node3D* node) const {
    if (node == nullptr) return;
    // Detached before it is queued, so a search by name under the old parent misses the node at
    // once, whenever the tree gets round to freeing it.
    if (node->parent() != nullptr) node->parent()->remove_child(node);
    if (_ctx.tree != nullptr) _ctx.tree->queue_free(node);
}

// Can be called repeatedly: a body that already carries the key for this race, loadout and team
// skips gear and accents, which is what lets a prepared body be reused cheaply. A root without a
// body still gets its references reset.
void UnitFinishing::finish_unit_visual(engine::Node3D* root, std::string_view race_id, const Json& loadout) {
    if (root == nullptr) return;
    _contract.clear_legacy_mobile_unit_lod_state(root);
    _contract.remove_unapproved_unit_body_nodes(root);
    engine::Node3D* body = root->get_child_by_name("Body");
    if (body != nullptr) {
        if (!_contract.is_approved_unit_body_node(body, race_id)) {
            // The refused body is swept before caching, so that the root's references do not point
            // at it.
            _contract.remove_unapproved_unit_body_nodes(root);
            cache_unit_runtime_refs(root);
            return;
        }
        // Taken from the transform the body has at this moment, on reused bodies too, so call this
        // while the body is at rest and not in the middle of a pose.
        body->set_meta("pose_base_transform", UnitNodeQueries::transform_to_json(body->transform()));
        // The team is part of the key because the accents colour the body: the same loadout on
        // another team must be prepared again. Without a team or owner the key ends in "team-1".
        const std::int64_t team = root_team_or(root, -1);
        const std::string key = UnitBodyPool::pool_key(race_id, loadout, root->meta_bool("unit_is_super", false),
                                                       root->meta_bool("unit_is_hero", false),
                                                       root->meta_string("hero_id"), team);
        if (body->meta_string("prepared_visual_key") != key) {
            const Json result = _gear->apply_loadout(body, race_id, flat_tiers_of(loadout), Json::object());
            // A missing "ok" counts as failure. The body stays attached without new accents, and
            // the new key is not stored, so the next finish with the same loadout tries the gear
            // again.
            if (!Dict::get_bool(result, "ok", false)) {
                const std::string reason = Dict::get_string(result, "error", GEAR_FAILURE_REASON);
                engine::Log::error("Refusing authored gear fallback for " + std::string(race_id) + ": " + reason);
                body->set_meta("authored_gear_runtime_error", reason);
                cache_unit_runtime_refs(root);
                return;
            }
            // Clears the reason a failed earlier attempt may have left on this body.
            body->set_meta("authored_gear_runtime_error", "");
            body->set_meta("authored_gear_runtime_contract", Dict::get_string(result, "contract_id", ""));
            UnitTeamAccents::apply(body, race_id, Art::team_color(static_cast<int>(root_team_or(root, 0))),
                                   root->meta_bool("unit_is_hero", false));
            // Written last, after gear and accents have both been applied, because its presence
            // makes later calls skip them.
            body->set_meta("prepared_visual_key", key);
        }
        BattlefieldWorld::apply_mobile_geometry_budget(body, _ctx.mobile_performance_mode);
    }
    cache_unit_runtime_refs(root);
}

// Must run after each change of body, since the handles and clip caches describe one particular
// body. It checks approval itself and so can also be called directly. With no approved body the
// node references become empty handles, which replace those of the former body.
void UnitFinishing::cache_unit_runtime_refs(engine::Node3D* root) {
    if (root == nullptr) return;
    _contract.remove_unapproved_unit_body_nodes(root);
    engine::Node3D* body = root->get_child_by_name("Body");
    if (body != nullptr && !_contract.is_approved_unit_body_node(body, root->meta_text("race_id"))) {
        _contract.remove_unapproved_unit_body_nodes(root);
        body = nullptr;
    }
    root->set_meta("body_node", body != nullptr ? body->handle() : engine::NodeHandle{});
    _contract.clear_legacy_mobile_unit_lod_state(root);
    engine::Node3D* player = body != nullptr ? UnitNodeQueries::find_animation_player(body) : nullptr;
    engine::Node3D* anim_tree = body != nullptr ? UnitNodeQueries::find_animation_tree(body) : nullptr;
    root->set_meta("animation_player_node", player != nullptr ? player->handle() : engine::NodeHandle{});
    root->set_meta("animation_tree_node", anim_tree != nullptr ? anim_tree->handle() : engine::NodeHandle{});
    // Set even when nothing was found, so that an empty handle means "searched, none there" and
    // not "not searched yet".
    root->set_meta("animation_player_lookup_cached", true);
    root->set_meta("animation_tree_lookup_cached", true);
    root->set_meta("has_runtime_animation", player != nullptr || anim_tree != nullptr);
    // Clip results belong to the former body's animation player. With availability false,
    // UnitInterpolation uses the pose fallback until a real clip is recorded again.
    root->set_meta("animation_clip_cache", Json::object());
    root->set_meta("real_clip_cache", Json::object());
    root->set_meta("motion_real_clip_key", "");
    root->set_meta("motion_real_clip_available", false);
    // The body may be null here, yet the result is dereferenced, so the resolver has to return a
    // node in that case too.
    root->set_meta("attack_flash_parent_node", UnitNodeQueries::resolve_attack_flash_parent(root, body)->handle());
    // These lines only forget the flash and pulse; they do not free their nodes. End a running
    // effect before its body is exchanged.
    root->set_meta("attack_flash_active", false);
    root->set_meta("attack_flash_node", engine::NodeHandle{});
    root->set_meta("gear_upgrade_pulse_active", false);
    root->set_meta("gear_upgrade_pulse_node", engine::NodeHandle{});
}

// Tries the cached handle first, then the child named "Body", and stores what it finds, so the
// next call is short again. Returns null when there is no approved body or no tree to resolve
// handles with.
engine::Node3D* UnitFinishing::unit_body_node(engine::Node3D* root) {
    if (root == nullptr || _ctx.tree == nullptr) return nullptr;
    engine::Node3D* cached = UnitNodeQueries::cached_node(*_ctx.tree, root, "body_node");
    if (cached != nullptr && _contract.is_approved_unit_body_node(cached, root->meta_text("race_id"))) {
        // The quick counts spare the full sweep as long as they match the state recorded as clean.
        if (_contract.unit_cleanup_quick_counts_are_clean(root, UnitBodyContract::UNIT_UNAPPROVED_BODY_CLEAN_SIGNATURE_META)) {
            if (_ctx.mobile_performance_mode) ++_ctx.counters.unit_body_cached_clean_fast_path;
            return cached;
        }
        // The cached body has just passed approval, so it is returned once the sweep for others
        // has run.
        _contract.remove_unapproved_unit_body_nodes(root);
        return cached;
    }
    // From here the cached handle is dead, empty or points at a refused body, so the answer has to
    // come from the root's children.
    const std::string race = root->meta_string("race_id");
    _contract.remove_unapproved_unit_body_nodes(root);
    engine::Node3D* body = root->get_child_by_name("Body");
    if (body != nullptr && _contract.is_approved_unit_body_node(body, race)) {
        root->set_meta("body_node", body->handle());
        return body;
    }
    if (body != nullptr) _contract.remove_unapproved_unit_body_nodes(root);
    root->set_meta("body_node", engine::NodeHandle{});
    return nullptr;
}

// Creates only the helpers that are missing, by child name. Existing ones keep their size and
// colour, so a changed ratio or owner shows only after they are discarded and built again. For
// ratio 1.5 the shadow measures 1.65 by 1.14.
void UnitFinishing::ensure_unit_helper_visuals(engine::Node3D* root, bool include_selection_ring) {
    if (root == nullptr || _ctx.tree == nullptr) return;
    const auto ratio = static_cast<float>(helper_ratio(root));
    const bool is_super = root->meta_bool("unit_is_super", false);
    if (root->get_child_by_name("UnitContactShadow") == nullptr && _ctx.world != nullptr) {
        engine::MeshInstance3D* disc =
            _ctx.world->add_contact_shadow(root, "UnitContactShadow", glm::vec2(1.1f * ratio, 0.76f * ratio),
                                           SHADOW_HEIGHT, is_super ? SUPER_SHADOW_ALPHA : SHADOW_ALPHA);
        if (disc != nullptr) {
            // One disc mesh and material for every unit, so the shadows draw as instances.
            if (_shadow_mesh == nullptr) _shadow_mesh = disc->mesh();
            disc->set_mesh(_shadow_mesh);
            // Replaces the disc's own material with the shared one of the same alpha, so the look
            // is kept.
            disc->set_material_override(is_super ? _super_shadow_material : _shadow_material);
        }
    }
    if (include_selection_ring && root->get_child_by_name("SelectionRing") == nullptr) {
        auto* ring = _ctx.tree->create<engine::MeshInstance3D>("SelectionRing");
        ring->set_mesh(_ring_mesh);
        ring->set_material_override(_ring_material);
        ring->set_position(glm::vec3(0.0f, RING_HEIGHT, 0.0f));
        ring->set_scale(glm::vec3(ratio));
        ring->cast_shadow = engine::ShadowCasting::off;
        // A new ring starts hidden; creating it does not mark the unit as selected.
        ring->set_visible(false);
        root->add_child(ring);
        BattlefieldWorld::apply_mobile_geometry_budget(ring, _ctx.mobile_performance_mode);
    }
    if (_ctx.mobile_performance_mode && !MOBILE_UNIT_TEAM_MARKERS_ENABLED) {
        // Also removes a marker built before the mode was switched on. The flag then reports the
        // ring alone: a root with just a shadow reads false.
        _detach_and_free(root->get_child_by_name("TeamMarker"));
        root->set_meta("unit_helper_visuals_created", unit_selection_ring(root) != nullptr);
        return;
    }
    if (root->get_child_by_name("TeamMarker") == nullptr) {
        // Prefers owner_id, then unit_owner_id, then 0. If the context has no colour lookup, the
        // owner id itself is used as the team index.
        const std::int64_t owner =
            root->has_meta("owner_id") ? root->meta_int("owner_id", 0) : root->meta_int("unit_owner_id", 0);
        auto* marker = _ctx.tree->create<engine::MeshInstance3D>("TeamMarker");
        marker->set_mesh(_marker_mesh);
        marker->set_material_override(_marker_material);
        marker->instance_color =
            glm::vec4(_ctx.player_team_color ? _ctx.player_team_color(owner) : Art::team_color(static_cast<int>(owner)), 1.0f);
        marker->set_position(glm::vec3(0.0f, TEAM_RING_HEIGHT, 0.0f));
        marker->set_scale(glm::vec3(ratio));
        marker->cast_shadow = engine::ShadowCasting::off;
        root->add_child(marker);
        BattlefieldWorld::apply_mobile_geometry_budget(marker, _ctx.mobile_performance_mode);
    }
    root->set_meta("unit_helper_visuals_created", unit_selection_ring(root) != nullptr || unit_team_marker(root) != nullptr);
}

void UnitFinishing::discard_mobile_unit_helper_visuals(engine::Node3D* root) {
    if (!_ctx.mobile_performance_mode || root == nullptr) return;
    // Names without a child yield null, which _detach_and_free ignores.
    for (const char* name : {"UnitContactShadow", "SelectionRing", "TeamMarker"}) _detach_and_free(root->get_child_by_name(name));
    root->set_meta("unit_helper_visuals_created", false);
}

// The shadow stays, and ensure_unit_helper_visuals can build the ring again later.
void UnitFinishing::discard_mobile_unit_selection_ring(engine::Node3D* root) {
    if (!_ctx.mobile_performance_mode || root == nullptr) return;
    _detach_and_free(root->get_child_by_name("SelectionRing"));
}

engine::Node3D* UnitFinishing::unit_selection_ring(const engine::Node3D* root) {
    return root != nullptr ? root->get_child_by_name("SelectionRing") : nullptr;
}

engine::Node3D* UnitFinishing::unit_team_marker(const engine::Node3D* root) {
    return root != nullptr ? root->get_child_by_name("TeamMarker") : nullptr;
}

}  // namespace qv
