#pragma once
// A ranked duel authority that runs entirely on this machine and keeps its
// state in one JSON document: it queues players, pairs them by hidden MMR and
// latency, runs each pair's duel in a session of its own simulation with the
// ranked timing (income escalation, sudden forge and garage decay, the time
// limit), takes the players' commands with de-duplication and a per-tick
// rate limit, and publishes signed results that it records with the
// competitive backend.
//
// Tokens and result signatures are HMAC-SHA-256 under the service signing
// key, a setting (QUORV_VELKANE_RANKED_DUEL_SIGNING_KEY) whose default is the
// shipped key. No locks: calls must not overlap.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_text.hpp"
#include "net/hosts/competitive_backend.hpp"
#include "sim/balance.hpp"
#include "sim/match.hpp"

namespace qv {

class RankedDuelServiceMock {
public:
    struct MapVariant {
        std::string_view id;
        std::array<std::int32_t, 2> base_slots;
    };

    // ---- the ranked duel rules, read by the balance tools and the manifest ----
    static constexpr std::int64_t SCHEMA_VERSION = 1;
    static constexpr std::string_view MODE_ID = "ranked_duel_v1";
    static constexpr std::string_view RULESET_ID = "fast_mobile";
    static constexpr std::string_view SERVICE_REVISION = "ranked_duel_authority_v2";
    static constexpr std::string_view CLIENT_REVISION = "2026.07.29";
    static constexpr std::int64_t MIN_RANKED_VELKANE_LEVEL = 8;
    static constexpr std::int64_t MAX_LATENCY_MS = 250;
    static constexpr std::int64_t MAX_LATENCY_SPREAD_MS = 120;
    static constexpr double BASE_MMR_WINDOW = 100.0;
    static constexpr double MMR_WINDOW_PER_SECOND = 10.0;
    static constexpr double MAX_MMR_WINDOW = 500.0;
    static constexpr std::int64_t MAX_COMMANDS_PER_ACCOUNT_TICK = 8;
    static constexpr std::int64_t RECONNECT_GRACE_TICKS = 20 * Balance::TICK_RATE;
    static constexpr std::int64_t JOIN_TIMEOUT_TICKS = 30 * Balance::TICK_RATE;
    static constexpr std::int64_t ESCALATION_TICK = 8 * 60 * Balance::TICK_RATE;
    static constexpr std::int64_t SUDDEN_FORGE_TICK = 9 * 60 * Balance::TICK_RATE + 30 * Balance::TICK_RATE;
    static constexpr std::int64_t SUDDEN_FORGE_PULSE_TICKS = 10 * Balance::TICK_RATE;
    static constexpr std::int64_t HARD_RESOLUTION_TICK = 11 * 60 * Balance::TICK_RATE;
    static constexpr std::array<MapVariant, 2> DUEL_MAP_VARIANTS = {{
        {"kvx_arena_12:duel_nw_se", {1, 10}},
        {"kvx_arena_12:duel_ne_sw", {2, 9}},
    }};

    // Income grows by a quarter at the escalation; spawn countdowns shrink
    // to three quarters of the base interval at the sudden forge.
    static constexpr std::int64_t ESCALATION_INCOME_PCT = 125;
    static constexpr std::int64_t SUDDEN_FORGE_SPAWN_PCT = 75;
    static constexpr double PAIR_REPEAT_PENALTY = 250.0;
    static constexpr double LATENCY_SCORE_WEIGHT = 0.25;
    static constexpr std::int64_t MAX_TICKS_PER_ADVANCE = 2000;
    static constexpr double DEFAULT_HIDDEN_MMR = 1500.0;
    static constexpr double DEFAULT_UNCERTAINTY = 350.0;

    // The setting that carries the signing key, and the key as shipped.
    static constexpr const char* SIGNING_KEY_ENV = "QUORV_VELKANE_RANKED_DUEL_SIGNING_KEY";
    static constexpr std::string_view DEFAULT_SIGNING_KEY = "QUORV_VELKANE_LOCAL_RANKED_DUEL_SIGNING_KEY";

