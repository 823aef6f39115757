#pragma once
// Scratch of the attack-wave phase of one engine, reused every tick: per
// owner the count of waiting units and their oldest spawn tick, the waiting
// units of an owner whose wave leaves (in unit-list order), and each
// player's wave mode for the phase. Rebuilt before use; never stored. A
// restored engine starts with none of it.
#include <cstdint>
#include <vector>

namespace qv {

struct AttackWaveScratch {
    std::vector<std::uint32_t> waiting_count;
    std::vector<std::int64_t> oldest_spawn_tick;
    std::vector<std::uint32_t> waiting;  // indices into `state.units`
    // Per player: 0 sends no wave (missing, out or manual), 1 full auto, 2 semi auto.
    std::vector<std::uint8_t> player_modes;
    // Per owner id: the rally geometry in front of the garage, a pure
    // function of the key it was made from (the garage's place, the map size
    // and the contract), so a key that differs makes it again.
    struct RallyGeometry {
        bool made = false;
        bool legacy = false;
        std::int64_t garage_x = 0;
        std::int64_t garage_y = 0;
        std::int64_t width = 0;
        std::int64_t height = 0;
        // The rally point of each lane, -1, 0 and 1.
        std::int64_t lane_x[3] = {0, 0, 0};
        std::int64_t lane_y[3] = {0, 0, 0};
    };
    mutable std::vector<RallyGeometry> rally;
    // The geometry of a unit whose owner is no player.
    mutable RallyGeometry stray;
};

}  // namespace qv
