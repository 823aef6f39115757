// The match runtime between the network and the simulation: admission,
// commands, ticks with forfeits and the time limit, surrender and the end.
#include <algorithm>

#include "core/dict.hpp"
#include "core/digest.hpp"
#include "core/plain_text.hpp"
#include "meta/records/match_replay_artifact.hpp"
#include "server/authoritative_match_runtime.hpp"
#include "sim/hard_resolution.hpp"
#include "sim/player_state.hpp"
#include "sim/snapshot.hpp"

namespace qv {
namespace {

// Keeps one match's authoritative state and carries it from waiting through active to completed or
// aborted. Tickets connect accounts to slots, and once all of them are connected the tick loop may
// step the simulation. Commands pass a chain of checks before the simulation sees them, and the
// accepted ones also enter the stream from which the replay is built. Forfeits, surrenders and the
// time limit note an intervention and then meet the simulation's own victory in _finish. AFK time,
// reconnect grace and command rate are measured in ticks, while ticket expiry uses the clock.
Json refusal(std::string_view reason) { return {{"accepted", false}, {"reason", reason}}; }
Json not_joined(std::string_view error) { return {{"joined", false}, {"error", error}}; }
Json not_applied(std::string_view error) { return {{"applied", false}, {"error", error}}; }

// Account a1 with 7 gives a1:7. The number is a sequence in command_acks but a tick in
// command_rate.
std::string keyed(const std::string& account_id, std::int64_t number) {
    return account_id + ":" + std::to_string(number);
}

}  // namespace

// ---- admission

Json AuthoritativeMatchRuntime::admit_verified_ticket(const Json& claims, bool signature_verified) {
    // The checks change nothing until all have passed, so a refused ticket keeps its nonce and can
    // be tried again, for example once the old connection has been marked disconnected.
    if (!signature_verified) return not_joined("ticket_signature_not_verified");
    if (status != STATUS_WAITING && status != STATUS_ACTIVE) return not_joined("match_not_joinable");
    const std::int64_t now = _clock.unix_seconds();
    if (Dict::get_string(claims, "type") != TICKET_TYPE || Dict::get_string(claims, "match_id") != match_id ||
        Dict::get_string(claims, "region_id") != region_id ||
        Dict::get_string(claims, "client_revision") != CLIENT_REVISION) {
        return not_joined("ticket_claims_mismatch");
    }
    // Absent or unreadable times count as 0, so such a ticket has expired.
    const std::int64_t iat = Dict::get_int(claims, "iat", 0);
    const std::int64_t exp = Dict::get_int(claims, "exp", 0);
    // With now at 1000, an exp of 1000 still passes and 999 does not. An iat may lie ahead of the
    // clock by exactly the leeway.
    if (iat > now + TICKET_IAT_LEEWAY_SECONDS || exp < now) return not_joined("ticket_expired");
    const std::string nonce = Dict::get_string(claims, "nonce");
    if (nonce.empty() || PlainText::char_count(nonce) > MAX_NONCE_CHARS || consumed_ticket_nonces.count(nonce) != 0) {
        return not_joined("ticket_already_consumed");
    }
    const std::string account_id = Dict::get_string(claims, "account_id");
    const auto record = connections.find(account_id);
    if (record == connections.end()) return not_joined("ticket_account_not_assigned");
    if (Dict::get_int(claims, "player_slot", -1) != record->second.player_slot) {
        return not_joined("ticket_slot_mismatch");
    }
    if (record->second.state == CONNECTION_CONNECTED) return not_joined("player_already_connected");

    consumed_ticket_nonces.insert(nonce);
    record->second.state = std::string(CONNECTION_CONNECTED);
    // A returning player needs a fresh last_seen_tick: with the old one, the next availability
    // check could count the player as AFK at once.
    record->second.last_seen_tick = server_tick();
    record->second.disconnected_at_tick = -1;
    // All seats must be connected at the same moment. If A joins, drops out and B then joins, the
    // match stays waiting until A is back.
    const bool all_connected = std::all_of(connections.begin(), connections.end(), [](const auto& entry) {
        return entry.second.state == CONNECTION_CONNECTED;
    });
    if (all_connected && !connections.empty()) status = std::string(STATUS_ACTIVE);
    return {{"joined", true},
            {"match_id", match_id},
            {"player_slot", record->second.player_slot},
            {"service_revision", SERVICE_REVISION},
            {"snapshot", snapshot_for(account_id, -1)}};
}

Json AuthoritativeMatchRuntime::touch(const std::string& account_id) {
    // The account is looked up here as well because mark_seen answers false both for an unknown
    // account and for one that is not connected, and each has its own error.
    const auto record = connections.find(account_id);
    if (record == connections.end()) return not_applied("account_not_assigned");
    if (!mark_seen(account_id)) return not_applied("player_not_connected");
    return {{"applied", true}, {"server_tick", server_tick()}};
}

bool AuthoritativeMatchRuntime::mark_seen(const std::string& account_id) {
    const auto record = connections.find(account_id);
    if (record == connections.end() || record->second.state != CONNECTION_CONNECTED) return false;
    record->second.last_seen_tick = server_tick();
    return true;
}

Json AuthoritativeMatchRuntime::disconnect_player(const std::string& account_id) {
    const auto record = connections.find(account_id);
    // A socket that closes while the match still waits for players frees the
    // seat too, so the player can come back with a fresh ticket.
    if ((status != STATUS_ACTIVE && status != STATUS_WAITING) || record == connections.end()) {
        return not_applied("match_not_active");
    }
    // A second close for the same seat is refused, so repeating the call cannot move
    // disconnected_at_tick and stretch the grace period.
    if (record->second.state != CONNECTION_CONNECTED) return not_applied("player_not_connected");
    record->second.state = std::string(CONNECTION_DISCONNECTED);
    record->second.disconnected_at_tick = server_tick();
    // The tick returned is exclusive. After a drop at tick 100 with a grace of, say, 50, the
    // player counts as available through 149 and as gone at 150.
    return {{"applied", true}, {"reconnect_until_tick", server_tick() + RECONNECT_GRACE_TICKS}};
}

// ---- commands

void AuthoritativeMatchRuntime::_remember_ack(const std::string& key, const Json& ack) {
    // _ack_order holds each key once, in order of first insertion, so the oldest acknowledgement
    // is dropped first. A resend whose acknowledgement has been dropped is refused as out of
    // order.
    if (command_acks.count(key) == 0) _ack_order.push_back(key);
    command_acks[key] = ack;
    while (std::int64_t(_ack_order.size()) > COMMAND_ACK_HISTORY_LIMIT) {
        command_acks.erase(_ack_order.front());
        _ack_order.erase(_ack_order.begin());
    }
}

// An empty view means the entry still fits. submit_command asks before the simulation acts, since
// a command that was played but not recorded would make the replay differ from the match.
std::string_view AuthoritativeMatchRuntime::_replay_bound_refusal(const Json& normalized_entry) const {
    const std::int64_t tick = server_tick();
    if (tick == _stream_tick && _stream_tick_count >= MatchReplayArtifact::MAX_COMMANDS_PER_TICK) {
        return REASON_REPLAY_TICK_COMMAND_LIMIT;
    }
    if (std::int64_t(command_stream.size()) >= MatchReplayArtifact::MAX_COMMANDS) return REASON_REPLAY_COMMAND_LIMIT;
    if (_stream_bytes + MatchReplayArtifact::stream_entry_bytes(normalized_entry) > _stream_byte_budget) {
        return REASON_REPLAY_SIZE_LIMIT;
    }
    return {};
}

// command_rate holds counts for _rate_tick alone, so on another tick the player has used nothing
// yet. The lookup uses find so that asking creates no entry.
bool AuthoritativeMatchRuntime::command_rate_reached(const std::string& account_id) const {
    const std::int64_t tick = server_tick();
    if (_rate_tick != tick) return false;
    const auto found = command_rate.find(keyed(account_id, tick));
    return found != command_rate.end() && found->second >= MAX_COMMANDS_PER_PLAYER_TICK;
}

// Up to the replay limits a refusal is not stored, so the same sequence number can be corrected
// and sent again. From the simulation call on, the answer is final for that number, even a
// rejection: it is stored for resends and the number is used up.
Json AuthoritativeMatchRuntime::submit_command(const std::string& account_id, const Json& envelope) {
    if (status != STATUS_ACTIVE || !sim || sim->state.over) return refusal("match_not_active");
    const auto found = connections.find(account_id);
    if (found == connections.end()) return refusal("account_not_assigned");
    ConnectionRecord& record = found->second;
    if (record.state != CONNECTION_CONNECTED) return refusal("player_not_connected");

    const std::int64_t sequence = Dict::get_int(envelope, "sequence", 0);
    const std::int64_t client_tick = Dict::get_int(envelope, "client_tick", -1);
    if (sequence <= 0) return refusal("sequence_missing");
    const std::string key = keyed(account_id, sequence);
    // This must come before the order check, which would refuse a resend because its number has
    // already been taken. The simulation is not asked a second time.
    if (const auto stored = command_acks.find(key); stored != command_acks.end()) {
        Json repeat = stored->second;
        repeat["duplicate"] = true;
        return repeat;
    }
    // Only the number after the last one that reached the simulation is
    // taken; a refusal below uses up no number, so no gap arises from it.
    if (sequence != record.last_client_sequence + 1) {
        // With 4 as the last number taken, a 7 that arrives early is refused with
        // expected_sequence 5, so the client knows where to resume.
        Json out = refusal("sequence_out_of_order");
        out["expected_sequence"] = record.last_client_sequence + 1;
        return out;
    }
    const std::int64_t tick = server_tick();
    if (client_tick < tick - MAX_CLIENT_TICK_BEHIND || client_tick > tick + MAX_CLIENT_TICK_AHEAD) {
        Json out = refusal("client_tick_outside_window");
        out["server_tick"] = tick;
        return out;
    }
    const Json* command_dict = Dict::find(envelope, "command");
    // Depth is checked before parsing, so try_from_dict is not given a missing command or one
    // nested deeper than the replay format permits.
    const bool shallow =
        command_dict != nullptr && Dict::depth_within(*command_dict, MatchReplayArtifact::MAX_COMMAND_NESTING_DEPTH);
    const std::optional<SimCommand> command = shallow ? SimCommand::try_from_dict(*command_dict) : std::nullopt;
    if (!command) return refusal("command_malformed");
    if (command->player_id != record.player_slot) return refusal("command_authority_mismatch");
    if (command->client_command_id != sequence) return refusal("command_sequence_mismatch");
    if (mode_id == RANKED_DUEL_MODE_ID && command->type == SimCommand::TYPE_SET_ARMY_CONTROL_MODE &&
        command->payload_string("mode") == PlayerState::CONTROL_MODE_FULL_AUTO) {
        return refusal("full_auto_unavailable_in_ranked");
    }
    if (_rate_tick != tick) {
        command_rate.clear();  // only the current tick's counts are ever read
        _rate_tick = tick;
    }
    // The first command of a tick creates a zero entry. The count is raised after the replay
    // limits but before the simulation answers, so commands the simulation rejects use up the
    // allowance too.
    std::int64_t& rate = command_rate[keyed(account_id, tick)];
    if (rate >= MAX_COMMANDS_PER_PLAYER_TICK) return refusal("command_rate_exceeded");

    Json entry = {{"server_tick", tick},
                  {"account_id_hash", MatchReplayArtifact::account_id_hash(account_id)},
                  {"sequence", sequence},
                  {"command", command->to_dict()}};
    // The entry is measured in normalized form if there is one, otherwise as it stands.
    // _stream_bytes grows by the same choice below, so the check and the running total agree.
    const std::optional<Json> normalized =
        MatchReplayArtifact::normalize_entry(entry, {{entry["account_id_hash"].get<std::string>(), record.player_slot}});
    // The replay must be able to hold every accepted command.
    if (const std::string_view bound = _replay_bound_refusal(normalized ? *normalized : entry); !bound.empty()) {
        return refusal(bound);
    }
    ++rate;

    const Json answer = sim->submit_command(*command);
    const bool accepted = Dict::get_bool(answer, "accepted", false);
    const Json ack = {{"accepted", accepted},
                      {"reason", Dict::get_string(answer, "reason")},
                      {"server_tick", tick},
                      {"sequence", sequence}};
    _remember_ack(key, ack);
    record.last_client_sequence = sequence;
    record.last_seen_tick = tick;
    if (accepted) {
        if (_stream_tick != tick) {
            _stream_tick = tick;
            _stream_tick_count = 0;
        }
        ++_stream_tick_count;
        // The size is taken before entry is moved into the stream, because afterwards entry no
        // longer holds the command.
        _stream_bytes += MatchReplayArtifact::stream_entry_bytes(normalized ? *normalized : entry);
        command_stream.push_back(std::move(entry));
    }
    return ack;
}

// ---- ticks

Json AuthoritativeMatchRuntime::advance_ticks(std::int64_t tick_count) {
    if (!sim) return {{"advanced", 0}, {"error", "runtime_not_configured"}};
    if (status != STATUS_ACTIVE) return {{"advanced", 0}, {"status", status}};
    const std::int64_t advanced = run_ticks(tick_count);
    return {{"advanced", advanced}, {"server_tick", server_tick()}, {"status", status}, {"result", result}};
}

// Returns the steps really made, fewer than asked for when the match ends on the way. A negative
// count becomes 0, and a large one is cut to MAX_TICKS_PER_ADVANCE.
std::int64_t AuthoritativeMatchRuntime::run_ticks(std::int64_t tick_count) {
    if (!sim || status != STATUS_ACTIVE) return 0;
    const std::int64_t count = std::clamp<std::int64_t>(tick_count, 0, MAX_TICKS_PER_ADVANCE);
    std::int64_t advanced = 0;
    for (std::int64_t i = 0; i < count; ++i) {
        // Availability is checked before the step because players may have dropped since the last
        // call, and after it because the step moves the tick that the limits are measured by. True
        // means the match is no longer active and must not be stepped.
        if (_apply_availability()) break;
        _runner->step();
        ++advanced;
        // The state goes to the hash batch before the second availability check, so a forfeit on
        // this tick has not yet changed it.
        if (sim->state.tick % TICK_HASH_INTERVAL == 0) _record_tick_hash();
        // No capture here: a tick's snapshot is taken when it is first asked
        // for (a broadcast, a join, a resynchronisation), see _latest_snapshot.
        if (_apply_availability()) break;
        if (sim->state.over) {
            _finish("simulation_victory");
            break;
        }
        if (sim->state.tick >= resolution_tick) {
            _force_winner_team(_hard_resolution_team(), "hard_resolution");
            break;
        }
    }
    return advanced;
}

// A batch is settled when it reaches the configured size, where 0 counts as 1, or when it holds
// TICK_HASH_BATCH_BYTES. Until then tick_hashes lags behind, so _finish and _abort settle the
// rest.
void AuthoritativeMatchRuntime::_record_tick_hash() {
    _tick_hash_batch.add(sim->state);
    _tick_hash_ticks.push_back(sim->state.tick);
    if (_tick_hash_batch.size() >= std::max<std::size_t>(tick_hash_batch_size, 1) || _tick_hash_batch.held_bytes() >= TICK_HASH_BATCH_BYTES) {
        _settle_tick_hashes();
    }
}

// Hashes and ticks are paired by position, so _record_tick_hash must add to both in the same
// order.
void AuthoritativeMatchRuntime::_settle_tick_hashes() {
    const std::vector<std::string> hashes = _tick_hash_batch.take_hashes();
    for (std::size_t i = 0; i < hashes.size() && i < _tick_hash_ticks.size(); ++i) {
        tick_hashes.push_back({{"tick", _tick_hash_ticks[i]}, {"hash", hashes[i]}});
    }
    _tick_hash_ticks.clear();
}

// Both limits are strict. Last seen at tick 100 with a timeout of, say, 60, a connected player is
// available at 159 and AFK at 160.
bool AuthoritativeMatchRuntime::_human_available(const ConnectionRecord& record) const {
    const std::int64_t tick = server_tick();
    if (record.state == CONNECTION_CONNECTED) return tick - record.last_seen_tick < AFK_TIMEOUT_TICKS;
    if (record.state == CONNECTION_DISCONNECTED) return tick - record.disconnected_at_tick < RECONNECT_GRACE_TICKS;
    return false;
}

// Turns absence into forfeits and answers true when the tick loop has to stop. In a free-for-all
// each slot stands alone; in other modes a team stays in play while one member, human or bot, is
// available.
bool AuthoritativeMatchRuntime::_apply_availability() {
    if (status != STATUS_ACTIVE) return true;
    const auto available = [this](const PlayerRecord& player) {
        if (player.is_bot) return true;
        const auto record = connections.find(player.account_id);
        return record != connections.end() && _human_available(record->second);
    };
    if (_kind() == ModeKind::FREE_FOR_ALL) {
        bool someone = false;
        for (const PlayerRecord& player : players) {
            // A bot is always available: once someone is, a bot's state
            // changes nothing (twice a tick, over a roster of bots).
            if (player.is_bot && someone) continue;
            const PlayerState* state = sim->state.get_player(player.player_slot);
            if (state == nullptr || !state->alive) continue;
            if (available(player)) {
                someone = true;
                continue;
            }
            _eliminate_slot(player.player_slot, "disconnect_or_afk_forfeit");
            // The elimination may have ended the match, and the remaining slots must then be left
            // as they are.
            if (status != STATUS_ACTIVE) return true;
        }
        if (!someone) {
            _abort("all_teams_unavailable");
            return true;
        }
        return false;
    }
    std::map<std::int64_t, bool> team_available;
    for (const PlayerRecord& player : players) {
        // A new team starts at false, so it enters the map even if nobody on it is available. The
        // size comparison below depends on that.
        bool& team = team_available[_team_of_slot(player.player_slot)];
        team = team || available(player);
    }
    std::vector<std::int64_t> unavailable;
    for (const auto& [team, ok] : team_available) {
        if (!ok) unavailable.push_back(team);
    }
    // This comes before the single-team case: if the roster has one team and it is absent, both
    // conditions hold, but there is no opponent to award. An empty roster also ends here, as 0
    // equals 0.
    if (unavailable.size() == team_available.size()) {
        _abort("all_teams_unavailable");
        return true;
    }
    if (unavailable.size() == 1) {
        _force_winner_team(_opposing_team(unavailable.front()), "disconnect_or_afk_forfeit");
        return true;
    }
    return false;
}

// Forfeits a slot by destroying its base and running the simulation's own base and win checks.
// False means nothing was changed; true also covers an elimination that ended the match.
bool AuthoritativeMatchRuntime::_eliminate_slot(std::int64_t slot, std::string_view reason) {
    if (status == STATUS_COMPLETED || !sim || sim->state.over) return false;
    if (slot < 0 || slot >= std::int64_t(players.size())) return false;
    const PlayerState* player = sim->state.get_player(slot);
    BaseState* garage = sim->state.get_base(slot);
    if (player == nullptr || !player->alive || garage == nullptr || garage->destroyed) return false;
    garage->hp = 0;
    garage->last_hit_by_pid = -1;  // a forfeit pays no bounty
    sim->_check_bases();
    sim->_check_win();
    const std::string cut = PlainText::cut_chars(reason, MAX_REASON_CHARS);
    // The intervention is recorded before _finish, which builds the replay from this list and
    // would miss a later entry.
    interventions.push_back(
        {{"tick", server_tick()}, {"eliminated_slot", slot}, {"eliminated_team", _team_of_slot(slot)}, {"reason", cut}});
    if (sim->state.over) {
        _finish(cut);
        return true;
    }
    const bool human_alive = std::any_of(players.begin(), players.end(), [this](const PlayerRecord& p) {
        const PlayerState* state = sim->state.get_player(p.player_slot);
        return !p.is_bot && state != nullptr && state->alive;
    });
    // Bots do not play on alone. The winner is chosen by the same evaluation as at the time limit,
    // which notes a second intervention.
    if (!human_alive) _force_winner_team(_hard_resolution_team(), "all_humans_eliminated");
    return true;
}

// Gives the lowest other team number, or -1 if the roster has no other team; _force_winner_team
// turns -1 into an abort.
std::int64_t AuthoritativeMatchRuntime::_opposing_team(std::int64_t team) const {
    std::int64_t best = -1;
    for (const PlayerRecord& player : players) {
        const std::int64_t other = _team_of_slot(player.player_slot);
        if (other != team && (best < 0 || other < best)) best = other;
    }
    return best;
}

// A missing winner becomes -1 and so leads to an abort, not to a win for team 0.
std::int64_t AuthoritativeMatchRuntime::_hard_resolution_team() const {
    return Dict::get_int(HardResolution::evaluate_teams(sim->state), "winner_team", -1);
}

// The team's lowest slot stands for it in the result: if team 1 holds slots 2 and 3, winner_slot
// is 2. The winner is written into the state because _finish reads it from there.
void AuthoritativeMatchRuntime::_force_winner_team(std::int64_t team, std::string_view reason) {
    if (status == STATUS_COMPLETED || !sim) return;
    std::int64_t winner_slot = -1;
    for (const PlayerRecord& player : players) {
        if (team >= 0 && _team_of_slot(player.player_slot) == team) {
            winner_slot = player.player_slot;
            break;  // players are sorted by slot
        }
    }
    if (winner_slot < 0) {
        _abort("winner_team_invalid");
        return;
    }
    sim->state.over = true;
    sim->state.winner = winner_slot;
    sim->state.winner_team = team;
    const std::string cut = PlainText::cut_chars(reason, MAX_REASON_CHARS);
    interventions.push_back(
        {{"tick", server_tick()}, {"winner_slot", winner_slot}, {"winner_team", team}, {"reason", cut}});
    _finish(cut);
}

// ---- the end

void AuthoritativeMatchRuntime::_finish(std::string_view reason) {
    // A second call leaves the first result standing. Tick hashes are settled first because the
    // replay includes them, and the status is set before the replay is built because the capture
    // carries it.
    if (status == STATUS_COMPLETED || !sim) return;
    _settle_tick_hashes();
    const MatchState& state = sim->state;
    const std::string final_hash = state.state_hash();
    const std::string stream_hash = Digest::plain_digest(command_stream);
    status = std::string(STATUS_COMPLETED);
    const Json compact = MatchSnapshot::from_state(state, true);
    // For match m1 won by slot 3 of team 1, the text is m1, the two hashes, 3 and 1, joined by
    // colons. Recomputing the digest needs the same order and separators.
    const std::string digest_text = match_id + ":" + final_hash + ":" + stream_hash + ":" +
                                    std::to_string(state.winner) + ":" + std::to_string(state.winner_team);
    result = {{"completed", true},
              {"match_id", match_id},
              {"mode_id", mode_id},
              {"winner_slot", state.winner},
              {"winner_team", state.winner_team},
              {"player_results", Dict::get_array(Dict::get_object(compact, "results"), "rows")},
              {"reason", std::string(reason)},
              {"duration_ticks", state.tick},
              {"final_state_hash", final_hash},
              {"command_stream_hash", stream_hash},
              {"result_digest", Digest::sha256_hex(digest_text)},
              {"service_revision", SERVICE_REVISION}};
    const Json built = _build_replay(final_hash);
    replay = Dict::get_bool(built, "valid", false) ? built["artifact"] : Json::object();
    if (replay.empty()) {
        // The result stands; the operator learns why no replay was kept.
        _events.push_back({{"event", "replay_build_failed"},
                           {"match_id", match_id},
                           {"error", Dict::get_string(built, "error", "replay_build_failed")}});
    }
    _capture_snapshot(true);
}

void AuthoritativeMatchRuntime::_abort(std::string_view reason) {
    // An ended match keeps its first outcome, so a later abort cannot replace it.
    if (status == STATUS_COMPLETED || status == STATUS_ABORTED) return;
    _settle_tick_hashes();
    status = std::string(STATUS_ABORTED);
    result = {{"completed", false},
              {"match_id", match_id},
              {"mode_id", mode_id},
              {"reason", std::string(reason)},
              {"rating_applied", false},
              {"service_revision", SERVICE_REVISION}};
}

Json AuthoritativeMatchRuntime::abort_match(std::string_view reason) {
    // The answer is read from the status. Repeating the call on an aborted match reports aborted
    // again with the first reason, while a completed match reports false and returns its own
    // result.
    if (status != STATUS_COMPLETED) _abort(PlainText::cut_chars(reason, MAX_ABORT_REASON_CHARS));
    return {{"aborted", status == STATUS_ABORTED}, {"result", result}};
}

Json AuthoritativeMatchRuntime::_build_replay(const std::string& final_hash) const {
    // The capture points into this runtime's stream, interventions and hashes without copying
    // them, so it must not outlive this call.
    MatchReplayArtifact::Capture capture;
    capture.sim = sim.get();
    capture.status = status;
    for (const auto& [account, record] : connections) capture.account_slots[account] = record.player_slot;
    capture.match_id = match_id;
    capture.mode_id = mode_id;
    capture.map_variant_id = map_variant_id;
    capture.command_stream = &command_stream;
    capture.interventions = &interventions;
    capture.tick_hashes = &tick_hashes;
    capture.host_revision = host_revision;
    capture.final_state_hash = final_hash;
    return MatchReplayArtifact::build(capture, SERVICE_REVISION);
}

Json AuthoritativeMatchRuntime::replay_artifact() const {
    const Json built = _build_replay();
    return Dict::get_bool(built, "valid", false) ? built["artifact"] : Json::object();
}

Json AuthoritativeMatchRuntime::surrender(const std::string& account_id) {
    const auto record = connections.find(account_id);
    if (status != STATUS_ACTIVE || record == connections.end()) return not_applied("match_not_active");
    const std::int64_t slot = record->second.player_slot;
    switch (_kind()) {
        case ModeKind::FREE_FOR_ALL:
            if (!_eliminate_slot(slot, "surrender")) return not_applied("player_already_eliminated");
            return {{"applied", true}, {"completed", status == STATUS_COMPLETED}, {"result", result}};
        case ModeKind::CLAN_WAR: {
            const std::int64_t team = _team_of_slot(slot);
            std::set<std::string>& votes = _surrender_votes[team];
            votes.insert(account_id);
            // A strict majority of the team size is needed: 3 votes for a team of 5, and also 3
            // for a team of 4. Votes form a set of accounts, so voting twice counts once.
            const std::int64_t required = _team_size / 2 + 1;
            const std::int64_t count = static_cast<std::int64_t>(votes.size());
            if (count < required) {
                return {{"applied", true}, {"completed", false}, {"votes", count}, {"required_votes", required}};
            }
            _force_winner_team(_opposing_team(team), "team_surrender");
            return {{"applied", true},
                    {"completed", status == STATUS_COMPLETED},
                    {"votes", count},
                    {"required_votes", required},
                    {"result", result}};
        }
        default:
            // In the remaining modes one player's surrender decides for the whole team. If there
            // is no opposing team the match is aborted, and completed comes back false.
            _force_winner_team(_opposing_team(_team_of_slot(slot)), "surrender");
            return {{"applied", true}, {"completed", status == STATUS_COMPLETED}, {"result", result}};
    }
}

}  // namespace qv
