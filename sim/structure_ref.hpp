#pragma once
// An enemy structure a unit goes for: a barricade or tower record of
// `state.barricades`, or a garage of `state.bases`; empty when neither.
// Valid while the lists it points into neither grow nor shrink (within one
// decision); deferred actions keep ids instead.
#include <cstdint>

#include "sim/barricade_state.hpp"
#include "sim/base_state.hpp"

namespace qv {

struct StructureRef {
    BarricadeState* barricade = nullptr;
    BaseState* garage = nullptr;

    static StructureRef of(BarricadeState* structure) { return StructureRef{structure, nullptr}; }
    static StructureRef of(BaseState* base) { return StructureRef{nullptr, base}; }
    explicit operator bool() const { return barricade != nullptr || garage != nullptr; }
    bool is_garage() const { return garage != nullptr; }
    std::int64_t x() const { return barricade != nullptr ? barricade->x : garage != nullptr ? garage->x : 0; }
    std::int64_t y() const { return barricade != nullptr ? barricade->y : garage != nullptr ? garage->y : 0; }
    std::int64_t player_id() const {
        return barricade != nullptr ? barricade->player_id : garage != nullptr ? garage->player_id : -1;
    }
    // A garage stands while it is not destroyed; a barricade or tower while its hp is above 0.
    bool standing() const { return barricade != nullptr ? barricade->hp > 0 : garage != nullptr && !garage->destroyed; }
    friend bool operator==(const StructureRef&, const StructureRef&) = default;
};

}  // namespace qv
