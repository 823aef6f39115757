// The isometric smoke report over the passing fixture (every verdict term
// met, so every row and flag is evaluated). Figures are multiples of one
// 60 Hz frame (16.6 ms) under "x_frame_budget".
#include <benchmark/benchmark.h>

#include "bench/frame_baseline.hpp"
#include "presentation/isometric/isometric_smoke_report.hpp"
#include "tests/presentation/isometric/isometric_smoke_fixture.hpp"

namespace qv::bench {
namespace {

constexpr double FRAME_BUDGET_US = 16600.0;

void BM_PassingReport(benchmark::State& state) {
    const IsometricSmokeInputs inputs = test::passing_smoke_inputs();
    if (inputs.renderer_report.empty()) return state.SkipWithError("the passing fixture could not be read");
    FrameClock clock;
    bool ok = true;
    for (auto _ : state) {
        clock.start();
        const OrderedJson report = IsometricSmokeReport::build(inputs);
        benchmark::DoNotOptimize(&report);
        clock.stop();
        ok = ok && report.size() == 1043 && report["ok"].get<bool>();
    }
    if (!ok) return state.SkipWithError("the report was not the passing one of 1043 keys");
    state.counters["x_frame_budget"] = clock.mean_us() / FRAME_BUDGET_US;
}
BENCHMARK(BM_PassingReport)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qv::bench
