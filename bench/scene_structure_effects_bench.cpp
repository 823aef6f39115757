// CPU time of one frame of the structure effects pass over the 12-plot arena
// (twelve garages, 24 walls and 24 towers), on desktop and on a phone, idle
// and in combat: every tower shooting an arrow on a 5-tick countdown (synced
// at the simulation's 10 Hz) and every structure ringing from a hit three
// times a second. The baseline is the idle desktop pass in the same run.
#include <benchmark/benchmark.h>

#include "presentation/structures/tower_shots.hpp"
#include "tests/presentation/world/battlefield_scene.hpp"

namespace {

using namespace qv;

constexpr double FRAME = 1.0 / 60.0;

// The arena snapshot with one target unit before every tower and each
// tower's countdown at `remaining` of 5.
Json combat_snapshot(const Json& arena, std::int64_t remaining) {
    Json snap = arena;
    Json units = Json::array();
    for (Json& b : snap["barricades"]) {
        if (b["structure_kind"] != "tower") continue;
        const std::int64_t target = 100000 + b["id"].get<std::int64_t>();
        units.push_back(Json{{"id", target}, {"owner_id", 0}, {"hp", 100}, {"x", b["x"].get<double>() + 2600.0},
                             {"y", b["y"].get<double>() + 1200.0}});
        b["tower_arrow_ticks_total"] = 5;
        b["tower_arrow_ticks_remaining"] = remaining;
        b["tower_arrow_target_unit_id"] = target;
    }
    snap["units"] = units;
    return snap;
}

void BM_StructureEffectsPass(benchmark::State& state) {
    const bool mobile = state.range(0) != 0;
    const bool combat = state.range(1) != 0;
    testing::BattlefieldFixture f(mobile);
    double now = 0.0;
    f.ctx().visual_time = [&now] { return now; };
    testing::build_full_arena(f);
    const Json arena = f.latest;
    std::vector<Json> countdown;
    for (std::int64_t r = 5; r >= 1; --r) countdown.push_back(combat_snapshot(arena, r));
    std::int64_t frame = 0;
    for (auto _ : state) {
        if (combat) {
            if (frame % 6 == 0) {
                f.latest = countdown[static_cast<std::size_t>(frame / 6) % countdown.size()];
                f.battlefield->sync_barricades(f.latest);
            }
            if (frame % 20 == 0) {
                for (const auto& [id, handle] : f.battlefield->defenses().barricade_nodes()) {
                    f.battlefield->shots().spawn_structure_hit_pulse(f.tree.get(handle), "barricade", 20, 200, 250);
                }
                for (const auto& [id, handle] : f.battlefield->garages().base_nodes()) {
                    f.battlefield->shots().spawn_structure_hit_pulse(f.tree.get(handle), "base", 300, 3000, 4200);
                }
            }
        }
        now += FRAME;
        f.battlefield->update_structures(FRAME);
        ++frame;
    }
    state.counters["structures"] = static_cast<double>(f.battlefield->defenses().structure_count() +
                                                       f.battlefield->garages().base_count());
}

}  // namespace

BENCHMARK(BM_StructureEffectsPass)
    ->ArgNames({"mobile", "combat"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMicrosecond);
