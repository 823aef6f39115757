/*
 * Converts a garage record to and from its dictionary form, with one field reader behind the
 * lenient and the strict load and one field list behind the dictionary and the hash text.
 */
#include "sim/base_state.hpp"

#include "core/dict_fields.hpp"
#include "core/text_fields.hpp"

#include <string>

#include "core/dict.hpp"
#include "core/dict_reader.hpp"

namespace qv {
namespace {

BaseState read_base(const Json& dict, bool& ok) {
    DictReader r(dict);
    BaseState b;
    b.player_id = r.required_int("player_id", 0);
    b.x = r.required_int("x", 0);
    b.y = r.required_int("y", 0);
    // The fixed garage maximum, not the ruleset's: the ruleset is not known here.
    b.hp = Dict::get_int(dict, "hp", Balance::GARAGE_HP);
    b.destroyed = r.required_bool("destroyed", false);
    b.spawn_cooldown = r.required_int("spawn_cooldown", Balance::SPAWN_INTERVAL_BASE_TICKS);
    b.last_hit_by_pid = r.required_int("last_hit_by_pid", -1);
    // hp did not go through the reader, so a record without it still passes the strict load, with
    // 4200 hit points, while one without spawn_cooldown is rejected.
    ok = r.ok() && dict.is_object();
    return b;
}

}  // namespace

Json BaseState::to_dict() const { return DictFields::of(*this); }

template <class Fields>
void BaseState::write_fields(Fields& out) const {
    out.put("destroyed", destroyed);
    out.put("hp", hp);
    out.put("last_hit_by_pid", last_hit_by_pid);
    out.put("player_id", player_id);
    out.put("spawn_cooldown", spawn_cooldown);
    // A constant rather than a field: it is written in its alphabetical place but not read back,
    // so a round trip loses nothing.
    out.put("structure_kind", STRUCTURE_KIND);
    out.put("x", x);
    out.put("y", y);
}
template void BaseState::write_fields(DictFields&) const;
template void BaseState::write_fields(TextFields&) const;

BaseState BaseState::from_dict(const Json& dict) {
    bool ok = true;
    return read_base(dict, ok);
}

std::optional<BaseState> BaseState::try_from_dict(const Json& dict) {
    return Dict::read_checked<BaseState>(dict, read_base);
}

}  // namespace qv
