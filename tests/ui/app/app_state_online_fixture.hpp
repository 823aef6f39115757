#pragma once
// An application object online against the fake authority with a ranked host
// configured, a fake ranked match transport installed, and answers the tests
// hand straight to the result dispatcher.
#include <memory>
#include <string>
#include <vector>

#include "tests/support/fake_ranked_match_transport.hpp"
#include "tests/ui/app/app_state_remote_fixture.hpp"

namespace qv::test {

class AppStateOnline : public AppStateRemote {
protected:
    // The boot chain with a ranked host, both queues idle, and `overrides`.
    Json online_scenario(const Json& overrides = Json::object()) const {
        Json routes = Json{{"GET /v1/health", one({{"data", {{"ranked_host_configured", true}}}})},
                           {"GET /v1/ranked/queue", one({{"data", {{"state", "idle"}, {"mode_id", "ranked_duel_v1"}}}})},
                           {"GET /v1/casual/queue", one({{"data", {{"state", "idle"}, {"mode_id", "casual_ffa_v1"}}}})}};
        for (auto& [route, answers] : overrides.items()) routes[route] = answers;
        return scenario(routes);
    }

    // Online, with the boot chain's queue answers in, and the fake transport installed.
    std::unique_ptr<AppState> boot(FakeAuthority& authority) {
        auto app = online_app(authority);
        EXPECT_TRUE(run(*app, [&] {
            return app->public_services_online && app->remote_ranked_state.value("state", "") == "idle" &&
                   request_count(authority, "GET /v1/casual/queue") >= 1 && app->remote_ranked_state.value("mode_id", "") == "casual_ffa_v1";
        })) << app->remote_service_status.dump() << app->remote_ranked_state.dump();
        transport = std::make_shared<FakeRankedMatchTransport>();
        app->configure_remote_ranked_match_transport(transport);
        app->remote_ranked_state_changed.connect([this](Json state) { states.push_back(std::move(state)); });
        return app;
    }

    static std::size_t request_count(FakeAuthority& authority, const std::string& route) {
        std::size_t n = 0;
        for (const std::string& target : targets(authority)) n += target == route ? 1 : 0;
        return n;
    }

    // An API result as the client hands it to the dispatcher.
    static Json answer(const Json& data, const std::string& request_id = "") {
        Json result{{"ok", true}, {"data", data}, {"error", ""}};
        if (!request_id.empty()) result["request"] = Json{{"request_id", request_id}};
        return result;
    }
    static Json failure(const std::string& error, const std::string& request_id = "") {
        Json result{{"ok", false}, {"data", Json::object()}, {"error", error}};
        if (!request_id.empty()) result["request"] = Json{{"request_id", request_id}};
        return result;
    }

    // A join session of the authority, with its connection token.
    static Json join_session(const std::string& match_id = "m1", const std::string& mode_id = "ranked_duel_v1",
                             std::int64_t slot = 0) {
        return Json{{"joined", true},
                    {"match_id", match_id},
                    {"mode_id", mode_id},
                    {"player_slot", slot},
                    {"faction_id", "human"},
                    {"host_revision", "quorv-velkane-headless-v2"},
                    {"host_endpoint", "wss://game-7.example.test:7443/match?region=fi"},
                    {"map_variant_id", "kvx_arena_12:duel_nw_se"},
                    {"connection_token", std::string(CONNECTION_TOKEN)}};
    }

    // Moves the clock on and runs frames until `done` (or a few frames when
    // nothing is awaited).
    void advance(AppState& app, std::int64_t ms, const std::function<bool()>& done = nullptr) {
        clock.advance_ms(ms);
        if (done) {
            EXPECT_TRUE(run(app, done));
        } else {
            for (int i = 0; i < 3; ++i) app.process_frame(0.016);
        }
    }

    static constexpr std::string_view CONNECTION_TOKEN = "conn_token_7c1f3b9e2d8a4f6b0c5e9d1a3b7f2e8c";
    std::shared_ptr<FakeRankedMatchTransport> transport;
    std::vector<Json> states;
};

}  // namespace qv::test
