/*
 * Builds, sends and checks calls to the online authority, from a fixed table of operations to a
 * verified result. A request whose name, base URL, token, key or path values do not fit is refused
 * before sending. Otherwise it goes through the transport, either blocking with retries in a loop
 * or asynchronously with a record kept by request id. Asynchronous answers arrive by the
 * transport's signal, and their retries wait in a queue until process_frame_end drains it. Both
 * ways end in validate_response, which hands out envelope data only once the signature holds, and
 * attach a masked copy of the request.
 */
#include "net/online/competitive_api_client.hpp"

#include <algorithm>
#include <cmath>
#include <functional>

#include "core/dict.hpp"
#include "core/digest.hpp"
#include "core/plain_text.hpp"
#include "core/secure_random.hpp"
#include "net/online/authority_json_text.hpp"
#include "net/online/http_transport.hpp"
#include "net/online/metric_recorder.hpp"
#include "net/online/response_verifier.hpp"

namespace qv {

// Each row holds the operation name, the method, the path and whether a session token is needed.
// The method also decides whether a body and an idempotency key are required. Names in braces are
// filled from path_params, so renaming one breaks the callers that pass it. Operation names must
// stay unique because the first match wins, while paths may repeat. The array size has to follow
// the rows: too many do not compile, too few leave blank entries.
const std::array<CompetitiveApiClient::Endpoint, 66> CompetitiveApiClient::ENDPOINTS = {{
    {"health", "GET", "/v1/health", false},
    {"guest_session", "POST", "/v1/session/guest", false},
    {"account_link", "POST", "/v1/account/link", true},
    {"account_link_oidc", "POST", "/v1/account/link/oidc", true},
    {"profile_snapshot", "GET", "/v1/profile/snapshot", true},
    {"profile_display_name", "POST", "/v1/profile/display-name", true},
    {"profile_preferences", "POST", "/v1/profile/preferences", true},
    {"retention_activity", "POST", "/v1/retention/activity", true},
    {"profile_season_badge", "POST", "/v1/profile/season-badge", true},
    {"progression_batch", "POST", "/v1/progression/transactions:batch", true},
    {"commander_trial_pack", "GET", "/v1/challenges/commander-trials/current", true},
    {"receipt_batch", "POST", "/v1/matches/receipts:batch", true},
    {"receipt_status", "GET", "/v1/matches/receipts/{id}", true},
    {"season_current", "GET", "/v1/seasons/current", false},
    {"leaderboard", "GET", "/v1/leaderboards/{board}", false},
    {"leaderboard_global", "GET", "/v1/leaderboards/{board}", false},
    {"leaderboard_faction", "GET", "/v1/leaderboards/{board}/faction/{faction}", false},
    {"leaderboard_near_me", "GET", "/v1/leaderboards/{board}/near-me", true},
    {"leaderboard_region", "GET", "/v1/leaderboards/{board}/region", true},
    {"daily_supply_claim", "POST", "/v1/rewards/daily-supply:claim", true},
    {"rewarded_ad_verify", "POST", "/v1/rewards/rewarded-ad:verify", true},
    {"ranked_queue_status", "GET", "/v1/ranked/queue", true},
    {"ranked_queue_join", "POST", "/v1/ranked/queue", true},
    {"ranked_queue_cancel", "POST", "/v1/ranked/queue:cancel", true},
    {"ranked_match_status", "GET", "/v1/ranked/matches/{id}", true},
    {"ranked_match_join", "POST", "/v1/ranked/matches/{id}:join", true},
    {"ranked_match_disconnect", "POST", "/v1/ranked/matches/{id}:disconnect", true},
    {"ranked_match_surrender", "POST", "/v1/ranked/matches/{id}:surrender", true},
    {"casual_queue_status", "GET", "/v1/casual/queue", true},
    {"casual_queue_join", "POST", "/v1/casual/queue", true},
    {"casual_queue_cancel", "POST", "/v1/casual/queue:cancel", true},
    {"casual_queue_accept_bot", "POST", "/v1/casual/queue:accept-bot", true},
    {"casual_match_status", "GET", "/v1/matches/{id}", true},
    {"casual_match_join", "POST", "/v1/matches/{id}:join", true},
    {"casual_match_disconnect", "POST", "/v1/matches/{id}:disconnect", true},
    {"casual_match_surrender", "POST", "/v1/matches/{id}:surrender", true},
    {"social_rivals", "GET", "/v1/social/rivals", true},
    {"social_friends_leaderboard", "GET", "/v1/social/friends-leaderboard", true},
    {"social_rival_state", "POST", "/v1/social/rivals/state", true},
    {"social_rival_reaction", "POST", "/v1/social/rivals/reactions", true},
    {"social_rival_challenge_create", "POST", "/v1/social/rival-challenges", true},
    {"social_rival_challenge_start", "POST", "/v1/social/rival-challenges/{id}:start", true},
    {"social_rival_challenge_complete", "POST", "/v1/social/rival-challenges/{id}:complete", true},
    {"social_rival_replay_share", "POST", "/v1/social/rival-challenges/{id}:share-replay", true},
    {"social_rival_replay_get", "GET", "/v1/social/rival-challenges/{id}/shared-replay", true},
    {"clan_snapshot", "GET", "/v1/clans/me", true},
    {"clan_create", "POST", "/v1/clans", true},
    {"clan_join", "POST", "/v1/clans/join", true},
    {"clan_invite", "POST", "/v1/clans/invites", true},
    {"clan_leave", "POST", "/v1/clans/me:leave", true},
    {"clan_member_set_role", "POST", "/v1/clans/members/{member}:set-role", true},
    {"clan_member_kick", "POST", "/v1/clans/members/{member}:kick", true},
    {"clan_transfer_ownership", "POST", "/v1/clans/members/{member}:transfer-ownership", true},
    {"clan_war_inbox", "GET", "/v1/clan-wars/me", true},
    {"clan_war_snapshot", "GET", "/v1/clan-wars/{war}", true},
    {"clan_war_create", "POST", "/v1/clan-wars", true},
    {"clan_war_accept", "POST", "/v1/clan-wars/{war}:accept", true},
    {"clan_war_cancel", "POST", "/v1/clan-wars/{war}:cancel", true},
    {"clan_war_ready", "POST", "/v1/clan-wars/{war}:ready", true},
    {"clan_war_admit", "POST", "/v1/clan-wars/{war}:admit", true},
    {"clan_war_join", "POST", "/v1/clan-wars/{war}:join", true},
    {"clan_war_disconnect", "POST", "/v1/clan-wars/{war}:disconnect", true},
    {"clan_war_leaderboard", "GET", "/v1/leaderboards/clans/{format}", false},
    {"analytics_batch", "POST", "/v1/analytics/events:batch", true},
    {"account_export", "GET", "/v1/account/export", true},
    {"account_delete", "POST", "/v1/account/delete", true},
}};

namespace {

// Refusals carry "valid" but neither "ok" nor "started". Both dispatch forms return them
// unchanged, so a caller that wants the reason reads "error".
Json refusal(const std::string& error) { return {{"valid", false}, {"error", error}}; }

// Reals take the authority's form, so 7.0 becomes "7" in a path where dump would write "7.0".
// Integers and booleans go through dump, and strings are used without quotes.
std::string path_text(const Json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_number_float()) return AuthorityJsonText::real(value.get<double>());
    return value.dump();
}

}  // namespace

