#pragma once
// One online match on the server side: turns a match assignment into a
// configured simulation, admits ticketed players, sequences their commands,
// runs ticks with forfeits, surrenders and the time limit, writes the match
// result and its replay artifact, and projects full or delta snapshots for
// each client. A plain object driven from one thread (the game server's main
// loop or a bot-league lane): no sockets, threads or timers of its own; the
// injected clock is read only to test a ticket's issued-at and expiry times.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/clock.hpp"
#include "core/json_text.hpp"
#include "meta/records/state_hash_batch.hpp"
#include "sim/balance.hpp"
#include "sim/match.hpp"
#include "sim/match_runner.hpp"

namespace qv {

class AuthoritativeMatchRuntime {
public:
    static constexpr std::string_view SERVICE_REVISION = "authoritative-match-runtime-v2";
    static constexpr std::string_view CLIENT_REVISION = "2026.07.29";
    static constexpr std::string_view REGION_ID = "finland-1";
    static constexpr std::string_view TICKET_TYPE = "match_admission_v1";
    static constexpr std::int64_t MAX_COMMANDS_PER_PLAYER_TICK = 8;
    static constexpr std::int64_t MAX_CLIENT_TICK_BEHIND = 30;
    static constexpr std::int64_t MAX_CLIENT_TICK_AHEAD = 2;
    static constexpr std::int64_t RECONNECT_GRACE_TICKS = 20 * Balance::TICK_RATE;
    static constexpr std::int64_t AFK_TIMEOUT_TICKS = 90 * Balance::TICK_RATE;
    static constexpr std::int64_t HARD_RESOLUTION_TICK = 11 * 60 * Balance::TICK_RATE;
    static constexpr std::int64_t SNAPSHOT_HISTORY_LIMIT = 32;
    static constexpr std::int64_t TICK_HASH_INTERVAL = 100;
    // A batch of this many tick hashes is digested side by side where the
    // processor allows, or sooner once their texts hold TICK_HASH_BATCH_BYTES.
    static constexpr std::size_t TICK_HASH_BATCH = 16;
    static constexpr std::size_t TICK_HASH_BATCH_BYTES = 2 * 1024 * 1024;
    static constexpr std::int64_t COMMAND_ACK_HISTORY_LIMIT = 512;
    static constexpr std::int64_t MAX_TICKS_PER_ADVANCE = 200;
    static constexpr std::int64_t TICKET_IAT_LEEWAY_SECONDS = 5;
    static constexpr std::size_t MAX_MATCH_ID_CHARS = 96;
    static constexpr std::size_t MAX_ACCOUNT_ID_CHARS = 128;
    static constexpr std::size_t MAX_NONCE_CHARS = 128;
    static constexpr std::size_t MAX_REASON_CHARS = 64;
    static constexpr std::size_t MAX_ABORT_REASON_CHARS = 96;

    static constexpr std::string_view STATUS_UNCONFIGURED = "unconfigured";
    static constexpr std::string_view STATUS_WAITING = "waiting_for_players";
    static constexpr std::string_view STATUS_ACTIVE = "active";
    static constexpr std::string_view STATUS_COMPLETED = "completed";
    static constexpr std::string_view STATUS_ABORTED = "aborted";

    static constexpr std::string_view CONNECTION_RESERVED = "reserved";
    static constexpr std::string_view CONNECTION_CONNECTED = "connected";
    static constexpr std::string_view CONNECTION_DISCONNECTED = "disconnected";

    static constexpr std::string_view RANKED_DUEL_MODE_ID = "ranked_duel_v1";
    static constexpr std::string_view CASUAL_DUEL_MODE_ID = "casual_duel_v1";
    static constexpr std::string_view FFA_MODE_ID = "casual_ffa_v1";
    static constexpr std::string_view BOT_LEAGUE_MODE_ID = "bot_league_ffa_v1";
    static constexpr std::string_view FFA_MAP_VARIANT = "kvx_arena_12:ffa_12";
    static constexpr std::int64_t FFA_PLAYER_COUNT = 12;
    static constexpr std::string_view CLAN_WAR_MAP_VARIANT = "kvx_arena_12:clan_war";

    struct DuelVariant {
        std::string_view map_variant_id;
        std::array<std::int32_t, 2> base_slots;
    };
    static constexpr std::array<DuelVariant, 2> DUEL_BASE_SLOTS = {{
        {"kvx_arena_12:duel_nw_se", {1, 10}},
        {"kvx_arena_12:duel_ne_sw", {2, 9}},
    }};
    struct ClanWarMode {
        std::string_view mode_id;
        std::int64_t team_size;
    };
    static constexpr std::array<ClanWarMode, 5> CLAN_WAR_TEAM_SIZES = {{
        {"clan_war_2v2_v1", 2},
        {"clan_war_3v3_v1", 3},
        {"clan_war_4v4_v1", 4},
        {"clan_war_5v5_v1", 5},
        {"clan_war_6v6_v1", 6},
    }};
    // Base slots of a clan war by team size (index = team size).
    static std::vector<std::int32_t> clan_war_base_slots(std::int64_t team_size);