    std::string storage_path;
    CompetitiveBackend* backend = nullptr;
    std::int64_t queue_clock_ms = 0;
    std::int64_t queue_sequence = 0;
    Json tickets = Json::object();
    Json account_ticket_index = Json::object();
    Json sessions = Json::object();
    Json pair_match_counts = Json::object();
    // "" after a successful save, else the failed save's code.
    std::string last_error;
    // Where an unreadable document was moved by `load_or_create`, "" if none.
    std::string moved_aside_path;
    // Why the stored state was refused at load ("" when it was not).
    std::string last_load_error;

    // `signing_key` empty: the setting, else the shipped key.
    explicit RankedDuelServiceMock(std::string storage_path_value = "", CompetitiveBackend* backend_value = nullptr,
                                   std::string signing_key = "");

    // A service over the document at the path; writes an empty document when
    // there is none. A document that cannot be loaded is moved aside first.
    static std::unique_ptr<RankedDuelServiceMock> load_or_create(const std::string& path,
                                                                 CompetitiveBackend* backend,
                                                                 std::string signing_key = "");
    bool save();

    // ---- queue and matchmaker ----
    Json enqueue(const std::string& account_id, const std::string& faction_id, std::int64_t latency_ms,
                 const std::string& client_revision = std::string(CLIENT_REVISION),
                 const std::string& hero_id = "aegis_marshal");
    Json cancel_queue(const std::string& account_id);
    void advance_queue_time(std::int64_t delta_ms);
    // One notice per session created, in creation order.
    Json run_matchmaker();

    // ---- sessions ----
    Json session_invitation(const std::string& session_id, const std::string& account_id);
    Json join_session(const std::string& session_id, const std::string& account_id, const std::string& token);
    Json disconnect_client(const std::string& session_id, const std::string& account_id, const std::string& token);
    Json submit_command(const std::string& session_id, const std::string& account_id, const std::string& token,
                        const Json& command_data);
    Json advance_session(const std::string& session_id, std::int64_t tick_count = 1);
    Json session_snapshot(const std::string& session_id, const std::string& account_id, const std::string& token);
    Json surrender(const std::string& session_id, const std::string& account_id, const std::string& token);
    Json abort_server_fault(const std::string& session_id);
    Json admin_void_latest_result(const std::string& session_id, const std::string& action_id,
                                  const std::string& reason);
    bool verify_result_ack(const Json& result) const;

    // The live simulation of a session, nullptr when it has none.
    SimMatch* live_simulation(const std::string& session_id);

    // ---- rules, callable on their own ----
    // Applies escalation, sudden forge and garage decay after a tick.
    void _apply_ranked_timing(const std::string& session_id);
    // The duel's time line after a tick: escalation and sudden forge once each
    // (the flags remember them), and the sudden-forge garage pulses. The
    // balance tooling plays its evaluation duels on the same line.
    static void apply_ranked_timeline(MatchState& state, bool& escalation_applied, bool& sudden_forge_applied);
    static std::int64_t _hard_resolution_winner(const SimMatch& sim);
    // Hit points one decay pulse takes from a garage: a hundredth, at least 1.
    static std::int64_t _garage_decay(std::int64_t garage_hp) { return garage_hp / 100 > 1 ? garage_hp / 100 : 1; }
    static bool _tickets_compatible(const Json& first, const Json& second, std::int64_t queue_clock_ms);
    static std::string pair_key(const std::string& a, const std::string& b);
    std::string connection_token(const std::string& session_id, const std::string& account_id) const;
    std::string result_signature(const Json& result) const;

private:
    struct Authorized {
        std::string error;
        Json* session = nullptr;
        std::int64_t player_id = -1;
    };

    bool _load();
    Json _document() const;
    // Saves and, when a stored save failed, says so in the answer.
    void _save_into(Json& answer);
    Authorized _authorize(const std::string& session_id, const std::string& account_id, const std::string& token);
    Json _create_session(const Json& older, const Json& newer);
    std::vector<std::string> _expired_accounts(const Json& session, std::int64_t tick) const;
    void _force_winner(const std::string& session_id, std::int64_t player_id, std::string_view reason);
    void _finalize_session(const std::string& session_id, std::string_view reason);
    Json _abort_session(const std::string& session_id, std::string_view reason);
    Json _session_snapshot_of(const std::string& session_id, const Json& session, std::int64_t player_id);

    std::string _signing_key;
    std::map<std::string, std::shared_ptr<SimMatch>> _live;
};

}  // namespace qv
