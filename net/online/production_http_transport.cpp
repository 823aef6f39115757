/*
 * Runs HTTP requests for callers that identify them by a request id, through HttpsSession or an
 * Android plugin, and reports progress and results by signals. _pending holds the live requests,
 * _objects owns the sessions by identity, and _orphans remembers cancelled ones whose completion
 * may still arrive. dispatch_async fills the first two; process_frame must then run regularly to
 * publish phases, enforce deadlines and drop released sessions. Session completions arrive
 * separately through the callback, and both routes end a request in _finish_pending.
 */
#include "net/online/production_http_transport.hpp"

#include <algorithm>
#include <cmath>

#include <boost/asio/ssl.hpp>

#include "core/dict.hpp"
#include "core/plain_text.hpp"
#include "net/online/android_http_plugin.hpp"
#include "net/online/https_session.hpp"
#include "net/transport/net_context.hpp"

namespace qv {

namespace {

using Status = HttpsSession::Status;
using Outcome = HttpsSession::Outcome;

// An object gives one line per member in its iteration order. Values that are not strings are
// written as JSON text, so 5 becomes "5" and true becomes "true". Any other kind of Json, null
// included, gives no lines.
HttpsSession::HeaderLines header_lines(const Json& headers) {
    HttpsSession::HeaderLines lines;
    if (headers.is_object()) {
        for (const auto& [name, value] : headers.items()) {
            lines.emplace_back(name, value.is_string() ? value.get<std::string>() : value.dump());
        }
    } else if (headers.is_array()) {
        // [name, value] pairs keep the caller's order on the wire.
        for (const auto& pair : headers) {
            // Entries of another shape are skipped without an error.
            if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string()) continue;
            lines.emplace_back(pair[0].get<std::string>(),
                               pair[1].is_string() ? pair[1].get<std::string>() : pair[1].dump());
        }
    }
    return lines;
}

}  // namespace

ProductionHttpTransport::ProductionHttpTransport(NetContext& context, Clock& clock)
    : _context(context), _clock(clock) {
    // The platform's default roots (SSL_CERT_FILE / SSL_CERT_DIR honoured);
    // validation is never relaxed and no certificate of ours is installed.
    _tls = std::make_unique<boost::asio::ssl::context>(boost::asio::ssl::context::tls_client);
    boost::system::error_code ec;
    // The error_code overload keeps a failure to load the roots from throwing. With no roots
    // loaded, verify_peer makes handshakes fail instead of letting them through.
    _tls->set_default_verify_paths(ec);
    _tls->set_verify_mode(boost::asio::ssl::verify_peer);
    SSL_CTX_set_min_proto_version(_tls->native_handle(), TLS1_2_VERSION);
}

ProductionHttpTransport::~ProductionHttpTransport() {
    // Must come first: the session callbacks hold a weak pointer to _alive and return at once when
    // it has expired, so a completion caused by the cancels below does not touch a half-destroyed
    // transport.
    _alive.reset();
    for (auto& [identity, session] : _objects) session->cancel();
    // The plugin is not owned here and may already be gone. The stored pointer is therefore
    // compared with the currently known plugins before it is dereferenced.
    if (_bound_plugin != nullptr &&
        (_bound_plugin == android_singleton_override ||
         _bound_plugin == AndroidHttpPlugin::find_singleton(std::string(ANDROID_SINGLETON_NAME)))) {
        _bound_plugin->request_phase.disconnect(_android_phase_connection);
        _bound_plugin->request_finished.disconnect(_android_finished_connection);
    }
}

// The rank is the position in PHASE_ALLOWLIST, so the order of that list defines which phase
// counts as later; -1 means not listed.
int ProductionHttpTransport::phase_rank(std::string_view phase) {
    for (std::size_t i = 0; i < PHASE_ALLOWLIST.size(); ++i) {
        if (PHASE_ALLOWLIST[i] == phase) return static_cast<int>(i);
    }
    return -1;
}

