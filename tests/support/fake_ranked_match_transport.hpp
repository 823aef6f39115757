#pragma once
// A ranked match transport the test drives by hand: it records what it is
// asked, answers what the test sets, and emits the session states,
// snapshots and results the test gives it.
#include <string>
#include <vector>

#include "core/dict.hpp"
#include "net/transport/ranked_match_transport.hpp"

namespace qv::test {

class FakeRankedMatchTransport final : public RankedMatchTransport {
public:
    Json configuration_status() const override { return status; }
    Json connect_session(const Json& join_session) override {
        sessions.push_back(join_session);
        if (!Dict::get_bool(connect_answer, "started", false)) return connect_answer;
        session = Json{{"match_id", Dict::get_string(join_session, "match_id")},
                       {"mode_id", Dict::get_string(join_session, "mode_id")},
                       {"player_slot", Dict::get_int(join_session, "player_slot", -1)},
                       {"connection_token_present", true},
                       {"connection_token_persisted", false}};
        emit_state("connecting");
        return connect_answer;
    }
    void disconnect_session(const std::string& reason) override { disconnects.push_back(reason); }
    Json session_snapshot() const override { return session; }
    Json submit_command(const Json& command) override {
        commands.push_back(command);
        return Json{{"accepted", true}};
    }
    Json surrender() override {
        ++surrenders;
        return Json{{"accepted", true}};
    }
    Json retry_reconnect_now() override {
        ++retries;
        return Json{{"started", true}};
    }
    void fail_fresh_ticket_reconnect(const std::string& error) override { failures.push_back(error); }

    // The session snapshot with a new state and extras, as the real transport sends it.
    void emit_state(const std::string& state, const Json& extras = Json::object()) {
        Json snapshot = session;
        snapshot["state"] = state;
        for (const auto& [key, value] : extras.items()) snapshot[key] = value;
        session_state_changed.emit(snapshot);
    }
    void deliver_snapshot(const Json& snapshot) { snapshot_received.emit(Json{{"snapshot", snapshot}}); }

    Json status = Json{{"ready", true}};
    Json connect_answer = Json{{"started", true}};
    Json session = Json::object();
    std::vector<Json> sessions;
    std::vector<Json> commands;
    std::vector<std::string> disconnects;
    std::vector<std::string> failures;
    int retries = 0;
    int surrenders = 0;
};

}  // namespace qv::test
