// The isometric canvas mode's budget pass over a 12-player late-game
// snapshot: a full selection, a result-cache hit and an id reuse. Figures are
// multiples of one 60 Hz frame (16.6 ms) under "x_frame_budget".
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "bench/bench_states.hpp"
#include "bench/frame_baseline.hpp"
#include "core/dict.hpp"
#include "presentation/isometric/budgeted_unit_selection.hpp"
#include "sim/match.hpp"
#include "sim/match_runner.hpp"
#include "sim/snapshot.hpp"

namespace qv::bench {
namespace {

constexpr double FRAME_BUDGET_US = 16600.0;
constexpr std::int64_t LATE_GAME_UNITS = 240;
constexpr std::int64_t BOT_TICKS = 6000;
constexpr int EXTRA_UNITS_PER_PLAYER = 16;

std::int64_t alive_units(const Json& snapshot) {
    std::int64_t alive = 0;
    for (const Json& unit : Dict::get_array(snapshot, "units")) alive += Dict::get_int(unit, "hp", 0) > 0 ? 1 : 0;
    return alive;
}

// A 12-player all-bot match at tick 6000, its field filled up to a late
// game's crowd: 16 more units a player round each garage, a third of them
// fighting, then one tick so the state is one the engine produced.
const Json& late_game_snapshot() {
    static const Json snapshot = [] {
        MatchRunner runner = MatchRunner::create(qv_bench::all_bot_config(12, 4711));
        runner.run(BOT_TICKS);
        MatchState state = runner.shared_match()->state;
        for (std::size_t pid = 0; pid < state.bases.size(); ++pid) {
            const BaseState& base = state.bases[pid];
            for (int k = 0; k < EXTRA_UNITS_PER_PLAYER; ++k) {
                UnitState unit;
                unit.id = state.next_unit_id++;
                unit.owner_id = static_cast<std::int64_t>(pid);
                unit.x = base.x + 410 * (k % 4) - 600;
                unit.y = base.y + 370 * (k / 4) - 600;
                unit.attack_cooldown = k % 3 == 0 ? 2 : 0;
                unit.has_move_order = k % 5 == 0;
                state.units.push_back(unit);
            }
        }
        const std::shared_ptr<SimMatch> match = SimMatch::from_state(state);
        if (match == nullptr) return Json::object();
        match->tick();
        // The canvas mode asks its host for compact snapshots.
        return MatchSnapshot::from_state(match->state, true);
    }();
    return snapshot;
}

IsometricBudgetView view_of(const IsometricModes& modes) {
    IsometricBudgetView view;
    view.modes = modes;
    view.human_player_id = 0;
    view.camera_focus_mu = {32000.0f, 32000.0f};
    return view;
}

bool late_game_ready(benchmark::State& state) {
    const std::int64_t alive = alive_units(late_game_snapshot());
    state.counters["alive_units"] = static_cast<double>(alive);
    if (alive >= LATE_GAME_UNITS) return true;
    state.SkipWithError("the late-game field was not built");
    return false;
}

// One budget pass of the same snapshot per iteration, each timed.
FrameClock timed_passes(benchmark::State& state, BudgetedUnitSelection& selection, const Json& snapshot,
                        const IsometricBudgetView& view) {
    FrameClock clock;
    for (auto _ : state) {
        clock.start();
        const Json& budgeted = selection.budget_snapshot(snapshot, view);
        benchmark::DoNotOptimize(&budgeted);
        clock.stop();
    }
    return clock;
}

void BM_FullSelection(benchmark::State& state) {
    if (!late_game_ready(state)) return;
    const Json& snapshot = late_game_snapshot();
    // The stress mode has no signatures: every pass is a full selection, at its largest budget (24).
    const IsometricBudgetView view = view_of({true, false, true});
    BudgetedUnitSelection selection;
    const FrameClock clock = timed_passes(state, selection, snapshot, view);
    if (selection.budgeted_snapshot()["units"].size() != 24 || selection.cache().id_reuse_hit_count() != 0) {
        return state.SkipWithError("the passes were not full selections of 24 units");
    }
    state.counters["x_frame_budget"] = clock.mean_us() / FRAME_BUDGET_US;
}
BENCHMARK(BM_FullSelection)->Unit(benchmark::kMicrosecond);

void BM_ResultCacheHit(benchmark::State& state) {
    if (!late_game_ready(state)) return;
    const Json& snapshot = late_game_snapshot();
    const IsometricBudgetView view = view_of({true, true, false});
    BudgetedUnitSelection selection;
    selection.budget_snapshot(snapshot, view);
    const std::int64_t hits_before = selection.cache().result_cache_hit_count();
    const FrameClock clock = timed_passes(state, selection, snapshot, view);
    if (selection.cache().result_cache_hit_count() - hits_before != static_cast<std::int64_t>(state.iterations())) {
        return state.SkipWithError("a pass missed the result cache");
    }
    state.counters["x_frame_budget"] = clock.mean_us() / FRAME_BUDGET_US;
}
BENCHMARK(BM_ResultCacheHit)->Unit(benchmark::kMicrosecond);

void BM_IdReuse(benchmark::State& state) {
    if (!late_game_ready(state)) return;
    // Only the content hash changes between passes, as when units just walk:
    // the result cache misses and the ids are reused six passes in seven.
    // Only the reusing passes are timed.
    Json snapshot = late_game_snapshot();
    const IsometricBudgetView view = view_of({true, true, false});
    BudgetedUnitSelection selection;
    selection.budget_snapshot(snapshot, view);
    std::int64_t content = 1;
    double reuse_us = 0.0;
    std::int64_t reuse_passes = 0;
    for (auto _ : state) {
        snapshot["_mobile_visual_content_hash"] = ++content;
        const std::int64_t reuses = selection.cache().id_reuse_hit_count();
        const auto start = std::chrono::steady_clock::now();
        const Json& budgeted = selection.budget_snapshot(snapshot, view);
        benchmark::DoNotOptimize(&budgeted);
        const auto stop = std::chrono::steady_clock::now();
        if (selection.cache().id_reuse_hit_count() == reuses) continue;
        reuse_us += std::chrono::duration<double, std::micro>(stop - start).count();
        ++reuse_passes;
    }
    if (reuse_passes == 0) return state.SkipWithError("no pass reused the ids");
    state.counters["id_reuse_passes"] = static_cast<double>(reuse_passes);
    state.counters["x_frame_budget"] = reuse_us / static_cast<double>(reuse_passes) / FRAME_BUDGET_US;
}
BENCHMARK(BM_IdReuse)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qv::bench
