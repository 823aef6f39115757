#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "sim/match.hpp"
#include "sim/fixed_math.hpp"
#include "sim/match_config.hpp"
#include "sim/match_runner.hpp"
#include "sim/match_state.hpp"
#include "tests/sim/crowded_field.hpp"
#include "sim/native_spatial_index.hpp"
#include "sim/tick_unit_cache.hpp"
#include "sim/units.hpp"
#include "tests/sim/silent_spatial_index.hpp"
#include "tests/sim/unit_records.hpp"
#include "tests/sim/all_bots.hpp"

namespace qv {

class CachesTestAccess {
public:
    static void refresh(SimMatch& match) { match._refresh_tick_unit_stat_cache(); }
};

namespace {

using Cache = SimMatch::TickUnitCache;
using Index = Cache::Index;
using MuPoint = SimMatch::MuPoint;
using TickStat = SimMatch::TickStat;

std::vector<Index> list(std::span<const Index> span) { return {span.begin(), span.end()}; }
std::vector<MuPoint> points(std::span<const MuPoint> span) { return {span.begin(), span.end()}; }

BarricadeState structure(std::int64_t id, std::int64_t owner, std::int64_t slot, bool tower, std::int64_t x,
                         std::int64_t y, std::int64_t hp = Balance::BARRICADE_HP) {
    BarricadeState b;
    b.id = id;
    b.player_id = owner;
    b.slot = slot;
    b.structure_kind = std::string(tower ? BarricadeState::STRUCTURE_KIND_TOWER : BarricadeState::STRUCTURE_KIND_BARRICADE);
    b.x = x;
    b.y = y;
    b.hp = hp;
    return b;
}

UnitState army(std::int64_t id, std::int64_t owner, std::int64_t x, std::int64_t y, std::string archetype = "recruit") {
    return test::placed_unit(id, owner, x, y, std::move(archetype));
}

UnitState hero(std::int64_t id, std::int64_t owner, std::int64_t x, std::int64_t y) {
    UnitState u = army(id, owner, x, y, std::string(UnitState::ARCHETYPE_HERO));
    u.is_hero = true;
    u.hero_id = std::string(HeroCatalog::DEFAULT_HERO_ID);
    u.combat_branch = std::string(UnitState::BRANCH_HERO);
    return u;
}

UnitState super_unit(std::int64_t id, std::int64_t owner, std::int64_t x, std::int64_t y) {
    UnitState u = army(id, owner, x, y, std::string(UnitState::ARCHETYPE_SUPER));
    u.is_super = true;
    u.combat_branch = std::string(UnitState::BRANCH_SUPER);
    return u;
}

// A two-against-two match (teams {0, 1} and {2, 3}) with hand-placed
// garages, structures and units; the comments give what each one sees or threatens.
MatchState two_against_two() {
    MatchConfig config = MatchConfig::create(4, 4242);
    config.team_assignments = {0, 0, 1, 1};
    config.race_assignments = {"human", "human", "orc", "orc"};
    MatchState state = SimMatch::create(config)->state;

    const std::int64_t garages[4][2] = {{20000, 20000}, {20000, 220000}, {220000, 20000}, {220000, 220000}};
    for (std::size_t p = 0; p < 4; ++p) {
        state.bases[p].x = garages[p][0];
        state.bases[p].y = garages[p][1];
        state.bases[p].spawn_cooldown = 100000;  // no spawn cycle during the tests
        state.spruckeries[p].x = garages[p][0] + 3000;
        state.spruckeries[p].y = garages[p][1];
    }
    state.barricades = {
        structure(1, 2, 0, false, 220000, 25000),    // 0: seen by player 1's unit 0
        structure(2, 0, 0, false, 20000, 25000),     // 1: seen by player 3's unit 3
        structure(3, 3, 0, true, 220000, 215000),    // 2: seen by nobody
        structure(4, 2, 0, true, 225000, 20000),     // 3: tower, seen by player 1's unit 0
        structure(5, 2, 1, false, 215000, 20000, 0), // 4: destroyed
        structure(6, 3, 1, false, 50000, 20000),     // 5: seen by player 0's unit 1
        structure(7, 1, 0, false, 20000, 215000),    // 6
    };
    state.units = {
        army(1, 1, 220000, 30000),       // 0: 10000 from garage 2: a threat there
        army(2, 0, 45000, 20000),        // 1
        army(3, 2, 34000, 20000),        // 2: exactly 14000 from garage 0: a threat there
        army(4, 3, 20000, 34001),        // 3: 14001 from garage 0: no threat
        army(5, 3, 20000, 21000),        // 4: dead
        hero(6, 0, 20000, 20000),        // 5
        super_unit(7, 2, 215000, 20000), // 6
        army(8, 0, 21000, 21000),        // 7: same archetype as unit 1
    };
    state.units[4].hp = 0;
    for (PlayerState& player : state.players) {  // the seeded heroes were replaced above
        player.hero_alive = false;
        player.hero_unit_id = -1;
    }
    state.next_unit_id = 100;
    state.next_barricade_id = 100;
    return state;
}

// ---------------------------------------------------------------- the picture

TEST(TickUnitCacheTest, PictureOfATwoAgainstTwoMatch) {
    const MatchState state = two_against_two();
    Cache cache;
    cache.refresh(state);
    ASSERT_EQ(cache.player_count(), 4u);

    // Allies, own and hostile structures: hostile owners ascending, each in list order.
    EXPECT_EQ(list(cache.allied_players(0)), (std::vector<Index>{0, 1}));
    EXPECT_EQ(list(cache.allied_players(3)), (std::vector<Index>{2, 3}));
    EXPECT_EQ(list(cache.own_structures(2)), (std::vector<Index>{0, 3, 4}));  // destroyed ones too
    EXPECT_EQ(list(cache.own_towers(2)), (std::vector<Index>{3}));
    EXPECT_EQ(list(cache.own_towers(3)), (std::vector<Index>{2}));
    EXPECT_TRUE(cache.towers_owned_by_covered_players());
    // Towers by x (220000: index 2, 225000: index 3), bounds included.
    const auto towers_between = [&cache](std::int64_t min_x, std::int64_t max_x) {
        std::vector<Index> indices;
        for (const Cache::TowerPoint& tower : cache.towers_between_x(min_x, max_x)) indices.push_back(tower.index);
        return indices;
    };
    EXPECT_EQ(towers_between(0, 300000), (std::vector<Index>{2, 3}));
    EXPECT_EQ(towers_between(220001, 225000), (std::vector<Index>{3}));
    EXPECT_EQ(towers_between(215000, 220000), (std::vector<Index>{2}));
    EXPECT_EQ(towers_between(220001, 224999), (std::vector<Index>{}));
    EXPECT_EQ(list(cache.hostile_structures(0)), (std::vector<Index>{0, 3, 4, 2, 5}));
    EXPECT_EQ(list(cache.hostile_structures(2)), (std::vector<Index>{1, 6}));

    // Visible: standing, seen by any ally (an ally's unit counts), tower included.
    EXPECT_EQ(list(cache.visible_structures(0)), (std::vector<Index>{0, 3, 5}));
    EXPECT_EQ(list(cache.visible_structures(1)), (std::vector<Index>{0, 3, 5}));
    EXPECT_EQ(list(cache.visible_structures(2)), (std::vector<Index>{1}));

    // Food: live army units only; heroes, supers and the dead do not eat.
    EXPECT_EQ(cache.food_used(0), 2);
    EXPECT_EQ(cache.food_used(1), 1);
    EXPECT_EQ(cache.food_used(2), 1);
    EXPECT_EQ(cache.food_used(3), 1);
    EXPECT_EQ(cache.barricade_count(2), 1);  // the tower and the destroyed one do not count
    EXPECT_EQ(cache.barricade_count(3), 1);

    // Vision sources: live units in list order; garage, spruckery, then standing structures.
    EXPECT_EQ(points(cache.unit_sources(0)),
              (std::vector<MuPoint>{{45000, 20000}, {20000, 20000}, {21000, 21000}}));
    EXPECT_EQ(points(cache.unit_sources(3)), (std::vector<MuPoint>{{20000, 34001}}));
    EXPECT_EQ(points(cache.structure_sources(2)),
              (std::vector<MuPoint>{{220000, 20000}, {223000, 20000}, {220000, 25000}, {225000, 20000}}));

    // Threats: hostile, alive, within 14000 of the garage (boundary included).
    EXPECT_EQ(list(cache.home_defense_threats(0)), (std::vector<Index>{2}));
    EXPECT_EQ(list(cache.home_defense_threats(1)), (std::vector<Index>{}));
    EXPECT_EQ(list(cache.home_defense_threats(2)), (std::vector<Index>{0}));
}

// A picture refreshed over a changing state answers as one refreshed only
// once over the state as it is: the lists it keeps across refreshes and the
// stat slots it keeps per unit follow every change they were built from.
void expect_same_picture(const MatchState& state, Cache& warm) {
    Cache fresh;
    fresh.refresh(state);
    ASSERT_EQ(warm.player_count(), fresh.player_count());
    EXPECT_EQ(list(warm.towers()), list(fresh.towers()));
    EXPECT_EQ(warm.towers_owned_by_covered_players(), fresh.towers_owned_by_covered_players());
    const auto every_tower_by_x = [](const Cache& cache) {
        std::vector<std::int64_t> xs;
        for (const Cache::TowerPoint& tower : cache.towers_between_x(INT64_MIN, INT64_MAX)) {
            xs.push_back(tower.x);
            xs.push_back(tower.index);
        }
        return xs;
    };
    EXPECT_EQ(every_tower_by_x(warm), every_tower_by_x(fresh));
    for (std::int64_t p = 0; p < static_cast<std::int64_t>(fresh.player_count()); ++p) {
        SCOPED_TRACE("player " + std::to_string(p));
        EXPECT_EQ(list(warm.allied_players(p)), list(fresh.allied_players(p)));
        EXPECT_EQ(list(warm.own_structures(p)), list(fresh.own_structures(p)));
        EXPECT_EQ(list(warm.own_towers(p)), list(fresh.own_towers(p)));
        EXPECT_EQ(list(warm.hostile_structures(p)), list(fresh.hostile_structures(p)));
        EXPECT_EQ(list(warm.visible_structures(p)), list(fresh.visible_structures(p)));
        EXPECT_EQ(list(warm.home_defense_threats(p)), list(fresh.home_defense_threats(p)));
        EXPECT_EQ(warm.barricade_count(p), fresh.barricade_count(p));
        EXPECT_EQ(points(warm.structure_sources(p)), points(fresh.structure_sources(p)));
        // Sight of points on and just past the structures' radii (the source boxes are kept too).
        for (const BarricadeState& b : state.barricades) {
            for (const std::int64_t d : {std::int64_t{0}, Balance::FOG_STRUCTURE_VISION_RADIUS_MU,
                                         Balance::FOG_STRUCTURE_VISION_RADIUS_MU + 1}) {
                EXPECT_EQ(warm.point_visible(p, b.x + d, b.y), fresh.point_visible(p, b.x + d, b.y))
                    << b.x + d << "," << b.y;
            }
        }
        for (Index index = 0; index < state.barricades.size(); ++index) {
            bool warm_seen = false;
            bool fresh_seen = false;
            const bool warm_known = warm.structure_seen(state, p, index, warm_seen);
            EXPECT_EQ(warm_known, fresh.structure_seen(state, p, index, fresh_seen)) << "structure " << index;
            EXPECT_EQ(warm_seen, fresh_seen) << "structure " << index;
        }
    }
    for (const UnitState& unit : state.units) {
        if (!fresh.has_stats(unit.owner_id)) continue;
        SCOPED_TRACE("unit " + std::to_string(unit.id));
        EXPECT_EQ(warm.combat_stats(state, unit), fresh.combat_stats(state, unit));
        EXPECT_EQ(warm.hero_max_hp(state, unit), fresh.hero_max_hp(state, unit));
    }
}

TEST(TickUnitCacheTest, AWarmPictureFollowsWhatItWasBuiltFrom) {
    struct Step {
        const char* name;
        void (*change)(MatchState&);
    };
    const Step steps[] = {
        {"unchanged", [](MatchState&) {}},
        {"structure added", [](MatchState& s) { s.barricades.push_back(structure(20, 1, 2, false, 21000, 214000)); }},
        {"structure removed", [](MatchState& s) { s.barricades.erase(s.barricades.begin() + 1); }},
        {"owner changed", [](MatchState& s) { s.barricades[0].player_id = 3; }},
        {"barricade became a tower", [](MatchState& s) {
             s.barricades[1].structure_kind = std::string(BarricadeState::STRUCTURE_KIND_TOWER);
         }},
        {"structure fell", [](MatchState& s) { s.barricades[2].hp = 0; }},
        // Sight of structures is kept from what structures see and laid-out
        // places; each of these changes one of its inputs.
        {"every structure standing again", [](MatchState& s) {
             for (BarricadeState& b : s.barricades) b.hp = Balance::BARRICADE_HP;
         }},
        {"a unit walked into a structure's sight", [](MatchState& s) {
             s.units[2].x = s.barricades[1].x + Balance::FOG_UNIT_VISION_RADIUS_MU;
             s.units[2].y = s.barricades[1].y;
         }},
        {"and one step out of it", [](MatchState& s) { s.units[2].x += 1; }},
        {"units marched east", [](MatchState& s) {
             for (UnitState& u : s.units) u.x += 30000;
         }},
        {"a spruckery fell", [](MatchState& s) { s.spruckeries[2].destroyed = true; }},
        {"a spruckery moved", [](MatchState& s) { s.spruckeries[1].y += 40000; }},
        {"a barricade fell", [](MatchState& s) { s.barricades[0].hp = 0; }},
        {"a garage fell", [](MatchState& s) { s.bases[3].destroyed = true; }},
        {"and stands again", [](MatchState& s) { s.bases[3].destroyed = false; }},
        // Player 2's barricade beside player 3's tower: allies now, foes once the teams change.
        {"a barricade beside an ally's tower", [](MatchState& s) {
             s.barricades.push_back(structure(21, 2, 3, false, 220000, 210000));
         }},
        {"teams changed", [](MatchState& s) { s.config.team_assignments = {0, 1, 0, 1}; }},
        {"every player on its own", [](MatchState& s) { s.config.team_assignments.clear(); }},
        {"upgrades bought", [](MatchState& s) { s.players[0].upgrades.set("weapon", 2); }},
        {"a unit's kind changed in place", [](MatchState& s) { s.units[1].archetype_id = "arbalest"; }},
        {"a unit changed owner in place", [](MatchState& s) { s.units[1].owner_id = 2; }},
        {"a hero became another", [](MatchState& s) { s.units[5].hero_id = "trailblazer"; }},
        {"units reordered", [](MatchState& s) { std::swap(s.units[1], s.units[7]); }},
        {"unit list shortened", [](MatchState& s) { s.units.erase(s.units.begin()); }},
        {"a tower of a player outside the table", [](MatchState& s) { s.barricades[3].player_id = 7; }},
        {"a tower moved in place", [](MatchState& s) {
             for (BarricadeState& b : s.barricades) {
                 if (b.is_tower()) b.x -= 150000;
             }
         }},
        {"garages spread out", [](MatchState& s) {
             for (std::size_t p = 0; p < s.bases.size(); ++p) s.bases[p].x += static_cast<std::int64_t>(p) * 9000;
         }},
        {"a garage moved next to a hostile unit", [](MatchState& s) {
             for (const UnitState& u : s.units) {
                 if (u.hp > 0 && !s.same_team(u.owner_id, 1)) {
                     s.bases[1].x = u.x + 5000;
                     s.bases[1].y = u.y;
                     break;
                 }
             }
         }},
    };
    MatchState state = two_against_two();
    // Four players, so the garages of the threat test are laid out in cells.
    for (PlayerState& player : state.players) player.alive = true;
    Cache warm;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change(state);
        warm.refresh(state);
        for (const UnitState& unit : state.units) {
            if (warm.has_stats(unit.owner_id)) warm.combat_stats(state, unit);
        }
        expect_same_picture(state, warm);
    }
}

// Visible lists and structure sight are worked out when first asked, which
// may be after the tick has felled structures or garages: they still answer
// as at the refresh.
TEST(TickUnitCacheTest, SightAskedLateAnswersAsAtTheRefresh) {
    struct Change {
        const char* name;
        void (*change)(MatchState&);
    };
    const Change changes[] = {
        {"a seen structure fell", [](MatchState& s) { s.barricades[0].hp = 0; }},
        {"a seeing structure fell", [](MatchState& s) { s.barricades[6].hp = 0; }},
        {"a fallen one stands again", [](MatchState& s) { s.barricades[4].hp = Balance::BARRICADE_HP; }},
        {"an owner's garage fell", [](MatchState& s) { s.bases[2].destroyed = true; }},
        {"every structure fell", [](MatchState& s) {
             for (BarricadeState& b : s.barricades) b.hp = 0;
         }},
        {"units walked off", [](MatchState& s) {
             for (UnitState& u : s.units) u.x += 90000;
         }},
    };
    // And in a state with a source far out of any arena, whose sight is tested structure by structure.
    MatchState far = two_against_two();
    far.units[1].x = std::int64_t{1} << 40;
    for (const MatchState& before : {two_against_two(), far}) {
        for (const Change& c : changes) {
            SCOPED_TRACE(c.name);
            Cache asked_at_once;
            asked_at_once.refresh(before);
            Cache asked_late;
            asked_late.refresh(before);
            MatchState after = before;
            c.change(after);
            for (std::int64_t p = 0; p < 4; ++p) {
                SCOPED_TRACE("player " + std::to_string(p));
                for (Index index = 0; index < after.barricades.size(); ++index) {
                    bool late_seen = false;
                    bool once_seen = false;
                    const bool late_known = asked_late.structure_seen(after, p, index, late_seen);
                    EXPECT_EQ(late_known, asked_at_once.structure_seen(before, p, index, once_seen)) << index;
                    EXPECT_EQ(late_seen, once_seen) << index;
                }
                EXPECT_EQ(list(asked_late.visible_structures(p)), list(asked_at_once.visible_structures(p)));
            }
        }
    }
}

// Towers by x, for a handful (walked) and for many (searched), with equal
// places: every range gives the towers within it, bounds included, by x and index.
TEST(TickUnitCacheTest, TowersBetweenXAreTheTowersWithinTheRange) {
    for (const std::size_t count : {std::size_t{5}, std::size_t{40}}) {
        SCOPED_TRACE(std::to_string(count) + " towers");
        MatchState state = two_against_two();
        state.barricades.clear();
        for (std::size_t i = 0; i < count; ++i) {
            const auto x = static_cast<std::int64_t>((i * 7919) % 13) * 10000;  // repeats every 13
            state.barricades.push_back(structure(static_cast<std::int64_t>(i + 1), static_cast<std::int64_t>(i % 4),
                                                 static_cast<std::int64_t>(i), true, x, 50000));
        }
        Cache cache;
        cache.refresh(state);
        const std::int64_t ranges[][2] = {{INT64_MIN, INT64_MAX}, {0, 0},         {0, 9999},      {10000, 30000},
                                          {10001, 29999},        {-5, -1},        {120000, 120000}, {120001, INT64_MAX},
                                          {50000, 40000}};
        for (const auto& range : ranges) {
            std::vector<std::pair<std::int64_t, Index>> expected;
            for (Index i = 0; i < state.barricades.size(); ++i) {
                const std::int64_t x = state.barricades[i].x;
                if (x >= range[0] && x <= range[1]) expected.emplace_back(x, i);
            }
            std::sort(expected.begin(), expected.end());
            std::vector<std::pair<std::int64_t, Index>> got;
            for (const Cache::TowerPoint& tower : cache.towers_between_x(range[0], range[1])) {
                got.emplace_back(tower.x, tower.index);
            }
            EXPECT_EQ(got, expected) << range[0] << ".." << range[1];
        }
    }
}

TEST(TickUnitCacheTest, FallenGaragesAndEliminatedPlayers) {
    MatchState state = two_against_two();
    state.bases[3].destroyed = true;  // player 3's structures leave every visible list
    state.spruckeries[3].destroyed = true;
    state.bases[2].destroyed = true;  // a fallen garage has no threats
    state.players[0].alive = false;   // nor has an eliminated player
    Cache cache;
    cache.refresh(state);

    EXPECT_EQ(list(cache.visible_structures(0)), (std::vector<Index>{}));
    EXPECT_EQ(list(cache.hostile_structures(0)), (std::vector<Index>{0, 3, 4, 2, 5}));
    EXPECT_EQ(list(cache.home_defense_threats(0)), (std::vector<Index>{}));
    EXPECT_EQ(list(cache.home_defense_threats(2)), (std::vector<Index>{}));
    EXPECT_EQ(points(cache.structure_sources(3)), (std::vector<MuPoint>{{220000, 215000}, {50000, 20000}}));
}

TEST(TickUnitCacheTest, VisionRadiiIncludeTheirBoundary) {
    MatchState state = two_against_two();
    Cache cache;
    cache.refresh(state);
    struct Case {
        std::int64_t x, y;
        bool seen;
    };
    // Unit 1 of player 0 stands at (45000, 20000): unit radius 11500.
    // Structure 1 of player 0 stands at (20000, 25000): structure radius 10500.
    const std::vector<Case> cases = {
        {56500, 20000, true}, {56501, 20000, false}, {20000, 35500, true}, {20000, 35501, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        EXPECT_EQ(cache.point_visible(0, c.x, c.y), c.seen);
        EXPECT_EQ(cache.point_visible(1, c.x, c.y), c.seen);  // allies share their sight
        EXPECT_EQ(Cache::point_visible_live(state, 0, c.x, c.y), c.seen);
    }
    EXPECT_FALSE(Cache::point_visible_live(state, -1, 45000, 20000));
}

TEST(TickUnitCacheTest, CombatStatsAreMemoisedPerKindAndFollowUpgrades) {
    MatchState state = two_against_two();
    Cache cache;
    cache.refresh(state);

    // Human recruit with nothing bought; the values are the balance's, changing them is a balance change.
    const SimMatch::UnitCombatStats recruit = cache.combat_stats(state, state.units[1]);
    EXPECT_EQ(recruit, (SimMatch::UnitCombatStats{5, 340, 10, 1}));
    EXPECT_EQ(cache.combat_stats(state, state.units[7]), recruit);
    EXPECT_EQ(cache.combat_memo_size(0), 1u);  // the second recruit reused the entry
    const UnitState copy = state.units[1];     // a record outside the list finds the same entry
    EXPECT_EQ(cache.combat_stats(state, copy), recruit);
    EXPECT_EQ(cache.combat_memo_size(0), 1u);
    cache.combat_stats(state, state.units[5]);
    EXPECT_EQ(cache.combat_memo_size(0), 2u);

    // Buying changes the values from the next refresh and empties the memo.
    state.players[0].upgrades.set("weapon", 3);
    state.players[0].upgrades.set("armor", 4);
    state.players[0].upgrades.set("wings", 5);
    state.players[0].upgrades.set("helm", 2);
    cache.refresh(state);
    EXPECT_EQ(cache.combat_memo_size(0), 0u);
    UnitState arbalest = army(50, 0, 30000, 30000, "arbalest");
    EXPECT_EQ(cache.combat_stats(state, arbalest), (SimMatch::UnitCombatStats{12, 510, 9, 4}));
    EXPECT_NE(cache.combat_stats(state, state.units[1]), recruit);

    // An unchanged picture keeps its memo across refreshes.
    cache.refresh(state);
    EXPECT_EQ(cache.combat_memo_size(0), 2u);
}

// The remembered stats of each unit follow it when the list changes between
// refreshes, and never answer for a unit they were not resolved for.
TEST(TickUnitCacheTest, RememberedStatsFollowTheirUnitsThroughListChanges) {
    struct Case {
        const char* name;
        void (*edit)(MatchState&);
        bool all_remembered;  // every unit left in the list is still answered by its slot
    };
    const std::vector<Case> cases = {
        {"nothing changed", [](MatchState&) {}, true},
        {"the first unit removed", [](MatchState& s) { s.units.erase(s.units.begin()); }, true},
        {"two apart removed",
         [](MatchState& s) {
             s.units.erase(s.units.begin() + 5);
             s.units.erase(s.units.begin() + 2);
         },
         true},
        {"the last removed, one appended",
         [](MatchState& s) {
             s.units.pop_back();
             s.units.push_back(army(90, 1, 30000, 30000, "arbalest"));
         },
         false},
        {"the list reversed", [](MatchState& s) { std::reverse(s.units.begin(), s.units.end()); }, false},
        {"a removal, then a unit of another kind under a kept id",
         [](MatchState& s) {
             s.units.erase(s.units.begin());
             s.units[0].archetype_id = "arbalest";  // id 2 of player 0, a recruit before
         },
         false},
        {"a removal, then a unit of another owner under a kept id",
         [](MatchState& s) {
             s.units.erase(s.units.begin() + 1);
             s.units[1].owner_id = 3;  // id 3, player 2's grunt before
             s.units[1].archetype_id = "grunt_worker";
         },
         false},
        {"a removal, then a hero made of an army unit",
         [](MatchState& s) {
             s.units.erase(s.units.begin());
             s.units.back() = hero(8, 0, 21000, 21000);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MatchState state = two_against_two();
        // A long list, so many slots are kept through the removals.
        for (std::int64_t k = 0; k < 80; ++k) {
            state.units.push_back(k % 2 == 0 ? army(20 + k, 2 + k % 4 / 2, 40000 + 100 * k, 40000, "grunt_worker")
                                             : army(20 + k, k % 4 / 2, 40000 + 100 * k, 41000,
                                                    k % 3 == 0 ? "arbalest" : "recruit"));
        }
        state.players[1].upgrades.set("weapon", 2);
        Cache cache;
        cache.refresh(state);
        for (const UnitState& unit : state.units) {
            cache.combat_stats(state, unit);  // every slot resolved
        }
        c.edit(state);
        cache.refresh(state);
        bool all_remembered = true;
        for (const UnitState& unit : state.units) {
            SCOPED_TRACE(unit.id);
            all_remembered = all_remembered && cache.remembered_combat_stats(state, unit) != nullptr;
            const SimMatch::UnitCombatStats expected =
                Cache::compute_combat_stats_now(state, state.players[static_cast<std::size_t>(unit.owner_id)], unit);
            EXPECT_EQ(cache.combat_stats(state, unit), expected);
            if (const SimMatch::UnitCombatStats* remembered = cache.remembered_combat_stats(state, unit)) {
                EXPECT_EQ(*remembered, expected);
            }
            if (unit.is_hero) {
                EXPECT_EQ(cache.hero_max_hp(state, unit),
                          Cache::compute_hero_max_hp(state.players[static_cast<std::size_t>(unit.owner_id)].upgrades,
                                                     unit, UnitMath::race_modifiers(&state.config, unit.owner_id)));
            }
        }
        if (c.all_remembered) {
            EXPECT_TRUE(all_remembered);
        }
    }
}

// Sight answers are kept for the picture they were asked in: the same points
// asked again (many share a place in the table of answers) and asked after the
// sources moved answer as the live state does.
TEST(TickUnitCacheTest, SightAnswersHoldForTheirPictureAlone) {
    struct Case {
        const char* name;
        void (*edit)(MatchState&);
    };
    const std::vector<Case> cases = {
        {"nothing changed", [](MatchState&) {}},
        {"every unit moved east", [](MatchState& s) {
             for (UnitState& unit : s.units) unit.x += 7000;
         }},
        {"a seeing unit died", [](MatchState& s) { s.units[1].hp = 0; }},
        {"a structure fell", [](MatchState& s) { s.barricades[1].hp = 0; }},
        {"a garage fell", [](MatchState& s) { s.bases[0].destroyed = true; }},
        {"a unit removed, one appended", [](MatchState& s) {
             s.units.erase(s.units.begin() + 1);
             s.units.push_back(army(30, 0, 60000, 20000));
         }},
    };
    // Points at the edge of what the edits change, asked first and last (so
    // their answers are the ones left from the picture before), and a grid
    // of many more than the table holds.
    using Points = std::vector<std::pair<std::int64_t, std::int64_t>>;
    const Points edges = {{36000, 20000}, {56000, 20000}, {60000, 20000}, {66000, 20000}, {20000, 35000},
                         {20000, 9000},  {9000, 20000},  {212000, 30000}, {231000, 30000}};
    Points grid;
    for (std::int64_t x = 0; x <= 240000; x += 6000) {
        for (std::int64_t y = 0; y <= 240000; y += 20000) {
            grid.emplace_back(x, y);
        }
    }
    MatchState state = two_against_two();
    Cache cache;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.edit(state);
        cache.refresh(state);
        const Points* const rounds[] = {&edges, &grid, &edges};
        for (const Points* probes : rounds) {
            for (std::int64_t pid = 0; pid < 4; ++pid) {
                for (const auto& [x, y] : *probes) {
                    ASSERT_EQ(cache.point_visible(pid, x, y), Cache::point_visible_live(state, pid, x, y))
                        << "player " << pid << " at " << x << "," << y;
                }
            }
        }
    }
}

TEST(TickUnitCacheTest, UnitStatsMatchTheFormulasForEveryKind) {
    MatchState state = two_against_two();
    const std::vector<PlayerState::UpgradeTiers> tier_rows = [] {
        std::vector<PlayerState::UpgradeTiers> rows(3);
        rows[1].set("weapon", 1);
        rows[1].set("wings", 2);
        rows[2].set("weapon", 10);
        rows[2].set("armor", 7);
        rows[2].set("helm", 4);
        rows[2].set("wings", 5);
        return rows;
    }();
    for (const PlayerState::UpgradeTiers& tiers : tier_rows) {
        state.players[2].upgrades = tiers;  // an orc: race modifiers differ from the archetype's
        Cache cache;
        cache.refresh(state);
        const UnitModifierValues race = UnitMath::race_modifiers(&state.config, 2);
        const UnitModifierValues grunt = UnitMath::unit_modifiers(&state.config, 2, "grunt_worker");

        const UnitState soldier = army(60, 2, 1000, 1000, "grunt_worker");
        EXPECT_EQ(cache.combat_stats(state, soldier),
                  (SimMatch::UnitCombatStats{UnitMath::damage(tiers, false, grunt), UnitMath::speed_mu(tiers, false, grunt),
                                             UnitMath::attack_cooldown_ticks(tiers, false, grunt),
                                             UnitMath::damage_reduction(tiers, false, grunt)}));
        const UnitState& sup = state.units[6];
        EXPECT_EQ(cache.combat_stats(state, sup),
                  (SimMatch::UnitCombatStats{UnitMath::damage(tiers, true, race), UnitMath::speed_mu(tiers, true, race),
                                             UnitMath::attack_cooldown_ticks(tiers, true, race),
                                             UnitMath::damage_reduction(tiers, true, race)}));
        UnitState trail = hero(61, 2, 1000, 1000);
        trail.hero_id = "trailblazer";
        EXPECT_EQ(cache.combat_stats(state, trail),
                  (SimMatch::UnitCombatStats{UnitMath::hero_damage(tiers, race, "trailblazer"),
                                             UnitMath::hero_speed_mu(tiers, race, "trailblazer"),
                                             UnitMath::hero_attack_cooldown_ticks(tiers, race, "trailblazer"),
                                             UnitMath::hero_damage_reduction(tiers, race, "trailblazer")}));
        EXPECT_EQ(cache.hero_max_hp(state, trail), UnitMath::hero_max_hp(tiers, race, "trailblazer"));
        // A second hero id is its own memo entry.
        EXPECT_EQ(cache.hero_max_hp(state, hero(62, 2, 0, 0)),
                  UnitMath::hero_max_hp(tiers, race, HeroCatalog::DEFAULT_HERO_ID));
    }
}

TEST(TickUnitCacheTest, PlayerStatValuesTakeUpgradesAndRace) {
    MatchState state = two_against_two();
    PlayerState::UpgradeTiers& up = state.players[3].upgrades;
    for (const char* id : {"crit", "stun", "poison", "evasion", "reflect", "pulverize", "shield"}) {
        up.set(id, 2);
    }
    up.set("food_cap", 3);
    up.set("spawn_rate", 1);
    Cache cache;
    cache.refresh(state);
    const UnitModifierValues race = UnitMath::race_modifiers(&state.config, 3);
    struct Row {
        TickStat stat;
        std::int64_t expected;
    };
    const std::vector<Row> rows = {
        {TickStat::SHIELD_BLOCK_PCT, UnitMath::shield_block_pct(up)},
        {TickStat::CRIT_PCT, UnitMath::crit_pct(up, race)},
        {TickStat::CRIT_MULTIPLIER_PCT, UnitMath::crit_multiplier_pct(up)},
        {TickStat::STUN_PCT, UnitMath::stun_pct(up, race)},
        {TickStat::STUN_BONUS_DAMAGE, UnitMath::stun_bonus_damage(up)},
        {TickStat::STUN_DURATION_TICKS, UnitMath::stun_duration_ticks(up)},
        {TickStat::POISON_PCT, UnitMath::poison_pct(up, race)},
        {TickStat::POISON_DAMAGE_PER_TICK, UnitMath::poison_damage_per_tick(up)},
        {TickStat::EVASION_PCT, UnitMath::evasion_pct(up, race)},
        {TickStat::REFLECT_PCT, UnitMath::reflect_pct(up, race)},
        {TickStat::PULVERIZE_PCT, UnitMath::pulverize_pct(up, race)},
        {TickStat::PULVERIZE_DAMAGE, UnitMath::pulverize_damage(up)},
        {TickStat::PULVERIZE_RADIUS_MU, UnitMath::pulverize_radius_mu(up)},
        {TickStat::FOOD_CAP, UnitMath::food_cap(up, race)},
        {TickStat::SPAWN_INTERVAL, UnitMath::spawn_interval_ticks(up, race)},
        {TickStat::SPAWN_COUNT, UnitMath::spawn_count(up, race)},
    };
    ASSERT_EQ(rows.size(), Cache::STAT_COUNT);
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.stat));
        EXPECT_EQ(cache.stat(row.stat, 3), row.expected);
    }
    // Bought tiers move the values off the unbought player's.
    EXPECT_NE(cache.stat(TickStat::CRIT_PCT, 3), cache.stat(TickStat::CRIT_PCT, 2));
    EXPECT_NE(cache.stat(TickStat::FOOD_CAP, 3), cache.stat(TickStat::FOOD_CAP, 2));
}

