/*
 * Converts one spruckery's state to and from its stored form, with one field list for writing and
 * one reader for loading. Both loaders share that reader and differ in whether its success flag is
 * used.
 */
#include "sim/spruckery_state.hpp"

#include "core/dict_fields.hpp"
#include "core/text_fields.hpp"

#include <string>

#include "core/dict.hpp"
#include "core/dict_reader.hpp"

namespace qv {
namespace {

SpruckeryState read_spruckery(const Json& dict, bool& ok) {
    DictReader r(dict);
    SpruckeryState s;
    s.player_id = r.required_int("player_id", 0);
    s.x = r.required_int("x", 0);
    s.y = r.required_int("y", 0);
    s.hp = r.optional_int("hp", Balance::SPRUCKERY_HP);
    s.destroyed = r.optional_bool("destroyed", false);
    s.last_hit_by_pid = r.optional_int("last_hit_by_pid", -1);
    // The object check is separate from the reader's own result, so both must hold for success.
    ok = r.ok() && dict.is_object();
    return s;
}

}  // namespace

Json SpruckeryState::to_dict() const { return DictFields::of(*this); }

template <class Fields>
void SpruckeryState::write_fields(Fields& out) const {
    // structure_kind is written from a constant and never read back, so loading doesn't check it.
    out.put("destroyed", destroyed);
    out.put("hp", hp);
    out.put("last_hit_by_pid", last_hit_by_pid);
    out.put("player_id", player_id);
    out.put("structure_kind", STRUCTURE_KIND);
    out.put("x", x);
    out.put("y", y);
}
// The template body is visible only here, so another writer type needs its own instantiation line
// or it won't link.
template void SpruckeryState::write_fields(DictFields&) const;
template void SpruckeryState::write_fields(TextFields&) const;

SpruckeryState SpruckeryState::from_dict(const Json& dict) {
    // The flag is dropped, so a failed read still returns a state.
    bool ok = true;
    return read_spruckery(dict, ok);
}

std::optional<SpruckeryState> SpruckeryState::try_from_dict(const Json& dict) {
    return Dict::read_checked<SpruckeryState>(dict, read_spruckery);
}

}  // namespace qv