// The pointer leads into the static table and so stays valid; an unknown name gives null. The
// match is exact, including case.
const CompetitiveApiClient::Endpoint* CompetitiveApiClient::endpoint(std::string_view operation) {
    for (const auto& e : ENDPOINTS) {
        if (e.operation == operation) return &e;
    }
    return nullptr;
}

CompetitiveApiClient::CompetitiveApiClient(const std::string& base_url, HttpTransport* transport,
                                           const ResponseVerifier* verifier, MetricRecorder* telemetry, Clock& clock)
    : _base_url(base_url), _transport(transport), _verifier(verifier), _telemetry(telemetry), _clock(clock) {
    if (!_base_url.empty() && _base_url.back() == '/') _base_url.pop_back();
    if (_transport != nullptr) {
        // The callback holds this, so the destructor has to disconnect it. The transport is a
        // borrowed pointer and must outlive the client, since the destructor still calls into it.
        _finished_connection = _transport->request_finished.connect(
            [this](std::string request_id, Json result) { _on_request_finished(request_id, result); });
    }
}

CompetitiveApiClient::~CompetitiveApiClient() {
    if (_transport != nullptr) _transport->request_finished.disconnect(_finished_connection);
}

Json CompetitiveApiClient::configuration_status() const {
    if (_base_url.rfind("https://", 0) != 0) return {{"ready", false}, {"error", "https_required"}};
    if (_transport == nullptr) return {{"ready", false}, {"error", "transport_not_configured"}};
    if (!_transport->offers_dispatch() && !_transport->offers_dispatch_async()) {
        return {{"ready", false}, {"error", "transport_dispatch_not_supported"}};
    }
    if (_verifier == nullptr) return {{"ready", false}, {"error", "server_trust_not_configured"}};
    return {{"ready", true}};
}