TEST(TickUnitCacheTest, RefreshingNeverTouchesTheState) {
    const MatchState state = two_against_two();
    const std::string hash = state.state_hash();
    Cache cache;
    cache.refresh(state);
    cache.combat_stats(state, state.units[1]);
    cache.refresh(state);
    EXPECT_EQ(state.state_hash(), hash);
}

// The visible lists, sight and threats of the picture against the direct
// rules over the live state, in states of played matches (free for all and
// teams) and in one whose positions lie far outside any arena.
void expect_picture_matches_direct_rules(const MatchState& state) {
    Cache cache;
    cache.refresh(state);
    // The engine's refresh finds the threats in the pass over the units' sources.
    Cache fused;
    fused.begin(state);
    fused.refresh_player_stats(state);
    fused.collect_unit_sources_and_threats(state);
    for (std::int64_t p = 0; p < static_cast<std::int64_t>(state.players.size()); ++p) {
        SCOPED_TRACE("player " + std::to_string(p));
        std::vector<Index> visible;
        for (const Index index : cache.hostile_structures(p)) {
            const BarricadeState& s = state.barricades[index];
            const bool seen_live = Cache::point_visible_live(state, p, s.x, s.y);
            if (s.hp > 0 && Cache::owner_garage_standing(state, s.player_id) && seen_live) {
                visible.push_back(index);
            }
            bool seen = !seen_live;
            if (cache.structure_seen(state, p, index, seen)) {
                EXPECT_EQ(seen, seen_live) << "structure " << index;
            }
        }
        EXPECT_EQ(list(cache.visible_structures(p)), visible);

        // Probes on and just past both sight radii around every unit and structure.
        std::vector<MuPoint> probes;
        const auto ring = [&probes](std::int64_t x, std::int64_t y, std::int64_t r) {
            for (const std::int64_t d : {r, r + 1}) {
                probes.push_back({x + d, y});
                probes.push_back({x, y - d});
            }
        };
        for (const UnitState& u : state.units) ring(u.x, u.y, Balance::FOG_UNIT_VISION_RADIUS_MU);
        for (const BarricadeState& s : state.barricades) ring(s.x, s.y, Balance::FOG_STRUCTURE_VISION_RADIUS_MU);
        for (const BaseState& b : state.bases) ring(b.x, b.y, Balance::FOG_STRUCTURE_VISION_RADIUS_MU);
        // The garages' own points, twice each: the second answer is the remembered one.
        for (int twice = 0; twice < 2; ++twice) {
            for (const BaseState& b : state.bases) probes.push_back({b.x, b.y});
        }
        probes.push_back({std::int64_t{1} << 31, 20000});  // far beyond every arena, yet squarable
        probes.push_back({20000, -(std::int64_t{1} << 31)});
        for (const MuPoint& q : probes) {
            ASSERT_EQ(cache.point_visible(p, q.x, q.y), Cache::point_visible_live(state, p, q.x, q.y))
                << q.x << "," << q.y;
        }

        std::vector<Index> threats;
        const PlayerState* player = state.get_player(p);
        const BaseState* base = state.get_base(p);
        if (player != nullptr && base != nullptr && player->alive && !base->destroyed) {
            for (std::size_t i = 0; i < state.units.size(); ++i) {
                const UnitState& u = state.units[i];
                if (u.hp > 0 && state.is_hostile(p, u.owner_id) &&
                    FixedMath::dist_sq(u.x, u.y, base->x, base->y) <= Cache::HOME_DEFENSE_RADIUS_SQ) {
                    threats.push_back(static_cast<Index>(i));
                }
            }
        }
        EXPECT_EQ(list(cache.home_defense_threats(p)), threats);
        EXPECT_EQ(list(fused.home_defense_threats(p)), threats);
        EXPECT_EQ(points(fused.unit_sources(p)), points(cache.unit_sources(p)));
        EXPECT_EQ(fused.food_used(p), cache.food_used(p));
    }
}

