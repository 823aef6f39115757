/*
 * Runs two-player ranked matches in one process, from the queue to a signed result. enqueue stores
 * tickets, run_matchmaker pairs them and creates sessions, and a session turns active once both
 * players have joined with their tokens. The caller then drives time through advance_session,
 * which ticks the simulation and ends the match by elimination, forfeit, abort or hard resolution.
 * Session records are JSON in `sessions`, while the running simulations sit beside them in `_live`
 * under the same id. save copies the live states back into the records before writing, so the two
 * must be kept in step.
 */
#include "net/hosts/ranked_duel_service_mock.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "core/atomic_file.hpp"
#include "core/clock.hpp"
#include "core/dict.hpp"
#include "core/digest.hpp"
#include "core/hmac_sha256.hpp"
#include "core/secure_random.hpp"
#include "core/string_hash.hpp"
#include "sim/content/content_catalog.hpp"
#include "sim/content/hero_catalog.hpp"
#include "sim/hard_resolution.hpp"
#include "sim/snapshot.hpp"

namespace qv {

namespace {

constexpr std::string_view STATUS_WAITING = "waiting_for_players";
constexpr std::string_view STATUS_ACTIVE = "active";
constexpr std::string_view STATUS_COMPLETED = "completed";
constexpr std::string_view STATUS_ABORTED = "aborted";

bool contains(const std::vector<std::string>& list, const std::string& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// The flag is the verb of the operation that failed, so error_answer("queued", "unknown_account")
// gives {"queued": false, "error": "unknown_account"}.
Json error_answer(std::string_view flag, std::string_view code) {
    return Json{{std::string(flag), false}, {"error", std::string(code)}};
}

// A tick of -1 means the account is not in a disconnected spell; real ticks are written by
// disconnect_client and by _load.
Json new_connection() { return Json{{"status", "reserved"}, {"joined_once", false}, {"disconnected_at_tick", -1}}; }

std::string status_of(const Json& session) { return Dict::get_string(session, "status"); }

std::string slot_account(const Json& session, std::int64_t player_id) {
    const Json& slots = Dict::get_array(session, "slot_accounts");
    // Answers an empty string for a seat outside the list or an entry that is not text, so a
    // damaged record cannot cause an out-of-range read. With two slots, ids 0 and 1 pass while -1
    // and 2 do not.
    if (player_id < 0 || static_cast<std::size_t>(player_id) >= slots.size() || !slots[player_id].is_string()) {
        return {};
    }
    return slots[static_cast<std::size_t>(player_id)].get<std::string>();
}

}  // namespace

RankedDuelServiceMock::RankedDuelServiceMock(std::string storage_path_value, CompetitiveBackend* backend_value,
                                             std::string signing_key)
    : storage_path(std::move(storage_path_value)), backend(backend_value), _signing_key(std::move(signing_key)) {
    // The key is chosen in order: the argument, then the environment variable, then the built-in
    // default. Tokens and result signatures made under one key do not verify under another, so a
    // restart has to end up with the same key to honour them.
    if (_signing_key.empty()) {
        const char* configured = std::getenv(SIGNING_KEY_ENV);
        _signing_key = configured && *configured ? std::string(configured) : std::string(DEFAULT_SIGNING_KEY);
    }
}

// ---------------------------------------------------------------- document

std::unique_ptr<RankedDuelServiceMock> RankedDuelServiceMock::load_or_create(const std::string& path,
                                                                             CompetitiveBackend* backend,
                                                                             std::string signing_key) {
    auto service = std::make_unique<RankedDuelServiceMock>(path, backend, std::move(signing_key));
    // A readable document is returned as it is, without writing it back. From here on the file is
    // either absent or refused by _load.
    if (service->_load()) return service;
    if (AtomicFile::exists(path)) {
        // Never write the empty document over one that could not be read.
        service->last_load_error = "ranked_service_state_unreadable";
        service->moved_aside_path = AtomicFile::keep_refused("ranked duel service", path, service->last_load_error,
                                                             SystemClock::instance().unix_seconds());
        // When the refused file cannot be moved, the first save is skipped and the file stays
        // where it is. The caller still gets an empty service, with last_error telling why.
        if (service->moved_aside_path.empty()) {
            service->last_error = "cannot_move_unreadable_ranked_service_state";
            return service;
        }
    }
    service->save();
    return service;
}

Json RankedDuelServiceMock::_document() const {
    return Json{{"schema", SCHEMA_VERSION},
                {"queue_clock_ms", queue_clock_ms},
                {"queue_sequence", queue_sequence},
                {"tickets", tickets},
                {"account_ticket_index", account_ticket_index},
                {"sessions", sessions},
                {"pair_match_counts", pair_match_counts}};
}

bool RankedDuelServiceMock::save() {
    // A service without a path lives in memory only. This returns false without setting
    // last_error, which is why callers test storage_path before they report a failed save.
    if (storage_path.empty()) return false;
    // Ticks change only the live simulation, so its state has to be copied into the session record
    // here. Without this step the file would hold the state from the session's creation or last
    // save.
    for (const auto& [session_id, sim] : _live) {
        if (sessions.contains(session_id)) sessions[session_id]["match_state"] = sim->state.to_dict();
    }
    switch (AtomicFile::write_text_checked(storage_path, JsonText::plain(_document()))) {
        case AtomicFile::WriteOutcome::WRITTEN:
            // Clearing on success matters: advance_session and surrender read last_error
            // afterwards to learn whether the save inside _finalize_session worked.
            last_error.clear();
            return true;
        case AtomicFile::WriteOutcome::CANNOT_OPEN:
        case AtomicFile::WriteOutcome::CANNOT_WRITE:
            last_error = "cannot_open_ranked_service_state";
            return false;
        case AtomicFile::WriteOutcome::CANNOT_FINALIZE:
            break;
    }
    // The two codes tell whether a file still stands at the path after the final step failed
    // (replace) or none does (finalize).
    last_error = AtomicFile::exists(storage_path) ? "cannot_replace_ranked_service_state"
                                                  : "cannot_finalize_ranked_service_state";
    return false;
}

void RankedDuelServiceMock::_save_into(Json& answer) {
    // The operation itself stays in effect in memory when the save fails, so the answer keeps its
    // success flag and gains "saved": false with the reason.
    if (!save() && !storage_path.empty()) {
        answer["saved"] = false;
        answer["save_error"] = last_error;
    }
}

bool RankedDuelServiceMock::_load() {
    const std::optional<std::string> text = AtomicFile::read_text(storage_path);
    if (!text) return false;
    const std::optional<Json> doc = JsonText::parse(*text);
    // The schema must match exactly; an older or newer document is refused just like broken JSON,
    // and load_or_create then moves the file aside.
    if (!doc || !doc->is_object() || Dict::get_int(*doc, "schema", 0) != SCHEMA_VERSION) return false;
    queue_clock_ms = Dict::get_int(*doc, "queue_clock_ms", 0);
    queue_sequence = Dict::get_int(*doc, "queue_sequence", 0);
    // Returns a copy, with an empty object in place of any value of another kind, so the four
    // containers can be indexed by key afterwards.
    auto object_of = [&](std::string_view key) {
        const Json& value = Dict::get_object(*doc, key);
        return value.is_object() ? value : Json::object();
    };
    tickets = object_of("tickets");
    account_ticket_index = object_of("account_ticket_index");
    sessions = object_of("sessions");
    pair_match_counts = object_of("pair_match_counts");
    // Simulations are rebuilt from the records below, so none from before the load may remain.
    _live.clear();
    for (auto& [session_id, session] : sessions.items()) {
        if (!session.is_object()) continue;
        // A hand-edited or damaged record keeps its data, but every container
        // the operations write into has its kind again.
        for (const char* key : {"connections", "command_acks", "command_rate", "result", "matchmaking"}) {
            if (!session.contains(key) || !session[key].is_object()) session[key] = Json::object();
        }
        if (!session.contains("command_stream") || !session["command_stream"].is_array()) {
            session["command_stream"] = Json::array();
        }
        for (auto& [account, connection] : session["connections"].items()) {
            // A connection that is not an object starts over as reserved, which means that account
            // has to join again.
            if (!connection.is_object()) connection = new_connection();
        }
        const Json& stored = Dict::get_object(session, "match_state");
        // A session without a usable state stays in `sessions` but gets no entry in `_live`.
        // advance_session and the snapshots then answer "session_state_unavailable" instead of
        // running it.
        if (!stored.is_object() || stored.empty()) continue;
        std::optional<MatchState> state = MatchState::from_dict(stored);
        std::shared_ptr<SimMatch> sim = state ? SimMatch::from_state(std::move(*state)) : nullptr;
        if (!sim) continue;
        // Waiting sessions keep their connection marks, because the grace period is only checked
        // while a session is active.
        if (status_of(session) == STATUS_ACTIVE && session.contains("connections") &&
            session["connections"].is_object()) {
            // After a restart every connected player has the reconnect grace to come back.
            for (auto& [account, connection] : session["connections"].items()) {
                if (Dict::get_string(connection, "status") == "connected") {
                    connection["status"] = "disconnected";
                    // Stamped with the restored tick, so the full grace runs from the point where
                    // the match resumes. An account that was already disconnected keeps its older
                    // stamp.
                    connection["disconnected_at_tick"] = sim->state.tick;
                }
            }
        }
        _live[session_id] = std::move(sim);
    }
    return true;
}

// ---------------------------------------------------------------- queue

Json RankedDuelServiceMock::enqueue(const std::string& account_id, const std::string& faction_id,
                                    std::int64_t latency_ms, const std::string& client_revision,
                                    const std::string& hero_id) {
    // The checks run in order and the first failure decides the answer; nothing is changed until
    // all of them have passed.
    if (backend == nullptr || !backend->accounts().is_object() || !backend->accounts().contains(account_id)) {
        return error_answer("queued", "unknown_account");
    }
    // An account holds at most one ticket. A second request returns the existing one marked as a
    // duplicate and changes neither its faction nor its place in the queue.
    if (account_ticket_index.contains(account_id)) {
        const std::string ticket_id = Dict::get_string(account_ticket_index, account_id);
        return Json{{"queued", false}, {"duplicate", true}, {"ticket", Dict::get_object(tickets, ticket_id)}};
    }
    // Only waiting and active sessions block a new ticket; an account whose match was completed or
    // aborted may queue again.
    for (const auto& [id, session] : sessions.items()) {
        const std::string status = status_of(session);
        if ((status == STATUS_WAITING || status == STATUS_ACTIVE) &&
            contains(Dict::get_string_list(session, "slot_accounts"), account_id)) {
            return error_answer("queued", "account_already_in_session");
        }
    }
    const Json& account = backend->accounts()[account_id];
    // An account without a stored level counts as level 1, and one without a moderation state
    // below counts as "clear".
    if (Dict::get_int(account, "velkane_level", 1) < MIN_RANKED_VELKANE_LEVEL) {
        return error_answer("queued", "ranked_locked_until_velkane_level_8");
    }
    if (Dict::get_string(account, "moderation_state", "clear") == "block_ranked") {
        return error_answer("queued", "ranked_access_restricted");
    }
    if (!contains(ContentCatalog::ranked_race_ids(), faction_id)) {
        return error_answer("queued", "faction_not_ranked_eligible");
    }
    if (!contains(HeroCatalog::selectable_ids(), hero_id)) return error_answer("queued", "hero_not_ranked_eligible");
    if (latency_ms < 0 || latency_ms > MAX_LATENCY_MS) return error_answer("queued", "latency_outside_ranked_limit");
    // The revision must be identical, since both players will share one simulation.
    if (client_revision != CLIENT_REVISION) return error_answer("queued", "client_revision_not_allowed");

    // Raised only for accepted requests. It orders the queue even when several tickets share one
    // queue_clock_ms, and it also feeds the seed in _create_session.
    ++queue_sequence;
    const Json profile = backend->season_profile(account_id, std::string(MODE_ID));
    const std::string ticket_id = "duel_ticket_" + SecureRandom::hex(10);
    // The rating is copied at this moment, so a rating change while the ticket waits does not
    // affect its matching.
    const Json ticket{{"ticket_id", ticket_id},
                      {"account_id", account_id},
                      {"faction_id", faction_id},
                      {"hero_id", hero_id},
                      {"latency_ms", latency_ms},
                      {"hidden_mmr", Dict::get_real(profile, "hidden_mmr", DEFAULT_HIDDEN_MMR)},
                      {"uncertainty", Dict::get_real(profile, "uncertainty", DEFAULT_UNCERTAINTY)},
                      {"enqueued_at_ms", queue_clock_ms},
                      {"sequence", queue_sequence},
                      {"mode_id", MODE_ID},
                      {"client_revision", client_revision},
                      {"status", "queued"}};
    // The ticket and its index entry belong together: cancel_queue and run_matchmaker remove both.
    // A leftover index entry would keep the account from queueing again.
    tickets[ticket_id] = ticket;
    account_ticket_index[account_id] = ticket_id;
    Json answer{{"queued", true},
                {"ticket",
                 {{"ticket_id", ticket_id},
                  {"mode_id", MODE_ID},
                  {"faction_id", faction_id},
                  {"hero_id", hero_id},
                  {"latency_ms", latency_ms},
                  {"status", "queued"}}}};
    _save_into(answer);
    return answer;
}

Json RankedDuelServiceMock::cancel_queue(const std::string& account_id) {
    // The index finds the ticket from the account alone, so the caller needs no ticket id.
    if (!account_ticket_index.contains(account_id)) return error_answer("cancelled", "not_queued");
    const std::string ticket_id = Dict::get_string(account_ticket_index, account_id);
    tickets.erase(ticket_id);
    account_ticket_index.erase(account_id);
    Json answer{{"cancelled", true}, {"ticket_id", ticket_id}};
    _save_into(answer);
    return answer;
}

void RankedDuelServiceMock::advance_queue_time(std::int64_t delta_ms) {
    // Negative steps count as zero, so waiting times cannot shrink: a delta of -50 leaves the
    // clock alone, 250 adds 250. The new time reaches the file with the next save.
    queue_clock_ms += std::max<std::int64_t>(0, delta_ms);
}

std::string RankedDuelServiceMock::pair_key(const std::string& a, const std::string& b) {
    // Independent of the order of its arguments: ("b", "a") and ("a", "b") both give "a|b". The
    // counter of earlier matches relies on this to find one entry per pair.
    return a < b ? a + "|" + b : b + "|" + a;
}

bool RankedDuelServiceMock::_tickets_compatible(const Json& first, const Json& second, std::int64_t clock_ms) {
    if (Dict::get_string(first, "account_id") == Dict::get_string(second, "account_id")) return false;
    const std::int64_t spread =
        std::llabs(Dict::get_int(first, "latency_ms", 0) - Dict::get_int(second, "latency_ms", 0));
    if (spread > MAX_LATENCY_SPREAD_MS) return false;
    // The shorter of the two waits counts, so a long wait does not widen the window towards
    // someone who has just arrived. At clock 10000, tickets from 2000 and 9000 have waited 8000
    // and 1000 ms, and 1000 is used.
    const std::int64_t wait_ms = std::min(clock_ms - Dict::get_int(first, "enqueued_at_ms", 0),
                                          clock_ms - Dict::get_int(second, "enqueued_at_ms", 0));
    // The window grows with the wait in fractional seconds up to a cap: 2500 ms adds 2.5 times
    // MMR_WINDOW_PER_SECOND to the base.
    const double window =
        std::min(MAX_MMR_WINDOW, BASE_MMR_WINDOW + MMR_WINDOW_PER_SECOND * (static_cast<double>(wait_ms) / 1000.0));
    const double gap = std::fabs(Dict::get_real(first, "hidden_mmr", DEFAULT_HIDDEN_MMR) -
                                 Dict::get_real(second, "hidden_mmr", DEFAULT_HIDDEN_MMR));
    // A gap exactly as wide as the window still matches, as does a latency spread exactly at its
    // limit above.
    return gap <= window;
}

Json RankedDuelServiceMock::run_matchmaker() {
    // Works on copies, so `tickets` stays untouched while pairs are being formed and is cleaned up
    // in one pass at the end.
    std::vector<Json> waiting;
    for (const auto& [id, ticket] : tickets.items()) {
        if (Dict::get_string(ticket, "status") == "queued") waiting.push_back(ticket);
    }
    // Ticket ids are random, so walking the container says nothing about arrival. Sorting by
    // sequence lets the longest-queued player choose first.
    std::stable_sort(waiting.begin(), waiting.end(), [](const Json& a, const Json& b) {
        return Dict::get_int(a, "sequence", 0) < Dict::get_int(b, "sequence", 0);
    });
    std::vector<bool> matched(waiting.size(), false);
    Json notices = Json::array();
    for (std::size_t i = 0; i < waiting.size(); ++i) {
        if (matched[i]) continue;
        const Json& first = waiting[i];
        // An index equal to the list's size means that no partner has been found yet.
        std::size_t best = waiting.size();
        double best_score = 0.0;
        // Looking only at later tickets is enough. An earlier ticket that is still unmatched has
        // already been compared with this one and found incompatible, and the test is symmetric.
        for (std::size_t j = i + 1; j < waiting.size(); ++j) {
            const Json& second = waiting[j];
            if (matched[j] || !_tickets_compatible(first, second, queue_clock_ms)) continue;
            const std::string key =
                pair_key(Dict::get_string(first, "account_id"), Dict::get_string(second, "account_id"));
            // Lower is better. For a rating gap of 40, a latency difference of 20 and two earlier
            // matches, the score is 40 + 20 * LATENCY_SCORE_WEIGHT + 2 * PAIR_REPEAT_PENALTY.
            // Repeats therefore make a pair less attractive without forbidding it.
            const double score =
                std::fabs(Dict::get_real(first, "hidden_mmr", DEFAULT_HIDDEN_MMR) -
                          Dict::get_real(second, "hidden_mmr", DEFAULT_HIDDEN_MMR)) +
                LATENCY_SCORE_WEIGHT * static_cast<double>(std::llabs(Dict::get_int(first, "latency_ms", 0) -
                                                                      Dict::get_int(second, "latency_ms", 0))) +
                PAIR_REPEAT_PENALTY * static_cast<double>(Dict::get_int(pair_match_counts, key, 0));
            // The strict comparison leaves a tie with the ticket that joined the queue earlier.
            if (best == waiting.size() || score < best_score) {
                best = j;
                best_score = score;
            }
        }
        if (best == waiting.size()) continue;
        // Both flags are set before the next round, so that no ticket can end up in two sessions.
        matched[i] = true;
        matched[best] = true;
        notices.push_back(_create_session(first, waiting[best]));
    }
    // Matched accounts leave the queue in both containers; the others keep their sequence and
    // waiting time for the next run.
    for (std::size_t i = 0; i < waiting.size(); ++i) {
        if (!matched[i]) continue;
        tickets.erase(Dict::get_string(waiting[i], "ticket_id"));
        account_ticket_index.erase(Dict::get_string(waiting[i], "account_id"));
    }
    // One save covers all sessions of this run. The notices do not carry its outcome; a failure
    // shows in last_error.
    if (!notices.empty()) save();
    return notices;
}

Json RankedDuelServiceMock::_create_session(const Json& older, const Json& newer) {
    const std::string account_a = Dict::get_string(older, "account_id");
    const std::string account_b = Dict::get_string(newer, "account_id");
    const std::string key = pair_key(account_a, account_b);
    // The number of sessions this pair was given before. It is raised at creation, so aborted and
    // drawn matches count too.
    const std::int64_t encounter = Dict::get_int(pair_match_counts, key, 0);
    // Seats alternate on each meeting and the map variant changes after every two. Encounters 0,
    // 1, 2, 3 give swap no, yes, no, yes with variants 0, 0, 1, 1, so both players get each seat
    // on each variant within four matches.
    const bool swap = encounter % 2 == 1;
    const Json& side0 = swap ? newer : older;
    const Json& side1 = swap ? older : newer;
    const MapVariant& variant = DUEL_MAP_VARIANTS[static_cast<std::size_t>((encounter / 2) % 2)];
    const std::string session_id = "ranked_duel_" + SecureRandom::hex(12);
    const std::uint32_t h = StringHash::hash(session_id + ":" + std::to_string(queue_sequence));
    // The remainder lies in 0 to 2147483645, so adding 1 gives a seed from 1 to 2147483646: never
    // zero and always within a signed 32-bit range.
    const std::int64_t seed = static_cast<std::int64_t>(h % 2147483646U) + 1;

    MatchConfig config = MatchConfig::create(2, seed, MatchConfig::DIFFICULTY_NORMAL);
    config.ruleset_id = std::string(RULESET_ID);
    config.max_ticks = HARD_RESOLUTION_TICK;
    // Both seats belong to people, so no bot slot may remain from the created configuration.
    config.bot_slots.clear();
    config.team_assignments = {0, 1};
    config.base_slot_assignments = {variant.base_slots[0], variant.base_slots[1]};
    // Position 0 in each of these lists is side0 and position 1 is side1. slot_accounts below uses
    // the same order, which is what lets a slot index serve as the player id.
    config.race_assignments = {Dict::get_string(side0, "faction_id", "human"),
                               Dict::get_string(side1, "faction_id", "human")};
    const std::string default_hero(HeroCatalog::DEFAULT_HERO_ID);
    config.hero_assignments = {Dict::get_string(side0, "hero_id", default_hero),
                               Dict::get_string(side1, "hero_id", default_hero)};
    std::shared_ptr<SimMatch> sim = SimMatch::create(config);
    // Ranked players start in semi-automatic control, and submit_command refuses a switch to full
    // automatic.
    for (PlayerState& player : sim->state.players) player.army_control_mode = PlayerState::CONTROL_MODE_SEMI_AUTO;

    const std::string account0 = Dict::get_string(side0, "account_id");
    const std::string account1 = Dict::get_string(side1, "account_id");
    const std::int64_t wait_older = queue_clock_ms - Dict::get_int(older, "enqueued_at_ms", 0);
    const std::int64_t wait_newer = queue_clock_ms - Dict::get_int(newer, "enqueued_at_ms", 0);
    Json session{
        {"session_id", session_id},
        {"mode_id", MODE_ID},
        {"service_revision", SERVICE_REVISION},
        {"status", STATUS_WAITING},
        {"created_at_queue_ms", queue_clock_ms},
        {"slot_accounts", {account0, account1}},
        {"slot_factions", config.race_assignments},
        {"slot_heroes", config.hero_assignments},
        {"spawn_assignment_index", encounter},
        {"map_variant_id", variant.id},
        {"base_slot_assignments", config.base_slot_assignments},
        {"matchmaking",
         {{"mmr_gap", std::fabs(Dict::get_real(older, "hidden_mmr", DEFAULT_HIDDEN_MMR) -
                                Dict::get_real(newer, "hidden_mmr", DEFAULT_HIDDEN_MMR))},
          {"latency_spread_ms",
           std::llabs(Dict::get_int(older, "latency_ms", 0) - Dict::get_int(newer, "latency_ms", 0))},
          {"oldest_wait_ms", std::max(wait_older, wait_newer)}}},
        {"connections", {{account0, new_connection()}, {account1, new_connection()}}},
        {"command_stream", Json::array()},
        {"command_acks", Json::object()},
        {"command_rate", Json::object()},
        {"escalation_applied", false},
        {"sudden_forge_applied", false},
        {"resolution_reason", ""},
        {"result", Json::object()},
        {"match_state", sim->state.to_dict()}};
    sessions[session_id] = std::move(session);
    // The record above already holds the initial state, so to_dict has to run before the
    // simulation is moved into `_live`.
    _live[session_id] = std::move(sim);
    pair_match_counts[key] = encounter + 1;
    return Json{{"matched", true},
                {"session_id", session_id},
                {"mode_id", MODE_ID},
                {"accounts", {account0, account1}},
                {"spawn_assignment_index", encounter},
                {"map_variant_id", variant.id}};
}

// ---------------------------------------------------------------- signatures

std::string RankedDuelServiceMock::connection_token(const std::string& session_id,
                                                    const std::string& account_id) const {
    // The token is computed from its inputs rather than stored, so it survives a restart under the
    // same key. It fits one account in one session, and a change of SERVICE_REVISION makes earlier
    // tokens fail.
    return HmacSha256::hex(_signing_key,
                                   session_id + "|" + account_id + "|" + std::string(SERVICE_REVISION));
}

std::string RankedDuelServiceMock::result_signature(const Json& result) const {
    // A result without a hard resolution is hashed as if it held an empty object, so each result
    // has a digest in this position.
    const Json* hard = Dict::find(result, "hard_resolution");
    const std::string hard_digest = Digest::plain_digest(hard ? *hard : Json::object());
    std::string text;
    // The order and the separators are part of the signature: changing either makes stored results
    // fail verification. A new result field is covered only once it is added to this text.
    for (const char* key : {"session_id", "status", "winner_account_id", "loser_account_id", "resolution_reason"}) {
        text += Dict::get_string(result, key) + "|";
    }
    text += std::to_string(Dict::get_int(result, "duration_ticks", 0)) + "|";
    text += Dict::get_string(result, "final_state_hash") + "|";
    text += Dict::get_string(result, "service_revision") + "|";
    text += hard_digest;
    return HmacSha256::hex(_signing_key, text);
}

bool RankedDuelServiceMock::verify_result_ack(const Json& result) const {
    // The stored signature is not part of the signed text, so the finished result can be checked
    // as it is. The constant-time comparison does not reveal how many leading characters agree.
    return Digest::constant_time_equal(Dict::get_string(result, "server_signature"), result_signature(result));
}

// ---------------------------------------------------------------- sessions

SimMatch* RankedDuelServiceMock::live_simulation(const std::string& session_id) {
    // The pointer is borrowed from `_live`, which keeps ownership. Finished sessions stay in it
    // too, so their last state can still be shown.
    const auto it = _live.find(session_id);
    return it == _live.end() ? nullptr : it->second.get();
}

RankedDuelServiceMock::Authorized RankedDuelServiceMock::_authorize(const std::string& session_id,
                                                                    const std::string& account_id,
                                                                    const std::string& token) {
    // An empty error means success, and only then are session and player_id filled in. The session
    // pointer leads into `sessions`, so callers change the stored record directly.
    Authorized out;
    if (!sessions.contains(session_id)) {
        out.error = "unknown_session";
        return out;
    }
    Json& session = sessions[session_id];
    const std::vector<std::string> slots = Dict::get_string_list(session, "slot_accounts");
    const auto it = std::find(slots.begin(), slots.end(), account_id);
    if (it == slots.end()) {
        out.error = "not_session_participant";
        return out;
    }
    // Checked after the seat lookup, so an account outside the session is told that it is no
    // participant whatever token it sends.
    if (!Digest::constant_time_equal(token, connection_token(session_id, account_id))) {
        out.error = "invalid_connection_token";
        return out;
    }
    out.session = &session;
    // The seat index is the player id in the simulation: the second entry of slot_accounts is
    // player 1.
    out.player_id = it - slots.begin();
    return out;
}

Json RankedDuelServiceMock::session_invitation(const std::string& session_id, const std::string& account_id) {
    // This answer carries the token that the session calls checked by _authorize expect back.
    if (!sessions.contains(session_id)) return error_answer("valid", "unknown_session");
    const Json& session = sessions[session_id];
    const std::vector<std::string> slots = Dict::get_string_list(session, "slot_accounts");
    const auto it = std::find(slots.begin(), slots.end(), account_id);
    if (it == slots.end()) return error_answer("valid", "not_session_participant");
    return Json{{"valid", true},
                {"session_id", session_id},
                {"account_id", account_id},
                {"player_id", it - slots.begin()},
                {"mode_id", MODE_ID},
                {"map_variant_id", Dict::get_string(session, "map_variant_id")},
                {"connection_token", connection_token(session_id, account_id)},
                {"reconnect_grace_ticks", RECONNECT_GRACE_TICKS},
                {"service_revision", SERVICE_REVISION}};
}

Json RankedDuelServiceMock::join_session(const std::string& session_id, const std::string& account_id,
                                         const std::string& token) {
    const Authorized auth = _authorize(session_id, account_id, token);
    if (!auth.error.empty()) return error_answer("joined", auth.error);
    Json& session = *auth.session;
    const std::string status = status_of(session);
    // Active sessions accept joins as well, because this is also how a disconnected player
    // returns.
    if (status != STATUS_WAITING && status != STATUS_ACTIVE) return error_answer("joined", "session_not_joinable");
    // Replacing the whole record clears the disconnect tick, which stops the grace period for this
    // account.
    session["connections"][account_id] =
        Json{{"status", "connected"}, {"joined_once", true}, {"disconnected_at_tick", -1}};
    // The match starts only when both are connected at once. A first player who joins alone leaves
    // the session waiting, and advance_session runs no ticks until the second arrives.
    bool all_connected = true;
    for (const auto& [account, connection] : session["connections"].items()) {
        all_connected = all_connected && Dict::get_string(connection, "status") == "connected";
    }
    if (all_connected) session["status"] = STATUS_ACTIVE;
    // Built after the status change, so the player who completes the pair already sees the session
    // as active.
    Json answer{{"joined", true},
                {"player_id", auth.player_id},
                {"snapshot", _session_snapshot_of(session_id, session, auth.player_id)}};
    _save_into(answer);
    return answer;
}

Json RankedDuelServiceMock::disconnect_client(const std::string& session_id, const std::string& account_id,
                                              const std::string& token) {
    const Authorized auth = _authorize(session_id, account_id, token);
    if (!auth.error.empty()) return error_answer("applied", auth.error);
    SimMatch* sim = live_simulation(session_id);
    // Without an active match there is no tick to measure the grace period from.
    if (sim == nullptr || status_of(*auth.session) != STATUS_ACTIVE) {
        return error_answer("applied", "session_not_active");
    }
    Json& connection = (*auth.session)["connections"][account_id];
    connection["status"] = "disconnected";
    connection["disconnected_at_tick"] = sim->state.tick;
    // This is the first tick at which the account counts as expired, not the last one it may use.
    // A disconnect at tick 500 gives 500 + RECONNECT_GRACE_TICKS.
    Json answer{{"applied", true}, {"grace_until_tick", sim->state.tick + RECONNECT_GRACE_TICKS}};
    _save_into(answer);
    return answer;
}

Json RankedDuelServiceMock::submit_command(const std::string& session_id, const std::string& account_id,
                                           const std::string& token, const Json& command_data) {
    // Refusals made through this helper are not remembered, so the same command id can be sent
    // again once the cause has gone.
    auto refuse = [](std::string_view reason) { return Json{{"accepted", false}, {"reason", std::string(reason)}}; };
    const Authorized auth = _authorize(session_id, account_id, token);
    if (!auth.error.empty()) return refuse(auth.error);
    Json& session = *auth.session;
    if (status_of(session) != STATUS_ACTIVE) return refuse("session_not_active");
    if (Dict::get_string(Dict::get_object(Dict::get_object(session, "connections"), account_id), "status") !=
        "connected") {
        return refuse("client_disconnected");
    }
    SimMatch* sim = live_simulation(session_id);
    if (sim == nullptr || sim->state.over) return refuse("match_over");
    const std::optional<SimCommand> cmd = SimCommand::try_from_dict(command_data);
    if (!cmd) return refuse("malformed_command");
    // The player named in the command must be the seat the token proved; otherwise one player
    // could give orders for the other.
    if (cmd->player_id != auth.player_id) return refuse("command_authority_mismatch");
    // The id has to be positive because it is the key by which repeats are recognised.
    if (cmd->client_command_id <= 0) return refuse("missing_client_command_id");
    const std::string ack_key = account_id + ":" + std::to_string(cmd->client_command_id);
    // A repeated id gets the stored answer and does not reach the simulation again, so a client
    // may resend after losing a reply. The test comes before the rate limit, so resending costs no
    // allowance. The mark is set on a copy; the stored answer stays as it was.
    if (session["command_acks"].contains(ack_key)) {
        Json repeated = session["command_acks"][ack_key];
        repeated["duplicate"] = true;
        return repeated;
    }
    if (cmd->type == SimCommand::TYPE_SET_ARMY_CONTROL_MODE &&
        cmd->payload_string("mode") == PlayerState::CONTROL_MODE_FULL_AUTO) {
        return refuse("full_auto_unavailable_in_ranked");
    }
    // Counted per account and tick: "acc:120" holds what account "acc" sent while the simulation
    // stood at tick 120, and the next tick starts a new count.
    const std::string rate_key = account_id + ":" + std::to_string(sim->state.tick);
    const std::int64_t counted = Dict::get_int(session["command_rate"], rate_key, 0);
    if (counted >= MAX_COMMANDS_PER_ACCOUNT_TICK) return refuse("command_rate_exceeded");
    // Raised before the simulation judges the command, so commands it refuses use up the allowance
    // as well.
    session["command_rate"][rate_key] = counted + 1;
    const Json result = sim->submit_command(*cmd);
    const bool accepted = Dict::get_bool(result, "accepted", false);
    const Json ack{{"accepted", accepted},
                   {"reason", Dict::get_string(result, "reason")},
                   {"server_tick", sim->state.tick},
                   {"client_command_id", cmd->client_command_id}};
    // Stored for refusals by the simulation too: repeating that id returns the same refusal, and a
    // new attempt needs a new id.
    session["command_acks"][ack_key] = ack;
    if (accepted) {
        // Only accepted commands enter the stream, in acceptance order, since its hash becomes
        // part of the result. Nothing is saved here; the stream reaches the file with the next
        // save.
        session["command_stream"].push_back(
            Json{{"tick", sim->state.tick}, {"account_id", account_id}, {"command", cmd->to_dict()}});
    }
    return ack;
}

std::vector<std::string> RankedDuelServiceMock::_expired_accounts(const Json& session, std::int64_t tick) const {
    std::vector<std::string> expired;
    const Json& connections = Dict::get_object(session, "connections");
    // Walks the seats rather than the connection map, so the answer comes in seat order.
    for (const std::string& account : Dict::get_string_list(session, "slot_accounts")) {
        const Json& connection = Dict::get_object(connections, account);
        // The limit is inclusive: after a disconnect at tick 500 the account is listed from tick
        // 500 + RECONNECT_GRACE_TICKS on.
        if (Dict::get_string(connection, "status") == "disconnected" &&
            tick - Dict::get_int(connection, "disconnected_at_tick", tick) >= RECONNECT_GRACE_TICKS) {
            expired.push_back(account);
        }
    }
    return expired;
}

Json RankedDuelServiceMock::advance_session(const std::string& session_id, std::int64_t tick_count) {
    if (!sessions.contains(session_id)) return Json{{"advanced", 0}, {"error", "unknown_session"}};
    SimMatch* sim = live_simulation(session_id);
    if (sim == nullptr) return Json{{"advanced", 0}, {"error", "session_state_unavailable"}};
    const std::string status = status_of(sessions[session_id]);
    if (status == STATUS_WAITING) return Json{{"advanced", 0}, {"waiting", true}};
    // A finished session answers with its stored result, so a caller may keep asking after the end
    // without changing anything.
    if (status != STATUS_ACTIVE) return Json{{"advanced", 0}, {"result", sessions[session_id]["result"]}};

    // A forfeit when exactly one account is past its grace; an abort when both are.
    auto settle_expiry = [&]() {
        const Json& session = sessions[session_id];
        const std::vector<std::string> expired = _expired_accounts(session, sim->state.tick);
        if (expired.size() >= 2) {
            _abort_session(session_id, "both_players_disconnected");
            return true;
        }
        if (expired.size() == 1) {
            // With two seats, an expired account that is not in seat 0 must be in seat 1, and the
            // winner is the other one.
            const std::int64_t loser = expired[0] == slot_account(session, 0) ? 0 : 1;
            _force_winner(session_id, 1 - loser, "disconnect_forfeit");
            return true;
        }
        return false;
    };
    // A negative count becomes 0 and a large one is capped. A budget of 0 does nothing at all, not
    // even the expiry check.
    const std::int64_t budget = std::min<std::int64_t>(std::max<std::int64_t>(tick_count, 0), MAX_TICKS_PER_ADVANCE);
    std::int64_t ran = 0;
    for (std::int64_t i = 0; i < budget; ++i) {
        // Checked before the tick, so that a match whose grace has already run out does not play
        // on.
        if (settle_expiry()) break;
        sim->tick();
        ++ran;
        // Runs once after each tick and sees the new tick number. It has to stay inside the loop,
        // because the decay pulses fire on exact ticks.
        _apply_ranked_timing(session_id);
        // The order decides when several endings fall on one tick: an end reached in the
        // simulation comes first, then a disconnect, then the hard resolution.
        if (sim->state.over) {
            _finalize_session(session_id, "garage_elimination");
            break;
        }
        if (settle_expiry()) break;
        if (sim->state.tick >= HARD_RESOLUTION_TICK) {
            _force_winner(session_id, _hard_resolution_winner(*sim), "hard_resolution");
            break;
        }
    }
    // Read again after the loop, because settling the match may have changed the status and the
    // result.
    const Json& session = sessions[session_id];
    Json answer{{"advanced", ran},
                {"server_tick", sim->state.tick},
                {"status", status_of(session)},
                {"result", Dict::get_object(session, "result")}};
    // The session ended in this call and its save just ran: say when it failed.
    if (status_of(session) != STATUS_ACTIVE && !storage_path.empty() && !last_error.empty()) {
        answer["saved"] = false;
        answer["save_error"] = last_error;
    }
    return answer;
}

void RankedDuelServiceMock::_apply_ranked_timing(const std::string& session_id) {
    SimMatch* sim = live_simulation(session_id);
    if (sim == nullptr || !sessions.contains(session_id)) return;
    Json& session = sessions[session_id];
    bool escalation_applied = Dict::get_bool(session, "escalation_applied", false);
    bool sudden_forge_applied = Dict::get_bool(session, "sudden_forge_applied", false);
    const bool escalated_before = escalation_applied;
    const bool forged_before = sudden_forge_applied;
    apply_ranked_timeline(sim->state, escalation_applied, sudden_forge_applied);
    // The flags live in the session record, so a match restored from the file does not get the
    // one-time changes twice. They are only ever set, never cleared.
    if (escalation_applied && !escalated_before) session["escalation_applied"] = true;
    if (sudden_forge_applied && !forged_before) session["sudden_forge_applied"] = true;
}

void RankedDuelServiceMock::apply_ranked_timeline(MatchState& state, bool& escalation_applied,
                                                  bool& sudden_forge_applied) {
    const std::int64_t t = state.tick;
    // The flag together with >= applies the change once, even if the first call comes after the
    // exact tick.
    if (t >= ESCALATION_TICK && !escalation_applied) {
        for (PlayerState& player : state.players) {
            // Multiplying before dividing keeps the precision: dividing first would turn an income
            // of 7 into 0. The final integer division drops any fraction.
            player.income_gold = player.income_gold * ESCALATION_INCOME_PCT / 100;
            player.income_lumber = player.income_lumber * ESCALATION_INCOME_PCT / 100;
        }
        escalation_applied = true;
    }
    if (t >= SUDDEN_FORGE_TICK && !sudden_forge_applied) {
        // At least 1, so that a small percentage cannot round the countdown down to zero.
        const std::int64_t forge_countdown =
            std::max<std::int64_t>(1, Balance::SPAWN_INTERVAL_BASE_TICKS * SUDDEN_FORGE_SPAWN_PCT / 100);
        // Only shortens the wait: a base that is closer to its next spawn than forge_countdown
        // keeps its own value. It changes the current countdown once, not the later intervals.
        for (BaseState& base : state.bases) base.spawn_cooldown = std::min(base.spawn_cooldown, forge_countdown);
        sudden_forge_applied = true;
    }
    // The first pulse falls on SUDDEN_FORGE_TICK itself, where the remainder is 0, and then one
    // follows every SUDDEN_FORGE_PULSE_TICKS. No flag guards this, so a second call on the same
    // tick would take the hit points twice.
    if (t >= SUDDEN_FORGE_TICK && (t - SUDDEN_FORGE_TICK) % SUDDEN_FORGE_PULSE_TICKS == 0) {
        const RulesetConfig* ruleset = state.config.ruleset_config();
        const std::int64_t garage_hp = ruleset ? ruleset->garage_hp : Balance::GARAGE_HP;
        // The decay derives from the garage's configured hit points, not from what is left, so
        // each pulse takes the same amount from every standing base.
        const std::int64_t decay = _garage_decay(garage_hp);
        for (BaseState& base : state.bases) {
            if (base.destroyed) continue;
            base.hp = std::max<std::int64_t>(0, base.hp - decay);
            // Only marked: the owner stays in the match until it ends by the other rules.
            if (base.hp == 0) base.destroyed = true;
        }
    }
}

std::int64_t RankedDuelServiceMock::_hard_resolution_winner(const SimMatch& sim) {
    return HardResolution::winner(sim.state);
}

void RankedDuelServiceMock::_force_winner(const std::string& session_id, std::int64_t player_id,
                                          std::string_view reason) {
    SimMatch* sim = live_simulation(session_id);
    if (sim == nullptr) return;
    // Both fields must be set before finalizing, which reads the winner from the state. The over
    // mark also makes later commands be refused.
    sim->state.over = true;
    // A forced ending always names a winner: -1 would become 0 and 5 would become 1, so it cannot
    // be taken for a draw.
    sim->state.winner = std::clamp<std::int64_t>(player_id, 0, 1);
    _finalize_session(session_id, reason);
}

void RankedDuelServiceMock::_finalize_session(const std::string& session_id, std::string_view reason) {
    SimMatch* sim = live_simulation(session_id);
    if (sim == nullptr || !sessions.contains(session_id)) return;
    Json& session = sessions[session_id];
    // Makes a second call harmless: the rating is not recorded again and the signed result stays
    // as it is.
    if (status_of(session) == STATUS_COMPLETED) return;
    const MatchState& state = sim->state;
    // Both garages falling in one tick leaves no winner: a draw, not a win of seat 0.
    const bool draw = state.winner < 0;
    const std::int64_t winner = draw ? -1 : std::clamp<std::int64_t>(state.winner, 0, 1);
    const std::string winner_account = draw ? std::string() : slot_account(session, winner);
    // The loser is the other seat: winner 0 gives seat 1, winner 1 gives seat 0. A draw leaves
    // both names empty and winner_player_id at -1.
    const std::string loser_account = draw ? std::string() : slot_account(session, 1 - winner);
    Json rating_result = Json::object();
    // Draws, and services without a backend, leave the ratings alone and keep an empty
    // rating_result.
    if (!draw && backend != nullptr) {
        const Json answer =
            backend->record_ranked_placement(session_id, std::string(MODE_ID), {winner_account, loser_account});
        const Json* applied = Dict::find(answer, "result");
        if (applied != nullptr && applied->is_object()) rating_result = *applied;
    }
    Json result{{"session_id", session_id},
                {"mode_id", MODE_ID},
                {"status", STATUS_COMPLETED},
                {"winner_account_id", winner_account},
                {"loser_account_id", loser_account},
                {"winner_player_id", winner},
                {"resolution_reason", std::string(reason)},
                {"duration_ticks", state.tick},
                {"final_state_hash", state.state_hash()},
                {"command_stream_hash", Digest::plain_digest(Dict::get_array(session, "command_stream"))},
                {"rating_result", rating_result},
                {"service_revision", SERVICE_REVISION}};
    // Has to be added before signing, because result_signature includes a digest of this object.
    if (reason == "hard_resolution") result["hard_resolution"] = HardResolution::evaluate(state);
    result["server_signature"] = result_signature(result);
    session["status"] = STATUS_COMPLETED;
    session["resolution_reason"] = std::string(reason);
    session["result"] = result;
    // Keeps the record's state equal to the one whose hash stands in the result.
    session["match_state"] = state.to_dict();
    // The outcome is left in last_error, since this function returns nothing; advance_session and
    // surrender pass it on to their callers.
    save();
}

Json RankedDuelServiceMock::_abort_session(const std::string& session_id, std::string_view reason) {
    if (!sessions.contains(session_id)) return error_answer("applied", "unknown_session");
    Json& session = sessions[session_id];
    const std::string status = status_of(session);
    // A session that has ended keeps its first result; the caller gets it back marked as a
    // duplicate.
    if (status == STATUS_COMPLETED || status == STATUS_ABORTED) {
        return Json{{"applied", false}, {"duplicate", true}, {"result", session["result"]}};
    }
    // No winner or loser is named and the backend is not called, so an abort changes no rating.
    // Waiting sessions can be aborted as well as active ones.
    Json result{{"session_id", session_id},
                {"mode_id", MODE_ID},
                {"status", STATUS_ABORTED},
                {"resolution_reason", std::string(reason)},
                {"rating_applied", false},
                {"service_revision", SERVICE_REVISION}};
    // Signed before it is stored, by the same function as a completed result, so verify_result_ack
    // accepts both kinds.
    result["server_signature"] = result_signature(result);
    session["status"] = STATUS_ABORTED;
    session["result"] = result;
    Json answer{{"applied", true}, {"result", result}};
    _save_into(answer);
    return answer;
}

Json RankedDuelServiceMock::abort_server_fault(const std::string& session_id) {
    return _abort_session(session_id, "server_fault");
}

Json RankedDuelServiceMock::_session_snapshot_of(const std::string& session_id, const Json& session,
                                                 std::int64_t player_id) {
    SimMatch* sim = live_simulation(session_id);
    if (sim == nullptr) return Json{{"error", "session_state_unavailable"}};
    // Starts from the common match snapshot and adds the session's own fields, including the seat
    // of the player who asked.
    Json snapshot = MatchSnapshot::from_state(sim->state, true);
    snapshot["authoritative"] = true;
    snapshot["service_revision"] = SERVICE_REVISION;
    snapshot["session_id"] = session_id;
    snapshot["local_player_id"] = player_id;
    snapshot["session_status"] = status_of(session);
    snapshot["result"] = Dict::get_object(session, "result");
    return snapshot;
}

Json RankedDuelServiceMock::session_snapshot(const std::string& session_id, const std::string& account_id,
                                             const std::string& token) {
    const Authorized auth = _authorize(session_id, account_id, token);
    // Only the session, seat and token are checked here, not the status, so a player can still
    // fetch the final view after the match.
    if (!auth.error.empty()) return Json{{"error", auth.error}};
    return _session_snapshot_of(session_id, *auth.session, auth.player_id);
}

Json RankedDuelServiceMock::surrender(const std::string& session_id, const std::string& account_id,
                                      const std::string& token) {
    const Authorized auth = _authorize(session_id, account_id, token);
    if (!auth.error.empty()) return error_answer("applied", auth.error);
    if (status_of(*auth.session) != STATUS_ACTIVE || live_simulation(session_id) == nullptr) {
        return error_answer("applied", "session_not_active");
    }
    // The opponent's seat is 1 minus the caller's: player 0 surrendering makes player 1 the
    // winner.
    _force_winner(session_id, 1 - auth.player_id, "surrender");
    Json answer{{"applied", true}, {"result", sessions[session_id]["result"]}};
    // _force_winner has already saved, and a successful save empties last_error, so any text here
    // comes from that attempt.
    if (!last_error.empty() && !storage_path.empty()) {
        answer["saved"] = false;
        answer["save_error"] = last_error;
    }
    return answer;
}

Json RankedDuelServiceMock::admin_void_latest_result(const std::string& session_id, const std::string& action_id,
                                                     const std::string& reason) {
    if (backend == nullptr) return error_answer("applied", "missing_backend");
    if (!sessions.contains(session_id)) return error_answer("applied", "unknown_session");
    Json& session = sessions[session_id];
    // Only a completed session can have a recorded placement to void; aborted ones never reach the
    // backend.
    if (status_of(session) != STATUS_COMPLETED) return error_answer("applied", "session_not_completed");
    Json answer = backend->void_latest_ranked_match(session_id, action_id, reason);
    // A duplicate is handled like a first success, so repeating the action restores the note in
    // the session if it was missing. The signed result and the completed status stay unchanged.
    if (Dict::get_bool(answer, "applied", false) || Dict::get_bool(answer, "duplicate", false)) {
        const Json* action = Dict::find(answer, "action");
        session["admin_resolution"] = action != nullptr && action->is_object() ? *action : Json::object();
        _save_into(answer);
    }
    return answer;
}

}  // namespace qv