// A token of blanks only trims to empty, which build_request treats as not signed in.
void CompetitiveApiClient::set_session_token(const std::string& token) { _session_token = PlainText::trimmed(token); }

// Only requests built later are affected. A pending one keeps its stored headers, so its retries
// still carry the token it was built with.
void CompetitiveApiClient::clear_session_token() { _session_token.clear(); }

// Works byte by byte, so UTF-8 text becomes one escape per byte: "a/é" gives "a%2F%C3%A9".
// Escaping the slash keeps a value inside its own path segment.
std::string CompetitiveApiClient::percent_encoded(std::string_view text) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        // A plain char may be negative above 0x7F, and the shift below would then index outside
        // HEX. As unsigned, 0xC3 splits into 12 and 3, giving "C3".
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                                (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~';
        if (unreserved) {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(HEX[byte >> 4]);
            out.push_back(HEX[byte & 15]);
        }
    }
    return out;
}

// Sends nothing and changes no state, so it can be called just to see whether a request would be
// accepted. The checks run in a fixed order, and the first that fails names the error.
Json CompetitiveApiClient::build_request(const std::string& operation, const Json& payload,
                                         const std::string& idempotency_key, const Json& path_params) const {
    const Endpoint* e = endpoint(operation);
    if (e == nullptr) return refusal("unknown_operation");
    if (_base_url.rfind("https://", 0) != 0) return refusal("https_required");
    if (e->bearer && _session_token.empty()) return refusal("authentication_required");
    const std::string key = PlainText::trimmed(idempotency_key);
    const bool post = e->method == "POST";
    // A POST may be sent several times, and the key is what lets the authority recognise the
    // repeats as one action.
    if (post && key.empty()) return refusal("idempotency_key_required");

    std::string path(e->path);
    if (path_params.is_object()) {
        for (const auto& [name, value] : path_params.items()) {
            const std::string placeholder = "{" + name + "}";
            // Encoding turns a brace in a value into "%7B", so a value can neither be taken for
            // another placeholder nor trip the check for unfilled ones below.
            const std::string encoded = percent_encoded(path_text(value));
            // The search goes on behind the inserted text, so it never rescans what it has just
            // written.
            for (std::size_t at = path.find(placeholder); at != std::string::npos;
                 at = path.find(placeholder, at + encoded.size())) {
                path.replace(at, placeholder.size(), encoded);
            }
        }
    }
    // Any brace still present belongs to a placeholder that got no value. For
    // "/v1/clan-wars/{war}:join" with only "id" given, "{war}" remains and the request is refused.
    // Parameters that the path does not use are ignored.
    if (path.find('{') != std::string::npos) return refusal("missing_path_parameter");

    // For a GET this stays empty: the payload is ignored and the digest header is that of the
    // empty string.
    std::string body;
    if (post) {
        // A NaN or an infinity has no text the authority would sign alike.
        const std::optional<std::string> text = AuthorityJsonText::write(payload);
        if (!text) return refusal("payload_not_finite");
        body = *text;
    }
    // Made once per request and kept through all its retries. It keys the pending record, goes out
    // as a header and must come back in the response envelope.
    const std::string request_id = "client_request_" + SecureRandom::hex(12);
    // [name, value] pairs: the headers go out in this order.
    Json headers = Json::array({Json::array({"Accept", "application/json"}),
                                Json::array({"Content-Type", "application/json"}),
                                Json::array({"X-Quorv-Velkane-Client", std::string(CLIENT_REVISION)}),
                                Json::array({"X-Request-ID", request_id}),
                                Json::array({"X-Body-SHA256", Digest::sha256_hex(body)})});
    if (e->bearer) headers.push_back(Json::array({"Authorization", "Bearer " + _session_token}));
    if (!key.empty()) {
        headers.push_back(Json::array({"Idempotency-Key", PlainText::cut_chars(key, MAX_IDEMPOTENCY_KEY_CHARS)}));
    }
    // The body must be sent exactly as it stands here, because the digest header was taken over
    // these bytes; formatting it again would break the match.
    return {{"valid", true},
            {"operation", operation},
            {"request_id", request_id},
            {"url", _base_url + path},
            {"method", std::string(e->method)},
            {"headers", headers},
            {"body", body},
            {"idempotent", !key.empty() || !post}};
}