TEST(TickUnitCacheTest, SightAndThreatsAgreeWithTheDirectRules) {
    struct Case {
        const char* name;
        std::int64_t players;
        std::vector<std::int32_t> teams;  // empty: every player on its own
    };
    const Case cases[] = {
        {"twelve, free for all", 12, {}}, {"four, two teams", 4, {0, 1, 0, 1}}, {"two", 2, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MatchConfig config = MatchConfig::create(c.players, 77, MatchConfig::DIFFICULTY_HARD);
        if (!c.teams.empty()) config.team_assignments = c.teams;
        MatchRunner runner = MatchRunner::create(test::all_bots(config));
        // And one picture kept across the whole match, refreshed every few
        // ticks, answers as a fresh one at each of them.
        Cache warm;
        for (int sample = 0; sample < 8 && !runner.is_over(); ++sample) {
            for (int step = 0; step < 16 && !runner.is_over(); ++step) {
                runner.run(25);
                SCOPED_TRACE("tick " + std::to_string(runner.match().state.tick));
                warm.refresh(runner.match().state);
                expect_same_picture(runner.match().state, warm);
            }
            SCOPED_TRACE("tick " + std::to_string(runner.match().state.tick));
            expect_picture_matches_direct_rules(runner.match().state);
        }
    }

    // Structures exactly on, and one past, a unit's and a structure's sight radius.
    for (const std::int64_t past : {0, 1}) {
        MatchState edge = two_against_two();
        edge.barricades[5].x = 45000 + Balance::FOG_UNIT_VISION_RADIUS_MU + past;  // from player 0's unit 1
        edge.barricades[1].y = edge.barricades[3].y;  // east of player 2's tower, nothing else of its team near
        edge.barricades[1].x = edge.barricades[3].x + Balance::FOG_STRUCTURE_VISION_RADIUS_MU + past;
        expect_picture_matches_direct_rules(edge);
    }

    // Two garages left (each tested in place rather than through cells), with
    // hostile units on and one past the radius of each.
    MatchState two_garages = two_against_two();
    two_garages.bases[1].destroyed = true;
    two_garages.players[3].alive = false;
    two_garages.units[3].y = 34000;  // now exactly 14000 from garage 0
    two_garages.units[0].y = 20000 + SimMatch::HOME_DEFENSE_RADIUS_MU;  // exactly on garage 2's
    two_garages.units[0].x = 220000;
    two_garages.units[1].x = 220000 + SimMatch::HOME_DEFENSE_RADIUS_MU + 1;  // one past it
    two_garages.units[1].y = 20000;
    expect_picture_matches_direct_rules(two_garages);

    // Sources and targets billions of mu out: the picture still answers as the direct rules.
    MatchState far = two_against_two();
    far.units[1].x = std::int64_t{1} << 40;
    far.barricades[5].x = (std::int64_t{1} << 40) + 5000;
    far.barricades[6].y = -(std::int64_t{1} << 31);
    expect_picture_matches_direct_rules(far);
}

// A warm picture's threats through edits that leave the garages where they
// were (six of them, so they are laid out in cells): teams traded, a fallen
// garage whose units stay, an owner outside the table.
TEST(TickUnitCacheTest, WarmThreatsFollowTeamsAndFallenGarages) {
    struct Case {
        const char* name;
        void (*edit)(MatchState&);
    };
    const std::vector<Case> cases = {
        {"units at every garage", [](MatchState&) {}},
        {"teams traded", [](MatchState& s) { s.config.team_assignments = {0, 1, 0, 1, 0, 1}; }},
        {"everyone on one team", [](MatchState& s) { s.config.team_assignments = {0, 0, 0, 0, 0, 0}; }},
        {"teams back", [](MatchState& s) { s.config.team_assignments = {0, 0, 0, 1, 1, 1}; }},
        {"a garage fell, its units stay", [](MatchState& s) {
             s.bases[4].destroyed = true;
             s.players[4].alive = false;
         }},
        {"its player's team traded", [](MatchState& s) { s.config.team_assignments = {0, 0, 0, 1, 0, 1}; }},
        {"a unit of an owner outside the table", [](MatchState& s) { s.units[0].owner_id = 9; }},
    };
    MatchConfig config = MatchConfig::create(6, 4242);
    config.team_assignments = {0, 0, 0, 1, 1, 1};
    MatchState state = SimMatch::create(config)->state;
    // Beside every garage, one unit of each player.
    state.units.clear();
    std::int64_t id = 400;
    for (const BaseState& base : state.bases) {
        for (std::int64_t owner = 0; owner < 6; ++owner) {
            state.units.push_back(army(id++, owner, base.x + 1500 * owner, base.y + 1000));
        }
    }
    Cache warm;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.edit(state);
        warm.refresh(state);
        expect_same_picture(state, warm);
        expect_picture_matches_direct_rules(state);
    }
}

