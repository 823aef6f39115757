#pragma once
// A player's garage: the building that spawns the army and whose fall
// eliminates the player.
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/json_text.hpp"
#include "sim/balance.hpp"

namespace qv {

struct BaseState {
    static constexpr std::string_view STRUCTURE_KIND = "garage";

    std::int64_t player_id = 0;
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::int64_t hp = Balance::GARAGE_HP;
    bool destroyed = false;
    std::int64_t spawn_cooldown = Balance::SPAWN_INTERVAL_BASE_TICKS;
    std::int64_t last_hit_by_pid = -1;

    // "structure_kind": "garage" and the seven fields.
    Json to_dict() const;
    // The stored fields in ascending key order, into a dictionary (`DictFields`,
    // what `to_dict` returns) or as plain JSON text (`TextFields`, for the state hash).
    template <class Fields>
    void write_fields(Fields& out) const;
    // Lenient: a missing key or a value of the wrong kind reads as its
    // default; "structure_kind" is ignored. Never fails.
    static BaseState from_dict(const Json& dict);
    // Strict: nullopt when `dict` is not an object or a required key is
    // missing or of the wrong kind.
    static std::optional<BaseState> try_from_dict(const Json& dict);

    friend bool operator==(const BaseState&, const BaseState&) = default;
};

}  // namespace qv
