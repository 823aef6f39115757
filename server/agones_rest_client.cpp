/*
 * Turns the wishes of one game server into a series of small HTTP requests. The publish and
 * request methods only record what is wanted and make the next control request due;
 * process_frame() then picks one action by priority and sends it. The answer marks that action
 * done or sets a retry time, and a later frame picks again. Once Ready is confirmed and nothing
 * else is pending, the client polls the game-server object, announces each readable one and hands
 * over the first usable assignment found in it.
 */
#include "server/agones_rest_client.hpp"

#include "core/plain_text.hpp"
#include "core/dict.hpp"
#include "net/transport/match_protocol.hpp"

namespace qv {

namespace {
const HttpRequest::Headers JSON_HEADERS = {{"Content-Type", "application/json"}};

// The value travels as a JSON string, even for the result: its canonical text is escaped and
// nested here, so a reader of that annotation parses twice.
Json annotation_body(std::string_view key, const std::string& value) {
    Json body = Json::object();
    body["key"] = std::string(key);
    body["value"] = value;
    return body;
}
}  // namespace

bool AgonesRestClient::state_has_ready(std::string_view state) {
    return state == "RequestReady" || state == "Ready" || state == "Allocated";
}

std::string AgonesRestClient::annotation_key(std::string_view name) {
    return std::string(ANNOTATION_DOMAIN) + "/" + std::string(name);
}

AgonesRestClient::AgonesRestClient(NetContext& context, Clock& clock, ServerEventLog::Sink events)
    : _clock(clock), _events(std::move(events)), _control(context), _health(context) {}

// A port outside 1 to 65535 leaves the base URL empty, so configured() stays false and
// process_frame() does nothing. On success both due times are set to now, and the next frame sends
// the first health ping and the first control request.
bool AgonesRestClient::configure(std::int64_t port) {
    if (port < 1 || port > 65535) return false;
    _base_url = "http://127.0.0.1:" + std::to_string(port);
    _control.set_timeout_ms(REQUEST_TIMEOUT_MS);
    _health.set_timeout_ms(REQUEST_TIMEOUT_MS);
    _next_control_ms = _clock.monotonic_ms();
    _next_health_ms = _clock.monotonic_ms();
    return true;
}

void AgonesRestClient::request_shutdown() {
    _shutdown_requested = true;
    _next_control_ms = _clock.monotonic_ms();
}

// The first id given stays; later calls return without effect, even before the annotation is
// written. Making the request due now cuts short a poll or retry wait.
void AgonesRestClient::publish_host_ready(const std::string& match_id) {
    if (!_host_ready_id.empty()) return;
    _host_ready_id = match_id;
    _next_control_ms = _clock.monotonic_ms();
}

void AgonesRestClient::publish_host_active(const std::string& match_id) {
    if (!_host_active_id.empty()) return;
    _host_active_id = match_id;
    _next_control_ms = _clock.monotonic_ms();
}

void AgonesRestClient::publish_result(const Json& payload) {
    if (!_result_text.empty()) return;
    _result_text = JsonText::canonical(payload);
    _next_control_ms = _clock.monotonic_ms();
}

// Shutdown is tested first and its flag is never cleared, so after request_shutdown() no other
// action is chosen and an unwritten result stays unwritten. Pending annotations come before Ready,
// and the plain poll runs only when nothing is left to write.
std::string AgonesRestClient::_next_action() const {
    if (_shutdown_requested) return "shutdown";
    if (!_host_ready_id.empty() && !_host_ready_published) return "host_ready";
    if (!_host_active_id.empty() && !_host_active_published) return "host_active";
    if (!_result_text.empty() && !_result_published) return "result";
    if (!_ready) return _ready_unconfirmed ? "ready_check" : "ready";
    return "gameserver";
}

void AgonesRestClient::process_frame() {
    if (!configured() || _shutdown_confirmed) return;
    const std::int64_t now = _clock.monotonic_ms();
    if (!_health.in_flight() && now >= _next_health_ms) {
        // The next ping is timed from this start, whatever the answer, so a failed ping is not
        // repeated sooner.
        _next_health_ms = now + HEALTH_INTERVAL_MS;
        _health.start("POST", _base_url + "/health", JSON_HEADERS, "{}", [](const HttpResponse&) {});
    }
    if (!_action.empty() || now < _next_control_ms) return;
    _start_control(_next_action());
}

void AgonesRestClient::_start_control(const std::string& action) {
    std::string method = "PUT";
    std::string path = "/metadata/annotation";
    std::string body;
    HttpRequest::Headers headers = JSON_HEADERS;
    if (action == "shutdown") { method = "POST"; path = "/shutdown"; body = "{}"; }
    else if (action == "ready") { method = "POST"; path = "/ready"; body = "{}"; }
    else if (action == "gameserver" || action == "ready_check") { method = "GET"; path = "/gameserver"; headers.clear(); }
    else if (action == "host_ready") body = JsonText::plain(annotation_body("host-ready", _host_ready_id));
    else if (action == "host_active") body = JsonText::plain(annotation_body("host-active", _host_active_id));
    else body = JsonText::plain(annotation_body("match-result", _result_text));
    _action = action;
    // The callback captures its own copy of the name, because _on_control_done() empties _action
    // before it compares.
    const int error = _control.start(method, _base_url + path, headers, body,
                                     [this, action](const HttpResponse& r) { _on_control_done(action, r); });
    if (error != 0) {
        _action.clear();
        _next_control_ms = _clock.monotonic_ms() + CONTROL_RETRY_MS;
    }
}

void AgonesRestClient::_on_control_done(const std::string& action, const HttpResponse& response) {
    _action.clear();
    const std::int64_t now = _clock.monotonic_ms();
    if (!response.ok()) {
        Json line = Json::object();
        line["event"] = "agones_control_failed";
        line["action"] = action;
        line["request_result"] = response.result;
        line["response_code"] = response.status;
        line["response"] = _logged_response(response.body);
        _events(line);
        _next_control_ms = now + CONTROL_RETRY_MS;
        // Only a missing answer leaves open whether Ready arrived. A time-out makes the next
        // action ready_check, while an error answer such as 500 keeps it at ready, which is simply
        // sent again.
        const bool answer_lost = response.result == HttpResponse::RESULT_TIMEOUT ||
                                 response.result == HttpResponse::RESULT_CONNECTION_ERROR;
        if (action == "ready" && answer_lost) _ready_unconfirmed = true;
        return;
    }
    Json line = Json::object();
    if (action == "ready") {
        _ready = true;
        // Due at once: a pending annotation or the first poll follows without waiting out an
        // interval.
        _next_control_ms = now;
        ready_confirmed.emit();
    } else if (action == "ready_check") {
        _on_ready_check(response.body);
    } else if (action == "gameserver") {
        _handle_gameserver(response.body);
        _next_control_ms = _clock.monotonic_ms() + POLL_INTERVAL_MS;
    } else if (action == "result") {
        _result_published = true;
        _next_control_ms = now;
        line["event"] = "agones_result_published";
        _events(line);
    } else if (action == "host_ready") {
        _host_ready_published = true;
        _next_control_ms = now;
        line["event"] = "agones_host_ready_published";
        line["match_id"] = _host_ready_id;
        _events(line);
    } else if (action == "host_active") {
        _host_active_published = true;
        _next_control_ms = now;
        line["event"] = "agones_host_active_published";
        line["match_id"] = _host_active_id;
        _events(line);
    } else if (action == "shutdown") {
        // The last state: nothing more is sent.
        _shutdown_confirmed = true;
        shutdown_confirmed.emit();
    }
}

std::string AgonesRestClient::_logged_response(const std::string& body) {
    // A game-server object carries the assignment and its upload token: it
    // is never echoed into the log. Anything else (a gateway's error page) is.
    const auto parsed = JsonText::parse(body);
    if (parsed && parsed->is_object() &&
        (Dict::has(*parsed, "object_meta") || Dict::has(*parsed, "metadata") || Dict::has(*parsed, "status"))) {
        return std::string();
    }
    // Catches a body that is cut off or not valid JSON but still holds our annotations.
    if (body.find(ANNOTATION_DOMAIN) != std::string::npos) return std::string();
    return PlainText::cut_chars(body, MAX_LOGGED_RESPONSE_CHARS);
}

// A check that fails does not get here, so _ready_unconfirmed stays set and the check is repeated.
// An unreadable body gives an empty state, which counts as not ready.
void AgonesRestClient::_on_ready_check(const std::string& body) {
    const auto parsed = JsonText::parse(body);
    const std::string state =
        parsed && parsed->is_object() ? Dict::get_string(Dict::get_object(*parsed, "status"), "state") : std::string();
    _ready_unconfirmed = false;
    if (!state_has_ready(state)) {
        // The lost Ready never took effect: send it again at once.
        _next_control_ms = _clock.monotonic_ms();
        return;
    }
    _ready = true;
    ready_confirmed.emit();
    // The same body may already show Allocated, so it is handled now instead of at the next poll.
    _handle_gameserver(body);
    _next_control_ms = _clock.monotonic_ms() + POLL_INTERVAL_MS;
}

// Each return before the flag is set leaves the assignment open, so the next poll tries again.
void AgonesRestClient::_handle_gameserver(const std::string& body) {
    const auto parsed = JsonText::parse(body);
    if (!parsed || !parsed->is_object()) return;
    const Json copy = *parsed;
    gameserver_updated.emit(copy);
    if (_assignment_emitted) return;
    if (Dict::get_string(Dict::get_object(*parsed, "status"), "state") != "Allocated") return;
    const Json* meta = Dict::find(*parsed, "object_meta");
    if (!meta) meta = Dict::find(*parsed, "metadata");
    if (!meta || !meta->is_object()) return;
    const Json* annotations = Dict::find(*meta, "annotations");
    if (!annotations || !annotations->is_object()) return;
    const std::string text = Dict::get_string(*annotations, assignment_annotation());
    if (text.empty()) return;
    const auto assignment = JsonText::parse(text);
    if (!assignment || !assignment->is_object()) return;
    // Never cleared: one assignment is announced per client, even if later polls carry another.
    _assignment_emitted = true;
    assignment_received.emit(*assignment);
}

}  // namespace qv