// ---------------------------------------------------------------- the engine

std::shared_ptr<SimMatch> engine_over(const MatchState& state) {
    std::shared_ptr<SimMatch> match = SimMatch::from_state(state);
    EXPECT_NE(match, nullptr);
    return match;
}

TEST(SimMatchCachesTest, RebuiltEveryTickAndHeldBetweenTicks) {
    std::shared_ptr<SimMatch> match = engine_over(two_against_two());
    ASSERT_NE(match, nullptr);
    match->tick();
    EXPECT_EQ(match->_cached_food_used(0), 2);
    const std::int64_t shield_before = match->_cached_stat(TickStat::SHIELD_BLOCK_PCT, 0);

    // Changes between ticks reach the picture only at the next refresh.
    match->state.units.push_back(army(90, 0, 25000, 25000));
    match->state.players[0].upgrades.set("shield", 3);
    EXPECT_EQ(match->_cached_food_used(0), 2);
    EXPECT_EQ(match->_cached_stat(TickStat::SHIELD_BLOCK_PCT, 0), shield_before);

    match->tick();
    EXPECT_EQ(match->_cached_food_used(0), 3);
    EXPECT_EQ(match->_cached_stat(TickStat::SHIELD_BLOCK_PCT, 0),
              UnitMath::shield_block_pct(match->state.players[0].upgrades));
    EXPECT_NE(match->_cached_stat(TickStat::SHIELD_BLOCK_PCT, 0), shield_before);
    const UnitState probe = army(91, 0, 0, 0);
    EXPECT_EQ(match->_shield_block_pct_for_unit(&probe), match->_cached_stat(TickStat::SHIELD_BLOCK_PCT, 0));
    const UnitState sup = super_unit(92, 0, 0, 0);
    EXPECT_EQ(match->_shield_block_pct_for_unit(&sup), 0);

    // The spawn cycle counts what it spawns into the picture.
    match->_add_cached_food_used(0);
    EXPECT_EQ(match->_cached_food_used(0), 4);
    match->_add_cached_food_used(9);  // outside the picture: nothing to count into
    EXPECT_EQ(match->_cached_food_used(9), 0);
}

