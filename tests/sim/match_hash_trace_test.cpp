// Tick-by-tick state hashes of whole bot matches of 2, 4 and 12 players,
// compared with traces recorded before any of the engine's caches existed.
// Every tick's hash is folded into a running digest, so one changed tick
// anywhere moves every later line of the trace; the lines every 250 ticks
// say roughly where it happened. A moved trace means a rule changed (or a
// cache changed a result): rewrite the traces only with a deliberate rule
// change, with QV_WRITE_HASH_TRACES=1, and say so in the commit.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/digest.hpp"
#include "core/json_text.hpp"
#include "sim/match.hpp"
#include "sim/match_config.hpp"
#include "sim/match_runner.hpp"
#include "sim/match_state.hpp"
#include "tests/sim/all_bots.hpp"

namespace qv {
namespace {

constexpr std::int64_t TRACE_EVERY = 250;

struct TraceMatch {
    const char* name;
    std::int64_t players;
    std::int64_t seed;
};

// Played to their end by hard bots (elimination, well short of the time limit).
const std::vector<TraceMatch>& trace_matches() {
    static const std::vector<TraceMatch> matches = {
        {"duel_seed7", 2, 7}, {"four_seed7", 4, 7}, {"twelve_seed7", 12, 7}};
    return matches;
}

MatchConfig config_of(const TraceMatch& m) {
    return test::all_bots(MatchConfig::create(m.players, m.seed, MatchConfig::DIFFICULTY_HARD));
}

std::string trace_path(const TraceMatch& m) {
    return std::string(QV_SOURCE_DIR) + "/tests/sim/hash_traces/" + m.name + ".txt";
}

// One line every TRACE_EVERY ticks and one at the last: "tick state_hash running_digest".
std::vector<std::string> play_trace(const TraceMatch& m) {
    MatchRunner runner = MatchRunner::create(config_of(m));
    std::string running;  // chained: digest of the previous digest and this tick's hash
    std::vector<std::string> lines;
    while (runner.step()) {
        const std::string hash = runner.match().state.state_hash();
        running = Digest::sha256_hex(running + hash);
        const std::int64_t tick = runner.match().state.tick;
        if (tick % TRACE_EVERY == 0 || runner.is_over()) {
            lines.push_back(std::to_string(tick) + " " + hash + " " + running);
        }
    }
    return lines;
}

std::vector<std::string> read_lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

class MatchHashTraceTest : public ::testing::TestWithParam<TraceMatch> {};

TEST_P(MatchHashTraceTest, EveryTickHashesAsRecorded) {
    const TraceMatch& m = GetParam();
    const std::vector<std::string> played = play_trace(m);
    ASSERT_FALSE(played.empty());
    if (std::getenv("QV_WRITE_HASH_TRACES") != nullptr) {
        std::ofstream out(trace_path(m), std::ios::trunc);
        for (const std::string& line : played) out << line << "\n";
        GTEST_SKIP() << "trace written to " << trace_path(m);
    }
    const std::vector<std::string> recorded = read_lines(trace_path(m));
    ASSERT_FALSE(recorded.empty()) << "no trace at " << trace_path(m);
    for (std::size_t i = 0; i < played.size() && i < recorded.size(); ++i) {
        ASSERT_EQ(played[i], recorded[i]) << m.name << ": the first trace line that differs (ticks since the line before)";
    }
    EXPECT_EQ(played.size(), recorded.size()) << m.name << ": the match ended at another tick";
}

INSTANTIATE_TEST_SUITE_P(LongBotMatches, MatchHashTraceTest, ::testing::ValuesIn(trace_matches()),
                         [](const ::testing::TestParamInfo<TraceMatch>& param) { return std::string(param.param.name); });

// A field far busier than bots reach: 50 units per player of a 12-player
// match, placed at their garages, marching on each other with no bot
// orders. Most of each tick is target and route choice for 600 units.
std::shared_ptr<SimMatch> crowded_field() {
    MatchState state = SimMatch::create(MatchConfig::create(12, 99))->state;
    for (std::int64_t pid = 0; pid < 12; ++pid) {
        const BaseState& base = state.bases[static_cast<std::size_t>(pid)];
        for (int k = 0; k < 50; ++k) {
            UnitState unit;
            unit.id = state.next_unit_id++;
            unit.owner_id = pid;
            unit.x = base.x + 37 * k;
            unit.y = base.y - 53 * k;
            unit.roster_sequence = k;
            unit.attack_cooldown = k % 4;
            unit.target_unit_id = k % 3 == 0 ? 1 : -1;
            state.units.push_back(unit);
        }
    }
    return SimMatch::from_state(std::move(state));
}

TEST(MatchHashTraceTest, CrowdedFieldHashesAsRecorded) {
    constexpr std::int64_t TICKS = 600;
    constexpr std::int64_t EVERY = 25;
    std::shared_ptr<SimMatch> match = crowded_field();
    ASSERT_NE(match, nullptr);
    std::string running;
    std::vector<std::string> played;
    for (std::int64_t i = 0; i < TICKS && !match->state.over; ++i) {
        match->tick();
        const std::string hash = match->state.state_hash();
        running = Digest::sha256_hex(running + hash);
        if (match->state.tick % EVERY == 0) {
            played.push_back(std::to_string(match->state.tick) + " " + hash + " " + running);
        }
    }
    const std::string path = std::string(QV_SOURCE_DIR) + "/tests/sim/hash_traces/crowded_seed99.txt";
    if (std::getenv("QV_WRITE_HASH_TRACES") != nullptr) {
        std::ofstream out(path, std::ios::trunc);
        for (const std::string& line : played) out << line << "\n";
        GTEST_SKIP() << "trace written to " << path;
    }
    const std::vector<std::string> recorded = read_lines(path);
    ASSERT_FALSE(recorded.empty()) << "no trace at " << path;
    EXPECT_EQ(played, recorded);
}

// The same matches with every engine cache thrown away every few ticks (the
// state stored as text and restored, as a save and load does) must hash as
// the warm run at every tick.
TEST(MatchWarmColdTest, RestoredEveryFewTicksHashesAsTheWarmRun) {
    struct Case {
        TraceMatch match;
        std::int64_t restore_every;
        std::int64_t ticks;
    };
    const std::vector<Case> cases = {
        {trace_matches()[0], 7, 4000}, {trace_matches()[1], 5, 3000}, {trace_matches()[2], 3, 2500}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.match.name);
        MatchRunner warm = MatchRunner::create(config_of(c.match));
        MatchRunner cold = MatchRunner::create(config_of(c.match));
        for (std::int64_t i = 0; i < c.ticks && warm.step(); ++i) {
            if (i % c.restore_every == 0) {
                std::optional<Json> stored = JsonText::parse(JsonText::plain(cold.match().state.to_dict()));
                ASSERT_TRUE(stored.has_value());
                std::optional<MatchState> state = MatchState::from_dict(*stored);
                ASSERT_TRUE(state.has_value());
                std::shared_ptr<SimMatch> restored = SimMatch::from_state(std::move(*state));
                ASSERT_NE(restored, nullptr);
                cold = MatchRunner(restored, cold.bots());
            }
            ASSERT_TRUE(cold.step());
            ASSERT_EQ(warm.match().state.state_hash(), cold.match().state.state_hash())
                << "tick " << warm.match().state.tick;
        }
    }
}

// A save taken from an engine whose caches ran warm for 1500 ticks and one
// taken at the same tick from an engine restored three ticks earlier are the
// same text, and both continue as the match that never stopped.
TEST(MatchWarmColdTest, SavesFromWarmAndColdEnginesContinueAlike) {
    auto restore = [](const std::string& text) {
        std::optional<MatchState> state = MatchState::from_dict(*JsonText::parse(text));
        return state.has_value() ? SimMatch::from_state(std::move(*state)) : nullptr;
    };
    for (const TraceMatch& m : trace_matches()) {
        SCOPED_TRACE(m.name);
        MatchRunner original = MatchRunner::create(config_of(m));
        original.run(1497);
        std::shared_ptr<SimMatch> side_engine = restore(JsonText::plain(original.match().state.to_dict()));
        ASSERT_NE(side_engine, nullptr);
        MatchRunner side(side_engine, original.bots());
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(original.step());
            ASSERT_TRUE(side.step());
        }
        const std::string warm_save = JsonText::plain(original.match().state.to_dict());
        const std::string cold_save = JsonText::plain(side.match().state.to_dict());
        ASSERT_EQ(warm_save, cold_save);
        MatchRunner a(restore(warm_save), original.bots());
        MatchRunner b(restore(cold_save), side.bots());
        for (int i = 0; i < 600 && original.step(); ++i) {
            ASSERT_TRUE(a.step());
            ASSERT_TRUE(b.step());
            const std::string hash = original.match().state.state_hash();
            ASSERT_EQ(a.match().state.state_hash(), hash) << "tick " << original.match().state.tick;
            ASSERT_EQ(b.match().state.state_hash(), hash) << "tick " << original.match().state.tick;
        }
    }
}

}  // namespace
}  // namespace qv
