#pragma once
// Shared fixtures of the UI tests: a sound-effects recorder, snapshot
// dictionaries of a real match, and the fog keys the match scene adds to the
// HUD's copy of a snapshot.
#include <cmath>
#include <string>
#include <vector>

#include "core/dict.hpp"
#include "core/json_text.hpp"
#include "ui/kit/sound_effects.hpp"
#include "sim/match_config.hpp"
#include "sim/match_runner.hpp"
#include "sim/snapshot.hpp"
#include "ui/hud/app_services.hpp"

namespace qv::test {

class RecordingSounds final : public SoundEffects {
public:
    void click() override { calls.emplace_back("click"); }
    void confirm() override { calls.emplace_back("confirm"); }
    void reject() override { calls.emplace_back("reject"); }
    std::vector<std::string> calls;
};

// The application object's settings and checks, set by hand.
class FakeAppServices final : public AppServices {
public:
    bool large_text = false;
    bool reduced_motion = false;
    std::string control_context{DEFAULT_CONTROL_CONTEXT};
    bool reconnect_capable = false;
    std::vector<Json> reconnect_requests;

    bool large_text_enabled() const override { return large_text; }
    bool reduced_motion_enabled() const override { return reduced_motion; }
    Json control_mode_access(std::string_view mode, std::string_view context) const override {
        return standard_control_mode_access(mode, context);
    }
    std::string active_control_context() const override { return control_context; }
    bool _remote_ranked_reconnect_capability(const Json&) const override { return reconnect_capable; }
    Json _request_remote_ranked_reconnect_ticket(const Json& request) override {
        reconnect_requests.push_back(request);
        return {{"started", false}, {"error", "fresh_ticket_reconnect_unavailable"}};
    }
};

// The snapshot of a seeded match after `ticks` ticks with bots only.
inline Json match_snapshot(std::int64_t players = 2, std::int64_t ticks = 120, std::int64_t seed = 7) {
    MatchConfig config = MatchConfig::create(players, seed, MatchConfig::DIFFICULTY_NORMAL);
    MatchRunner runner = MatchRunner::create(config);
    runner.run(ticks);
    return MatchSnapshot::from_state(runner.match().state);
}

// The HUD copy of a snapshot under the local player's fog: vision circles of
// the team's garages, spruckeries, walls and towers (10500 mu) and living
// units (11500 mu); enemy records outside them are removed, enemy garages
// kept as hidden. Unfiltered once the match is over or the player is out.
inline Json add_fog_keys(Json snapshot, std::int64_t local_player) {
    const Json& players = Dict::get_array(snapshot, "players");
    const bool out = local_player < 0 || static_cast<std::size_t>(local_player) >= players.size() ||
                     !Dict::get_bool(players[static_cast<std::size_t>(local_player)], "alive", false);
    if (Dict::get_bool(snapshot, "over", false) || out) return snapshot;
    auto team_of = [&](const Json& r, const char* owner_key) {
        return Dict::get_int(r, "team_id", Dict::get_int(r, owner_key, -1));
    };
    std::int64_t team = local_player;
    for (const Json& b : Dict::get_array(snapshot, "bases")) {
        if (Dict::get_int(b, "player_id", -1) == local_player) team = team_of(b, "player_id");
    }
    Json vision = Json::array();
    auto circle = [&](const Json& r, double radius) {
        vision.push_back({{"x", Dict::get_real(r, "x", 0)}, {"y", Dict::get_real(r, "y", 0)}, {"radius", radius}});
    };
    for (const char* key : {"bases", "spruckeries"}) {
        for (const Json& r : Dict::get_array(snapshot, key)) {
            if (team_of(r, "player_id") == team && !Dict::get_bool(r, "destroyed", false)) circle(r, 10500.0);
        }
    }
    for (const Json& r : Dict::get_array(snapshot, "barricades")) {
        if (team_of(r, "player_id") == team) circle(r, 10500.0);
    }
    for (const Json& r : Dict::get_array(snapshot, "units")) {
        if (team_of(r, "owner_id") == team) circle(r, 11500.0);
    }
    auto seen = [&](const Json& r) {
        for (const Json& v : vision) {
            if (std::hypot(Dict::get_real(r, "x", 0) - v["x"].get<double>(),
                           Dict::get_real(r, "y", 0) - v["y"].get<double>()) <= v["radius"].get<double>()) {
                return true;
            }
        }
        return false;
    };
    for (auto [key, owner] : {std::pair{"units", "owner_id"}, std::pair{"spruckeries", "player_id"},
                              std::pair{"barricades", "player_id"}}) {
        Json kept = Json::array();
        for (Json r : Dict::get_array(snapshot, key)) {
            if (team_of(r, owner) != team && !seen(r)) continue;
            r["visible"] = true;
            kept.push_back(std::move(r));
        }
        snapshot[key] = std::move(kept);
    }
    for (Json& b : snapshot["bases"]) {
        if (team_of(b, "player_id") == team || seen(b)) {
            b["visible"] = true;
            continue;
        }
        b["visible"] = false;
        b["fog_hidden"] = true;
        b["hp"] = b["max_hp"];
        b["protected"] = false;
    }
    snapshot["_fog_enabled"] = true;
    snapshot["_fog_vision"] = std::move(vision);
    return snapshot;
}

}  // namespace qv::test