TEST(SimMatchCachesTest, AFourBarricadeBaseStaysProtectedForTheWholeTick) {
    MatchState state = two_against_two();
    state.barricades.push_back(structure(10, 0, 1, false, 21000, 25000));
    state.barricades.push_back(structure(11, 0, 2, false, 22000, 25000));
    state.barricades.push_back(structure(12, 0, 3, false, 23000, 25000));
    std::shared_ptr<SimMatch> match = engine_over(state);
    ASSERT_NE(match, nullptr);
    match->tick();
    ASSERT_TRUE(match->_cached_base_protected(0));
    EXPECT_EQ(match->_cached_barricade_count(0), 4);
    // A barricade falling after the refresh does not lift the protection until the next one.
    match->state.barricades[1].hp = 0;
    EXPECT_TRUE(match->_cached_base_protected(0));
    EXPECT_EQ(match->_cached_barricade_count(0), 4);
    EXPECT_FALSE(match->_cached_base_protected(1));
}

TEST(SimMatchCachesTest, PlayersOutsideThePictureAreComputedFromTheState) {
    MatchState state = two_against_two();
    state.barricades.push_back(structure(10, 0, 1, false, 21000, 25000));
    state.barricades.push_back(structure(11, 0, 2, false, 22000, 25000));
    state.barricades.push_back(structure(12, 0, 3, false, 23000, 25000, 0));  // destroyed, still a record
    std::shared_ptr<SimMatch> match = engine_over(state);
    ASSERT_NE(match, nullptr);

    // Before the first tick nobody is in the picture.
    EXPECT_EQ(match->_cached_stat(TickStat::FOOD_CAP, 0), 0);
    EXPECT_EQ(match->_cached_food_used(0), 2);
    EXPECT_EQ(match->_cached_barricade_count(0), 3);
    EXPECT_TRUE(match->_cached_base_protected(0));  // the state's rule counts every record
    EXPECT_EQ(list(match->_cached_barricades_for_player(0)), (std::vector<Index>{1, 7, 8, 9}));
    // Hostile in plain list order here, not owner by owner.
    EXPECT_EQ(list(match->_cached_enemy_barricades_for_player(0)), (std::vector<Index>{0, 2, 3, 4, 5}));
    EXPECT_EQ(list(match->_cached_visible_enemy_barricades_for_player(0)), (std::vector<Index>{0, 3, 5}));
    EXPECT_TRUE(match->_cached_home_defense_threats_for_player(0).empty());
    EXPECT_EQ(list(match->_cached_allied_player_ids(2)), (std::vector<Index>{2, 3}));
    EXPECT_TRUE(match->_cached_unit_vision_sources(0).empty());
    EXPECT_TRUE(match->_point_visible_to_player(0, 56500, 20000));
    EXPECT_FALSE(match->_point_visible_to_player(0, 56501, 20000));
    const UnitState& recruit = match->state.units[1];
    const SimMatch::UnitCombatStats direct = match->_combat_stats_for_unit(recruit);
    EXPECT_EQ(direct, (SimMatch::UnitCombatStats{5, 340, 10, 1}));

    match->tick();
    // In the picture now: live barricades only, and the same unit stats.
    EXPECT_FALSE(match->_cached_base_protected(0));
    EXPECT_EQ(match->_cached_stat(TickStat::FOOD_CAP, 0),
              UnitMath::food_cap(match->state.players[0].upgrades, UnitMath::race_modifiers(&match->state.config, 0)));
    EXPECT_EQ(match->_combat_stats_for_unit(recruit), direct);
    EXPECT_EQ(match->_damage_for_unit(recruit), 5);
    EXPECT_EQ(match->_attack_cooldown_for_unit(recruit), 10);
    EXPECT_EQ(match->_damage_reduction_for_unit(recruit), 1);

    // Ids the picture does not hold.
    for (const std::int64_t pid : {std::int64_t{-1}, std::int64_t{9}}) {
        SCOPED_TRACE(pid);
        EXPECT_EQ(match->_cached_stat(TickStat::SPAWN_COUNT, pid), 0);
        EXPECT_EQ(match->_cached_food_used(pid), 0);
        EXPECT_FALSE(match->_cached_base_protected(pid));
        EXPECT_TRUE(match->_cached_barricades_for_player(pid).empty());
        EXPECT_TRUE(match->_cached_home_defense_threats_for_player(pid).empty());
        EXPECT_TRUE(match->_cached_allied_player_ids(pid).empty());
        const UnitState stray = army(95, pid, 0, 0);
        EXPECT_EQ(match->_combat_stats_for_unit(stray), (SimMatch::UnitCombatStats{1, 1, 10, 0}));
        EXPECT_EQ(match->_hero_max_hp_for_unit(stray), 1);
        EXPECT_EQ(match->_shield_block_pct_for_unit(&stray), 0);
    }
    // An owner without a team entry is hostile to everyone with one.
    EXPECT_EQ(list(match->_cached_enemy_barricades_for_player(9)).size(), match->state.barricades.size());
    EXPECT_EQ(match->_shield_block_pct_for_unit(nullptr), 0);
}

