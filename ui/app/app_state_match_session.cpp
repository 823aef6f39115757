// The online match session: the one ranked match transport (made from the
// runtime environment at start-up, replaceable), its session states copied
// into the public record, leaving a match by disconnect or surrender, the
// end of a match and the bounded polls that wait for the authority to
// confirm the result.
#include <algorithm>

#include "core/dict.hpp"
#include "core/plain_text.hpp"
#include "core/secure_random.hpp"
#include "net/hosts/remote_match_host.hpp"
#include "net/online/runtime_environment.hpp"
#include "net/transport/production_ranked_match_transport.hpp"
#include "ui/app/app_state.hpp"
#include "ui/app/remote_answers.hpp"

namespace qv {
namespace {

// Any mode other than this one and the clan-war modes is handled as ranked in the methods below.
constexpr std::string_view CASUAL_MODE = "casual_ffa_v1";

}  // namespace

void AppState::_initialize_remote_ranked_match_transport() {
    std::vector<std::string> revisions;
    const Json* listed = Dict::find(runtime_environment, "allowed_host_revisions");
    if (listed != nullptr && listed->is_array()) {
        for (const Json& entry : *listed) {
            // Entries that are not text, or are blank after trimming, are skipped, so one bad
            // entry does not cost the others.
            if (!entry.is_string()) continue;
            std::string revision = PlainText::trimmed(entry.get<std::string>());
            if (!revision.empty()) revisions.push_back(std::move(revision));
        }
    }
    // Without an allowed host revision no transport is made, and the status fields below are not
    // written either.
    if (revisions.empty()) return;
    // The environment names the game servers' CA as a packaged file; the
    // transport opens it by its place in the packaged data.
    std::string ca_path = Dict::get_string(runtime_environment, "game_tls_ca_path");
    if (!ca_path.empty()) {
        const RuntimePlatform platform =
            _options.runtime_platform ? _options.runtime_platform() : RuntimePlatform::current();
        // When the packaged data has no match for the name, the path is passed on as it was
        // written.
        ca_path = RuntimeEnvironment::packaged_file(platform.packaged_data_root, ca_path).value_or(ca_path);
    }
    Clock& clock = const_cast<Clock&>(*_clock);  // read only; the transport takes it by reference
    auto transport = std::make_shared<ProductionRankedMatchTransport>(
        std::move(revisions), nullptr, ca_path,
        Dict::get_string(runtime_environment, "game_tls_common_name"),
        [this](const Json& request) { return _request_remote_ranked_reconnect_ticket(request); },
        [this](const Json& request) { return Json(_remote_ranked_reconnect_capability(request)); }, clock);
    const Json status = configure_remote_ranked_match_transport(std::move(transport));
    const bool ready = Dict::get_bool(status, "ready", false);
    remote_service_status["ranked_play_transport_configured"] = ready;
    // The error key is written only on failure; a good start sets the "configured" flag and
    // nothing else.
    if (!ready) remote_service_status["ranked_play_transport_error"] = RemoteAnswers::error_or(status, "ranked_play_transport_invalid");
}

// Replaces the installed transport. The old one is unlinked and kept in the retired list, because
// a host may still be playing on it. Passing null removes the current transport and reports not
// ready.
Json AppState::configure_remote_ranked_match_transport(std::shared_ptr<RankedMatchTransport> transport) {
    // Done first, while the old transport is still installed: a reconnect begun on it must not
    // carry on with the new one.
    _cancel_remote_reconnect("ranked_transport_replaced");
    // Installing the same transport again skips this block. Its link stays non-zero, so the
    // connect below is skipped too and each state change is still heard once.
    if (remote_ranked_match_transport && remote_ranked_match_transport != transport) {
        remote_ranked_match_transport->session_state_changed.disconnect(_ranked_transport_link);
        _ranked_transport_link = 0;
        _retired_ranked_transports.push_back(std::move(remote_ranked_match_transport));
    }
    remote_ranked_match_transport.reset();
    if (!transport) return Json{{"ready", false}, {"error", "ranked_play_transport_invalid"}};
    // A transport installed again is no longer a retired one.
    std::erase(_retired_ranked_transports, transport);
    remote_ranked_match_transport = std::move(transport);
    if (_ranked_transport_link == 0) {
        _ranked_transport_link = remote_ranked_match_transport->session_state_changed.connect(
            [this](const Json& snapshot) { _on_remote_ranked_transport_state_changed(snapshot); });
    }
    if (!_ranked_transport_polled) {
        // Polled once a frame, whichever transport is installed by then; a
        // replaced one too, for the host that may still play on it.
        _ranked_transport_polled = true;
        _frame.add_update([this](double) {
            if (remote_ranked_match_transport) remote_ranked_match_transport->process_frame();
            for (const auto& retired : _retired_ranked_transports) retired->process_frame();
        });
    }
    Json status = remote_ranked_match_transport->configuration_status();
    // A transport that reports something other than an object counts as not ready, so callers can
    // read the fields without a check of their own.
    return status.is_object() ? status : Json{{"ready", false}, {"error", "ranked_play_transport_invalid"}};
}

void AppState::_on_remote_ranked_transport_state_changed(const Json& snapshot) {
    // A clan-war session belongs to the clan-war connection, which listens on
    // the same transport.
    if (_is_clan_war_mode(Dict::get_string(snapshot, "mode_id"))) {
        _on_remote_clan_war_transport_state_changed(snapshot);
        return;
    }
    // A snapshot without a state is treated as an error. A state not named below changes nothing.
    const std::string state = Dict::get_string(snapshot, "state", "error");
    // These three states settle a reconnect that had reached its transport phase. "connecting" and
    // "reconnecting" are steps on the way and leave the attempt in place.
    if (Dict::get_string(_remote_reconnect_attempt, "phase") == "transport" &&
        (state == "active" || state == "disconnected" || state == "error")) {
        _retire_remote_reconnect_attempt();
    }
    if (state == "connecting" || state == "reconnecting") {
        _set_remote_ranked_state(Json{{"state", state}, {"session", snapshot}});
    } else if (state == "active") {
        // The transport's word "active" is published as "connected"; the other states keep their
        // names.
        _set_remote_ranked_state(Json{{"state", "connected"}, {"session", snapshot}});
    } else if (state == "completed") {
        // The result is only the transport's at this point, hence authority_confirmed is false.
        // That also clears a confirmation left from an earlier match, which would end the poll on
        // its first timer.
        _set_remote_ranked_state(Json{{"state", "completed"},
                                      {"result", Dict::get_object(snapshot, "result")},
                                      {"session", snapshot},
                                      {"authority_confirmed", false}});
        const std::string match_id = Dict::get_string(snapshot, "match_id");
        // Deferred so that the poll begins after this signal has been handled. The id is captured
        // by value because the snapshot may be gone by then.
        _frame.call_deferred([this, match_id] { _poll_remote_match_result(match_id); });
    } else if (state == "disconnected") {
        _set_remote_ranked_state(
            Json{{"state", "disconnected"}, {"session", snapshot}, {"error", Dict::get_string(snapshot, "error")}});
    } else if (state == "error") {
        _set_remote_ranked_state(Json{{"state", "error"},
                                      {"error", RemoteAnswers::error_or(snapshot, "ranked_transport_error")},
                                      {"session", snapshot}});
    }
}

// One loop per completed match: up to twelve status requests a second
// apart, ending as soon as the authority has confirmed a result.
void AppState::_poll_remote_match_result(const std::string& match_id) {
    // The map entry is both the counter and the mark that a loop was started. It stays after the
    // loop ends, so a second "completed" for the same match starts nothing.
    if (match_id.empty() || _remote_match_result_polls.count(match_id) > 0) return;
    _remote_match_result_polls[match_id] = 0;
    _poll_remote_match_result_after_delay(match_id);
}

// Arms a single timer; each run sends at most one request and arms the next. The first request
// therefore leaves one second after the start, and the twelfth about twelve seconds after it.
void AppState::_poll_remote_match_result_after_delay(const std::string& match_id) {
    _timers.after(1000, [this, match_id] {
        // The conditions are read when the timer fires, not when it is armed. A confirmation or a
        // lost connection in between ends the loop without a further request.
        if (Dict::get_bool(remote_ranked_state, "authority_confirmed", false)) return;
        if (!public_services_online || !remote_service_client) return;
        int& sent = _remote_match_result_polls[match_id];
        if (sent >= MAX_REMOTE_MATCH_RESULT_POLLS) return;
        ++sent;
        // The match id alone tells the kind: an id beginning with "casual_" asks for the casual
        // status, any other for the ranked one.
        const bool casual = match_id.rfind("casual_", 0) == 0;
        _dispatch_remote(casual ? "casual_match_status" : "ranked_match_status", Json::object(), "",
                         Json{{"id", match_id}});
        // The next timer is armed without waiting for the answer, so a slow or lost answer does
        // not stall the loop. After the last request none is armed.
        if (sent < MAX_REMOTE_MATCH_RESULT_POLLS) _poll_remote_match_result_after_delay(match_id);
    });
}

// ---- leaving and completing ----

Json AppState::leave_remote_match(std::string_view match_id, std::string_view mode_id, bool surrender) {
    // Cancelled before any check, so even a refused leave ends a running reconnect; otherwise it
    // could bring the player back into the match being left.
    cancel_remote_match_reconnect("remote_match_leave");
    const std::string id = PlainText::trimmed(match_id);
    if (id.empty() || !remote_ranked_authority_ready()) return RemoteAnswers::refused("remote_match_unavailable");
    // Clan-war matches leave through the clan-war connection: a surrender is
    // the pending host's vote, a plain leave the war's disconnect.
    if (_is_clan_war_mode(mode_id)) {
        if (active_remote_clan_war_ref().empty()) return RemoteAnswers::refused("clan_war_ref_invalid");
        // A plain leave needs only the active war's reference. The surrender below also needs the
        // host, since the vote is cast through it.
        if (!surrender) return disconnect_remote_clan_war(active_remote_clan_war_ref());
        auto* host = dynamic_cast<RemoteMatchHost*>(pending_host.get());
        // The pending host must be a remote one and belong to this very match, or the vote would
        // go to a different session.
        if (host == nullptr || host->session_id != id) return RemoteAnswers::refused("clan_war_session_invalid");
        const Json vote = host->surrender();
        // "started" says whether the vote was accepted, not that the match is over; vote_submitted
        // sets this answer apart from an ordinary surrender.
        return Json{{"started", Dict::get_bool(vote, "applied", false)},
                    {"error", Dict::get_string(vote, "error")},
                    {"vote_submitted", true}};
    }
    if (mode_id == CASUAL_MODE) return leave_remote_casual_match(id, surrender);
    return leave_remote_ranked_match(id, surrender);
}

Json AppState::leave_remote_ranked_match(const std::string& match_id, bool surrender) {
    // Checked here as well, because this method can be called without going through
    // leave_remote_match.
    if (!remote_ranked_authority_ready() || PlainText::trimmed(match_id).empty()) {
        return RemoteAnswers::refused("ranked_match_unavailable");
    }
    const std::string operation = surrender ? "ranked_match_surrender" : "ranked_match_disconnect";
    // The random id is made per call with the operation's name as its prefix, so two leaves do not
    // share one.
    const Json start = _dispatch_remote(operation, Json::object(), SecureRandom::id(operation, 12).value_or(""),
                                        Json{{"id", match_id}});
    // Recorded only for a request that really started, so refused attempts do not count as
    // actions.
    if (RemoteAnswers::started(start)) {
        record_anonymous_analytics("ranked_action", Json{{"action_id", surrender ? "surrender" : "disconnect"},
                                                         {"mode_id", "ranked_duel_v1"},
                                                         {"online", true}});
    }
    return start;
}

Json AppState::leave_remote_casual_match(const std::string& match_id, bool surrender) {
    if (!remote_ranked_authority_ready() || PlainText::trimmed(match_id).empty()) {
        return RemoteAnswers::refused("casual_match_unavailable");
    }
    const std::string operation = surrender ? "casual_match_surrender" : "casual_match_disconnect";
    return _dispatch_remote(operation, Json::object(), SecureRandom::id(operation, 12).value_or(""),
                            Json{{"id", match_id}});
}

// Takes the answers to the four leave requests. A failed one returns true as well: it is handled,
// and the public state stays as it was.
bool AppState::_on_match_session_result(const std::string& operation, const Json& result) {
    if (operation != "ranked_match_disconnect" && operation != "ranked_match_surrender" &&
        operation != "casual_match_disconnect" && operation != "casual_match_surrender") {
        return false;
    }
    if (!Dict::get_bool(result, "ok", false)) return true;
    const Json& data = Dict::get_object(result, "data");
    const bool ranked_disconnect = operation == "ranked_match_disconnect";
    // Only a ranked disconnect is recorded as "disconnected". Both surrenders and the casual
    // disconnect are recorded as "completed".
    _set_remote_ranked_state(Json{{"state", ranked_disconnect ? "disconnected" : "completed"}, {"result", data}});
    return true;
}

void AppState::complete_remote_match(std::string_view match_id, std::string_view mode_id, bool human_won) {
    // Recorded before the connection check, so a match that ends offline is counted too. human_won
    // is used only here; the official result is asked of the authority below.
    record_anonymous_analytics("match_completed", Json{{"mode_id", std::string(mode_id)},
                                                       {"result", human_won ? "win" : "loss"},
                                                       {"online", true}});
    if (!public_services_online || !remote_service_client) return;
    // A clan war's result comes with its war snapshot.
    if (_is_clan_war_mode(mode_id)) {
        // Without an active war reference there is no snapshot to ask for, and the call ends
        // without a request.
        if (!active_remote_clan_war_ref().empty()) {
            _dispatch_remote("clan_war_snapshot", Json::object(), "", Json{{"war", active_remote_clan_war_ref()}});
        }
        return;
    }
    _dispatch_remote(mode_id == CASUAL_MODE ? "casual_match_status" : "ranked_match_status", Json::object(), "",
                     Json{{"id", std::string(match_id)}});
}

}  // namespace qv
