#include "sim/barricade_state.hpp"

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

Json BarricadeState::to_dict() const {
    Json out = Json::object();
    // Keys in ascending order: each lands at the end of the map without a search.
    Json::object_t& fields = out.get_ref<Json::object_t&>();
    const auto put = [&fields](const char* key, Json value) {
        fields.emplace_hint(fields.end(), key, std::move(value));
    };
    put("attack_cooldown", attack_cooldown);
    put("hp", hp);
    put("id", id);
    put("last_hit_by_pid", last_hit_by_pid);
    put("player_id", player_id);
    put("slot", slot);
    put("structure_kind", structure_kind);
    put("tower_arrow_damage", tower_arrow_damage);
    put("tower_arrow_target_unit_id", tower_arrow_target_unit_id);
    put("tower_arrow_ticks_remaining", tower_arrow_ticks_remaining);
    put("tower_arrow_ticks_total", tower_arrow_ticks_total);
    put("x", x);
    put("y", y);
    return out;
}

BarricadeState BarricadeState::from_dict(const Json& dict) {
    bool ok = true;
    return read_barricade(dict, ok);
}

std::optional<BarricadeState> BarricadeState::try_from_dict(const Json& dict) {
    return Dict::read_checked<BarricadeState>(dict, read_barricade);
}

}  // namespace qv
