// The map editor's two heaviest single actions: saving a 500-instance map
// (through the atomic write) and a click that picks among 500 visuals.
// Each reports its mean as a share of a 16.6 ms frame ("x_frame_budget") and
// as a multiple of a same-run baseline: a plain truncating write of the same
// text, and a bare scan of the same 500 ground points.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/user_data_dir.hpp"
#include "engine/input/input_router.hpp"
#include "engine/scene/camera3d.hpp"
#include "engine/scene/scene_tree.hpp"
#include "map_creator/kubrel_map_document.hpp"
#include "map_creator/map_creator.hpp"

namespace {

using namespace qv;

// Times a map save and an editor click, each after a baseline that stores its mean for the later
// report to divide by. The benchmarks therefore depend on their registration order: a baseline
// that is filtered out or moved behind its partner leaves "x_baseline" out. One generated document
// of 500 instances feeds all four, so each pair works on the same data.
constexpr double FRAME_US = 16600.0;
constexpr int INSTANCES = 500;

// A folder of its own for the run, removed at exit.
const std::filesystem::path& bench_folder() {
    // The static's initialiser runs once, on the first call, so the folder and the environment
    // override are set up together. The process id in the name keeps simultaneous runs apart.
    static const std::filesystem::path folder = [] {
        auto p = std::filesystem::temp_directory_path() / ("qv_map_creator_bench_" + std::to_string(::getpid()));
        std::filesystem::create_directories(p);
        ::setenv(UserDataDir::ENV_OVERRIDE, p.c_str(), 1);
        std::atexit([] { std::filesystem::remove_all(bench_folder()); });
        return p;
    }();
    return folder;
}

std::shared_ptr<KubrelMapDocument> big_document() {
    auto doc = KubrelMapDocument::create_empty("bench_map", "Bench Map", {32.0f, 24.0f});
    for (int i = 0; i < INSTANCES; ++i) {
        // x repeats after 480 steps and z after 23, so the points spread over the ground: instance
        // 242 stands at x 0.1, z 0.4, and instance 480 is back at x -12.
        const glm::vec3 at(-12.0f + 0.05f * static_cast<float>(i % 480), 0.0f, -8.0f + 0.7f * static_cast<float>(i % 23));
        doc->add_instance(i % 2 == 0 ? "crate_prop" : "lane_waypoint", at, 15.0 * i, glm::vec3(1.0f),
                          {{"tag", "bench"}, {"n", i}});
    }
    return doc;
}

// Returns a reference, so the baselines store through it and `report` reads through it. Zero means
// not measured yet, and a name other than "write" selects the scan slot.
double& baseline_us(const char* which) {
    static double write_us = 0.0;
    static double scan_us = 0.0;
    return std::string(which) == "write" ? write_us : scan_us;
}

void report(benchmark::State& state, double total_us, const char* baseline) {
    const double mean = state.iterations() > 0 ? total_us / static_cast<double>(state.iterations()) : 0.0;
    state.counters["mean_us"] = mean;
    // A mean of 8300 us gives 0.5, half a frame.
    state.counters["x_frame_budget"] = mean / FRAME_US;
    if (baseline_us(baseline) > 0.0) state.counters["x_baseline"] = mean / baseline_us(baseline);
}

void BM_Baseline_PlainWrite(benchmark::State& state) {
    // The text is built before the loop, so the baseline holds file work alone.
    const std::string text = big_document()->to_text();
    const std::string path = (bench_folder() / "plain.json").string();
    double total = 0.0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
        // Closing inside the timed span makes the stream hand over its buffered text there. It
        // also lets the check below catch a failed open, write or flush, since each leaves the
        // stream in a failed state.
        out.close();
        total += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
        if (!out) {
            state.SkipWithError("the plain write failed");
            return;
        }
    }
    // The library may run this body several times with growing iteration counts. Each run
    // overwrites the stored mean, so the last one is what `report` divides by.
    baseline_us("write") = total / static_cast<double>(state.iterations());
    state.counters["mean_us"] = baseline_us("write");
}
BENCHMARK(BM_Baseline_PlainWrite)->Unit(benchmark::kMicrosecond);

