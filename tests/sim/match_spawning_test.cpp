/*
 * Builds matches under both hero contracts, fair and legacy, and checks what seeding, the
 * placement hashes and the spawn cycle leave in MatchState. Placement runs from a spawn index
 * through an anchor index and a ring scatter to a point in milli-units, clamped to the map;
 * without a base package it falls back to fixed offsets around the garage. The contracts differ in
 * whether the player enters the hashes and whether roster picks draw from the generator in the
 * match state. Helpers set up configs and a single spawn cycle, and SpawningTestAccess reaches the
 * private steps. Units are appended to state.units in spawn order, and many checks rely on that
 * order.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sim/content/content_catalog.hpp"
#include "sim/content/hero_catalog.hpp"
#include "sim/match.hpp"
#include "sim/match_config.hpp"
#include "sim/units.hpp"
#include "sim/variation_keys.hpp"

namespace qv {

// Drives single engine phases and the placement hashes, which are private.
class SpawningTestAccess {
public:
    // The class stands in qv rather than in the unnamed namespace below because SimMatch can only
    // befriend it under a name that its own header can spell. Moved down there it would be a
    // different type with no access. Call this after editing units or upgrades and before
    // tick_spawning, so that the cache describes the edited state.
    static void refresh_caches(SimMatch& match) { match._refresh_tick_unit_stat_cache(); }
    static void tick_spawning(SimMatch& match) { match._tick_spawning(); }
    // The player only changes the answer under the legacy contract. A count of 0 or 1 gives index
    // 0.
    static std::int64_t anchor_index(const SimMatch& match, std::int64_t pid, std::int64_t spawn_index,
                                     std::int64_t count) {
        return match._stable_spawn_anchor_index(pid, spawn_index, count);
    }
    // With a null package the result is the plain ring entry at radius 220. With a package, the
    // fair contract also turns the entry to suit the base.
    static std::pair<std::int64_t, std::int64_t> scatter(const SimMatch& match, std::int64_t pid,
                                                         std::int64_t spawn_index, const BasePackageConfig* package) {
        return match._stable_spawn_scatter(pid, spawn_index, package);
    }
};

namespace {

using Point = std::pair<std::int64_t, std::int64_t>;

// Takes the config by value, so the caller's stays fair and can be reused for the other pass of a
// loop. The list is sized from player_count, so that field must have its final value before this
// is called.
MatchConfig legacy_of(MatchConfig config) {
    config.hero_assignments.assign(static_cast<std::size_t>(config.player_count),
                                   std::string(HeroCatalog::LEGACY_HERO_ID));
    return config;
}

// The pointers lead into state.units and dangle once a later spawn makes that vector grow, so call
// this again after spawning. Dead units still in the vector are included, as only owner and kind
// are tested. The order is that of state.units, which puts the newest unit of the player last.
std::vector<const UnitState*> army_of(const MatchState& state, std::int64_t pid) {
    std::vector<const UnitState*> army;
    for (const UnitState& unit : state.units) {
        if (unit.owner_id == pid && unit.is_army()) {
            army.push_back(&unit);
        }
    }
    return army;
}

// Tiles become milli-units, 1000 to a tile: (12, 56) gives (12000, 56000). The coordinates are
// widened first so that the product is computed in 64 bits.
Point tile_mu(const Tile& tile) { return {std::int64_t{tile.x} * 1000, std::int64_t{tile.y} * 1000}; }

// ---------------------------------------------------------------- seeding

TEST(MatchSeedingTest, NewMatchFurnishesStructuresHeroesAndPeonsInIdOrder) {
    for (std::int64_t players : {2, 4}) {
        for (bool legacy : {false, true}) {
            SCOPED_TRACE("players " + std::to_string(players) + (legacy ? " legacy" : " fair"));
            const MatchConfig base_config = MatchConfig::create(players, 424242);
            const MatchConfig config = legacy ? legacy_of(base_config) : base_config;
            const std::shared_ptr<SimMatch> match = SimMatch::create(config);
            const MatchState& state = match->state;
            // The later expectations branch on the legacy flag, so stop here if the hero list did
            // not select the intended contract.
            ASSERT_EQ(match->_uses_legacy_roster_rng_contract(), legacy);
            const auto n = static_cast<std::size_t>(players);

            // Structures: barricades 1..4N, then towers 4N+1..8N, player-major, slot-minor,
            // at the tiles the base package authors.
            ASSERT_EQ(state.barricades.size(), 8 * n);
            EXPECT_EQ(state.next_barricade_id, static_cast<std::int64_t>(8 * n + 1));
            // The structure's kind, owner and slot all follow from its index. With two players, i
            // = 13 is a tower because 13 >= 8, belongs to player (13 % 8) / 4 = 1, sits in slot 13
            // % 4 = 1 and has id 14.
            for (std::size_t i = 0; i < 8 * n; ++i) {
                const BarricadeState& structure = state.barricades[i];
                const bool tower = i >= 4 * n;
                const std::int64_t pid = static_cast<std::int64_t>((i % (4 * n)) / 4);
                const std::int64_t slot = static_cast<std::int64_t>(i % 4);
                const BasePackageConfig* package = config.base_package_for_player(pid);
                ASSERT_NE(package, nullptr);
                const Tile& authored = tower ? package->tower_slots[static_cast<std::size_t>(slot)]
                                             : package->barricade_slots[static_cast<std::size_t>(slot)];
                EXPECT_EQ(structure.id, static_cast<std::int64_t>(i + 1));
                EXPECT_EQ(structure.player_id, pid);
                EXPECT_EQ(structure.slot, slot);
                EXPECT_EQ(structure.is_tower(), tower);
                EXPECT_EQ(structure.is_barricade(), !tower);
                EXPECT_EQ(Point(structure.x, structure.y), tile_mu(authored)) << "structure " << structure.id;
                EXPECT_EQ(structure.hp, 250);
                // The position helpers must return the same points as the seeded structures,
                // because code that asks for a slot later has to land on the same spot.
                const Point expected_slot =
                    tower ? match->_tower_position(pid, slot) : match->_barricade_position(pid, slot);
                EXPECT_EQ(Point(structure.x, structure.y), expected_slot);
            }

            // Heroes 1..N in garage order.
            ASSERT_GE(state.units.size(), n);
            for (std::size_t pid = 0; pid < n; ++pid) {
                const UnitState& hero = state.units[pid];
                const PlayerState& player = state.players[pid];
                EXPECT_EQ(hero.id, static_cast<std::int64_t>(pid + 1));
                EXPECT_EQ(hero.owner_id, static_cast<std::int64_t>(pid));
                EXPECT_TRUE(hero.is_hero);
                EXPECT_FALSE(hero.is_super);
                EXPECT_EQ(hero.hero_id, config.hero_id_for_player(static_cast<std::int64_t>(pid)));
                EXPECT_EQ(hero.archetype_id, "hero");
                EXPECT_EQ(hero.combat_branch, "hero");
                EXPECT_TRUE(hero.attack_wave_released);
                EXPECT_EQ(hero.spawn_tick, 0);
                EXPECT_EQ(hero.roster_sequence, -1);
                EXPECT_EQ(hero.hp, UnitMath::hero_max_hp(player.upgrades,
                                                         UnitMath::race_modifiers(&config, hero.owner_id),
                                                         hero.hero_id));
                EXPECT_TRUE(player.hero_alive);
                EXPECT_EQ(player.hero_unit_id, hero.id);
                // Under the fair contract all heroes share placement index -1, which no peon uses
                // since peons count from 0. Legacy heroes use their unit id instead, so hero 1 and
                // peon 1 of the same player hash the same index.
                const Point placed = match->_spawn_position_for_player(hero.owner_id, state.bases[pid],
                                                                       legacy ? hero.id : -1);
                EXPECT_EQ(Point(hero.x, hero.y), placed);
            }

            // Starting peons from N+1 on, garage by garage; legacy picks draw the shared
            // generator in exactly that order, fair picks a generator of their own.
            SimRng legacy_rng(config.rng_seed);
            std::size_t index = n;
            for (std::size_t pid_index = 0; pid_index < n; ++pid_index) {
                const auto pid = static_cast<std::int64_t>(pid_index);
                const PlayerState& player = state.players[pid_index];
                const BasePackageConfig* package = config.base_package_for_player(pid);
                const std::int64_t count = 4 + package->starting_peon_bonus;
                const auto& roster = UnitMath::roster_for_player(&config, pid);
                // Heroes are not counted in units_spawned, so the counter equals the number of
                // peons and the next spawn continues with index count.
                EXPECT_EQ(player.units_spawned, count);
                for (std::int64_t k = 0; k < count; ++k, ++index) {
                    ASSERT_LT(index, state.units.size());
                    const UnitState& peon = state.units[index];
                    EXPECT_EQ(peon.id, static_cast<std::int64_t>(index + 1));
                    EXPECT_EQ(peon.owner_id, pid);
                    EXPECT_TRUE(peon.is_army());
                    EXPECT_FALSE(peon.attack_wave_released);
                    EXPECT_EQ(peon.spawn_tick, 0);
                    // The fair contract records which roster draw made the unit, counted per
                    // player from 0. Legacy units carry -1, since their pick depends on the shared
                    // generator rather than on a sequence number.
                    EXPECT_EQ(peon.roster_sequence, legacy ? -1 : k);
                    std::string expected_archetype;
                    if (legacy) {
                        expected_archetype = UnitMath::pick_in_roster(roster, legacy_rng).id;
                    } else {
                        // The seed is made from the race and the sequence number alone, without
                        // the player. Two players of the same race therefore get the same k-th
                        // unit, whatever the order in which their garages spawn.
                        SimRng own(match->_stable_roster_spawn_seed(config.race_assignments[pid_index], k));
                        expected_archetype = UnitMath::pick_in_roster(roster, own).id;
                    }
                    EXPECT_EQ(peon.archetype_id, expected_archetype) << "unit " << peon.id;
                    EXPECT_EQ(peon.combat_branch, UnitMath::archetype_for(&config, pid, peon.archetype_id).branch);
                    EXPECT_EQ(peon.hp, UnitMath::max_hp(player.upgrades, false,
                                                        UnitMath::unit_modifiers(&config, pid, peon.archetype_id)));
                    // At one of the anchors, within the scatter (at most 311 mu on a diagonal frame).
                    bool near_anchor = false;
                    // Both axes must be close to the same anchor, so they are tested together for
                    // each of the three. Which anchor was chosen does not matter here; the exact
                    // point is compared further down.
                    for (std::int64_t a = 0; a < 3; ++a) {
                        const VariationKeys::Vec2 anchor =
                            legacy ? VariationKeys::Vec2{package->spawn_positions[static_cast<std::size_t>(a)].x,
                                                         package->spawn_positions[static_cast<std::size_t>(a)].y}
                                   : VariationKeys::reflection_neutral_spawn_anchor(*package, a);
                        near_anchor = near_anchor || (std::llabs(peon.x - anchor.x * 1000) <= 311 &&
                                                      std::llabs(peon.y - anchor.y * 1000) <= 311);
                    }
                    EXPECT_TRUE(near_anchor) << "unit " << peon.id << " at " << peon.x << "," << peon.y;
                    EXPECT_EQ(Point(peon.x, peon.y), match->_spawn_position_for_player(pid, state.bases[pid_index], k));
                }
                // Each garage starts with a full interval on its countdown, so the first cycle
                // comes one interval after the start and not at once.
                EXPECT_EQ(state.bases[pid_index].spawn_cooldown,
                          UnitMath::spawn_interval_ticks(player.upgrades, UnitMath::race_modifiers(&config, pid)));
            }
            EXPECT_EQ(index, state.units.size());
            // Ids start at 1 and leave no gaps across heroes and peons, so the next id is the unit
            // count plus one.
            EXPECT_EQ(state.next_unit_id, static_cast<std::int64_t>(state.units.size() + 1));
            // The fair contract never touches the shared generator while spawning.
            EXPECT_EQ(state.rng.state, legacy ? legacy_rng.state : SimRng(config.rng_seed).state);
            EXPECT_TRUE(state.events.empty());
            EXPECT_TRUE(state.invariant_errors().empty());
        }
    }
}

TEST(MatchSeedingTest, PlacementOfAFixedMatch) {
    // Worked by hand from the placement hashes for seed 12345 on base slot 8
    // (garage tile (12, 56), anchors (14, 54), (15, 55), (13, 53)); replays depend on
    // these points, so a change must be deliberate.
    const std::shared_ptr<SimMatch> match = SimMatch::create(MatchConfig::create(2, 12345));
    const MatchState& state = match->state;
    ASSERT_EQ(state.config.base_slot_for_player(0), 8);
    const UnitState& hero = state.units[0];
    // Anchor (14, 54) is (14000, 54000) in milli-units, so the hero stands 311 to its left. The
    // plain ring entry 7 is (155, -155); turning it to the diagonal of this base makes it (-311,
    // 0).
    EXPECT_EQ(Point(hero.x, hero.y), Point(13689, 54000));  // anchor 0, ring 7 turned to the base
    const UnitState& first = state.units[2];
    EXPECT_EQ(first.id, 3);
    // The fair contract numbers the anchors in its own order: index 1 is the tile (13, 53) here,
    // although the authored list has it last. Ring entry 6 is (0, -220) before turning and (-220,
    // 220) after it, which gives 13000 - 220 and 53000 + 220.
    EXPECT_EQ(Point(first.x, first.y), Point(12780, 53220));  // anchor 1, ring 6
    const UnitState& second = state.units[3];
    // Fair index 2 is the tile (15, 55), and ring entry 1 turns from (155, 155) into (0, -311),
    // hence 55000 - 311 = 54689.
    EXPECT_EQ(Point(second.x, second.y), Point(15000, 54689));  // anchor 2, ring 1

    // Legacy: authored anchors in stored order, the player in both hashes, the
    // hero placed by its unit id, the ring unturned. Player 1 is on base slot 10
    // (anchors (58, 54), (59, 53), (57, 55)).
    const std::shared_ptr<SimMatch> legacy = SimMatch::create(legacy_of(MatchConfig::create(2, 12345)));
    const std::vector<UnitState>& units = legacy->state.units;
    ASSERT_EQ(legacy->state.config.base_slot_for_player(1), 10);
    // Authored anchor 2 is (13, 53), and the unturned entry (155, 155) is simply added to it.
    // Compare the fair hero above, which uses a different index, anchor order and ring frame for
    // the same seed and base.
    EXPECT_EQ(Point(units[0].x, units[0].y), Point(13155, 53155));  // index 1: anchor 2, ring 1
    EXPECT_EQ(Point(units[1].x, units[1].y), Point(59155, 52845));  // index 2: anchor 1, ring 7
    EXPECT_EQ(Point(units[2].x, units[2].y), Point(15000, 54780));  // p0 index 0: anchor 1, ring 6
    const std::vector<const UnitState*> p1_army = army_of(legacy->state, 1);
    EXPECT_EQ(Point(p1_army[0]->x, p1_army[0]->y), Point(56845, 54845));  // p1 index 0: anchor 2, ring 5
}

// The expected count is the ruleset's own number plus the bonus of the base slot. In these cases
// slots 5 and 6 bring two extra peons: classic_marathon starts with 6, so slot 6 gives 8 and slot
// 1 stays at 6, while fast_mobile starts with 4 and gives 6 and 4.
TEST(MatchSeedingTest, StartingPeonsFollowRulesetAndCentreBaseBonus) {
    struct Case {
        const char* ruleset;
        std::vector<std::int32_t> slots;
        std::vector<std::int64_t> peons;
    };
    const std::vector<Case> cases = {
        {"fast_mobile", {5, 8}, {6, 4}},
        {"fast_mobile", {0, 6}, {4, 6}},
        {"classic_marathon", {6, 1}, {8, 6}},
        {"large_beta", {2, 3}, {4, 4}},
    };
    for (const Case& c : cases) {
        MatchConfig config = MatchConfig::create(2, 99);
        // The ruleset and slots are replaced before SimMatch::create, because the peons are
        // already seeded when it returns.
        config.ruleset_id = c.ruleset;
        config.base_slot_assignments = c.slots;
        const std::shared_ptr<SimMatch> match = SimMatch::create(config);
        for (std::int64_t pid = 0; pid < 2; ++pid) {
            EXPECT_EQ(static_cast<std::int64_t>(army_of(match->state, pid).size()), c.peons[pid])
                << c.ruleset << " slot " << c.slots[pid];
            EXPECT_EQ(match->state.players[pid].units_spawned, c.peons[pid]);
        }
        // Player 0's peons come first, right after the two heroes.
        EXPECT_EQ(army_of(match->state, 0).front()->id, 3);
        // Two heroes take ids 1 and 2 and player 0's peons start at 3. In the first case player 0
        // has 6 peons with ids 3 to 8, so player 1's start at 9.
        EXPECT_EQ(army_of(match->state, 1).front()->id, 3 + c.peons[0]);
    }
}

// ---------------------------------------------------------------- placement

TEST(SpawnPlacementTest, HashesMatchWorkedValues) {
    // Worked independently from the placement formulas (32-bit unsigned arithmetic).
    struct Case {
        std::int64_t seed;
        std::int64_t spawn_index;
        std::int64_t count;
        std::int64_t pid;  // -1: fair contract (no player term)
        std::int64_t anchor;
        Point scatter;  // without a package: the plain ring entry scaled to 220
    };
    // The largest seed used here, 2^53 - 1, and the index 2^40 below both exceed 32 bits, so these
    // rows check how wide values are reduced to the 32-bit arithmetic of the hashes.
    constexpr std::int64_t BIG = (std::int64_t{1} << 53) - 1;
    const std::vector<Case> cases = {
        {12345, -1, 3, -1, 0, {155, -155}},
        {12345, 0, 3, -1, 1, {0, -220}},
        {12345, 1, 3, -1, 2, {155, 155}},
        {12345, -2, 3, -1, 0, {-220, 0}},
        {12345, 1, 3, 0, 2, {155, 155}},  // player 0 adds nothing to the legacy hashes
        {12345, 1, 3, 1, 0, {0, 220}},
        {BIG, std::int64_t{1} << 40, 3, -1, 2, {-220, 0}},
        {BIG, std::int64_t{1} << 40, 3, 7, 0, {-155, -155}},
        {0, 5, 5, -1, 1, {0, 220}},
        {0, 5, 5, 3, 2, {-155, 155}},
        {12345, 0, 1, 4, 0, {220, 0}},  // one anchor: always index 0
    };
    for (const Case& c : cases) {
        // A default-constructed match is enough because the hashes are called directly with the
        // seed, the heroes and the arguments. Nothing is seeded and no base exists, which is why
        // the scatter is asked for with a null package.
        SimMatch match;
        match.state.config.player_count = 8;
        match.state.config.rng_seed = c.seed;
        const bool legacy = c.pid >= 0;
        match.state.config.hero_assignments.assign(8, legacy ? "legacy_hero" : "aegis_marshal");
        // Any valid player would do in a fair row. Player 5 is used because a nonzero number would
        // shift the result if the player term slipped into the fair hash, while player 0 would
        // hide it.
        const std::int64_t pid = legacy ? c.pid : 5;  // the fair hashes ignore the player
        SCOPED_TRACE("seed " + std::to_string(c.seed) + " index " + std::to_string(c.spawn_index));
        EXPECT_EQ(SpawningTestAccess::anchor_index(match, pid, c.spawn_index, c.count), c.count > 1 ? c.anchor : 0);
        if (c.count > 1) {
            EXPECT_EQ(SpawningTestAccess::scatter(match, pid, c.spawn_index, nullptr), c.scatter);
        }
        // With no anchors to choose from the index must still be 0, whatever the seed and spawn
        // index are.
        EXPECT_EQ(SpawningTestAccess::anchor_index(match, pid, c.spawn_index, 0), 0);
    }
}

// Checks that two players on mirrored bases get mirrored units under the fair contract. Race and
// hero are made equal first, since a different race would change both the roster and the seed of
// the picks.
TEST(SpawnPlacementTest, FairContractMirrorsMirroredBasesAndLegacyDoesNot) {
    // Base slots 0 and 3 mirror each other across the vertical centre line (x -> 96000 - x).
    MatchConfig config = MatchConfig::create(2, 31337);
    config.base_slot_assignments = {0, 3};
    config.race_assignments = {"human", "human"};
    config.hero_assignments = {"aegis_marshal", "aegis_marshal"};
    // This match is built only to read the map size; the ones compared are created in the loop.
    const auto [width, height] = SimMatch::create(config)->_map_size_mu();
    ASSERT_EQ(width, 96000);

    for (bool legacy : {false, true}) {
        const std::shared_ptr<SimMatch> match = SimMatch::create(legacy ? legacy_of(config) : config);
        const MatchState& state = match->state;
        // Pair player 0's units with player 1's in spawn order, and add further
        // spawns of both so that many spawn indices are compared.
        PlayerState& p0 = match->state.players[0];
        PlayerState& p1 = match->state.players[1];
        // Spawning alternates between the players, so both keep the same number of spawns. Under
        // the legacy contract this also interleaves their draws from the shared generator, which
        // makes their archetypes drift apart.
        for (int i = 0; i < 24; ++i) {
            match->_spawn_unit(p0, match->state.bases[0]);
            match->_spawn_unit(p1, match->state.bases[1]);
        }
        // The pointers are gathered only after the last spawn, because each _spawn_unit call may
        // move the units vector. Each list then holds the hero first, followed by the peons by
        // spawn index, so equal positions can be paired.
        std::vector<const UnitState*> own[2];
        for (const UnitState& unit : state.units) {
            own[unit.owner_id].push_back(&unit);
        }
        ASSERT_EQ(own[0].size(), own[1].size());
        int mirrored = 0;
        int same_archetype = 0;
        for (std::size_t i = 0; i < own[0].size(); ++i) {
            const UnitState& a = *own[0][i];
            const UnitState& b = *own[1][i];
            // A unit at x = 13689 has its mirror image at 96000 - 13689 = 82311, with the same y.
            mirrored += (b.x == width - a.x && b.y == a.y) ? 1 : 0;
            same_archetype += a.archetype_id == b.archetype_id ? 1 : 0;
        }
        const int total = static_cast<int>(own[0].size());
        if (!legacy) {
            EXPECT_EQ(mirrored, total);
            EXPECT_EQ(same_archetype, total);
        } else {
            // One pair that breaks the symmetry is enough here. The seed is fixed, so the outcome
            // is the same on each run and not a matter of chance.
            EXPECT_LT(mirrored, total);
            EXPECT_LT(same_archetype, total);
        }
    }
}

TEST(SpawnPlacementTest, FairPlacementIgnoresThePlayerOnASharedPackage) {
    MatchConfig config = MatchConfig::create(2, 5150);
    // Both players sit on the same base slot, so package and anchors are identical and the player
    // number is the one input left that could move a unit. Indices -2 to 39 cover the negative
    // indices used for heroes as well as ordinary spawns.
    config.base_slot_assignments = {4, 4};
    for (bool legacy : {false, true}) {
        const std::shared_ptr<SimMatch> match = SimMatch::create(legacy ? legacy_of(config) : config);
        int differing = 0;
        for (std::int64_t index = -2; index < 40; ++index) {
            const Point a = match->_spawn_position_for_player(0, match->state.bases[0], index);
            const Point b = match->_spawn_position_for_player(1, match->state.bases[1], index);
            differing += a != b ? 1 : 0;
        }
        if (legacy) {
            EXPECT_GT(differing, 0);
        } else {
            EXPECT_EQ(differing, 0);
        }
    }
}

// A match in which players 12 and 13 have no base package: their garages
// stand at the map centre and everything of theirs falls back to fixed offsets.
std::shared_ptr<SimMatch> match_with_unpackaged_players(bool legacy) {
    MatchConfig config = MatchConfig::create(12, 777);
    config.player_count = 14;
    config.race_assignments.resize(14, "human");
    config.hero_assignments.resize(14, "aegis_marshal");
    config.team_assignments.resize(14);
    for (std::int32_t pid = 12; pid < 14; ++pid) {
        // Resizing fills the new entries with 0, which would put both extra players on team 0.
        // Each gets a team of its own instead.
        config.team_assignments[static_cast<std::size_t>(pid)] = pid;
    }
    config.base_slot_assignments.resize(14);
    config.base_slot_assignments[12] = 12;
    config.base_slot_assignments[13] = 13;
    return SimMatch::create(legacy ? legacy_of(config) : config);
}

TEST(SpawnPlacementTest, WithoutAnchorsUnitsRingTheGarage) {
    for (bool legacy : {false, true}) {
        const std::shared_ptr<SimMatch> match = match_with_unpackaged_players(legacy);
        const MatchState& state = match->state;
        ASSERT_EQ(state.config.base_package_for_player(13), nullptr);
        const BaseState& garage = state.bases[13];
        const Point centre(garage.x, garage.y);

        // Spawn index n takes ring entry n modulo 8; negative indices wrap to the end.
        for (std::int64_t index = -9; index < 17; ++index) {
            // The remainder in C++ keeps the sign of the dividend, so -9 % 8 is -1. Adding 8 and
            // reducing again gives 7, the last ring entry, and leaves indices that were already
            // positive unchanged.
            const std::int64_t entry = ((index % 8) + 8) % 8;
            const MuOffset offset = SimMatch::SPAWN_OFFSETS[static_cast<std::size_t>(entry)];
            EXPECT_EQ(match->_spawn_position_for_player(13, garage, index),
                      Point(centre.first + offset.x, centre.second + offset.y))
                << index;
        }
        // Index -1 wraps to entry 7, a diagonal one of 1061 on each axis, about 1500 / sqrt(2).
        // Index -2 wraps to entry 6, straight up by the full 1500.
        EXPECT_EQ(match->_spawn_position_for_player(13, garage, -1), Point(centre.first + 1061, centre.second - 1061));
        EXPECT_EQ(match->_spawn_position_for_player(13, garage, -2), Point(centre.first, centre.second - 1500));

        // Seeded units: the four starting peons on ring entries 0..3, the hero by its placement index.
        const std::vector<const UnitState*> army = army_of(state, 13);
        ASSERT_EQ(army.size(), 4u);
        for (std::size_t k = 0; k < army.size(); ++k) {
            const MuOffset offset = SimMatch::SPAWN_OFFSETS[k];
            EXPECT_EQ(Point(army[k]->x, army[k]->y), Point(centre.first + offset.x, centre.second + offset.y));
        }
        // Heroes come first in player order, so units[13] is player 13's with id 14. Its legacy
        // index 14 takes ring entry 14 % 8 = 6, whereas the fair index -1 takes entry 7.
        const UnitState& hero = state.units[13];
        ASSERT_TRUE(hero.is_hero);
        EXPECT_EQ(Point(hero.x, hero.y), match->_spawn_position_for_player(13, garage, legacy ? hero.id : -1));

        // Structures at the fixed offsets around the garage.
        for (std::int64_t slot = 0; slot < 4; ++slot) {
            const MuOffset b = Balance::BARRICADE_SLOT_OFFSETS_MU[static_cast<std::size_t>(slot)];
            const MuOffset t = Balance::TOWER_SLOT_OFFSETS_MU[static_cast<std::size_t>(slot)];
            EXPECT_EQ(match->_barricade_position(13, slot), Point(centre.first + b.x, centre.second + b.y));
            EXPECT_EQ(match->_tower_position(13, slot), Point(centre.first + t.x, centre.second + t.y));
        }
        std::int64_t seeded = 0;
        for (const BarricadeState& structure : state.barricades) {
            if (structure.player_id == 13) {
                const Point expected = structure.is_tower() ? match->_tower_position(13, structure.slot)
                                                            : match->_barricade_position(13, structure.slot);
                EXPECT_EQ(Point(structure.x, structure.y), expected);
                ++seeded;
            }
        }
        // Four barricades and four towers. The count also proves that the loop above really met
        // this player's structures and did not pass by finding none.
        EXPECT_EQ(seeded, 8);
        EXPECT_TRUE(state.invariant_errors().empty());
    }
}

TEST(SpawnPlacementTest, PointsNearTheEdgeAreClampedIntoTheMap) {
    const std::shared_ptr<SimMatch> match = match_with_unpackaged_players(false);
    const auto [width, height] = match->_map_size_mu();
    BaseState corner;
    corner.x = 100;
    corner.y = height - 100;
    // The garage is an argument here, so a loose BaseState can stand anywhere without touching the
    // match. Entry 4 gives x = 100 - 1500 = -1400, which is clamped to 0, and y stays as it is
    // because each axis is clamped on its own.
    EXPECT_EQ(match->_spawn_position_for_player(13, corner, 4), Point(0, height - 100));     // (-1500, 0)
    // Downwards the sum is height - 100 + 1500, cut back to height. The far edge itself is a
    // permitted coordinate, not height - 1.
    EXPECT_EQ(match->_spawn_position_for_player(13, corner, 2), Point(100, height));        // (0, 1500)
    EXPECT_EQ(match->_spawn_position_for_player(13, corner, 3), Point(0, height));          // (-1061, 1061)

    // The structure helpers take no garage argument and read the base from the match state, so
    // here the stored garage has to be moved. It is held by reference; a copy would leave their
    // answers unchanged.
    BaseState& garage = match->state.bases[13];
    garage.x = 1000;
    garage.y = 1000;
    EXPECT_EQ(match->_tower_position(13, 0), Point(0, 0));
    EXPECT_EQ(match->_barricade_position(13, 3), Point(0, 1000));
    garage.x = width - 1000;
    garage.y = height - 1000;
    EXPECT_EQ(match->_tower_position(13, 2), Point(width, height));
    EXPECT_EQ(match->_barricade_position(13, 1), Point(width, height - 1000));
    // A slot number outside 0..3 answers the garage rather than reading past the table.
    EXPECT_EQ(match->_barricade_position(13, 7), Point(width - 1000, height - 1000));
}

// Two players have 8 structures each with ids 1 to 16, so the factories hand out 17 and 18. Each
// call uses up an id although the list does not grow: storing the returned structure is the
// caller's job, and dropping it leaves a gap in the ids.
TEST(SpawnPlacementTest, FactoriesTakeTheNextStructureIdWithoutAppending) {
    const std::shared_ptr<SimMatch> match = SimMatch::create(MatchConfig::create(2, 3));
    const std::size_t before = match->state.barricades.size();
    const BarricadeState barricade = match->_create_barricade(1, 2, 325);
    const BarricadeState tower = match->_create_tower(0, 3, 250);
    EXPECT_EQ(match->state.barricades.size(), before);
    EXPECT_EQ(barricade.id, 17);
    EXPECT_EQ(tower.id, 18);
    EXPECT_EQ(match->state.next_barricade_id, 19);
    EXPECT_TRUE(barricade.is_barricade());
    EXPECT_TRUE(tower.is_tower());
    EXPECT_EQ(barricade.player_id, 1);
    EXPECT_EQ(barricade.slot, 2);
    EXPECT_EQ(barricade.hp, 325);
    EXPECT_EQ(Point(barricade.x, barricade.y), match->_barricade_position(1, 2));
    EXPECT_EQ(Point(tower.x, tower.y), match->_tower_position(0, 3));
    EXPECT_EQ(barricade.attack_cooldown, 0);
    EXPECT_EQ(barricade.last_hit_by_pid, -1);
}

// ---------------------------------------------------------------- the spawn cycle

TEST(SpawnCycleTest, IncomeAndSpawnsArriveOncePerInterval) {
    const std::shared_ptr<SimMatch> match = SimMatch::create(MatchConfig::create(2, 2468));
    MatchState& state = match->state;
    std::vector<std::int64_t> income_ticks;
    std::vector<std::int64_t> spawn_ticks;
    for (int i = 0; i < 250; ++i) {
        const std::int64_t tick = state.tick;
        const std::int64_t gold = state.players[0].gold;
        const std::int64_t lumber = state.players[0].lumber;
        const std::size_t spawned_before = static_cast<std::size_t>(state.players[0].units_spawned);
        const std::size_t events_before = state.events.size();
        match->tick();
        // Unit kill bounties also pay: take them out to see the income alone.
        std::int64_t kills = 0;
        for (std::size_t e = events_before; e < state.events.size(); ++e) {
            const std::string& event = state.events[e];
            if (event.find("unit_died") != std::string::npos && event.find("killer=0") != std::string::npos) ++kills;
        }
        // What remains after taking out the bounties is the garage income. With two kills in a
        // tick, the gold gained minus 2 * KILL_BOUNTY_GOLD must be 0 between cycles and 5 on a
        // cycle.
        const std::int64_t gold_income = state.players[0].gold - gold - kills * Balance::KILL_BOUNTY_GOLD;
        const std::int64_t lumber_income = state.players[0].lumber - lumber - kills * Balance::KILL_BOUNTY_LUMBER;
        if (gold_income != 0) {
            income_ticks.push_back(tick);
            EXPECT_EQ(gold_income, 5);
            EXPECT_EQ(lumber_income, 5);
        }
        // Units leave and die once waves march, so count the spawns themselves.
        const std::size_t spawned_now = static_cast<std::size_t>(state.players[0].units_spawned);
        if (spawned_now != spawned_before) {
            spawn_ticks.push_back(tick);
            ASSERT_EQ(spawned_now, spawned_before + 1);  // spawn count 1 with no upgrades
            // The newest unit is the last of the army because spawns are appended. The list is
            // fetched anew each time, since the tick may have moved or removed units.
            const UnitState* newest = army_of(state, 0).back();
            EXPECT_EQ(newest->spawn_tick, tick);
            EXPECT_EQ(state.bases[0].spawn_cooldown, 83);
        }
    }
    // The countdown starts at 83 and drops by one in each tick, starting with tick 0, so it runs
    // out in tick 82. It is then set to 83 again, which gives 82 + 83 = 165 and 165 + 83 = 248.
    EXPECT_EQ(income_ticks, (std::vector<std::int64_t>{82, 165, 248}));
    EXPECT_EQ(spawn_ticks, (std::vector<std::int64_t>{82, 165, 248}));
}

// One garage about to run out, the other far from it.
struct CycleSetup {
    // A countdown of 1 reaches 0 in the next spawning phase, so by default the cycle runs at once.
    std::int64_t cooldown = 1;
    std::int64_t spawn_rate_tier = 0;
    std::int64_t food_cap_tier = 0;
    std::int64_t army = 4;  // live army units of player 0 before the cycle
    bool destroyed = false;
};

struct CycleResult {
    std::int64_t gold_gain = 0;
    std::int64_t lumber_gain = 0;
    std::int64_t spawned = 0;
    std::int64_t cooldown_after = 0;
    // The defaulted comparison covers all four fields, so a single EXPECT_EQ checks a whole cycle
    // and a field added later is included without further work.
    bool operator==(const CycleResult&) const = default;
};

// Builds a match, forces player 0's garage into the given situation, runs the spawning phase alone
// and returns what changed. No other phase runs, so the differences in gold, lumber and units come
// from spawning only.
CycleResult run_one_cycle(const CycleSetup& setup, bool refresh_caches, bool legacy = false) {
    const MatchConfig config = MatchConfig::create(2, 1357);
    const std::shared_ptr<SimMatch> match = SimMatch::create(legacy ? legacy_of(config) : config);
    MatchState& state = match->state;
    PlayerState& player = state.players[0];
    player.upgrades.set("spawn_rate", setup.spawn_rate_tier);
    player.upgrades.set("food_cap", setup.food_cap_tier);
    // Adjust the army: extra copies of the first peon, or killed peons.
    const UnitState model = *army_of(state, 0).front();
    std::int64_t live = static_cast<std::int64_t>(army_of(state, 0).size());
    // A base slot with a peon bonus can start above the wanted number, so the surplus is killed by
    // setting hp to 0. The dead stay in state.units, which also checks that only living units
    // count towards the food cap.
    for (UnitState& unit : state.units) {
        if (live > setup.army && unit.owner_id == 0 && unit.is_army() && unit.alive()) {
            unit.hp = 0;
            --live;
        }
    }
    for (; live < setup.army; ++live) {
        UnitState copy = model;
        // Each copy takes a fresh id from the counter, so ids stay unique and the cycle's own
        // spawns continue after them.
        copy.id = state.next_unit_id++;
        state.units.push_back(copy);
    }
    state.bases[0].spawn_cooldown = setup.cooldown;
    state.bases[0].destroyed = setup.destroyed;
    state.bases[1].spawn_cooldown = 50;

    const std::int64_t gold = player.gold;
    const std::int64_t lumber = player.lumber;
    // Measured after the army has been adjusted, so that the difference at the end counts only
    // units added by the cycle.
    const std::size_t units = state.units.size();
    const std::int64_t p1_gold = state.players[1].gold;
    if (refresh_caches) {
        SpawningTestAccess::refresh_caches(*match);
    }
    SpawningTestAccess::tick_spawning(*match);
    EXPECT_EQ(state.players[1].gold, p1_gold);
    // Player 1's garage must do nothing but count down from 50 to 49, which shows that a cycle of
    // one garage does not pay or spawn for the other.
    EXPECT_EQ(state.bases[1].spawn_cooldown, 49);
    return CycleResult{player.gold - gold, player.lumber - lumber, static_cast<std::int64_t>(state.units.size() - units),
                       state.bases[0].spawn_cooldown};
}

TEST(SpawnCycleTest, FoodCapSpawnCountAndCountdownCases) {
    struct Case {
        const char* name;
        CycleSetup setup;
        CycleResult expected;
    };
    // The cap is 10 living army units, and the first food upgrade lifts it to 13. Spawn rate tier
    // 2 asks for 3 units: with 9 alive only 10 - 9 = 1 fits, and with 11 alive under the raised
    // cap 13 - 11 = 2. At or above the cap nothing spawns, yet income is paid and the countdown
    // restarts at 83. A destroyed garage does neither and keeps its countdown at 1.
    const std::vector<Case> cases = {
        {"plain cycle", {}, {5, 5, 1, 83}},
        {"spawn count 3 with room for 1", {1, 2, 0, 9, false}, {5, 5, 1, 83}},
        {"spawn count 3 with room", {1, 2, 0, 4, false}, {5, 5, 3, 83}},
        {"food cap upgrade makes room", {1, 2, 1, 11, false}, {5, 5, 2, 83}},
        {"at the cap: income only", {1, 0, 0, 10, false}, {5, 5, 0, 83}},
        {"above the cap: income only", {1, 3, 0, 12, false}, {5, 5, 0, 83}},
        {"stored countdown 0 runs now", {0, 0, 0, 4, false}, {5, 5, 1, 83}},
        {"stored countdown below 0 runs now", {-7, 0, 0, 4, false}, {5, 5, 1, 83}},
        {"countdown still running", {5, 0, 0, 4, false}, {0, 0, 0, 4}},
        {"destroyed garage", {1, 0, 0, 4, true}, {0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        // The cycle answers the same from this tick's picture as from the state.
        EXPECT_EQ(run_one_cycle(c.setup, true), c.expected) << c.name << " (cached)";
        EXPECT_EQ(run_one_cycle(c.setup, false), c.expected) << c.name << " (direct)";
    }
}

TEST(SpawnCycleTest, ContractsDifferInGeneratorUseAndRosterSequence) {
    for (bool legacy : {false, true}) {
        const MatchConfig config = MatchConfig::create(2, 8642);
        const std::shared_ptr<SimMatch> match = SimMatch::create(legacy ? legacy_of(config) : config);
        MatchState& state = match->state;
        state.players[0].upgrades.set("spawn_rate", 2);
        state.bases[0].spawn_cooldown = 1;
        const std::int64_t spawned_before = state.players[0].units_spawned;
        // Copied after seeding and before the cycle, because the legacy contract has already drawn
        // for the starting peons. Only the draws of this one cycle are compared.
        SimRng expected_rng = state.rng;
        SpawningTestAccess::refresh_caches(*match);
        SpawningTestAccess::tick_spawning(*match);
        const std::vector<const UnitState*> army = army_of(state, 0);
        ASSERT_EQ(static_cast<std::int64_t>(army.size()), spawned_before + 3);
        // The three new units continue the sequence where seeding stopped. After 4 starting peons
        // they carry 4, 5 and 6 under the fair contract, and each legacy unit moves the expected
        // generator on by one step.
        for (std::int64_t k = 0; k < 3; ++k) {
            const UnitState& unit = *army[static_cast<std::size_t>(spawned_before + k)];
            EXPECT_EQ(unit.roster_sequence, legacy ? -1 : spawned_before + k);
            if (legacy) {
                expected_rng.next();  // one roster draw per unit
            }
        }
        EXPECT_EQ(state.rng.state, expected_rng.state) << (legacy ? "legacy" : "fair");
        EXPECT_EQ(state.players[0].units_spawned, spawned_before + 3);
    }
}

}  // namespace
}  // namespace qv