TEST(SimMatchCachesTest, ListsNeverPointPastTheStateAfterRemovals) {
    std::shared_ptr<SimMatch> match = engine_over(two_against_two());
    ASSERT_NE(match, nullptr);
    match->tick();
    // Records removed after the picture was taken: the lists are computed
    // afresh rather than handing out indices of records that moved or left.
    match->state.barricades.erase(match->state.barricades.begin());
    match->state.units.erase(match->state.units.begin(), match->state.units.begin() + 3);
    for (std::int64_t pid = 0; pid < 4; ++pid) {
        SCOPED_TRACE(pid);
        for (const Index index : match->_cached_barricades_for_player(pid)) {
            ASSERT_LT(index, match->state.barricades.size());
            EXPECT_EQ(match->state.barricades[index].player_id, pid);
        }
        for (const Index index : match->_cached_visible_enemy_barricades_for_player(pid)) {
            ASSERT_LT(index, match->state.barricades.size());
        }
        for (const Index index : match->_cached_home_defense_threats_for_player(pid)) {
            ASSERT_LT(index, match->state.units.size());
        }
    }
    // Computed afresh: every standing hostile structure of the list as it is now.
    std::vector<Index> expected;
    for (Index i = 0; i < match->state.barricades.size(); ++i) {
        const BarricadeState& b = match->state.barricades[i];
        if (b.hp > 0 && match->state.is_hostile(0, b.player_id)) expected.push_back(i);
    }
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(list(match->_cached_enemy_barricades_for_player(0)), expected);
}

