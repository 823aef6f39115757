/*
 * Converts a barricade or tower record to and from its dictionary form. Both loaders share one
 * field reader, which fills in defaults and reports separately whether the input was complete;
 * from_dict drops that report, try_from_dict acts on it. Dictionary and hash text come from one
 * field list, so a new field belongs in both reader and writer.
 */
#include "sim/barricade_state.hpp"

#include "core/dict_fields.hpp"
#include "core/text_fields.hpp"

#include <utility>

#include "core/dict.hpp"
#include "core/dict_reader.hpp"

namespace qv {
namespace {

BarricadeState read_barricade(const Json& dict, bool& ok) {
    DictReader r(dict);
    BarricadeState b;
    b.id = r.required_int("id", 0);
    b.player_id = r.required_int("player_id", 0);
    b.slot = r.required_int("slot", 0);
    // Bypasses the reader, so a missing kind leaves ok untouched and gives a barricade even in the
    // strict load. Other text is kept unchecked: with "wall", both is_tower() and is_barricade()
    // are false.
    b.structure_kind = Dict::get_string(dict, "structure_kind", BarricadeState::STRUCTURE_KIND_BARRICADE);
    b.x = r.required_int("x", 0);
    b.y = r.required_int("y", 0);
    b.hp = r.required_int("hp", Balance::BARRICADE_HP);
    b.attack_cooldown = r.optional_int("attack_cooldown", 0);
    b.tower_arrow_target_unit_id = r.optional_int("tower_arrow_target_unit_id", -1);
    b.tower_arrow_ticks_total = r.optional_int("tower_arrow_ticks_total", 0);
    b.tower_arrow_ticks_remaining = r.optional_int("tower_arrow_ticks_remaining", 0);
    b.tower_arrow_damage = r.optional_int("tower_arrow_damage", 0);
    b.last_hit_by_pid = r.required_int("last_hit_by_pid", -1);
    ok = r.ok() && dict.is_object();
    return b;
}

}  // namespace

Json BarricadeState::to_dict() const { return DictFields::of(*this); }

template <class Fields>
void BarricadeState::write_fields(Fields& out) const {
    // The order of these calls is the order of the hashed text, so a new key must go in at its
    // alphabetical place.
    out.put("attack_cooldown", attack_cooldown);
    out.put("hp", hp);
    out.put("id", id);
    out.put("last_hit_by_pid", last_hit_by_pid);
    out.put("player_id", player_id);
    out.put("slot", slot);
    out.put("structure_kind", structure_kind);
    out.put("tower_arrow_damage", tower_arrow_damage);
    out.put("tower_arrow_target_unit_id", tower_arrow_target_unit_id);
    out.put("tower_arrow_ticks_remaining", tower_arrow_ticks_remaining);
    out.put("tower_arrow_ticks_total", tower_arrow_ticks_total);
    out.put("x", x);
    out.put("y", y);
}
// The template body is visible only here, so each writer type used elsewhere needs its own
// instantiation.
template void BarricadeState::write_fields(DictFields&) const;
template void BarricadeState::write_fields(TextFields&) const;

BarricadeState BarricadeState::from_dict(const Json& dict) {
    bool ok = true;
    return read_barricade(dict, ok);
}

std::optional<BarricadeState> BarricadeState::try_from_dict(const Json& dict) {
    return Dict::read_checked<BarricadeState>(dict, read_barricade);
}

}  // namespace qv
