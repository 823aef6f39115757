// The snapshot intake's per-snapshot work for the fog of war and the mobile
// HUD throttle, against plain copies of the same snapshot as the baseline:
// 12 players, 200 units, 12 garages, 48 walls and towers.
#include <benchmark/benchmark.h>

#include "core/clock.hpp"
#include "presentation/shell/client_fog.hpp"
#include "presentation/shell/hud_feed.hpp"
#include "ui/hud/hud.hpp"

namespace {

using qv::Json;

Json crowded_snapshot() {
    Json players = Json::array();
    Json bases = Json::array();
    Json walls = Json::array();
    Json units = Json::array();
    for (int p = 0; p < 12; ++p) {
        const int x = 8000 + (p % 4) * 26000;
        const int y = 8000 + (p / 4) * 26000;
        players.push_back(Json{{"id", p}, {"team_id", p}, {"alive", true}, {"gold", 300 + p}, {"food_used", 16}});
        bases.push_back(Json{{"player_id", p}, {"x", x}, {"y", y}, {"hp", 4200}, {"max_hp", 4200}});
        for (int w = 0; w < 4; ++w) {
            walls.push_back(Json{{"id", p * 4 + w}, {"player_id", p}, {"x", x + 3000 * w}, {"y", y + 2000},
                                 {"hp", 300}, {"structure_kind", w == 0 ? "tower" : "barricade"}});
        }
    }
    for (int u = 0; u < 200; ++u) {
        units.push_back(Json{{"id", u}, {"owner_id", u % 12}, {"x", (u * 7919) % 96000}, {"y", (u * 104729) % 68000},
                             {"hp", 50}, {"race_id", "human"}, {"visual_loadout", Json{{"weapon", "sword"}}}});
    }
    return Json{{"tick", 600}, {"players", players}, {"bases", bases}, {"barricades", walls},
                {"spruckeries", Json::array()}, {"units", units}, {"traders", Json::array()}};
}

const Json& snapshot() {
    static const Json s = crowded_snapshot();
    return s;
}

// Baseline: the two plain copies the intake would make without a fog filter.
void BM_TwoPlainCopies(benchmark::State& state) {
    for (auto _ : state) {
        Json render = snapshot();
        Json hud = snapshot();
        benchmark::DoNotOptimize(render);
        benchmark::DoNotOptimize(hud);
    }
}
BENCHMARK(BM_TwoPlainCopies);

void BM_FogRenderAndHudCopies(benchmark::State& state) {
    for (auto _ : state) {
        Json render = qv::ClientFog::filtered_snapshot(snapshot(), 0, false);
        Json hud = qv::ClientFog::filtered_snapshot(snapshot(), 0, true);
        benchmark::DoNotOptimize(render);
        benchmark::DoNotOptimize(hud);
    }
}
BENCHMARK(BM_FogRenderAndHudCopies);

void BM_HudSignature(benchmark::State& state) {
    qv::ManualClock clock;
    qv::HudFeed feed(clock, true, {});
    const Json hud = qv::ClientFog::filtered_snapshot(snapshot(), 0, true);
    for (auto _ : state) benchmark::DoNotOptimize(feed.mobile_hud_snapshot_change_signature(hud, 0));
}
BENCHMARK(BM_HudSignature);

// What a withheld refresh saves: one full HUD snapshot update.
void BM_HudFullRefresh(benchmark::State& state) {
    qv::MatchHud hud(qv::MatchHud::Services{});
    hud.build();
    const Json copy = qv::ClientFog::filtered_snapshot(snapshot(), 0, true);
    for (auto _ : state) hud.update_snapshot(copy, 0);
}
BENCHMARK(BM_HudFullRefresh);

}  // namespace