// Whether the picture's index lists still describe the state's lists, after
// each kind of change a tick or a caller can make once the picture is taken.
TEST(TickUnitCacheTest, IndexListsAreCurrentOnlyForTheListsTheyWereTakenFrom) {
    struct Case {
        const char* name;
        void (*edit)(MatchState& state, Cache& cache);
        bool structures_current;
        bool units_current;
    };
    const std::vector<Case> cases{
        {"unchanged", [](MatchState&, Cache&) {}, true, true},
        {"a unit appended", [](MatchState& s, Cache&) { s.units.push_back(army(50, 0, 30000, 30000)); }, true, true},
        {"a unit removed", [](MatchState& s, Cache&) { s.units.pop_back(); }, true, false},
        {"the unit lists forgotten", [](MatchState&, Cache& c) { c.forget_unit_lists(); }, true, false},
        {"no unit left", [](MatchState& s, Cache&) { s.units.clear(); }, true, false},
        {"a structure appended",
         [](MatchState& s, Cache&) { s.barricades.push_back(structure(60, 0, 2, false, 21000, 21000)); }, false, true},
        {"a structure removed", [](MatchState& s, Cache&) { s.barricades.pop_back(); }, false, true},
        {"one structure replaced by another",
         [](MatchState& s, Cache&) {
             s.barricades.pop_back();
             s.barricades.push_back(structure(61, 1, 1, false, 20000, 216000));
         },
         true, true},
        {"the structures moved to new storage, same length",
         [](MatchState& s, Cache&) {
             std::vector<BarricadeState> moved;
             moved.reserve(s.barricades.capacity() + 8);
             moved.assign(s.barricades.begin(), s.barricades.end());
             s.barricades.swap(moved);
         },
         false, true},
        {"the next tick", [](MatchState& s, Cache&) { s.tick += 1; }, false, false},
    };
    for (const Case& c : cases) {
        MatchState state = two_against_two();
        state.barricades.reserve(state.barricades.size() + 4);  // an append keeps the storage
        Cache cache;
        cache.refresh(state);
        c.edit(state, cache);
        EXPECT_EQ(cache.structure_lists_current(state), c.structures_current) << c.name;
        EXPECT_EQ(cache.unit_lists_current(state), c.units_current) << c.name;
    }
}

