/*
 * Tests how a match orders unit turns, steps unit statuses, freezes positions for a tick, breaks
 * target ties and averages hero formations. Matches start from a builder that empties the unit
 * list and selects either the legacy or the fair contract; tests then write straight into the
 * match state and call single engine steps instead of a whole tick. Expected answers are golden
 * numbers, hand-traced lists, slow reference functions that restate a rule, or a second engine
 * with nothing kept from earlier calls. Position, grid and formation checks must run the
 * preparation first, because those lookups answer from what it stored, and several tests change
 * the units afterwards to show which data was frozen.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "sim/content/hero_catalog.hpp"
#include "sim/match.hpp"
#include "sim/match_config.hpp"
#include "sim/native_spatial_index.hpp"
#include "sim/variation_keys.hpp"
#include "tests/sim/silent_spatial_index.hpp"

namespace qv {

// Prepares positions without the rest of a tick, which would move the units.
class PositionsTestAccess {
public:
    static void prepare(SimMatch& match) { match._prepare_tick_unit_positions(); }
};

namespace {

using Point = std::pair<std::int64_t, std::int64_t>;
using Outcome = SimMatch::UnitStatusOutcome;
// Cell side used by the reference search below, in the same units as unit positions. Cells are
// counted with a rounding-down division, so x = 7999 lies in cell 0, x = 8000 in cell 1 and x = -1
// in cell -1.
constexpr std::int64_t CELL = 8000;

// A match with no units, under the chosen contract.
std::shared_ptr<SimMatch> make_match(std::int64_t players, bool legacy) {
    // The seed is fixed at 12345 because the golden start owners and the hand-written turn orders
    // below depend on it.
    MatchConfig config = MatchConfig::create(players, 12345);
    // The contract follows from the hero assignments: giving the legacy hero to each player
    // selects the old rules, and leaving the config as created selects the fair ones.
    if (legacy) {
        config.hero_assignments.assign(static_cast<std::size_t>(players), std::string(HeroCatalog::LEGACY_HERO_ID));
    }
    std::shared_ptr<SimMatch> match = SimMatch::create(config);
    // Tests address units by list index, so the list has to start out empty.
    match->state.units.clear();
    // Guards the assumption every caller makes. If the hero assignments stopped selecting the
    // contract, the tests would otherwise run both halves of their loops under one set of rules.
    EXPECT_EQ(match->_uses_legacy_roster_rng_contract(), legacy);
    return match;
}

// Fields not set here keep the defaults of UnitState, and tests count on them: the unit is alive
// with base hit points, has no stun, poison or cooldown, and is neither a hero nor a super.
UnitState make_unit(std::int64_t id, std::int64_t owner, std::int64_t x = 0, std::int64_t y = 0) {
    UnitState unit;
    unit.id = id;
    unit.owner_id = owner;
    unit.x = x;
    unit.y = y;
    return unit;
}

// Turns an order of list indices into unit ids, so that expectations stay readable. The indices
// must belong to the list as it stands now; editing the units between the query and this call
// would pair them with the wrong ids.
std::vector<std::int64_t> ids_in(const SimMatch& match, std::span<const std::uint32_t> order) {
    std::vector<std::int64_t> ids;
    for (std::uint32_t index : order) ids.push_back(match.state.units[index].id);
    return ids;
}

// Division that rounds down, for a positive divisor. C++ truncates toward zero, which would put
// both sides of the axis in cell 0: -1 / 8000 gives 0 with remainder -1, and the correction makes
// it -1. An exact multiple such as -8000 has no remainder and stays at -1.
std::int64_t floor_div(std::int64_t v, std::int64_t d) {
    std::int64_t q = v / d;
    if (v % d != 0 && v < 0) --q;
    return q;
}

// ---------------------------------------------------------------- initiative

TEST(MatchPositionsTest, StartOwnerIsFixedPerSeedAndTick) {
    // Golden values of the start-owner mixer: every replay's acting order
    // follows them, so a change here must be deliberate.
    const std::shared_ptr<SimMatch> fair = make_match(3, false);
    // One seed and owner count, with the expected start owner for tick t at by_tick[t]. One owner,
    // and also zero owners, must give 0 instead of failing on the remainder.
    struct Case {
        std::int64_t seed;
        std::int64_t owners;
        std::vector<std::int64_t> by_tick;
    };
    const Case cases[] = {
        {12345, 3, {0, 2, 0, 0, 2, 2, 2, 2}},
        {12345, 12, {6, 8, 3, 6, 8, 5, 5, 5}},
        {-7, 5, {1, 2, 0, 4, 4, 4}},  // only the low 32 bits of the seed enter
        {12345, 1, {0, 0, 0}},
        {12345, 0, {0, 0}},
    };
    for (const Case& c : cases) {
        // The seed is written into the live config, not passed to a new match, so this also relies
        // on the mixer reading seed and tick afresh at each call.
        fair->state.config.rng_seed = c.seed;
        for (std::size_t t = 0; t < c.by_tick.size(); ++t) {
            fair->state.tick = static_cast<std::int64_t>(t);
            EXPECT_EQ(fair->_current_initiative_start_owner(c.owners), c.by_tick[t])
                << "seed " << c.seed << " owners " << c.owners << " tick " << t;
        }
    }
    // Past 31 bits of owners the mixed value itself is the answer; every count
    // takes its remainder, whatever width the division is done in.
    fair->state.config.rng_seed = 987654321;
    for (std::int64_t t = 0; t < 16; ++t) {
        fair->state.tick = t;
        // An owner count of 2^40 is larger than any mixed value, so the remainder leaves the value
        // untouched and exposes it. The two assertions below pin its range to 0 up to 2^31 - 1.
        const std::int64_t mixed = fair->_current_initiative_start_owner(std::int64_t{1} << 40);
        ASSERT_GE(mixed, 0);
        ASSERT_LT(mixed, std::int64_t{1} << 31);
        // The last three counts do not fit a signed 32-bit integer. If the divisor were cut to 32
        // bits, 2^32 + 7 would turn into 7 and give a different remainder, while the right answer
        // is the mixed value itself.
        for (const std::int64_t owners : {std::int64_t{2}, std::int64_t{7}, std::int64_t{12}, std::int64_t{65},
                                          (std::int64_t{1} << 31) + 3, (std::int64_t{1} << 32) - 1,
                                          (std::int64_t{1} << 32) + 7}) {
            EXPECT_EQ(fair->_current_initiative_start_owner(owners), mixed % owners) << "owners " << owners;
        }
    }
    // The legacy contract has no rotating start: owner 0 begins in all twenty ticks tried.
    const std::shared_ptr<SimMatch> legacy = make_match(3, true);
    for (std::int64_t t = 0; t < 20; ++t) {
        legacy->state.tick = t;
        EXPECT_EQ(legacy->_current_initiative_start_owner(3), 0);
    }
}

TEST(MatchPositionsTest, InitiativeRotatesOverOwnersWithUnownedLast) {
    for (const bool legacy : {false, true}) {
        const std::shared_ptr<SimMatch> match = make_match(3, legacy);
        // a = owner 0, b = owner 1, c = owner 2, z = no such owner; list order interleaved.
        match->state.units = {make_unit(10, 0), make_unit(20, 1), make_unit(11, 0), make_unit(30, 2),
                              make_unit(99, 7), make_unit(31, 2), make_unit(32, 2), make_unit(98, -1)};
        // The unit at index 2 has id 11, and the expected orders below still contain it. Dropping
        // dead units here would shift the turns of the living ones behind it.
        match->state.units[2].hp = 0;  // dead units keep their turn slot
        match->state.barricades.clear();
        // Structures have their own owner pattern, including owner 7, who is not a player. Their
        // expected results are list indices, not ids, though here the two agree because the id is
        // the list size before the push.
        for (const std::int64_t owner : {0, 1, 0, 2, 7, 2, 2}) {
            BarricadeState structure;
            structure.id = static_cast<std::int64_t>(match->state.barricades.size());
            structure.player_id = owner;
            match->state.barricades.push_back(structure);
        }
        // The legacy contract applies no rotation, so both orders equal the list order, with the
        // unowned entries left where they stand.
        if (legacy) {
            EXPECT_EQ(ids_in(*match, match->_units_in_current_initiative_order()),
                      (std::vector<std::int64_t>{10, 20, 11, 30, 99, 31, 32, 98}));
            const auto structures = match->_barricades_in_current_initiative_order();
            EXPECT_EQ(std::vector<std::uint32_t>(structures.begin(), structures.end()),
                      (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5, 6}));
            continue;
        }
        // Seed 12345 starts at owner 0 in tick 0 and owner 2 in tick 1 (golden values above).
        match->state.tick = 1;
        // Checking the start owners first makes a changed mixer fail here with a clear message,
        // not as a puzzling difference in the orders below.
        ASSERT_EQ(match->_current_initiative_start_owner(3), 2);
        match->state.tick = 0;
        ASSERT_EQ(match->_current_initiative_start_owner(3), 0);
        // Owner 0 has 10 and 11, owner 1 has 20, owner 2 has 30, 31 and 32. From owner 0 the
        // rounds are 10 20 30, then 11 31, then 32; an owner who has run out is skipped. Units 99
        // and 98 follow in list order.
        EXPECT_EQ(ids_in(*match, match->_units_in_current_initiative_order()),
                  (std::vector<std::int64_t>{10, 20, 30, 11, 31, 32, 99, 98}));
        match->state.tick = 1;  // start owner 2
        EXPECT_EQ(ids_in(*match, match->_units_in_current_initiative_order()),
                  (std::vector<std::int64_t>{30, 10, 20, 31, 11, 32, 99, 98}));
        // From start owner 2 the first round takes structures 3, 0 and 1, the second 5 and 2, the
        // third 6. Structure 4 belongs to no listed player and comes last.
        const auto structures = match->_barricades_in_current_initiative_order();
        EXPECT_EQ(std::vector<std::uint32_t>(structures.begin(), structures.end()),
                  (std::vector<std::uint32_t>{3, 0, 1, 5, 2, 6, 4}));

        // The example with start owner 1: find a tick that starts there.
        std::int64_t tick = 0;
        while (match->_current_initiative_start_owner(3) != 1) match->state.tick = ++tick;
        // The search above runs past tick 7, since the golden values for this seed hold no start
        // owner 1 in the first eight ticks. The mixer thus decides which tick is used, and the
        // expected order needs only the start owner.
        match->state.units = {make_unit(1, 0), make_unit(2, 0), make_unit(3, 1), make_unit(4, 2),
                              make_unit(5, 2), make_unit(6, 2), make_unit(7, 9)};
        // a0 a1 b0 c0 c1 c2 z -> b0, c0, a0, c1, a1, c2, z
        EXPECT_EQ(ids_in(*match, match->_units_in_current_initiative_order()),
                  (std::vector<std::int64_t>{3, 4, 1, 5, 2, 6, 7}));

        // Fewer units than owners (a late game, or none at all) still orders safely.
        match->state.units = {make_unit(8, 2)};
        // Owners 0 and 1 have nothing to contribute, so the first round has to pass over them and
        // still reach unit 8.
        EXPECT_EQ(ids_in(*match, match->_units_in_current_initiative_order()), (std::vector<std::int64_t>{8}));
        match->state.units.clear();
        EXPECT_TRUE(match->_units_in_current_initiative_order().empty());
    }
}

// ---------------------------------------------------------------- statuses

// The order by its definition: rounds over the owners from the start owner
// (each round takes the next unit of every owner that has one left), then
// the units of no listed owner, each group in list order.
std::vector<std::int64_t> initiative_by_definition(const SimMatch& match, std::int64_t owners, std::int64_t start) {
    // One queue per owner keeps list order within the owner. The function needs a start between 0
    // and owners - 1, because it is used directly to pick a queue.
    std::vector<std::vector<std::int64_t>> by_owner(static_cast<std::size_t>(owners));
    std::vector<std::int64_t> unowned;
    for (const UnitState& unit : match.state.units) {
        if (unit.owner_id >= 0 && unit.owner_id < owners) {
            by_owner[static_cast<std::size_t>(unit.owner_id)].push_back(unit.id);
        } else {
            unowned.push_back(unit.id);
        }
    }
    std::vector<std::int64_t> order;
    // The loop ends once the owned units are all placed. As long as some are left, the current
    // round places at least one, so it cannot run forever; with no owned units it does not run at
    // all.
    for (std::size_t round = 0; order.size() + unowned.size() < match.state.units.size(); ++round) {
        for (std::int64_t k = 0; k < owners; ++k) {
            // The remainder wraps the round past the last owner: with 3 owners and start 2, the
            // visits go 2, 0, 1.
            const auto& units = by_owner[static_cast<std::size_t>((start + k) % owners)];
            if (round < units.size()) order.push_back(units[round]);
        }
    }
    order.insert(order.end(), unowned.begin(), unowned.end());
    return order;
}

TEST(MatchPositionsTest, InitiativeFollowsItsDefinitionForUnevenOwnersAndManyPlayers) {
    // Player lists longer than any real match take the general path of the order.
    for (const std::size_t players : {std::size_t{2}, std::size_t{12}, std::size_t{64}, std::size_t{70}}) {
        // The match is created for two players and its player list then padded with copies of the
        // last one. The order takes its owner count from that list, so long lists can be tried
        // without setting up a match of that size.
        const std::shared_ptr<SimMatch> match = make_match(2, false);
        while (match->state.players.size() < players) {
            match->state.players.push_back(match->state.players.back());
        }
        // Seeding with the player count gives each list size its own unit mix and makes a failure
        // repeat exactly.
        std::mt19937 rng(static_cast<std::uint32_t>(players));
        for (int tick = 0; tick < 6; ++tick) {
            match->state.tick = tick;
            match->state.units.clear();
            // Tick 0 uses an empty unit list on purpose; the later ticks draw between 0 and 299
            // units.
            const int count = tick == 0 ? 0 : static_cast<int>(rng() % 300);
            for (int i = 0; i < count; ++i) {
                // Owners skewed toward a few, some past the list or negative.
                const std::int64_t owner = static_cast<std::int64_t>(rng() % (players + 3)) % (i % 3 == 0 ? 3 : 100) - 1;
                // With 2 players the first remainder gives 0 to 4, so owners run from -1 to 3, and
                // for each third unit from -1 to 1. Both -1 and values from 2 up count as unowned.
                match->state.units.push_back(make_unit(i + 1, owner));
            }
            const auto owners = static_cast<std::int64_t>(players);
            // The start owner is taken from the engine, so this test judges the order alone; the
            // golden test covers the start owner itself.
            const std::int64_t start = match->_current_initiative_start_owner(owners);
            EXPECT_EQ(ids_in(*match, match->_units_in_current_initiative_order()),
                      initiative_by_definition(*match, owners, start))
                << players << " players, tick " << tick;
        }
    }
}

// The owner groups of one tick are kept for the next while every entry names
// the same owner; each edit below must be seen, and every answer must be the
// definition's (what an engine asked for the first time gives).
TEST(MatchPositionsTest, KeptInitiativeGroupsFollowEveryChangeOfTheList) {
    // A named change to the match state. Edits add up: each one works on what the previous edits
    // left behind, so their order in the list matters.
    struct Edit {
        const char* name;
        void (*apply)(MatchState& state);
    };
    const std::vector<Edit> edits{
        {"unchanged", [](MatchState&) {}},
        {"one owner changed, same count", [](MatchState& s) { s.units[3].owner_id = s.units[3].owner_id == 0 ? 1 : 0; }},
        {"an owner moved off the list", [](MatchState& s) { s.units[0].owner_id = 7; }},
        {"an owner moved back", [](MatchState& s) { s.units[0].owner_id = 1; }},
        {"ids changed, owners not", [](MatchState& s) { for (UnitState& u : s.units) u.id += 100; }},
        {"two entries of different owners swapped",
         [](MatchState& s) {
             // Looks for the first entry whose owner differs from entry 0, since swapping two
             // units of one owner would leave the owner list unchanged. At this point entries 0
             // and 1 both belong to owner 1 and entry 2 to owner 0, so entries 0 and 2 change
             // places.
             for (std::size_t i = 1; i < s.units.size(); ++i) {
                 if (s.units[i].owner_id != s.units[0].owner_id) {
                     std::swap(s.units[0], s.units[i]);
                     return;
                 }
             }
         }},
        {"a unit added", [](MatchState& s) { s.units.push_back(make_unit(900, 0)); }},
        {"a unit removed", [](MatchState& s) { s.units.erase(s.units.begin() + 2); }},
        {"a player added", [](MatchState& s) { s.players.push_back(s.players.back()); }},
        {"every unit removed", [](MatchState& s) { s.units.clear(); }},
        {"units again", [](MatchState& s) { for (int i = 0; i < 5; ++i) s.units.push_back(make_unit(950 + i, i % 3)); }},
    };
    const std::shared_ptr<SimMatch> match = make_match(2, false);
    for (int i = 0; i < 9; ++i) {
        // The units at indices 3 and 7 get owner -1, so unowned entries sit between owned ones
        // from the start. The others alternate between owners 0 and 1.
        match->state.units.push_back(make_unit(i + 1, i % 4 == 3 ? -1 : i % 2));
    }
    std::int64_t tick = 0;
    for (const Edit& edit : edits) {
        edit.apply(match->state);
        // Two ticks each, so that both start owners meet the kept groups.
        for (int repeat = 0; repeat < 2; ++repeat) {
            match->state.tick = ++tick;
            // Read again after the edit, because one of the edits adds a player. The groups have
            // to be rebuilt for three owners then, although no unit changed.
            const auto owners = static_cast<std::int64_t>(match->state.players.size());
            const std::int64_t start = match->_current_initiative_start_owner(owners);
            // The structures' order shares nothing with the units': asked in between.
            static_cast<void>(match->_barricades_in_current_initiative_order());
            EXPECT_EQ(ids_in(*match, match->_units_in_current_initiative_order()),
                      initiative_by_definition(*match, owners, start))
                << edit.name << ", tick " << tick;
        }
    }
}

TEST(MatchPositionsTest, PoisonDosesAtTwentyTenAndZeroCreditingItsSource) {
    for (const bool legacy : {false, true}) {
        const std::shared_ptr<SimMatch> match = make_match(2, legacy);
        // The negative dose checks that damage is floored at zero: poison of -3 must not heal.
        for (const std::int64_t dose : {7, -3}) {
            UnitState unit = make_unit(5, 0);
            unit.hp = 100;
            unit.poison_ticks = 30;
            unit.poison_damage_per_tick = dose;
            unit.poison_source_pid = 1;
            unit.poison_source_unit_id = 42;
            // With dose 7 the unit goes from 100 to 93, 86 and 79 at steps 10, 20 and 30; with
            // dose -3 it stays at 100.
            const std::int64_t taken = std::max<std::int64_t>(0, dose);
            std::vector<int> credited_at;
            for (int step = 1; step <= 35; ++step) {
                // Wiping the hit marks before the step shows which step wrote them. Without this
                // the marks from step 10 would still be there at step 11 and count as another
                // credit.
                unit.last_hit_by_pid = -1;
                unit.last_hit_by_unit_id = -1;
                ASSERT_EQ(match->_step_unit_status(unit), Outcome::ACTS);
                if (unit.last_hit_by_pid == 1 && unit.last_hit_by_unit_id == 42) credited_at.push_back(step);
                // Five steps run after the poison has ended, so the count is capped at three; a
                // fourth dose would show up as lost hit points.
                const std::int64_t doses = step >= 30 ? 3 : step / 10;
                EXPECT_EQ(unit.hp, 100 - taken * doses) << "step " << step << " dose " << dose;
            }
            // Every dose credits the poison's source, a negative one included.
            EXPECT_EQ(credited_at, (std::vector<int>{10, 20, 30}));
            // The third dose clears the poison.
            EXPECT_EQ(unit.poison_ticks, 0);
            EXPECT_EQ(unit.poison_damage_per_tick, 0);
            EXPECT_EQ(unit.poison_source_pid, -1);
            EXPECT_EQ(unit.poison_source_unit_id, -1);
        }
    }
}

TEST(MatchPositionsTest, StatusStepOutcomes) {
    // A starting unit, the outcome expected from each successive step, and the fields expected
    // after the last one. The values after the steps show which counters a stopped or dead unit
    // leaves alone.
    struct Case {
        const char* name;
        UnitState before;
        std::vector<Outcome> outcomes;
        std::int64_t hp_after;
        std::int64_t stun_after;
        std::int64_t cooldown_after;
        std::int64_t poison_after;
    };
    UnitState stunned = make_unit(1, 0);
    // Stun 2 blocks two steps. Only the third step lowers the cooldown, from 5 to 4, which is the
    // value the table expects.
    stunned.stun_ticks = 2;
    stunned.attack_cooldown = 5;
    UnitState poison_kill = make_unit(2, 0);
    poison_kill.hp = 5;
    // The first step lowers the poison from 11 to 10, where a dose falls due: 5 - 7 leaves -2 hit
    // points. The step ends there, so stun 3 and cooldown 4 remain, and the second step leaves the
    // poison at 10.
    poison_kill.poison_ticks = 11;
    poison_kill.poison_damage_per_tick = 7;
    poison_kill.stun_ticks = 3;
    poison_kill.attack_cooldown = 4;
    UnitState super_unit = make_unit(3, 0);
    super_unit.is_super = true;
    // Poison 12 would reach its next dose at 10, exactly two steps on. The super still has base
    // hit points after two steps because the poison is dropped first, and its cooldown falls from
    // 2 to 0.
    super_unit.poison_ticks = 12;
    super_unit.poison_damage_per_tick = 50;
    super_unit.stun_ticks = 4;
    super_unit.attack_cooldown = 2;
    UnitState dead = make_unit(4, 0);
    dead.hp = 0;
    dead.stun_ticks = 2;
    dead.attack_cooldown = 3;
    UnitState cooled = make_unit(5, 0);
    cooled.attack_cooldown = 1;
    const std::int64_t base_hp = Balance::UNIT_BASE_HP;

    const Case cases[] = {
        // The stun runs out over two turns; the cooldown waits meanwhile.
        {"stun expiry", stunned, {Outcome::STUNNED, Outcome::STUNNED, Outcome::ACTS}, base_hp, 0, 4, 0},
        // Killed by the dose at 10: no stun tick, no cooldown tick, and then skipped.
        {"poison kill", poison_kill, {Outcome::DEAD, Outcome::DEAD}, -2, 3, 4, 10},
        // Statuses fall away from a super every step; its cooldown still runs.
        {"super", super_unit, {Outcome::ACTS, Outcome::ACTS}, base_hp, 0, 0, 0},
        {"dead", dead, {Outcome::DEAD}, 0, 2, 3, 0},
        {"cooldown floor", cooled, {Outcome::ACTS, Outcome::ACTS}, base_hp, 0, 0, 0},
    };
    for (const bool legacy : {false, true}) {
        const std::shared_ptr<SimMatch> match = make_match(2, legacy);
        for (const Case& c : cases) {
            // Works on a copy, so that both contracts start from the same unit.
            UnitState unit = c.before;
            for (const Outcome expected : c.outcomes) {
                EXPECT_EQ(match->_step_unit_status(unit), expected) << c.name;
            }
            EXPECT_EQ(unit.hp, c.hp_after) << c.name;
            EXPECT_EQ(unit.stun_ticks, c.stun_after) << c.name;
            EXPECT_EQ(unit.attack_cooldown, c.cooldown_after) << c.name;
            EXPECT_EQ(unit.poison_ticks, c.poison_after) << c.name;
        }
    }
}

TEST(MatchPositionsTest, FairStatusPassRecordsTheStunnedByIndex) {
    const std::shared_ptr<SimMatch> match = make_match(2, false);
    match->state.units = {make_unit(1, 0), make_unit(2, 1), make_unit(3, 0)};
    // A stun of 1 is used up by the first pass, yet the unit counts as stunned for that tick. The
    // answer therefore has to come from the recorded set, not from the counter, which already
    // reads 0.
    match->state.units[1].stun_ticks = 1;
    match->state.units[2].hp = 3;
    // Poison 1 drops to 0, which is a dose: 3 - 9 kills the unit before its stun is looked at, so
    // the stun stays at 4.
    match->state.units[2].poison_ticks = 1;
    match->state.units[2].poison_damage_per_tick = 9;
    match->state.units[2].stun_ticks = 4;
    match->_prepare_current_unit_statuses();
    EXPECT_FALSE(match->_unit_stunned_this_tick(0));
    EXPECT_TRUE(match->_unit_stunned_this_tick(1));
    EXPECT_FALSE(match->_unit_stunned_this_tick(2)) << "killed by its dose, not stunned";
    // Index 3 lies past the end of the list and must answer false.
    EXPECT_FALSE(match->_unit_stunned_this_tick(3));
    EXPECT_EQ(match->state.units[2].stun_ticks, 4);
    // The next pass forgets last tick's set.
    match->_prepare_current_unit_statuses();
    EXPECT_FALSE(match->_unit_stunned_this_tick(1));
}

TEST(MatchPositionsTest, RetreatingHeroHealsAtItsSafePointUnderTheFairContractOnly) {
    for (const bool legacy : {false, true}) {
        const std::shared_ptr<SimMatch> match = make_match(2, legacy);
        const BasePackageConfig* package = match->state.config.base_package_for_player(0);
        ASSERT_NE(package, nullptr);
        ASSERT_FALSE(package->spawn_positions.empty());
        // Spawn positions in the package are 1000 times coarser than unit positions, hence the
        // scaling.
        const std::int64_t sx = package->spawn_positions.front().x * 1000;
        const std::int64_t sy = package->spawn_positions.front().y * 1000;

        // 540 squared plus 720 squared is 810000, the square of 900, so the hero stands exactly on
        // the edge of the healing range. The edge itself counts as inside.
        UnitState hero = make_unit(1, 0, sx + 540, sy + 720);  // exactly 900 away
        hero.is_hero = true;
        hero.hero_id = match->state.players[0].hero_id;
        hero.archetype_id = std::string(UnitState::ARCHETYPE_HERO);
        hero.hero_retreating = true;
        const std::int64_t max_hp = match->_hero_max_hp_for_unit(hero);
        // The later checks set the hero to 10 hit points. That has to be below the maximum, or a
        // missing heal could not be told from a full hero.
        ASSERT_GT(max_hp, 10);
        // Three below the maximum with a heal of 2: the first step reaches maximum - 1 and the
        // second is cut to the maximum, where an uncapped heal would end one above it.
        hero.hp = max_hp - 3;

        const std::int64_t heal = legacy ? 0 : 2;
        match->_step_unit_status(hero);
        EXPECT_EQ(hero.hp, max_hp - 3 + heal);
        match->_step_unit_status(hero);
        EXPECT_EQ(hero.hp, legacy ? max_hp - 3 : max_hp) << "never above the maximum";

        // No heal: one mu too far, not retreating, stunned, or a manual owner.
        hero.hp = 10;
        // One unit beyond the 900 edge along one axis, so that this condition alone stops the
        // heal.
        hero.x = sx + 901;
        hero.y = sy;
        match->_step_unit_status(hero);
        EXPECT_EQ(hero.hp, 10);
        // Back at the safe point. From here on the distance is right, and each following block
        // breaks a different condition.
        hero.x = sx;
        hero.hero_retreating = false;
        match->_step_unit_status(hero);
        EXPECT_EQ(hero.hp, 10);
        hero.hero_retreating = true;
        // This stun lasts one step and is used up here, so the manual-mode step after it is
        // stopped by the control mode alone.
        hero.stun_ticks = 1;
        match->_step_unit_status(hero);
        EXPECT_EQ(hero.hp, 10);
        match->state.players[0].army_control_mode = std::string(PlayerState::CONTROL_MODE_MANUAL);
        match->_step_unit_status(hero);
        EXPECT_EQ(hero.hp, 10);
        // With automatic control back, all conditions hold again and the fair contract heals to
        // 12. This shows that the refusals above came from the conditions and not from a hero who
        // could no longer heal.
        match->state.players[0].army_control_mode = std::string(PlayerState::CONTROL_MODE_FULL_AUTO);
        match->_step_unit_status(hero);
        EXPECT_EQ(hero.hp, 10 + heal);
    }
}

// ---------------------------------------------------------------- positions and the grid

// The candidate order by definition, over the units alive at `prepared`.
std::vector<std::uint32_t> reference_near(const std::vector<UnitState>& prepared, std::int64_t x, std::int64_t y,
                                          std::int64_t r) {
    // Walks the cells that the square around the point touches, row by row and left to right, and
    // lists the units of a cell in list order. The result is whole cells with no distance test, so
    // it may hold units farther away than r. For x = 1000 and r = 8000 the range -7000 to 9000
    // covers columns -1 to 1.
    std::vector<std::uint32_t> out;
    for (std::int64_t cy = floor_div(y - r, CELL); cy <= floor_div(y + r, CELL); ++cy) {
        for (std::int64_t cx = floor_div(x - r, CELL); cx <= floor_div(x + r, CELL); ++cx) {
            for (std::size_t i = 0; i < prepared.size(); ++i) {
                const UnitState& unit = prepared[i];
                if (unit.hp > 0 && floor_div(unit.x, CELL) == cx && floor_div(unit.y, CELL) == cy) {
                    out.push_back(static_cast<std::uint32_t>(i));
                }
            }
        }
    }
    return out;
}

// Copies the answer into a vector, so that a test can compare it and run another query afterwards.
std::vector<std::uint32_t> near(const SimMatch& match, std::int64_t x, std::int64_t y, std::int64_t r) {
    std::vector<std::uint32_t> out;
    for (std::uint32_t index : match._units_near_point(x, y, r)) out.push_back(index);
    return out;
}

TEST(MatchPositionsTest, NearPointCandidatesMatchTheDefinitionAndKeepPreparedPositions) {
    for (const bool legacy : {false, true}) {
        for (const std::uint64_t seed : {11u, 12u, 13u}) {
            const std::shared_ptr<SimMatch> match = make_match(4, legacy);
            std::mt19937_64 gen(seed);
            // Draws a whole number from lo to hi, both ends included. The sequence of draws is
            // part of the setup: adding a call changes all later units and queries of that seed.
            const auto draw = [&gen](std::int64_t lo, std::int64_t hi) {
                return lo + static_cast<std::int64_t>(gen() % static_cast<std::uint64_t>(hi - lo + 1));
            };
            for (std::int64_t id = 1; id <= 250; ++id) {
                // Owner 4 is no player of this four-player match, and positions start at -2000, so
                // unowned units and cells with negative numbers are covered as well.
                UnitState unit = make_unit(id, draw(0, 4), draw(-2000, 66000), draw(-2000, 66000));
                // About one unit in ten is dead before the preparation and must be missing from
                // the grid.
                if (draw(0, 9) == 0) unit.hp = 0;
                match->state.units.push_back(unit);
            }
            PositionsTestAccess::prepare(*match);
            // A copy of the units as they were prepared. The reference search runs on it, since
            // the live list is about to change.
            const std::vector<UnitState> prepared = match->state.units;

            // Units move and die after the preparation: the grid does not follow.
            for (UnitState& unit : match->state.units) {
                unit.x += draw(-9000, 9000);
                unit.y += draw(-9000, 9000);
                if (draw(0, 9) == 0) unit.hp = 0;
            }
            for (int q = 0; q < 80; ++q) {
                const std::int64_t x = draw(-10000, 74000);
                const std::int64_t y = draw(-10000, 74000);
                // Radius 0 reads a single cell, 5200 spans two or three per axis, 8000 three, and
                // 14000 four or five.
                for (const std::int64_t r : {0, 5200, 8000, 14000}) {
                    ASSERT_EQ(near(*match, x, y, r), reference_near(prepared, x, y, r))
                        << "seed " << seed << " legacy " << legacy << " at (" << x << ", " << y << ") r " << r;
                }
            }
            // Fair contract: the prepared position of a unit alive then; legacy: where it stands now.
            for (std::size_t i = 0; i < prepared.size(); ++i) {
                const UnitState& now = match->state.units[i];
                // The choice rests on being alive at the preparation. Under the fair contract a
                // unit that died afterwards keeps its prepared position, while one that was
                // already dead then has none and answers with its current place.
                const Point expected = (!legacy && prepared[i].hp > 0) ? Point{prepared[i].x, prepared[i].y}
                                                                       : Point{now.x, now.y};
                ASSERT_EQ(match->_tick_position_for_unit(&now), expected) << i;
                ASSERT_EQ(match->_tick_position_at(i), expected) << i;
            }
        }
    }
}

TEST(MatchPositionsTest, AMovedUnitIsFoundThroughItsPreparedCell) {
    const std::shared_ptr<SimMatch> match = make_match(2, true);
    match->state.units = {make_unit(1, 0, 1000, 1000), make_unit(2, 1, 30000, 30000)};
    PositionsTestAccess::prepare(*match);
    match->state.units[0].x = 30500;  // walked next to unit 2
    match->state.units[0].y = 30500;
    // The range 500 to 1500 lies in cell 0 on both axes, so unit 0 is still found where it stood
    // when prepared.
    EXPECT_EQ(near(*match, 1000, 1000, 500), (std::vector<std::uint32_t>{0}));
    // The range 29500 to 30500 lies in cell 3. Unit 0 now stands there too, but it is not listed,
    // because the grid was not rebuilt.
    EXPECT_EQ(near(*match, 30000, 30000, 500), (std::vector<std::uint32_t>{1}));
    // Legacy callers test the distance at the current position.
    EXPECT_EQ(match->_tick_position_for_unit(&match->state.units[0]), (Point{30500, 30500}));
}

TEST(MatchPositionsTest, AnEmptyGridAnswersTheWholeUnitList) {
    for (const bool legacy : {false, true}) {
        const std::shared_ptr<SimMatch> match = make_match(2, legacy);
        match->state.units = {make_unit(1, 0, 0, 0), make_unit(2, 1, 50000, 50000), make_unit(3, 1, 9, 9)};
        // Never prepared: the whole list, and tick positions are the current ones.
        EXPECT_EQ(near(*match, 0, 0, 10), (std::vector<std::uint32_t>{0, 1, 2}));
        EXPECT_EQ(match->_tick_position_at(1), (Point{50000, 50000}));
        // Index 3 is one past the end; it answers the origin, as a null unit does below, and does
        // not read outside the list.
        EXPECT_EQ(match->_tick_position_at(3), (Point{0, 0}));
        EXPECT_EQ(match->_tick_position_for_unit(nullptr), (Point{0, 0}));
        // No live unit at the preparation: the whole list again, dead ones included.
        for (UnitState& unit : match->state.units) unit.hp = 0;
        PositionsTestAccess::prepare(*match);
        EXPECT_EQ(near(*match, 0, 0, 10), (std::vector<std::uint32_t>{0, 1, 2}));
        // The new unit was not there at the preparation, yet it is listed: with an empty grid the
        // answer covers the list as it is at the time of the query.
        match->state.units.push_back(make_unit(4, 0));
        EXPECT_EQ(near(*match, 0, 0, 10).size(), 4u);
    }
}

TEST(MatchPositionsTest, TickPositionsFollowTheUnitWhenTheListShrinksBetweenTicks) {
    const std::shared_ptr<SimMatch> match = make_match(2, false);
    match->state.units = {make_unit(1, 0, 100, 100), make_unit(2, 1, 200, 200), make_unit(3, 1, 300, 300)};
    PositionsTestAccess::prepare(*match);
    // Taken while unit 3 is still at index 2, to be compared after the list has shifted.
    const std::int64_t key_of_3 = match->_unit_target_tie_key_at(2);
    match->state.units.erase(match->state.units.begin());  // unit 1 removed at the end of the tick
    // Unit 3 is now at index 1, where unit 2 was prepared. The changed x tells three possible
    // answers apart: 9999 would be the live position, 200 the stale entry at the same index, and
    // 300 is the prepared position of this unit.
    match->state.units[1].x = 9999;
    EXPECT_EQ(match->_tick_position_at(1), (Point{300, 300}));
    EXPECT_EQ(match->_tick_position_for_unit(&match->state.units[1]), (Point{300, 300}));
    EXPECT_EQ(match->_unit_target_tie_key_at(1), key_of_3);
    // A unit record outside the list is looked up by id.
    const UnitState copy = match->state.units[0];
    EXPECT_EQ(match->_tick_position_for_unit(&copy), (Point{200, 200}));
}

// ---------------------------------------------------------------- tie keys

TEST(MatchPositionsTest, TieKeys) {
    const std::shared_ptr<SimMatch> legacy = make_match(2, true);
    const std::shared_ptr<SimMatch> fair = make_match(2, false);
    // A null unit gets the largest signed 32-bit value under both contracts, and so does an index
    // outside the list, as the check on the empty fair match shows.
    EXPECT_EQ(legacy->_unit_target_tie_key(nullptr), 2147483647);
    EXPECT_EQ(fair->_unit_target_tie_key(nullptr), 2147483647);
    EXPECT_EQ(fair->_unit_target_tie_key_at(0), 2147483647);

    UnitState super_unit = make_unit(17, 1);
    super_unit.is_super = true;
    super_unit.spawn_tick = 1;
    // Under the legacy contract the key is simply the unit id.
    EXPECT_EQ(legacy->_unit_target_tie_key(&super_unit), 17);
    // Golden: the identity hash of "super" is 2004746708; the spawn tick is
    // mixed in by 668265261. Target ties in every fair replay follow these.
    EXPECT_EQ(fair->_unit_navigation_identity_hash(super_unit), 2004746708);
    // The number equals 2004746708 xor 668265261, the identity hash combined with spawn tick 1
    // times the multiplier.
    EXPECT_EQ(fair->_unit_target_tie_key(&super_unit), 1353378553);
    super_unit.spawn_tick = 5;
    // Spawn tick 5 gives 5 * 668265261 = 3341326305. Combined by xor with the hash this exceeds 31
    // bits; clearing the top bit of the 32 leaves 810980917, so the key stays non-negative.
    EXPECT_EQ(fair->_unit_target_tie_key(&super_unit), 810980917);

    // Two enemy heroes with one hero id, both placed at tick 0: equal keys, in
    // the list (prepared or not) and outside it.
    for (const std::shared_ptr<SimMatch>& match : {legacy, fair}) {
        UnitState a = make_unit(1, 0, 100, 100);
        UnitState b = make_unit(2, 1, 200, 200);
        for (UnitState* hero : {&a, &b}) {
            hero->is_hero = true;
            hero->hero_id = "aegis_marshal";
        }
        const bool is_legacy = match == legacy;
        // Legacy keys are the ids 1 and 2 and differ. Fair keys leave out the id and the owner, so
        // the two heroes tie.
        EXPECT_EQ(match->_unit_target_tie_key(&a) == match->_unit_target_tie_key(&b), !is_legacy);
        match->state.units = {a, b};
        // Read before the preparation, when the key has to be worked out on the spot. The prepared
        // key must be the same, or ties would fall differently depending on when they are asked.
        const std::int64_t unprepared = match->_unit_target_tie_key_at(0);
        PositionsTestAccess::prepare(*match);
        EXPECT_EQ(match->_unit_target_tie_key_at(0), unprepared);
        EXPECT_EQ(match->_unit_target_tie_key(&match->state.units[1]), match->_unit_target_tie_key(&b));
        EXPECT_EQ(match->_unit_target_tie_key_at(0) == match->_unit_target_tie_key_at(1), !is_legacy);
        if (!is_legacy) {
            // At spawn tick 0 the tick adds nothing to the mix, so the key is the bare identity
            // hash.
            EXPECT_EQ(match->_unit_target_tie_key_at(0),
                      VariationKeys::unit_navigation_identity_hash(a, std::string_view("human")));
        }
    }
}

// ---------------------------------------------------------------- hero formations

TEST(MatchPositionsTest, HeroFormationIsTheTeamMeanRelativeToEachGarage) {
    const std::shared_ptr<SimMatch> match = make_match(4, false);
    // Players 0 and 1 form one team, 2 and 3 the other. A formation covers the units of the whole
    // team but is worked out once per player, from that player's own garage.
    match->state.config.team_assignments = {0, 0, 1, 1};
    MatchState& state = match->state;
    const std::int64_t hx0 = state.bases[0].x;
    const std::int64_t hy0 = state.bases[0].y;
    const std::int64_t hx1 = state.bases[1].x;
    const std::int64_t hy1 = state.bases[1].y;

    // The two units that count. The one with the higher id comes first in the list, so a leader
    // chosen by list position would be told apart from one chosen by lowest id.
    state.units = {make_unit(7, 1, hx0 - 1000, hy0 + 5), make_unit(5, 0, hx0 - 999, hy0 + 6)};
    // This hero, the super, the held unit and the dead one each break a single condition for
    // joining the formation. They stand at the origin and have ids below 5, so letting one in
    // would change the count, the mean and the leader.
    UnitState hero = make_unit(1, 0, 0, 0);
    hero.is_hero = true;
    UnitState super_unit = make_unit(2, 0, 0, 0);
    super_unit.is_super = true;
    UnitState held = make_unit(3, 1, 0, 0);
    held.attack_wave_released = false;
    UnitState dead = make_unit(4, 0, 0, 0);
    dead.hp = 0;
    UnitState enemy = make_unit(9, 2, 100, 200);
    for (const UnitState& unit : {hero, super_unit, held, dead, enemy}) state.units.push_back(unit);
    // Player 3 has no garage record: its entry is the plain truncated mean.
    state.bases.pop_back();

    PositionsTestAccess::prepare(*match);
    // Players outside the list get a null pointer. That differs from a player whose team has no
    // counted units, who gets a record marked as not present.
    ASSERT_EQ(match->_tick_hero_formation(4), nullptr);
    ASSERT_EQ(match->_tick_hero_formation(-1), nullptr);
    const SimMatch::TickHeroFormation& f0 = *match->_tick_hero_formation(0);
    const SimMatch::TickHeroFormation& f1 = *match->_tick_hero_formation(1);
    ASSERT_TRUE(f0.present);
    ASSERT_TRUE(f1.present);
    // Offsets -1000 and -999 from garage 0: the mean offset -1999 / 2 truncates to -999.
    EXPECT_EQ(f0.x, hx0 - 999);
    // The y offsets 5 and 6 add up to 11, and 11 / 2 truncates to 5.
    EXPECT_EQ(f0.y, hy0 + 5);
    EXPECT_EQ(f0.count, 2);
    EXPECT_EQ(f0.leader_id, 5);
    // The index refers to the unit list: unit 5 is the second entry.
    EXPECT_EQ(f0.leader_index, 1);
    // The same team seen from garage 1.
    const std::int64_t sum_x = 2 * hx0 - 1999;
    const std::int64_t sum_y = 2 * hy0 + 11;
    // The mean is truncated as an offset from garage 1, and this can differ by one from the view
    // of garage 0. If garage 1 lay 2000 below garage 0 in x, the offset would be 2001 / 2 = 1000,
    // giving hx0 - 1000 instead of hx0 - 999.
    EXPECT_EQ(f1.x, hx1 + (sum_x - 2 * hx1) / 2);
    EXPECT_EQ(f1.y, hy1 + (sum_y - 2 * hy1) / 2);
    EXPECT_EQ(f1.leader_id, 5);
    EXPECT_EQ(f1.count, 2);
    const SimMatch::TickHeroFormation& f3 = *match->_tick_hero_formation(3);
    ASSERT_TRUE(f3.present);
    EXPECT_EQ(f3.x, 100);
    EXPECT_EQ(f3.y, 200);
    EXPECT_EQ(f3.leader_id, 9);
    // Team 1 without its enemy unit: empty records.
    state.units.pop_back();
    PositionsTestAccess::prepare(*match);
    EXPECT_FALSE(match->_tick_hero_formation(2)->present);
    EXPECT_FALSE(match->_tick_hero_formation(3)->present);

    // The legacy contract fills in no formations: the records exist for all three players, but
    // stay marked as not present even for player 0, who has a unit.
    const std::shared_ptr<SimMatch> legacy = make_match(3, true);
    legacy->state.units = {make_unit(4, 0, 10, 10)};
    PositionsTestAccess::prepare(*legacy);
    for (std::int64_t pid = 0; pid < 3; ++pid) {
        ASSERT_NE(legacy->_tick_hero_formation(pid), nullptr);
        EXPECT_FALSE(legacy->_tick_hero_formation(pid)->present);
    }
}

// The team slots and identity hashes an engine keeps from one preparation to
// the next must answer as a cold engine's would for the same state, whatever
// changed in between: the teams, or the unit list (removed, added, reordered).
TEST(MatchPositionsTest, KeptFormationSlotsAndIdentityHashesAnswerAsAColdEngine) {
    // The teams and unit ids for one preparation. The steps run in order on a single engine, so
    // each one tests the change from the step before it. The last replaces 12 by 13 without
    // changing the number of units, which a check of the count alone would miss.
    struct Step {
        const char* name;
        std::vector<int> teams;
        std::vector<std::int64_t> unit_ids;  // owners and places follow from the id
    };
    const std::vector<Step> steps{
        {"start", {0, 1, 2, 3}, {3, 5, 8, 11, 12}},
        {"unchanged", {0, 1, 2, 3}, {3, 5, 8, 11, 12}},
        {"two teams", {0, 0, 1, 1}, {3, 5, 8, 11, 12}},
        {"same split, other ids", {1, 1, 0, 0}, {3, 5, 8, 11, 12}},
        {"other split", {0, 1, 0, 1}, {3, 5, 8, 11, 12}},
        {"one team", {2, 2, 2, 2}, {3, 5, 8, 11, 12}},
        {"a unit removed", {2, 2, 2, 2}, {3, 8, 11, 12}},
        {"a unit added", {0, 1, 2, 3}, {3, 8, 11, 12, 14}},
        {"reordered", {0, 1, 2, 3}, {12, 3, 14, 8, 11}},
        {"back in order", {0, 1, 2, 3}, {3, 8, 11, 12, 14, 15}},
        {"one replaced", {0, 1, 2, 3}, {3, 8, 11, 13, 14, 15}},
    };
    const auto units_for = [](const SimMatch& match, const std::vector<std::int64_t>& ids) {
        std::vector<UnitState> units;
        for (const std::int64_t id : ids) {
            // Owner, position and spawn tick all follow from the id, so a unit keeps its identity
            // when it moves to another place in the list. Id 11, for example, belongs to player 3
            // and spawns at tick 33.
            const std::int64_t owner = id % 4;
            const MatchState& state = match.state;
            UnitState unit = make_unit(id, owner, state.bases[static_cast<std::size_t>(owner)].x + 100 * id,
                                       state.bases[static_cast<std::size_t>(owner)].y - 37 * id);
            unit.spawn_tick = id * 3;
            units.push_back(unit);
        }
        return units;
    };
    const std::shared_ptr<SimMatch> warm = make_match(4, false);
    for (const Step& step : steps) {
        warm->state.config.team_assignments = step.teams;
        warm->state.units = units_for(*warm, step.unit_ids);
        PositionsTestAccess::prepare(*warm);
        const std::shared_ptr<SimMatch> cold = make_match(4, false);
        // Copies the full state, config and teams included. What the warm engine keeps between
        // preparations lies outside the state, so the cold one has to work everything out anew.
        cold->state = warm->state;
        PositionsTestAccess::prepare(*cold);
        for (std::int64_t pid = 0; pid < 4; ++pid) {
            // Both engines have four players and were just prepared, so the pointers for players 0
            // to 3 can be followed directly.
            const SimMatch::TickHeroFormation& w = *warm->_tick_hero_formation(pid);
            const SimMatch::TickHeroFormation& c = *cold->_tick_hero_formation(pid);
            EXPECT_EQ(w.present, c.present) << step.name << " player " << pid;
            EXPECT_EQ(Point(w.x, w.y), Point(c.x, c.y)) << step.name << " player " << pid;
            EXPECT_EQ(w.count, c.count) << step.name << " player " << pid;
            EXPECT_EQ(w.leader_id, c.leader_id) << step.name << " player " << pid;
            EXPECT_EQ(w.leader_index, c.leader_index) << step.name << " player " << pid;
        }
        for (std::size_t i = 0; i < step.unit_ids.size(); ++i) {
            // Compares the key by list index, which is where a hash kept for the previous unit at
            // that index would show after a removal or a reorder.
            EXPECT_EQ(warm->_unit_target_tie_key_at(i), cold->_unit_target_tie_key_at(i)) << step.name << " unit " << i;
            EXPECT_EQ(warm->_unit_navigation_identity_hash(warm->state.units[i]),
                      cold->_unit_navigation_identity_hash(cold->state.units[i]))
                << step.name << " unit " << i;
        }
    }
}


// ---------------------------------------------------------------- native index

// An index that answers every near-point query with one scripted list, so a
// test can tell its answers from the grid's.
struct NearScript {
    // Settings and counter shared by a test and the index it registers. With rebuild_ok false the
    // index refuses the positions it is given; rebuilds counts how often it was offered any.
    bool rebuild_ok = true;
    std::int64_t rebuilds = 0;
    std::vector<std::int32_t> near;
};

class ScriptedNearIndex final : public test::SilentSpatialIndex {
public:
    explicit ScriptedNearIndex(std::shared_ptr<NearScript> script) : _script(std::move(script)) {}
    // Counts the call before answering, so a refused rebuild is counted too.
    bool rebuild(Ints, Ints, Flags, std::int64_t) override {
        ++_script->rebuilds;
        return _script->rebuild_ok;
    }
    void query_radius_indices(std::int64_t, std::int64_t, std::int64_t, std::vector<std::int32_t>& out) override {
        out = _script->near;
    }
    // Gives the same scripted list as the plain query and ignores the owner filter.
    void query_hostile_radius_indices(std::int64_t, std::int64_t, std::int64_t, std::int64_t, Ints, Ints,
                                      std::vector<std::int32_t>& out) override {
        out = _script->near;
    }

private:
    // Shared because the index itself is handed over as a unique pointer, while the test still has
    // to read the counter and the factory may build more than one index.
    std::shared_ptr<NearScript> _script;
};

TEST(MatchPositionsTest, ANativeIndexAnswersNearPointQueriesUntilItRefusesThePositions) {
    // Units 0 and 2 share cell (0, 0); unit 3 is dead. The scripted answer
    // holds two indices past the list, which are dropped.
    const std::vector<std::uint32_t> grid_answer{0, 2};
    // The expected answers for one engine setup, first in the prepared tick and then after the
    // tick counter has moved on without a new preparation.
    struct Case {
        const char* name;
        bool legacy;
        bool rebuild_ok;
        std::int64_t rebuilds;
        std::vector<std::uint32_t> in_tick;
        std::vector<std::uint32_t> next_tick;  // before the next preparation
    };
    const Case cases[] = {
        {"index in use", false, true, 1, {2, 1}, {0, 1, 2, 3}},  // no grid was built: the whole list
        {"rebuild refused", false, false, 1, grid_answer, grid_answer},
        {"legacy contract", true, true, 0, grid_answer, grid_answer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto script = std::make_shared<NearScript>();
        script->rebuild_ok = c.rebuild_ok;
        // Out of ascending order and with two bad entries, so the result {2, 1} can only come from
        // the script: the order is kept, while 9 and -1 fall outside the four units. The grid
        // would answer {0, 2}.
        script->near = {2, 9, -1, 1};
        // Registered before the match is created, so that the match can find it. The factory holds
        // its own reference to the script, which makes the counter visible to the test.
        NativeSpatialIndexRegistry::register_class(NativeSpatialIndex::CLASS_NAME,
                                                   [script] { return std::make_unique<ScriptedNearIndex>(script); });
        const std::shared_ptr<SimMatch> match = make_match(2, c.legacy);
        match->state.units = {make_unit(1, 0, 1000, 1000), make_unit(2, 1, 30000, 30000),
                              make_unit(3, 1, 2000, 1500), make_unit(4, 1, 1500, 1500)};
        match->state.units[3].hp = 0;
        PositionsTestAccess::prepare(*match);
        // The legacy contract does not offer its positions to the index at all, hence 0 rebuilds
        // there against 1 for both fair cases, even when the index refuses.
        EXPECT_EQ(script->rebuilds, c.rebuilds);
        EXPECT_EQ(near(*match, 1000, 1000, 1000), c.in_tick);
        // Moving the tick on makes the index answer stale. With the index in use there is no grid
        // to fall back on, so all four units come back, the dead one included; in the other cases
        // the grid built earlier still answers.
        match->state.tick += 1;
        EXPECT_EQ(near(*match, 1000, 1000, 1000), c.next_tick);
        // The registry outlives this case, so the scripted index has to be taken out again or
        // later matches could pick it up. The checks in this loop are EXPECTs, which do not leave
        // the function, so a failed one still reaches this line.
        NativeSpatialIndexRegistry::unregister_class(NativeSpatialIndex::CLASS_NAME);
    }
}

}  // namespace
}  // namespace qv
