/*
 * Builds match engines, ticks them and judges them by their state, through its hash, its stored
 * form and its invariant check. Determinism is the common thread: engines made from equal
 * configurations, restored from a stored state or run under profiling must reach the same hashes
 * as their counterparts. The tests share no fixture, and several write straight into the state or
 * into a bare SimMatch to set up a case. The test of the native spatial switch also changes the
 * process environment, which an engine reads when it is made, and puts it back at the end.
 */
#include "sim/match.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <algorithm>
#include <vector>

#include "core/json_text.hpp"
#include "sim/content/content_catalog.hpp"
#include "sim/content/hero_catalog.hpp"
#include "sim/match_config.hpp"
#include "sim/match_state.hpp"

namespace qv {
namespace {

// On a failed comparison, both states as JSON, so a diff shows where they part.
std::string diff_hint(const MatchState& a, const MatchState& b) {
    return "\nfirst:  " + JsonText::plain(a.to_dict()) + "\nsecond: " + JsonText::plain(b.to_dict());
}

TEST(SimMatchTest, CreationFurnishesEveryPlayerInPlayerOrder) {
    for (std::int64_t players : {2, 4, 12}) {
        const MatchConfig config = MatchConfig::create(players, 987654321);
        const std::shared_ptr<SimMatch> match = SimMatch::create(config);
        ASSERT_NE(match, nullptr);
        const MatchState& state = match->state;
        const RulesetConfig* ruleset = config.ruleset_config();
        ASSERT_NE(ruleset, nullptr);

        EXPECT_EQ(state.config, config);
        EXPECT_EQ(state.tick, 0);
        EXPECT_TRUE(state.events.empty());
        EXPECT_TRUE(state.traders.empty());
        EXPECT_FALSE(state.over);
        EXPECT_EQ(state.winner, -1);
        // Creation must hand over the generator exactly as freshly seeded. A draw taken from it
        // while furnishing the players would shift every draw the match makes later.
        EXPECT_EQ(state.rng.state, SimRng(config.rng_seed).state);
        // These sizes are asserted, not expected: the loop below dereferences what it looks up for
        // each pid without a null check, so a short list has to end the test here.
        ASSERT_EQ(state.players.size(), static_cast<std::size_t>(players));
        ASSERT_EQ(state.bases.size(), static_cast<std::size_t>(players));
        ASSERT_EQ(state.spruckeries.size(), static_cast<std::size_t>(players));
        for (std::int64_t pid = 0; pid < players; ++pid) {
            const PlayerState& player = *state.get_player(pid);
            EXPECT_EQ(player.id, pid);
            EXPECT_EQ(player.hero_id, config.hero_id_for_player(pid));
            EXPECT_EQ(player.gold, ruleset->starting_gold);
            EXPECT_EQ(player.lumber, ruleset->starting_lumber);
            EXPECT_EQ(player.income_gold, ruleset->base_income_gold_per_sec);
            EXPECT_EQ(player.income_lumber, ruleset->base_income_lumber_per_sec);

            const BasePackageConfig* package = config.base_package_for_player(pid);
            ASSERT_NE(package, nullptr);
            const BaseState& base = *state.get_base(pid);
            EXPECT_EQ(base.player_id, pid);
            // The package gives whole tiles and the state holds thousandths of a tile, so a core
            // at x = 12 is stored as 12000. The shop position below is scaled the same way.
            EXPECT_EQ(base.x, package->main_core_position.x * 1000);
            EXPECT_EQ(base.y, package->main_core_position.y * 1000);
            EXPECT_EQ(base.hp, ruleset->garage_hp);
            // Written out instead of read from the ruleset, so a change of the starting cooldown
            // has to be made here as well.
            EXPECT_EQ(base.spawn_cooldown, 83);
            EXPECT_FALSE(base.destroyed);

            const SpruckeryState& spruckery = *state.get_spruckery(pid);
            EXPECT_EQ(spruckery.player_id, pid);
            EXPECT_EQ(spruckery.x, package->shop_position.x * 1000);
            EXPECT_EQ(spruckery.y, package->shop_position.y * 1000);
        }
        EXPECT_TRUE(state.invariant_errors().empty());
    }
}

TEST(SimMatchTest, MatchWithoutCommandsTicksAndStaysValid) {
    for (std::int64_t players : {2, 4, 12}) {
        const std::shared_ptr<SimMatch> match = SimMatch::create(MatchConfig::create(players, 31337));
        for (int i = 0; i < 300; ++i) {
            match->tick();
            // Checked after each tick and not once at the end, so a failure names the first tick
            // that broke an invariant. The printed i counts from 0: i = 0 means the state after
            // the first tick.
            ASSERT_TRUE(match->state.invariant_errors().empty()) << "players " << players << " tick " << i;
        }
        EXPECT_EQ(match->state.tick, 300);
        EXPECT_FALSE(match->state.over);
        // A played state must still be one that from_dict accepts; it returns an empty optional
        // for a state it refuses.
        EXPECT_TRUE(MatchState::from_dict(match->state.to_dict()).has_value());
    }
}

TEST(SimMatchTest, EqualConfigurationsGiveEqualStatesAtEveryTick) {
    MatchConfig legacy = MatchConfig::create(4, 77);
    // Giving all four players the legacy hero puts this configuration under the legacy rule
    // contract, so equality is tested there too and not only with the heroes that create assigns.
    legacy.hero_assignments.assign(4, std::string(HeroCatalog::LEGACY_HERO_ID));
    for (const MatchConfig& config : {MatchConfig::create(4, 77), MatchConfig::create(12, 5), legacy}) {
        const std::shared_ptr<SimMatch> first = SimMatch::create(config);
        const std::shared_ptr<SimMatch> second = SimMatch::create(config);
        for (int i = 0; i < 200; ++i) {
            // Compared before the two ticks, so i = 0 checks the freshly created states and i = 5
            // those after five ticks. The streamed text is evaluated only when the comparison
            // fails, so passing ticks do not pay for two full JSON dumps.
            ASSERT_EQ(first->state.state_hash(), second->state.state_hash())
                << "tick " << i << diff_hint(first->state, second->state);
            first->tick();
            second->tick();
        }
    }
}

TEST(SimMatchTest, GoldenStateHash) {
    // The hash of a fixed match pins creation and every tick phase across
    // builds, compilers and platforms. It changes only with a deliberate
    // change of the rules (a phase filled in, a seeding step, a stored key):
    // update it together with that change and say so, never to make a build pass.
    // (Cross-checked once against an independent sorted-key JSON writer and SHA-256.)
    const std::shared_ptr<SimMatch> match = SimMatch::create(MatchConfig::create(4, 20240611));
    // Taken before any tick, this hash pins creation alone. If it holds and the one after 100
    // ticks does not, the difference arose in the tick phases.
    EXPECT_EQ(match->state.state_hash(), "0d294798c9f6daf84780ee7df60f2adff17f1493809a2860d9d2867c2554e6fd");
    for (int i = 0; i < 100; ++i) {
        match->tick();
    }
    EXPECT_EQ(match->state.state_hash(), "c9d929d8cf80853ad11feb686ea3f9c0ede831b8785eae5fa638c0d5351dbf23");
}

TEST(SimMatchTest, RuleContractFollowsTheStoredHeroAssignments) {
    const MatchConfig made = MatchConfig::create(4, 9);
    EXPECT_FALSE(SimMatch::create(made)->_uses_legacy_roster_rng_contract());

    // The same configuration stored before heroes existed replays under the legacy contract.
    Json dict = made.to_dict();
    // Loading must not fill the missing list with the heroes create would choose: that would move
    // the stored match to the fair contract.
    dict.erase("hero_assignments");
    EXPECT_TRUE(SimMatch::create(MatchConfig::from_dict(dict))->_uses_legacy_roster_rng_contract());

    struct Case {
        std::vector<std::string> heroes;
        bool legacy;
    };
    // An empty list, or one naming the legacy hero throughout, means the legacy contract; a single
    // other id is enough for the fair one, even an id that is in no catalog.
    const std::vector<Case> cases = {
        {{}, true},
        {{"legacy_hero", "legacy_hero"}, true},
        {{"legacy_hero", "aegis_marshal"}, false},
        {{"legacy_hero", "no_such_hero"}, false},  // compared as stored, before normalisation
        {{"trailblazer", "aegis_marshal"}, false},
    };
    for (const Case& c : cases) {
        // Each case needs its own engine, because an engine keeps its first answer: a shared one
        // would repeat the true of the first case for all five. Writing the fields directly also
        // lets the unknown hero id reach the check as it is.
        SimMatch match;
        match.state.config.player_count = 2;
        match.state.config.hero_assignments = c.heroes;
        EXPECT_EQ(match._uses_legacy_roster_rng_contract(), c.legacy) << c.heroes.size();
    }
}

TEST(SimMatchTest, RuleContractIsFixedPerEngineObject) {
    const std::shared_ptr<SimMatch> match = SimMatch::create(MatchConfig::create(2, 1));
    EXPECT_FALSE(match->_uses_legacy_roster_rng_contract());
    // Asked afresh, this list would give true, so the false that follows shows that the answer was
    // kept. An engine that changed its answer here would mix two rule contracts within one match.
    match->state.config.hero_assignments.assign(2, "legacy_hero");
    EXPECT_FALSE(match->_uses_legacy_roster_rng_contract());
    // A new engine decides afresh from its own state.
    EXPECT_TRUE(SimMatch::from_state(match->state)->_uses_legacy_roster_rng_contract());
}

TEST(SimMatchTest, FairRosterSeed) {
    // Known values of the seed formula; replays of the fair contract depend on them.
    struct Case {
        std::int64_t rng_seed;
        std::int64_t spawn_index;
        const char* race;
        // Needs more than a signed 32-bit integer: 3871016014 lies above that type's maximum of
        // 2147483647.
        std::int64_t expected;
    };
    const std::vector<Case> cases = {
        {12345, 0, "human", 1211164764},
        {0, 7, "devil", 1547169489},
        {(std::int64_t{1} << 53) - 1, 41, "orc", 3871016014},
        {5, 0, "", 1769400011},
    };
    for (const Case& c : cases) {
        // Only the seed is set, so the formula has to give these values without any players, bases
        // or ticks. An empty race name is valid input as well.
        SimMatch match;
        match.state.config.rng_seed = c.rng_seed;
        EXPECT_EQ(match._stable_roster_spawn_seed(c.race, c.spawn_index), c.expected) << c.race;
    }
}

TEST(SimMatchTest, MapSizeComesFromTheResolvedMap) {
    const std::shared_ptr<SimMatch> match = SimMatch::create(MatchConfig::create(4, 3));
    const MapConfig* map = match->state.config.map_config();
    ASSERT_NE(map, nullptr);
    // Same scale as the base positions, 1000 to a tile: a map 64 tiles wide measures 64000.
    const auto [width, height] = match->_map_size_mu();
    EXPECT_EQ(width, map->map_size_tiles.x * 1000);
    EXPECT_EQ(height, map->map_size_tiles.y * 1000);
}

TEST(SimMatchTest, FinishedMatchDoesNotTick) {
    const std::shared_ptr<SimMatch> match = SimMatch::create(MatchConfig::create(2, 11));
    match->tick();
    match->state.over = true;
    match->state.winner = 0;
    match->state.winner_team = 0;
    // Taken after the result fields are written, so that only the refused ticks below could still
    // change it.
    const std::string before = match->state.state_hash();
    // Switched on so that tick_count would rise if a refused tick got as far as being measured.
    match->performance_profiling_enabled = true;
    for (int i = 0; i < 5; ++i) {
        match->tick();
    }
    EXPECT_EQ(match->state.state_hash(), before);
    EXPECT_EQ(match->state.tick, 1);
    EXPECT_EQ(match->performance_report()["tick_count"], 0);
}

TEST(SimMatchTest, PerformanceReport) {
    const std::shared_ptr<SimMatch> match = SimMatch::create(MatchConfig::create(4, 8));
    const Json fresh = match->performance_report();
    EXPECT_EQ(fresh["enabled"], false);
    EXPECT_EQ(fresh["native_spatial_index_active"], false);
    EXPECT_EQ(fresh["tick_count"], 0);
    // Both sections are present as empty objects, not null or absent, before anything was
    // profiled.
    EXPECT_EQ(fresh["phases"], Json::object());
    EXPECT_EQ(fresh["counters"], Json::object());

    // Counts are taken only while profiling is on.
    match->_record_performance_count("target_native_rescans");
    EXPECT_EQ(match->performance_report()["counters"], Json::object());

    match->tick();  // unprofiled ticks are not counted
    match->performance_profiling_enabled = true;
    const std::string hash_before = match->state.state_hash();
    for (int i = 0; i < 3; ++i) {
        match->tick();
    }
    // The amount is added to the named counter and defaults to 1, so these two calls give 5 + 1 =
    // 6.
    match->_record_performance_count("target_native_candidates", 5);
    match->_record_performance_count("target_native_candidates");
    // Switching profiling off keeps what was gathered: the tick that follows advances the state,
    // while the report stays at three ticks.
    match->performance_profiling_enabled = false;
    match->tick();

    const Json report = match->performance_report();
    EXPECT_EQ(report["enabled"], false);
    EXPECT_EQ(report["tick_count"], 3);
    EXPECT_EQ(report["counters"], Json({{"target_native_candidates", 6}}));
    const Json& phases = report["phases"];
    // The six timed groups of the tick; the stat refresh adds its own detail phases.
    for (const char* name : {"commands_and_stats", "economy_and_spawn", "indexes_and_positions", "barricades",
                             "units_and_combat", "resolution"}) {
        // Asserted because phases is const, and operator[] on a const Json requires the key to
        // exist.
        ASSERT_TRUE(phases.contains(name)) << name;
        const Json& phase = phases[name];
        EXPECT_TRUE(phase["average_usec"].is_number_float());
        // Only relations are checked, since the times depend on the machine: a total cannot be
        // below its largest part, and a very short phase may read 0.
        EXPECT_GE(phase["total_usec"].get<std::int64_t>(), phase["peak_usec"].get<std::int64_t>());
        EXPECT_GE(phase["peak_usec"].get<std::int64_t>(), 0);
    }
    // Profiling changes no result: the profiled ticks advanced the state as plain ones do.
    const std::shared_ptr<SimMatch> plain = SimMatch::create(MatchConfig::create(4, 8));
    // Five ticks match the other engine's 1 unprofiled + 3 profiled + 1 unprofiled.
    for (int i = 0; i < 5; ++i) {
        plain->tick();
    }
    EXPECT_EQ(plain->state.state_hash(), match->state.state_hash());
    // Keeps the equality above from holding trivially: the hash has to move as the match advances.
    EXPECT_NE(hash_before, match->state.state_hash());
}

// People read the report top to bottom: its keys keep their order, and the
// phases come in the order each was first recorded, not sorted.
TEST(SimMatchTest, PerformanceReportKeepsTheOrderOfFirstRecording) {
    const std::shared_ptr<SimMatch> match = SimMatch::create(MatchConfig::create(4, 8));
    match->performance_profiling_enabled = true;
    match->tick();
    // Held as OrderedJson because a plain Json sorts its keys, which would put counters before
    // enabled and hide the order under test.
    const OrderedJson report = match->performance_report();
    std::vector<std::string> keys;
    for (auto it = report.begin(); it != report.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"enabled", "native_spatial_index_active", "tick_count", "phases",
                                              "counters"}));
    std::vector<std::string> groups;
    std::vector<std::string> all;
    const std::vector<std::string> tick_order = {"commands_and_stats", "economy_and_spawn", "indexes_and_positions",
                                                 "barricades", "units_and_combat", "resolution"};
    for (auto it = report["phases"].begin(); it != report["phases"].end(); ++it) {
        all.push_back(it.key());
        // Detail phases are left out of groups, so this test pins the order of the six groups
        // without fixing which detail phases exist.
        if (std::find(tick_order.begin(), tick_order.end(), it.key()) != tick_order.end()) groups.push_back(it.key());
    }
    EXPECT_EQ(groups, tick_order);
    // The stat refresh times its detail phases inside the first group, so they come before it.
    ASSERT_FALSE(all.empty());
    // With position 0, rfind can match only at the very start, which makes this a prefix test: it
    // gives 0 or npos.
    EXPECT_EQ(all.front().rfind("stats_", 0), 0u) << all.front();
    const std::string text = report.dump();
    // The written text must keep the order too; sorted keys would put barricades first.
    EXPECT_LT(text.find("\"commands_and_stats\""), text.find("\"barricades\""));
}

