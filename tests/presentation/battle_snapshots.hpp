#pragma once
// Made-up snapshots of a battle over a real match's players, garages and
// walls: `count` units of all the armies stand in a grid around a centre,
// each pacing its own small circle (walk clips, facing turns), every third
// one swinging (attack clips and flashes). Shared by the scene benchmarks and
// the scene's draw-budget test, so both look at the same crowd.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>

#include <glm/glm.hpp>

#include "core/dict.hpp"

namespace qv::testing_scene {

class BattleSnapshots {
public:
    static constexpr double SPACING_MU = 230.0;
    static constexpr double PACE_RADIUS_MU = 90.0;

    BattleSnapshots(const Json& base, glm::dvec2 centre, int players) : _base(base), _centre(centre), _players(players) {
        for (const Json& p : Dict::get_array(base, "players")) {
            _races[Dict::get_int(p, "id", 0)] = Dict::get_string(p, "race_id", "human");
        }
        _base["units"] = Json::array();
    }

    // `count` units at `tick`; the first `replaced` slots wear fresh ids, as
    // if those units had died and others had taken their places.
    Json snapshot(int count, std::int64_t tick, int replaced = 0) {
        Json snap = _base;
        snap["tick"] = tick;
        Json units = Json::array();
        const int columns = std::max(1, static_cast<int>(std::ceil(std::sqrt(count * 16.0 / 9.0))));
        for (int i = 0; i < count; ++i) {
            if (i < replaced) _generation[i] += 1;
            const std::int64_t owner = i % _players;
            const double gx = (i % columns - (columns - 1) / 2.0) * SPACING_MU;
            const double gy = (i / columns - (count / columns) / 2.0) * SPACING_MU;
            const double a = static_cast<double>(tick) * 0.18 + i * 0.7;
            units.push_back(Json{{"id", 100000 + i + 10000 * _generation[i]},
                                 {"race_id", _race(owner)},
                                 {"owner_id", owner},
                                 {"team_id", owner},
                                 {"hp", 100},
                                 {"x", _centre.x + gx + std::cos(a) * PACE_RADIUS_MU},
                                 {"y", _centre.y + gy + std::sin(a) * PACE_RADIUS_MU},
                                 {"attack_anim_seq", i % 3 == 0 ? tick / 8 : 0}});
        }
        snap["units"] = std::move(units);
        return snap;
    }

private:
    std::string _race(std::int64_t owner) const {
        const auto it = _races.find(owner);
        return it == _races.end() ? std::string("human") : it->second;
    }

    Json _base;
    glm::dvec2 _centre;
    int _players;
    std::map<std::int64_t, std::string> _races;
    std::map<int, int> _generation;
};

}  // namespace qv::testing_scene
