#pragma once
// The replayable record of a rival-challenge match played on the device: the
// configuration, the perspective player's accepted commands with their
// ticks, the duration, the result and two hashes (of the command stream and
// of the final state). Artifacts travel and rest as JSON text; every reader
// keeps only the normalized form that `validate` answers.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/clock.hpp"
#include "core/json_text.hpp"
#include "sim/match.hpp"

namespace qv {

class RivalReplayArtifact {
public:
    static constexpr std::int64_t SCHEMA = 1;
    static constexpr std::size_t MAX_COMMANDS = 20000;
    static constexpr std::int64_t MAX_COMMANDS_PER_TICK = 24;
    static constexpr std::size_t MAX_SERIALIZED_BYTES = 512 * 1024;
    static constexpr std::size_t MAX_ID_CHARS = 96;
    static constexpr std::size_t HASH_CHARS = 64;
    static constexpr std::string_view REPLAY_ID_PREFIX = "rival_replay_";
    static constexpr std::array<std::string_view, 7> REQUIRED_CONFIG_KEYS = {
        "player_count", "rng_seed", "tick_rate", "max_ticks", "race_assignments", "team_assignments", "bot_slots"};

    // {"valid": true, "artifact"} or {"valid": false, "error"} for a finished
    // match: `sim` the finished simulation, `command_stream` the host's
    // command records, `perspective_player_id` the host's human player.
    static Json capture(const SimMatch* sim, const Json& command_stream, std::int64_t perspective_player_id,
                        const std::string& challenge_id, const Clock& clock = SystemClock::instance());
    // {"valid": true, "artifact": normalized} or {"valid": false, "error"}.
    static Json validate(const Json& raw_artifact, const std::string& expected_challenge_id = "");

    // {"tick", "command"} with the command read and written back; nullopt
    // for an element that is not an object or has no command object.
    static std::optional<Json> normalize_record(const Json& element);
    // Leading and trailing whitespace and control characters removed.
    static std::string trim(std::string_view text);
    // Unicode code points in a UTF-8 text.
    static std::size_t char_count(std::string_view text);
};

}  // namespace qv
