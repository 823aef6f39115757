/*
 * Builds replay artifacts as JSON dictionaries and checks them. `capture` assembles one from a
 * finished match and passes it to `validate`, so a fresh artifact goes through the same checks as
 * one read back. `validate` rebuilds each command through `normalize_record`, tests bounds, order
 * and hashes, and answers the first failing check's code or a newly built dictionary. No state is
 * kept between calls, and failed checks come back as values.
 */
#include "meta/records/rival_replay_artifact.hpp"

#include "core/dict.hpp"
#include "core/digest.hpp"
#include "core/secure_random.hpp"
#include "core/utf8.hpp"

namespace qv {

namespace {

Json failure(std::string_view code) { return Json{{"valid", false}, {"error", std::string(code)}}; }

// Whitespace or a control character (C0, DEL, C1).
bool trimmable(unsigned char c) { return c <= 0x20 || c == 0x7f; }

// A missing key and a null both read as empty text, so one emptiness test covers both. Other kinds
// are rendered as text rather than refused.
std::string text_of(const Json& dict, std::string_view key) {
    const Json* value = Dict::find(dict, key);
    if (value == nullptr || value->is_null()) return {};
    if (value->is_string()) return value->get<std::string>();
    return JsonText::plain(*value);
}

}  // namespace

// The second loop stops at `begin`, so a text of trimmable bytes alone gives an empty string,
// which `validate` refuses as an id.
std::string RivalReplayArtifact::trim(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && trimmable(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && trimmable(static_cast<unsigned char>(text[end - 1]))) --end;
    return std::string(text.substr(begin, end - begin));
}

std::size_t RivalReplayArtifact::char_count(std::string_view text) {
    std::size_t count = 0;
    Utf8::for_each_code_point(text, [&](std::uint32_t) { ++count; });
    return count;
}

// A missing tick becomes -1, which passes here and is refused by the tick check in `validate`.
std::optional<Json> RivalReplayArtifact::normalize_record(const Json& element) {
    if (!element.is_object()) return std::nullopt;
    const Json* command = Dict::find(element, "command");
    if (command == nullptr || !command->is_object()) return std::nullopt;
    const std::optional<SimCommand> read = SimCommand::try_from_dict(*command);
    if (!read) return std::nullopt;
    return Json{{"tick", Dict::get_int(element, "tick", -1)}, {"command", read->to_dict()}};
}

Json RivalReplayArtifact::capture(const SimMatch* sim, const Json& command_stream,
                                  std::int64_t perspective_player_id, const std::string& challenge_id,
                                  const Clock& clock) {
    if (sim == nullptr || sim->state.config.player_count <= 0) return failure("replay_host_missing");
    const MatchState& state = sim->state;
    if (!state.over) return failure("replay_match_incomplete");
    Json stream = Json::array();
    if (command_stream.is_array()) {
        for (const Json& element : command_stream) {
            // Elements that cannot be normalized are dropped here, while `validate` refuses the
            // whole artifact for one.
            if (std::optional<Json> record = normalize_record(element)) stream.push_back(std::move(*record));
        }
    }
    std::string result = "loss";
    // Tested first, so a negative perspective id cannot equal a negative winner and count as a
    // win.
    if (state.winner < 0) {
        result = "draw";
    } else if (state.winner == perspective_player_id) {
        result = "win";
    }
    // The hash covers the normalized stream. `validate` normalizes and hashes it again, so a
    // command must come through a second read and write unchanged.
    const Json artifact{{"schema", SCHEMA},
                        {"replay_id", std::string(REPLAY_ID_PREFIX) + SecureRandom::hex(12)},
                        {"challenge_id", challenge_id},
                        {"config", state.config.to_dict()},
                        {"perspective_player_id", perspective_player_id},
                        {"duration_ticks", state.tick},
                        {"command_stream", stream},
                        {"command_stream_hash", Digest::plain_digest(stream)},
                        {"final_state_hash", state.state_hash()},
                        {"result", result},
                        {"created_at_unix", clock.unix_seconds()}};
    // The id is compared untrimmed with its trimmed copy, so surrounding whitespace in
    // `challenge_id` fails as a mismatch.
    return validate(artifact, challenge_id);
}

Json RivalReplayArtifact::validate(const Json& raw, const std::string& expected_challenge_id) {
    if (!raw.is_object() || Dict::get_int(raw, "schema", 0) != SCHEMA) return failure("replay_schema_invalid");
    const std::string challenge_id = trim(text_of(raw, "challenge_id"));
    // An empty expected id skips the comparison, but the artifact's own id must still be present.
    if (challenge_id.empty() || char_count(challenge_id) > MAX_ID_CHARS ||
        (!expected_challenge_id.empty() && challenge_id != expected_challenge_id)) {
        return failure("replay_challenge_mismatch");
    }
    const Json* config = Dict::find(raw, "config");
    if (config == nullptr || !config->is_object()) return failure("replay_config_missing");
    for (std::string_view key : REQUIRED_CONFIG_KEYS) {
        if (!Dict::has(*config, key)) return failure("replay_config_invalid");
    }
    const std::int64_t player_count = Dict::get_int(*config, "player_count", 0);
    const std::int64_t perspective = Dict::get_int(raw, "perspective_player_id", -1);
    const std::int64_t duration = Dict::get_int(raw, "duration_ticks", -1);
    // The defaults for missing figures fall outside the bounds, so absence fails too. With 4
    // players the perspective may be 0 to 3; a duration equal to `max_ticks` passes.
    if (player_count < 2 || player_count > 12 || perspective < 0 || perspective >= player_count || duration <= 0 ||
        duration > Dict::get_int(*config, "max_ticks", 0)) {
        return failure("replay_bounds_invalid");
    }
    const Json* raw_stream = Dict::find(raw, "command_stream");
    if (raw_stream == nullptr || !raw_stream->is_array() || raw_stream->size() > MAX_COMMANDS) {
        return failure("replay_stream_invalid");
    }
    Json stream = Json::array();
    for (const Json& element : *raw_stream) {
        std::optional<Json> record = normalize_record(element);
        if (!record) return failure("replay_command_malformed");
        stream.push_back(std::move(*record));
    }
    // -1 is below any accepted tick, so the first record always starts a new count.
    std::int64_t previous_tick = -1;
    std::int64_t at_tick = 0;
    for (const Json& record : stream) {
        const std::int64_t tick = record["tick"].get<std::int64_t>();
        const std::int64_t player = Dict::get_int(record["command"], "player_id", -1);
        // A duration of 100 accepts ticks 0 to 99. Ticks may repeat but not fall, which keeps
        // equal ticks adjacent and lets one counter serve the rate limit.
        if (tick < 0 || tick >= duration || tick < previous_tick || player != perspective) {
            return failure("replay_command_authority_invalid");
        }
        if (tick == previous_tick) {
            ++at_tick;
        } else {
            previous_tick = tick;
            at_tick = 1;
        }
        // The 24th command on tick 7 passes and a 25th fails; a first command on tick 8 sets the
        // count back to 1.
        if (at_tick > MAX_COMMANDS_PER_TICK) return failure("replay_command_rate_exceeded");
    }
    const std::string stream_hash = Digest::plain_digest(stream);
    if (text_of(raw, "command_stream_hash") != stream_hash) return failure("replay_stream_hash_mismatch");
    const std::string final_hash = text_of(raw, "final_state_hash");
    if (char_count(final_hash) != HASH_CHARS) return failure("replay_final_hash_invalid");
    // The pointer tells an absent result, stored as "incomplete", from a null one, stored as empty
    // text.
    const Json* result = Dict::find(raw, "result");
    // Top-level keys not listed here are dropped, while `config` is carried over whole.
    const Json normalized{{"schema", SCHEMA},
                          {"replay_id", trim(text_of(raw, "replay_id"))},
                          {"challenge_id", challenge_id},
                          {"config", *config},
                          {"perspective_player_id", perspective},
                          {"duration_ticks", duration},
                          {"command_stream", stream},
                          {"command_stream_hash", stream_hash},
                          {"final_state_hash", final_hash},
                          {"result", result == nullptr ? std::string("incomplete") : text_of(raw, "result")},
                          {"created_at_unix", std::max<std::int64_t>(0, Dict::get_int(raw, "created_at_unix", 0))}};
    const std::string replay_id = normalized["replay_id"].get<std::string>();
    // The size is measured on the normalized form, so dropped keys do not count towards it.
    if (replay_id.empty() || char_count(replay_id) > MAX_ID_CHARS ||
        JsonText::plain(normalized).size() > MAX_SERIALIZED_BYTES) {
        return failure("replay_payload_invalid");
    }
    return Json{{"valid", true}, {"artifact", normalized}};
}

}  // namespace qv