// An unlisted phase becomes PHASE_REQUEST, so receivers of request_phase see listed names.
std::string ProductionHttpTransport::allowed_phase(std::string_view phase) {
    return phase_rank(phase) >= 0 ? std::string(phase) : std::string(PHASE_REQUEST);
}

// Keeps the reported phase from going backwards. A candidate of rank 1 against a previous rank of
// 3 returns the previous one; equal ranks return the candidate.
std::string ProductionHttpTransport::monotonic_phase(std::string_view candidate, std::string_view previous) {
    const std::string c = allowed_phase(candidate);
    const std::string p = allowed_phase(previous);
    return phase_rank(c) < phase_rank(p) ? p : c;
}

// Accepts a method name or an index into METHODS: " post " becomes "POST". Blank text, an index
// out of range and any other type fall back to "GET".
std::string ProductionHttpTransport::method_string(const Json& method) {
    if (method.is_string()) {
        std::string text = PlainText::trimmed(method.get<std::string>());
        // std::toupper is undefined for negative values, hence the cast through unsigned char.
        for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return text.empty() ? "GET" : text;
    }
    if (method.is_number_integer() || method.is_number_unsigned()) {
        const std::int64_t index = method.get<std::int64_t>();
        if (index >= 0 && index < static_cast<std::int64_t>(METHODS.size())) {
            return std::string(METHODS[static_cast<std::size_t>(index)]);
        }
    }
    return "GET";
}

// With first_only the first non-empty value wins. Without it the last matching line wins, even
// when its value is empty. No match gives an empty string.
std::string ProductionHttpTransport::signature_from_headers(const std::vector<std::string>& lines, bool first_only) {
    std::string signature;
    constexpr std::string_view prefix = "x-server-signature:";
    for (const auto& line : lines) {
        if (PlainText::lower_ascii(line.substr(0, prefix.size())) != prefix) continue;
        const std::string rest = line.substr(prefix.size());
        // The value ends at the next colon, so "X-Server-Signature: abc:def" yields "abc".
        const std::string value = PlainText::trimmed(rest.substr(0, rest.find(':')));
        if (first_only) {
            if (!value.empty()) return value;
            continue;
        }
        signature = value;
    }
    return signature;
}

// Rounds up to whole milliseconds, so 0.0015 seconds becomes 2 ms. Zero, negative and non-finite
// settings give 1 ms, which makes the watchdog fire almost at once and does not switch it off.
std::int64_t ProductionHttpTransport::watchdog_timeout_msec() const {
    const double seconds = std::isfinite(watchdog_timeout_seconds) ? std::max(0.001, watchdog_timeout_seconds) : 0.001;
    // Bounded so that a huge setting cannot overflow the deadline.
    const double ms = std::min(std::ceil(seconds * 1000.0), 1e15);
    return std::max<std::int64_t>(1, static_cast<std::int64_t>(ms));
}

// A zero or negative setting means one byte, not unlimited, and no setting can exceed
// MAX_RESPONSE_BYTES.
std::int64_t ProductionHttpTransport::bounded_body_size_limit() const {
    return std::clamp<std::int64_t>(response_body_size_limit, 1, MAX_RESPONSE_BYTES);
}

std::vector<std::string> ProductionHttpTransport::orphan_ids() const {
    std::vector<std::string> ids;
    for (const auto& [id, orphan] : _orphans) ids.push_back(id);
    return ids;
}

// Meant to be asked before dispatching. On Android both Java methods and both signals must exist,
// since a request without them could not be started, cancelled or reported.
Json ProductionHttpTransport::configuration_status(const std::string& base_url) {
    if (base_url.rfind("https://", 0) != 0) return {{"ready", false}, {"error", "https_required"}};
    if (_uses_android_transport()) {
        AndroidHttpPlugin* plugin = _android_singleton_or_null();
        // The null test comes first so that the later operands do not dereference a missing
        // plugin.
        if (plugin == nullptr || !android_java_method_available(plugin, "request_async") ||
            !android_java_method_available(plugin, "cancel_request") || !plugin->declares_signal("request_phase") ||
            !plugin->declares_signal("request_finished")) {
            return {{"ready", false}, {"error", "android_http_unavailable"}};
        }
    }
    return {{"ready", true}, {"tls_validation", "platform_default_required"}};
}

