// The Android back end of ProductionHttpTransport: each request goes to the
// native plugin as one request JSON and comes back as one result JSON.
#include <algorithm>
#include <cmath>

#include "core/dict.hpp"
#include "core/plain_text.hpp"
#include "core/secure_random.hpp"
#include "net/online/android_http_plugin.hpp"
#include "core/base64_standard.hpp"
#include "net/online/https_session.hpp"
#include "net/online/production_http_transport.hpp"

namespace qv {

namespace {

// Phase names and error ids reported by the plugin pass through here before they are compared with
// the lower-case allow lists, so " Connect " matches "connect".
std::string lowered_trimmed(const std::string& text) { return PlainText::lower_ascii(PlainText::trimmed(text)); }

// An integer from a JSON number (reals truncated toward zero), else nullopt.
std::optional<std::int64_t> whole_number(const Json& value) {
    // Text such as "200" is not converted. Callers supply their own fallback for nullopt: 0 for a
    // status or a phase time, the locally measured time for the result's elapsed_ms.
    if (value.is_boolean() || !value.is_number()) return std::nullopt;
    return Dict::to_int64(value);
}

// Brings both header shapes the plugin may report to "name: value" lines. Array entries are taken
// as whole lines; a non-string value is written as its JSON text, so {"X-Count": 3} becomes
// "X-Count: 3". Any other shape gives an empty list.
std::vector<std::string> android_headers(const Json& headers) {
    std::vector<std::string> lines;
    if (headers.is_array()) {
        for (const auto& line : headers) lines.push_back(line.is_string() ? line.get<std::string>() : line.dump());
    } else if (headers.is_object()) {
        for (const auto& [name, value] : headers.items()) {  // keys ascending
            lines.push_back(name + ": " + (value.is_string() ? value.get<std::string>() : value.dump()));
        }
    }
    return lines;
}

}  // namespace

bool ProductionHttpTransport::android_java_method_available(AndroidHttpPlugin* singleton,
                                                            const std::string& method_name) {
    if (singleton == nullptr || PlainText::trimmed(method_name).empty()) return false;
    // The plugin's own answer about Java methods comes first, and an answer that is not boolean
    // counts as no. has_method is asked only when there was no answer at all.
    const std::optional<Json> answer = singleton->has_java_method(method_name);
    if (answer) return answer->is_boolean() && answer->get<bool>();
    return singleton->has_method(method_name);
}

bool ProductionHttpTransport::_uses_android_transport() const {
#if defined(__ANDROID__)
    return true;
#else
    return force_android_transport_for_tests || android_singleton_override != nullptr;
#endif
}

AndroidHttpPlugin* ProductionHttpTransport::_android_singleton_or_null() {
    // The override wins before the platform check and leaves _cached_plugin untouched. A null
    // return is legal here: android_java_method_available turns it into false and the dispatch is
    // refused.
    if (android_singleton_override != nullptr) return android_singleton_override;
    if (!_uses_android_transport()) return nullptr;
    AndroidHttpPlugin* found = AndroidHttpPlugin::find_singleton(std::string(ANDROID_SINGLETON_NAME));
    _cached_plugin = found;  // kept only while the platform still holds it
    return found;
}

// Connects the two plugin signals once per transport; without the flag, every dispatch would add
// another connection and one signal would run its handler several times. The lambdas capture this,
// so the connections must not outlive the transport.
void ProductionHttpTransport::_bind_android_signals(AndroidHttpPlugin* plugin) {
    if (_android_signals_bound) return;
    // A signal the plugin does not declare stays unconnected. Without request_phase the record
    // gets no phase updates while it waits; without request_finished no result arrives, and the
    // deadline in _poll_android_request still ends the request.
    if (plugin->declares_signal("request_phase")) {
        _android_phase_connection = plugin->request_phase.connect(
            [this](std::string native_id, std::string phase, Json elapsed) {
                _on_android_request_phase(native_id, phase, elapsed);
            });
    }
    if (plugin->declares_signal("request_finished")) {
        _android_finished_connection = plugin->request_finished.connect(
            [this](std::string native_id, std::string result_json) {
                _on_android_request_finished(native_id, result_json);
            });
    }
    _bound_plugin = plugin;
    _android_signals_bound = true;
}

std::string ProductionHttpTransport::_new_android_native_request_id() const {
    while (true) {
        const std::string id = "android_" + SecureRandom::hex(16);
        // Retired ids are avoided as well as active ones, so a late signal for an ended request
        // cannot be taken for a new request's.
        if (_native_ids.count(id) == 0 && _retired_native.count(id) == 0) return id;
    }
}

Json ProductionHttpTransport::_dispatch_android_async(const Json& request, const std::string& request_id,
                                                      const std::string& operation) {
    AndroidHttpPlugin* plugin = _android_singleton_or_null();
    // This is checked before any record is made, so a refusal here leaves nothing to clean up.
    if (!android_java_method_available(plugin, "request_async")) {
        return {{"started", false}, {"error", "android_http_unavailable"}};
    }
    _bind_android_signals(plugin);
    const std::string native_id = _new_android_native_request_id();
    const std::int64_t start = _now();
    const std::int64_t limit = watchdog_timeout_msec();
    Pending record;
    record.operation = operation;
    record.started_msec = start;
    // The deadline is absolute: a start at 40000 with a limit of 15000 gives 55000, and
    // _poll_android_request ends the request from 55000 onwards.
    record.deadline_msec = start + limit;
    record.phase = std::string(PHASE_DNS);
    record.android = true;
    record.native_request_id = native_id;
    // Both maps are filled before request_async is called, because the plugin may emit from inside
    // that call and the handlers drop any native id they cannot find.
    _pending[request_id] = record;
    _native_ids[native_id] = request_id;
    request_phase.emit(request_id, std::string(PHASE_DNS), 0);

    Json headers = Json::object();
    if (const Json* given = Dict::find(request, "headers")) {
        if (given->is_object()) {
            headers = *given;
        } else if (given->is_array()) {
            // Headers may also come as [name, value] pairs. Entries of another shape are skipped,
            // and a repeated name keeps its last value because the pairs end up in one JSON
            // object.
            for (const auto& pair : *given) {
                if (pair.is_array() && pair.size() == 2 && pair[0].is_string()) headers[pair[0].get<std::string>()] = pair[1];
            }
        }
    }
    const auto method = request.find("method");
    // The plugin knows the request only by its native id. Its timeout is clamped to 100..120000 ms
    // while the local deadline uses the unclamped limit: a limit of 50 sends 100, yet the deadline
    // stays at start + 50.
    const Json native_request = {{"request_id", native_id},
                                 {"url", Dict::get_string(request, "url")},
                                 {"method", method_string(method != request.end() ? *method : Json())},
                                 {"headers", headers},
                                 {"body", Dict::get_string(request, "body")},
                                 {"timeout_ms", std::clamp<std::int64_t>(limit, 100, 120000)},
                                 {"max_response_bytes", bounded_body_size_limit()}};
    const Json accepted = plugin->request_async(native_request.dump());
    // Only a boolean true counts as acceptance; null, 1 or "true" is a refusal.
    if (!(accepted.is_boolean() && accepted.get<bool>())) {
        // A plugin that finished the request inside the call and still said no
        // has emitted for a request that never started: drop it all the same.
        _pending.erase(request_id);
        // With the mapping gone, later signals for this native id end at the first lookup in the
        // handlers.
        _native_ids.erase(native_id);
        return {{"started", false}, {"error", "android_request_invalid"}};
    }
    return {{"started", true}, {"request_id", request_id}};
}

void ProductionHttpTransport::_on_android_request_phase(const std::string& native_id, const std::string& phase,
                                                        const Json& elapsed) {
    const auto mapped = _native_ids.find(native_id);
    if (mapped == _native_ids.end()) return;
    const std::string request_id = mapped->second;
    const auto it = _pending.find(request_id);
    // A request id can be used again after its request ended, so the record must also carry this
    // very native id; otherwise an old signal would move a newer request.
    if (it == _pending.end() || !it->second.android || it->second.native_request_id != native_id) return;
    // An unknown name becomes "request" first, then the later of the two phases wins: "connect"
    // reported during "tls" leaves "tls" in place.
    const std::string next = monotonic_phase(allowed_phase(lowered_trimmed(phase)), it->second.phase);
    _set_phase(request_id, it->second, next, std::max<std::int64_t>(0, whole_number(elapsed).value_or(0)));
}

void ProductionHttpTransport::_on_android_request_finished(const std::string& native_id,
                                                           const std::string& result_json) {
    const auto mapped = _native_ids.find(native_id);
    if (mapped == _native_ids.end()) return;
    const std::string request_id = mapped->second;
    const auto it = _pending.find(request_id);
    if (it == _pending.end() || !it->second.android || it->second.native_request_id != native_id) return;
    // The result is decoded from the record before _finish_pending runs. The false says that no
    // work needs cancelling, since the plugin has already finished; the watchdog passes true.
    _finish_pending(request_id, _decode_android_result(it->second, result_json), false);
}

// Builds the result in stages, and the first failed check returns with transport_ok false and an
// error id. "json" is therefore present only when every check passed, while "raw_body" is already
// there once the body is decoded and within the limit. The HTTP status is copied without
// judgement: a 404 with a JSON object as its body is still a transport success.
Json ProductionHttpTransport::_decode_android_result(const Pending& record, const std::string& result_json) const {
    std::int64_t elapsed = std::max<std::int64_t>(0, _now() - record.started_msec);
    const std::optional<Json> parsed = JsonText::parse(result_json);
    if (!parsed || !parsed->is_object()) {
        return {{"transport_ok", false},
                {"error", "android_result_invalid"},
                {"phase", record.phase},
                {"elapsed_ms", elapsed},
                {"operation", record.operation}};
    }
    const Json& native = *parsed;
    if (const Json* reported = Dict::find(native, "elapsed_ms")) {
        const std::optional<std::int64_t> ms = whole_number(*reported);
        // The plugin's time replaces the local one only if it is a number not below zero: 12.9
        // gives 12, while -5 keeps the local measurement.
        if (ms && *ms >= 0) elapsed = *ms;
    }
    const Json* phase_value = Dict::find(native, "phase");
    const std::string reported_phase =
        phase_value != nullptr && phase_value->is_string() ? lowered_trimmed(phase_value->get<std::string>())
                                                           : record.phase;
    const std::string phase = monotonic_phase(allowed_phase(reported_phase), record.phase);
    const Json* ok_value = Dict::find(native, "transport_ok");
    // A missing value, 1 or "true" counts as failure.
    const bool transport_ok = ok_value != nullptr && ok_value->is_boolean() && ok_value->get<bool>();
    const Json* status_value = Dict::find(native, "status");
    const std::int64_t status = status_value != nullptr ? whole_number(*status_value).value_or(0) : 0;
    const Json* header_value = Dict::find(native, "headers");
    const std::vector<std::string> headers = header_value != nullptr ? android_headers(*header_value)
                                                                     : std::vector<std::string>{};
    Json result = {{"transport_ok", transport_ok}, {"status", status},   {"operation", record.operation},
                   {"headers", headers},           {"phase", phase},     {"elapsed_ms", std::max<std::int64_t>(0, elapsed)}};
    if (const Json* signature = Dict::find(native, "signature"); signature != nullptr) {
        // A signature that is not text becomes empty, which lets the header lookup at the end try
        // to supply one.
        result["signature"] = signature->is_string() ? signature->get<std::string>() : std::string();
    }
    if (const Json* error = Dict::find(native, "error"); error != nullptr && error->is_string()) {
        const std::string id = lowered_trimmed(error->get<std::string>());
        if (!id.empty()) {
            const bool listed =
                std::find(ANDROID_ERROR_ALLOWLIST.begin(), ANDROID_ERROR_ALLOWLIST.end(), id) != ANDROID_ERROR_ALLOWLIST.end();
            // An id outside the allow list is replaced, so free text from the plugin does not
            // reach callers as an error id.
            result["error"] = listed ? id : std::string("android_http_failed");
        }
    }
    if (!transport_ok) {
        // Every failed result carries an error, even when the plugin named none.
        if (!result.contains("error")) result["error"] = "android_http_failed";
        return result;
    }
    // Response headers are bounded on this back end as on the desktop one.
    std::size_t header_bytes = 0;
    // Each line counts two bytes more, the length of its CRLF: lines of 10, 20 and 30 bytes count
    // as 66.
    for (const auto& line : headers) header_bytes += line.size() + 2;
    if (header_bytes > HttpsSession::MAX_HEADER_BYTES) {
        result["transport_ok"] = false;
        result["error"] = "response_too_large";
        result["phase"] = PHASE_RESPONSE;
        // The oversized headers are dropped from the result rather than handed on.
        result["headers"] = Json::array();
        return result;
    }
    const Json* body_value = Dict::find(native, "body_base64");
    const std::string encoded = body_value != nullptr && body_value->is_string() ? body_value->get<std::string>() : "";
    const std::optional<std::string> body = Base64Standard::decode_strict(encoded);
    if (!body) {
        result["transport_ok"] = false;
        result["error"] = "android_response_base64_invalid";
        return result;
    }
    // The limit applies to the decoded bytes, not to the Base64 text, which takes four characters
    // for every three bytes. A body exactly at the limit passes.
    if (static_cast<std::int64_t>(body->size()) > bounded_body_size_limit()) {
        result["transport_ok"] = false;
        result["error"] = "response_too_large";
        result["phase"] = PHASE_RESPONSE;
        return result;
    }
    // The exact bytes are kept beside the parsed value, because a signature over bytes cannot be
    // checked against re-serialised JSON, whose spacing or key order may differ.
    result["raw_body"] = bytes_value(*body);
    const std::optional<Json> json = JsonText::parse(*body);
    // A valid JSON array, number or string is refused too; only an object counts as a response.
    if (!json || !json->is_object()) {
        result["transport_ok"] = false;
        result["error"] = "response_json_invalid";
        result["phase"] = PHASE_RESPONSE;
        return result;
    }
    result["json"] = *json;
    // The plugin's own signature field has priority; the header lines are searched only when it is
    // missing or empty, and then the first non-empty one is taken.
    if (Dict::get_string(result, "signature").empty()) {
        const std::string from_headers = signature_from_headers(headers, true);
        if (!from_headers.empty()) result["signature"] = from_headers;
    }
    return result;
}

void ProductionHttpTransport::_poll_android_request(const std::string& request_id) {
    const auto it = _pending.find(request_id);
    if (it == _pending.end()) return;
    if (_now() >= it->second.deadline_msec) {
        // The made-up result is built from the record before _finish_pending runs, and true asks
        // for the native work to be cancelled as well.
        _finish_pending(request_id, _made_up_result(it->second, "http_watchdog_timeout"), true);
    }
}

void ProductionHttpTransport::_reap_android_retired() {
    const std::int64_t now = _now();
    for (auto it = _retired_native.begin(); it != _retired_native.end();) {
        // The stored value is the end of retirement, not its start. Taking the iterator returned
        // by erase keeps the loop valid; once removed, an id no longer blocks
        // _new_android_native_request_id.
        if (now >= it->second) it = _retired_native.erase(it);
        else ++it;
    }
}

}  // namespace qv
