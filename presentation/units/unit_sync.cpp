/*
 * Keeps one root node per shown unit in step with the snapshots. A sync first rebuilds the table
 * of live positions and attack candidates, then lets the level-of-detail helper decide for each
 * unit whether it gets a root, and reuses or rebuilds that root by its asset key. Units worth the
 * work go on to the passive, damage and motion updates; roots whose unit was not met play a death
 * reaction and are then removed. The maps keyed by unit id are shared by reference with the
 * helpers, so whatever removes a unit must clear its entry in all of them. Between syncs,
 * interpolation works on the same roots.
 */
#include "presentation/units/unit_sync.hpp"

#include <algorithm>

#include "core/dict.hpp"
#include "core/json_assign.hpp"
#include "engine/scene/scene_tree.hpp"
#include "presentation/world/battlefield_world.hpp"
#include "sim/content/hero_catalog.hpp"

namespace qv {

// Super is tested before hero, so a unit flagged as both gets the super ratio. Role and armour
// multiply: an ordinary unit with armour tier 2 has a role ratio of 1.0 and a health scale of
// 1.11, so its height ratio is 1.11 and its model is 1.11 times the normal one.
UnitSync::UnitScale UnitSync::unit_scale(bool is_super, bool is_hero, const Json& loadout) {
    UnitScale s;
    s.role_ratio = is_super ? SUPER_HEIGHT_PEON_RATIO : (is_hero ? HERO_HEIGHT_PEON_RATIO : 1.0);
    s.health_visual_scale = UnitNodeQueries::unit_health_visual_scale(loadout);
    s.height_ratio = s.role_ratio * s.health_visual_scale;
    s.model_scale = NORMAL_PEON_MODEL_SCALE * s.height_ratio;
    return s;
}

// Members are constructed in the order the class declares them, whatever the order of this list,
// and later helpers take references to earlier ones. The helpers also hold references to the maps
// and callbacks that capture this, so the object has to stay at one address while they are in use.
UnitSync::UnitSync(UnitContext& ctx)
    : _ctx(ctx),
      _contract(ctx),
      _authored_gear(&_loader.cache()),
      _pool(ctx, _contract, _loader),
      _finishing(ctx, _contract, _authored_gear),
      _lookup(ctx, [this](engine::Node3D* root) { return _finishing.unit_body_node(root); }),
      _animation(ctx, _lookup),
      _motion(ctx, _animation, _unit_last_positions, _snapshot_live_units_by_id, _candidates),
      _interpolation(ctx, _contract, _motion, _animation),
      _feedback(ctx),
      _reactions(ctx, _feedback, _animation, _unit_last_hp, _unit_last_shield_block_seq, _unit_last_passive_proc_sequences),
      _lod(ctx,
           MobileUnitRegistry{_unit_nodes, _unit_last_positions, _unit_last_hp, _unit_last_shield_block_seq,
                              _unit_last_passive_proc_sequences},
           _contract, _pool, _finishing, _lookup) {
    // A resource test supplied by the host is left in place. One must exist in any case, since
    // build_unit_visual calls it for heroes without checking.
    if (!_ctx.resource_exists) {
        _ctx.resource_exists = [this](const std::string& path) { return _loader.runtime_resource_exists(path); };
    }
    // These callbacks join helpers whose constructor arguments do not reach each other. The
    // contract, for example, is handed to the pool, yet itself needs the pool to make a body.
    _lod.clear_passive_effects = [this](engine::Node3D* root) {
        _feedback.clear_all_passive_proc_flashes(root);
        _feedback.clear_all_unit_status_markers(root);
    };
    _contract.ensure_body = [this](engine::Node3D* root) { return _pool.ensure_unit_full_body(root); };
    _pool.body_of = [this](engine::Node3D* root) { return _finishing.unit_body_node(root); };
    _pool.finish_visual = [this](engine::Node3D* root, const std::string& race, const Json& loadout) {
        _finishing.finish_unit_visual(root, race, loadout);
    };
    _pool.clear_low_priority_effects = [this](engine::Node3D* root) {
        _interpolation.clear_mobile_low_priority_unit_effects(root);
    };
    _interpolation.update_passive_effects = [this](engine::Node3D* root, double delta) {
        _feedback.update_shield_block_flashes(root, delta);
        _feedback.update_passive_proc_flashes(root, delta);
        _feedback.update_unit_status_markers(root, delta);
    };
}

UnitSync::~UnitSync() = default;

// Null for an unknown id, without a tree, or when the stored handle no longer leads to a node, so
// callers have to test the result even for a unit that has an entry.
engine::Node3D* UnitSync::unit_node(std::int64_t unit_id) const {
    const auto it = _unit_nodes.find(unit_id);
    return it == _unit_nodes.end() || _ctx.tree == nullptr ? nullptr : _ctx.tree->get(it->second);
}

// Handles that no longer resolve are skipped, so the list can be shorter than the map.
std::vector<engine::Node3D*> UnitSync::unit_roots() const {
    std::vector<engine::Node3D*> out;
    out.reserve(_unit_nodes.size());
    for (const auto& [id, handle] : _unit_nodes) {
        if (engine::Node3D* n = _ctx.tree != nullptr ? _ctx.tree->get(handle) : nullptr) out.push_back(n);
    }
    return out;
}

// Fills the two tables that the motion helper was given by reference: positions by unit id, and
// the flat list of things that can be attacked.
void UnitSync::rebuild_snapshot_attack_lookup(const Json& snapshot) {
    // The live units are written over those of the previous snapshot, so a
    // unit that changed little costs little; units no longer live go after.
    std::vector<std::int64_t> live;
    live.reserve(Dict::get_array(snapshot, "units").size());
    _candidates.clear();
    // Without a team lookup the owner's id serves as the team, which makes every player a side of
    // their own.
    auto team_of = [&](const Json& record, std::string_view owner_key) {
        const std::int64_t owner = Dict::get_int(record, owner_key, -1);
        return _ctx.team_id_for_player ? _ctx.team_id_for_player(owner) : owner;
    };
    auto pos = [&](const Json& record) {
        return _ctx.world_pos ? _ctx.world_pos(Dict::get_real(record, "x", 0.0), Dict::get_real(record, "y", 0.0))
                              : glm::vec3(0.0f);
    };
    for (const Json& unit : Dict::get_array(snapshot, "units")) {
        const std::int64_t id = Dict::get_int(unit, "id", -1);
        // A record without an id reads as -1 and is left out together with the dead, so neither
        // table holds it.
        if (Dict::get_int(unit, "hp", 0) <= 0 || id < 0) continue;
        // A swing reads its target's position alone, so only that is kept
        // (a copy of each whole record cost the intake a walk over it).
        Json& kept = _snapshot_live_units_by_id[id];
        if (!kept.is_object()) kept = Json::object();
        for (const char* key : {"x", "y"}) {
            if (const Json* value = Dict::find(unit, key)) {
                JsonAssign::assign_changed(kept[key], *value);
            } else {
                // The entry may come from an earlier snapshot, so a coordinate the record lacks is
                // erased rather than left at its old value.
                kept.erase(key);
            }
        }
        live.push_back(id);
        // A team written on the unit itself goes before the one derived from its owner.
        const std::int64_t team = Dict::has(unit, "team_id") ? Dict::get_int(unit, "team_id", -1) : team_of(unit, "owner_id");
        _candidates.push_back({id, Dict::get_int(unit, "owner_id", -1), team, pos(unit), "nearest_enemy_unit"});
    }
    // Sorted for the binary search in the pruning loop. If 3, 5 and 9 were kept and now 3 and 9
    // live, 5 is erased; erase hands back the next iterator, so the walk goes on from there.
    std::sort(live.begin(), live.end());
    for (auto it = _snapshot_live_units_by_id.begin(); it != _snapshot_live_units_by_id.end();) {
        it = std::binary_search(live.begin(), live.end(), it->first) ? std::next(it) : _snapshot_live_units_by_id.erase(it);
    }
    for (const Json& wall : Dict::get_array(snapshot, "barricades")) {
        if (Dict::get_int(wall, "hp", 0) <= 0) continue;
        _candidates.push_back({Dict::get_int(wall, "id", -1), Dict::get_int(wall, "player_id", -1),
                               team_of(wall, "player_id"), pos(wall), "nearest_enemy_barricade"});
    }
    for (const Json& base : Dict::get_array(snapshot, "bases")) {
        // Destroyed and protected bases are no candidates. A base is listed under its player's id,
        // which may equal the id of a unit or wall, so the kind string is needed to tell them
        // apart.
        if (Dict::get_bool(base, "destroyed", false) || Dict::get_bool(base, "protected", false)) continue;
        const std::int64_t owner = Dict::get_int(base, "player_id", -1);
        _candidates.push_back({owner, owner, team_of(base, "player_id"), pos(base), "nearest_enemy_base"});
    }
    // The counts go on the node two levels above the units root and are dropped when there is
    // none.
    if (_ctx.units_root != nullptr && _ctx.units_root->parent() != nullptr) {
        engine::Node3D* scene = _ctx.units_root->parent()->parent();
        if (scene != nullptr) {
            scene->set_meta("snapshot_attack_lookup_unit_count", static_cast<std::int64_t>(_snapshot_live_units_by_id.size()));
            scene->set_meta("snapshot_attack_lookup_candidate_count", static_cast<std::int64_t>(_candidates.size()));
        }
    }
}

// Returns a root with no parent, position or asset key; the caller supplies these. What other code
// needs to know about the unit is written as metas, so it can be read from the root alone. Null
// when there is no tree.
engine::Node3D* UnitSync::build_unit_visual(std::string_view race_id, const Json& loadout, bool is_super,
                                            std::int64_t owner_id, bool build_full_body, bool is_hero,
                                            std::string_view hero_id, std::int64_t team_id) {
    if (_ctx.tree == nullptr) return nullptr;
    auto* root = _ctx.tree->create<engine::Node3D>("Peon_" + std::string(race_id));
    root->set_meta("race_id", std::string(race_id));
    // Anything but an object is stored as an empty one, so readers of this meta find an object.
    root->set_meta("visual_loadout", loadout.is_object() ? loadout : Json::object());
    root->set_meta("unit_is_super", is_super);
    root->set_meta("unit_is_hero", is_hero);
    const std::string hero = is_hero ? HeroCatalog::normalized_id(hero_id) : std::string();
    root->set_meta("hero_id", hero);
    root->set_meta("hero_appearance_key", is_hero ? HeroCatalog::appearance_key(hero) : std::string());
    const std::string model = is_hero ? HeroCatalog::model_path(hero) : std::string();
    root->set_meta("hero_model_path", model);
    // For a hero these metas tell apart a model file that exists, one that is approved, and one
    // still pending; a hero can have a file and still be pending. For other units all three are
    // false.
    root->set_meta("hero_model_candidate_present", is_hero && !model.empty() && _ctx.resource_exists(model));
    const bool approved = is_hero && HeroCatalog::production_model_approved(hero);
    root->set_meta("hero_model_approved", approved);
    root->set_meta("hero_model_pending", is_hero && !approved);
    root->set_meta("unit_owner_id", owner_id);
    // A negative team means none was given: owner 3 with team -1 is stored as team 3.
    root->set_meta("team_id", team_id < 0 ? owner_id : team_id);
    root->set_meta("mobile_full_body_lazy_loaded", false);
    root->set_meta("mobile_full_body_discarded", false);
    _contract.clear_legacy_mobile_unit_lod_state(root);
    const UnitScale scale = unit_scale(is_super, is_hero, loadout);
    root->set_meta("unit_model_scale", scale.model_scale);
    root->set_meta("unit_height_peon_ratio", scale.height_ratio);
    root->set_meta("unit_health_visual_scale", scale.health_visual_scale);
    root->set_meta("unit_scale_contract", std::string(UNIT_SCALE_CONTRACT));
    if (build_full_body) _pool.attach_unit_body(root, race_id, loadout, is_super, owner_id);
    // Off mobile the helpers are made with or without a body. On mobile a root without a body goes
    // without them here.
    if (!_ctx.mobile_performance_mode || build_full_body) {
        _finishing.ensure_unit_helper_visuals(root, !_ctx.mobile_performance_mode);
    }
    // Applied last, so that it covers the body and helpers attached above.
    BattlefieldWorld::apply_mobile_geometry_budget(root, _ctx.mobile_performance_mode);
    return root;
}

// Cancels a waiting body while the root can still be handed over, then forgets the unit in every
// map, even if its node is already gone. An id that turns up again is therefore met as new, with
// no reaction to old values.
void UnitSync::unit_remove(std::int64_t unit_id) {
    engine::Node3D* root = unit_node(unit_id);
    if (_lod.is_queued(unit_id)) _lod.cancel_body_realization(unit_id, root);
    if (root != nullptr) {
        if (root->parent() != nullptr) root->parent()->remove_child(root);
        _ctx.tree->queue_free(root);
    }
    _unit_nodes.erase(unit_id);
    _unit_last_positions.erase(unit_id);
    _unit_last_hp.erase(unit_id);
    _unit_last_shield_block_seq.erase(unit_id);
    _unit_last_passive_proc_sequences.erase(unit_id);
}

void UnitSync::sync_units(const Json& snapshot) {
    if (_ctx.tree == nullptr || _ctx.units_root == nullptr) return;
    // Has to come before the loop, because the motion update there works from these tables.
    rebuild_snapshot_attack_lookup(snapshot);
    const Json& snapshot_units = Dict::get_array(snapshot, "units");
    _lod.begin_sync(snapshot_units.size());
    std::vector<std::int64_t> seen;
    seen.reserve(snapshot_units.size());
    for (const Json& unit : _lod.prepare_snapshot_units(snapshot_units)) {
        const std::int64_t id = Dict::get_int(unit, "id", -1);
        // Noted before either continue below, so a unit held back or hidden is not taken for dead
        // in the closing pass.
        seen.push_back(id);
        const std::int64_t owner = Dict::get_int(unit, "owner_id", 0);
        const std::string race = Dict::get_string(unit, "race_id",
                                                  _ctx.race_for_player ? _ctx.race_for_player(owner) : std::string("human"));
        const Json& loadout = Dict::get_object(unit, "visual_loadout");
        const bool is_super = Dict::get_bool(unit, "is_super", false);
        const bool is_hero = Dict::get_bool(unit, "is_hero", false);
        const std::int64_t team = Dict::get_int(unit, "team_id", owner);
        const std::string hero_id =
            is_hero ? HeroCatalog::normalized_id(Dict::get_string(unit, "hero_id", HeroCatalog::DEFAULT_HERO_ID)) : std::string();
        // Serves as the test of whether an existing root still looks right. The owner is not part
        // of it, so a change of owner within one team, with the same race and loadout, keeps the
        // root.
        const std::string key = UnitBodyPool::pool_key(race, loadout, is_super, is_hero, hero_id, team);
        engine::Node3D* root = unit_node(id);
        const glm::vec3 target = _ctx.world_pos ? _ctx.world_pos(Dict::get_real(unit, "x", 0.0), Dict::get_real(unit, "y", 0.0))
                                                : glm::vec3(0.0f);
        const MobileLodDecision decision = _lod.decide(id, unit, root);
        if (_lod.should_keep_snapshot_only(id, decision, root, unit)) {
            // The snapshot is tracked first, with word of whether a root was there, and then the
            // root is dropped. Reactions and motion are skipped for this unit.
            _lod.track_snapshot_only_unit(id, target, unit, root != nullptr);
            _lod.drop_hidden_root(id, root);
            continue;
        }
        bool created = false;
        if (root == nullptr || root->meta_text("asset_key") != key) {
            const bool replaced = root != nullptr;
            if (root != nullptr) {
                // The queued body belongs to the old root, so the wait is cancelled before that
                // root is freed; the new root is queued afresh below.
                _lod.cancel_body_realization(id, root);
                if (root->parent() != nullptr) root->parent()->remove_child(root);
                _ctx.tree->queue_free(root);
            }
            // Off mobile the full body is built at once. On mobile the root starts without one,
            // and a visible unit is queued for it further down.
            root = build_unit_visual(race, loadout, is_super, owner, !_ctx.mobile_performance_mode, is_hero, hero_id, team);
            root->set_meta("asset_key", key);
            _ctx.units_root->add_child(root);
            if (!_ctx.mobile_performance_mode) {
                _finishing.finish_unit_visual(root, race, loadout);
            } else {
                _finishing.cache_unit_runtime_refs(root);
            }
            // The pulse marks a changed look, so a unit that had no root before gets none.
            if (replaced) _animation.spawn_upgrade_pulse(root);
            // Takes the place of the old handle. The position, hit point and counter records are
            // left alone, so a rebuilt unit is still compared with its former values.
            _unit_nodes[id] = root->handle();
            if (_ctx.mobile_performance_mode && decision.visible) _lod.queue_body_realization(id, root, unit, decision);
            // A root without a body is offered to the queue again on later syncs, unless an
            // earlier attempt was marked as failed.
            created = true;
        } else if (_ctx.mobile_performance_mode && _finishing.unit_body_node(root) == nullptr &&
                   !root->meta_bool("mobile_full_body_realization_failed", false)) {
            // Only a shown unit waits for a body; one hidden again before its
            // turn leaves the queue, so no hidden root is given a body.
            if (decision.visible) {
                _lod.queue_body_realization(id, root, unit, decision);
            } else if (_lod.is_queued(id)) {
                _lod.cancel_body_realization(id, root);
            }
        }
        root->set_meta("target_position", target);
        root->set_meta("snapshot_unit_id", id);
        root->set_meta("owner_id", owner);
        root->set_meta("team_id", team);
        root->set_meta("mobile_smoke_combat_attack", Dict::get_bool(unit, "_mobile_smoke_combat_attack", false));
        root->set_meta("mobile_smoke_combat_reaction", Dict::get_bool(unit, "_mobile_smoke_combat_reaction", false));
        _lod.apply_decision(root, decision);
        // A unit with no recorded position is put straight on its target. A rebuilt root starts
        // where the old one was last recorded, so an upgrade causes no jump. Otherwise the
        // position is not touched here.
        const auto last = _unit_last_positions.find(id);
        if (last == _unit_last_positions.end()) {
            root->set_position(target);
        } else if (created) {
            root->set_position(last->second);
        }
        // Hidden units still have their snapshot tracked, but get no reactions and no motion
        // update.
        if (_lod.should_skip_hidden_work(root, unit)) {
            _lod.track_hidden_unit_snapshot(id, root, target, unit);
            continue;
        }
        root->set_meta("mobile_lod_skipped_work", false);
        _reactions.update_unit_passive_feedback(id, root, unit);
        _reactions.update_unit_damage_reaction(id, root, unit);
        // Comes after the reactions, so this snapshot's reaction metas are already on the root.
        _motion.update_unit_motion(id, root, target, unit);
    }
    std::sort(seen.begin(), seen.end());
    // Collected first and removed afterwards, since unit_remove erases from the map being walked
    // here.
    std::vector<std::int64_t> gone;
    for (const auto& [id, handle] : _unit_nodes) {
        if (std::binary_search(seen.begin(), seen.end(), id)) continue;
        engine::Node3D* root = _ctx.tree->get(handle);
        // A dying root keeps its entry and returns to this test on every sync until the reaction
        // answers false. An entry whose node is gone is dropped at once.
        if (root != nullptr && _update_unit_death_reaction(id, root)) continue;
        gone.push_back(id);
    }
    for (std::int64_t id : gone) unit_remove(id);
    // Done after the removals, so the refreshed list holds no root that was just taken away.
    if (_ctx.mobile_performance_mode) {
        _interpolation.refresh_mobile_interpolation_nodes(unit_roots(), _lod.hidden_unit_root_saved_count());
    }
}

void UnitSync::update_unit_interpolation(double delta) { _interpolation.update_unit_interpolation(delta, unit_roots()); }

// Drops the roots and all per-unit records but, unlike clear, leaves the body pool filled, so the
// rebuild can draw on it.
void UnitSync::clear_unit_visuals_for_mobile_smoke() {
    for (const auto& [id, handle] : _unit_nodes) {
        if (engine::Node3D* root = _ctx.tree != nullptr ? _ctx.tree->get(handle) : nullptr) {
            // Out of the scene now, so the rebuilt scene never draws both.
            if (root->parent() != nullptr) root->parent()->remove_child(root);
            _ctx.tree->queue_free(root);
        }
    }
    // With the records gone as well, the next sync treats every unit as new: it is placed on its
    // target and its first values become baselines.
    _unit_nodes.clear();
    _lod.clear_queue();
    _interpolation.reset_mobile_interpolation();
    _unit_last_positions.clear();
    _unit_last_hp.clear();
    _unit_last_shield_block_seq.clear();
    _unit_last_passive_proc_sequences.clear();
}

// The full reset, pooled bodies included. The attack tables are not touched here; the next sync
// rebuilds them.
void UnitSync::clear() {
    for (const auto& [id, handle] : _unit_nodes) {
        if (engine::Node3D* root = _ctx.tree != nullptr ? _ctx.tree->get(handle) : nullptr) {
            if (root->parent() != nullptr) root->parent()->remove_child(root);
            _ctx.tree->queue_free(root);
        }
    }
    _unit_nodes.clear();
    _unit_last_positions.clear();
    _unit_last_hp.clear();
    _unit_last_shield_block_seq.clear();
    _unit_last_passive_proc_sequences.clear();
    _interpolation.clear_mobile_interpolation_nodes();
    _lod.clear_queue();
    _pool.clear_pool();
}

}  // namespace qv
