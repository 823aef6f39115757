// The connection with the online authority: the boundary set-up, the boot
// chain "health" -> "season_current" -> "guest_session", the one dispatcher of
// every answer of the API client, and the fallback to offline play.
#include <algorithm>
#include <array>
#include <filesystem>

#include "core/atomic_file.hpp"
#include "core/dict.hpp"
#include "core/secure_random.hpp"
#include "net/online/competitive_api_client.hpp"
#include "net/online/desktop_oidc_login.hpp"
#include "net/online/metric_recorder.hpp"
#include "net/online/production_http_transport.hpp"
#include "net/online/runtime_environment.hpp"
#include "net/online/server_trust_store.hpp"
#include "net/transport/net_context.hpp"
#include "ui/app/app_state.hpp"
#include "ui/app/remote_answers.hpp"

namespace qv {
namespace {

constexpr std::string_view FALLBACK_NOTE = "Authority unavailable; permanent offline progression is unaffected.";

// The API client reports its request metrics into the telemetry service.
class TelemetryRecorder final : public MetricRecorder {
public:
    explicit TelemetryRecorder(OperationalTelemetry& telemetry) : _telemetry(telemetry) {}
    Json record(const std::string& metric, double value, const Json& labels) override {
        return _telemetry.record(metric, value, labels);
    }

private:
    // Borrowed, not owned: the telemetry service has to outlive this recorder, so the set-up
    // creates it first.
    OperationalTelemetry& _telemetry;
};

bool in_list(std::string_view name, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

// A context handed in through the options wins. Otherwise one is created on the first call and
// kept, so later callers share the same object.
NetContext& AppState::net_context() {
    if (_options.net_context != nullptr) return *_options.net_context;
    if (!_own_net_context) _own_net_context = std::make_unique<NetContext>();
    return *_own_net_context;
}

// Runs one frame of network work: the context first, then the two transports, then the login flow.
// Each part is tested on its own because either transport can exist without the other.
void AppState::_process_remote_io() {
    // Without this return, net_context() below would create a context even when no transport
    // exists to use it.
    if (!remote_http_transport && !oidc_token_transport) return;
    // Polls just the context that net_context() creates here. One supplied through the options is
    // left to its supplier.
    if (_options.net_context == nullptr) net_context().poll();
    if (remote_http_transport) remote_http_transport->process_frame();
    if (oidc_token_transport) oidc_token_transport->process_frame();
    if (desktop_oidc_login) desktop_oidc_login->process_frame(0.0);
}

void AppState::_process_remote_frame_end() {
    if (remote_service_client) remote_service_client->process_frame_end();
}

// Builds the chain environment, public key, trust store, transport, client, and then sends the
// first request. Every early return leaves the client unset and a status with "ready" false and an
// error code, so _dispatch_remote answers "remote_service_unavailable" from then on and play stays
// offline.
void AppState::_initialize_remote_service_boundary() {
    operational_telemetry = std::make_unique<OperationalTelemetry>();
    _telemetry_recorder = std::make_unique<TelemetryRecorder>(*operational_telemetry);

    const RuntimePlatform platform =
        _options.runtime_platform ? _options.runtime_platform() : RuntimePlatform::current();
    runtime_environment = RuntimeEnvironment::resolve(platform);
    const std::string environment =
        Dict::get_string(runtime_environment, "environment", RuntimeEnvironment::OFFLINE);
    // Validity is tested before "network_enabled", so a broken environment reports its own error
    // rather than passing for a chosen offline mode.
    if (!Dict::get_bool(runtime_environment, "valid", false)) {
        remote_service_status = Json{{"ready", false},
                                     {"error", RemoteAnswers::error_or(runtime_environment, "environment_invalid")},
                                     {"environment", environment},
                                     {"public_services_online", false}};
        return;
    }
    if (!Dict::get_bool(runtime_environment, "network_enabled", false)) {
        remote_service_status = Json{{"ready", false},
                                     {"error", "environment_offline"},
                                     {"environment", "offline"},
                                     {"public_services_online", false},
                                     {"note", "Offline mode never contacts public services."}};
        return;
    }

    const std::string base_url = Dict::get_string(runtime_environment, "base_url");
    const std::string key_path = Dict::get_string(runtime_environment, "public_key_path");
    const std::string pin = Dict::get_string(runtime_environment, "public_key_sha256");
    // The key path from the environment is looked up under the packaged data root. No result means
    // that there is no key to check the authority against, so the set-up stops before any
    // transport exists.
    const std::optional<std::string> key_file = RuntimeEnvironment::packaged_file(platform.packaged_data_root, key_path);
    if (!key_file) {
        remote_service_status =
            Json{{"ready", false}, {"error", "server_public_key_missing"}, {"environment", environment}};
        return;
    }
    const std::optional<std::string> pem = AtomicFile::read_text(*key_file);
    if (!pem) {
        remote_service_status = Json{{"ready", false}, {"error", "server_public_key_unreadable"}};
        return;
    }
    auto trust = std::make_unique<ServerTrustStore>();
    // The key text is loaded together with its expected digest. The store moves into the member
    // only after "loaded" comes back true, so a refused key never becomes remote_server_trust.
    const Json loaded = trust->load_pinned_public_key(*pem, pin);
    if (!Dict::get_bool(loaded, "loaded", false)) {
        remote_service_status = Json{{"ready", false}, {"error", RemoteAnswers::error_or(loaded, "server_trust_invalid")}};
        return;
    }
    remote_server_trust = std::move(trust);
    // The manifest store gets a raw pointer; remote_server_trust keeps ownership and must stay
    // alive while the manifest store can still use it.
    if (season_manifest_store) season_manifest_store->set_authority_verifier(remote_server_trust.get());

    // The clock interface only reads; the transport and client take it by reference.
    Clock& clock = const_cast<Clock&>(*_clock);
    remote_http_transport = std::make_unique<ProductionHttpTransport>(net_context(), clock);
    // The client receives raw pointers to the transport, the trust store and the recorder, all
    // owned by this object. They have to exist before it and must not be replaced while it is in
    // use.
    remote_service_client = std::make_unique<CompetitiveApiClient>(
        base_url, remote_http_transport.get(), remote_server_trust.get(), _telemetry_recorder.get(), clock);
    // Connected before the first dispatch below, so that the "health" answer has a receiver. The
    // callback captures this object, which therefore has to outlive the connection.
    remote_service_client->async_request_completed.connect(
        [this](std::string operation, Json result) { _on_remote_service_result(operation, result); });

    Json status = remote_service_client->configuration_status();
    // The keyed writes below need an object; any other kind of value is replaced by an empty one.
    if (!status.is_object()) status = Json::object();
    status["environment"] = environment;
    status["public_services_online"] = false;
    status["note"] = "Checking signed authority health.";
    remote_service_status = status;

    // The returned value tells only whether the request went out. The answer itself arrives later
    // in _on_boot_result, which sends the next request of the chain.
    const Json start = _dispatch_remote("health");
    if (!RemoteAnswers::started(start)) {
        remote_service_status["ready"] = false;
        remote_service_status["error"] = RemoteAnswers::error_or(start, "health_start_failed");
    }
}

// Callers can rely on getting an object: a missing client or a start that is not an object becomes
// "started" false with an error code. Nothing is thrown or queued here for a later try.
Json AppState::_dispatch_remote(const std::string& operation, const Json& payload, const std::string& key,
                                const Json& path_params) {
    if (!remote_service_client) return Json{{"started", false}, {"error", "remote_service_unavailable"}};
    Json start = remote_service_client->dispatch_async(operation, payload, key, path_params);
    if (!start.is_object()) return Json{{"started", false}, {"error", "remote_request_not_started"}};
    return start;
}

// The common exit for a failed "health", "season_current" or "guest_session" step. It resets the
// online flag and the in-flight marks, then tells the ranked listeners. The client object is kept.
void AppState::_remote_service_offline(const std::string& error) {
    // A running reconnect is failed first, while the online flag and the ranked state still hold
    // their former values.
    if (remote_reconnect_running()) _fail_remote_ranked_reconnect(error);
    public_services_online = false;
    _remote_progression_in_flight = false;
    _remote_batch_in_flight = false;
    _remote_analytics_in_flight = false;
    remote_service_status["public_services_online"] = false;
    remote_service_status["error"] = error;
    remote_service_status["note"] = FALLBACK_NOTE;
    for (const std::string_view board : LEADERBOARD_BOARDS) {
        const std::string key(board);
        // Only boards still waiting for an answer turn to "failure"; a board with any other status
        // keeps it. With one board "loading" and another already filled, just the first one
        // changes.
        if (Dict::get_string(Dict::get_object(remote_leaderboard_states, key), "status") != "loading") continue;
        _set_remote_leaderboard_board_state(key, "failure", error);
    }
    remote_ranked_state = Json{{"state", "offline"}, {"error", error}};
    // A copy is emitted, so a listener that causes the member to change does not alter the value
    // it was handed.
    remote_ranked_state_changed.emit(Json(remote_ranked_state));
}

// Order matters, because the first branch that accepts an operation ends the chain. The handlers
// called inside a condition do their work there and return whether the operation was theirs, which
// is why those bodies are empty. When the reconnect handler declines "ranked_match_status", for
// example, the name is in neither of the fixed lists that follow and goes on to the queue and
// match session handlers.
void AppState::_on_remote_service_result(const std::string& operation, const Json& result) {
    // A running reconnect attempt claims its own match answers first.
    if (in_list(operation, {"ranked_match_disconnect", "casual_match_disconnect", "ranked_match_status",
                            "casual_match_status", "ranked_match_join", "casual_match_join"}) &&
        _handle_remote_reconnect_result(operation, result)) {
    } else if (in_list(operation, {"health", "season_current", "guest_session", "commander_trial_pack", "profile_snapshot"})) {
        _on_boot_result(operation, result);
    } else if (in_list(operation, {"account_link", "account_link_oidc"})) {
        _on_account_link_result(operation, result);
    } else if (in_list(operation,
                       {"progression_batch", "analytics_batch", "receipt_batch", "receipt_status", "retention_activity"})) {
        _on_upload_result(operation, result);
    } else if (_on_queue_result(operation, result)) {
    } else if (_on_match_session_result(operation, result)) {
    } else if (_on_clan_result(operation, result)) {
    } else if (_on_leaderboard_result(operation, result)) {
    } else if (_on_rival_result(operation, result)) {
    }
    // "leaderboard", "daily_supply_claim", "rewarded_ad_verify", "social_friends_leaderboard",
    // "account_export" and "account_delete" are never sent from here, so an
    // answer to them changes nothing.
}

// One step of the boot chain per answer. A failure in the first three operations sends the app
// offline; a failed "commander_trial_pack" or "profile_snapshot" leaves the session online, since
// the guest session already stands by then.
void AppState::_on_boot_result(const std::string& operation, const Json& result) {
    const bool ok = Dict::get_bool(result, "ok", false);
    const Json& data = Dict::get_object(result, "data");
    if (operation == "health") {
        if (!ok) return _remote_service_offline(RemoteAnswers::error_or(result, "health_failed"));
        remote_service_status["ranked_host_configured"] = Dict::get_bool(data, "ranked_host_configured", false);
        remote_service_status["replay_authority_configured"] =
            Dict::get_bool(data, "replay_authority_configured", false);
        const std::int64_t latency = Dict::get_int(result, "latency_ms", 50);
        // Kept within 0 to 250: a reported 900 is stored as 250, -5 as 0, and an answer without a
        // latency counts as 50.
        remote_service_status["authority_latency_ms"] = std::clamp<std::int64_t>(latency, 0, 250);
        const Json start = _dispatch_remote("season_current");
        if (!RemoteAnswers::started(start)) _remote_service_offline(RemoteAnswers::error_or(start, "season_manifest_start_failed"));
        return;
    }
    if (operation == "season_current") {
        if (!ok) return _remote_service_offline(RemoteAnswers::error_or(result, "season_manifest_failed"));
        if (!season_manifest_store) return _remote_service_offline("season_manifest_invalid");
        // The signed manifest has to be accepted before the progression adopts its season. If it
        // is refused, the return below leaves the player's season as it was.
        const Json applied = season_manifest_store->apply_authority_signed(Json(data), _now());
        if (!Dict::get_bool(applied, "applied", false)) {
            return _remote_service_offline(RemoteAnswers::error_or(applied, "season_manifest_invalid"));
        }
        const Json adopted = _ensure_progression().adopt_signed_season(
            Dict::get_string(data, "season_id"), Dict::get_int(data, "season_started_at_unix", 0));
        if (!Dict::get_bool(adopted, "applied", false)) {
            return _remote_service_offline(RemoteAnswers::error_or(adopted, "season_transition_failed"));
        }
        remote_service_status["season_manifest_id"] = Dict::get_string(data, "manifest_id");
        // A new random key for each guest session request. If no random bytes can be had, the boot
        // ends offline instead of sending a request without a key.
        const std::optional<std::string> key = SecureRandom::id("guest_boot", 12);
        if (!key) return _remote_service_offline("guest_start_failed");
        const Json start =
            _dispatch_remote("guest_session", Json{{"device_install_id", _ensure_progression().profile_id()}}, *key);
        if (!RemoteAnswers::started(start)) _remote_service_offline(RemoteAnswers::error_or(start, "guest_start_failed"));
        return;
    }
    if (operation == "guest_session") {
        if (!ok) return _remote_service_offline(RemoteAnswers::error_or(result, "guest_session_failed"));
        const std::string token = Dict::get_string(data, "session_token");
        // Checked before the token reaches the client, so the app cannot count as online with an
        // empty session.
        if (token.empty()) return _remote_service_offline("guest_session_token_missing");
        remote_service_client->set_session_token(token);
        remote_service_status["account_id"] = Dict::get_string(data, "account_id");
        // The request_remote functions for rivals refuse until this is true. The flag and the
        // status fields are set before the signal, so listeners read a consistent online state.
        public_services_online = true;
        remote_service_status["ready"] = true;
        remote_service_status["error"] = "";
        remote_service_status["public_services_online"] = true;
        remote_service_status["note"] = "Signed authority authenticated; offline play remains available.";
        remote_identity_state_changed.emit(Json(remote_service_status));
        const Json pack = _dispatch_remote("commander_trial_pack");
        // A trial pack that cannot be requested is noted in the status, and the uploads below go
        // ahead regardless.
        if (!RemoteAnswers::started(pack)) remote_service_status["commander_trial_error"] = RemoteAnswers::error_or(pack, "challenge_pack_start_failed");
        _sync_progression_then_profile();
        _upload_pending_analytics_remote();
        return;
    }
    if (operation == "commander_trial_pack") {
        if (!ok) {
            remote_service_status["commander_trial_error"] = RemoteAnswers::error_or(result, "challenge_pack_failed");
            return;
        }
        _ensure_trial_ledger();
        const Json* pack = Dict::find(data, "pack");
        // A missing pack, or one that is not an array, is passed on as an empty array and so ends
        // in the same "challenge_pack_invalid" branch as a pack with no usable entry.
        const Json cached = trial_ledger->cache_packets(pack != nullptr && pack->is_array() ? *pack : Json::array());
        // One accepted packet is enough: 3 accepted out of 5 continues, 0 stops here.
        if (Dict::get_int(cached, "accepted", 0) <= 0) {
            remote_service_status["commander_trial_error"] = "challenge_pack_invalid";
            return;
        }
        remote_service_status.erase("commander_trial_error");
        _upload_pending_trials_remote();
        return;
    }
    if (operation == "profile_snapshot") {
        // A failed snapshot keeps the profile data of the last good one.
        if (!ok) return;
        remote_service_status.erase("progression_error");
        remote_profile_data = data;
        // This is a reference into remote_profile_data, not a copy, so the member must not be
        // reassigned before the last use below.
        const Json& preferences = Dict::get_object(remote_profile_data, "preferences");
        if (Dict::get_bool(preferences, "retention_analytics_opt_in", false)) {
            const std::int64_t day = PlayerProgression::day_index(_now());
            // Sent only after an explicit opt-in, as a missing preference reads as false. The key
            // holds the day index, so two snapshots on one day repeat the same key and the next
            // day brings a new one.
            _dispatch_remote("retention_activity", Json::object(), "retention_activity_" + std::to_string(day));
        }
        _reconcile_remote_identity_preferences(preferences);
        remote_profile_state_changed.emit(Json(remote_profile_data));
        _after_profile_snapshot();
    }
}

// What a fresh profile brings down next: the leaderboards and rivals, then the
// clan and queue requests, whose answers wait for their own services.
void AppState::_after_profile_snapshot() {
    // The start results below are ignored on purpose of independence: one request that cannot
    // start does not hold back the others, and their answers come in through
    // _on_remote_service_result.
    if (!remote_service_client) return;
    request_remote_leaderboard_refresh();
    request_remote_social_refresh();
    _dispatch_remote("clan_snapshot");
    _dispatch_remote("clan_war_inbox");
    _dispatch_remote("clan_war_leaderboard", Json::object(), "", Json{{"format", "2v2"}});
    // This value was stored from the "health" answer. Without a ranked host, neither queue is
    // asked for its status.
    if (Dict::get_bool(remote_service_status, "ranked_host_configured", false)) {
        _dispatch_remote("ranked_queue_status");
        _dispatch_remote("casual_queue_status");
    }
}

// Reads state without creating any service: parts that do not exist yet show up as empty objects
// or a zero count, so this can be called at any point of the boot.
Json AppState::production_service_snapshot() const {
    Json telemetry = operational_telemetry ? operational_telemetry->export_snapshot() : Json::object();
    Json queue = analytics ? analytics->snapshot() : Json::object();
    std::int64_t pending = 0;
    if (progression) {
        const Json pending_list = progression->pending_cloud_transactions(32);
        pending = pending_list.is_array() ? static_cast<std::int64_t>(pending_list.size()) : 0;
    }
    // "identity_collected", "balance_upload_allowed", "session_token_persisted" and
    // "private_key_present" are fixed values written here, not measured ones. Code that changes
    // one of these facts has to change the literal with it.
    return Json{{"service", remote_service_status},
                {"ranked", remote_ranked_state},
                {"telemetry", telemetry},
                {"anonymous_analytics",
                 {{"enabled", anonymous_analytics_enabled},
                  {"queue", queue},
                  {"in_flight", _remote_analytics_in_flight},
                  {"identity_collected", false}}},
                {"cloud_progression",
                 {{"pending", pending},
                  {"in_flight", _remote_progression_in_flight},
                  {"error", Dict::get_string(remote_service_status, "progression_error")},
                  {"balance_upload_allowed", false}}},
                {"session_token_persisted", false},
                {"private_key_present", false}};
}

}  // namespace qv
