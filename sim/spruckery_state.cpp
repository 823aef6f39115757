#include "sim/spruckery_state.hpp"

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
    ok = r.ok() && dict.is_object();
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