// The refusals before the session is created leave no record and emit no signal. An id counts as
// in use only while it is in _pending, so it can be dispatched again once its earlier request has
// finished or been cancelled.
Json ProductionHttpTransport::dispatch_async(const Json& request) {
    const std::string url = Dict::get_string(request, "url");
    if (url.rfind("https://", 0) != 0) return {{"started", false}, {"error", "https_required"}};
    const std::string request_id = Dict::get_string(request, "request_id");
    if (request_id.empty()) return {{"started", false}, {"error", "request_id_required"}};
    if (_pending.count(request_id) != 0) return {{"started", false}, {"error", "request_id_in_use"}};
    const std::string operation = Dict::get_string(request, "operation", "unknown");
    if (_uses_android_transport()) return _dispatch_android_async(request, request_id, operation);

    // The session receives the body limit as it stands now; a later change to the setting is seen
    // only by the size check at completion.
    auto session = HttpsSession::create(_context.io(), *_tls, static_cast<std::size_t>(bounded_body_size_limit()),
                                        static_cast<std::int64_t>(REQUEST_TIMEOUT_SECONDS * 1000.0));
    const std::uint64_t object = session->identity();
    // A session can outlive this transport, so the callback tests this token before it uses the
    // captured pointer.
    std::weak_ptr<int> alive = _alive;
    // The identity is read from the session passed in. Capturing the shared pointer would make the
    // session own itself through its callback and never be destroyed.
    session->set_callback([this, alive, request_id](HttpsSession& s, const HttpsSession::Completion& c) {
        if (alive.expired()) return;
        _on_request_completed(s.identity(), request_id, static_cast<int>(c.outcome), c.status, c.headers, c.body);
    });
    Pending record;
    record.object = object;
    record.operation = operation;
    record.started_msec = _now();
    record.deadline_msec = record.started_msec + watchdog_timeout_msec();
    record.phase = std::string(PHASE_DNS);
    // Both maps are filled before the signal and before start(), so a receiver or a completion can
    // already find the request.
    _pending[request_id] = record;
    _objects[object] = session;
    request_phase.emit(request_id, std::string(PHASE_DNS), 0);

    const auto found = request.find("method");
    const std::string method = method_string(found != request.end() ? *found : Json());
    const int error = session->start(url, header_lines(Dict::find(request, "headers") ? request["headers"] : Json()),
                                     method, Dict::get_string(request, "body"));
    // A start failure is reported by the return value alone: the entries are removed directly and
    // request_finished is not emitted, although the DNS phase has been. An invalid URL, code 1,
    // gives "http_request_start_1".
    if (error != 0) {
        _pending.erase(request_id);
        _objects.erase(object);
        return {{"started", false}, {"error", "http_request_start_" + std::to_string(error)}};
    }
    return {{"started", true}, {"request_id", request_id}};
}

// The "request_cancelled" result is emitted before this returns. False means the id is unknown or
// already finished.
bool ProductionHttpTransport::cancel_request(const std::string& request_id) {
    const auto it = _pending.find(request_id);
    if (it == _pending.end()) return false;
    _finish_pending(request_id, _made_up_result(it->second, "request_cancelled"), true);
    return true;
}

void ProductionHttpTransport::process_frame() {
    // Works on a copy of the ids, because finishing a request erases it from _pending and
    // receivers may dispatch or cancel others meanwhile. Ids that are new to the map wait for the
    // next frame.
    std::vector<std::string> ids;
    ids.reserve(_pending.size());
    for (const auto& [id, record] : _pending) ids.push_back(id);
    for (const auto& id : ids) {
        const auto it = _pending.find(id);
        if (it == _pending.end()) continue;  // finished by an earlier request's receiver
        if (it->second.android) _poll_android_request(id);
        else _poll_request(id);
    }
    // Reaping comes before the clear below, so sessions released here are let go in the same
    // frame.
    _reap_orphan_state();
    _reap_android_retired();
    // Released objects are destroyed at the end of the frame.
    _release_at_frame_end.clear();
}