    // Intake refusals that keep the replay artifact within its bounds.
    static constexpr std::string_view REASON_REPLAY_TICK_COMMAND_LIMIT = "replay_tick_command_limit";
    static constexpr std::string_view REASON_REPLAY_COMMAND_LIMIT = "replay_command_limit";
    static constexpr std::string_view REASON_REPLAY_SIZE_LIMIT = "replay_size_limit";

    struct PlayerRecord {
        std::int64_t player_slot = -1;
        std::string account_id;
        std::string faction_id;
        std::string hero_id;
        bool is_bot = false;
        Json to_dict() const;
    };

    struct ConnectionRecord {
        std::int64_t player_slot = -1;
        std::string state{CONNECTION_RESERVED};
        std::int64_t last_seen_tick = 0;
        std::int64_t disconnected_at_tick = -1;
        std::int64_t last_client_sequence = 0;
        Json to_dict() const;
    };

    explicit AuthoritativeMatchRuntime(const Clock& clock = SystemClock::instance());

    // ---- assignment ----
    Json configure(const Json& assignment);

    // ---- admission and commands ----
    Json admit_verified_ticket(const Json& claims, bool signature_verified);
    Json touch(const std::string& account_id);
    // The same without its answer, for a host that touches on every packet:
    // true when the player was connected and is now seen at this tick.
    bool mark_seen(const std::string& account_id);
    Json disconnect_player(const std::string& account_id);
    Json submit_command(const std::string& account_id, const Json& envelope);
    // Whether this account's commands at the current tick already fill the cap.
    bool command_rate_reached(const std::string& account_id) const;

    // ---- ticks, lifecycle and end ----
    Json advance_ticks(std::int64_t tick_count = 1);
    // The same for a host that needs only how many ticks ran.
    std::int64_t run_ticks(std::int64_t tick_count);
    Json surrender(const std::string& account_id);
    Json abort_match(std::string_view reason);
    // The artifact of a completed match, or an empty dictionary.
    Json replay_artifact() const;

    // ---- client snapshots ----
    Json snapshot_for(const std::string& account_id, std::int64_t base_tick);
    // The same projection as the canonical texts a frame carries, for a
    // sender that writes frames as text: the same for every peer of a base.
    struct WireProjection {
        std::string kind;  // "full" or "delta"
        std::int64_t base_tick = -1;
        std::int64_t server_tick = 0;
        std::string state_hash;
        std::string snapshot_text;  // full: the snapshot
        std::string changed_text;   // delta: {"key": latest value} of the changed keys
        std::string removed_text;   // delta: the keys the latest lacks
    };
    std::optional<WireProjection> wire_projection_for(const std::string& account_id, std::int64_t base_tick);
    // {"changed": top-level key to its latest value, "removed": keys of the
    // base the latest lacks}; nested values are never diffed.
    static Json snapshot_delta(const Json& base, const Json& latest);
    // The delta between two canonical object texts as the server finds it
    // for the wire (top-level values compared as text, a key the base lacks
    // as null), {"changed", "removed"}; nullopt for a text it cannot split.
    static std::optional<Json> wire_delta(const std::string& base_text, const std::string& latest_text);
    // SHA-256 of the canonical text of the snapshot as a peer reads it back.
    static std::string wire_state_hash(const Json& snapshot);
    // The same from the snapshot's canonical text.
    static std::string wire_text_hash(const std::string& canonical_text);

    // A snapshot of the history as its canonical text, with where the text of
    // each top-level value lies in it, so that deltas to many peers compare
    // texts. The dictionary is read back from the text only when asked for.
    // Public for its tests.
    struct StoredSnapshot {
        // A top-level key (its text, unescaped) and its value's text, as
        // offsets into `text`, or into `keys` and `values` when the keys could
        // not be found in the text.
        struct Span {
            std::size_t key_at = 0;
            std::size_t key_size = 0;
            std::size_t value_at = 0;
            std::size_t value_size = 0;
        };
        std::string text;
        // In ascending key order, each key once, so that two snapshots compare
        // in one walk.
        std::vector<Span> spans;
        std::string keys;
        std::string values;
        std::optional<Json> tree;
        // The text's deepest nesting, -1 when not measured.
        int nesting = -1;

        static StoredSnapshot of_state(const MatchState& state);
        // The spans of the top-level values of a compact object text, in
        // text order; false when the text is not such an object, a key is
        // escaped, the keys do not ascend, or (unless `fractions`) a number
        // has a fraction or an exponent. Sets `nesting` when it succeeds.
        static bool split(std::string_view text, std::vector<Span>& spans, bool fractions, int& nesting);
        std::string_view key(const Span& span) const;
        std::string_view value_text(const Span& span) const;
        const Json& snapshot();
    };

    // The simulation's tick, 0 without one.
    std::int64_t server_tick() const;
    // Event lines (each with "event") for the host program to print; taking
    // them empties the list.
    std::vector<Json> take_events();
    // The dictionary form of the connection records, by account id.
    Json connections_dict() const;

