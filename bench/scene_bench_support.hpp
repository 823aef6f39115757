#pragma once
// The empty frame (a tree with the scene's environment, lights and camera, no
// match) that the match-scene benchmarks read their results against, timed.
#include <benchmark/benchmark.h>

#include "bench/match_scene_fixture.hpp"
#include "bench/offscreen_renderer.hpp"

namespace qv::bench {

// Times the empty frame at `width` x `height`, on a phone's world set-up or not.
inline void run_empty_scene_frame(benchmark::State& state, int width, int height, bool mobile, double frame_seconds) {
    engine::Renderer* renderer = offscreen_renderer(width, height);
    if (renderer == nullptr) return state.SkipWithError("no GL here");
    EmptyWorld empty(glm::vec2(width, height), mobile);
    for (auto _ : state) {
        empty.tree.process_frame(frame_seconds);
        renderer->render(empty.tree, glm::ivec2(width, height));
    }
}

}  // namespace qv::bench
