/*
 * Turns the trader's state into a dictionary or JSON text through one shared field list, and reads
 * it back with defaults for gaps.
 */
#include "sim/trader_state.hpp"

#include "core/dict_fields.hpp"
#include "core/text_fields.hpp"

#include "core/dict.hpp"

namespace qv {

Json TraderState::to_dict() const { return DictFields::of(*this); }

template <class Fields>
void TraderState::write_fields(Fields& out) const {
    // A new field goes in at its sorted place, or the hashed text loses its key order.
    out.put("id", id);
    out.put("next_reposition_tick", next_reposition_tick);
    out.put("reposition_count", reposition_count);
    out.put("x", x);
    out.put("y", y);
}
// The template's body is visible here alone, so each writer type other files use needs its own
// instantiation.
template void TraderState::write_fields(DictFields&) const;
template void TraderState::write_fields(TextFields&) const;

TraderState TraderState::from_dict(const Json& dict) {
    TraderState t;
    t.id = Dict::get_int(dict, "id", 1);
    t.x = Dict::get_int(dict, "x", 0);
    t.y = Dict::get_int(dict, "y", 0);
    t.next_reposition_tick = Dict::get_int(dict, "next_reposition_tick", Balance::TRADER_REPOSITION_INTERVAL_TICKS);
    t.reposition_count = Dict::get_int(dict, "reposition_count", 0);
    return t;
}

std::optional<TraderState> TraderState::try_from_dict(const Json& dict) {
    if (!dict.is_object()) {
        return std::nullopt;
    }
    return from_dict(dict);
}

}  // namespace qv