// The environment belongs to the whole process. The checks here are EXPECT throughout, since a
// fatal one would return early and leave the variable changed for later tests.
TEST(SimMatchTest, NativeSpatialSwitchIsReadWhenTheEngineIsMade) {
    const char* name = SimMatch::DISABLE_NATIVE_SPATIAL_ENV;
    const char* saved = std::getenv(name);
    // Copied at once, because later setenv and unsetenv calls may invalidate what the pointer from
    // getenv refers to. Afterwards the pointer is only tested for null.
    const std::string saved_value = saved != nullptr ? saved : "";
    struct Case {
        const char* value;  // nullptr: unset
        bool enabled;
    };
    // Only the exact text 1 turns the index off. The entry with a trailing space rules out
    // trimming or number parsing, either of which would read it as 1.
    for (const Case& c : std::vector<Case>{{nullptr, true}, {"1", false}, {"0", true}, {"", true}, {"true", true},
                                           {"1 ", true}}) {
        if (c.value == nullptr) {
            unsetenv(name);
        } else {
            // The last argument allows overwriting; with 0 the value left by an earlier case would
            // stay in place.
            setenv(name, c.value, 1);
        }
        const SimMatch match;
        EXPECT_EQ(match.native_spatial_index_enabled, c.enabled) << (c.value ? c.value : "(unset)");
        EXPECT_EQ(SimMatch::create(MatchConfig::create(2, 1))->native_spatial_index_enabled, c.enabled);
    }
    setenv(name, "1", 1);
    const SimMatch made_while_disabled;
    unsetenv(name);
    EXPECT_FALSE(made_while_disabled.native_spatial_index_enabled);  // later changes do not reach it
    // If the variable was unset at the start, the unsetenv above has already restored that.
    if (saved != nullptr) {
        setenv(name, saved_value.c_str(), 1);
    }
}

