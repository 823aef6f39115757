#pragma once
// The replayable record of one match played on the authoritative server:
// configuration, the human players' accepted commands in normalised form,
// the server's interventions, periodic tick hashes, the final state hash, the
// result and the software revisions. One validator checks and normalises an
// artifact from any source (runtime, file, tool), so everything downstream
// sees one bounded shape; verification re-simulates the match.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "core/json_text.hpp"
#include "sim/match.hpp"

namespace qv {

class MatchReplayArtifact {
public:
    static constexpr std::int64_t SCHEMA = 1;
    static constexpr std::int64_t MAX_COMMANDS = 20000;
    static constexpr std::int64_t MAX_COMMANDS_PER_TICK = 24;
    static constexpr std::int64_t MAX_SERIALIZED_BYTES = 512 * 1024;
    static constexpr std::int64_t MAX_TICK_HASHES = 4096;
    static constexpr std::int64_t MAX_CAPTURE_ANOMALIES = 50;
    static constexpr std::array<std::string_view, 4> REQUIRED_CONFIG_KEYS = {"player_count", "rng_seed", "map_id",
                                                                             "ruleset_id"};
    // Lists and dictionaries nest at most this deep in an artifact (its own
    // shape needs six levels); deeper documents are refused before anything
    // is copied or written, which would recurse once per level.
    static constexpr std::size_t MAX_NESTING_DEPTH = 32;
    // The deepest command dictionary the runtime takes in: a stream entry
    // holds it three levels down.
    static constexpr std::size_t MAX_COMMAND_NESTING_DEPTH = 16;
    static constexpr std::size_t MAX_MATCH_ID_CHARS = 96;
    static constexpr std::size_t MAX_MODE_ID_CHARS = 64;
    static constexpr std::size_t MAX_MAP_VARIANT_CHARS = 128;
    static constexpr std::size_t MAX_REVISION_CHARS = 96;
    static constexpr std::size_t MAX_REASON_CHARS = 64;
    static constexpr std::size_t MAX_ANOMALY_KIND_CHARS = 64;
    static constexpr std::size_t MAX_ANOMALY_DETAIL_CHARS = 256;

    // What `build` reads of a finished server match (the match runtime fills it).
    struct Capture {
        const SimMatch* sim = nullptr;
        std::string status;
        // Account id to player slot, one per human player.
        std::map<std::string, std::int64_t> account_slots;
        std::string match_id;
        std::string mode_id;
        std::string map_variant_id;
        const Json* command_stream = nullptr;
        const Json* interventions = nullptr;
        const Json* tick_hashes = nullptr;
        std::string host_revision;
        // The state's hash as it stands, when the caller has just taken it;
        // empty: taken here.
        std::string final_state_hash;
    };

    // {"valid": true, "artifact"} or {"valid": false, "error"}.
    static Json build(const Capture& capture, std::string_view service_revision);
    static Json validate(const Json& raw_artifact);
    // The canonical JSON text: what the game server uploads and the league stores.
    static std::string to_json(const Json& artifact);
    static Json from_json(std::string_view text);
    // Re-simulates the match; the verification result.
    static Json verify_replay(const Json& artifact);

    // ---- bounds the match runtime applies when it takes a command in ----
    // Bytes of the plain JSON text of one normalised stream entry, with its
    // separating comma.
    static std::int64_t stream_entry_bytes(const Json& normalized_entry);
    // The most bytes everything but the command stream can take in an
    // artifact of this configuration (interventions, tick hashes, anomalies,
    // revisions and hashes at their longest).
    static std::int64_t reserved_bytes(const Json& config_dict, std::string_view match_id, std::string_view mode_id,
                                       std::string_view map_variant_id);

    // Lower-case hexadecimal SHA-256 of an account id.
    static std::string account_id_hash(std::string_view account_id);
    // One stream entry in normalised form; nullopt when the entry or its
    // command is not a dictionary.
    static std::optional<Json> normalize_entry(const Json& entry, const std::map<std::string, std::int64_t>& slots);

private:
    static Json _normalize_stream(const Json& raw_stream, const std::map<std::string, std::int64_t>& slots,
                                  bool& skipped);
    static Json _fail(std::string_view error);
};

}  // namespace qv