TEST(SimMatchCachesTest, HeroAndSuperAccessors) {
    std::shared_ptr<SimMatch> match = engine_over(two_against_two());
    ASSERT_NE(match, nullptr);
    const UnitState h = hero(70, 2, 0, 0);
    const UnitState s = super_unit(71, 2, 0, 0);
    const UnitState a = army(72, 2, 0, 0, "grunt_worker");
    const std::int64_t hp_before = match->_hero_max_hp_for_unit(h);
    match->tick();
    EXPECT_EQ(match->_hero_max_hp_for_unit(h), hp_before);
    EXPECT_EQ(match->_attack_range_for_unit(h), Balance::HERO_ATTACK_RANGE_MU);
    EXPECT_EQ(match->_attack_range_for_unit(a), UnitMath::attack_range_mu(&match->state.config, 2, "grunt_worker"));
    EXPECT_EQ(match->_modifiers_for_unit(h), UnitMath::race_modifiers(&match->state.config, 2));
    EXPECT_EQ(match->_modifiers_for_unit(s), UnitMath::race_modifiers(&match->state.config, 2));
    EXPECT_EQ(match->_modifiers_for_unit(a), UnitMath::unit_modifiers(&match->state.config, 2, "grunt_worker"));
}

TEST(SimMatchCachesTest, ARestoredEngineContinuesLikeTheOneThatStoredIt) {
    std::shared_ptr<SimMatch> original = engine_over(two_against_two());
    ASSERT_NE(original, nullptr);
    original->tick();
    std::optional<MatchState> stored = MatchState::from_dict(original->state.to_dict());
    ASSERT_TRUE(stored.has_value());
    std::shared_ptr<SimMatch> restored = engine_over(*stored);
    ASSERT_NE(restored, nullptr);
    for (int i = 0; i < 3; ++i) {
        original->tick();
        restored->tick();
        ASSERT_EQ(original->state.state_hash(), restored->state.state_hash());
        for (std::int64_t pid = 0; pid < 4; ++pid) {
            EXPECT_EQ(original->_cached_food_used(pid), restored->_cached_food_used(pid));
            EXPECT_EQ(original->_cached_stat(TickStat::FOOD_CAP, pid), restored->_cached_stat(TickStat::FOOD_CAP, pid));
            EXPECT_EQ(list(original->_cached_visible_enemy_barricades_for_player(pid)),
                      list(restored->_cached_visible_enemy_barricades_for_player(pid)));
        }
    }
}

// A crowded field (many units per player, dying by the dozen each tick, so
// the unit slots are moved down the list and most sight questions are asked
// again) hashes at every tick as an engine restored from its state every
// few ticks, whose picture starts cold each time.
TEST(SimMatchCachesTest, ACrowdedFieldHashesAsAnEngineRestoredEveryFewTicks) {
    MatchState field = test::crowded_field(40, 20, false);
    // The field as it is once stored (a hand-placed unit takes its stored form's defaults).
    std::optional<MatchState> placed = MatchState::from_dict(field.to_dict());
    ASSERT_TRUE(placed.has_value());
    std::shared_ptr<SimMatch> warm = engine_over(*placed);
    std::shared_ptr<SimMatch> cold = engine_over(*placed);
    ASSERT_NE(warm, nullptr);
    ASSERT_NE(cold, nullptr);
    const std::size_t units_at_start = warm->state.units.size();
    for (int tick = 0; tick < 60; ++tick) {
        if (tick % 3 == 0) {
            std::optional<MatchState> stored = MatchState::from_dict(cold->state.to_dict());
            ASSERT_TRUE(stored.has_value());
            cold = engine_over(*stored);
            ASSERT_NE(cold, nullptr);
        }
        warm->tick();
        cold->tick();
        ASSERT_EQ(warm->state.state_hash(), cold->state.state_hash()) << "tick " << warm->state.tick;
    }
    EXPECT_LT(warm->state.units.size() + 40, units_at_start);  // the field did thin out
}

TEST(SimMatchCachesTest, ProfiledRefreshRecordsItsFivePhases) {
    std::shared_ptr<SimMatch> match = engine_over(two_against_two());
    ASSERT_NE(match, nullptr);
    match->performance_profiling_enabled = true;
    match->tick();
    const Json phases = match->performance_report()["phases"];
    for (const char* name :
         {"stats_player_values", "stats_unit_sources", "stats_structure_sources", "stats_visibility", "stats_home_defense"}) {
        EXPECT_TRUE(phases.contains(name)) << name;
    }
}

TEST(SimMatchCachesTest, ACopiedEngineStartsWithAnEmptyPicture) {
    std::shared_ptr<SimMatch> match = engine_over(two_against_two());
    ASSERT_NE(match, nullptr);
    match->tick();
    SimMatch copy = *match;
    EXPECT_EQ(copy._cached_stat(TickStat::FOOD_CAP, 0), 0);
    copy.tick();
    EXPECT_EQ(copy._cached_stat(TickStat::FOOD_CAP, 0), match->_cached_stat(TickStat::FOOD_CAP, 0));
}


// An index whose visibility masks and threat pairs are scripted; its other
// answers are never asked for by the refresh.
struct PictureScript {
    std::vector<std::uint8_t> mask;  // every hostile list gets this mask
    std::vector<std::int32_t> threat_pairs;
};

class ScriptedPictureIndex final : public test::SilentSpatialIndex {
public:
    explicit ScriptedPictureIndex(std::shared_ptr<PictureScript> script) : _script(std::move(script)) {}
    void visibility_mask(Ints, Ints, Ints, Ints, std::int64_t, Ints, Ints, std::int64_t,
                         std::vector<std::uint8_t>& out) override {
        out = _script->mask;
    }
    void home_defense_threat_pairs(Ints, Ints, Flags, Ints, Ints, Ints, Ints, Flags, std::int64_t,
                                   std::vector<std::int32_t>& out) override {
        out = _script->threat_pairs;
    }

private:
    std::shared_ptr<PictureScript> _script;
};

TEST(SimMatchCachesTest, ANativeIndexAnswersVisibilityAndThreatsUnlessItsAnswerIsMisshapen) {
    // Player 0's hostile list is [0, 3, 4, 2, 5] (players 2 then 3); by its
    // own sight the team sees [0, 3, 5], and its one threat is unit 2.
    const std::vector<Index> built_in_visible{0, 3, 5};
    const std::vector<Index> built_in_threats{2};
    struct Case {
        const char* name;
        std::vector<std::uint8_t> mask;
        std::vector<std::int32_t> pairs;
        std::vector<Index> visible;
        std::vector<Index> threats;
    };
    const Case cases[] = {
        // All seen: the destroyed structure 4 still drops out. Pairs name
        // player 0's threats; those of unknown players or units are passed over.
        {"index answers", {1, 1, 1, 1, 1}, {0, 3, 0, 1, 7, 0, 0, 99, -1, 2}, {0, 3, 2, 5}, {3, 1}},
        {"nothing seen, no threats", {0, 0, 0, 0, 0}, {}, {}, {}},
        {"misshapen answers", {1, 1, 1, 1}, {0, 3, 0}, built_in_visible, built_in_threats},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto script = std::make_shared<PictureScript>();
        script->mask = c.mask;
        script->threat_pairs = c.pairs;
        NativeSpatialIndexRegistry::register_class(NativeSpatialIndex::CLASS_NAME,
                                                   [script] { return std::make_unique<ScriptedPictureIndex>(script); });
        std::shared_ptr<SimMatch> match = engine_over(two_against_two());
        ASSERT_NE(match, nullptr);
        ASSERT_FALSE(match->_uses_legacy_roster_rng_contract());
        CachesTestAccess::refresh(*match);
        EXPECT_EQ(list(match->_cached_enemy_barricades_for_player(0)), (std::vector<Index>{0, 3, 4, 2, 5}));
        EXPECT_EQ(list(match->_cached_visible_enemy_barricades_for_player(0)), c.visible);
        EXPECT_EQ(list(match->_cached_home_defense_threats_for_player(0)), c.threats);
        NativeSpatialIndexRegistry::unregister_class(NativeSpatialIndex::CLASS_NAME);
    }
}

}  // namespace
}  // namespace qv