// Returns at once with the request id, and the outcome follows through async_request_completed. If
// the start is refused, the transport's answer comes back as it is, no signal follows and nothing
// is retried.
Json CompetitiveApiClient::dispatch_async(const std::string& operation, const Json& payload,
                                          const std::string& idempotency_key, const Json& path_params) {
    const Json request = build_request(operation, payload, idempotency_key, path_params);
    if (!request.value("valid", false)) return request;
    if (_transport == nullptr || !_transport->offers_dispatch_async()) {
        return {{"started", false}, {"error", "async_transport_not_supported"}};
    }
    const std::string request_id = request["request_id"];
    Pending record;
    record.operation = operation;
    record.request = request;
    record.max_attempts = request.value("idempotent", false) ? MAX_ATTEMPTS : 1;
    record.started_msec = _clock.monotonic_ms();
    // Stored before the transport is called, so that a completion signalled during the call finds
    // its record. The completion signal can then fire before the caller has received the id.
    _pending[request_id] = record;
    const Json answer = _transport->dispatch_async(Json(request));
    if (!answer.value("started", false)) {
        _pending.erase(request_id);
        return answer;
    }
    return {{"started", true}, {"request_id", request_id}, {"operation", operation}};
}

bool CompetitiveApiClient::cancel_async(const std::string& request_id) {
    const std::string id = PlainText::trimmed(request_id);
    // A cancelled request emits no completion signal. An id still waiting in the resend queue may
    // stay there, because _resend skips ids without a record.
    if (id.empty() || _pending.erase(id) == 0) return false;
    // Removed first: the transport's cancellation notice then finds nothing.
    if (_transport != nullptr) _transport->cancel_request(id);
    return true;
}