    std::string match_id;
    std::string mode_id;
    std::string region_id{REGION_ID};
    std::string map_variant_id;
    std::string status{STATUS_UNCONFIGURED};
    std::shared_ptr<SimMatch> sim;
    std::vector<PlayerRecord> players;
    std::map<std::string, ConnectionRecord> connections;
    std::set<std::string> consumed_ticket_nonces;
    std::map<std::string, Json> command_acks;
    std::map<std::string, std::int64_t> command_rate;
    Json command_stream = Json::array();
    Json interventions = Json::array();
    // {"tick", "hash"} of every TICK_HASH_INTERVAL-th tick. The last few
    // join it a batch at a time while the match runs, and all have joined
    // once it has ended.
    Json tick_hashes = Json::array();
    // How many tick hashes wait to be digested together. The league and the
    // replay recorder run one match at a time and take TICK_HASH_BATCH; a
    // game server holding hundreds of duels digests each at once, so no
    // match holds state texts between checks.
    std::size_t tick_hash_batch_size = 1;
    Json result = Json::object();
    Json replay = Json::object();
    std::string host_revision;
    std::int64_t resolution_tick = HARD_RESOLUTION_TICK;

private:
    enum class ModeKind : std::uint8_t { NONE, DUEL, FREE_FOR_ALL, CLAN_WAR };

    Json _configure_failure(std::string_view error);
    void _reset();
    static ModeKind _mode_kind(std::string_view mode, std::int64_t& team_size);
    bool _is_bot_league() const { return mode_id == BOT_LEAGUE_MODE_ID; }
    ModeKind _kind() const;
    std::int64_t _team_of_slot(std::int64_t slot) const;

    // Ticks and end.
    bool _apply_availability();
    bool _human_available(const ConnectionRecord& record) const;
    bool _eliminate_slot(std::int64_t slot, std::string_view reason);
    void _force_winner_team(std::int64_t team, std::string_view reason);
    std::int64_t _opposing_team(std::int64_t team) const;
    std::int64_t _hard_resolution_team() const;
    void _finish(std::string_view reason);
    void _abort(std::string_view reason);
    void _record_tick_hash();
    // Digests the tick hashes taken and not yet in `tick_hashes` into it.
    void _settle_tick_hashes();
    // {"valid", "artifact"} or {"valid": false, "error"} for the match as it stands.
    // `final_hash`: the state's hash as it stands, when just taken.
    Json _build_replay(const std::string& final_hash = {}) const;

    // Snapshots.
    void _capture_snapshot(bool finishing = false);
    // Captures the newest tick when no capture has it yet; false without one.
    bool _ensure_latest_snapshot();

    // Commands.
    void _remember_ack(const std::string& key, const Json& ack);
    std::string_view _replay_bound_refusal(const Json& normalized_entry) const;

    const Clock& _clock;
    ModeKind _mode_kind_value = ModeKind::NONE;
    std::int64_t _team_size = 1;
    std::optional<MatchRunner> _runner;
    std::vector<std::string> _ack_order;
    // What a projection of the newest capture against a base holds.
    struct Served {
        std::int64_t tick = -1;
        StoredSnapshot* latest = nullptr;
        bool delta = false;
        // Spans of the latest whose values differ from the base's.
        std::vector<std::size_t> changed;
        std::vector<std::string> removed;
    };
    std::optional<Served> _serve(const std::string& account_id, std::int64_t base_tick);
    // The spans of `latest` whose values differ from `base`'s, and the keys
    // of `base` that `latest` lacks.
    static void _diff(const StoredSnapshot& latest, const StoredSnapshot& base, std::vector<std::size_t>& changed,
                      std::vector<std::string>& removed);
    // The wire hash of a canonical text whose nesting is known (-1: not known).
    static std::string _text_hash(const std::string& text, int nesting);
    static std::map<std::string, std::string> _top_level_texts(const Json& snapshot);
    static Json _delta(const Json& latest, const std::map<std::string, std::string>& base_texts,
                       const std::map<std::string, std::string>& latest_texts);
    std::map<std::int64_t, StoredSnapshot> _snapshots;
    std::vector<std::int64_t> _snapshot_order;
    // The key of the newest capture: the simulation's tick, or the tick after
    // it for an end decided after that tick's snapshot went out.
    std::int64_t _latest_snapshot_tick = -1;
    // Whether a projection has handed the newest capture out, and its wire hash.
    bool _latest_snapshot_served = false;
    std::string _latest_wire_hash;
    std::map<std::int64_t, std::set<std::string>> _surrender_votes;
    std::int64_t _rate_tick = -1;
    std::int64_t _stream_bytes = 0;
    std::int64_t _stream_byte_budget = 0;
    std::int64_t _stream_tick = -1;
    std::int64_t _stream_tick_count = 0;
    std::vector<Json> _events;
    StateHashBatch _tick_hash_batch;
    std::vector<std::int64_t> _tick_hash_ticks;  // of the states in the batch, in order
};

}  // namespace qv
