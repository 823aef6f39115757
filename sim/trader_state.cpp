#include "sim/trader_state.hpp"

#include "core/dict.hpp"

namespace qv {

Json TraderState::to_dict() const {
    Json out = Json::object();
    out["id"] = id;
    out["x"] = x;
    out["y"] = y;
    out["next_reposition_tick"] = next_reposition_tick;
    out["reposition_count"] = reposition_count;
    return out;
}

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
