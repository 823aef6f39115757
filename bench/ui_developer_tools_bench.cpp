// The developer tools' two costly steps, each as a share of a 16.6 ms frame
// ("x_frame_budget"): one inventory audit of the packaged registry (every
// listed file checked) and one gear re-application in the model gallery
// (all five slots re-resolved and re-mounted on the dwarf at max gear).
// A run whose audit or gear application fails reports an error, no figure.
#include <benchmark/benchmark.h>

#include <chrono>

#include "engine/scene/scene_tree.hpp"
#include "ui/dev_tools/developer_model_inventory.hpp"
#include "ui/dev_tools/production_model_gallery.hpp"

namespace {

constexpr double FRAME_US = 16.6e3;

void report(benchmark::State& state, double total_us) {
    const double mean = state.iterations() > 0 ? total_us / static_cast<double>(state.iterations()) : 0.0;
    state.counters["mean_us"] = mean;
    state.counters["x_frame_budget"] = mean / FRAME_US;
}

void BM_InventoryAudit(benchmark::State& state) {
    const qv::DeveloperModelInventory inventory;
    double total = 0.0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const qv::OrderedJson report = inventory.audit();
        total += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
        if (!report["valid"].get<bool>()) {
            state.SkipWithError("the packaged inventory audit failed");
            return;
        }
        benchmark::DoNotOptimize(report);
    }
    report(state, total);
}
BENCHMARK(BM_InventoryAudit)->Unit(benchmark::kMicrosecond);

void BM_GalleryGearReapplication(benchmark::State& state) {
    qv::engine::SceneTree tree;
    qv::ProductionModelGallery* gallery = nullptr;
    tree.register_scene(std::string(qv::ProductionModelGallery::SCENE_NAME), [&gallery](qv::engine::SceneTree& t) {
        qv::ProductionModelGallery::Services s;
        s.user_dir = "/nonexistent";  // the benchmark never saves a fit
        gallery = t.create<qv::ProductionModelGallery>(s);
        return gallery;
    });
    tree.change_scene(qv::ProductionModelGallery::SCENE_NAME);
    tree.end_frame();
    if (gallery == nullptr || gallery->body() == nullptr) {
        state.SkipWithError("the gallery could not load its body");
        return;
    }
    gallery->_apply_preset(true);
    double total = 0.0;
    for (auto _ : state) {
        const int before = gallery->gear_applications();
        const auto t0 = std::chrono::steady_clock::now();
        gallery->_set_tier("helm", 10);  // one re-application of all five slots
        total += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
        if (gallery->gear_applications() != before + 1 || !gallery->last_gear_result().value("ok", false)) {
            state.SkipWithError("the gear application failed");
            return;
        }
    }
    report(state, total);
}
BENCHMARK(BM_GalleryGearReapplication)->Unit(benchmark::kMicrosecond);

}  // namespace