// Emits on a change only, so polling every frame does not repeat a phase. Elapsed time is clamped
// at zero.
void ProductionHttpTransport::_set_phase(const std::string& request_id, Pending& record, const std::string& phase,
                                         std::int64_t elapsed_ms) {
    const std::string allowed = allowed_phase(phase);
    if (allowed == record.phase) return;
    record.phase = allowed;
    request_phase.emit(request_id, allowed, std::max<std::int64_t>(0, elapsed_ms));
}

// For requests that end without a response: the result has no status, headers or body. It reads
// the record, so it has to be built before _finish_pending erases it.
Json ProductionHttpTransport::_made_up_result(const Pending& record, const std::string& error) const {
    return {{"transport_ok", false},
            {"error", error},
            {"phase", record.phase},
            {"elapsed_ms", std::max<std::int64_t>(0, _now() - record.started_msec)},
            {"operation", record.operation}};
}

// The common end of a request. An id no longer in _pending is ignored, so a second attempt to
// finish it emits nothing. cancel_work is true when the work may still be running, as after a
// cancel or a watchdog timeout, and false when it has already ended.
void ProductionHttpTransport::_finish_pending(const std::string& request_id, Json result, bool cancel_work) {
    const auto it = _pending.find(request_id);
    if (it == _pending.end()) return;
    // A copy, because erasing invalidates the iterator while the record is still needed after the
    // signal.
    const Pending record = it->second;
    _pending.erase(it);
    if (record.android) {
        _native_ids.erase(record.native_request_id);
        if (cancel_work) _retired_native[record.native_request_id] = _now() + ANDROID_RETIRED_STATE_TTL_MSEC;
    } else if (cancel_work && _objects.count(record.object) != 0) {
        // Registered before cancel() is called below, so the completion that cancelling causes
        // finds its orphan entry.
        _register_orphan(request_id, record.object);
    }
    // The record is gone first: a receiver may dispatch the same id again.
    request_finished.emit(request_id, result);
    if (record.android) {
        if (cancel_work) {
            AndroidHttpPlugin* plugin = _android_singleton_or_null();
            if (android_java_method_available(plugin, "cancel_request")) plugin->cancel_request(record.native_request_id);
        }
        return;
    }
    if (cancel_work) {
        // Looked up only now, since a receiver of the signal may have changed _objects.
        const auto object = _objects.find(record.object);
        if (object != _objects.end()) object->second->cancel();
    }
    _release_object(record.object);
}

// The caller must have checked that the id is pending, because operator[] would otherwise insert
// an empty record.
void ProductionHttpTransport::_poll_request(const std::string& request_id) {
    Pending& record = _pending[request_id];
    const auto object = _objects.find(record.object);
    if (object == _objects.end()) {
        _finish_pending(request_id, _made_up_result(record, "http_request_node_unavailable"), false);
        return;
    }
    const std::int64_t now = _now();
    _set_phase(request_id, record, _phase_for_status(static_cast<int>(object->second->status()), record.phase),
               now - record.started_msec);
    // The deadline itself counts as expired: started at 5000 with a 3000 ms watchdog, the request
    // ends at the first poll at or after 8000.
    if (now >= record.deadline_msec) {
        _finish_pending(request_id, _made_up_result(record, "http_watchdog_timeout"), true);
    }
}

