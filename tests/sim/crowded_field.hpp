#pragma once
// A crowded 12-player field for the tests of what scales with the units:
// `per_player` units stand before each garage in files of `per_file`, each
// waiting out a short cooldown; with `aimed`, every third unit holds a target
// id (1) for the rules to check. Hand-placed units hold only these fields, so
// a test takes the field through its stored form before playing it.
#include <cstddef>
#include <cstdint>

#include "sim/match.hpp"
#include "sim/match_config.hpp"
#include "sim/match_state.hpp"

namespace qv::test {

inline MatchState crowded_field(int per_player, int per_file, bool aimed) {
    MatchState state = SimMatch::create(MatchConfig::create(12, 99))->state;
    for (std::int64_t pid = 0; pid < 12; ++pid) {
        const BaseState& base = state.bases[static_cast<std::size_t>(pid)];
        for (int k = 0; k < per_player; ++k) {
            UnitState unit;
            unit.id = state.next_unit_id++;
            unit.owner_id = pid;
            unit.x = base.x + 37 * (k % per_file) + 300 * (k / per_file);
            unit.y = base.y - 53 * (k % per_file);
            unit.roster_sequence = k;
            unit.attack_cooldown = k % 4;
            if (aimed) unit.target_unit_id = k % 3 == 0 ? 1 : -1;
            state.units.push_back(unit);
        }
    }
    return state;
}

}  // namespace qv::test
