#include "sim/match_runner.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "core/json_text.hpp"
#include "sim/content/content_catalog.hpp"
#include "sim/content/hero_catalog.hpp"
#include "sim/hard_resolution.hpp"
#include "sim/match_config.hpp"
#include "tests/sim/all_bots.hpp"

namespace qv {
namespace {

using test::all_bots;

// Where two runs part, both states as JSON text so that a diff shows the field.
std::string diff_report(const MatchState& a, const MatchState& b) {
    return "\nfirst:  " + JsonText::plain(a.to_dict()) + "\nsecond: " + JsonText::plain(b.to_dict());
}

void expect_decided(const MatchState& state) {
    ASSERT_TRUE(state.over) << "tick " << state.tick;
    ASSERT_FALSE(state.events.empty());
    const std::string& last = state.events.back();
    EXPECT_NE(last.find("match_over winner="), std::string::npos) << last;
    if (state.winner >= 0) {
        EXPECT_EQ(state.winner_team, state.team_for_player(state.winner));
    }
    EXPECT_TRUE(state.invariant_errors().empty());
}

// ---- every map and player count, several seeds and all difficulties

struct MatrixCase {
    std::string map_id;    // empty: the arena for the player count
    std::int64_t players;  // for the arena
};

void PrintTo(const MatrixCase& c, std::ostream* os) {
    *os << (c.map_id.empty() ? "arena, " + std::to_string(c.players) + " players" : c.map_id);
}

class AllBotMatch : public ::testing::TestWithParam<std::tuple<MatrixCase, std::int64_t>> {};

TEST_P(AllBotMatch, EndsWithAWinnerOrByTheTimeLimit) {
    const auto& [c, difficulty] = GetParam();
    for (const std::int64_t seed : {11, 2024, 987654321}) {
        SCOPED_TRACE(seed);
        const MatchConfig base = c.map_id.empty() ? MatchConfig::create(c.players, seed, difficulty)
                                                  : MatchConfig::create_for_map(c.map_id, seed, difficulty);
        ASSERT_TRUE(base.validate_content().empty());
        MatchRunner runner = MatchRunner::create(all_bots(base, 6000));
        runner.run(6001);
        expect_decided(runner.match().state);
        EXPECT_LE(runner.match().state.tick, 6000);
    }
}

std::vector<MatrixCase> matrix_cases() {
    std::vector<MatrixCase> out;
    for (const std::int64_t players : {2, 4, 8, 12}) out.push_back({"", players});
    for (const std::string& map_id : ContentCatalog::map_ids()) out.push_back({map_id, 0});
    return out;
}

std::string matrix_case_name(const ::testing::TestParamInfo<std::tuple<MatrixCase, std::int64_t>>& param_info) {
    const MatrixCase& c = std::get<0>(param_info.param);
    return (c.map_id.empty() ? "arena_" + std::to_string(c.players) : c.map_id) + "_d" +
           std::to_string(std::get<1>(param_info.param));
}

INSTANTIATE_TEST_SUITE_P(MapsAndDifficulties, AllBotMatch,
                         ::testing::Combine(::testing::ValuesIn(matrix_cases()), ::testing::Values(0, 1, 2)),
                         matrix_case_name);

// ---- determinism

TEST(MatchRunnerDeterminism, TwoRunsAgreeAtEveryTick) {
    const MatchConfig config = all_bots(MatchConfig::create(4, 77), 2500);
    MatchRunner first = MatchRunner::create(config);
    MatchRunner second = MatchRunner::create(config);
    while (!first.is_over()) {
        ASSERT_EQ(first.step(), second.step());
        ASSERT_EQ(first.match().state.state_hash(), second.match().state.state_hash())
            << "tick " << first.match().state.tick << diff_report(first.match().state, second.match().state);
    }
    EXPECT_TRUE(second.is_over());
}

// Every 50th tick the engine is stored, written as JSON text, read back and
// restored; the restored engines reach the hash of the uninterrupted run at
// every later tick. The bots stay the same objects, as a host keeps them.
TEST(MatchRunnerDeterminism, SaveAndRestoreEveryFiftyTicksChangesNothing) {
    for (const std::int64_t players : {2, 5}) {
        SCOPED_TRACE(players);
        const MatchConfig config = all_bots(MatchConfig::create(players, 4242 + players), 3000);
        MatchRunner reference = MatchRunner::create(config);
        std::shared_ptr<SimMatch> restored = SimMatch::create(config);
        std::vector<BotPolicy> bots = reference.bots();
        while (!reference.is_over()) {
            if (restored->state.tick % 50 == 0) {
                const auto text = JsonText::plain(restored->state.to_dict());
                const auto parsed = JsonText::parse(text);
                ASSERT_TRUE(parsed.has_value());
                std::string error;
                std::optional<MatchState> state = MatchState::from_dict(*parsed, &error);
                ASSERT_TRUE(state.has_value()) << error;
                restored = SimMatch::from_state(std::move(*state));
                ASSERT_NE(restored, nullptr);
            }
            reference.step();
            for (BotPolicy& bot : bots) {
                for (const SimCommand& command : bot.think(restored->state)) restored->submit_command(command);
            }
            restored->tick();
            HardResolution::apply_if_due(restored->state);
            ASSERT_EQ(reference.match().state.state_hash(), restored->state.state_hash())
                << "tick " << restored->state.tick << diff_report(reference.match().state, restored->state);
        }
    }
}


// Every map and player count, both rule contracts: a match stored at a middle
// tick, passed through JSON text and restored plays on to the very state of
// the uninterrupted run, and a second uninterrupted run agrees as well.
struct RestoreCase {
    std::string map_id;  // empty: the arena for the player count
    std::int64_t players;
    bool legacy;
};

// Hard bots claim hero points without a reaction delay, so the bots made anew
// for the resumed match (their one memory, a pending claim, starts empty)
// decide as the bots of the uninterrupted run.
MatchConfig restore_case_config(const RestoreCase& c, std::int64_t seed) {
    const std::int64_t hard = MatchConfig::DIFFICULTY_HARD;
    MatchConfig config = c.map_id.empty() ? MatchConfig::create(c.players, seed, hard) : MatchConfig::create_for_map(c.map_id, seed, hard);
    if (c.legacy) config.hero_assignments.assign(static_cast<std::size_t>(config.player_count), std::string(HeroCatalog::LEGACY_HERO_ID));
    return all_bots(config, 4000);
}

TEST(MatchRunnerDeterminism, RestoreAtAMiddleTickOnEveryMapAndPlayerCount) {
    std::vector<RestoreCase> cases;
    for (const std::int64_t players : {2, 4, 8, 12}) {
        cases.push_back({"", players, false});
        cases.push_back({"", players, true});
    }
    for (const std::string& map_id : ContentCatalog::map_ids()) cases.push_back({map_id, 0, false});
    for (const RestoreCase& c : cases) {
        SCOPED_TRACE((c.map_id.empty() ? "arena " + std::to_string(c.players) : c.map_id) + (c.legacy ? " legacy" : " fair"));
        const MatchConfig config = restore_case_config(c, 31337);
        MatchRunner reference = MatchRunner::create(config);
        MatchRunner twin = MatchRunner::create(config);
        reference.run(1200);
        twin.run(1200);
        const auto parsed = JsonText::parse(JsonText::plain(twin.match().state.to_dict()));
        ASSERT_TRUE(parsed.has_value());
        std::string error;
        std::optional<MatchState> state = MatchState::from_dict(*parsed, &error);
        ASSERT_TRUE(state.has_value()) << error;
        std::shared_ptr<SimMatch> restored = SimMatch::from_state(std::move(*state));
        ASSERT_NE(restored, nullptr);
        MatchRunner resumed(restored);
        MatchRunner second = MatchRunner::create(config);
        second.run(1200);
        reference.run(4000);
        resumed.run(4000);
        second.run(4000);
        expect_decided(reference.match().state);
        EXPECT_EQ(reference.match().state.state_hash(), resumed.match().state.state_hash())
            << diff_report(reference.match().state, resumed.match().state);
        EXPECT_EQ(reference.match().state.state_hash(), second.match().state.state_hash());
    }
}

// ---- golden whole matches

// Counts units caught stepping back and forth between the same two points,
// without attacking, for 300 ticks in a row: two routing rules taking turns.
class BounceWatch {
public:
    void observe(const MatchState& state) {
        for (const UnitState& u : state.units) {
            Track& t = _tracks[u.id];
            if (t.seen >= 2) {
                const bool back = u.x == t.x2 && u.y == t.y2 && (u.x != t.x1 || u.y != t.y1) &&
                                  u.attack_anim_seq == t.attacks;
                t.streak = back ? t.streak + 1 : 0;
                t.longest = std::max(t.longest, t.streak);
            }
            t.x2 = t.x1;
            t.y2 = t.y1;
            t.x1 = u.x;
            t.y1 = u.y;
            t.attacks = u.attack_anim_seq;
            ++t.seen;
        }
    }
    std::int64_t bouncers() const {
        std::int64_t n = 0;
        for (const auto& [id, t] : _tracks) {
            if (t.longest >= 300) ++n;
        }
        return n;
    }

private:
    struct Track {
        std::int64_t x1 = 0, y1 = 0, x2 = 0, y2 = 0, attacks = 0, seen = 0, streak = 0, longest = 0;
    };
    std::map<std::int64_t, Track> _tracks;
};

// Whole all-bot matches of fixed configurations, pinned by how they end and by
// the final state hash. They hold every rule of the simulation still at once:
// a change here means matches play differently, so replays recorded before it
// no longer verify. Update them only together with a deliberate rule change,
// and say so; never to make a build pass.
// The time limit is applied after a tick, never in place of one: a state
// restored at its limit runs one more tick and is then decided.
TEST(MatchRunnerTimeLimit, AStateRestoredAtItsLimitTicksOnceThenEnds) {
    const MatchConfig config = all_bots(MatchConfig::create(2, 31), 40);
    MatchRunner undecided(SimMatch::create(config), MatchConfig::DIFFICULTY_NORMAL, MatchRunner::TimeLimit::CALLER_DECIDES);
    undecided.run(40);
    ASSERT_EQ(undecided.match().state.tick, 40);
    ASSERT_FALSE(undecided.is_over());

    std::optional<MatchState> restored = MatchState::from_dict(undecided.match().state.to_dict());
    ASSERT_TRUE(restored.has_value());
    MatchRunner runner(SimMatch::from_state(std::move(*restored)));
    EXPECT_TRUE(runner.step());
    const MatchState& state = runner.match().state;
    EXPECT_EQ(state.tick, 41);
    expect_decided(state);
    EXPECT_EQ(state.events.back().find("reason=hard_resolution") != std::string::npos, true) << state.events.back();
    EXPECT_FALSE(runner.step());
}

TEST(GoldenWholeMatch, FixedSeedsEndAsRecorded) {
    struct Golden {
        const char* name;
        MatchConfig config;
        std::int64_t winner;
        std::int64_t tick;
        const char* state_hash;
    };
    MatchConfig legacy = MatchConfig::create(4, 1234);
    legacy.hero_assignments.assign(4, std::string(HeroCatalog::LEGACY_HERO_ID));
    const std::vector<Golden> goldens = {
        {"duel", all_bots(MatchConfig::create(2, 20260101), 36000), 0, 6386,
         "97ad21d2656642bdcd9eab0139de2b81dc731d266e85cb80f42cbd060dd83d7b"},
        {"four", all_bots(MatchConfig::create(4, 7, MatchConfig::DIFFICULTY_HARD), 36000), 2, 10207,
         "083d1027ee5098d31125786407b59279be66c110b0f1655a72879484b3afc071"},
        {"twelve", all_bots(MatchConfig::create(12, 99), 36000), 2, 18236,
         "b85488ed4b03905c9cc2c882ed87e34111a7b778dc8b10cae99e8c93fd0ada49"},
        {"legacy", all_bots(legacy, 36000), 3, 7830, "7352c31054a038e695e7a7d3de2520af55df50805fd98486655624b4df6a7779"},
        {"time_limit", all_bots(MatchConfig::create(8, 5), 900), 0, 900,
         "46de5fac5246100ed9e8035cb1ad55fbe21fb4ad02b9691415d1ea8e56e35ba5"},
    };
    for (const Golden& g : goldens) {
        SCOPED_TRACE(g.name);
        MatchRunner runner = MatchRunner::create(g.config);
        BounceWatch watch;
        for (std::int64_t i = 0; i < g.config.max_ticks + 1 && runner.step(); ++i) {
            watch.observe(runner.match().state);
        }
        const MatchState& state = runner.match().state;
        expect_decided(state);
        EXPECT_EQ(watch.bouncers(), 0);
        EXPECT_EQ(state.winner, g.winner);
        EXPECT_EQ(state.tick, g.tick);
        EXPECT_EQ(state.state_hash(), g.state_hash);
    }
}

}  // namespace
}  // namespace qv
