#pragma once
// The game server's link to its orchestrator, through the game-server SDK
// sidecar's local REST interface (plain HTTP on 127.0.0.1). One control
// request at a time, chosen by a fixed priority, beside an independent health
// ping; everything runs in `process_frame` on the main loop.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/clock.hpp"
#include "core/json_text.hpp"
#include "core/signal.hpp"
#include "net/transport/http_request.hpp"
#include "server/server_event_log.hpp"

namespace qv {

class NetContext;

class AgonesRestClient {
public:
    // Prefix of the annotation keys shared with the orchestrator.
    static constexpr std::string_view ANNOTATION_DOMAIN = "quorv-velkane.dev";
    static constexpr std::int64_t CONTROL_RETRY_MS = 1000;
    static constexpr std::int64_t POLL_INTERVAL_MS = 1000;
    static constexpr std::int64_t HEALTH_INTERVAL_MS = 2000;
    static constexpr std::int64_t REQUEST_TIMEOUT_MS = 2000;
    static constexpr std::size_t MAX_LOGGED_RESPONSE_CHARS = 256;

    // Game-server states in which the sidecar already holds our Ready: a
    // second Ready there would turn an allocated server back to Ready.
    static bool state_has_ready(std::string_view state);

    static std::string annotation_key(std::string_view name);
    static std::string assignment_annotation() { return annotation_key("match-assignment"); }

    AgonesRestClient(NetContext& context, Clock& clock, ServerEventLog::Sink events = ServerEventLog::stdout_sink());

    Signal<> ready_confirmed;
    Signal<const Json&> assignment_received;
    Signal<const Json&> gameserver_updated;
    Signal<> shutdown_confirmed;

    bool configure(std::int64_t port);
    void request_shutdown();
    void publish_host_ready(const std::string& match_id);
    void publish_host_active(const std::string& match_id);
    void publish_result(const Json& payload);
    void process_frame();

    bool configured() const { return !_base_url.empty(); }
    bool ready() const { return _ready; }
    const std::string& action_in_flight() const { return _action; }
    bool result_published() const { return _result_published; }

private:
    std::string _next_action() const;
    void _start_control(const std::string& action);
    void _on_control_done(const std::string& action, const HttpResponse& response);
    void _handle_gameserver(const std::string& body);
    // After a Ready whose answer was lost: the poll decides whether to send it again.
    void _on_ready_check(const std::string& body);
    // The answer's body for the failure line; a game-server object is left out.
    static std::string _logged_response(const std::string& body);

    Clock& _clock;
    ServerEventLog::Sink _events;
    HttpRequest _control;
    HttpRequest _health;
    std::string _base_url;
    std::string _action;
    bool _ready = false;
    // A Ready went out and its answer was lost (time-out or broken
    // exchange): it may have reached the sidecar, so poll before re-sending.
    bool _ready_unconfirmed = false;
    bool _assignment_emitted = false;
    bool _shutdown_requested = false;
    bool _shutdown_confirmed = false;
    std::string _host_ready_id;
    bool _host_ready_published = false;
    std::string _host_active_id;
    bool _host_active_published = false;
    std::string _result_text;
    bool _result_published = false;
    std::int64_t _next_control_ms = 0;
    std::int64_t _next_health_ms = 0;
};

}  // namespace qv
