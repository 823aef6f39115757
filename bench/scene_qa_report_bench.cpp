// The mobile smoke report over the unit-LOD stress scene: built fresh, and
// read again from the per-frame cache. Figures are multiples of one 60 Hz
// frame (16.6 ms) under "x_frame_budget", and the cached read also as a
// multiple of the fresh build measured in the same run ("x_fresh_build").
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/frame_baseline.hpp"
#include "bench/match_scene_fixture.hpp"
#include "core/dict.hpp"

namespace qv::bench {
namespace {

constexpr double FRAME_BUDGET_US = 16600.0;

// The services hand the scene raw pointers to platform, settings and hub, so these must outlive
// it; the destructor frees the scene node while all of them still exist.
struct StressScene {
    engine::SceneTree tree;
    engine::PlatformInfo platform = engine::PlatformInfo::detect();
    ProjectSettings settings;
    ConfigHub hub{6};
    OfflineMatch3D* scene = nullptr;

    StressScene() {
        platform.set_args({});
        platform.remove_feature_tag("android");
        settings.set_bool(std::string(RunSwitches::MOBILE_PERFORMANCE_FORCE_SETTING), true);
        settings.set_bool("drosk_my_peon/mobile_smoke_unit_lod_stress_force", true);
        MatchSceneServices services;
        services.platform = &platform;
        services.settings = &settings;
        services.hub = &hub;
        services.viewport_size = [] { return glm::vec2(1280.0f, 720.0f); };
        scene = tree.create<OfflineMatch3D>(services);
        tree.root()->add_child(scene);
        // Ten steps of 0.1 s run one second of scene time before anything is measured.
        for (int i = 0; i < 10; ++i) tree.process_frame(0.1);
    }
    ~StressScene() { tree.free_node(scene); }
    bool built() const {
        return scene != nullptr && Dict::get_array(scene->latest_snapshot(), "units").size() == 96;
    }
};

// Built on the first call and then shared, so repeated runs and both benchmarks read the same
// scene and its setup stays outside the timed loops.
StressScene& stress() {
    static std::unique_ptr<StressScene> s = std::make_unique<StressScene>();
    return *s;
}

// Carries the mean of the fresh build to the cached benchmark; it stays 0 until the fresh one has
// finished.
double& fresh_build_us() {
    static double us = 0.0;
    return us;
}

void BM_SmokeReportOverStressScene(benchmark::State& state) {
    StressScene& s = stress();
    if (!s.built()) return state.SkipWithError("the stress scene was not built");
    FrameClock clock;
    for (auto _ : state) {
        clock.start();
        Json report = s.scene->mobile_smoke_report();
        benchmark::DoNotOptimize(report);
        clock.stop();
        // Checked after the clock stops, so neither this test nor freeing the report counts in the
        // mean. A mean of 33200 us would give an x_frame_budget of 2.
        if (report.size() != 368) return state.SkipWithError("the report lost keys");
    }
    fresh_build_us() = clock.mean_us();
    state.counters["x_frame_budget"] = clock.mean_us() / FRAME_BUDGET_US;
}
BENCHMARK(BM_SmokeReportOverStressScene)->Unit(benchmark::kMillisecond);

void BM_CachedSmokeReportSecondRead(benchmark::State& state) {
    StressScene& s = stress();
    if (!s.built()) return state.SkipWithError("the stress scene was not built");
    // Fills the cache before the build count is taken. The loop never advances the tree, so each
    // timed read stays within the same frame.
    s.scene->mobile_cached_smoke_report();
    const std::int64_t builds = s.scene->mobile_smoke_report_build_count();
    FrameClock clock;
    for (auto _ : state) {
        clock.start();
        const Json& report = s.scene->mobile_cached_smoke_report();
        benchmark::DoNotOptimize(&report);
        clock.stop();
    }
    if (s.scene->mobile_smoke_report_build_count() != builds) return state.SkipWithError("the cache rebuilt the report");
    state.counters["x_frame_budget"] = clock.mean_us() / FRAME_BUDGET_US;
    // Left out when the fresh benchmark did not run first, for example under a filter, which
    // avoids dividing by zero.
    if (fresh_build_us() > 0.0) state.counters["x_fresh_build"] = clock.mean_us() / fresh_build_us();
}
// Must stay registered after the fresh build, whose mean it divides by.
BENCHMARK(BM_CachedSmokeReportSecondRead);

}  // namespace
}  // namespace qv::bench
