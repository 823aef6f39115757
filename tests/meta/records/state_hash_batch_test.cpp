// The batch's digests are the states' own hashes, whatever order and number
// of states it holds and however their logs relate.
#include "meta/records/state_hash_batch.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/match.hpp"
#include "sim/match_runner.hpp"
#include "tests/support/portable_lane_kernels.hpp"

namespace qv {
namespace {

MatchConfig bots(std::int64_t players, std::int64_t seed) {
    MatchConfig config = MatchConfig::create(players, seed);
    config.bot_slots.clear();
    for (std::int32_t s = 0; s < players; ++s) config.bot_slots.push_back(s);
    return config;
}

// States of one match taken every `every` ticks up to `ticks`, each added to
// the batch and hashed by itself at the moment it is taken.
struct Taken {
    std::vector<std::string> expected;
    std::vector<std::string> actual;
};

Taken take_along(StateHashBatch& batch, MatchRunner& runner, std::int64_t ticks, std::int64_t every) {
    Taken taken;
    for (std::int64_t t = 0; t < ticks && runner.step(); ++t) {
        if (t % every != 0) continue;
        batch.add(runner.match().state);
        taken.expected.push_back(runner.match().state.state_hash());
    }
    taken.actual = batch.take_hashes();
    return taken;
}

TEST(StateHashBatch, EachDigestIsTheStateHashOfItsTick) {
    struct Case {
        const char* what;
        std::int64_t players;
        std::int64_t ticks;
        std::int64_t every;
    };
    const std::vector<Case> cases = {
        {"one state", 2, 1, 1},
        {"fewer states than the lanes take", 4, 300, 50},
        {"a long twelve-player run, lanes refilled", 12, 1500, 40},
        {"every tick", 2, 40, 1},
    };
    for (const PortableLaneKernels::Way& way : PortableLaneKernels::every_way()) {
        SCOPED_TRACE(way.name);
        const PortableLaneKernels::Using lanes(way.kernel);
        for (const Case& c : cases) {
            MatchRunner runner = MatchRunner::create(bots(c.players, 7));
            StateHashBatch batch;
            const Taken taken = take_along(batch, runner, c.ticks, c.every);
            EXPECT_EQ(taken.actual, taken.expected) << c.what;
            EXPECT_EQ(batch.size(), 0u) << c.what;
            EXPECT_EQ(batch.held_bytes(), 0u) << c.what;
            // A batch goes on after it answered.
            const Taken more = take_along(batch, runner, 60, 20);
            EXPECT_EQ(more.actual, more.expected) << c.what;
        }
    }
}

// A state whose log is not the continuation of the last one taken (an
// earlier save, another match) is still hashed as itself, and so are those
// taken before it.
TEST(StateHashBatch, ALogThatDoesNotContinueTheLastOneIsHashedAsItsOwn) {
    MatchRunner runner = MatchRunner::create(bots(4, 11));
    runner.run(200);
    const MatchState early = runner.match().state;
    runner.run(300);
    const MatchState late = runner.match().state;
    ASSERT_GT(late.events.size(), early.events.size());
    MatchState rewritten = late;
    rewritten.events.back() += " changed";
    MatchState no_log = late;
    no_log.events.clear();
    // Entries put in past the state's own kept text (not through its log).
    MatchState pushed = late;
    pushed.events.push_back("t500 entry \"quoted\" past the kept text");

    const std::vector<const MatchState*> order = {&early, &late, &early, &rewritten, &late, &no_log, &late,
                                                  &early, &late, &pushed, &late, &pushed, &rewritten,
                                                  &early, &late};
    for (const PortableLaneKernels::Way& way : PortableLaneKernels::every_way()) {
        SCOPED_TRACE(way.name);
        const PortableLaneKernels::Using lanes(way.kernel);
        StateHashBatch batch;
        std::vector<std::string> expected;
        for (const MatchState* state : order) {
            batch.add(*state);
            expected.push_back(state->state_hash());
        }
        EXPECT_EQ(batch.size(), order.size());
        EXPECT_EQ(batch.take_hashes(), expected);
    }
}

// The same state taken twice in a row (a match's last check and its final
// state), a state that differs from the one before only past its log (a
// winner declared after the tick), and one under another configuration each
// answer their own hash, with the lanes and without.
TEST(StateHashBatch, RepeatedAndReconfiguredStatesAnswerTheirOwnHashes) {
    MatchRunner runner = MatchRunner::create(bots(4, 5));
    runner.run(400);
    const MatchState state = runner.match().state;
    MatchState declared = state;
    declared.over = true;
    declared.winner = 2;
    declared.winner_team = 2;
    MatchState reconfigured = state;
    reconfigured.config.max_ticks += 1;
    MatchState seeded = reconfigured;
    seeded.config.rng_seed += 1;

    const std::vector<const MatchState*> order = {&state,        &state,  &declared,     &declared, &state,
                                                  &reconfigured, &seeded, &reconfigured, &state,    &state};
    for (const PortableLaneKernels::Way& way : PortableLaneKernels::every_way()) {
        SCOPED_TRACE(way.name);
        const PortableLaneKernels::Using lanes(way.kernel);
        // Settled at every split, so that a repeat meets the previous state in
        // the same batch and across a settle.
        for (const std::size_t split : {order.size(), std::size_t{1}, std::size_t{4}}) {
            StateHashBatch batch;
            std::vector<std::string> expected;
            std::vector<std::string> actual;
            for (std::size_t i = 0; i < order.size(); ++i) {
                batch.add(*order[i]);
                expected.push_back(order[i]->state_hash());
                if ((i + 1) % split == 0) {
                    for (std::string& hash : batch.take_hashes()) actual.push_back(std::move(hash));
                }
            }
            for (std::string& hash : batch.take_hashes()) actual.push_back(std::move(hash));
            EXPECT_EQ(actual, expected) << "split " << split;
            EXPECT_NE(expected[0], expected[2]);
            EXPECT_NE(expected[0], expected[5]);
            EXPECT_NE(expected[5], expected[6]);
        }
    }
}

// A cleared batch answers only for the states taken after it, as a fresh
// one would, whatever it held: states not yet answered, answers not yet
// taken, the log of another match or of the same match further on.
TEST(StateHashBatch, AClearedBatchAnswersAsAFreshOne) {
    MatchRunner first = MatchRunner::create(bots(4, 3));
    MatchRunner second = MatchRunner::create(bots(2, 9));
    for (const PortableLaneKernels::Way& way : PortableLaneKernels::every_way()) {
        SCOPED_TRACE(way.name);
        const PortableLaneKernels::Using lanes(way.kernel);
        StateHashBatch batch;
        take_along(batch, first, 300, 30);
        // Held when cleared: states answered and not taken, and states not digested.
        batch.add(first.match().state);
        const MatchState later = first.match().state;
        first.run(100);
        batch.add(first.match().state);
        batch.clear();
        EXPECT_EQ(batch.size(), 0u);
        EXPECT_EQ(batch.held_bytes(), 0u);
        const Taken other = take_along(batch, second, 400, 20);
        EXPECT_EQ(other.actual, other.expected);
        batch.clear();
        // The same match again, from a state whose log the batch held before.
        batch.add(later);
        batch.add(first.match().state);
        EXPECT_EQ(batch.take_hashes(), (std::vector<std::string>{later.state_hash(), first.match().state.state_hash()}));
    }
}

}  // namespace
}  // namespace qv
