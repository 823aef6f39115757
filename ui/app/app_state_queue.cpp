// The online queues and the entry into a found match: the one public record
// of the player's queue or match, the requests the screens call, the answers
// that change the record (queue states merged by priority, so that a late or
// lower answer never moves the record backwards), the casual poll with its
// automatic join, and the pending remote host that opens the match scene on
// its first snapshot.
#include <algorithm>

#include "core/dict.hpp"
#include "core/plain_text.hpp"
#include "core/secure_random.hpp"
#include "net/hosts/remote_match_host.hpp"
#include "net/online/competitive_api_client.hpp"
#include "net/transport/ranked_match_transport.hpp"
#include "sim/content/content_catalog.hpp"
#include "sim/content/hero_catalog.hpp"
#include "sim/player_state.hpp"
#include "ui/app/app_state.hpp"
#include "ui/app/remote_answers.hpp"

namespace qv {
namespace {

constexpr std::string_view RANKED_MODE = "ranked_duel_v1";
constexpr std::string_view CASUAL_MODE = "casual_ffa_v1";

bool contains(const std::vector<std::string>& ids, const std::string& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// A write's idempotency key: the prefix and 24 lower-case hex characters.
std::string fresh_key(std::string_view prefix) { return SecureRandom::id(prefix, 12).value_or(""); }

std::string data_state(const Json& record) { return Dict::get_string(record, "state"); }

}  // namespace

// Three things must hold: online services switched on, a client to carry the requests, and a last
// service status that reports a ranked host configured. A status without that flag counts as
// false. The casual requests use this same test and differ only in the refusal text they return.
bool AppState::remote_ranked_authority_ready() const {
    return public_services_online && remote_service_client != nullptr &&
           Dict::get_bool(remote_service_status, "ranked_host_configured", false);
}

// Asks the transport for its own view of its configuration, so a transport object that exists but
// is not set up still counts as not ready. The join answer tests this before building a host, and
// the reconnect tests it both at its start and before handing over a new session.
bool AppState::remote_ranked_play_transport_ready() const {
    if (!remote_ranked_match_transport) return false;
    return Dict::get_bool(remote_ranked_match_transport->configuration_status(), "ready", false);
}

namespace {

// The authority's records may carry a connection token and the game
// server's full endpoint (a match status does); neither may reach the public
// record, its signal or a snapshot, at any depth.
void scrub_connection_secrets(Json& value) {
    // The two keys are erased before the loop starts, so no iteration is under way while the
    // object shrinks. Strings, numbers and null match neither branch and end the recursion. Names
    // are compared whole, so the connection_token_present flag and the shortened host of
    // _public_ranked_session survive.
    if (value.is_object()) {
        value.erase("connection_token");
        value.erase("host_endpoint");
        for (auto& [key, item] : value.items()) scrub_connection_secrets(item);
    } else if (value.is_array()) {
        for (Json& item : value) scrub_connection_secrets(item);
    }
}

}  // namespace

// The point where this code writes the public record, so the scrub covers each state set here. It
// replaces the whole record and merges nothing: a field that should survive a change must be in
// the new value. Priorities are not looked at; a caller that needs them goes through
// _apply_remote_queue_status.
void AppState::_set_remote_ranked_state(const Json& state) {
    // Anything but an object becomes an empty object, which the priority function then reads as
    // "offline" with priority 0.
    remote_ranked_state = state.is_object() ? state : Json::object();
    scrub_connection_secrets(remote_ranked_state);
    // Emits a copy, so a listener that causes another state change while it runs does not see its
    // argument change under it.
    remote_ranked_state_changed.emit(Json(remote_ranked_state));
}

// Ranks how far along the player is; a higher number wins a merge. With "connecting" at 6, a queue
// status still saying "match" at 5 is ignored. "completed" at 2 outranks "idle" at 0, so an idle
// status does not wipe a result, while "queued" at 4 replaces it.
int AppState::_remote_queue_state_priority(const Json& state) {
    const std::string id = Dict::get_string(state, "state", "offline");
    if (id == "joining_queue" || id == "queued") return 4;
    if (id == "allocation_failed") return 3;
    if (id == "match") return 5;
    if (id == "connecting" || id == "reconnecting" || id == "connected") return 6;
    if (id == "completed") return 2;
    return 0;  // "offline", "idle", "disconnected", "error" and every unknown id
}

// Takes the mode from the record itself, then from its ticket, match or session, in that order,
// because the states keep it in different places: a joining casual record has it at the top, a
// match record inside "match". Empty means that no mode was found, which is the case for a ranked
// join in flight.
std::string AppState::_remote_queue_state_mode(const Json& state) {
    const std::string own = Dict::get_string(state, "mode_id");
    if (!own.empty()) return own;
    for (const char* key : {"ticket", "match", "session"}) {
        const Json* nested = Dict::find(state, key);
        if (nested == nullptr || !nested->is_object()) continue;
        const std::string mode = Dict::get_string(*nested, "mode_id");
        if (!mode.empty()) return mode;
    }
    return "";
}

// Merges a queue status into the record and returns whether it was taken. It is meant for status
// reads, which can overlap with later steps; answers to the player's own joins and cancels write
// the record directly.
bool AppState::_apply_remote_queue_status(const Json& incoming) {
    const int current_priority = _remote_queue_state_priority(remote_ranked_state);
    const int incoming_priority = _remote_queue_state_priority(incoming);
    if (incoming_priority < current_priority) return false;
    // Equal priority normally lets the newer answer through, so a "queued" record can be refreshed
    // by another "queued" one. A casual record is the exception: it yields only to an answer that
    // is also casual. With casual "queued" current, a ranked "queued" at the same 4 is dropped,
    // and so is one that names no mode.
    if (incoming_priority == current_priority) {
        const std::string current_mode = _remote_queue_state_mode(remote_ranked_state);
        if (current_mode == CASUAL_MODE && _remote_queue_state_mode(incoming) != current_mode) return false;
    }
    _set_remote_ranked_state(incoming);
    return true;
}

// Builds the part of a session that may be shown: it says whether a token was present but never
// carries the token, and it reduces the endpoint to its host. A player_slot of -1 means the
// session named none.
Json AppState::_public_ranked_session(const Json& session) {
    const std::string endpoint = Dict::get_string(session, "host_endpoint");
    std::string host;
    constexpr std::string_view scheme = "wss://";
    // Only an endpoint with the secure WebSocket scheme yields a host; any other leaves it empty.
    // Both cuts are needed, since a query can follow the host without a path. A remainder of
    // h:443/m?t=1 becomes h:443 at the first cut, and h:443?t=1 at the second. If neither
    // character occurs, find returns npos and substr keeps everything.
    if (endpoint.rfind(scheme, 0) == 0) {
        host = endpoint.substr(scheme.size());
        host = host.substr(0, host.find('/'));
        host = host.substr(0, host.find('?'));
    }
    return Json{{"joined", Dict::get_bool(session, "joined", false)},
                {"match_id", Dict::get_string(session, "match_id")},
                {"player_slot", Dict::get_int(session, "player_slot", -1)},
                {"host_revision", Dict::get_string(session, "host_revision")},
                {"host", host},
                {"connection_token_present", !Dict::get_string(session, "connection_token").empty()},
                {"connection_token_persisted", false}};
}

// ---- requests ----

namespace {

// The checked selection for a queue join. An empty error means it was accepted; the two ids are
// filled in even when an error is set, so the caller must test the error before using them.
struct QueueChoice {
    std::string faction_id;
    std::string hero_id;
    std::string error;
};

// The ranked queue tests the hero first, the casual one the faction first.
QueueChoice queue_choice(const std::string& faction_id, const std::string& hero_id, const std::string& preferred_hero,
                         bool hero_first, std::string_view faction_error, std::string_view hero_error) {
    QueueChoice choice;
    choice.faction_id = PlainText::lower_ascii(PlainText::trimmed(faction_id));
    const std::string hero = PlainText::trimmed(hero_id);
    // An empty hero is not an error; it asks for the preferred hero, filled in below. Only a hero
    // that the caller named is tested against the selectable list.
    const bool hero_ok = hero.empty() || contains(HeroCatalog::selectable_ids(), hero);
    const bool faction_ok = contains(ContentCatalog::ranked_race_ids(), choice.faction_id);
    // The chain reports one error, and hero_first decides which when both ids are bad: the ranked
    // queue gets the hero error, the casual queue the faction error. With a single bad id the
    // order makes no difference.
    if (hero_first && !hero_ok) choice.error = hero_error;
    else if (!faction_ok) choice.error = faction_error;
    else if (!hero_ok) choice.error = hero_error;
    choice.hero_id = HeroCatalog::normalized_id(hero.empty() ? preferred_hero : hero);
    return choice;
}

}  // namespace

Json AppState::request_remote_ranked_queue(const std::string& faction_id, std::int64_t latency_ms,
                                           const std::string& hero_id) {
    if (!remote_ranked_authority_ready()) return RemoteAnswers::refused("ranked_authority_unavailable");
    const QueueChoice choice = queue_choice(faction_id, hero_id, preferred_hero_id, true,
                                            "faction_not_ranked_eligible", "hero_not_ranked_eligible");
    if (!choice.error.empty()) return RemoteAnswers::refused(choice.error);
    // The joining record names no mode here, unlike the casual one. An empty current mode does not
    // trigger the casual exception in _apply_remote_queue_status, so a later status of equal
    // priority can replace this record whatever its mode.
    return _start_remote_queue_join(
        "ranked_queue_join", Json{{"state", "joining_queue"}, {"faction_id", choice.faction_id}, {"hero_id", choice.hero_id}},
        Json{{"mode_id", RANKED_MODE}}, latency_ms, "ranked_queue", "ranked_queue_start_failed");
}

Json AppState::request_remote_casual_queue(const std::string& faction_id, std::int64_t latency_ms,
                                           const std::string& hero_id, bool allow_bot_fallback) {
    if (!remote_ranked_authority_ready()) return RemoteAnswers::refused("casual_authority_unavailable");
    const QueueChoice choice = queue_choice(faction_id, hero_id, preferred_hero_id, false,
                                            "faction_not_casual_eligible", "hero_not_casual_eligible");
    if (!choice.error.empty()) return RemoteAnswers::refused(choice.error);
    return _start_remote_queue_join("casual_queue_join",
                                    Json{{"state", "joining_queue"},
                                         {"mode_id", CASUAL_MODE},
                                         {"faction_id", choice.faction_id},
                                         {"hero_id", choice.hero_id}},
                                    Json{{"mode_id", CASUAL_MODE},
                                         {"region_id", "finland-1"},
                                         {"allow_bot_fallback", allow_bot_fallback}},
                                    latency_ms, "casual_queue", "casual_queue_start_failed");
}

// What the two queue joins share once their checks passed: the record of
// the request in flight, the payload's common fields, the failed start and
// the analytics of a started one.
Json AppState::_start_remote_queue_join(const std::string& operation, const Json& joining, Json payload,
                                        std::int64_t latency_ms, std::string_view key_prefix,
                                        std::string_view start_error) {
    // A negative latency means that the caller has no measurement: the value from the service
    // status is used, or 50 if there is none. The clamp below then limits what is sent, so 900
    // goes out as 250 and a negative value in the status as 0.
    if (latency_ms < 0) latency_ms = Dict::get_int(remote_service_status, "authority_latency_ms", 50);
    // The record changes before the request goes out, so screens show the join at once and a start
    // that fails has a "joining_queue" to replace with "error". At priority 4 it also keeps a
    // leftover "idle" status answer from undoing the join.
    _set_remote_ranked_state(joining);
    const std::string faction_id = Dict::get_string(joining, "faction_id");
    payload["faction_id"] = faction_id;
    payload["hero_id"] = Dict::get_string(joining, "hero_id");
    payload["client_revision"] = CompetitiveApiClient::CLIENT_REVISION;
    payload["latency_ms"] = std::clamp<std::int64_t>(latency_ms, 0, 250);
    // Read from the payload and not from the joining record, since only the payload names the mode
    // for both queues.
    const std::string mode_id = Dict::get_string(payload, "mode_id");
    const Json start = _dispatch_remote(operation, payload, fresh_key(key_prefix));
    if (!RemoteAnswers::started(start)) {
        _set_remote_ranked_state(Json{{"state", "error"}, {"error", RemoteAnswers::error_or(start, start_error)}});
        return start;
    }
    record_anonymous_analytics("ranked_action", Json{{"action_id", "join_queue"},
                                                     {"mode_id", mode_id},
                                                     {"faction_id", faction_id},
                                                     {"online", true}});
    return start;
}

// The record stays as it is until the answer arrives; _on_queue_result then moves it to "idle".
// Until that happens the player is still shown as queued.
Json AppState::cancel_remote_ranked_queue() {
    if (!remote_ranked_authority_ready()) return RemoteAnswers::refused("ranked_authority_unavailable");
    const Json start = _dispatch_remote("ranked_queue_cancel", Json::object(), fresh_key("ranked_cancel"));
    if (RemoteAnswers::started(start)) {
        record_anonymous_analytics("ranked_action",
                                   Json{{"action_id", "cancel_queue"}, {"mode_id", RANKED_MODE}, {"online", true}});
    }
    return start;
}

Json AppState::cancel_remote_casual_queue() {
    if (!remote_ranked_authority_ready()) return RemoteAnswers::refused("casual_authority_unavailable");
    return _dispatch_remote("casual_queue_cancel", Json::object(), fresh_key("casual_cancel"));
}

Json AppState::accept_remote_casual_bot() {
    if (!remote_ranked_authority_ready()) return RemoteAnswers::refused("casual_authority_unavailable");
    return _dispatch_remote("casual_queue_accept_bot", Json::object(), fresh_key("casual_bot"));
}

// One entry for two reads: without a match id it asks about the queue, with one it asks about that
// match. The answers take different paths, as a queue status is merged by priority and a match
// status replaces the record. Neither call passes an idempotency key, because neither is a write.
Json AppState::refresh_remote_ranked_state(const std::string& match_id) {
    if (!remote_ranked_authority_ready()) return RemoteAnswers::refused("ranked_authority_unavailable");
    if (PlainText::trimmed(match_id).empty()) return _dispatch_remote("ranked_queue_status");
    return _dispatch_remote("ranked_match_status", Json::object(), "", Json{{"id", match_id}});
}

Json AppState::refresh_remote_casual_state(const std::string& match_id) {
    if (!remote_ranked_authority_ready()) return RemoteAnswers::refused("casual_authority_unavailable");
    if (PlainText::trimmed(match_id).empty()) return _dispatch_remote("casual_queue_status");
    return _dispatch_remote("casual_match_status", Json::object(), "", Json{{"id", match_id}});
}

Json AppState::join_remote_ranked_match(const std::string& match_id) {
    if (!remote_ranked_authority_ready() || PlainText::trimmed(match_id).empty()) {
        return RemoteAnswers::refused("ranked_match_unavailable");
    }
    const Json start = _dispatch_remote("ranked_match_join", Json::object(), fresh_key("ranked_join"),
                                        Json{{"id", match_id}});
    if (RemoteAnswers::started(start)) {
        record_anonymous_analytics("ranked_action",
                                   Json{{"action_id", "join_match"}, {"mode_id", RANKED_MODE}, {"online", true}});
    }
    return start;
}

Json AppState::join_remote_casual_match(const std::string& match_id) {
    if (!remote_ranked_authority_ready() || PlainText::trimmed(match_id).empty()) {
        return RemoteAnswers::refused("casual_match_unavailable");
    }
    return _dispatch_remote("casual_match_join", Json::object(), fresh_key("casual_join"), Json{{"id", match_id}});
}

// ---- casual poll and automatic join ----

void AppState::_schedule_remote_casual_queue_poll() {
    if (_remote_casual_queue_poll_scheduled || !public_services_online || !remote_service_client) return;
    _remote_casual_queue_poll_scheduled = true;
    _frame.call_deferred([this] {
        _timers.after(static_cast<std::int64_t>(CASUAL_QUEUE_POLL_SECONDS * 1000.0), [this] {
            // Cleared before the checks, so that every early return below still lets a later call
            // schedule a new poll.
            _remote_casual_queue_poll_scheduled = false;
            if (!public_services_online || !remote_service_client) return;
            // Everything is tested again because the delay leaves time for a cancel, a found match
            // or a switch to the ranked queue. This is also how a cancel stops the chain: no timer
            // is removed, the poll just finds a state other than "queued" and ends.
            if (data_state(remote_ranked_state) != "queued") return;
            std::string mode = Dict::get_string(Dict::get_object(remote_ranked_state, "ticket"), "mode_id");
            if (mode.empty()) mode = Dict::get_string(remote_ranked_state, "mode_id");
            if (mode != CASUAL_MODE) return;
            _dispatch_remote("casual_queue_status");
        });
    });
}

// Joins the match in the record without asking the player. It does not test the mode itself, so
// callers must have made sure that the record is casual; a ranked match is joined by an explicit
// request.
void AppState::_auto_join_allocated_casual_match() {
    if (data_state(remote_ranked_state) != "match") return;
    const std::string match_id = Dict::get_string(Dict::get_object(remote_ranked_state, "match"), "match_id");
    if (match_id.empty() || match_id == _auto_joined_casual_match_id) return;
    // Noted before the join goes out, so several status answers naming the same match lead to one
    // join. The id stays noted if that join fails, so another automatic try happens only for a
    // different match; an explicit join is not affected.
    _auto_joined_casual_match_id = match_id;
    join_remote_casual_match(match_id);
}

// ---- answers ----

bool AppState::_on_queue_result(const std::string& operation, const Json& result) {
    const bool ok = Dict::get_bool(result, "ok", false);
    const Json& data = Dict::get_object(result, "data");
    if (operation == "ranked_queue_status" || operation == "casual_queue_status") {
        if (ok) {
            _apply_remote_queue_status(data);
        } else {
            // A failed read goes through the same merge with priority 0, so it shows as an error
            // only if nothing better is known. While the record is "queued" at 4 the error is
            // dropped, and the casual branch below then schedules the next poll, so one failed
            // poll does not end the wait.
            _apply_remote_queue_status(
                Json{{"state", "error"},
                     {"mode_id", operation == "casual_queue_status" ? CASUAL_MODE : RANKED_MODE},
                     {"error", RemoteAnswers::error_or(result, "queue_status_failed")}});
        }
        if (_remote_queue_state_mode(remote_ranked_state) == CASUAL_MODE) {
            if (data_state(remote_ranked_state) == "queued") _schedule_remote_casual_queue_poll();
            _auto_join_allocated_casual_match();
        }
        return true;
    }
    if (operation == "ranked_queue_join" || operation == "ranked_queue_cancel" || operation == "casual_queue_join" ||
        operation == "casual_queue_cancel" || operation == "casual_queue_accept_bot") {
        const bool cancel = operation == "ranked_queue_cancel" || operation == "casual_queue_cancel";
        if (!ok) {
            // A failed ranked cancel leaves the record alone, so the player is still shown where
            // they were. The other four operations turn it into an error.
            if (operation != "ranked_queue_cancel") {
                _set_remote_ranked_state(Json{{"state", "error"}, {"error", RemoteAnswers::error_or(result, "ranked_queue_failed")}});
            }
            return true;
        }
        // Written directly and not merged, because this answers a request that the player made and
        // must be able to move the record down as well as up.
        _set_remote_ranked_state(data);
        if (operation == "casual_queue_join" && data_state(remote_ranked_state) == "queued") {
            _schedule_remote_casual_queue_poll();
        }
        if (operation == "casual_queue_join" || operation == "casual_queue_accept_bot") {
            _auto_join_allocated_casual_match();
        }
        // Replaces the answer's data just written, so listeners hear two changes and end on
        // "idle". A merge could not do this: "idle" has priority 0 and would lose to "queued" at
        // 4.
        if (cancel) _set_remote_ranked_state(Json{{"state", "idle"}, {"cancelled", true}});
        return true;
    }
    if (operation == "ranked_match_status" || operation == "casual_match_status") {
        if (!ok) return true;
        if (Dict::get_string(data, "status") == "completed") {
            // Also a direct write, since "completed" at 2 would lose a merge against the "match"
            // at 5 or "connected" at 6 that it follows. A failed match status, by contrast,
            // changes nothing.
            _set_remote_ranked_state(Json{{"state", "completed"},
                                          {"result", Dict::get_object(data, "result")},
                                          {"match", data},
                                          {"authority_confirmed", true}});
        } else {
            _set_remote_ranked_state(Json{{"state", "match"}, {"match", data}});
        }
        return true;
    }
    if (operation == "ranked_match_join" || operation == "casual_match_join") {
        if (!ok) {
            _set_remote_ranked_state(Json{{"state", "error"}, {"error", RemoteAnswers::error_or(result, "ranked_host_join_failed")}});
            return true;
        }
        if (!remote_ranked_play_transport_ready()) {
            _set_remote_ranked_state(Json{{"state", "error"}, {"error", "ranked_play_transport_unavailable"}});
            return true;
        }
        auto host = std::make_shared<RemoteMatchHost>();
        // The transport gets the full answer, since it needs the endpoint and token to connect;
        // the record below gets only the reduced session.
        const Json attached = host->attach_transport(remote_ranked_match_transport.get(), data);
        const Json session = _public_ranked_session(data);
        if (!RemoteAnswers::started(attached)) {
            _set_remote_ranked_state(Json{{"state", "error"},
                                          {"session", session},
                                          {"error", RemoteAnswers::error_or(attached, "ranked_transport_connect_failed")}});
            return true;
        }
        // Set before the scene is prepared, so the record already reads "connecting" when the host
        // becomes the pending one and its first snapshot can open the scene.
        _set_remote_ranked_state(Json{{"state", "connecting"}, {"session", session}, {"error", ""}});
        _begin_remote_match_scene(host, data);
        return true;
    }
    return false;
}

// ---- entering a found match ----

void AppState::_begin_remote_match_scene(const std::shared_ptr<RemoteMatchHost>& host, const Json& session) {
    if (!host) {
        _set_remote_ranked_state(Json{{"state", "error"}, {"error", "remote_match_host_invalid"}});
        return;
    }
    // A stale remote host shares the transport, whose session is now the new
    // host's: it lets go of the transport without closing that session.
    if (auto* stale = dynamic_cast<RemoteMatchHost*>(pending_host.get()); stale != nullptr && stale != host.get()) {
        stale->release_transport();
    }
    discard_pending_match_host("remote_match_replaced");
    pending_host = host;
    pending_config.reset();
    pending_match_control_mode = std::string(PlayerState::CONTROL_MODE_SEMI_AUTO);
    record_anonymous_analytics("match_started",
                               Json{{"mode_id", Dict::get_string(session, "mode_id", "online")},
                                    {"faction_id", Dict::get_string(session, "faction_id", "unknown")},
                                    {"control_mode", PlayerState::CONTROL_MODE_SEMI_AUTO},
                                    {"online", true}});
    // One shot: the first snapshot opens the scene, while this host is still
    // the one waiting for it.
    std::weak_ptr<RemoteMatchHost> weak = host;
    // The callback needs its own connection id to disconnect, but the id exists only once connect
    // has returned, so both share a slot that is filled afterwards. The host is held weakly
    // because the callback is stored in the host's own signal: a strong pointer would make the
    // host keep itself alive.
    auto link = std::make_shared<std::uint64_t>(0);
    *link = host->snapshot_updated.connect([this, weak, link](const Json&) {
        const std::shared_ptr<RemoteMatchHost> self = weak.lock();
        if (!self) return;
        self->snapshot_updated.disconnect(*link);
        // A host replaced while it waited can still deliver a snapshot; it must not open the scene
        // for the match that took its place.
        if (pending_host.get() != self.get()) return;
        if (open_match_scene) open_match_scene();
    });
}

}  // namespace qv
