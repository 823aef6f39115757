#include "sim/spruckery_state.hpp"

#include <string>

#include "core/dict.hpp"

namespace qv {
namespace {

SpruckeryState read_spruckery(const Json& dict, bool& ok) {
    ok = dict.is_object();
    const auto required = [&](std::string_view key) {
        const Json* v = Dict::find(dict, key);
        const auto n = v ? Dict::to_int64(*v) : std::nullopt;
        if (!n) {
            ok = false;
        }
        return n.value_or(0);
    };
    SpruckeryState s;
    s.player_id = required("player_id");
    s.x = required("x");
    s.y = required("y");
    s.hp = Dict::get_int(dict, "hp", Balance::SPRUCKERY_HP);
    s.destroyed = Dict::get_bool(dict, "destroyed", false);
    s.last_hit_by_pid = Dict::get_int(dict, "last_hit_by_pid", -1);
    return s;
}

}  // namespace

Json SpruckeryState::to_dict() const {
    Json out = Json::object();
    out["structure_kind"] = std::string(STRUCTURE_KIND);
    out["player_id"] = player_id;
    out["x"] = x;
    out["y"] = y;
    out["hp"] = hp;
    out["destroyed"] = destroyed;
    out["last_hit_by_pid"] = last_hit_by_pid;
    return out;
}

SpruckeryState SpruckeryState::from_dict(const Json& dict) {
    bool ok = true;
    return read_spruckery(dict, ok);
}

std::optional<SpruckeryState> SpruckeryState::try_from_dict(const Json& dict) {
    return Dict::read_checked<SpruckeryState>(dict, read_spruckery);
}

}  // namespace qv
