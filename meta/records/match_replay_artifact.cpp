/*
 * Turns a finished server match, or JSON from elsewhere, into one checked and normalised replay
 * artifact, or an error code. `build` gathers the match data and hands it to `validate`, and
 * `from_json` parses text and does the same, so both paths meet the same bounds. Stream entries go
 * through `normalize_entry` in `build` and again in `validate`, and the stream hash is taken over
 * that normalised form, so normalising twice must change nothing. The last two functions estimate
 * sizes in the plain JSON form that `validate` measures, and no state is kept between calls.
 */
#include "meta/records/match_replay_artifact.hpp"

#include <string>

#include "core/dict.hpp"
#include "core/digest.hpp"
#include "core/plain_text.hpp"
#include "sim/commands.hpp"

namespace qv {
namespace {

// Upper-case digits are refused because verification compares hash texts character by character:
// "AB..." and "ab..." would count as a divergence.
bool lower_hex_64(const std::string& text) {
    if (text.size() != 64) return false;
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

}  // namespace

Json MatchReplayArtifact::_fail(std::string_view error) { return {{"valid", false}, {"error", error}}; }

std::string MatchReplayArtifact::account_id_hash(std::string_view account_id) { return Digest::sha256_hex(account_id); }

// Nullopt is kept for entries without a usable command. A missing tick or sequence is no failure
// here: it becomes -1 or 0, values that `validate` then refuses with its own error code.
std::optional<Json> MatchReplayArtifact::normalize_entry(const Json& entry,
                                                         const std::map<std::string, std::int64_t>& slots) {
    if (!entry.is_object()) return std::nullopt;
    const Json* command_dict = Dict::find(entry, "command");
    if (command_dict == nullptr || !command_dict->is_object()) return std::nullopt;
    // A command without its four keys cannot be replayed: the same as a
    // command that is not a dictionary.
    const std::optional<SimCommand> command = SimCommand::try_from_dict(*command_dict);
    if (!command) return std::nullopt;

    const std::string hash = PlainText::trimmed(Dict::get_string(entry, "account_id_hash"));
    // Three sources in falling order of authority: the slot the caller maps to the account hash,
    // the slot written in the entry, the command's own player id. `build` passes the map, so an
    // entry claiming slot 3 for an account mapped to slot 1 comes out as slot 1. `validate` passes
    // an empty map, so the slot already written stands.
    std::int64_t slot = -1;
    if (const auto it = slots.find(hash); it != slots.end()) {
        slot = it->second;
    } else if (Dict::has(entry, "slot")) {
        slot = Dict::get_int(entry, "slot", -1);
    } else {
        slot = command->player_id;
    }
    // Both "tick" and "server_tick" are read, "tick" first. The output carries just "tick", so a
    // second pass reads back the same number.
    std::int64_t tick = -1;
    if (Dict::has(entry, "tick")) {
        tick = Dict::get_int(entry, "tick", -1);
    } else if (Dict::has(entry, "server_tick")) {
        tick = Dict::get_int(entry, "server_tick", -1);
    }
    // The entry is rebuilt from these five keys, with the command written back from its parsed
    // form. Extra keys in the raw entry are dropped and so cannot alter the stream hash.
    return Json{{"tick", tick},
                {"slot", slot},
                {"account_id_hash", hash},
                {"sequence", Dict::get_int(entry, "sequence", 0)},
                {"command", command->to_dict()}};
}

// Bad entries are left out and reported through `skipped`; the good ones keep their order. `build`
// carries on with the rest, while `validate` refuses the stream. Input that is not an array gives
// an empty array with `skipped` false, so callers that care about the type must check it first.
Json MatchReplayArtifact::_normalize_stream(const Json& raw_stream, const std::map<std::string, std::int64_t>& slots,
                                            bool& skipped) {
    Json out = Json::array();
    skipped = false;
    if (!raw_stream.is_array()) return out;
    for (const Json& entry : raw_stream) {
        std::optional<Json> normalized = normalize_entry(entry, slots);
        if (!normalized) {
            skipped = true;
            continue;
        }
        out.push_back(std::move(*normalized));
    }
    return out;
}

Json MatchReplayArtifact::build(const Capture& capture, std::string_view service_revision) {
    if (capture.sim == nullptr) return _fail("replay_runtime_missing");
    const MatchState& state = capture.sim->state;
    // Both the runtime's status and the simulation must say the match is done, since the final
    // hash and the result are read from the state below.
    if (capture.status != "completed" || !state.over) return _fail("replay_match_incomplete");

    // Keyed by hash because stream entries carry the account's hash, not its id.
    std::map<std::string, std::int64_t> slots;
    for (const auto& [account_id, slot] : capture.account_slots) {
        slots[account_id_hash(account_id)] = slot;
    }
    bool skipped = false;
    const Json stream = _normalize_stream(capture.command_stream != nullptr ? *capture.command_stream : Json::array(),
                                          slots, skipped);
    // The digest must cover the normalised stream, not the captured one: `validate` normalises
    // again, recomputes it and refuses a difference.
    Json artifact = {
        {"schema", SCHEMA},
        {"match_id", capture.match_id},
        {"mode_id", capture.mode_id},
        {"map_variant_id", capture.map_variant_id},
        {"config", state.config.to_dict()},
        {"duration_ticks", state.tick},
        {"command_stream", stream},
        {"command_stream_hash", Digest::plain_digest(stream)},
        {"interventions", capture.interventions != nullptr ? *capture.interventions : Json::array()},
        {"final_state_hash", capture.final_state_hash.empty() ? state.state_hash() : capture.final_state_hash},
        {"result", {{"winner_slot", state.winner}, {"winner_team", state.winner_team}}},
        {"service_revision", std::string(service_revision)},
        {"host_revision", capture.host_revision},
    };
    // With no hashes the key is left out altogether; `validate` accepts its absence, and
    // verification then compares the final state alone.
    if (capture.tick_hashes != nullptr && capture.tick_hashes->is_array() && !capture.tick_hashes->empty()) {
        artifact["tick_hashes"] = *capture.tick_hashes;
    }
    // Validating its own output means a match beyond a bound, such as 20001 commands, yields an
    // error here rather than an artifact that a later reader would refuse.
    return validate(artifact);
}

// Checks run from cheap to costly and the first failure decides the error code. The result is
// assembled from the checked values, so callers must go on with the returned "artifact" and not
// with `raw`.
Json MatchReplayArtifact::validate(const Json& raw) {
    if (!Dict::depth_within(raw, MAX_NESTING_DEPTH)) return _fail("replay_payload_invalid");
    if (Dict::get_int(raw, "schema", 0) != SCHEMA) return _fail("replay_schema_invalid");
    const std::string match_id = PlainText::trimmed(Dict::get_string(raw, "match_id"));
    if (match_id.empty() || PlainText::char_count(match_id) > MAX_MATCH_ID_CHARS) return _fail("replay_match_id_invalid");
    const std::string mode_id = PlainText::trimmed(Dict::get_string(raw, "mode_id"));
    const std::string map_variant_id = PlainText::trimmed(Dict::get_string(raw, "map_variant_id"));
    if (mode_id.empty() || PlainText::char_count(mode_id) > MAX_MODE_ID_CHARS || map_variant_id.empty() ||
        PlainText::char_count(map_variant_id) > MAX_MAP_VARIANT_CHARS) {
        return _fail("replay_mode_invalid");
    }
    const Json* config = Dict::find(raw, "config");
    if (config == nullptr || !config->is_object()) return _fail("replay_config_missing");
    // Only the presence of these keys is checked; whether the configuration can be rebuilt shows
    // in `verify_replay`.
    for (const std::string_view key : REQUIRED_CONFIG_KEYS) {
        if (!Dict::has(*config, key)) return _fail("replay_config_invalid");
    }
    const std::int64_t player_count = Dict::get_int(*config, "player_count", 0);
    const std::int64_t duration = Dict::get_int(raw, "duration_ticks", -1);
    // A missing duration reads as -1 and fails. "max_ticks" is optional, but when it holds an
    // integer it caps the duration: with 6000, a duration of 6000 passes and 6001 does not.
    bool duration_ok = duration >= 0;
    if (const Json* max_ticks = Dict::find(*config, "max_ticks")) {
        if (const auto limit = Dict::to_int64(*max_ticks)) duration_ok = duration_ok && duration <= *limit;
    }
    if (player_count < 2 || player_count > MatchConfig::MAX_PLAYERS || !duration_ok) {
        return _fail("replay_bounds_invalid");
    }

    const Json* raw_stream = Dict::find(raw, "command_stream");
    // The size is bounded before normalising, which copies each entry.
    if (raw_stream == nullptr || !raw_stream->is_array() || std::int64_t(raw_stream->size()) > MAX_COMMANDS) {
        return _fail("replay_stream_invalid");
    }
    bool skipped = false;
    Json stream = _normalize_stream(*raw_stream, {}, skipped);
    // Dropping the entry instead would change the stream, so a malformed command refuses the whole
    // artifact.
    if (skipped) return _fail("replay_command_malformed");
    std::int64_t previous_tick = 0;
    std::int64_t same_tick_run = 0;
    for (const Json& entry : stream) {
        const std::int64_t tick = entry["tick"].get<std::int64_t>();
        const std::int64_t slot = entry["slot"].get<std::int64_t>();
        // Ticks may repeat but not go back, because the replay walks the stream with a cursor that
        // moves only forward and would pass over a late entry. A tick equal to the duration is
        // still accepted.
        if (tick < 0 || tick > duration || tick < previous_tick || slot < 0 || slot >= player_count ||
            entry["account_id_hash"].get_ref<const std::string&>().size() != 64 ||
            entry["sequence"].get<std::int64_t>() < 1) {
            return _fail("replay_command_authority_invalid");
        }
        // Counts neighbouring entries of one tick, over all slots together; the tick order checked
        // above makes that the tick's full count. Ticks 0, 0, 5 give runs 1, 2, 1. The test for a
        // run above 0 keeps the first entry at tick 0 from being taken for a repeat of the initial
        // `previous_tick`. The 24th command of a tick passes, the 25th is refused.
        same_tick_run = (tick == previous_tick && same_tick_run > 0) ? same_tick_run + 1 : 1;
        previous_tick = tick;
        if (same_tick_run > MAX_COMMANDS_PER_TICK) return _fail("replay_command_rate_exceeded");
    }

    Json interventions = Json::array();
    if (const Json* raw_interventions = Dict::find(raw, "interventions")) {
        // No more records than players are accepted. Records may share a tick, so two players can
        // forfeit at once, but they must stand in tick order for the replay's cursor.
        if (!raw_interventions->is_array() || std::int64_t(raw_interventions->size()) > player_count) {
            return _fail("replay_interventions_invalid");
        }
        std::int64_t previous = 0;
        for (const Json& record : *raw_interventions) {
            if (!record.is_object()) return _fail("replay_interventions_invalid");
            const std::int64_t tick = Dict::get_int(record, "tick", -1);
            const std::string reason = Dict::get_string(record, "reason");
            if (tick < 0 || tick > duration || tick < previous || PlainText::char_count(reason) > MAX_REASON_CHARS) {
                return _fail("replay_interventions_invalid");
            }
            previous = tick;
            // The key that is present decides the kind of record, and "eliminated_slot" wins when
            // both are. Only the chosen pair is written out, since `verify_replay` tells the kinds
            // apart by the same key.
            const bool elimination = Dict::has(record, "eliminated_slot");
            const std::string_view slot_key = elimination ? "eliminated_slot" : "winner_slot";
            const std::string_view team_key = elimination ? "eliminated_team" : "winner_team";
            const std::int64_t slot = Dict::get_int(record, slot_key, -1);
            const std::int64_t team = Dict::get_int(record, team_key, -1);
            if (slot < 0 || slot >= player_count || team < 0) return _fail("replay_interventions_invalid");
            interventions.push_back({{"tick", tick}, {slot_key, slot}, {team_key, team}, {"reason", reason}});
        }
    }

    const std::string stream_hash = Digest::plain_digest(stream);
    const Json* given_hash = Dict::find(raw, "command_stream_hash");
    // The type is tested before the read because `get` throws on a value of another type.
    if (given_hash == nullptr || !given_hash->is_string() || given_hash->get<std::string>() != stream_hash) {
        return _fail("replay_stream_hash_mismatch");
    }
    const Json* final_hash = Dict::find(raw, "final_state_hash");
    // Only the length is checked here; whether the hash is right shows when the match is simulated
    // again.
    if (final_hash == nullptr || !final_hash->is_string() || final_hash->get_ref<const std::string&>().size() != 64) {
        return _fail("replay_final_hash_invalid");
    }

    // Optional, so that an absent list stays absent in the output and an empty one stays an empty
    // list.
    std::optional<Json> tick_hashes;
    if (const Json* raw_hashes = Dict::find(raw, "tick_hashes")) {
        if (!raw_hashes->is_array() || std::int64_t(raw_hashes->size()) > MAX_TICK_HASHES) {
            return _fail("replay_tick_hashes_invalid");
        }
        tick_hashes = Json::array();
        std::int64_t previous = 0;
        for (const Json& entry : *raw_hashes) {
            if (!entry.is_object()) return _fail("replay_tick_hashes_invalid");
            const std::int64_t tick = Dict::get_int(entry, "tick", 0);
            const std::string hash = Dict::get_string(entry, "hash");
            // Ticks start at 1 and strictly rise because the replay compares hashes after a step
            // and moves its cursor on a match. With 100 listed twice, the cursor would wait at the
            // second 100 and the later hashes would go unchecked.
            if (tick < 1 || tick > duration || tick <= previous || !lower_hex_64(hash)) {
                return _fail("replay_tick_hashes_invalid");
            }
            previous = tick;
            tick_hashes->push_back({{"tick", tick}, {"hash", hash}});
        }
    }

    std::optional<Json> anomalies;
    if (const Json* raw_anomalies = Dict::find(raw, "capture_anomalies")) {
        if (!raw_anomalies->is_array() || std::int64_t(raw_anomalies->size()) > MAX_CAPTURE_ANOMALIES) {
            return _fail("replay_capture_anomalies_invalid");
        }
        anomalies = Json::array();
        for (const Json& entry : *raw_anomalies) {
            if (!entry.is_object()) return _fail("replay_capture_anomalies_invalid");
            const std::int64_t tick = Dict::get_int(entry, "tick", -1);
            const std::string kind = Dict::get_string(entry, "kind");
            const std::string detail = Dict::get_string(entry, "detail");
            // Rows need not be in tick order. An id that is absent reads as -1 and passes, as does
            // a written -1; lower values are refused.
            if (tick < 0 || tick > duration || kind.empty() || PlainText::char_count(kind) > MAX_ANOMALY_KIND_CHARS ||
                PlainText::char_count(detail) > MAX_ANOMALY_DETAIL_CHARS || Dict::get_int(entry, "unit_id", -1) < -1 ||
                Dict::get_int(entry, "player_id", -1) < -1) {
                return _fail("replay_capture_anomalies_invalid");
            }
            Json row = {{"tick", tick}, {"kind", kind}, {"detail", detail}};
            // The ids are copied just when given, so a row without them does not gain a -1.
            for (const std::string_view key : {"unit_id", "player_id"}) {
                if (Dict::has(entry, key)) row[key] = Dict::get_int(entry, key, -1);
            }
            anomalies->push_back(std::move(row));
        }
    }

    const Json* result = Dict::find(raw, "result");
    if (result == nullptr || !result->is_object()) return _fail("replay_result_invalid");
    // The default of -2 makes a missing winner slot fail, since -1 is a valid value that stands
    // for no winner and must come with team -1.
    const std::int64_t winner_slot = Dict::get_int(*result, "winner_slot", -2);
    const std::int64_t winner_team = Dict::get_int(*result, "winner_team", -1);
    if (winner_slot < -1 || winner_slot >= player_count || (winner_slot == -1 && winner_team != -1)) {
        return _fail("replay_result_invalid");
    }

    // Unknown top-level keys end here, while the configuration is copied whole. Overlong revisions
    // are cut rather than refused, unlike the ids above.
    Json artifact = {
        {"schema", SCHEMA},
        {"match_id", match_id},
        {"mode_id", mode_id},
        {"map_variant_id", map_variant_id},
        {"config", *config},
        {"duration_ticks", duration},
        {"command_stream", std::move(stream)},
        {"command_stream_hash", stream_hash},
        {"interventions", std::move(interventions)},
        {"final_state_hash", final_hash->get<std::string>()},
        {"result", {{"winner_slot", winner_slot}, {"winner_team", winner_team}}},
        {"service_revision", PlainText::cut_chars(Dict::get_string(raw, "service_revision"), MAX_REVISION_CHARS)},
        {"host_revision", PlainText::cut_chars(Dict::get_string(raw, "host_revision"), MAX_REVISION_CHARS)},
    };
    if (tick_hashes) artifact["tick_hashes"] = std::move(*tick_hashes);
    if (anomalies) artifact["capture_anomalies"] = std::move(*anomalies);
    // Measured on the normalised artifact, so dropped keys and cut revisions do not count. Exactly
    // 524288 bytes still pass.
    if (std::int64_t(JsonText::plain(artifact).size()) > MAX_SERIALIZED_BYTES) return _fail("replay_payload_invalid");
    return {{"valid", true}, {"artifact", std::move(artifact)}};
}

std::string MatchReplayArtifact::to_json(const Json& artifact) { return JsonText::canonical(artifact); }

// Unparsable text and JSON that is not an object share one error; what parses gets the full
// validation.
Json MatchReplayArtifact::from_json(std::string_view text) {
    const std::optional<Json> parsed = JsonText::parse(text);
    if (!parsed || !parsed->is_object()) return _fail("replay_json_invalid");
    return validate(*parsed);
}

// The extra byte is the comma. Two entries of 120 bytes count as 242 while the text holds 241, as
// the last one has no comma, so the sum errs on the high side.
std::int64_t MatchReplayArtifact::stream_entry_bytes(const Json& normalized_entry) {
    return static_cast<std::int64_t>(JsonText::plain(normalized_entry).size()) + 1;
}

std::int64_t MatchReplayArtifact::reserved_bytes(const Json& config_dict, std::string_view match_id,
                                                 std::string_view mode_id, std::string_view map_variant_id) {
    // Every figure at its widest: 16 digits covers any tick, slot, team or id.
    constexpr std::int64_t WIDE = 9'000'000'000'000'000;
    const std::string hash(64, 'f');
    // A missing player count falls back to the maximum, which reserves more rather than less.
    const std::int64_t player_count = Dict::get_int(config_dict, "player_count", MatchConfig::MAX_PLAYERS);
    const std::int64_t max_ticks = Dict::get_int(config_dict, "max_ticks", 0);
    Json interventions = Json::array();
    // One record per player, the most `validate` accepts, using the elimination keys because their
    // names are longer than the winner ones.
    for (std::int64_t i = 0; i < player_count; ++i) {
        interventions.push_back({{"tick", WIDE},
                                 {"eliminated_slot", WIDE},
                                 {"eliminated_team", WIDE},
                                 {"reason", std::string(MAX_REASON_CHARS, 'x')}});
    }
    Json tick_hashes = Json::array();
    // Reckons with one hash per 100 ticks and one more: 6000 ticks reserve 61, 500000 would need
    // 5001 and are capped at 4096. Without a positive "max_ticks" nothing is reserved for hashes.
    const std::int64_t hash_count = std::min<std::int64_t>(MAX_TICK_HASHES, max_ticks > 0 ? max_ticks / 100 + 1 : 0);
    for (std::int64_t i = 0; i < hash_count; ++i) tick_hashes.push_back({{"tick", WIDE}, {"hash", hash}});
    Json anomalies = Json::array();
    for (std::int64_t i = 0; i < MAX_CAPTURE_ANOMALIES; ++i) {
        anomalies.push_back({{"tick", WIDE},
                             {"kind", std::string(MAX_ANOMALY_KIND_CHARS, 'x')},
                             {"detail", std::string(MAX_ANOMALY_DETAIL_CHARS, 'x')},
                             {"unit_id", WIDE},
                             {"player_id", WIDE}});
    }
    const Json skeleton = {
        {"schema", SCHEMA},
        {"match_id", std::string(match_id)},
        {"mode_id", std::string(mode_id)},
        {"map_variant_id", std::string(map_variant_id)},
        {"config", config_dict},
        {"duration_ticks", WIDE},
        {"command_stream", Json::array()},
        {"command_stream_hash", hash},
        {"interventions", interventions},
        {"final_state_hash", hash},
        {"result", {{"winner_slot", WIDE}, {"winner_team", WIDE}}},
        {"service_revision", std::string(MAX_REVISION_CHARS, 'x')},
        {"host_revision", std::string(MAX_REVISION_CHARS, 'x')},
        {"tick_hashes", tick_hashes},
        {"capture_anomalies", anomalies},
    };
    // Must use the same plain form as the size check in `validate` and as `stream_entry_bytes`, or
    // the sums would not be comparable.
    return static_cast<std::int64_t>(JsonText::plain(skeleton).size());
}

}  // namespace qv
