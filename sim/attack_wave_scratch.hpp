#pragma once
// Scratch of the attack-wave phase of one engine, reused every tick: waiting
// units bucketed by owner (unit-list order within an owner) with per-owner
// starts, and each player's wave mode for the phase. Rebuilt before use;
// never stored.
#include <cstdint>
#include <vector>

namespace qv {

struct AttackWaveScratch {
    std::vector<std::uint32_t> bucket_start;
    std::vector<std::uint32_t> waiting;  // indices into `state.units`
    // Per player: 0 sends no wave (missing, out or manual), 1 full auto, 2 semi auto.
    std::vector<std::uint8_t> player_modes;
};

}  // namespace qv
