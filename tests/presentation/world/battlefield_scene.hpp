#pragma once
// A whole arena battlefield for pictures and timing: twelve garages of the
// five factions, each with two walls and two towers at its sides, in all
// three damage states, and a trader, synced from one hand-made snapshot.
#include <string>

#include "core/json_text.hpp"
#include "battlefield_fixture.hpp"

namespace qv::testing {

inline Json full_arena_snapshot(const MapFrame& frame) {
    static const char* RACES[] = {"human", "dwarf", "elf", "orc", "devil"};
    static const int HP[] = {250, 140, 50};  // healthy, damaged, critical walls
    Json players = Json::array();
    Json bases = Json::array();
    Json barricades = Json::array();
    std::int64_t id = 1;
    for (std::size_t p = 0; p < frame.plateau_centers_mu.size(); ++p) {
        const glm::dvec2 c = frame.plateau_centers_mu[p];
        players.push_back(Json{{"id", p}, {"race_id", RACES[p % 5]}, {"team_id", p}});
        bases.push_back(Json{{"player_id", p}, {"x", c.x}, {"y", c.y}, {"hp", 4200 - 1500 * static_cast<int>(p % 3)},
                             {"max_hp", 4200}, {"protected", p % 2 == 0}});
        const glm::dvec2 offsets[4] = {{0, -4600}, {4600, 0}, {0, 4600}, {-4600, 0}};
        for (int slot = 0; slot < 4; ++slot) {
            barricades.push_back(Json{{"id", id++},
                                      {"player_id", p},
                                      {"structure_kind", slot % 2 == 0 ? "barricade" : "tower"},
                                      {"slot", slot},
                                      {"hp", HP[(p + static_cast<std::size_t>(slot)) % 3]},
                                      {"max_hp", 250},
                                      {"tower_guard_tier", static_cast<int>(p % 6)},
                                      {"x", c.x + offsets[slot].x},
                                      {"y", c.y + offsets[slot].y}});
        }
    }
    const Json traders = Json::array({Json{{"id", 1}, {"x", frame.map_size_mu.x / 2.0}, {"y", frame.map_size_mu.y / 2.0}}});
    return Json{{"players", players}, {"bases", bases}, {"barricades", barricades}, {"traders", traders}};
}

// Builds the arena ground for the snapshot's garages and syncs every structure.
inline void build_full_arena(BattlefieldFixture& f) {
    const Json snapshot = full_arena_snapshot(f.frame);
    for (const Json& player : snapshot["players"]) {
        f.races[player["id"].get<std::int64_t>()] = player["race_id"].get<std::string>();
    }
    f.latest = snapshot;
    std::vector<glm::vec3> garages;
    for (const Json& base : snapshot["bases"]) {
        garages.push_back(f.ctx().world_pos(base["x"].get<double>(), base["y"].get<double>()));
    }
    f.battlefield->add_ground(garages);
    f.battlefield->refresh_strategy_ground_layout(snapshot);
    f.battlefield->sync_bases(snapshot);
    f.battlefield->sync_spruckeries(snapshot);
    f.battlefield->sync_traders(snapshot);
    f.battlefield->sync_barricades(snapshot);
}

}  // namespace qv::testing
