#pragma once
// A fixture shared by the unit tests: a two-player match with an empty field.
#include <cstddef>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "sim/content/hero_catalog.hpp"
#include "sim/match.hpp"
#include "sim/match_config.hpp"

namespace qv::test {

// Two players on the arena for two (garages at (12000, 34000) and (60000,
// 34000), four towers each), no units and no spawning; unit ids start far
// above anything seeding hands out. `unit_room` is reserved so that
// references taken while building a scene stay valid.
inline std::shared_ptr<SimMatch> empty_field(bool legacy, std::size_t unit_room) {
    MatchConfig config = MatchConfig::create(2, 77);
    if (legacy) {
        config.hero_assignments.assign(2, std::string(HeroCatalog::LEGACY_HERO_ID));
    }
    std::shared_ptr<SimMatch> match = SimMatch::create(config);
    match->state.units.clear();
    match->state.units.reserve(unit_room);
    match->state.next_unit_id = 20000;
    for (BaseState& base : match->state.bases) {
        base.spawn_cooldown = 1000000;
    }
    EXPECT_EQ(match->_uses_legacy_roster_rng_contract(), legacy);
    return match;
}

}  // namespace qv::test