// Blocks until an answer is final or the attempts run out, with no pause between attempts. Each
// attempt sends the same request, with the same id and key.
Json CompetitiveApiClient::dispatch(const std::string& operation, const Json& payload,
                                    const std::string& idempotency_key, const Json& path_params) {
    const Json request = build_request(operation, payload, idempotency_key, path_params);
    if (!request.value("valid", false)) return request;
    if (_transport == nullptr) return {{"ok", false}, {"error", "transport_not_configured"}};
    if (!_transport->offers_dispatch()) return {{"ok", false}, {"error", "synchronous_transport_not_supported"}};
    const int limit = request.value("idempotent", false) ? MAX_ATTEMPTS : 1;
    Json last;
    int attempts = 0;
    while (attempts < limit) {
        ++attempts;
        const std::int64_t started = _clock.monotonic_ms();
        last = _normalised(_transport->dispatch(Json(request)), started);
        _record_attempt(last, attempts);
        // Final covers refusals too: any status outside the retryable list ends the loop, and
        // validate_response turns it into an error.
        if (!retryable(last)) break;
    }
    Json result = validate_response(last, request["request_id"]);
    // A transport that counts attempts itself overrides the loop's count.
    const auto reported = Dict::to_int64(last.value("attempts", Json()));
    result["attempts"] = reported ? *reported : attempts;
    result["request"] = redacted_request(request);
    return result;
}

void CompetitiveApiClient::process_frame_end() {
    // A re-send that fails to start queues the next one; each request has at
    // most three attempts, so this ends.
    while (!_queued_resends.empty()) {
        std::vector<std::string> batch;
        // Swapped out first because _resend can append to the queue, which would invalidate the
        // loop over it. New entries are picked up by the next round of the outer loop.
        batch.swap(_queued_resends);
        for (const auto& id : batch) _resend(id);
    }
}

// Gives every transport answer the same shape, with a known phase and a bounded time, so the later
// steps need not check them. Something other than an object becomes an empty one, which then
// counts as a failed transport.
Json CompetitiveApiClient::_normalised(const Json& transport_result, std::int64_t started_msec) const {
    Json result = transport_result.is_object() ? transport_result : Json::object();
    const Json* phase_value = Dict::find(result, "phase");
    std::string phase = phase_value != nullptr && phase_value->is_string()
                            ? PlainText::lower_ascii(PlainText::trimmed(phase_value->get<std::string>()))
                            : std::string();
    if (std::find(TRANSPORT_PHASE_ALLOWLIST.begin(), TRANSPORT_PHASE_ALLOWLIST.end(), phase) ==
        TRANSPORT_PHASE_ALLOWLIST.end()) {
        phase = "request";
    }
    std::int64_t elapsed = _clock.monotonic_ms() - started_msec;
    if (const Json* reported = Dict::find(result, "elapsed_ms"); reported != nullptr && reported->is_number()) {
        const double real = reported->get<double>();
        // Clamped as a double before the cast, since converting an out-of-range double to an
        // integer is undefined. A reported -5 becomes -1 here and 0 below; NaN passes through
        // clamp unchanged and so is handled first.
        elapsed = std::isnan(real) ? 0 : static_cast<std::int64_t>(std::clamp(real, -1.0, 1e12));
    }
    elapsed = std::clamp<std::int64_t>(elapsed, 0, MAX_TRANSPORT_ELAPSED_MS);
    result["phase"] = phase;
    result["elapsed_ms"] = elapsed;
    result["latency_ms"] = elapsed;
    return result;
}

void CompetitiveApiClient::_record_attempt(const Json& normalised, int attempt) {
    if (_telemetry == nullptr) return;
    const std::string operation = Dict::get_string(normalised, "operation", "unknown");
    // This measures whether the service answered, not whether it agreed: a 404 counts as a success
    // here, a 503 as a failure.
    const bool success = normalised.value("transport_ok", false) == true && Dict::get_int(normalised, "status", 0) < 500;
    _telemetry->record("api_request", 1.0,
                       {{"operation", operation},
                        {"outcome", success ? "success" : "failure"},
                        {"attempt", std::to_string(attempt)}});
    _telemetry->record("api_latency_ms", static_cast<double>(Dict::get_int(normalised, "elapsed_ms", 0)),
                       {{"operation", operation}});
}

// Without an explicit true in "transport_ok" the attempt counts as lost, even if a status is
// present. An answer that did arrive is repeated only for the listed statuses.
bool CompetitiveApiClient::retryable(const Json& transport_result) {
    const Json* ok = Dict::find(transport_result, "transport_ok");
    if (ok == nullptr || !ok->is_boolean() || !ok->get<bool>()) return true;
    const std::int64_t status = Dict::get_int(transport_result, "status", 0);
    return std::find(RETRYABLE_STATUSES.begin(), RETRYABLE_STATUSES.end(), status) != RETRYABLE_STATUSES.end();
}

