/*
 * Converts a unit record to and from its dictionary form and writes the same fields as JSON text
 * for the state hash. Both readers run through read_unit, which fills a record field by field and
 * reports separately whether the input was well formed: from_dict drops that verdict,
 * try_from_dict acts on it. Both outputs run through write_fields, so the dictionary and the
 * hashed text cannot drift apart. A new field therefore needs a line in read_unit and one in
 * write_fields, the latter at its place in ascending key order.
 */
#include "sim/unit_state.hpp"

#include "core/dict_fields.hpp"
#include "core/text_fields.hpp"

#include <utility>

#include "core/dict.hpp"
#include "core/dict_reader.hpp"
#include "sim/content/hero_catalog.hpp"

namespace qv {
namespace {

// Fills a record whatever the input holds, and leaves in `ok` whether a strict reader may accept
// it. A required_ key that is missing or of the wrong kind gives its default and spoils the
// verdict; an optional_ key gives its default and leaves the verdict alone. Turning an optional
// key into a required one would make try_from_dict refuse dictionaries that lack it.
UnitState read_unit(const Json& dict, bool& ok) {
    DictReader r(dict);
    UnitState u;
    u.id = r.required_int("id", 0);
    u.owner_id = r.required_int("owner_id", 0);
    u.x = r.required_int("x", 0);
    u.y = r.required_int("y", 0);
    u.hp = r.required_int("hp", Balance::UNIT_BASE_HP);
    u.attack_cooldown = r.required_int("attack_cooldown", 0);
    u.attack_anim_seq = r.optional_int("attack_anim_seq", 0);
    u.shield_block_seq = r.optional_int("shield_block_seq", 0);
    u.crit_proc_seq = r.optional_int("crit_proc_seq", 0);
    u.stun_proc_seq = r.optional_int("stun_proc_seq", 0);
    u.poison_proc_seq = r.optional_int("poison_proc_seq", 0);
    u.evasion_proc_seq = r.optional_int("evasion_proc_seq", 0);
    u.pulverize_proc_seq = r.optional_int("pulverize_proc_seq", 0);
    u.reflect_proc_seq = r.optional_int("reflect_proc_seq", 0);
    u.target_unit_id = r.required_int("target_unit_id", -1);
    u.last_hit_by_pid = r.required_int("last_hit_by_pid", -1);
    u.last_hit_by_unit_id = r.optional_int("last_hit_by_unit_id", -1);
    // The kind flags come first: the defaults of the texts below depend on them.
    u.is_super = r.optional_bool("is_super", false);
    u.is_hero = r.optional_bool("is_hero", false);
    if (u.is_hero) {
        // A hero stored without an id becomes the default hero, and the stored text goes through
        // normalized_id before it is kept, so the id read may differ from the id in the
        // dictionary.
        u.hero_id = HeroCatalog::normalized_id(r.optional_string("hero_id", HeroCatalog::DEFAULT_HERO_ID));
    } else {
        // A unit that is not a hero has an empty hero_id: an id stored beside is_hero = false is
        // not even read, and the next write puts out the empty text.
        u.hero_id.clear();
    }
    u.hero_retreating = r.optional_bool("hero_retreating", false);
    // Super is tested first, so a record with both flags set takes the super defaults here and for
    // the branch below. These are defaults only: a stored archetype_id or combat_branch is kept
    // even when it disagrees with the flags.
    const std::string_view kind_default = u.is_super ? UnitState::ARCHETYPE_SUPER
                                          : u.is_hero ? UnitState::ARCHETYPE_HERO
                                                      : UnitState::ARCHETYPE_PEON;
    const std::string_view branch_default = u.is_super ? UnitState::BRANCH_SUPER
                                            : u.is_hero ? UnitState::BRANCH_HERO
                                                        : UnitState::BRANCH_MELEE;
    u.archetype_id = r.optional_string("archetype_id", kind_default);
    u.combat_branch = r.optional_string("combat_branch", branch_default);
    u.roster_sequence = r.optional_int("roster_sequence", -1);
    u.spawn_tick = r.optional_int("spawn_tick", 0);
    // The one flag here that defaults to true: a dictionary without the key describes a unit
    // already released, not one held back.
    u.attack_wave_released = r.optional_bool("attack_wave_released", true);
    u.super_expire_tick = r.optional_int("super_expire_tick", 0);
    u.poison_ticks = r.required_int("poison_ticks", 0);
    u.poison_source_pid = r.optional_int("poison_source_pid", -1);
    u.poison_source_unit_id = r.optional_int("poison_source_unit_id", -1);
    u.poison_damage_per_tick = r.optional_int("poison_damage_per_tick", 0);
    u.stun_ticks = r.required_int("stun_ticks", 0);
    u.has_move_order = r.optional_bool("has_move_order", false);
    u.order_x = r.optional_int("order_x", 0);
    u.order_y = r.optional_int("order_y", 0);
    u.order_kind = r.optional_string("order_kind", UnitState::ORDER_KIND_MOVE);
    u.order_target_kind = r.optional_string("order_target_kind", "");
    u.order_target_id = r.optional_int("order_target_id", -1);
    u.order_target_player_id = r.optional_int("order_target_player_id", -1);
    u.manual_control_until_tick = r.optional_int("manual_control_until_tick", 0);
    u.attack_group_id = r.optional_int("attack_group_id", -1);
    u.auto_objective_player_id = r.optional_int("auto_objective_player_id", -1);
    u.auto_objective_gate = r.optional_int("auto_objective_gate", -1);
    u.nav_detour_plot = r.optional_int("nav_detour_plot", -1);
    u.nav_detour_spoke = r.optional_int("nav_detour_spoke", -1);
    // Reduced to a sign, so the record holds exactly -1 or 1: a stored -7 reads as -1, while 0, 5
    // and a missing key read as 1.
    u.nav_detour_direction = r.optional_int("nav_detour_direction", 1) < 0 ? -1 : 1;
    // The two halves of the gate are read independently, so a dictionary with just one of them
    // gives a half-set pair. write_fields leaves such a pair out, and after one round trip both
    // are -1.
    u.nav_gate_plot = r.optional_int("nav_gate_plot", -1);
    u.nav_gate = r.optional_int("nav_gate", -1);
    // The object test is added to the reader's own verdict, so an input that is not an object is
    // refused as a whole.
    ok = r.ok() && dict.is_object();
    return u;
}

}  // namespace

Json UnitState::to_dict() const { return DictFields::of(*this); }

template <class Fields>
void UnitState::write_fields(Fields& out) const {
    // The gate counts only as a pair: plot 3 with gate -1 stores neither key. Both keys below test
    // this one value, so one is never written without the other.
    const bool gate_committed = nav_gate_plot >= 0 && nav_gate >= 0;
    out.put("archetype_id", archetype_id);
    out.put("attack_anim_seq", attack_anim_seq);
    out.put("attack_cooldown", attack_cooldown);
    out.put("attack_group_id", attack_group_id);
    out.put("attack_wave_released", attack_wave_released);
    out.put("auto_objective_gate", auto_objective_gate);
    out.put("auto_objective_player_id", auto_objective_player_id);
    out.put("combat_branch", combat_branch);
    out.put("crit_proc_seq", crit_proc_seq);
    out.put("evasion_proc_seq", evasion_proc_seq);
    out.put("has_move_order", has_move_order);
    out.put("hero_id", hero_id);
    out.put("hero_retreating", hero_retreating);
    out.put("hp", hp);
    out.put("id", id);
    out.put("is_hero", is_hero);
    out.put("is_super", is_super);
    out.put("last_hit_by_pid", last_hit_by_pid);
    out.put("last_hit_by_unit_id", last_hit_by_unit_id);
    out.put("manual_control_until_tick", manual_control_until_tick);
    out.put("nav_detour_direction", nav_detour_direction);
    out.put("nav_detour_plot", nav_detour_plot);
    out.put("nav_detour_spoke", nav_detour_spoke);
    // "nav_gate" goes before "nav_gate_plot" because a key that is a prefix of another sorts
    // first; hence two tests of the same condition, one per key in its place.
    if (gate_committed) {
        out.put("nav_gate", nav_gate);
    }
    if (gate_committed) {
        out.put("nav_gate_plot", nav_gate_plot);
    }
    out.put("order_kind", order_kind);
    out.put("order_target_id", order_target_id);
    out.put("order_target_kind", order_target_kind);
    out.put("order_target_player_id", order_target_player_id);
    out.put("order_x", order_x);
    out.put("order_y", order_y);
    out.put("owner_id", owner_id);
    out.put("poison_damage_per_tick", poison_damage_per_tick);
    out.put("poison_proc_seq", poison_proc_seq);
    out.put("poison_source_pid", poison_source_pid);
    out.put("poison_source_unit_id", poison_source_unit_id);
    out.put("poison_ticks", poison_ticks);
    out.put("pulverize_proc_seq", pulverize_proc_seq);
    out.put("reflect_proc_seq", reflect_proc_seq);
    // -1 is left out rather than stored; read_unit restores it as the default of the missing key.
    if (roster_sequence >= 0) {
        out.put("roster_sequence", roster_sequence);
    }
    out.put("shield_block_seq", shield_block_seq);
    out.put("spawn_tick", spawn_tick);
    out.put("stun_proc_seq", stun_proc_seq);
    out.put("stun_ticks", stun_ticks);
    out.put("super_expire_tick", super_expire_tick);
    out.put("target_unit_id", target_unit_id);
    out.put("x", x);
    out.put("y", y);
}
// The template's body is visible in this source file alone, so the two writers it serves are
// instantiated here. A third kind of writer needs its own line, or its callers fail to link.
template void UnitState::write_fields(DictFields&) const;
template void UnitState::write_fields(TextFields&) const;

UnitState UnitState::from_dict(const Json& dict) {
    // The verdict is required by read_unit's signature and then ignored, which is what makes this
    // reader lenient.
    bool ok = true;
    return read_unit(dict, ok);
}

std::optional<UnitState> UnitState::try_from_dict(const Json& dict) {
    return Dict::read_checked<UnitState>(dict, read_unit);
}

}  // namespace qv
