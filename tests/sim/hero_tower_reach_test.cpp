#include "sim/hero_tower_reach.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "sim/barricade_state.hpp"
#include "sim/match_state.hpp"

namespace qv {
namespace {

constexpr std::int64_t REACH = 8000;
constexpr std::int64_t SLACK = 3000;

// Uniform integer in [lo, hi] from the raw engine output.
std::int64_t draw(std::mt19937_64& gen, std::int64_t lo, std::int64_t hi) {
    return lo + static_cast<std::int64_t>(gen() % static_cast<std::uint64_t>(hi - lo + 1));
}

void add_tower(MatchState& state, std::int64_t owner, std::int64_t x, std::int64_t y) {
    BarricadeState tower;
    tower.id = 100 + static_cast<std::int64_t>(state.barricades.size());
    tower.player_id = owner;
    tower.structure_kind = std::string(BarricadeState::STRUCTURE_KIND_TOWER);
    tower.x = x;
    tower.y = y;
    state.barricades.push_back(tower);
}

std::vector<std::uint32_t> every_index(const MatchState& state) {
    std::vector<std::uint32_t> out;
    for (std::size_t i = 0; i < state.barricades.size(); ++i) out.push_back(static_cast<std::uint32_t>(i));
    return out;
}

// The definition: towers of an owner hostile to `owner` within reach on both axes of (x, y).
std::vector<std::uint32_t> hostile_in_reach(const MatchState& state, std::int64_t owner, std::int64_t x,
                                            std::int64_t y) {
    std::vector<std::uint32_t> out;
    for (std::size_t i = 0; i < state.barricades.size(); ++i) {
        const BarricadeState& tower = state.barricades[i];
        if (state.is_hostile(owner, tower.player_id) && std::abs(tower.x - x) <= REACH &&
            std::abs(tower.y - y) <= REACH) {
            out.push_back(static_cast<std::uint32_t>(i));
        }
    }
    return out;
}

// The answer for a hero of `owner` at (x, y): every hostile tower in reach,
// and nothing but hostile towers (the caller tests only hp and distance).
::testing::AssertionResult answers_for(std::span<const std::uint32_t> answer, const MatchState& state,
                                       std::int64_t owner, std::int64_t x, std::int64_t y) {
    for (const std::uint32_t index : hostile_in_reach(state, owner, x, y)) {
        if (std::find(answer.begin(), answer.end(), index) == answer.end()) {
            return ::testing::AssertionFailure() << "tower " << index << " is missing";
        }
    }
    for (const std::uint32_t index : answer) {
        if (index >= state.barricades.size() || !state.is_hostile(owner, state.barricades[index].player_id)) {
            return ::testing::AssertionFailure() << "tower " << index << " is not hostile";
        }
    }
    return ::testing::AssertionSuccess();
}

bool lists(std::span<const std::uint32_t> answer, std::uint32_t index) {
    return std::find(answer.begin(), answer.end(), index) != answer.end();
}

MatchState four_players() {
    MatchState state;
    state.config.team_assignments = {0, 1, 1, 2};
    return state;
}

// One hero (player 0, team 0) asked again after a change between ticks:
// whatever changed, the answer is that of the changed state.
TEST(HeroTowerReachTest, AChangeBetweenTicksIsSeenByTheNextTable) {
    struct Case {
        const char* name;
        std::function<void(MatchState&)> change;
        std::int64_t hero_x;  // where the hero is asked after the change
        std::vector<std::uint32_t> listed;
        std::vector<std::uint32_t> unlisted;
    };
    // Tower 0 (player 1) stands 10000 east, beyond the reach of the hero at
    // the origin but within reach plus slack; tower 1 (player 3) is far off;
    // tower 2 is the hero's own; tower 3 (player 1) is in reach.
    const std::vector<Case> cases = {
        {"nothing changes, the hero stays", [](MatchState&) {}, 0, {0, 3}, {1, 2}},
        {"the hero steps within the slack", [](MatchState&) {}, 3000, {0, 3}, {1, 2}},
        {"the hero steps past the slack, away from everything", [](MatchState&) {}, -4000, {3}, {1, 2}},
        {"tower 1 is moved next to the hero", [](MatchState& s) { s.barricades[1].x = s.barricades[1].y = 500; },
         0, {1, 3}, {2}},
        {"tower 3 is moved far off", [](MatchState& s) { s.barricades[3].y = 90000; }, 0, {0}, {2, 3}},
        {"a tower is added beside the hero", [](MatchState& s) { add_tower(s, 2, 100, 100); }, 0, {3, 4}, {2}},
        {"the hero's own tower is handed to an enemy", [](MatchState& s) { s.barricades[2].player_id = 3; }, 0,
         {2, 3}, {1}},
        {"a tower is handed to no one", [](MatchState& s) { s.barricades[3].player_id = -1; }, 0, {0}, {3}},
        {"the teams change: player 1 joins the hero's team",
         [](MatchState& s) { s.config.team_assignments = {0, 0, 1, 2}; }, 0, {}, {0, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MatchState state = four_players();
        add_tower(state, 1, 10000, 0);
        add_tower(state, 3, 60000, 60000);
        add_tower(state, 0, 200, 0);
        add_tower(state, 1, 7000, 0);
        HeroTowerReach reach(REACH, SLACK);
        reach.take(state, every_index(state));
        ASSERT_TRUE(answers_for(reach.near(0, 7, state.team_for_player(0), 0, 0), state, 0, 0, 0));
        c.change(state);
        ASSERT_EQ(reach.taken_at(state.tick, state.barricades.size()), state.barricades.size() == 4);
        reach.expire();
        ASSERT_FALSE(reach.taken_at(state.tick, state.barricades.size()));
        reach.take(state, every_index(state));
        ASSERT_TRUE(reach.taken_at(state.tick, state.barricades.size()));
        const std::span<const std::uint32_t> answer = reach.near(0, 7, state.team_for_player(0), c.hero_x, 0);
        EXPECT_TRUE(answers_for(answer, state, 0, c.hero_x, 0));
        for (const std::uint32_t index : c.listed) EXPECT_TRUE(lists(answer, index)) << index;
        for (const std::uint32_t index : c.unlisted) EXPECT_FALSE(lists(answer, index)) << index;
    }
}

// Another hero in the slot, or the slot's hero on another team, draws its own list.
TEST(HeroTowerReachTest, ASlotAnswersOnlyForTheHeroAndTeamItWasDrawnFor) {
    MatchState state = four_players();
    add_tower(state, 1, 1000, 0);
    add_tower(state, 0, -1000, 0);
    HeroTowerReach reach(REACH, SLACK);
    reach.take(state, every_index(state));
    EXPECT_TRUE(answers_for(reach.near(0, 7, 0, 0, 0), state, 0, 0, 0));
    EXPECT_TRUE(answers_for(reach.near(0, 7, 1, 0, 0), state, 1, 0, 0));
    EXPECT_TRUE(lists(reach.near(0, 7, 1, 0, 0), 1));
    EXPECT_TRUE(answers_for(reach.near(0, 8, 0, 0, 0), state, 0, 0, 0));
}

// Indices past the end of the list and ownerless towers never answer.
TEST(HeroTowerReachTest, OwnerlessTowersAndIndicesPastTheListAreLeftOut) {
    MatchState state = four_players();
    add_tower(state, -1, 0, 0);
    add_tower(state, 1, 0, 0);
    HeroTowerReach reach(REACH, SLACK);
    const std::vector<std::uint32_t> towers = {0, 1, 9};
    reach.take(state, towers);
    const std::span<const std::uint32_t> answer = reach.near(0, 7, 0, 0, 0);
    EXPECT_EQ(std::vector<std::uint32_t>(answer.begin(), answer.end()), std::vector<std::uint32_t>{1});
}

// A wandering hero among towers that are now and then moved, added and
// given away, asked every tick: the answer always holds every tower in reach.
TEST(HeroTowerReachTest, AWanderingHeroAlwaysGetsEveryTowerInReach) {
    std::mt19937_64 gen(11);
    MatchState state = four_players();
    for (int k = 0; k < 40; ++k) {
        add_tower(state, draw(gen, -1, 3), draw(gen, 0, 100000), draw(gen, 0, 100000));
    }
    HeroTowerReach reach(REACH, SLACK);
    std::int64_t x = 50000;
    std::int64_t y = 50000;
    for (int t = 0; t < 4000; ++t) {
        const std::int64_t roll = draw(gen, 0, 99);
        if (roll == 0) {
            state.barricades[static_cast<std::size_t>(draw(gen, 0, 39))].x = draw(gen, 0, 100000);
        } else if (roll == 1) {
            state.barricades[static_cast<std::size_t>(draw(gen, 0, 39))].player_id = draw(gen, -1, 3);
        } else if (roll == 2) {
            x = draw(gen, 0, 100000);  // a hand-made jump
        }
        x = std::clamp<std::int64_t>(x + draw(gen, -600, 600), 0, 100000);
        y = std::clamp<std::int64_t>(y + draw(gen, -600, 600), 0, 100000);
        state.tick += 1;
        reach.take(state, every_index(state));
        SCOPED_TRACE("tick " + std::to_string(t));
        ASSERT_TRUE(answers_for(reach.near(2, 9, state.team_for_player(0), x, y), state, 0, x, y));
    }
}

}  // namespace
}  // namespace qv
