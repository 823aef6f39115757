#pragma once
// The authoritative match protocol, schema 2, as both ends speak it: one JSON
// object per WebSocket text frame, written as canonical JSON text. The
// messages, limits, close codes and the snapshot hash live here once, so the
// game server and the ranked match transport cannot drift apart.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/json_text.hpp"
#include "net/online/competitive_api_client.hpp"

namespace qv {

class MatchProtocol {
public:
    static constexpr std::int64_t SCHEMA = 2;
    static constexpr std::string_view HOST_REVISION = "quorv-velkane-headless-v2";
    static constexpr std::string_view CLIENT_REVISION = CompetitiveApiClient::CLIENT_REVISION;

    // Frames a client writes and the server reads (hello, commands, acks).
    static constexpr std::size_t MAX_PACKET_BYTES = 64 * 1024;
    static constexpr std::size_t MAX_COMMAND_BYTES = 16 * 1024;
    // Frames the server writes and a client reads. A full snapshot of a
    // twelve-player match is far larger than 64 KiB (a test measures the
    // largest one), so this side has its own, larger limit.
    static constexpr std::size_t MAX_SERVER_FRAME_BYTES = 1024 * 1024;
    static constexpr std::size_t MAX_CONNECTION_TOKEN_BYTES = 8 * 1024;
    static constexpr std::size_t MAX_TICKET_PART_CHARS = 4096;
    static constexpr int MAX_PACKETS_PER_FRAME = 64;
    static constexpr std::size_t MAX_QUEUED_FRAMES = 256;
    static constexpr std::size_t SNAPSHOT_HISTORY_LIMIT = 32;
    static constexpr std::size_t MAX_PENDING_COMMANDS = 128;

    static constexpr int PROTOCOL_CLOSE_CODE = 4002;
    static constexpr int NORMAL_CLOSE_CODE = 1000;
    static constexpr int SHUTDOWN_CLOSE_CODE = 1001;
    static constexpr std::size_t MAX_CLOSE_REASON_CHARS = 120;
    static constexpr std::size_t MAX_ACK_REASON_CHARS = 128;
    static constexpr std::size_t MAX_NONCE_CHARS = 128;

    static constexpr std::string_view TYPE_CLIENT_HELLO = "client_hello";
    static constexpr std::string_view TYPE_COMMAND = "command";
    static constexpr std::string_view TYPE_SNAPSHOT_ACK = "snapshot_ack";
    static constexpr std::string_view TYPE_SURRENDER = "surrender";
    static constexpr std::string_view TYPE_PONG = "pong";
    static constexpr std::string_view TYPE_PING = "ping";
    static constexpr std::string_view TYPE_SERVER_HELLO = "server_hello";
    static constexpr std::string_view TYPE_SNAPSHOT = "snapshot";
    static constexpr std::string_view TYPE_COMMAND_ACK = "command_ack";
    static constexpr std::string_view TYPE_MATCH_COMPLETE = "match_complete";

    static constexpr std::string_view KIND_FULL = "full";
    static constexpr std::string_view KIND_DELTA = "delta";

    // Command refusals of the server that come before the simulation and so
    // use up no command number; after any other answer the number is spent.
    static constexpr std::array<std::string_view, 14> UNSPENT_NUMBER_REASONS = {
        "match_not_active",          "account_not_assigned",
        "player_not_connected",      "sequence_missing",
        "sequence_out_of_order",     "client_tick_outside_window",
        "command_malformed",         "command_authority_mismatch",
        "command_sequence_mismatch", "full_auto_unavailable_in_ranked",
        "command_rate_exceeded",     "replay_tick_command_limit",
        "replay_command_limit",      "replay_size_limit",
    };
    static bool leaves_number_unspent(std::string_view reason);

    // 64 characters of 0-9 and a-f.
    static bool is_hash_hex(std::string_view text);
    // Lower-case hex SHA-256 of the canonical JSON text: the hash both ends
    // compare for a snapshot rebuilt from frames.
    static std::string snapshot_hash(const Json& snapshot);
    // A new message {"schema": 2, "type": type} with "match_id" when non-empty.
    static Json message(std::string_view type, std::string_view match_id = {});
    // The frame's JSON object, or nullopt for anything else.
    static std::optional<Json> parse_object(std::string_view text);
    // A snapshot acknowledgement as a client writes it (canonical text of
    // exactly its five keys), read without a dictionary; nullopt for any
    // other text, which then takes `parse_object`. Where it answers, it holds
    // what `parse_object` reads from the text.
    struct SnapshotAck {
        std::string_view match_id;
        std::int64_t schema = 0;
        std::int64_t server_tick = 0;
        std::string_view state_hash;
    };
    static std::optional<SnapshotAck> read_snapshot_ack(std::string_view text);
    // The snapshot a delta describes: a copy of `base` with every key of
    // `changed` set and every key of `removed` erased; nullopt when an
    // element of `removed` is not text.
    static std::optional<Json> apply_delta(const Json& base, const Json& changed, const Json& removed);
};

}  // namespace qv