TEST(SimMatchTest, RestoredEngineContinuesAsTheOneThatStoredIt) {
    for (std::int64_t players : {2, 12}) {
        const std::shared_ptr<SimMatch> original = SimMatch::create(MatchConfig::create(players, 4711));
        for (int i = 0; i < 40; ++i) {
            original->tick();
        }
        // Goes through JSON text and not just the dictionary, so a value altered by writing or
        // parsing shows up as well.
        std::optional<Json> stored = JsonText::parse(JsonText::plain(original->state.to_dict()));
        ASSERT_TRUE(stored.has_value());
        std::optional<MatchState> state = MatchState::from_dict(*stored);
        ASSERT_TRUE(state.has_value());
        const std::shared_ptr<SimMatch> restored = SimMatch::from_state(std::move(*state));
        ASSERT_NE(restored, nullptr);
        // Anything the engine keeps outside its state and cannot rebuild from it would make the
        // two part during these ticks.
        for (int i = 0; i < 60; ++i) {
            original->tick();
            restored->tick();
            ASSERT_EQ(original->state.state_hash(), restored->state.state_hash())
                << "tick " << original->state.tick << diff_hint(original->state, restored->state);
        }
    }
}

TEST(SimMatchTest, FromStateRefusesBrokenStates) {
    const std::shared_ptr<SimMatch> match = SimMatch::create(MatchConfig::create(4, 2));
    // The untouched state is accepted, so each refusal below is due to the one edit made to its
    // copy.
    EXPECT_NE(SimMatch::from_state(match->state), nullptr);

    MatchState missing_player = match->state;
    missing_player.players.pop_back();
    EXPECT_EQ(SimMatch::from_state(missing_player), nullptr);

    MatchState stuck_generator = match->state;
    stuck_generator.rng.state = 0;
    EXPECT_EQ(SimMatch::from_state(stuck_generator), nullptr);

    MatchState stray_unit = match->state;
    UnitState unit;
    // The id is taken from the counter, which moves on, so the id is in order and the owner is the
    // only thing wrong: with four players, owners run from 0 to 3.
    unit.id = stray_unit.next_unit_id++;
    unit.owner_id = 4;
    stray_unit.units.push_back(unit);
    EXPECT_EQ(SimMatch::from_state(stray_unit), nullptr);
}

TEST(SimMatchTest, HandBuiltConfigurationCannotExhaustMemory) {
    MatchConfig config = MatchConfig::create(4, 1);
    // That is 1099511627776 players. Creation is expected to cut the number down to at most
    // MAX_PLAYERS and still return a match, not refuse it.
    config.player_count = std::int64_t{1} << 40;
    const std::shared_ptr<SimMatch> match = SimMatch::create(config);
    ASSERT_NE(match, nullptr);
    EXPECT_LE(match->state.players.size(), static_cast<std::size_t>(MatchState::MAX_PLAYERS));
    // The count kept in the state must be lowered along with the list, so that loops over either
    // one agree.
    EXPECT_EQ(match->state.players.size(), static_cast<std::size_t>(match->state.config.player_count));
    match->tick();
}

}  // namespace
}  // namespace qv
