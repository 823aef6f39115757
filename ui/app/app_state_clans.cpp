// Clans and clan wars, which live on the online authority: the checks made
// before a request is sent, the requests, their answers, and the clan war's
// match connection with the report of a lost one. Also the display name,
// whose editor shares the name rules of the screens.
#include <algorithm>
#include <array>

#include "core/dict.hpp"
#include "core/plain_text.hpp"
#include "core/secure_random.hpp"
#include "meta/competitive/clan_rules.hpp"
#include "meta/profile/display_name.hpp"
#include "net/hosts/remote_match_host.hpp"
#include "net/online/competitive_api_client.hpp"
#include "ui/app/app_state.hpp"
#include "ui/app/remote_answers.hpp"

namespace qv {
namespace {

// Starts from an explicit empty array, so an empty list becomes [] and not null.
Json string_list(const std::vector<std::string>& items) {
    Json out = Json::array();
    for (const std::string& item : items) out.push_back(item);
    return out;
}

// The connection fields a screen may show of a session: never its token.
Json connection_of(std::string_view state, const std::string& war_ref, const Json& session, const std::string& error) {
    // The slot falls back to -1 when it is missing or not an integer: the number 2 stays 2, while
    // the text "2" becomes -1.
    const Json* slot = Dict::find(session, "player_slot");
    return Json{{"state", std::string(state)},
                {"war_ref", war_ref},
                {"match_id", Dict::get_string(session, "match_id")},
                {"player_slot", slot != nullptr && slot->is_number_integer() ? slot->get<std::int64_t>() : -1},
                {"host_revision", Dict::get_string(session, "host_revision")},
                {"error", error}};
}

// Answers from this object while no link is handed in: the online match road
// of the ranked duel, whose transport the war's match shares.
class OwnClanWarMatchLink final : public ClanWarMatchLink {
public:
    // Works in two phases: attach_session connects a host and parks it with its session, then
    // enter_attached_match hands both to the match scene. _connect_remote_clan_war_session calls
    // them in that order.
    explicit OwnClanWarMatchLink(AppState& app) : _app(app) {}
    bool authority_ready() const override { return _app.remote_ranked_authority_ready(); }
    bool transport_ready() const override { return _app.remote_ranked_play_transport_ready(); }
    Json attach_session(const Json& session) override {
        if (!_app.remote_ranked_match_transport) return RemoteAnswers::refused("ranked_play_transport_unavailable");
        auto host = std::make_shared<RemoteMatchHost>();
        const Json attached = host->attach_transport(_app.remote_ranked_match_transport.get(), session);
        // On a failure the new host is dropped and one parked earlier is left alone. An answer
        // that is not an object is replaced, so the caller still finds an error text in it.
        if (!RemoteAnswers::started(attached)) return attached.is_object() ? attached : RemoteAnswers::refused("clan_war_transport_connect_failed");
        _attached = std::move(host);
        _session = session;
        return Json{{"started", true}};
    }
    void enter_attached_match() override {
        if (!_attached) return;
        // Moving the host out empties _attached, so a second call returns at once instead of
        // beginning the same match twice.
        std::shared_ptr<RemoteMatchHost> host = std::move(_attached);
        _app._begin_remote_match_scene(host, _session);
        // Cleared after the scene has been given the session, so this link holds no copy of it
        // while the match runs.
        _session = Json::object();
        // A host that already holds a snapshot sends no first one to wait for.
        const Json& latest = host->get_latest_snapshot();
        if (latest.is_object() && !latest.empty()) {
            // The deferred call holds a weak pointer, so it does not keep a host alive that the
            // app has let go in the meantime.
            std::weak_ptr<RemoteMatchHost> weak = host;
            _app.frame_scheduler().call_deferred([this, weak] {
                const std::shared_ptr<RemoteMatchHost> self = weak.lock();
                // Another match may have become the pending one by the time this runs, or the host
                // may be gone; the scene is then not opened.
                if (self && _app.pending_host.get() == self.get() && _app.open_match_scene) _app.open_match_scene();
            });
        }
    }
    std::string pending_remote_session_id() const override {
        // The cast gives null both when no host is pending and when the pending one is of another
        // kind. Either way the id is empty, which turns off the match filter in
        // _on_remote_clan_war_transport_state_changed.
        const auto* host = dynamic_cast<const RemoteMatchHost*>(_app.pending_host.get());
        return host != nullptr ? host->session_id : std::string();
    }

private:
    AppState& _app;
    std::shared_ptr<RemoteMatchHost> _attached;
    Json _session = Json::object();
};

// The operations whose answers go to _on_clan_answer. The size is written out: one name too many
// does not compile, one too few leaves an empty entry that would match an empty operation name.
constexpr std::array<std::string_view, 8> CLAN_ANSWERS = {
    "clan_snapshot", "clan_create", "clan_join", "clan_member_set_role", "clan_member_kick", "clan_transfer_ownership",
    "clan_invite", "clan_leave"};
// The operations whose answers go to _on_clan_war_answer. A new request needs its name in one of
// the two lists, or _on_clan_result reports its answer as not handled.
constexpr std::array<std::string_view, 10> WAR_ANSWERS = {
    "clan_war_inbox", "clan_war_snapshot", "clan_war_create", "clan_war_accept", "clan_war_cancel", "clan_war_ready",
    "clan_war_admit", "clan_war_join", "clan_war_disconnect", "clan_war_leaderboard"};

template <std::size_t N>
bool in_list(std::string_view name, const std::array<std::string_view, N>& names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

bool AppState::_is_clan_war_mode(std::string_view mode_id) { return ClanRules::is_clan_war_mode(mode_id); }

bool AppState::_clan_war_ref_is_valid(std::string_view war_ref) { return !ClanRules::clean_war_ref(war_ref).empty(); }

ClanWarMatchLink& AppState::_clan_war_link() {
    // A link handed in wins, and it is looked up on each call, so it can be set even after the own
    // link exists. The own link is created on first need and then kept, because it holds the
    // parked host between attaching and entering.
    if (clan_war_match_link) return *clan_war_match_link;
    if (!_own_clan_war_link) _own_clan_war_link = std::make_unique<OwnClanWarMatchLink>(*this);
    return *_own_clan_war_link;
}

bool AppState::_clan_requests_offline() const { return !public_services_online || !remote_service_client; }

Json AppState::_dispatch_clan(const std::string& operation, const Json& payload, std::string_view key_prefix,
                              const Json& path_params) {
    std::string key;
    // An empty prefix marks a read, such as the war inbox, a war snapshot or the leaderboard, and
    // sends an empty key. With a prefix each call draws a new random key, so pressing a button
    // twice gives two requests with different keys.
    if (!key_prefix.empty()) {
        const std::optional<std::string> id = SecureRandom::id(key_prefix, 12);
        if (!id) return RemoteAnswers::refused("idempotency_key_unavailable");
        key = *id;
    }
    return _dispatch_remote(operation, payload, key, path_params);
}

// ---------------------------------------------------------------- requests

Json AppState::request_remote_clan_create(std::string_view clan_name, std::string_view clan_tag) {
    if (_clan_requests_offline()) return RemoteAnswers::refused("clan_authority_offline");
    const std::string name = ClanRules::clean_name(clan_name);
    const std::string tag = ClanRules::clean_tag(clan_tag);
    // An empty result of the cleaning means the text was rejected. The request carries the cleaned
    // texts, not the typed ones.
    if (name.empty() || tag.empty()) return RemoteAnswers::refused("clan_identity_invalid");
    return _dispatch_clan("clan_create", Json{{"name", name}, {"tag", tag}}, "clan_create");
}

Json AppState::request_remote_clan_join(std::string_view invite_code) {
    if (_clan_requests_offline()) return RemoteAnswers::refused("clan_authority_offline");
    const std::string code = ClanRules::clean_invite_code(invite_code);
    if (code.empty()) return RemoteAnswers::refused("clan_invite_invalid");
    return _dispatch_clan("clan_join", Json{{"invite_code", code}}, "clan_join");
}

Json AppState::request_remote_clan_invite() {
    // The code comes back with the answer, which _on_clan_answer stores under "invite" in
    // remote_clan_data.
    if (_clan_requests_offline()) return RemoteAnswers::refused("clan_authority_offline");
    return _dispatch_clan("clan_invite", Json::object(), "clan_invite");
}

Json AppState::request_remote_clan_leave() {
    // Sending the request changes nothing locally: remote_clan_data keeps the clan until a
    // successful answer clears it.
    if (_clan_requests_offline()) return RemoteAnswers::refused("clan_authority_offline");
    return _dispatch_clan("clan_leave", Json::object(), "clan_leave");
}

Json AppState::request_remote_clan_member_action(std::string_view member_ref, std::string_view action,
                                                 std::string_view role) {
    if (_clan_requests_offline()) return RemoteAnswers::refused("clan_authority_offline");
    const std::string ref = PlainText::trimmed(member_ref);
    // With a start position of 0, rfind looks at the beginning of the text alone, so this is a
    // prefix test; the prefix further along in the text is not enough.
    if (ref.rfind(ClanRules::MEMBER_REF_PREFIX, 0) != 0) return RemoteAnswers::refused("clan_member_ref_invalid");
    const Json path{{"member", ref}};
    if (action == "set_role") {
        return _dispatch_clan("clan_member_set_role", Json{{"role", std::string(role)}}, "clan_member", path);
    }
    if (action == "kick") return _dispatch_clan("clan_member_kick", Json::object(), "clan_member", path);
    if (action == "transfer_ownership") {
        return _dispatch_clan("clan_transfer_ownership", Json::object(), "clan_member", path);
    }
    // Reached by any action other than the three above. The comparison is exact, so "Kick" ends
    // here as well.
    return RemoteAnswers::refused("clan_action_invalid");
}

Json AppState::request_remote_clan_war_refresh() {
    if (_clan_requests_offline()) return RemoteAnswers::refused("clan_authority_offline");
    return _dispatch_clan("clan_war_inbox", Json::object(), {});
}

Json AppState::request_remote_clan_war_leaderboard(std::string_view format_id) {
    const std::string format = ClanRules::clean_format(format_id);
    if (format.empty()) return RemoteAnswers::refused("clan_war_format_not_available");
    // Needs a service client but not public_services_online, so the leaderboard can be asked for
    // in a state where the other clan requests are refused as offline.
    if (!remote_service_client) return RemoteAnswers::refused("clan_leaderboard_authority_offline");
    return _dispatch_clan("clan_war_leaderboard", Json::object(), {}, Json{{"format", format}});
}

Json AppState::request_remote_clan_war_create(std::string_view format_id,
                                              const std::vector<std::string>& roster_member_refs) {
    const ClanRules::Roster roster = ClanRules::validated_roster(format_id, roster_member_refs);
    // The roster is judged before the connection, so a player with an unsuitable roster is told
    // about that even while offline.
    if (!roster.error.empty()) return RemoteAnswers::refused(roster.error);
    if (_clan_requests_offline()) return RemoteAnswers::refused("clan_authority_offline");
    return _dispatch_clan("clan_war_create",
                          Json{{"format_id", roster.format_id}, {"roster_member_refs", string_list(roster.member_refs)}},
                          "clan_war_create");
}

Json AppState::request_remote_clan_war_accept(std::string_view war_ref, std::string_view format_id,
                                              const std::vector<std::string>& roster_member_refs) {
    const std::string ref = ClanRules::clean_war_ref(war_ref);
    if (ref.empty()) return RemoteAnswers::refused("clan_war_ref_invalid");
    // A war already held is accepted in its own format, whatever the caller passes.
    std::string format(format_id);
    // The held references are cleaned like the one passed in, so a mere difference in form does
    // not hide a match. If the war is not held, the caller's format stays in force.
    for (const Json& war : Dict::get_array(remote_clan_war_data, "wars")) {
        if (ClanRules::clean_war_ref(Dict::get_string(war, "war_ref")) == ref) {
            format = Dict::get_string(war, "format_id");
            break;
        }
    }
    const ClanRules::Roster roster = ClanRules::validated_roster(format, roster_member_refs);
    if (!roster.error.empty()) return RemoteAnswers::refused(roster.error);
    if (_clan_requests_offline()) return RemoteAnswers::refused("clan_authority_offline");
    // The format is not sent: it served to check the roster, and the war is named by the reference
    // in the path.
    return _dispatch_clan("clan_war_accept", Json{{"roster_member_refs", string_list(roster.member_refs)}},
                          "clan_war_accept", Json{{"war", ref}});
}

Json AppState::request_remote_clan_war_cancel(std::string_view war_ref) {
    const std::string ref = ClanRules::clean_war_ref(war_ref);
    // Cancel, ready and admit share one order: the reference is checked first, then the
    // connection, and the cleaned reference goes into the path.
    if (ref.empty()) return RemoteAnswers::refused("clan_war_ref_invalid");
    if (_clan_requests_offline()) return RemoteAnswers::refused("clan_authority_offline");
    return _dispatch_clan("clan_war_cancel", Json::object(), "clan_war_cancel", Json{{"war", ref}});
}

Json AppState::request_remote_clan_war_ready(std::string_view war_ref, bool ready) {
    const std::string ref = ClanRules::clean_war_ref(war_ref);
    if (ref.empty()) return RemoteAnswers::refused("clan_war_ref_invalid");
    if (_clan_requests_offline()) return RemoteAnswers::refused("clan_authority_offline");
    // One request both sets and withdraws readiness, depending on the value. The held war changes
    // when the answer comes back and _upsert_remote_clan_war stores it.
    return _dispatch_clan("clan_war_ready", Json{{"ready", ready}}, "clan_war_ready", Json{{"war", ref}});
}

Json AppState::request_remote_clan_war_admit(std::string_view war_ref) {
    const std::string ref = ClanRules::clean_war_ref(war_ref);
    if (ref.empty()) return RemoteAnswers::refused("clan_war_ref_invalid");
    if (_clan_requests_offline()) return RemoteAnswers::refused("clan_authority_offline");
    // Admitting does not open the match connection; its answer just updates the held war. The
    // connection begins with the answer to clan_war_join.
    return _dispatch_clan("clan_war_admit", Json::object(), "clan_war_admit", Json{{"war", ref}});
}

Json AppState::join_remote_clan_war(std::string_view war_ref) {
    const std::string ref = ClanRules::clean_war_ref(war_ref);
    if (ref.empty()) return RemoteAnswers::refused("clan_war_ref_invalid");
    // Asks the link and not _clan_requests_offline, so that a link handed in also decides whether
    // a join can be tried.
    if (!_clan_war_link().authority_ready()) return RemoteAnswers::refused("clan_war_authority_unavailable");
    // "joining" is announced before the request goes out, so screens can show it while the answer
    // is awaited. The signal carries the war data; the connection itself is a separate member.
    remote_clan_war_connection = Json{{"state", "joining"}, {"war_ref", ref}};
    remote_clan_war_state_changed.emit(Json(remote_clan_war_data));
    const Json start = _dispatch_clan("clan_war_join", Json::object(), "clan_war_join", Json{{"war", ref}});
    if (!RemoteAnswers::started(start)) {
        // No answer will follow: a connection left "joining" would keep the
        // screens from ever offering this war's join again.
        const std::string error = RemoteAnswers::error_or(start, "clan_war_join_start_failed");
        remote_clan_war_connection = Json{{"state", "error"}, {"war_ref", ref}, {"error", error}};
        remote_clan_war_state_changed.emit(Json(remote_clan_war_data));
    }
    return start;
}

Json AppState::disconnect_remote_clan_war(std::string_view war_ref) {
    const std::string ref = ClanRules::clean_war_ref(war_ref);
    if (ref.empty()) return RemoteAnswers::refused("clan_war_ref_invalid");
    if (!_clan_war_link().authority_ready()) return RemoteAnswers::refused("clan_war_authority_unavailable");
    // Noted before the request is sent, so that a lost connection reported for the same war in the
    // meantime does not lead to a second disconnect request.
    _clan_war_disconnect_reported_for = ref;
    const Json start =
        _dispatch_clan("clan_war_disconnect", Json::object(), "clan_war_disconnect", Json{{"war", ref}});
    // Nothing was sent, so the note is withdrawn; otherwise a later loss of this war's connection
    // would be taken for one already reported.
    if (!RemoteAnswers::started(start)) _clan_war_disconnect_reported_for.clear();
    return start;
}

// ---------------------------------------------------------------- the war's match connection

void AppState::_connect_remote_clan_war_session(const Json& session) {
    const std::string ref = ClanRules::clean_war_ref(Dict::get_string(session, "war_ref"));
    if (ref.empty()) {
        remote_clan_war_connection = Json{{"state", "error"}, {"error", "clan_war_session_invalid"}};
        _set_clan_war_error("clan_war_session_invalid");
        remote_clan_war_state_changed.emit(Json(remote_clan_war_data));
        return;
    }
    // Later transport reports are tied to their war through this member, as the handler takes a
    // match id from them but no war reference.
    _active_remote_clan_war_ref = ref;
    // A new session starts with no loss reported. Without this, rejoining the same war after a
    // loss would keep the next loss from being reported.
    _clan_war_disconnect_reported_for.clear();
    ClanWarMatchLink& link = _clan_war_link();
    if (!link.transport_ready()) {
        remote_clan_war_connection =
            Json{{"state", "error"}, {"war_ref", ref}, {"error", "ranked_play_transport_unavailable"}};
        _set_clan_war_error("ranked_play_transport_unavailable");
        remote_clan_war_state_changed.emit(Json(remote_clan_war_data));
        return;
    }
    const Json attach = link.attach_session(Json(session));
    const bool attached = RemoteAnswers::started(attach);
    remote_clan_war_connection = connection_of(attached ? "connecting" : "error", ref, session,
                                               attached ? "" : RemoteAnswers::error_or(attach, "clan_war_transport_connect_failed"));
    if (attached) {
        // Entered after the connection has been set to "connecting" and before the signal at the
        // end, so listeners to that signal find both the new state and the match already begun.
        link.enter_attached_match();
        _dispatch_clan("clan_war_snapshot", Json::object(), {}, Json{{"war", ref}});
    }
    remote_clan_war_state_changed.emit(Json(remote_clan_war_data));
}

void AppState::_on_remote_clan_war_transport_state_changed(const Json& session_snapshot) {
    const std::string match_id = Dict::get_string(session_snapshot, "match_id");
    const std::string pending = _clan_war_link().pending_remote_session_id();
    // Reports about another match are dropped: with "m1" pending, a report for "m2" changes
    // nothing. If either id is empty there is nothing to compare, and the report is let through.
    if (!pending.empty() && !match_id.empty() && match_id != pending) return;
    std::string state = Dict::get_string(session_snapshot, "state", "error");
    // The default above covers a missing state, this line one that is present but empty; both are
    // treated as an error.
    if (state.empty()) state = "error";
    // "active" is stored as "connected"; other states keep their name.
    remote_clan_war_connection = connection_of(state == "active" ? "connected" : state, _active_remote_clan_war_ref,
                                               session_snapshot, Dict::get_string(session_snapshot, "error"));
    remote_clan_war_state_changed.emit(Json(remote_clan_war_data));
    // After a completed match the war's record is fetched again, and the answer replaces the held
    // one through _upsert_remote_clan_war.
    if (state == "completed" && remote_service_client && !_active_remote_clan_war_ref.empty()) {
        _dispatch_clan("clan_war_snapshot", Json::object(), {}, Json{{"war", _active_remote_clan_war_ref}});
    }
    if (state == "disconnected" || state == "error") {
        const std::string ref = _active_remote_clan_war_ref;
        // The reference is copied now because the report runs later, when
        // _active_remote_clan_war_ref may already name another war.
        _frame.call_deferred([this, ref] { _report_remote_clan_war_socket_loss(ref); });
    }
}

void AppState::_report_remote_clan_war_socket_loss(std::string_view war_ref) {
    const std::string ref = PlainText::lower_ascii(PlainText::trimmed(war_ref));
    // A "disconnected" followed by an "error" queues two reports for one war. The first sets the
    // note in disconnect_remote_clan_war, and the second then ends here.
    if (ref.empty() || ref == _clan_war_disconnect_reported_for) return;
    // The returned answer is not needed: if the request could not start, the callee has already
    // withdrawn its note, so a further report can try again.
    disconnect_remote_clan_war(ref);
}

// ---------------------------------------------------------------- answers

bool AppState::_on_clan_result(const std::string& operation, const Json& result) {
    // The return value tells whether the operation belongs here, not whether it succeeded: a
    // failed clan request still gives true.
    if (in_list(operation, CLAN_ANSWERS)) {
        _on_clan_answer(operation, result);
    } else if (in_list(operation, WAR_ANSWERS)) {
        _on_clan_war_answer(operation, result);
    } else if (operation == "profile_display_name") {
        _on_display_name_answer(result);
    } else {
        return false;
    }
    return true;
}

void AppState::_set_clan_war_error(const std::string& error) { remote_service_status["clan_war_error"] = error; }

void AppState::_on_clan_answer(const std::string& operation, const Json& result) {
    const bool ok = Dict::get_bool(result, "ok", false);
    const Json& data = Dict::get_object(result, "data");
    if (operation == "clan_invite") {
        if (ok) {
            // Adds the invite to the held record and leaves the clan and the membership as they
            // are.
            remote_clan_data["invite"] = data;
            remote_service_status.erase("clan_error");
        } else {
            remote_service_status["clan_error"] = RemoteAnswers::error_or(result, "clan_invite_failed");
        }
    } else if (operation == "clan_leave") {
        if (ok) {
            // Both keys are set to null instead of being removed, since screens read them. A held
            // invite disappears with the old record.
            remote_clan_data = Json{{"clan", nullptr}, {"membership", nullptr}};
            remote_service_status.erase("clan_error");
        } else {
            remote_service_status["clan_error"] = RemoteAnswers::error_or(result, "clan_leave_failed");
        }
    } else if (ok) {
        // The remaining operations are taken to answer with the whole clan record, which replaces
        // the held one. An invite from before is therefore kept only if the answer brings it
        // again.
        Json clan = data;
        // Screens read both keys; an answer without them still means "none".
        if (!clan.contains("clan")) clan["clan"] = nullptr;
        if (!clan.contains("membership")) clan["membership"] = nullptr;
        const std::string code = Dict::get_string(clan, "invite_code");
        if (!code.empty()) {
            // Gathers the code and its expiry under "invite", the key that the clan_invite answer
            // also fills. A missing expiry becomes 0.
            clan["invite"] = Json{{"invite_code", code}, {"expires_at", Dict::get_int(clan, "invite_expires_at", 0)}};
        }
        remote_clan_data = std::move(clan);
        remote_service_status.erase("clan_error");
        remote_service_status.erase("clan_error_data");
    } else {
        remote_service_status["clan_error"] = RemoteAnswers::error_or(result, "clan_request_failed");
        remote_service_status["clan_error_data"] = data;
    }
    remote_clan_state_changed.emit(Json(remote_clan_data));
    // A replaced clan record is followed by a fresh war inbox. This cannot go round in circles,
    // because the inbox answer is handled by _on_clan_war_answer, which requests no clan record.
    const bool replaces_record = operation != "clan_invite" && operation != "clan_leave";
    if (ok && replaces_record && remote_service_client) _dispatch_clan("clan_war_inbox", Json::object(), {});
}

void AppState::_upsert_remote_clan_war(const Json& war) {
    const std::string ref = Dict::get_string(war, "war_ref");
    if (ref.empty()) return;
    Json stored = war;
    // Set to false whatever the answer said. The inbox branch of _on_clan_war_answer does the
    // same, so held wars agree however they arrived.
    stored["bots_allowed"] = false;
    Json& wars = remote_clan_war_data["wars"];
    // Looking up a missing key creates it with the value null, so it has to be turned into an
    // array before wars are searched and inserted.
    if (!wars.is_array()) wars = Json::array();
    const auto held = std::find_if(wars.begin(), wars.end(),
                                   [&](const Json& w) { return Dict::get_string(w, "war_ref") == ref; });
    if (held != wars.end()) {
        *held = std::move(stored);
    } else {
        // A war not yet held goes to the front, while a known one is replaced where it stands:
        // with A and B held, a new C gives C, A, B, and an update of B leaves the order unchanged.
        wars.insert(wars.begin(), std::move(stored));
    }
    remote_clan_war_data["bots_allowed"] = false;
}

void AppState::_on_clan_war_answer(const std::string& operation, const Json& result) {
    const bool ok = Dict::get_bool(result, "ok", false);
    const Json& data = Dict::get_object(result, "data");
    if (operation == "clan_war_inbox") {
        if (ok) {
            Json inbox = data;
            // This pointer leads into inbox itself, so the filtered list is built apart and
            // assigned after the loop; assigning it earlier would replace the array still being
            // read.
            const Json* wars = Dict::find(inbox, "wars");
            Json kept = Json::array();
            if (wars != nullptr && wars->is_array()) {
                for (const Json& war : *wars) {
                    // Entries that are not objects are left out, so the code that reads held wars
                    // can count on objects.
                    if (!war.is_object()) continue;
                    Json stored = war;
                    stored["bots_allowed"] = false;
                    kept.push_back(std::move(stored));
                }
            }
            inbox["wars"] = std::move(kept);
            // An answer without formats keeps those already held, so a shorter answer does not
            // take them away from the screens.
            if (!inbox.contains("formats")) inbox["formats"] = remote_clan_war_data["formats"];
            inbox["bots_allowed"] = false;
            remote_clan_war_data = std::move(inbox);
            remote_service_status.erase("clan_war_error");
        } else {
            _set_clan_war_error(RemoteAnswers::error_or(result, "clan_war_inbox_failed"));
        }
    } else if (operation == "clan_war_join") {
        if (ok) {
            // A successful join answer is just the session to connect with. The function called
            // here sets the connection state and any error of its own, and it emits the signal as
            // well.
            _connect_remote_clan_war_session(data);
        } else {
            const std::string error = RemoteAnswers::error_or(result, "clan_war_host_join_failed");
            remote_clan_war_connection = Json{{"state", "error"}, {"error", error}};
            _set_clan_war_error(error);
        }
    } else if (operation == "clan_war_disconnect") {
        if (ok) {
            const std::string ref = Dict::get_string(data, "war_ref");
            // If the answer names no war, the one connected last is meant.
            remote_clan_war_connection =
                Json{{"state", "disconnected"}, {"war_ref", ref.empty() ? _active_remote_clan_war_ref : ref}};
        } else {
            _set_clan_war_error(RemoteAnswers::error_or(result, "clan_war_disconnect_failed"));
        }
    } else if (operation == "clan_war_leaderboard") {
        if (ok) {
            const std::string format = Dict::get_string(data, "format_id");
            // A table is stored only when its format is already in cleaned form, so one format
            // cannot end up under two spellings. Other tables are skipped without setting an
            // error.
            if (!format.empty() && format == ClanRules::clean_format(format)) {
                remote_clan_war_leaderboards[format] = data;
            }
            remote_service_status.erase("clan_war_leaderboard_error");
        } else {
            remote_service_status["clan_war_leaderboard_error"] = RemoteAnswers::error_or(result, "clan_war_leaderboard_failed");
        }
    } else if (ok) {
        // Snapshot, create, accept, cancel, ready and admit end here, with one war as their data.
        // A cancelled war is therefore updated in the list, not taken out of it.
        _upsert_remote_clan_war(data);
        remote_service_status.erase("clan_war_error");
    } else {
        _set_clan_war_error(RemoteAnswers::error_or(result, "clan_war_request_failed"));
    }
    // Sent after failures and leaderboard answers too, because the errors, the connection and the
    // leaderboards live in members beside the data the signal carries.
    remote_clan_war_state_changed.emit(Json(remote_clan_war_data));
}

// ---------------------------------------------------------------- display name

Json AppState::set_remote_display_name(std::string_view display_name) {
    if (_clan_requests_offline()) return RemoteAnswers::refused("profile_authority_offline");
    // The name is cleaned before the request, and an empty result means it cannot be used. The
    // held profile keeps the old name until the answer arrives.
    const std::string name = DisplayName::cleaned_input(display_name);
    if (name.empty()) return RemoteAnswers::refused("display_name_invalid");
    return _dispatch_clan("profile_display_name", Json{{"display_name", name}}, "display_name");
}

Json AppState::set_local_display_name(std::string_view display_name) {
    const std::string name = DisplayName::cleaned_input(display_name);
    if (name.empty()) return Json{{"applied", false}, {"error", "display_name_invalid"}};
    CompetitiveBackendMock& backend = _ensure_competitive_backend();
    const std::string profile_id = progression->profile_id();
    const Json* account = Dict::find(backend.accounts(), profile_id);
    if (account == nullptr || !account->is_object()) return Json{{"applied", false}, {"error", "missing_account"}};
    // The call takes the whole public profile, so faction, region and opt-in are passed back as
    // stored and just the name changes. Missing values are filled with "human", an empty region
    // and false.
    const Json answer =
        backend.update_public_profile(profile_id, name, Dict::get_string(*account, "faction_id", "human"),
                                      Dict::get_string(*account, "region"), Dict::get_bool(*account, "region_opt_in", false));
    if (!Dict::get_bool(answer, "applied", false)) {
        return Json{{"applied", false}, {"error", RemoteAnswers::error_or(answer, "display_name_update_failed")}};
    }
    // An answer without "saved" counts as saved. With "applied" true and "saved" false the change
    // is still reported as not applied, since it did not reach the disk.
    if (!Dict::get_bool(answer, "saved", true)) return Json{{"applied", false}, {"error", "profile_save_failed"}};
    remote_service_status.erase("display_name_error");
    return Json{{"applied", true}, {"display_name", name}};
}

void AppState::_on_display_name_answer(const Json& result) {
    if (!Dict::get_bool(result, "ok", false)) {
        remote_service_status["display_name_error"] = RemoteAnswers::error_or(result, "display_name_update_failed");
        // The profile data has not changed, but the signal is sent all the same so that screens
        // pick up the new error.
        remote_profile_state_changed.emit(Json(remote_profile_data));
        return;
    }
    remote_service_status.erase("display_name_error");
    Json account = Dict::get_object(remote_profile_data, "account");
    // Takes the name from the answer and not from the request, so the profile shows what the
    // authority accepted.
    account["display_name"] = Dict::get_string(Dict::get_object(result, "data"), "display_name");
    // Setting a key on a JSON value that is neither an object nor null throws, so anything else is
    // replaced by an empty object first.
    if (!remote_profile_data.is_object()) remote_profile_data = Json::object();
    remote_profile_data["account"] = std::move(account);
    remote_profile_state_changed.emit(Json(remote_profile_data));
    // Asks for the leaderboard again, so that entries fetched before the change do not go on
    // showing the old name.
    request_remote_leaderboard_refresh();
}

}  // namespace qv