void CompetitiveApiClient::_on_request_finished(const std::string& request_id, const Json& transport_result) {
    if (_pending.count(request_id) == 0) return;  // cancelled, finished, or not ours
    _complete_attempt(request_id, transport_result);
}

// Reached both from the transport's signal and from a resend that could not start, so each counts
// as an attempt. The request is then either queued again or finished, with one completion signal
// at the end.
void CompetitiveApiClient::_complete_attempt(const std::string& request_id, const Json& transport_result) {
    auto it = _pending.find(request_id);
    if (it == _pending.end()) return;
    Pending& record = it->second;
    const Json normalised = _normalised(transport_result, record.started_msec);
    _record_attempt(normalised, record.attempt);
    if (retryable(normalised) && record.attempt < record.max_attempts) {
        ++record.attempt;
        // The clock restarts when the retry is queued, not when it is sent. If the transport
        // reports no time of its own, the wait for process_frame_end is included.
        record.started_msec = _clock.monotonic_ms();
        _queued_resends.push_back(request_id);
        return;
    }
    // record refers into the map and dies with the erase, hence the copy. Erasing before the
    // signal means a handler finds the request already gone and can start new ones freely.
    const Pending done = record;
    _pending.erase(it);
    Json result = validate_response(normalised, request_id);
    result["attempts"] = done.attempt;
    // The time of the last attempt alone, not the sum over all of them.
    result["latency_ms"] = normalised["elapsed_ms"];
    result["request"] = redacted_request(done.request);
    async_request_completed.emit(done.operation, result);
}

void CompetitiveApiClient::_resend(const std::string& request_id) {
    const auto it = _pending.find(request_id);
    if (it == _pending.end() || _transport == nullptr) return;  // cancelled meanwhile
    // Copied before the call, because a completion signalled during it may erase the record and
    // leave the iterator dangling.
    const std::string operation = it->second.operation;
    const Json answer = _transport->dispatch_async(Json(it->second.request));
    if (answer.value("started", false)) return;
    const std::string error = Dict::get_string(answer, "error");
    // A failed start is passed on as a lost transport attempt. It uses up one try, so a transport
    // that keeps refusing ends in a reported error instead of an endless queue.
    _complete_attempt(request_id, {{"transport_ok", false},
                                   {"error", error.empty() ? std::string("retry_start_failed") : error},
                                   {"operation", operation}});
}

