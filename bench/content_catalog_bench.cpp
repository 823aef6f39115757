// Registry lookups sit on the simulation's per-tick paths (race per spawn and
// per hit, map and ruleset per match step); they must stay copy-free.
#include <benchmark/benchmark.h>

#include "sim/content/content_catalog.hpp"

namespace {

void BM_GetRace(benchmark::State& state) {
    const char* ids[] = {"human", "dwarf", "elf", "orc", "devil", "storm_archive", "unknown"};
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(qv::ContentCatalog::get_race(ids[i % 7]));
        ++i;
    }
}
BENCHMARK(BM_GetRace);

void BM_GetMap(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(qv::ContentCatalog::get_map(qv::ContentCatalog::MAP_KVX_ARENA_12));
    }
}
BENCHMARK(BM_GetMap);

void BM_DefaultRaceAssignments(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(qv::ContentCatalog::default_race_assignments(12));
    }
}
BENCHMARK(BM_DefaultRaceAssignments);

}  // namespace
