#pragma once
// Hand-placed unit records shared by the engine tests.
#include <cstdint>
#include <string>
#include <utility>

#include "sim/match_state.hpp"
#include "sim/unit_state.hpp"

namespace qv::test {

// A unit standing at (x, y), its order point there too.
inline UnitState placed_unit(std::int64_t id, std::int64_t owner, std::int64_t x, std::int64_t y,
                             std::string archetype = "recruit") {
    UnitState u;
    u.id = id;
    u.owner_id = owner;
    u.x = x;
    u.y = y;
    u.order_x = x;
    u.order_y = y;
    u.archetype_id = std::move(archetype);
    return u;
}

// Appends a unit with the state's next id.
inline UnitState& add_unit(MatchState& state, std::int64_t owner, std::int64_t x, std::int64_t y,
                           std::int64_t hp = UnitState{}.hp) {
    UnitState unit;
    unit.id = state.next_unit_id++;
    unit.owner_id = owner;
    unit.x = x;
    unit.y = y;
    unit.hp = hp;
    state.units.push_back(unit);
    return state.units.back();
}

}  // namespace qv::test