// The order matters: transport, envelope shape, schema and request id, signature, and only then
// the envelope's own error, time and data. Every outcome carries the phase and elapsed time.
Json CompetitiveApiClient::validate_response(const Json& transport_result, const std::string& expected_request_id) const {
    Json base = {{"phase", Dict::get_string(transport_result, "phase", "request")},
                 {"elapsed_ms", Dict::get_int(transport_result, "elapsed_ms", 0)}};
    const auto fail = [&base](const std::string& error) {
        Json r = base;
        r["ok"] = false;
        r["error"] = error;
        return r;
    };
    const Json* ok = Dict::find(transport_result, "transport_ok");
    if (ok == nullptr || !ok->is_boolean() || !ok->get<bool>()) {
        const std::string error = Dict::get_string(transport_result, "error");
        return fail(error.empty() ? std::string("transport_failure") : error);
    }
    const Json* json_value = Dict::find(transport_result, "json");
    // A missing "json" becomes an empty object and fails below as "response_envelope_invalid",
    // while an array fails here as "response_json_invalid".
    const Json envelope = json_value != nullptr ? *json_value : Json::object();
    if (!envelope.is_object()) return fail("response_json_invalid");
    const Json* schema = Dict::find(envelope, "schema");
    const std::optional<std::int64_t> schema_number = schema != nullptr ? Dict::to_int64(*schema) : std::nullopt;
    const Json* rid = Dict::find(envelope, "request_id");
    const std::string envelope_id = rid == nullptr ? "" : rid->is_string() ? rid->get<std::string>() : rid->dump();
    // The id ties the answer to this request, so a correctly signed answer to another one is not
    // accepted.
    if (!schema_number || *schema_number != ENVELOPE_SCHEMA || envelope_id != expected_request_id) {
        return fail("response_envelope_invalid");
    }
    if (_verifier == nullptr) return fail("server_trust_not_configured");
    const std::string signature = Dict::get_string(transport_result, "signature");
    bool verified = false;
    if (_verifier->offers_verify_bytes()) {
        const Json* raw = Dict::find(transport_result, "raw_body");
        const std::string bytes = raw != nullptr && raw->is_binary() ? HttpTransport::bytes_of(*raw) : std::string();
        // With a verifier that works on bytes there is no fallback to the parsed envelope: writing
        // it out again need not reproduce the bytes that were signed.
        if (bytes.empty()) return fail("signed_response_bytes_missing");
        verified = _verifier->verify_bytes(bytes, signature);
    } else {
        verified = _verifier->verify(envelope, signature);
    }
    if (!verified) return fail("server_signature_invalid");
    const std::int64_t status = Dict::get_int(transport_result, "status", 0);
    const Json* server_time = Dict::find(envelope, "server_time_unix");
    const Json time = server_time != nullptr && server_time->is_number() ? *server_time : Json(0);
    const Json* error = Dict::find(envelope, "error");
    // Checked before the status so that the authority's own reason wins: a 409 with error
    // "queue_closed" reports that, not "http_409". A non-empty error also fails a 200.
    if (error != nullptr && error->is_string() && !error->get<std::string>().empty()) {
        Json r = fail(error->get<std::string>());
        r["status"] = status;
        r["server_time_unix"] = time;
        return r;
    }
    if (status < 200 || status >= 300) {
        Json r = fail("http_" + std::to_string(status));
        r["status"] = status;
        return r;
    }
    Json r = base;
    r["ok"] = true;
    const Json* data = Dict::find(envelope, "data");
    // An absent or null "data" becomes an empty object, so a successful result always has the
    // field.
    r["data"] = data != nullptr && !data->is_null() ? *data : Json::object();
    r["server_time_unix"] = time;
    return r;
}

// Works on a copy, as the original is still needed with its token for sending. Headers are handled
// as the pairs build_request makes and also as an object; the name must match exactly.
Json CompetitiveApiClient::redacted_request(const Json& request) {
    Json copy = request;
    if (copy.contains("headers")) {
        Json& headers = copy["headers"];
        if (headers.is_array()) {
            for (auto& pair : headers) {
                if (pair.is_array() && pair.size() == 2 && pair[0] == "Authorization") pair[1] = "[REDACTED]";
            }
        } else if (headers.is_object() && headers.contains("Authorization")) {
            headers["Authorization"] = "[REDACTED]";
        }
    }
    const std::string body = Dict::get_string(copy, "body");
    // The size stays visible for diagnosis: a body of {"a":1} shows as "[REDACTED BODY 7 BYTES]".
    copy["body"] = "[REDACTED BODY " + std::to_string(body.size()) + " BYTES]";
    return copy;
}

Json CompetitiveApiClient::redacted_for_log(const Json& api_result) {
    // Depth is bounded by the parser's limit on everything that arrives.
    std::function<void(Json&)> scrub = [&scrub](Json& value) {
        if (value.is_object()) {
            for (auto& [key, member] : value.items()) {
                // The whole member is replaced whatever its type, so nothing nested under a token
                // key survives. Other members are searched at every depth.
                if (key == "session_token" || key == "connection_token") member = "[REDACTED]";
                else scrub(member);
            }
        } else if (value.is_array()) {
            for (auto& element : value) scrub(element);
        }
    };
    Json copy = api_result;
    scrub(copy);
    return copy;
}

}  // namespace qv
