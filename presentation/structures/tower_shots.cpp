/*
 * Turns tower and structure records into motion on scene nodes, with nearly all state kept as
 * metas on the structure root and its effect nodes. A sync call reads the arrow countdown, aims
 * the turret, starts or corrects the arrow and stores launch, impact and progress. Frame calls
 * then advance those values by delta until the arrow lands and its burst fades. Hit and destroy
 * rings share one builder and one stepper, which differ only by style, colour and meta keys. In
 * each effect an "active" meta on the root gates the frame work, so a spawn has to set it and the
 * last step has to clear it.
 */
#include "presentation/structures/tower_shots.hpp"

#include <algorithm>

#include "core/dict.hpp"
#include "engine/resource/material.hpp"
#include "engine/resource/primitive_mesh.hpp"
#include "engine/scene/camera3d.hpp"
#include "engine/scene/mesh_instance3d.hpp"
#include "engine/scene/scene_tree.hpp"
#include "presentation/sfx.hpp"
#include "presentation/structures/structure_authority.hpp"
#include "presentation/structures/structure_rules.hpp"
#include "presentation/units/combat_feedback.hpp"
#include "presentation/units/unit_node_queries.hpp"
#include "presentation/world/battlefield_world.hpp"

namespace qv {
namespace {

using I = std::int64_t;
constexpr double PI = 3.14159265358979323846;
constexpr double DEG = PI / 180.0;
// A squared distance, compared with dot products to avoid a root: 0.000001 means points closer
// than 0.001 units count as the same.
constexpr double SAME_POINT_SQ = 0.000001;
constexpr int RING_SEGMENTS = 48;
constexpr int RING_SIDES = 4;

constexpr TowerShots::RingStyle HIT_BASE{5.75f, 6.06f, 1.08f, 0.92f, 0.32f, 0.1f, 110.0f, 0.52f, 0.34};
constexpr TowerShots::RingStyle HIT_WALL{1.42f, 1.64f, 0.2f, 0.86f, 0.42f, 0.06f, 160.0f, 0.52f, 0.34};
constexpr TowerShots::RingStyle DESTROY_BASE{6.05f, 6.42f, 1.2f, 0.82f, 1.05f, 0.16f, 190.0f, 0.62f, 0.86};
constexpr TowerShots::RingStyle DESTROY_WALL{1.58f, 1.88f, 0.34f, 0.76f, 0.78f, 0.08f, 240.0f, 0.62f, 0.86};
// The alpha equals peak_alpha of both destroy styles, so the fade starts from the value the
// material is created with and shows no jump on the first step.
constexpr glm::vec4 DESTROY_RING_COLOR{1.0f, 0.48f, 0.16f, 0.62f};
constexpr float DESTROY_RING_ENERGY = 0.72f;

// Gives null for a null node as well as for a node of another type, so getter results can be
// passed in unchecked.
engine::MeshInstance3D* as_mesh(engine::Node3D* node) { return dynamic_cast<engine::MeshInstance3D*>(node); }

glm::vec3 mix3(const glm::vec3& a, const glm::vec3& b, float t) { return a + (b - a) * t; }

// The prefix must carry its trailing underscore, as the names are simply joined. "updated" starts
// false whatever the value is, because only a later frame step may report that the effect has
// moved.
void set_flag_trio(engine::Node3D* root, const std::string& prefix, bool value) {
    root->set_meta(prefix + "active", value);
    root->set_meta(prefix + "spawned", value);
    root->set_meta(prefix + "updated", false);
}

}  // namespace

// Only "base" selects the large ring; any other kind, an empty one included, gets the wall ring.
const TowerShots::RingStyle& TowerShots::hit_ring_style(std::string_view kind) {
    return kind == "base" ? HIT_BASE : HIT_WALL;
}

const TowerShots::RingStyle& TowerShots::destroy_ring_style(std::string_view kind) {
    return kind == "base" ? DESTROY_BASE : DESTROY_WALL;
}

// Share of full health lost, held between 0.1 and 0.8 so that weak hits stay visible and heavy
// ones do not run off the colour scale. Damage 25 of 100 gives 0.25, damage 1 of 500 gives 0.1.
// Raising both inputs to at least 1 rules out a division by zero and negative ratios.
double TowerShots::hit_severity(std::int64_t damage, std::int64_t max_hp) {
    const double ratio = static_cast<double>(std::max<I>(1, damage)) / static_cast<double>(std::max<I>(1, max_hp));
    return std::clamp(ratio, 0.1, 0.8);
}

// Severity only moves the green channel: 0.25 gives 0.3825, and the clamped range of hit_severity
// keeps it between 0.345 and 0.52. The alpha matches peak_alpha of the hit styles, where
// _step_ring starts its fade.
glm::vec4 TowerShots::hit_ring_color(double severity) {
    return {1.0f, static_cast<float>(0.32 + 0.25 * severity), 0.12f, 0.52f};
}

double TowerShots::hit_ring_energy(double severity) { return 0.38 + 0.42 * severity; }

// Two straight ramps that meet at 1 when t is 0.18. At t = 0.09 the result is 0.5 on the way up,
// at t = 0.59 it is 0.41 / 0.82 = 0.5 on the way back. The clamp covers a t outside 0..1.
double TowerShots::fire_recoil_amount(double t) {
    const double recoil = t < 0.18 ? t / 0.18 : (1.0 - t) / 0.82;
    return std::clamp(recoil, 0.0, 1.0);
}

// A straight line between the points plus half a sine wave in height. The sine is zero at both
// ends, so the arc starts at launch and ends at impact; at t = 0.5 the point lies 0.62 above the
// middle of the line.
glm::vec3 TowerShots::arrow_arc_point(const glm::vec3& launch, const glm::vec3& impact, double t) {
    const double c = std::clamp(t, 0.0, 1.0);
    glm::vec3 p = launch + (impact - launch) * static_cast<float>(c);
    p.y += static_cast<float>(std::sin(c * PI) * TOWER_ARROW_ARC_HEIGHT);
    return p;
}

// Without a team colour callback white is used as the team colour; the faction id on the root is
// handed over with it, and StructureRules makes the final choice.
glm::vec3 TowerShots::_primary_color(const engine::Node3D* root) const {
    const I player = root->meta_int("structure_player_id", 0);
    const glm::vec3 team = _ctx.team_color ? _ctx.team_color(player) : glm::vec3(1.0f);
    return StructureRules::faction_primary_color(root->meta_string("structure_faction_id"), team);
}

// ---- node getters -------------------------------------------------------------

engine::Node3D* TowerShots::_child_effect(engine::Node3D* root, std::string_view key, std::string_view name,
                                          std::string_view older_name) const {
    if (root == nullptr || _ctx.tree == nullptr) return nullptr;
    // The handle stored on the root is tried first. Only when it yields no node are the names
    // searched, and a hit is stored again so that later frames skip the search.
    if (engine::Node3D* cached = UnitNodeQueries::cached_node(*_ctx.tree, root, key)) return cached;
    // Direct children only: nothing deeper in the authored model is ever taken for an effect.
    engine::Node3D* found = root->get_child_by_name(name);
    if (found == nullptr && !older_name.empty()) found = root->get_child_by_name(older_name);
    if (found != nullptr) root->set_meta(key, found->handle());
    return found;
}

engine::Node3D* TowerShots::tower_shot_pulse_node(engine::Node3D* root) const {
    return _child_effect(root, "tower_shot_pulse_node", "TowerArrowProjectile", "TowerShotPulse");
}

// Relies on the stored handle alone, with no search by name. If the handle no longer resolves,
// spawn_tower_arrow_impact builds a new burst and stores its handle.
engine::Node3D* TowerShots::tower_arrow_impact_node(engine::Node3D* root) const {
    if (root == nullptr || _ctx.tree == nullptr) return nullptr;
    return _ctx.tree->get(root->meta_node("tower_arrow_impact_node"));
}

engine::Node3D* TowerShots::structure_hit_pulse_node(engine::Node3D* root) const {
    return _child_effect(root, "structure_hit_pulse_node", "StructureHitPulse");
}

engine::Node3D* TowerShots::structure_destroy_pulse_node(engine::Node3D* root) const {
    return _child_effect(root, "structure_destroy_pulse_node", "StructureDestroyPulse");
}

engine::Node3D* TowerShots::tower_turret_node(engine::Node3D* root) const {
    if (root == nullptr || _ctx.tree == nullptr) return nullptr;
    engine::Node3D* turret = UnitNodeQueries::cached_node(*_ctx.tree, root, "tower_turret_node");
    // A cached node that is no longer below this root is dropped and searched for again, so one
    // structure never turns a turret outside its own model.
    if (turret != nullptr && !root->is_ancestor_of(turret)) turret = nullptr;
    if (turret == nullptr) {
        turret = root->find_child("TowerTurretAssembly", true);
        if (turret == nullptr) return nullptr;
        root->set_meta("tower_turret_node", turret->handle());
    }
    // The rest pose is saved once, on first access. update_tower_fire_motion reaches the turret
    // through this getter, so the pose is stored before that code first changes it. Saving it
    // later would make a recoiled pose the new rest and let the offsets add up.
    if (!turret->has_meta("tower_turret_origin")) {
        turret->set_meta("tower_turret_origin", UnitNodeQueries::transform_to_json(turret->transform()));
    }
    return turret;
}

// ---- tower shot per sync --------------------------------------------------------

const Json* TowerShots::tower_arrow_target_record(const Json& snapshot, std::int64_t target_id) const {
    for (const Json& unit : Dict::get_array(snapshot, "units")) {
        if (Dict::get_int(unit, "id", -1) == target_id) return &unit;
    }
    return nullptr;
}

// Shows the burst at most once per flight. Both the sync and the frame update can find the arrow
// finished, and the flag on the arrow stops the second one; spawn_tower_shot_pulse clears it for
// the next shot.
void TowerShots::_show_pending_burst(engine::Node3D* root, engine::Node3D* arrow) {
    if (arrow->meta_bool("tower_arrow_impact_spawned", false)) return;
    const glm::vec3 impact = arrow->meta_vec3("tower_arrow_impact", arrow->global_position());
    spawn_tower_arrow_impact(root, impact);
    arrow->set_meta("tower_arrow_impact_spawned", true);
}

void TowerShots::update_tower_shot_feedback(engine::Node3D* root, const Json& tower, const Json& snapshot) {
    if (root == nullptr || _ctx.tree == nullptr) return;
    const I style = StructureRules::style_tier(Dict::get_int(tower, "tower_guard_tier", 0));
    root->set_meta("tower_cooldown_last", Dict::get_int(tower, "tower_cooldown", 0));
    const I remaining = Dict::get_int(tower, "tower_arrow_ticks_remaining", 0);
    const I total = Dict::get_int(tower, "tower_arrow_ticks_total", 0);
    const I target_id = Dict::get_int(tower, "tower_arrow_target_unit_id", -1);
    engine::Node3D* arrow = tower_shot_pulse_node(root);
    // No shot is in flight. If the countdown ended before the frame animation did, the arrow is
    // still active and its burst is shown now, otherwise the landing would be lost.
    if (remaining <= 0 || total <= 0 || target_id < 0) {
        if (arrow != nullptr) {
            if (root->meta_bool("tower_shot_pulse_active", false)) _show_pending_burst(root, arrow);
            arrow->set_visible(false);
        }
        root->set_meta("tower_shot_pulse_active", false);
        // Zero remaining and target -1 make the next valid countdown count as a new shot, even if
        // it has the same target and length as the last.
        root->set_meta("tower_arrow_last_remaining", engine::MetaValue(I{0}));
        root->set_meta("tower_arrow_visual_target_id", engine::MetaValue(I{-1}));
        return;
    }
    const Json* target = tower_arrow_target_record(snapshot, target_id);
    // The target has left the snapshot, so there is no position to aim at. The metas stay as they
    // are, and an arrow already flying goes on to its last known impact point through the frame
    // update.
    if (target == nullptr) return;
    const glm::vec3 impact = _ctx.world_pos(Dict::get_real(*target, "x", 0.0), Dict::get_real(*target, "y", 0.0)) +
                             glm::vec3(0.0f, static_cast<float>(TOWER_ARROW_IMPACT_HEIGHT), 0.0f);
    const I last_remaining = root->meta_int("tower_arrow_last_remaining", 0);
    // A countdown only falls during one shot, so a rise means another shot: 2 followed by 5 starts
    // one, 5 followed by 4 does not. A changed target also starts one, and so does a missing
    // arrow, which lets a first shot that was deferred be tried again on the next sync.
    const bool new_shot = arrow == nullptr || last_remaining <= 0 || remaining > last_remaining ||
                          target_id != root->meta_int("tower_arrow_visual_target_id", -1);
    root->set_meta("tower_arrow_last_remaining", remaining);
    root->set_meta("tower_arrow_visual_target_id", target_id);
    // The turret is aimed before the launch point is taken, because tower_arrow_launch_position
    // reads the turret's current global position. At the start of the motion recoil is zero, so a
    // new shot is measured from the rest position.
    if (new_shot) start_tower_fire_motion(root, impact);
    const glm::vec3 launch = tower_arrow_launch_position(root, impact);
    if (new_shot) spawn_tower_shot_pulse(root, style);
    // Fetched again because the spawn may just have built the node. It is still null when a first
    // spawn was deferred.
    arrow = tower_shot_pulse_node(root);
    if (arrow == nullptr) return;
    // Progress by the simulation's countdown: 3 ticks left of 5 gives 1 - 0.6 = 0.4. At TICK_RATE
    // 10 those 5 ticks make a duration of 0.5 seconds.
    const double sim = std::clamp(1.0 - static_cast<double>(remaining) / static_cast<double>(std::max<I>(1, total)), 0.0, 1.0);
    arrow->set_meta("tower_arrow_launch", launch);
    arrow->set_meta("tower_arrow_impact", impact);
    arrow->set_meta("tower_arrow_sim_progress", sim);
    arrow->set_meta("tower_arrow_duration", static_cast<double>(total) / TICK_RATE);
    arrow->set_meta("tower_arrow_target_id", target_id);
    // Takes the larger of drawn and simulated progress, so a sync can push the arrow forward but
    // not pull it back. It must follow the spawn, which resets the drawn value to 0; otherwise a
    // reused arrow would begin at the 1.0 of its last flight.
    const double visual = std::max(arrow->meta_real("tower_arrow_visual_progress", 0.0), sim);
    arrow->set_meta("tower_arrow_visual_progress", visual);
    position_tower_arrow(arrow, visual);
}

// ---- turret motion ------------------------------------------------------------

void TowerShots::start_tower_fire_motion(engine::Node3D* root, const glm::vec3& impact) {
    engine::Node3D* turret = tower_turret_node(root);
    if (turret == nullptr) {
        _ctx.raise_fatal(std::string(LIVE_TOWER_TURRET_LOST_MESSAGE));
        return;
    }
    engine::Node3D* parent = turret->parent();
    if (parent == nullptr) return;
    // The impact is brought into the space of the turret's parent, since the turret's transform is
    // relative to it. The yaw then stays right when the structure itself is rotated or scaled.
    glm::vec3 direction = parent->global_transform().affine_inverse().xform(impact) - turret->position();
    direction.y = 0.0f;
    // A target straight above or below leaves no flat direction to turn to. The turret keeps its
    // last yaw and no recoil is started.
    if (static_cast<double>(glm::dot(direction, direction)) <= SAME_POINT_SQ) return;
    turret->set_meta("tower_turret_aim_yaw", aim_yaw(direction));
    const double now = _now();
    root->set_meta("tower_fire_motion_started_at", now);
    root->set_meta("tower_fire_motion_until", now + TOWER_FIRE_MOTION_LIFE);
    root->set_meta("tower_fire_motion_active", true);
    root->set_meta("tower_fire_motion_updated", false);
    root->set_meta("tower_fire_motion_count", root->meta_int("tower_fire_motion_count", 0) + 1);
    // Poses the turret at once instead of waiting for the next frame; the launch point computed
    // next depends on it.
    update_tower_fire_motion(root);
}

// Builds the pose from the saved rest transform and the elapsed time, not from the previous frame,
// so errors cannot add up and frame rate does not matter. At t = 1 the recoil is 0: the turret is
// back at its rest origin but keeps facing the aim yaw.
void TowerShots::update_tower_fire_motion(engine::Node3D* root) {
    engine::Node3D* turret = tower_turret_node(root);
    if (turret == nullptr) {
        root->set_meta("tower_fire_motion_active", false);
        return;
    }
    const double started = root->meta_real("tower_fire_motion_started_at", _now());
    const double t = std::clamp((_now() - started) / TOWER_FIRE_MOTION_LIFE, 0.0, 1.0);
    // The current transform is only a fallback for when no rest pose can be read from the meta.
    engine::Transform3D rest = turret->transform();
    const engine::MetaValue* stored = turret->meta("tower_turret_origin");
    if (const Json* json = stored != nullptr ? std::get_if<Json>(stored) : nullptr) {
        UnitNodeQueries::transform_from_json(*json, rest);
    }
    const auto yaw = static_cast<float>(turret->meta_real("tower_turret_aim_yaw", 0.0));
    const double recoil = fire_recoil_amount(t);
    engine::Transform3D posed = rest;
    // The yaw is multiplied from the left, so it turns about the parent's vertical axis and leaves
    // the authored tilt intact. The recoil pitch below is multiplied from the right and so acts
    // about the turret's own x axis.
    posed.basis = engine::basis_from_euler(glm::vec3(0.0f, yaw, 0.0f)) * rest.basis;
    // The facing is taken before the pitch is added, so the push back follows the aim line and not
    // the tilted barrel. Normalising removes any scale in the basis, which keeps the distance at
    // 0.24 units times the recoil.
    const glm::vec3 front = glm::normalize(posed.basis[2]);
    posed.basis = posed.basis *
                  engine::basis_from_euler(glm::vec3(static_cast<float>(-TOWER_FIRE_RECOIL_PITCH * recoil), 0.0f, 0.0f));
    posed.origin = rest.origin - front * static_cast<float>(TOWER_FIRE_RECOIL_DISTANCE * recoil);
    turret->set_transform(posed);
    root->set_meta("tower_fire_motion_progress", t);
    root->set_meta("tower_fire_recoil_amount", recoil);
    root->set_meta("tower_fire_motion_updated", true);
    if (t >= 1.0) root->set_meta("tower_fire_motion_active", false);
}

glm::vec3 TowerShots::tower_arrow_launch_position(engine::Node3D* root, const glm::vec3& impact) {
    const glm::vec3 base = root->global_position();
    engine::Node3D* turret = tower_turret_node(root);
    if (turret == nullptr) return base + glm::vec3(0.0f, static_cast<float>(TOWER_ARROW_LAUNCH_HEIGHT), 0.0f);
    const glm::vec3 from = turret->global_position();
    glm::vec3 direction(impact.x - from.x, 0.0f, impact.z - from.z);
    const float length = glm::length(direction);
    // With the impact exactly above or below the turret the length is zero; +z stands in, as
    // dividing would give NaN positions.
    direction = length > 0.0f ? direction / length : glm::vec3(0.0f, 0.0f, 1.0f);
    glm::vec3 launch = from + direction * 0.92f + glm::vec3(0.0f, 0.24f, 0.0f);
    // The launch point may not lie lower than 78 percent of the tower's height above its base.
    // With a ratio of 2 the tower is 4.88 high and the limit is about 3.81, whatever the turret's
    // own position says.
    const double tower_height =
        NORMAL_PEON_HEIGHT_WORLD *
        StructureRules::defensive_tower_target_ratio(static_cast<int>(root->meta_int("structure_tower_tier", 0)));
    launch.y = std::max(launch.y, base.y + static_cast<float>(0.78 * tower_height));
    return launch;
}

// ---- arrow --------------------------------------------------------------------

void TowerShots::spawn_tower_shot_pulse(engine::Node3D* root, std::int64_t style_tier) {
    // While deferred, only the tier and flags are noted and no node is built or restarted.
    // Clearing "active" keeps the frame update from moving an arrow that was not spawned.
    if (_deferred()) {
        root->set_meta("tower_shot_pulse_deferred", true);
        root->set_meta("tower_shot_deferred_tier", style_tier);
        root->set_meta("tower_shot_pulse_active", false);
        root->set_meta("tower_shot_pulse_spawned", false);
        root->set_meta("tower_shot_pulse_updated", false);
        return;
    }
    auto* arrow = as_mesh(tower_shot_pulse_node(root));
    engine::MeshInstance3D* head = nullptr;
    engine::MeshInstance3D* fletching = nullptr;
    // Built once, pointing along -z: the head sits at z -0.39 and the fletching at +0.34 on a
    // shaft of length 0.58. Both are children of the shaft, so they follow its position, turn and
    // scale.
    if (arrow == nullptr) {
        arrow = _ctx.tree->create<engine::MeshInstance3D>("TowerArrowProjectile");
        arrow->set_mesh(engine::PrimitiveMesh::box(glm::vec3(0.065f, 0.065f, 0.58f)));
        head = _ctx.tree->create<engine::MeshInstance3D>("ArrowHead");
        head->set_mesh(engine::PrimitiveMesh::cylinder(0.0f, 0.13f, 0.24f, 6, 1));
        head->set_position(glm::vec3(0.0f, 0.0f, -0.39f));
        head->set_rotation_degrees(glm::vec3(-90.0f, 0.0f, 0.0f));
        arrow->add_child(head);
        fletching = _ctx.tree->create<engine::MeshInstance3D>("ArrowFletching");
        fletching->set_mesh(engine::PrimitiveMesh::box(glm::vec3(0.24f, 0.055f, 0.16f)));
        fletching->set_position(glm::vec3(0.0f, 0.0f, 0.34f));
        arrow->add_child(fletching);
        root->add_child(arrow);
        root->set_meta("tower_shot_pulse_node", arrow->handle());
    } else {
        head = as_mesh(arrow->get_child_by_name("ArrowHead"));
        fletching = as_mesh(arrow->get_child_by_name("ArrowFletching"));
    }
    // Materials are set on every shot, also for a reused arrow, so the colours follow the player
    // and faction the root has now.
    const glm::vec3 primary = _primary_color(root);
    arrow->set_material_override(
        BattlefieldWorld::flat_material(glm::vec4(mix3(glm::vec3(0.3f, 0.17f, 0.07f), primary, 0.18f), 1.0f)));
    if (head != nullptr) head->set_material_override(BattlefieldWorld::flat_material(glm::vec4(0.22f, 0.24f, 0.25f, 1.0f)));
    if (fletching != nullptr) {
        fletching->set_material_override(BattlefieldWorld::emissive_material(
            glm::vec4(mix3(primary, glm::vec3(1.0f, 0.76f, 0.24f), 0.28f), 1.0f), 0.34f));
    }
    // Each tier adds 2.5 percent to the size, so tier 4 gives 1.1.
    arrow->set_scale(glm::vec3(static_cast<float>(1.0 + 0.025 * static_cast<double>(style_tier))));
    arrow->set_visible(true);
    arrow->set_meta("life", TOWER_SHOT_PULSE_LIFE);
    arrow->set_meta("max_life", TOWER_SHOT_PULSE_LIFE);
    arrow->set_meta("tower_shot_tier", style_tier);
    arrow->set_meta("tower_arrow_visual_progress", 0.0);
    arrow->set_meta("tower_arrow_impact_spawned", false);
    BattlefieldWorld::apply_mobile_geometry_budget(arrow, _ctx.mobile_performance_mode);
    set_flag_trio(root, "tower_shot_pulse_", true);
    root->set_meta("tower_shot_pulse_until", _now() + TOWER_SHOT_PULSE_LIFE);
}

void TowerShots::position_tower_arrow(engine::Node3D* arrow, double progress) {
    if (arrow == nullptr) return;
    const double t = std::clamp(progress, 0.0, 1.0);
    const glm::vec3 launch = arrow->meta_vec3("tower_arrow_launch");
    const glm::vec3 impact = arrow->meta_vec3("tower_arrow_impact");
    const glm::vec3 position = arrow_arc_point(launch, impact, t);
    // The arrow looks at a point 0.035 further along the arc, which makes it tip over with the
    // curve. From 0.98 on it looks at the impact itself, as there is hardly any arc left ahead.
    const glm::vec3 aim = t < 0.98 ? arrow_arc_point(launch, impact, std::min(1.0, t + 0.035)) : impact;
    const glm::vec3 to = aim - position;
    // At t = 1 position and aim coincide and give no direction to look in. The arrow is then only
    // moved and keeps its last orientation.
    if (static_cast<double>(glm::dot(to, to)) <= SAME_POINT_SQ) {
        arrow->set_global_position(position);
        return;
    }
    arrow->look_at_from_position(position, aim);
}

void TowerShots::update_tower_shot_pulses(engine::Node3D* root, double delta) {
    if (root == nullptr || _ctx.tree == nullptr) return;
    // Recoil and burst have their own flags and can outlast the arrow, so they are stepped before
    // the return for an inactive arrow. A burst spawned further down is therefore first aged on
    // the next frame.
    if (root->meta_bool("tower_fire_motion_active", false)) update_tower_fire_motion(root);
    if (root->meta_bool("tower_arrow_impact_active", false)) update_tower_arrow_impact(root, delta);
    if (!root->meta_bool("tower_shot_pulse_active", false)) return;
    engine::Node3D* arrow = tower_shot_pulse_node(root);
    if (arrow == nullptr) {
        root->set_meta("tower_shot_pulse_active", false);
        return;
    }
    const double duration = std::max(0.001, arrow->meta_real("tower_arrow_duration", TOWER_SHOT_PULSE_LIFE));
    // Adds the frame's share of the flight, for example 0.02 / 0.5 = 0.04, and catches up if the
    // last sync was already further. The floor on duration prevents a division by zero.
    const double progress = std::max(arrow->meta_real("tower_arrow_visual_progress", 0.0) + delta / duration,
                                     arrow->meta_real("tower_arrow_sim_progress", 0.0));
    // The frames may finish before the countdown does. Clearing "active" here means the sync that
    // later sees zero ticks finds nothing pending.
    if (progress >= 1.0) {
        _show_pending_burst(root, arrow);
        arrow->set_visible(false);
        arrow->set_meta("tower_arrow_visual_progress", 1.0);
        root->set_meta("tower_shot_pulse_active", false);
        return;
    }
    arrow->set_meta("tower_arrow_visual_progress", progress);
    arrow->set_visible(true);
    position_tower_arrow(arrow, progress);
    root->set_meta("tower_shot_pulse_updated", true);
}

// ---- impact burst ---------------------------------------------------------------

void TowerShots::spawn_tower_arrow_impact(engine::Node3D* root, const glm::vec3& impact) {
    auto* burst = as_mesh(tower_arrow_impact_node(root));
    engine::MeshInstance3D* ring = nullptr;
    if (burst == nullptr) {
        burst = _ctx.tree->create<engine::MeshInstance3D>("TowerArrowImpact");
        burst->set_mesh(engine::PrimitiveMesh::sphere(0.3f, 0.6f, 12, 6));
        ring = _ctx.tree->create<engine::MeshInstance3D>("ArrowImpactRing");
        ring->set_mesh(engine::PrimitiveMesh::torus(0.34f, 0.43f, 12, 6));
        burst->add_child(ring);
        root->add_child(burst);
        root->set_meta("tower_arrow_impact_node", burst->handle());
    } else {
        ring = as_mesh(burst->get_child_by_name("ArrowImpactRing"));
    }
    const glm::vec3 color = mix3(glm::vec3(1.0f, 0.74f, 0.22f), _primary_color(root), 0.28f);
    burst->set_material_override(BattlefieldWorld::emissive_material(glm::vec4(color, 0.88f), 1.15f));
    if (ring != nullptr) {
        ring->set_material_override(
            BattlefieldWorld::emissive_material(glm::vec4(glm::min(color + glm::vec3(0.14f), glm::vec3(1.0f)), 0.88f), 0.9f));
    }
    // Shifts the burst 0.18 units horizontally towards the camera. Without a camera, or with one
    // exactly above the impact, the offset stays zero.
    glm::vec3 offset(0.0f);
    if (const engine::Camera3D* camera = _ctx.tree->current_camera()) {
        const glm::vec3 eye = camera->global_position();
        const glm::vec3 flat(eye.x - impact.x, 0.0f, eye.z - impact.z);
        const float length = glm::length(flat);
        if (length > 0.0f) offset = flat / length * 0.18f;
    }
    // Set in global space after the node has its parent, because the burst is a child of the
    // structure while the impact lies out at the target.
    burst->set_global_position(impact + glm::vec3(0.0f, 0.34f, 0.0f) + offset);
    burst->set_scale(glm::vec3(0.7f));
    burst->set_visible(true);
    burst->set_meta("life", TOWER_ARROW_IMPACT_LIFE);
    burst->set_meta("max_life", TOWER_ARROW_IMPACT_LIFE);
    BattlefieldWorld::apply_mobile_geometry_budget(burst, _ctx.mobile_performance_mode);
    set_flag_trio(root, "tower_arrow_impact_", true);
}

void TowerShots::update_tower_arrow_impact(engine::Node3D* root, double delta) {
    engine::Node3D* burst = tower_arrow_impact_node(root);
    if (burst == nullptr) {
        root->set_meta("tower_arrow_impact_active", false);
        return;
    }
    const double life = burst->meta_real("life", 0.0) - delta;
    burst->set_meta("life", life);
    if (life <= 0.0) {
        burst->set_visible(false);
        CombatFeedback::set_attack_flash_alpha(burst, 0.0f);
        root->set_meta("tower_arrow_impact_active", false);
        return;
    }
    const double max_life = std::max(0.001, burst->meta_real("max_life", TOWER_ARROW_IMPACT_LIFE));
    // Runs from 0 to 1 as life runs out. At half life the scale is 0.7 + 1.15 * 0.5 = 1.275 and
    // the alpha 0.44. The start values 0.7 and 0.88 match those set at spawn, so change them
    // together.
    const double phase = 1.0 - life / max_life;
    burst->set_scale(glm::vec3(static_cast<float>(0.7 + (1.85 - 0.7) * phase)));
    CombatFeedback::set_attack_flash_alpha(burst, static_cast<float>(0.88 * (1.0 - phase)));
    root->set_meta("tower_arrow_impact_updated", true);
}

// ---- ring pulses ----------------------------------------------------------------

engine::Node3D* TowerShots::_ring_pulse(engine::Node3D* root, std::string_view key, std::string_view name,
                                        const RingStyle& style, const glm::vec4& color, float energy) {
    auto* pulse = as_mesh(_child_effect(root, key, name));
    if (pulse == nullptr) {
        pulse = _ctx.tree->create<engine::MeshInstance3D>(std::string(name));
        root->add_child(pulse);
        root->set_meta(key, pulse->handle());
    }
    // The mesh is replaced on each pulse because a reused node may have been built with another
    // style's radii.
    pulse->set_mesh(engine::PrimitiveMesh::torus(style.inner_radius, style.outer_radius, RING_SEGMENTS, RING_SIDES));
    pulse->set_material_override(BattlefieldWorld::emissive_material(color, energy));
    engine::Transform3D t;
    t.basis = glm::mat3(style.start_scale);
    t.origin = glm::vec3(0.0f, style.height, 0.0f);
    pulse->set_transform(t);
    pulse->set_meta("spin_deg", 0.0);
    pulse->set_meta("life", style.life);
    pulse->set_meta("max_life", style.life);
    pulse->set_visible(true);
    return pulse;
}

// Advances one ring by delta and returns false once its life is used up, after hiding it; the
// caller then clears the root's flag. For a destroyed base at half life, 0.43 seconds, the scale
// is 0.82 + 0.525 = 1.345, the height 1.2 + 0.16 = 1.36 and the alpha 0.31.
bool TowerShots::_step_ring(engine::Node3D* /*root*/, engine::Node3D* pulse, const RingStyle& style,
                            std::string_view origin_key, double delta) {
    const double life = pulse->meta_real("life", 0.0) - delta;
    pulse->set_meta("life", life);
    if (life <= 0.0) {
        pulse->set_visible(false);
        CombatFeedback::set_attack_flash_alpha(pulse, 0.0f);
        return false;
    }
    const double max_life = std::max(0.001, pulse->meta_real("max_life", style.life));
    const double fade = std::clamp(life / max_life, 0.0, 1.0);
    const double t = 1.0 - fade;
    const double spin = pulse->meta_real("spin_deg", 0.0) + delta * style.spin_deg_per_sec;
    pulse->set_meta("spin_deg", spin);
    engine::Transform3D tr;
    // Rotation and uniform scale are rebuilt from the stored spin and remaining life, so nothing
    // builds up in the transform. The sine lifts the ring to its highest point at half life and
    // returns it to its start height at the end.
    tr.basis = engine::basis_from_euler(glm::vec3(0.0f, static_cast<float>(spin * DEG), 0.0f)) *
               static_cast<float>(style.start_scale + t * style.growth);
    tr.origin = glm::vec3(0.0f,
                          static_cast<float>(pulse->meta_real(origin_key, style.height) + std::sin(t * PI) * style.rise),
                          0.0f);
    pulse->set_transform(tr);
    CombatFeedback::set_attack_flash_alpha(pulse, static_cast<float>(style.peak_alpha * fade));
    return true;
}

void TowerShots::spawn_structure_hit_pulse(engine::Node3D* root, std::string_view kind, std::int64_t damage,
                                           std::int64_t hp_after, std::int64_t max_hp) {
    if (root == nullptr || _ctx.tree == nullptr) return;
    // The numbers of the held back hit are kept on the root and the flags are cleared, so
    // update_structure_hit_pulses does nothing meanwhile.
    if (_deferred()) {
        root->set_meta("structure_hit_pulse_deferred", true);
        root->set_meta("structure_hit_deferred_damage", damage);
        root->set_meta("structure_hit_deferred_hp", hp_after);
        root->set_meta("structure_hit_deferred_max_hp", max_hp);
        set_flag_trio(root, "structure_hit_pulse_", false);
        return;
    }
    const double severity = hit_severity(damage, max_hp);
    const RingStyle& style = hit_ring_style(kind);
    engine::Node3D* pulse = _ring_pulse(root, "structure_hit_pulse_node", "StructureHitPulse", style,
                                        hit_ring_color(severity), static_cast<float>(hit_ring_energy(severity)));
    // The kind is kept on the ring because the frame update has to look up the same style again.
    // The damage, health and severity metas are not read when the ring is stepped.
    pulse->set_meta("structure_hit_kind", std::string(kind));
    pulse->set_meta("structure_hit_origin_y", static_cast<double>(style.height));
    pulse->set_meta("structure_hit_damage", damage);
    pulse->set_meta("structure_hit_hp_after", hp_after);
    pulse->set_meta("structure_hit_severity", severity);
    BattlefieldWorld::apply_mobile_geometry_budget(pulse, _ctx.mobile_performance_mode);
    set_flag_trio(root, "structure_hit_pulse_", true);
}

void TowerShots::update_structure_hit_pulses(engine::Node3D* root, double delta) {
    if (root == nullptr || !root->meta_bool("structure_hit_pulse_active", false)) return;
    engine::Node3D* pulse = structure_hit_pulse_node(root);
    // The null test has to come first, as the step reads the ring's metas. A lost ring and a
    // finished one end the same way.
    if (pulse == nullptr ||
        !_step_ring(root, pulse, hit_ring_style(pulse->meta_string("structure_hit_kind", "barricade")),
                    "structure_hit_origin_y", delta)) {
        root->set_meta("structure_hit_pulse_active", false);
        return;
    }
    root->set_meta("structure_hit_pulse_updated", true);
}

bool TowerShots::spawn_structure_destroy_pulse(engine::Node3D* root, std::string_view kind) {
    if (root == nullptr || _ctx.tree == nullptr) return false;
    const bool wall = kind != "base";
    // Comes before the sound, so a deferred collapse stays silent and is heard together with its
    // ring.
    if (_deferred()) {
        root->set_meta("structure_destroy_pulse_deferred", true);
        set_flag_trio(root, "structure_destroy_pulse_", false);
        root->set_meta("structure_destroy_visual_complete", false);
        if (wall) {
            root->set_meta("structure_destroy_pending", true);
            root->set_meta("structure_destroy_ready_to_free", false);
        }
        // Held back, not finished: the next sync tries again.
        return true;
    }
    // The mark stays on the root, so repeated calls for the same structure restart the ring but
    // play the sound once.
    if (!root->meta_bool("structure_destroy_sound_played", false)) {
        root->set_meta("structure_destroy_sound_played", true);
        if (_ctx.sfx != nullptr) _ctx.sfx->structure_destroy(kind);
    }
    const RingStyle& style = destroy_ring_style(kind);
    engine::Node3D* pulse = _ring_pulse(root, "structure_destroy_pulse_node", "StructureDestroyPulse", style,
                                        DESTROY_RING_COLOR, DESTROY_RING_ENERGY);
    pulse->set_meta("structure_destroy_kind", std::string(kind));
    pulse->set_meta("structure_destroy_origin_y", static_cast<double>(style.height));
    BattlefieldWorld::apply_mobile_geometry_budget(pulse, _ctx.mobile_performance_mode);
    set_flag_trio(root, "structure_destroy_pulse_", true);
    root->set_meta("structure_destroy_visual_complete", false);
    // Only walls and towers go through the pending state. "Ready to free" stays false until the
    // ring is over, so the node is not marked for release while its effect still runs.
    if (wall) {
        root->set_meta("structure_destroy_pending", true);
        root->set_meta("structure_destroy_ready_to_free", false);
    }
    return true;
}

void TowerShots::update_structure_destroy_pulses(engine::Node3D* root, double delta) {
    if (root == nullptr || !root->meta_bool("structure_destroy_pulse_active", false)) return;
    engine::Node3D* pulse = structure_destroy_pulse_node(root);
    if (pulse == nullptr) {
        root->set_meta("structure_destroy_pulse_active", false);
        // With the ring gone no later step could end the collapse, so a pending structure is
        // released here; otherwise it would wait for good.
        if (root->meta_bool("structure_destroy_pending", false)) root->set_meta("structure_destroy_ready_to_free", true);
        return;
    }
    const std::string kind = pulse->meta_string("structure_destroy_kind", "barricade");
    if (_step_ring(root, pulse, destroy_ring_style(kind), "structure_destroy_origin_y", delta)) {
        root->set_meta("structure_destroy_pulse_updated", true);
        return;
    }
    // Cleared before the finish call, and the test at the top then returns on later frames, so one
    // ring finishes its structure once.
    root->set_meta("structure_destroy_pulse_active", false);
    StructureAuthority::finish_structure_destroy(root, kind);
}

}  // namespace qv
