#pragma once
// The control mode of each player for the current unit pass (modes change
// only between passes), so the decision ladder compares no texts per unit.
// Rebuilt at the start of every pass; never stored.
#include <cstdint>
#include <vector>

namespace qv {

struct UnitPassModes {
    enum class Mode : std::uint8_t { FULL_AUTO, SEMI_AUTO, MANUAL };
    std::vector<Mode> by_player;
};

}  // namespace qv