// A failure status maps to the phase it failed in, and CONNECTED to the TLS phase because the
// handshake comes next. A connection error keeps the request or response phase and otherwise
// proposes connect. Statuses not listed keep the current phase.
std::string ProductionHttpTransport::_phase_for_status(int status, const std::string& current) const {
    std::string candidate = current;
    switch (static_cast<Status>(status)) {
        case Status::RESOLVING:
        case Status::CANT_RESOLVE: candidate = PHASE_DNS; break;
        case Status::CONNECTING:
        case Status::CANT_CONNECT: candidate = PHASE_CONNECT; break;
        case Status::CONNECTED:
        case Status::TLS_HANDSHAKE_ERROR: candidate = PHASE_TLS; break;
        case Status::REQUESTING: candidate = PHASE_REQUEST; break;
        case Status::BODY: candidate = PHASE_RESPONSE; break;
        case Status::CONNECTION_ERROR:
            candidate = current == PHASE_RESPONSE || current == PHASE_REQUEST ? current : std::string(PHASE_CONNECT);
            break;
        default: break;
    }
    return monotonic_phase(candidate, current);
}

void ProductionHttpTransport::_on_request_completed(std::uint64_t object, const std::string& request_id,
                                                    int outcome_value, int status, std::vector<std::string> headers,
                                                    std::string body) {
    const auto it = _pending.find(request_id);
    // The id alone is not enough: after a cancel it may belong to a new request, and the old
    // session's late completion must not finish that one. The object identity tells them apart.
    if (it == _pending.end() || it->second.android || it->second.object != object) {
        _handle_orphan_callback(object, request_id);
        return;
    }
    Pending& record = it->second;
    const std::int64_t elapsed = std::max<std::int64_t>(0, _now() - record.started_msec);
    const Outcome outcome = static_cast<Outcome>(outcome_value);
    std::string candidate = record.phase;
    std::string error;
    switch (outcome) {
        case Outcome::SUCCESS: candidate = PHASE_RESPONSE; break;
        case Outcome::CHUNKED_BODY_SIZE_MISMATCH: error = "http_chunked_body_mismatch"; candidate = PHASE_RESPONSE; break;
        case Outcome::CANT_RESOLVE: error = "http_dns_failed"; candidate = PHASE_DNS; break;
        case Outcome::CANT_CONNECT: error = "http_connect_failed"; candidate = PHASE_CONNECT; break;
        case Outcome::TLS_HANDSHAKE_ERROR: error = "http_tls_failed"; candidate = PHASE_TLS; break;
        case Outcome::CONNECTION_ERROR:
            error = "http_connection_failed";
            candidate = record.phase == PHASE_RESPONSE || record.phase == PHASE_REQUEST ? record.phase
                                                                                         : std::string(PHASE_CONNECT);
            break;
        case Outcome::NO_RESPONSE: error = "http_no_response"; candidate = PHASE_REQUEST; break;
        // A timeout can strike in any phase, so the last known one is kept.
        case Outcome::TIMEOUT: error = "http_request_timeout"; break;
        case Outcome::BODY_SIZE_LIMIT_EXCEEDED: error = "response_too_large"; candidate = PHASE_RESPONSE; break;
        case Outcome::BODY_DECOMPRESS_FAILED: error = "response_decompress_failed"; candidate = PHASE_RESPONSE; break;
        default: error = "http_request_failed"; break;
    }
    // Done before the result is built, so that its "phase" holds the final value and the phase
    // signal precedes request_finished.
    _set_phase(request_id, record, monotonic_phase(candidate, record.phase), elapsed);
    Json result = {{"transport_ok", outcome == Outcome::SUCCESS},
                   {"status", status},
                   {"operation", record.operation},
                   {"headers", headers},
                   {"phase", record.phase},
                   {"elapsed_ms", elapsed}};
    // Failures still carry the status and headers received, but no body.
    if (outcome != Outcome::SUCCESS) {
        result["error"] = error;
        _finish_pending(request_id, std::move(result), false);
        return;
    }
    // The limit may have been lowered since the session was created: a body of 800 bytes accepted
    // under 1000 is refused if the setting is now 500.
    if (static_cast<std::int64_t>(body.size()) > bounded_body_size_limit()) {
        result["transport_ok"] = false;
        result["error"] = "response_too_large";
        result["phase"] = PHASE_RESPONSE;
        _finish_pending(request_id, std::move(result), false);
        return;
    }
    // Stored before parsing, so the bytes stay in the result when the JSON is rejected.
    result["raw_body"] = bytes_value(body);
    const std::optional<Json> parsed = JsonText::parse(body);
    // Only an object is accepted; valid JSON such as [1] or 3 is reported as
    // "response_json_invalid".
    if (parsed && parsed->is_object()) {
        result["json"] = *parsed;
    } else {
        result["transport_ok"] = false;
        result["error"] = "response_json_invalid";
    }
    // Tracked apart from the value, so a header with an empty value still gives a "signature"
    // entry, while a missing header gives none.
    bool has_signature = false;
    constexpr std::string_view prefix = "x-server-signature:";
    for (const auto& line : headers) {
        has_signature = has_signature || PlainText::lower_ascii(line.substr(0, prefix.size())) == prefix;
    }
    if (has_signature) result["signature"] = signature_from_headers(headers, false);
    _finish_pending(request_id, std::move(result), false);
}

