/*
 * Decides which units are drawn and animated in mobile performance mode, and carries the result
 * out on each unit's root, body, helpers and animation. A sync runs begin_sync to refill the
 * budgets, prepare_snapshot_units to stamp and rank copies of the units, then decide for one unit
 * after another; decide spends shared budgets, so the order of its calls settles who gets them. A
 * decision goes to apply_decision directly, or waits in a queue until realize_next_body has
 * obtained a body for the root. Units that stay hidden can go without a root or skip their work,
 * while their last known values are still recorded in the registry. Outside mobile performance
 * mode the snapshot passes through untouched and apply_decision shows any root whose body is
 * ready.
 */
#include "presentation/units/mobile_unit_lod.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "core/dict.hpp"
#include "engine/anim/animation_player.hpp"
#include "engine/scene/scene_tree.hpp"
#include "presentation/shell/approx_equal.hpp"
#include "presentation/shell/mobile_pressure_governor.hpp"
#include "presentation/units/animation_state_tree.hpp"
#include "presentation/units/unit_animation_lookup.hpp"
#include "presentation/units/unit_body_contract.hpp"
#include "presentation/units/unit_body_pool.hpp"
#include "presentation/units/unit_context.hpp"
#include "presentation/units/unit_finishing.hpp"

namespace qv {
namespace {

// Tier 0 budgets for a unit presentation that was given no governor.
const MobilePressureGovernor& default_budgets() {
    // Built on the first call and kept for the rest of the run, so the returned reference stays
    // valid.
    static const MobilePressureGovernor governor(MobilePressureGovernor::Switches{true, false, false, false});
    return governor;
}

// A window meta that is still running at the visual time.
bool window_running(const engine::Node3D* root, std::string_view key, double now) {
    // A missing meta reads as minus infinity, which no time is below, so a root that never had the
    // window counts as not running it. The end time itself is already outside the window.
    return root != nullptr && now < root->meta_real(key, -std::numeric_limits<double>::infinity());
}

// Orders by class, then distance unless approximately equal, then id.
bool ranked_before(int class_a, double distance_a, std::int64_t id_a, int class_b, double distance_b,
                   std::int64_t id_b) {
    if (class_a != class_b) return class_a < class_b;
    // Distances that differ only by rounding fall through to the id, which keeps two such units
    // from swapping places between syncs.
    if (!approx_equal(distance_a, distance_b)) return distance_a < distance_b;
    return id_a < id_b;
}

// A unit or queue entry as the two orders see it.
struct Ranked {
    int priority = 0;
    double distance = 0.0;
    // Stays -1 for a snapshot entry without an id, which places it before real ids when class and
    // distance tie.
    std::int64_t id = -1;
    // Position in the unsorted copies, so the sort moves these small records and not the Json. The
    // queue pass looks entries up by id and leaves this at 0.
    std::size_t index = 0;
};

// A merge sort: the approximate distance test is not a strict order, and a
// merge never leaves the range on such a comparison.
void sort_ranked(std::vector<Ranked>& ranks) {
    // Stability also matters for full ties: two entries that both lack an id keep their snapshot
    // order.
    std::stable_sort(ranks.begin(), ranks.end(), [](const Ranked& x, const Ranked& y) {
        return ranked_before(x.priority, x.distance, x.id, y.priority, y.distance, y.id);
    });
}

}  // namespace

Json MobileLodDecision::to_json() const {
    return Json{{"distance_mu", distance_mu}, {"visible", visible}, {"animated", animated}, {"in_combat", in_combat}};
}

MobileUnitLod::MobileUnitLod(UnitContext& ctx, MobileUnitRegistry registry, UnitBodyContract& contract,
                             UnitBodyPool& pool, UnitFinishing& finishing, UnitAnimationLookup& lookup)
    : _ctx(ctx), _registry(registry), _contract(contract), _pool(pool), _finishing(finishing), _lookup(lookup) {}

const MobilePressureGovernor& MobileUnitLod::_budgets() const {
    // Looked up on each call and not stored, so a governor attached to the context later takes
    // effect at once.
    return _ctx.pressure != nullptr ? *_ctx.pressure : default_budgets();
}

// Lower classes are served first, and the first matching test wins, so the order of the tests is
// part of the rule. With a visible radius of 30 and an animated radius of 20, another player's
// ordinary unit in combat gets class 2 at distance 15, class 5 at 25 and class 7 at 40; out of
// combat it gets 3, 6 and 8. Both radii include their edge.
int MobileUnitLod::priority_class(const PriorityFacts& f, double visible_radius_mu, double animated_radius_mu) {
    const bool within_visible = f.distance_mu <= visible_radius_mu;
    const bool within_animated = f.distance_mu <= animated_radius_mu;
    if (f.forced || f.selected) return 0;
    // Distance plays no part for the local player's ordinary units. An own super gets the same
    // class only inside the visible radius; beyond it, it falls to the tests below.
    if (f.own && !f.is_super) return 1;
    if (f.is_super && f.own && within_visible) return 1;
    if (f.is_super && !f.own && within_visible) return 2;
    if (f.is_super && f.in_combat) return 3;
    if (f.in_combat && within_animated) return 2;
    if (within_animated) return 3;
    if (f.in_combat && within_visible) return 5;
    if (within_visible) return 6;
    if (f.in_combat) return 7;
    return 8;
}

bool MobileUnitLod::snapshot_in_combat(const Json& unit) {
    // Id 0 is a valid target, so only a negative or missing target means none. A cooldown still
    // above zero keeps a unit in combat between blows after its target is gone.
    return Dict::get_int(unit, "target_unit_id", -1) >= 0 || Dict::get_real(unit, "attack_cooldown", 0.0) > 0.0;
}

MobileUnitLod::PriorityFacts MobileUnitLod::_facts(const Json& unit, double distance_mu, bool in_combat) const {
    PriorityFacts f;
    const std::int64_t id = Dict::get_int(unit, "id", -1);
    f.forced = Dict::get_bool(unit, FORCED_KEY, false);
    // The context callbacks may be unset; testing them first makes the fact false where calling an
    // empty function would throw.
    f.selected = _ctx.is_unit_selected && _ctx.is_unit_selected(id);
    f.own = _ctx.is_local_player && _ctx.is_local_player(Dict::get_int(unit, "owner_id", 0));
    f.is_super = Dict::get_bool(unit, "is_super", false);
    f.in_combat = in_combat;
    f.distance_mu = distance_mu;
    return f;
}

double MobileUnitLod::_compute_distance_mu(const Json& unit) const {
    // Without a camera callback, distances are measured from the map origin.
    const glm::dvec2 focus = _ctx.camera_focus_mu ? _ctx.camera_focus_mu() : glm::dvec2(0.0);
    return std::hypot(Dict::get_real(unit, "x", 0.0) - focus.x, Dict::get_real(unit, "y", 0.0) - focus.y);
}

double MobileUnitLod::unit_distance_mu(const Json& unit) {
    // A stamped distance is trusted as it stands, even if the camera has moved since
    // prepare_snapshot_units wrote it. This keeps ranking and decision consistent within a sync;
    // the counter shows how often a unit arrived without the stamp.
    if (const Json* cached = Dict::find(unit, DISTANCE_KEY); cached != nullptr && cached->is_number()) {
        return cached->get<double>();
    }
    ++_uncached_distance;
    return _compute_distance_mu(unit);
}

bool MobileUnitLod::unit_in_combat(const Json& unit) {
    if (const Json* cached = Dict::find(unit, COMBAT_KEY); cached != nullptr && cached->is_boolean()) {
        return cached->get<bool>();
    }
    ++_uncached_combat;
    return snapshot_in_combat(unit);
}

int MobileUnitLod::unit_priority(const Json& unit) {
    if (const Json* cached = Dict::find(unit, PRIORITY_KEY); cached != nullptr && cached->is_number_integer()) {
        return cached->get<int>();
    }
    // A unit with no stamps raises all three uncached counters here, because the distance and
    // combat lookups below miss as well.
    ++_uncached_priority;
    const MobilePressureGovernor& b = _budgets();
    return priority_class(_facts(unit, unit_distance_mu(unit), unit_in_combat(unit)), b.current_unit_visible_radius_mu(),
                          b.current_unit_animated_radius_mu());
}

// Must run before the first decide of a sync: the budgets left over from the previous one would
// otherwise keep units hidden. The totals of the body queue are not reset here and keep running
// across syncs.
void MobileUnitLod::begin_sync(std::size_t snapshot_unit_count) {
    _visible_budget = _budgets().current_max_visible_units();
    _animation_budget = _budgets().current_max_animated_units();
    _skipped_work = 0;
    _saved_roots = 0;
    _dropped_roots = 0;
    _snapshot_units = static_cast<std::int64_t>(snapshot_unit_count);
    _cached_units = 0;
    _uncached_distance = 0;
    _uncached_priority = 0;
    _uncached_combat = 0;
    if (_ctx.mobile_performance_mode) {
        _ctx.counters.full_body_discard = 0;
        _ctx.counters.full_body_absent_fast_path = 0;
    }
}

// Returns either the argument itself or a member that the next call overwrites, so the result must
// not be held beyond the current sync. The caller's units are never changed; the stamps go on
// copies.
const Json& MobileUnitLod::prepare_snapshot_units(const Json& units) {
    if (!_ctx.mobile_performance_mode || !units.is_array()) return units;
    const MobilePressureGovernor& b = _budgets();
    const double visible_radius = b.current_unit_visible_radius_mu();
    const double animated_radius = b.current_unit_animated_radius_mu();
    std::vector<Ranked> ranks;
    ranks.reserve(units.size());
    Json copies = Json::array();
    for (const Json& unit : units) {
        // An entry that is not an object becomes an empty one, so the output keeps the length of
        // the input and the stamps below can be written.
        Json copy = unit.is_object() ? unit : Json::object();
        const double distance = _compute_distance_mu(copy);
        const bool combat = snapshot_in_combat(copy);
        const int priority = priority_class(_facts(copy, distance, combat), visible_radius, animated_radius);
        copy[std::string(DISTANCE_KEY)] = distance;
        copy[std::string(COMBAT_KEY)] = combat;
        copy[std::string(PRIORITY_KEY)] = priority;
        // The size is read before the copy is appended, so it is the index that copy is about to
        // take.
        ranks.push_back({priority, distance, Dict::get_int(copy, "id", -1), copies.size()});
        copies.push_back(std::move(copy));
        ++_cached_units;
    }
    if (ranks.size() >= 2) sort_ranked(ranks);
    _prepared = Json::array();
    // Each index occurs once in the ranks, so every copy can be moved out without being read
    // again.
    for (const Ranked& r : ranks) _prepared.push_back(std::move(copies[r.index]));
    return _prepared;
}

// Follows the same order as prepare_snapshot_units and works on unstamped units too, at the price
// of computing their values on each comparison. Approximate ties are not transitive, so this is
// not a strict weak order and does not meet what std::sort requires.
bool MobileUnitLod::sort_before(const Json& a, const Json& b) {
    return ranked_before(unit_priority(a), unit_distance_mu(a), Dict::get_int(a, "id", -1), unit_priority(b),
                         unit_distance_mu(b), Dict::get_int(b, "id", -1));
}

MobileLodDecision MobileUnitLod::decide(std::int64_t unit_id, const Json& unit, const engine::Node3D* root) {
    MobileLodDecision d;
    if (!_ctx.mobile_performance_mode) return d;
    const MobilePressureGovernor& b = _budgets();
    d.distance_mu = unit_distance_mu(unit);
    // The windows on the root outlast the snapshot: a swing or hit reaction still playing keeps
    // the unit in combat here after its target and cooldown have cleared. The stamped priority
    // knows only the snapshot, so such a unit may still be ranked as idle.
    d.in_combat = unit_in_combat(unit) || window_running(root, "attack_until", _ctx.visual_time) ||
                  window_running(root, "reaction_until", _ctx.visual_time);
    const bool forced = Dict::get_bool(unit, FORCED_KEY, false);
    const bool selected = _ctx.is_unit_selected && _ctx.is_unit_selected(unit_id);
    const bool own = _ctx.is_local_player && _ctx.is_local_player(Dict::get_int(unit, "owner_id", 0));
    const bool is_super = Dict::get_bool(unit, "is_super", false);
    bool visible = forced || selected || own || d.in_combat || d.distance_mu <= b.current_unit_visible_radius_mu();
    const bool wants_animation = forced || selected || (own && !is_super) || d.in_combat ||
                                 d.distance_mu <= b.current_unit_animated_radius_mu();
    // A unit that does not qualify for animation is not shown standing still but hidden. With
    // radii of 30 and 20, an idle enemy at distance 25 passes the visible test and is dropped
    // here, and so is an idle own super. In mobile mode visible and animated therefore end up
    // equal.
    if (!wants_animation) visible = false;
    // Only selection gets past an empty budget. Forced and own units do not, and rely on their low
    // class to be decided early.
    if (visible && !selected && _visible_budget <= 0) visible = false;
    bool animated = visible && wants_animation;
    if (animated && !selected && _animation_budget <= 0) {
        animated = false;
        // Losing the animation budget hides the unit as well, and as this happens before the
        // deduction below, it costs no visible slot.
        visible = false;
    }
    if (visible) {
        // A selected unit shown at budget 0 leaves it at 0, so the count never goes negative;
        // while slots remain it uses one like any other unit.
        if (_visible_budget > 0) --_visible_budget;
        if (animated && _animation_budget > 0) --_animation_budget;
    }
    d.visible = visible;
    d.animated = animated;
    return d;
}

void MobileUnitLod::_hide_without_body(engine::Node3D* root) {
    root->set_visible(false);
    root->set_meta("mobile_lod_visible", false);
    root->set_meta("mobile_lod_animated", false);
}

// Outside mobile mode the decision is ignored and the root is shown if its body is ready. In
// mobile mode a hidden unit gives up its helpers and passive effects, and a shown one gets helpers
// and body detail first and animation last.
void MobileUnitLod::apply_decision(engine::Node3D* root, const MobileLodDecision& d) {
    if (root == nullptr) return;
    if (!_ctx.mobile_performance_mode) {
        root->set_visible(true);
        _contract.apply_mobile_unit_body_lod(root, true, true);
        // Read only after the contract call above, which is given the root first; a flag that is
        // absent counts as not ready, and the root is hidden again.
        if (!root->meta_bool("mobile_lod_body_ready", false)) {
            _hide_without_body(root);
            set_unit_animation_enabled(root, false);
            return;
        }
        root->set_meta("mobile_lod_visible", true);
        root->set_meta("mobile_lod_animated", true);
        set_unit_animation_enabled(root, true);
        root->set_meta("mobile_lod_skipped_work", false);
        return;
    }
    root->set_visible(d.visible);
    root->set_meta("mobile_lod_distance_mu", d.distance_mu);
    root->set_meta("mobile_lod_visible", d.visible);
    root->set_meta("mobile_lod_in_combat", d.in_combat);
    if (!d.visible) {
        root->set_meta("mobile_lod_animated", false);
        _finishing.discard_mobile_unit_helper_visuals(root);
        if (clear_passive_effects) clear_passive_effects(root);
        if (_finishing.unit_body_node(root) != nullptr) {
            _contract.apply_mobile_unit_body_lod(root, false, false);
        } else {
            // A hidden root that has no body is not given one: nothing would
            // draw it, and a body is loaded only for a unit that is shown.
            _hide_without_body(root);
            root->set_meta("mobile_lod_body_ready", false);
            root->set_meta("full_unit_body_visible", false);
            ++_ctx.counters.full_body_absent_fast_path;
        }
        set_unit_animation_enabled(root, false);
        return;
    }
    root->set_meta("mobile_lod_animated", d.animated);
    // A root still waiting for its body (or refused one) is hidden below, and
    // its helpers would go again at once: they are not built for it.
    const bool bodiless = root->meta_bool("mobile_full_body_realization_pending", false) ||
                          root->meta_bool("mobile_full_body_realization_failed", false);
    if (!bodiless) _finishing.ensure_unit_helper_visuals(root, false);
    _contract.apply_mobile_unit_body_lod(root, d.animated, d.visible);
    // The body was asked for but is not ready, so the root would show helpers with nothing between
    // them. They are taken away again and the metas reset to hidden.
    if (d.animated && !root->meta_bool("mobile_lod_body_ready", false)) {
        _hide_without_body(root);
        _finishing.discard_mobile_unit_helper_visuals(root);
        set_unit_animation_enabled(root, false);
        return;
    }
    set_unit_animation_enabled(root, d.animated);
}

bool MobileUnitLod::should_keep_snapshot_only(std::int64_t unit_id, const MobileLodDecision& d,
                                              const engine::Node3D* root, const Json& unit) const {
    // True means the unit needs no scene root and can live on recorded values alone. Selected,
    // forced and super units keep theirs, and so does one whose death window is still running.
    // With a null root no window runs, so a hidden unit that has no root yet is not given one.
    if (!_ctx.mobile_performance_mode || d.visible) return false;
    if (_ctx.is_unit_selected && _ctx.is_unit_selected(unit_id)) return false;
    if (Dict::get_bool(unit, FORCED_KEY, false) || Dict::get_bool(unit, "is_super", false)) return false;
    return !window_running(root, "death_until", _ctx.visual_time);
}

// Keeps the registry level with the snapshot while nothing is drawn, so a later comparison starts
// from the latest values and not from those of the moment the unit was hidden. Missing sequence
// numbers are stored as 0.
void MobileUnitLod::_record_baselines(std::int64_t unit_id, const glm::vec3& target, const Json& unit) {
    _registry.last_positions[unit_id] = target;
    _registry.last_shield_block_seq[unit_id] = Dict::get_int(unit, "shield_block_seq", 0);
    Json procs = Json::object();
    for (std::string_view proc : PROC_IDS) {
        procs[std::string(proc)] = Dict::get_int(unit, std::string(proc) + "_proc_seq", 0);
    }
    _registry.last_passive_proc_sequences[unit_id] = std::move(procs);
    const std::int64_t hp = Dict::get_int(unit, "hp", 0);
    // Zero is not recorded: a unit last seen at 40 and now at 0 still has 40 on record.
    if (hp > 0) _registry.last_hp[unit_id] = hp;
}

// Only records and counts; a root being given up is removed by drop_hidden_root, and the flag
// merely adds it to the dropped count.
void MobileUnitLod::track_snapshot_only_unit(std::int64_t unit_id, const glm::vec3& target, const Json& unit,
                                             bool dropping_root) {
    _record_baselines(unit_id, target, unit);
    ++_skipped_work;
    ++_saved_roots;
    if (dropping_root) ++_dropped_roots;
    ++_ctx.counters.full_body_absent_fast_path;
}

void MobileUnitLod::drop_hidden_root(std::int64_t unit_id, engine::Node3D* root) {
    if (root == nullptr) return;
    // The queue entry goes first, so realize_next_body cannot pick up a root that is on its way
    // out. The body is then handed to the pool while it still hangs under the root, before the
    // root itself is detached and freed.
    cancel_body_realization(unit_id, root);
    if (engine::Node3D* body = _finishing.unit_body_node(root)) _pool.discard_mobile_unit_full_body(root, body);
    if (root->parent() != nullptr) root->parent()->remove_child(root);
    // Freeing is deferred by the tree, which is why the root is detached by hand above and leaves
    // the scene at once.
    if (_ctx.tree != nullptr) _ctx.tree->queue_free(root);
    _registry.unit_nodes.erase(unit_id);
}

bool MobileUnitLod::should_skip_hidden_work(const engine::Node3D* root, const Json& unit) {
    if (!_ctx.mobile_performance_mode || root == nullptr || root->visible()) return false;
    // A missing hp reads as 1, so an incomplete snapshot is not mistaken for a death. Dead or
    // fighting units get the full update even while hidden, as do those with a window still
    // running.
    if (Dict::get_int(unit, "hp", 1) <= 0 || unit_in_combat(unit)) return false;
    const double now = _ctx.visual_time;
    return !window_running(root, "attack_until", now) && !window_running(root, "reaction_until", now) &&
           !window_running(root, "death_until", now);
}

void MobileUnitLod::track_hidden_unit_snapshot(std::int64_t unit_id, engine::Node3D* root, const glm::vec3& target,
                                               const Json& unit) {
    if (root == nullptr) return;
    // The position is set directly, with no movement towards it, and the speed meta below is
    // zeroed so that this jump does not count as walking.
    root->set_position(target);
    _record_baselines(unit_id, target, unit);
    if (clear_passive_effects) clear_passive_effects(root);
    root->set_meta("mobile_lod_skipped_work", true);
    root->set_meta("motion_speed", 0.0);
    ++_skipped_work;
}

void MobileUnitLod::set_unit_animation_enabled(engine::Node3D* root, bool enabled) {
    // A root without the meta counts as enabled, so enabling a fresh root does nothing and
    // requests no clip restart. Repeated calls with the same value are free, which allows a call
    // on every sync.
    if (root == nullptr || root->meta_bool("animation_lod_enabled", true) == enabled) return;
    root->set_meta("animation_lod_enabled", enabled);
    if (enabled) {
        // Disabling stopped the player, so turning animation back on leaves a request for the
        // motion clip to start anew; nothing is started here.
        root->set_meta("force_motion_clip_restart", true);
        return;
    }
    if (AnimationStateTree* tree = _lookup.unit_animation_tree(root)) tree->active = false;
    if (engine::AnimationPlayer* player = _lookup.unit_animation_player(root); player != nullptr && player->is_playing()) {
        player->stop();
    }
}

void MobileUnitLod::queue_body_realization(std::int64_t unit_id, engine::Node3D* root, const Json& unit,
                                           const MobileLodDecision& decision) {
    if (!_ctx.mobile_performance_mode || root == nullptr) return;
    // One entry per unit: queueing the same id again replaces its snapshot, decision and distance
    // with the newest ones but does not raise the queued total.
    auto [it, added] = _queue.try_emplace(unit_id);
    if (added) ++_queued_total;
    QueueEntry& entry = it->second;
    entry.id = unit_id;
    // A handle and not a pointer, because the root may be freed before its turn comes.
    entry.root = root->handle();
    entry.unit = unit;
    entry.decision = decision;
    entry.distance_mu = decision.distance_mu;
    root->set_meta("mobile_full_body_realization_pending", true);
    // Clears the outcome of any earlier attempt too, so a root that was refused a body gets a
    // fresh try.
    for (const char* key : {"mobile_full_body_realization_ready", "mobile_full_body_realization_failed",
                            "mobile_lod_body_ready", "full_unit_body_visible", "mobile_lod_visible",
                            "mobile_lod_animated"}) {
        root->set_meta(key, false);
    }
    root->set_visible(false);
    // No body yet, so nothing to stop.
    root->set_meta("animation_lod_enabled", false);
    refresh_realization_meta();
}

void MobileUnitLod::cancel_body_realization(std::int64_t unit_id, engine::Node3D* root) {
    _queue.erase(unit_id);
    if (root != nullptr) root->set_meta("mobile_full_body_realization_pending", false);
    refresh_realization_meta();
}

void MobileUnitLod::clear_queue() {
    _queue.clear();
    refresh_realization_meta();
}

int MobileUnitLod::_queue_priority(const QueueEntry& entry) const {
    if (entry.id < 0) return INVALID_ID_PRIORITY;
    const MobilePressureGovernor& b = _budgets();
    // Combat comes from the stamp alone; an unstamped unit counts as idle here. The distance dates
    // from queueing, while the radii are the governor's current ones.
    return priority_class(_facts(entry.unit, entry.distance_mu, Dict::get_bool(entry.unit, COMBAT_KEY, false)),
                          b.current_unit_visible_radius_mu(), b.current_unit_animated_radius_mu());
}

// Re-ranks the whole queue on each call, then obtains bodies until the limit per frame is reached,
// which spreads the cost of loading over several frames.
void MobileUnitLod::realize_next_body() {
    if (!_ctx.mobile_performance_mode || _queue.empty() || _ctx.tree == nullptr) return;
    std::vector<Ranked> order;
    order.reserve(_queue.size());
    for (const auto& [id, entry] : _queue) order.push_back({_queue_priority(entry), entry.distance_mu, id, 0});
    sort_ranked(order);
    int attempts = 0;
    for (const Ranked& r : order) {
        if (attempts >= MOBILE_FULL_BODY_REALIZATIONS_PER_FRAME) break;
        if (r.id < 0) continue;
        const auto it = _queue.find(r.id);
        if (it == _queue.end()) continue;
        // Moved out before the erase, which invalidates the iterator. The entry leaves the queue
        // whether or not a body is obtained, so a failure is not retried until the unit is queued
        // again.
        const QueueEntry entry = std::move(it->second);
        _queue.erase(it);
        engine::Node3D* root = _ctx.tree->get(entry.root);
        const auto current = _registry.unit_nodes.find(r.id);
        // The unit may have lost its root, or been given another under the same id, since it was
        // queued. Such a stale entry is dropped without using up one of the frame's attempts.
        if (root == nullptr || root->is_queued_for_deletion() || current == _registry.unit_nodes.end() ||
            current->second != entry.root) {
            continue;
        }
        root->set_meta("mobile_full_body_realization_pending", false);
        _last_id = r.id;
        engine::Node3D* body = _pool.ensure_unit_full_body(root);
        // Counted before the result is checked, so a refused body uses the frame's allowance like
        // a good one.
        ++attempts;
        if (body == nullptr || !_contract.is_approved_unit_body_node(body, root->meta_text("race_id"))) {
            root->set_visible(false);
            root->set_meta("mobile_full_body_realization_ready", false);
            root->set_meta("mobile_full_body_realization_failed", true);
            root->set_meta("mobile_lod_body_ready", false);
            root->set_meta("full_unit_body_visible", false);
            continue;
        }
        ++_realized_total;
        root->set_meta("mobile_full_body_realization_ready", true);
        root->set_meta("mobile_full_body_realization_failed", false);
        // Comes after the pending and failed metas are cleared, because apply_decision builds no
        // helpers while either is set. The decision is the one stored when the unit was last
        // queued.
        apply_decision(root, entry.decision);
    }
    refresh_realization_meta();
    if (!_queue.empty()) {
        // Adds everything still waiting after each pass, so a unit that waits three passes counts
        // three times. With 3 left after one pass and 2 after the next, the total rises by 5.
        _deferred_total += static_cast<std::int64_t>(_queue.size());
        // Publishes again because the deferred total has changed since the refresh above.
        refresh_realization_meta();
    }
}

engine::Node3D* MobileUnitLod::_scene_node() const {
    if (_ctx.units_root == nullptr || _ctx.units_root->parent() == nullptr) return nullptr;
    // The counts are published two levels above the units root; if either level is missing,
    // refresh_realization_meta quietly does nothing.
    return _ctx.units_root->parent()->parent();
}

void MobileUnitLod::refresh_realization_meta() {
    engine::Node3D* scene = _scene_node();
    if (scene == nullptr) return;
    scene->set_meta("mobile_full_body_realization_pending_count", static_cast<std::int64_t>(_queue.size()));
    scene->set_meta("mobile_full_body_realization_queued_count", _queued_total);
    scene->set_meta("mobile_full_body_realization_count", _realized_total);
    scene->set_meta("mobile_full_body_realization_deferred_count", _deferred_total);
    scene->set_meta("mobile_full_body_realization_last_id", _last_id);
}

}  // namespace qv