void BM_SaveFiveHundredInstances(benchmark::State& state) {
    const auto doc = big_document();
    const std::string path = MapCreator::save_path();
    // Done before the loop so that creating the directory is not counted in a save.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    double total = 0.0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const int code = doc->save_json(path);
        total += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
        if (code != KubrelMapDocument::SAVE_OK) {
            state.SkipWithError(("save failed: " + std::to_string(code)).c_str());
            return;
        }
    }
    report(state, total, "write");
}
BENCHMARK(BM_SaveFiveHundredInstances)->Unit(benchmark::kMicrosecond);

void BM_Baseline_ScanPoints(benchmark::State& state) {
    std::vector<glm::vec3> points;
    const auto doc = big_document();
    // Positions are parsed out of the JSON ahead of the loop, which leaves the timed scan with
    // plain vectors.
    for (const OrderedJson& r : doc->instances) points.push_back(KubrelMapDocument::vector_from(r["position"]));
    const glm::vec3 probe(0.3f, 0.0f, 0.2f);
    double total = 0.0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        // The starting value is also the reach: a point 2 or more away is not taken, and index
        // stays -1 if none is nearer. With this probe the scan ends on index 242, about 0.28 away.
        float best = 2.0f;
        int index = -1;
        for (std::size_t i = 0; i < points.size(); ++i) {
            const float d = glm::length(glm::vec2(points[i].x - probe.x, points[i].z - probe.z));
            if (d < best) {
                best = d;
                index = static_cast<int>(i);
            }
        }
        // Keeps the compiler from dropping a scan whose result is otherwise unused.
        benchmark::DoNotOptimize(index);
        total += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
    }
    baseline_us("scan") = total / static_cast<double>(state.iterations());
    state.counters["mean_us"] = baseline_us("scan");
}
BENCHMARK(BM_Baseline_ScanPoints)->Unit(benchmark::kMicrosecond);

void BM_PickAmongFiveHundredVisuals(benchmark::State& state) {
    // Called for its side effect: the override has to be in the environment before the save path
    // is asked for.
    bench_folder();
    if (big_document()->save_json(MapCreator::save_path()) != KubrelMapDocument::SAVE_OK) {
        state.SkipWithError("the bench map could not be written");
        return;
    }
    engine::SceneTree tree;
    engine::InputRouter router;
    router.set_scene_tree(&tree);
    MapCreator::Services services;
    services.viewport_size = [] { return glm::vec2(1280.0f, 720.0f); };
    auto* editor = tree.create<MapCreator>(services);
    tree.root()->add_child(editor);
    editor->load();
    // A map that loaded only in part would make the click look cheaper than it is, so the count is
    // checked before timing.
    if (editor->runtime()->nodes_by_id.size() != static_cast<std::size_t>(INSTANCES)) {
        state.SkipWithError("the bench map did not load its 500 visuals");
        return;
    }
    // The screen point where the camera shows the scan's probe position. The size passed here must
    // match `viewport_size` above, or the click would land on another ground point.
    const glm::vec2 click = editor->camera()->unproject_position({0.3f, 0.0f, 0.2f}, {1280.0f, 720.0f});
    editor->mouse_world = {0.3f, 0.0f, 0.2f};
    double total = 0.0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        router.route(engine::InputEvent::make_mouse_button(engine::MouseButton::left, true, click));
        total += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
        // The release completes the click but stays outside the timed span, so the mean covers the
        // press alone.
        router.route(engine::InputEvent::make_mouse_button(engine::MouseButton::left, false, click));
    }
    // A click that selects nothing is no measure of a pick, so an empty selection after the loop
    // discards the result.
    if (editor->selected_id.empty()) {
        state.SkipWithError("the click picked nothing");
        return;
    }
    report(state, total, "scan");
    tree.free_node(editor);
}
BENCHMARK(BM_PickAmongFiveHundredVisuals)->Unit(benchmark::kMicrosecond);

}  // namespace
