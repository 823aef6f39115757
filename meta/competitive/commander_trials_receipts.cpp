// Trial receipts: building one from the local host, the duel score, command
// streams, state digests, the re-simulation and the verification.
#include <algorithm>

#include "core/dict.hpp"
#include "core/digest.hpp"
#include "core/secure_random.hpp"
#include "meta/competitive/commander_trials.hpp"
#include "net/hosts/local_match_host.hpp"
#include "sim/ai/bot_policy.hpp"
#include "sim/balance.hpp"
#include "sim/match.hpp"
#include "sim/match_runner.hpp"

namespace qv {

namespace {

Json rejected(std::string_view reason) { return {{"accepted", false}, {"reason", std::string(reason)}}; }
Json not_completed(std::string_view reason) { return {{"completed", false}, {"reason", std::string(reason)}}; }

// A whole-number member: `absent` when missing, nullopt when present but not
// a number a 64-bit integer holds (a text, NaN, 1e300).
std::optional<std::int64_t> whole_member(const Json& dict, std::string_view key, std::int64_t absent) {
    // Keeps a missing member apart from a malformed one, so callers can give the first a default
    // and refuse the second.
    const Json* v = Dict::find(dict, key);
    if (v == nullptr) return absent;
    return Dict::to_int64(*v);
}

// The test for a finished match comes first, so the winner is not consulted while a match still
// runs. A winner of -1 means a draw.
std::string result_of(const MatchState& state, std::int64_t player_id) {
    if (!state.over) return "incomplete";
    if (state.winner == player_id) return "win";
    if (state.winner == -1) return "draw";
    return "loss";
}

}  // namespace

// Adds up whole-number parts, each held to its own range. Take a win at tick 3000 of a 12000
// limit, with the own base at full health, the single enemy base at 0 and 300 army health: 10000 +
// 900 + 800 + 500 + 150 = 12350. verify_receipt compares this total exactly, so a change to a
// formula makes stored receipts fail.
Json CommanderTrials::score_duel_state(const MatchState* state, std::int64_t human_player_id) {
    if (state == nullptr) return {{"total", 0}};
    constexpr std::int64_t G = Balance::GARAGE_HP;
    const bool won = state->over && state->winner == human_player_id;
    // Without a win the most a player can reach is 2000 + 800 + 500 + 250 = 3550, so a win
    // outranks a draw, a loss or an unfinished match whatever the bonuses.
    const std::int64_t result_base = won ? 10000 : 2000;
    std::int64_t time_bonus = 0;
    if (won) {
        // The limit is capped at what a replay may run, and the lower bound of 1 keeps the
        // division below from dividing by zero. A win at a quarter of the limit gives 1200 - 300 =
        // 900.
        const std::int64_t limit = std::max<std::int64_t>(1, std::min<std::int64_t>(state->config.max_ticks, MAX_REPLAY_TICKS));
        time_bonus = std::clamp<std::int64_t>(1200 - (state->tick * 1200) / limit, 0, 1200);
    }
    std::int64_t garage_bonus = 0;
    std::int64_t damage = 0;
    bool own_found = false;
    for (const BaseState& base : state->bases) {
        const std::int64_t hp = std::max<std::int64_t>(0, base.hp);
        // The first base of the player sets the garage bonus. A further base of the player falls
        // through both branches and counts neither as a bonus nor as damage.
        if (base.player_id == human_player_id && !own_found) {
            own_found = true;
            garage_bonus = std::clamp<std::int64_t>((hp * 800) / G, 0, 800);
        } else if (base.player_id != human_player_id) {
            damage += std::max<std::int64_t>(0, G - hp);
        }
    }
    // One base is taken to be the player's and the rest enemies, with at least 1 so the division
    // holds. With two enemy bases and one of them destroyed, the bonus is 500 / 2 = 250.
    const std::int64_t enemies = std::max<std::int64_t>(1, static_cast<std::int64_t>(state->bases.size()) - 1);
    const std::int64_t pressure_bonus = std::clamp<std::int64_t>((damage * 500) / (G * enemies), 0, 500);
    std::int64_t army = 0;
    for (const UnitState& unit : state->units) {
        if (unit.owner_id == human_player_id) army += std::max<std::int64_t>(0, unit.hp);
    }
    // Half a point per health point, so the cap is reached at 500 health.
    const std::int64_t army_bonus = std::clamp<std::int64_t>(army / 2, 0, 250);
    return {{"version", std::string(SCORING_VERSION)}, {"result_base", result_base}, {"time_bonus", time_bonus},
            {"garage_bonus", garage_bonus}, {"pressure_bonus", pressure_bonus}, {"army_bonus", army_bonus},
            {"total", result_base + time_bonus + garage_bonus + pressure_bonus + army_bonus}};
}

// Gives a command one form for hashing and replay. The outer members go through SimCommand, while
// the payload is taken from the original command, so payload members not named here are kept as
// they came.
Json CommanderTrials::_normalized_command_data(const Json& command) {
    Json out = SimCommand::from_dict(command).to_dict();
    Json payload = Dict::get_object(command, "payload");
    if (!payload.is_object()) payload = Json::object();
    for (const char* key : {"slot", "x", "y", "target_id", "target_player_id"}) {
        if (const Json* v = Dict::find(payload, key)) {
            if (const std::optional<std::int64_t> n = Dict::to_int64(*v)) payload[key] = *n;
        }
    }
    if (const Json* ids = Dict::find(payload, "unit_ids"); ids != nullptr && ids->is_array()) {
        Json whole = Json::array();
        // An id that is not a whole number becomes 0 instead of being dropped, so the list keeps
        // its length and order.
        for (const Json& id : *ids) whole.push_back(Dict::to_int64(id).value_or(0));
        payload["unit_ids"] = std::move(whole);
    }
    out["payload"] = std::move(payload);
    return out;
}

// Leaves out entries that are not objects or carry no command object. A hash of the result says
// nothing about such entries, which is why verify_receipt also runs _validate_command_stream on
// the stream as received.
Json CommanderTrials::_normalized_command_stream(const Json& stream) {
    Json out = Json::array();
    if (!stream.is_array()) return out;
    for (const Json& entry : stream) {
        if (!entry.is_object()) continue;
        const Json* command = Dict::find(entry, "command");
        if (command == nullptr || !command->is_object()) continue;
        out.push_back({{"tick", Dict::get_int(entry, "tick", 0)}, {"command", _normalized_command_data(*command)}});
    }
    return out;
}

std::string CommanderTrials::_hash_command_stream(const Json& stream) {
    return _hash_value(_normalized_command_stream(stream));
}

// Checks the raw stream before it is replayed: ticks may repeat but not go back, and the number of
// commands on one tick is limited. For the ticks 5, 5, 7 the run counter goes 1, 2, 1. An empty
// stream is valid.
Json CommanderTrials::_validate_command_stream(const Json& stream, std::int64_t duration_ticks) {
    const auto refuse = [](std::string_view reason) { return Json{{"valid", false}, {"reason", std::string(reason)}}; };
    std::int64_t previous = -1;
    std::int64_t run = 0;
    if (!stream.is_array()) return refuse("missing_command_stream");
    for (const Json& entry : stream) {
        if (!entry.is_object()) return refuse("malformed_command_entry");
        const std::optional<std::int64_t> tick = whole_member(entry, "tick", -1);
        // The replay stops on reaching the duration, so a command at that tick would not be
        // submitted. A missing tick reads as -1 and is refused here as well.
        if (!tick || *tick < 0 || *tick >= duration_ticks || *tick < previous) return refuse("command_tick_invalid");
        run = *tick == previous ? run + 1 : 1;
        previous = *tick;
        if (run > MAX_COMMANDS_PER_TICK) return refuse("command_rate_exceeded");
        const Json* command = Dict::find(entry, "command");
        if (command == nullptr || !command->is_object()) return refuse("command_authority_invalid");
        const std::optional<std::int64_t> player = whole_member(*command, "player_id", -1);
        // The trial's player sits in slot 0, so a command in another player's name is refused. A
        // missing player_id reads as -1 and fails too.
        if (!player || *player != 0) return refuse("command_authority_invalid");
        // A command the simulation cannot read, or one without a payload
        // dictionary, cannot be checked against the match.
        const Json* payload = Dict::find(*command, "payload");
        if (!SimCommand::try_from_dict(*command) || payload == nullptr || !payload->is_object()) {
            return refuse("malformed_receipt");
        }
    }
    return {{"valid", true}, {"reason", ""}};
}

std::string CommanderTrials::state_hash(const MatchState& state) { return state.state_hash(); }

// Hashes the state in the form it had before heroes: schema 7, without the hero members and
// winner_team. replay_packet uses it when the packet's configuration has no hero_assignments. The
// edits are made on a copy, so the match state is untouched.
std::string CommanderTrials::_pre_hero_state_hash(const MatchState& state) {
    Json stored = state.to_dict();
    stored["schema"] = 7;
    stored.erase("winner_team");
    if (stored.contains("config") && stored["config"].is_object()) stored["config"].erase("hero_assignments");
    for (const char* list : {"players", "units"}) {
        if (!stored.contains(list) || !stored[list].is_array()) continue;
        for (Json& record : stored[list]) {
            if (!record.is_object()) continue;
            record.erase("hero_id");
            // Players have no such member to remove; it is taken from the units alone.
            if (std::string_view(list) == "units") record.erase("hero_retreating");
        }
    }
    return _hash_value(stored);
}

// Plays the match again from the packet's configuration and seed, feeding in the recorded commands
// while bots act for the other slots. It checks neither the signature nor the stream's validity,
// so callers do that first. Completed means the replay ran through, not that the match ended; the
// result can still be "incomplete".
Json CommanderTrials::replay_packet(const Json& packet, const Json& command_stream, std::int64_t duration_ticks,
                                    std::shared_ptr<MatchState>* final_state) {
    const Json config_dict = Dict::get_object(packet, "config");
    // Has to be read from the raw dictionary, since a MatchConfig no longer shows whether the
    // member was there.
    const bool pre_hero = !config_dict.contains("hero_assignments");
    const std::optional<MatchConfig> config = MatchConfig::try_from_dict(config_dict);
    if (!config || !config->validate_content().empty()) return not_completed("invalid_match_config");
    const std::shared_ptr<SimMatch> sim = SimMatch::create(*config);
    if (!sim) return not_completed("invalid_match_config");
    const Json stream = _normalized_command_stream(command_stream);
    std::vector<BotPolicy> bots;
    for (const std::int32_t slot : config->bot_slots) {
        // Slot 0 belongs to the recorded player, so it gets no bot even when listed. Slots beyond
        // the player count are passed over.
        if (slot != 0 && slot > 0 && slot < config->player_count) {
            bots.push_back(BotPolicy::for_difficulty(slot, config->difficulty));
        }
    }
    // The runner applies the time-limit rule where the local host does, so a
    // trial played to its limit re-simulates to the same end.
    MatchRunner runner(sim, std::move(bots));
    // A longer duration is cut down without an error, which is why verify_receipt refuses it
    // beforehand.
    const std::int64_t duration = std::clamp<std::int64_t>(duration_ticks, 0, MAX_REPLAY_TICKS);
    std::size_t next = 0;
    MatchState& state = sim->state;
    while (state.tick < duration && !state.over) {
        // The commands of a tick go in before the step that leaves it. The match is exact, so a
        // command whose tick has passed is not submitted late: with the ticks 4, 2 the second one
        // blocks the stream and the replay ends in unconsumed_commands.
        while (next < stream.size() && stream[next]["tick"].get<std::int64_t>() == state.tick) {
            const Json answer = sim->submit_command(SimCommand::from_dict(stream[next]["command"]));
            // A single refused command ends the replay, because the match would no longer be the
            // recorded one.
            if (!Dict::get_bool(answer, "accepted", false)) return not_completed("replay_command_rejected");
            ++next;
        }
        if (!runner.step()) break;
    }
    // Commands are left over when the match or the duration ended before their tick, so the stream
    // does not belong to this match.
    if (next < stream.size()) return not_completed("unconsumed_commands");
    // The caller gets a copy of its own that does not depend on the simulation created here.
    if (final_state != nullptr) *final_state = std::make_shared<MatchState>(state);
    return {{"completed", true},
            {"final_state_hash", pre_hero ? _pre_hero_state_hash(state) : state_hash(state)},
            {"result", result_of(state, 0)},
            {"score", score_duel_state(&state, 0)}};
}

// Describes the host's match as a receipt but neither stores nor verifies it; append_receipt
// stores it. A failure comes back as an object whose single member is "error", so callers must
// look for that first.
Json CommanderTrials::build_receipt(const Json& packet, const LocalMatchHost* host,
                                    std::string_view account_profile_id, const Clock& clock) {
    if (host == nullptr || !host->sim) return {{"error", "missing_trial_host"}};
    const Json validity = packet_is_valid(packet);
    if (!validity["valid"].get<bool>()) return {{"error", validity["reason"]}};
    const MatchState& state = host->sim->state;
    const std::int64_t player = host->human_player_id;
    // Normalised before it is stored and hashed, because verify_receipt normalises the stream
    // again before it compares the hash.
    const Json stream = _normalized_command_stream(host->command_stream);
    const std::string result = result_of(state, player);
    // The amount is the same constant that local_seven_day_pack puts into the reward budget. With
    // 0 LP the status below becomes local_only, so such a receipt is not counted as pending.
    const std::int64_t pending_lp = result == "win" ? PENDING_LP_WIN : 0;
    const std::optional<std::string> receipt_id = SecureRandom::id("trial", 16);
    if (!receipt_id) return {{"error", "receipt_id_unavailable"}};
    std::string faction = "human";
    // The bounds check keeps a player id outside the race list from being used as an index; the
    // faction then stays "human".
    if (player >= 0 && static_cast<std::size_t>(player) < state.config.race_assignments.size()) {
        faction = state.config.race_assignments[static_cast<std::size_t>(player)];
    }
    return {{"schema", RECEIPT_SCHEMA},
            {"receipt_id", *receipt_id},
            {"account_or_guest_id", std::string(account_profile_id)},
            {"challenge_id", Dict::get_string(packet, "challenge_id")},
            {"ruleset_version", Dict::get_string(packet, "ruleset_version")},
            {"content_hash", Dict::get_string(packet, "content_hash")},
            {"simulation_seed", Dict::get_int(packet, "simulation_seed", 0)},
            {"opponent_snapshot_id", Dict::get_string(packet, "opponent_snapshot_id")},
            {"faction_id", faction},
            // The local host keeps no trial start mark.
            {"started_at_monotonic", 0},
            {"duration_ticks", state.tick},
            {"command_stream", stream},
            {"command_stream_hash", _hash_value(stream)},
            {"final_state_hash", state_hash(state)},
            {"result", result},
            {"score", score_duel_state(&state, player)},
            {"claimed_rewards", {{"command_xp", 0}, {"coins", 0}, {"pending_lp", pending_lp}}},
            {"status", pending_lp > 0 ? "pending" : "local_only"},
            {"created_at_unix", clock.unix_seconds()}};
}

// Judges a receipt by playing it again and comparing hash, result, score and rewards with what it
// claims. Packet, identity, bounds and stream are checked before the simulation, so a receipt that
// fails there costs no replay. The first failure gives the reason, and neither argument is
// changed.
Json CommanderTrials::verify_receipt(const Json& receipt, const Json& packet) {
    const Json validity = packet_is_valid(packet);
    if (!validity["valid"].get<bool>()) return rejected(validity["reason"].get<std::string>());
    if (!receipt.is_object()) return rejected("malformed_receipt");
    const std::optional<std::int64_t> schema = whole_member(receipt, "schema", 0);
    if (!schema) return rejected("malformed_receipt");
    if (*schema != RECEIPT_SCHEMA) return rejected("unsupported_receipt_schema");
    // Compares JSON values, with a missing member read as null. A valid packet must carry its
    // ruleset version and content hash, so a receipt without them does not match.
    const auto same_text = [&](const char* key) {
        const Json* mine = Dict::find(receipt, key);
        const Json* theirs = Dict::find(packet, key);
        return (mine ? *mine : Json()) == (theirs ? *theirs : Json());
    };
    if (!same_text("challenge_id")) return rejected("challenge_id_mismatch");
    if (!same_text("ruleset_version")) return rejected("ruleset_version_mismatch");
    if (!same_text("content_hash")) return rejected("content_hash_mismatch");
    const std::optional<std::int64_t> seed = whole_member(receipt, "simulation_seed", 0);
    const std::optional<std::int64_t> duration = whole_member(receipt, "duration_ticks", -1);
    if (!seed || !duration) return rejected("malformed_receipt");
    // The defaults differ on purpose of the comparison: a seed missing on both sides gives 0
    // against -1 and is refused.
    if (*seed != Dict::get_int(packet, "simulation_seed", -1)) return rejected("simulation_seed_mismatch");
    // Needed before the replay, which would shorten a longer duration without saying so. A missing
    // duration reads as -1 and is refused here.
    if (*duration < 0 || *duration > MAX_REPLAY_TICKS) return rejected("duration_out_of_bounds");
    const Json* stream_member = Dict::find(receipt, "command_stream");
    if (stream_member != nullptr && !stream_member->is_array()) return rejected("missing_command_stream");
    // A receipt without a stream is treated as one without commands. It still needs the hash of an
    // empty stream to pass the next check.
    const Json stream = stream_member ? *stream_member : Json::array();
    const Json* stream_hash = Dict::find(receipt, "command_stream_hash");
    if (stream_hash == nullptr || !stream_hash->is_string() ||
        stream_hash->get_ref<const std::string&>() != _hash_command_stream(stream)) {
        return rejected("command_stream_hash_mismatch");
    }
    // Runs on the stream as received. The hash above and the replay below both skip malformed
    // entries, so this is the step that refuses them.
    const Json stream_validity = _validate_command_stream(stream, *duration);
    if (!stream_validity["valid"].get<bool>()) return rejected(stream_validity["reason"].get<std::string>());
    // The faction is part of the claim: only one the packet allows is played.
    const std::string faction = Dict::get_string(receipt, "faction_id");
    bool allowed = false;
    for (const Json& f : Dict::get_array(packet, "allowed_player_factions")) allowed = allowed || f == faction;
    if (!allowed || faction.empty()) return rejected("faction_not_allowed");
    const Json* score = Dict::find(receipt, "score");
    const Json* claimed = Dict::find(receipt, "claimed_rewards");
    if (score != nullptr && !score->is_object()) return rejected("malformed_receipt");

    // Sets the claimed faction in a copy. The packet had to be validated before this, because the
    // changed copy would no longer match its signature.
    Json played = packet;
    Json& races = played["config"]["race_assignments"];
    if (races.is_array() && !races.empty()) races[0] = faction;
    const Json replay = replay_packet(played, stream, *duration);
    if (!replay["completed"].get<bool>()) return rejected(replay["reason"].get<std::string>());
    if (Dict::get_string(receipt, "final_state_hash") != replay["final_state_hash"].get<std::string>()) {
        return rejected("final_state_hash_mismatch");
    }
    if (Dict::get_string(receipt, "result") != replay["result"].get<std::string>()) return rejected("result_mismatch");
    // A missing total becomes -1 and the replay's default is -2, so two absent totals cannot count
    // as equal.
    const std::optional<std::int64_t> total = score ? whole_member(*score, "total", -1) : std::optional<std::int64_t>(-1);
    if (!total) return rejected("malformed_receipt");
    if (*total != Dict::get_int(replay["score"], "total", -2)) return rejected("score_mismatch");
    if (claimed != nullptr && !claimed->is_object()) return rejected("claimed_rewards_malformed");
    const Json claims = claimed ? *claimed : Json::object();
    // The reward comes from the packet and the replayed result, not from the receipt. Whatever is
    // not a win is worth 0.
    const std::int64_t expected_lp =
        replay["result"] == "win" ? Dict::get_int(Dict::get_object(packet, "reward_budget"), "pending_lp_win", 0) : 0;
    // A missing pending_lp reads as -1, so after a loss the receipt still has to state 0. Command
    // XP and coins may be left out, but if present they must be 0.
    const std::optional<std::int64_t> lp = whole_member(claims, "pending_lp", -1);
    const std::optional<std::int64_t> xp = whole_member(claims, "command_xp", 0);
    const std::optional<std::int64_t> coins = whole_member(claims, "coins", 0);
    if (!lp || !xp || !coins || *lp != expected_lp || *xp != 0 || *coins != 0) return rejected("claimed_reward_mismatch");
    // The hash and score handed back are those of the replay.
    return {{"accepted", true}, {"reason", ""}, {"final_state_hash", replay["final_state_hash"]}, {"score", replay["score"]}};
}

}  // namespace qv
