#pragma once
// Fixtures shared by the unit tests: a two-player match with an empty field,
// and a match cleared down to nothing at all.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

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

// Hit points no strike of a test scene takes away.
constexpr std::int64_t STURDY_HP = 100000;

// A match of `config` with nothing standing (no units, barricades or towers),
// an empty log, no spawning and no debug traces; unit ids start far above
// anything seeding hands out. `unit_room` is reserved so that references
// taken while building a scene stay valid.
inline std::shared_ptr<SimMatch> quiet_field(const MatchConfig& config, std::size_t unit_room) {
    std::shared_ptr<SimMatch> match = SimMatch::create(config);
    match->state.units.clear();
    match->state.units.reserve(unit_room);
    match->state.barricades.clear();
    match->state.events.clear();
    match->state.next_unit_id = 20000;
    match->debug_trace_enabled = false;
    for (BaseState& base : match->state.bases) {
        base.spawn_cooldown = 1000000;
    }
    return match;
}

// Appends a unit with the given id standing at `at`.
inline UnitState& add_unit_at(SimMatch& match, std::int64_t id, std::int64_t owner,
                              std::pair<std::int64_t, std::int64_t> at, std::int64_t hp = STURDY_HP) {
    UnitState u;
    u.id = id;
    u.owner_id = owner;
    u.x = at.first;
    u.y = at.second;
    u.hp = hp;
    match.state.units.push_back(u);
    return match.state.units.back();
}

}  // namespace qv::test
