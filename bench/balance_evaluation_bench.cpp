// The evaluation duel's own cost (time line, record, state hash) beside the
// plain simulation of the same duel with the same bots.
#include <benchmark/benchmark.h>

#include "meta/balance/faction_balance_evaluator.hpp"
#include "sim/ai/bot_policy.hpp"
#include "sim/content/hero_catalog.hpp"
#include "sim/match.hpp"

namespace qv {
namespace {

// Runs one devil against human duel, seed 700001 up to tick 6600, in two ways: stepped by hand
// with two bots, and through the evaluator's own match call. The two benchmarks share only the
// tick limit, the seed and the races, so a change to one setup must be made in the other for their
// times to stay comparable.
constexpr std::int64_t TICKS = 6600;

void BM_PlainDuelTicks(benchmark::State& state) {
    const Json variant = FactionBalanceEvaluator::duel_map_variants()[0];
    for (auto _ : state) {
        MatchConfig config = MatchConfig::create(2, 700001, MatchConfig::DIFFICULTY_HARD);
        config.max_ticks = TICKS;
        config.bot_slots = {0, 1};
        config.team_assignments = {0, 1};
        config.base_slot_assignments = {1, 10};
        config.race_assignments = {"devil", "human"};
        config.hero_assignments = {std::string(HeroCatalog::DEFAULT_HERO_ID), std::string(HeroCatalog::DEFAULT_HERO_ID)};
        auto sim = SimMatch::create(config);
        for (PlayerState& p : sim->state.players) p.army_control_mode = std::string(PlayerState::CONTROL_MODE_SEMI_AUTO);
        std::vector<BotPolicy> bots{BotPolicy::for_difficulty(0, 2), BotPolicy::for_difficulty(1, 2)};
        for (BotPolicy& b : bots) b.decision_phase_ticks = 0;
        while (!sim->state.over && sim->state.tick < TICKS) {
            // Both bots think before the tick advances, and bot 0's commands are submitted before
            // bot 1 thinks.
            for (BotPolicy& b : bots) {
                for (const SimCommand& c : b.think(sim->state)) sim->submit_command(c);
            }
            sim->tick();
        }
        benchmark::DoNotOptimize(sim->state.tick);
    }
    // The rate multiplies TICKS by the iteration count and divides by the measured time:
    // iterations of 2 s each read as 3300 ticks per second.
    state.counters["ticks_per_s"] = benchmark::Counter(static_cast<double>(TICKS), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PlainDuelTicks)->Unit(benchmark::kMillisecond);

void BM_EvaluationMatch(benchmark::State& state) {
    const Json variant = FactionBalanceEvaluator::duel_map_variants()[0];
    for (auto _ : state) {
        Json record = FactionBalanceEvaluator::_run_one("devil", "human", 0, variant, 700001, TICKS);
        // A duel decided early would do less work than 6600 ticks, so the run is reported as an
        // error instead of a time.
        if (record["duration_ticks"] != TICKS) {
            state.SkipWithError("evaluation duel ended before its limit");
            return;
        }
        benchmark::DoNotOptimize(record);
    }
    state.counters["matches_per_s"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_EvaluationMatch)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qv