// Keeps at most MAX_ORPHAN_REQUESTS entries by evicting the oldest. The counter settles ties
// within one millisecond: of two orphaned at 100 with orders 4 and 5, order 4 goes first.
void ProductionHttpTransport::_register_orphan(const std::string& request_id, std::uint64_t object) {
    _orphans[request_id] = Orphan{object, _now(), ++_orphan_order};
    while (_orphans.size() > MAX_ORPHAN_REQUESTS) {
        auto oldest = _orphans.begin();
        for (auto it = _orphans.begin(); it != _orphans.end(); ++it) {
            const bool earlier = it->second.orphaned_msec < oldest->second.orphaned_msec ||
                                 (it->second.orphaned_msec == oldest->second.orphaned_msec &&
                                  it->second.order < oldest->second.order);
            if (earlier) oldest = it;
        }
        // Read before the erase, which invalidates the iterator.
        const std::uint64_t evicted = oldest->second.object;
        _orphans.erase(oldest);
        _release_object(evicted);
    }
}

// Drops orphans whose completion has not arrived within ORPHAN_STATE_TTL_MSEC. Continuing from the
// iterator that erase returns keeps the loop valid.
void ProductionHttpTransport::_reap_orphan_state() {
    const std::int64_t now = _now();
    for (auto it = _orphans.begin(); it != _orphans.end();) {
        if (now - it->second.orphaned_msec >= ORPHAN_STATE_TTL_MSEC) {
            const std::uint64_t object = it->second.object;
            it = _orphans.erase(it);
            _release_object(object);
        } else {
            ++it;
        }
    }
}

// The entry is removed only if it belongs to this session, as a later cancel under the same id may
// have replaced it. The session is released either way.
void ProductionHttpTransport::_handle_orphan_callback(std::uint64_t object, const std::string& request_id) {
    const auto it = _orphans.find(request_id);
    if (it != _orphans.end() && it->second.object == object) _orphans.erase(it);
    _release_object(object);
}

// Can be called repeatedly for one session: later calls find nothing in _objects and return. The
// identities of recent releases are remembered, with the oldest forgotten beyond
// MAX_RELEASED_IDENTITIES.
void ProductionHttpTransport::_release_object(std::uint64_t object) {
    const auto it = _objects.find(object);
    if (it == _objects.end() || _released.count(object) != 0) return;
    _released.insert(object);
    _released_order.push_back(object);
    while (_released_order.size() > MAX_RELEASED_IDENTITIES) {
        _released.erase(_released_order.front());
        _released_order.pop_front();
    }
    // The reference moves to the frame-end list because this may run inside the session's own
    // callback or cancel(), where dropping the last reference would destroy an object still in
    // use.
    _release_at_frame_end.push_back(it->second);
    _objects.erase(it);
}

}  // namespace qv
