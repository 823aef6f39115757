// Clans and clan wars in the application object: the refusals made before a
// request goes out, the answers routed through the dispatcher, the war's
// match connection over a fake online match road, and the requests as the
// fake authority receives them over TLS on loopback.
#include <gtest/gtest.h>

#include <functional>

#include "core/dict.hpp"
#include "tests/ui/app/app_state_remote_fixture.hpp"
#include "ui/app/clan_war_match_link.hpp"

namespace qv {
namespace {

using test::FakeAuthority;
using test::one;

// A well-formed war reference: "clanwar_" and 16 lower-case hex digits. The refusal table below
// uses one with 15 digits to show that the length counts.
constexpr std::string_view WAR_REF = "clanwar_0123456789abcdef";
// A distinctive text, so that searching a dumped record for it reveals a leak of the session's
// secret.
constexpr std::string_view CONNECTION_TOKEN = "war_connection_token_0123456789_abcdefgh";

// Together with failed, builds results in the shape the dispatcher takes, so tests can feed it
// answers without a server.
Json ok(const Json& data) { return Json{{"ok", true}, {"data", data}}; }
// The extra keys are merged over the base, so a case can add an error and its data. With no extra
// keys the application has to fall back on its own error name for the operation.
Json failed(const Json& extra = Json::object()) {
    Json r{{"ok", false}};
    r.update(extra);
    return r;
}

// A full answer to a join. Tests vary the reference, to send malformed or untidy ones, and the
// match id, to tell one session of a war from the next.
Json war_session(std::string_view ref = WAR_REF, std::string_view match_id = "match_war_1") {
    return Json{{"war_ref", std::string(ref)},        {"match_id", std::string(match_id)},
                {"player_slot", 3},                  {"host_revision", "quorv-velkane-headless-v2"},
                {"mode_id", "clan_war_2v2_v1"},       {"host_endpoint", "wss://127.0.0.1:1/match"},
                {"connection_token", std::string(CONNECTION_TOKEN)}};
}

// Stands in for the online match road: it records what the application hands over and answers from
// public fields, which a test changes between steps to steer the next call.
struct FakeMatchLink final : ClanWarMatchLink {
    bool authority_ready() const override { return authority; }
    bool transport_ready() const override { return transport; }
    Json attach_session(const Json& session) override {
        // The session is recorded whatever the prepared answer is, so a refused attach counts here
        // too.
        attached.push_back(session);
        return attach_answer;
    }
    void enter_attached_match() override { ++entered; }
    // The application compares this id with the match id in a transport event, so a test must set
    // it before sending an event that is meant to count.
    std::string pending_remote_session_id() const override { return pending; }

    bool authority = true;
    bool transport = true;
    Json attach_answer = Json{{"started", true}};
    std::vector<Json> attached;
    int entered = 0;
    std::string pending;
};

class AppStateClans : public test::AppStateRemote {
protected:
    // The application takes ownership of the link, and the returned reference is good only while
    // that application lives and keeps this link. Call it before the step that joins a war.
    FakeMatchLink& fake_link(AppState& app) {
        auto link = std::make_unique<FakeMatchLink>();
        FakeMatchLink& raw = *link;
        app.clan_war_match_link = std::move(link);
        return raw;
    }
    // Every signal payload the screens would get.
    void record(AppState& app) {
        // Payloads arrive by value, so each stored entry shows the record as it was when the
        // signal went out. The lambdas write into the fixture's vectors, which must outlive the
        // application.
        app.remote_clan_state_changed.connect([this](Json data) { clan_signals.push_back(data); });
        app.remote_clan_war_state_changed.connect([this](Json data) { war_signals.push_back(data); });
    }
    // Returns once the services are online and the profile snapshot is in, since the requests that
    // follow depend on both. EXPECT is used because the ASSERT macros cannot return from a
    // function that has a result.
    std::unique_ptr<AppState> booted(FakeAuthority& authority) {
        auto app = online_app(authority);
        EXPECT_TRUE(run(*app, [&] { return app->public_services_online && !app->remote_profile_data.empty(); }))
            << app->remote_service_status.dump();
        return app;
    }
    // Matches the target by prefix so that a query string does not hide a request. The price is
    // that "/v1/clans" also finds "/v1/clans/join", so callers compare counts before and after, or
    // check the exact target themselves.
    static std::vector<Json> requests_to(FakeAuthority& authority, std::string_view method, std::string_view target) {
        std::vector<Json> out;
        for (const Json& r : authority.requests()) {
            if (r["method"] == method && r["target"].get<std::string>().substr(0, target.size()) == target) out.push_back(r);
        }
        return out;
    }
    static Json body_of(const Json& request) {
        // A body that is not valid JSON becomes null, which then fails the comparison with the
        // expected object.
        return JsonText::parse(request["body"].get<std::string>()).value_or(Json());
    }
    // A key is the operation's prefix and 24 lower-case hex digits: for "clan_join_", 10 + 24 = 34
    // characters. The last search starts behind the prefix, whose letters are not all hex digits.
    static void expect_key(const Json& request, std::string_view prefix) {
        const std::string key = FakeAuthority::header(request, "Idempotency-Key");
        EXPECT_EQ(key.size(), prefix.size() + 24) << key;
        EXPECT_EQ(key.rfind(prefix, 0), 0u) << key;
        EXPECT_EQ(key.find_first_not_of("0123456789abcdef", prefix.size()), std::string::npos) << key;
    }

    std::vector<Json> clan_signals;
    std::vector<Json> war_signals;
};

// The application has no online authority here, so a call whose arguments pass their checks ends
// in an offline error. Which error comes back therefore shows which check runs first.
TEST_F(AppStateClans, RefusalsBeforeAnyRequestComeInTheirOrder) {
    auto app = started();
    const std::string ref_upper = "CLANWAR_0123456789ABCDEF";
    const std::vector<std::string> two = {"member_a", "member_b"};
    const std::vector<std::string> four = {"member_a", "member_b", "member_c", "member_d"};
    struct Case {
        const char* what;
        std::function<Json()> call;
        const char* error;
    };
    // For the clan calls the offline check comes first: even the code "nonsense" and the action
    // "nope" get the offline error. The war calls check their arguments first, so a bad format,
    // roster or reference is named although the authority is offline. Input is cleaned before it
    // is judged: " 3V3 " and an upper-case reference both pass. A roster is refused for the wrong
    // size, a repeated member or a "bot_1" entry.
    const std::vector<Case> cases = {
        {"create", [&] { return app->request_remote_clan_create("Iron Wolves", "IW"); }, "clan_authority_offline"},
        {"join", [&] { return app->request_remote_clan_join("nonsense"); }, "clan_authority_offline"},
        {"invite", [&] { return app->request_remote_clan_invite(); }, "clan_authority_offline"},
        {"leave", [&] { return app->request_remote_clan_leave(); }, "clan_authority_offline"},
        {"member", [&] { return app->request_remote_clan_member_action("x", "nope"); }, "clan_authority_offline"},
        {"inbox", [&] { return app->request_remote_clan_war_refresh(); }, "clan_authority_offline"},
        {"board format", [&] { return app->request_remote_clan_war_leaderboard("7v7"); }, "clan_war_format_not_available"},
        {"board offline", [&] { return app->request_remote_clan_war_leaderboard(" 3V3 "); },
         "clan_leaderboard_authority_offline"},
        {"create size", [&] { return app->request_remote_clan_war_create("3v3", two); }, "clan_war_roster_size_invalid"},
        {"create format", [&] { return app->request_remote_clan_war_create("7v7", two); },
         "clan_war_format_not_available"},
        {"create repeat", [&] { return app->request_remote_clan_war_create("2v2", {"member_a", "member_a"}); },
         "clan_war_roster_invalid"},
        {"create ok roster", [&] { return app->request_remote_clan_war_create("2v2", two); }, "clan_authority_offline"},
        {"accept ref", [&] { return app->request_remote_clan_war_accept("clanwar_0123456789abcde", "2v2", two); },
         "clan_war_ref_invalid"},
        {"accept roster", [&] { return app->request_remote_clan_war_accept(ref_upper, "2v2", {"bot_1", "member_b"}); },
         "clan_war_roster_invalid"},
        {"accept ok roster", [&] { return app->request_remote_clan_war_accept(ref_upper, "2v2", two); },
         "clan_authority_offline"},
        {"cancel ref", [&] { return app->request_remote_clan_war_cancel("clanwar_"); }, "clan_war_ref_invalid"},
        {"cancel", [&] { return app->request_remote_clan_war_cancel(ref_upper); }, "clan_authority_offline"},
        {"ready ref", [&] { return app->request_remote_clan_war_ready("x", true); }, "clan_war_ref_invalid"},
        {"ready", [&] { return app->request_remote_clan_war_ready(ref_upper, true); }, "clan_authority_offline"},
        {"admit ref", [&] { return app->request_remote_clan_war_admit(""); }, "clan_war_ref_invalid"},
        {"admit", [&] { return app->request_remote_clan_war_admit(ref_upper); }, "clan_authority_offline"},
        {"join war ref", [&] { return app->join_remote_clan_war("war_1"); }, "clan_war_ref_invalid"},
        {"join war", [&] { return app->join_remote_clan_war(ref_upper); }, "clan_war_authority_unavailable"},
        {"disconnect", [&] { return app->disconnect_remote_clan_war(ref_upper); }, "clan_war_authority_unavailable"},
        {"display name", [&] { return app->set_remote_display_name("Iron Vek"); }, "profile_authority_offline"},
    };
    // Recording starts before the table, so a signal from any of the refused calls would show up
    // below.
    record(*app);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.call(), (Json{{"started", false}, {"error", c.error}}));
    }
    // Refusals change no record and tell no screen.
    EXPECT_EQ(app->remote_clan_war_connection, (Json{{"state", "idle"}}));
    // The mark for a reported disconnect also stays empty, because the refused disconnect call did
    // not get far enough to set it.
    EXPECT_EQ(app->clan_war_disconnect_reported_for(), "");
    EXPECT_TRUE(clan_signals.empty());
    EXPECT_TRUE(war_signals.empty());

    // A war held as "4v4" is accepted with four members whatever format the caller passes.
    app->remote_clan_war_data["wars"] = Json::array({Json{{"war_ref", std::string(WAR_REF)}, {"format_id", "4v4"}}});
    // The held war's format wins over the "2v2" argument, so two members are too few and four pass
    // on to the offline check. The upper-case reference finds the lower-case entry, so it is
    // normalised before the lookup.
    EXPECT_EQ(app->request_remote_clan_war_accept(ref_upper, "2v2", two)["error"], "clan_war_roster_size_invalid");
    EXPECT_EQ(app->request_remote_clan_war_accept(ref_upper, "2v2", four)["error"], "clan_authority_offline");
}

// Feeds answers straight into the dispatcher. A success replaces the clan record and clears the
// stored error; a failure stores an error and leaves the record alone.
TEST_F(AppStateClans, ClanAnswersReplaceTheWholeRecord) {
    auto app = started();
    record(*app);
    const Json clan{{"clan", {{"tag", "IW"}, {"name", "Iron Wolves"}, {"members", Json::array()}}},
                    {"membership", {{"role", "owner"}}},
                    {"invite_code", "QV-AB12CD34"},
                    {"invite_expires_at", 1'800'000'600}};
    // Leftovers of an earlier failure, planted to show that a successful answer removes both keys.
    app->remote_service_status["clan_error"] = "old";
    app->remote_service_status["clan_error_data"] = {{"old", true}};
    app->_on_remote_service_result("clan_snapshot", ok(clan));
    Json expected = clan;
    // The record keeps the answer's flat keys and gains an "invite" object, in which
    // invite_expires_at appears as expires_at.
    expected["invite"] = {{"invite_code", "QV-AB12CD34"}, {"expires_at", 1'800'000'600}};
    EXPECT_EQ(app->remote_clan_data, expected);
    EXPECT_FALSE(app->remote_service_status.contains("clan_error"));
    EXPECT_FALSE(app->remote_service_status.contains("clan_error_data"));

    // Refused for lack of funds: the authority's error and data stay for the screen; the record stays.
    app->_on_remote_service_result("clan_create", failed({{"error", "insufficient_coins"}, {"data", {{"required", 500}}}}));
    EXPECT_EQ(app->remote_service_status["clan_error"], "insufficient_coins");
    // The error data tells the screen what was missing, here the 500 required, so it must survive
    // next to the error name.
    EXPECT_EQ(app->remote_service_status["clan_error_data"], (Json{{"required", 500}}));
    EXPECT_EQ(app->remote_clan_data, expected);

    struct Case {
        const char* operation;
        Json result;
        const char* error;  // "" = removed
    };
    // With no error in the answer, each operation has its own fallback, while join shares the
    // general request error. An error sent by the authority, as in the kick row, takes precedence.
    const std::vector<Case> failures = {
        {"clan_join", failed(), "clan_request_failed"},
        {"clan_member_kick", failed({{"error", "clan_role_forbidden"}}), "clan_role_forbidden"},
        {"clan_invite", failed(), "clan_invite_failed"},
        {"clan_leave", failed(), "clan_leave_failed"},
    };
    for (const Case& c : failures) {
        SCOPED_TRACE(c.operation);
        app->_on_remote_service_result(c.operation, c.result);
        EXPECT_EQ(app->remote_service_status["clan_error"], c.error);
    }
    // The last failure carried no data, so the 500 from the earlier refusal has been replaced by
    // an empty object and cannot be shown with the wrong error.
    EXPECT_EQ(app->remote_service_status["clan_error_data"], Json::object());

    // An answer without an invite code carries no invite; one without the two keys still has them.
    app->_on_remote_service_result("clan_transfer_ownership", ok(Json{{"membership", {{"role", "officer"}}}}));
    // The answer held a membership alone, so the earlier clan and invite are gone and "clan" is
    // filled in as null.
    EXPECT_EQ(app->remote_clan_data, (Json{{"clan", nullptr}, {"membership", {{"role", "officer"}}}}));
    // An invite answer names the expiry expires_at instead of invite_expires_at; both spellings
    // end up in the same place in the record.
    app->_on_remote_service_result("clan_invite", ok(Json{{"invite_code", "QV-ZZ99ZZ99"}, {"expires_at", 5}}));
    EXPECT_EQ(app->remote_clan_data["invite"], (Json{{"invite_code", "QV-ZZ99ZZ99"}, {"expires_at", 5}}));
    // An empty success is enough to leave: both keys return as null, the invite disappears and the
    // last failure's error is cleared.
    app->_on_remote_service_result("clan_leave", ok(Json::object()));
    EXPECT_EQ(app->remote_clan_data, (Json{{"clan", nullptr}, {"membership", nullptr}}));
    EXPECT_FALSE(app->remote_service_status.contains("clan_error"));

    // One clan signal per answer, each a copy of the record at that moment.
    ASSERT_EQ(clan_signals.size(), 9u);
    // The nine signals are one snapshot, the refused create, four failures from the table, the
    // transfer, the invite and the leave. The first payload still equals the first record, so
    // later answers did not alter it.
    EXPECT_EQ(clan_signals.front(), expected);
    EXPECT_EQ(clan_signals.back(), app->remote_clan_data);
    EXPECT_TRUE(war_signals.empty());
}

// War answers change the inbox one entry at a time, whereas a clan answer replaces its record as a
// whole. Leaderboards are kept apart, by format.
TEST_F(AppStateClans, WarAnswersUpsertTheInboxAndKeepBoardsOfTheFiveFormats) {
    auto app = started();
    record(*app);
    // The authority's claim that bots are allowed is overridden with false, both in a war that
    // makes it and at the top of the inbox. War b does not have the key at all and receives it as
    // false.
    const Json a{{"war_ref", "clanwar_aaaaaaaaaaaaaaaa"}, {"format_id", "2v2"}, {"status", "open"}, {"bots_allowed", true}};
    const Json b{{"war_ref", "clanwar_bbbbbbbbbbbbbbbb"}, {"format_id", "3v3"}, {"status", "open"}};
    app->_on_remote_service_result("clan_war_inbox",
                                   ok(Json{{"wars", {a, b}}, {"formats", {"2v2", "3v3"}}, {"bots_allowed", true}}));
    EXPECT_EQ(app->remote_clan_war_data["bots_allowed"], false);
    EXPECT_EQ(app->remote_clan_war_data["formats"], (Json{"2v2", "3v3"}));
    ASSERT_EQ(app->remote_clan_war_data["wars"].size(), 2u);
    for (const Json& war : app->remote_clan_war_data["wars"]) EXPECT_EQ(war["bots_allowed"], false);

    // A held war is replaced in place; a new one goes first; one without a ref is ignored.
    Json b_locked = b;
    // Same reference with a new status, so the entry has to be updated where it stands and not
    // added a second time.
    b_locked["status"] = "locked";
    app->_on_remote_service_result("clan_war_ready", ok(b_locked));
    const Json fresh{{"war_ref", "clanwar_cccccccccccccccc"}, {"format_id", "6v6"}, {"status", "open"}};
    app->_on_remote_service_result("clan_war_create", ok(fresh));
    app->_on_remote_service_result("clan_war_snapshot", ok(Json{{"status", "open"}}));
    // A reference to the live array, not a copy: it is read again after the failures to see that
    // they left the wars alone.
    const Json& wars = app->remote_clan_war_data["wars"];
    ASSERT_EQ(wars.size(), 3u);
    // The inbox held a, b. Locking b kept its place and the new war c went to the front, giving c,
    // a, b.
    EXPECT_EQ(wars[0]["war_ref"], "clanwar_cccccccccccccccc");
    EXPECT_EQ(wars[1]["war_ref"], "clanwar_aaaaaaaaaaaaaaaa");
    EXPECT_EQ(wars[2]["status"], "locked");
    EXPECT_EQ(wars[2]["bots_allowed"], false);

    struct Case {
        const char* operation;
        Json result;
        const char* key;
        const char* error;
    };
    // Leaderboard failures go under a key of their own, so that a board that cannot be loaded does
    // not look like a failed war request, and the other way round.
    const std::vector<Case> failures = {
        {"clan_war_inbox", failed(), "clan_war_error", "clan_war_inbox_failed"},
        {"clan_war_accept", failed(), "clan_war_error", "clan_war_request_failed"},
        {"clan_war_admit", failed({{"error", "clan_war_not_ready"}}), "clan_war_error", "clan_war_not_ready"},
        {"clan_war_disconnect", failed(), "clan_war_error", "clan_war_disconnect_failed"},
        {"clan_war_leaderboard", failed(), "clan_war_leaderboard_error", "clan_war_leaderboard_failed"},
    };
    for (const Case& c : failures) {
        SCOPED_TRACE(c.operation);
        app->_on_remote_service_result(c.operation, c.result);
        EXPECT_EQ(app->remote_service_status[c.key], c.error);
    }
    EXPECT_EQ(wars.size(), 3u);

    const Json board{{"format_id", "3v3"}, {"entries", Json::array({{{"rank", 1}, {"tag", "IW"}}})}};
    // The 3v3 board is stored under its format, while the 7v7 answer is dropped because that
    // format is not offered. These two bring the war signals to eleven, after the inbox, three
    // single-war answers, including the one without a reference, and five failures.
    app->_on_remote_service_result("clan_war_leaderboard", ok(board));
    app->_on_remote_service_result("clan_war_leaderboard", ok(Json{{"format_id", "7v7"}, {"entries", Json::array()}}));
    EXPECT_EQ(app->remote_clan_war_leaderboards, (Json{{"3v3", board}}));
    EXPECT_FALSE(app->remote_service_status.contains("clan_war_leaderboard_error"));
    // Every answer repaints, the dropped board too.
    EXPECT_EQ(war_signals.size(), 11u);
    EXPECT_EQ(war_signals.back(), app->remote_clan_war_data);
    EXPECT_TRUE(clan_signals.empty());
}

// Follows a join answer through its checks to the match link, then the transport events that move
// the connection record on.
TEST_F(AppStateClans, AJoinAnswerConnectsTheWarsSessionThroughTheMatchRoad) {
    auto app = started();
    FakeMatchLink& link = fake_link(*app);
    record(*app);
    // arrange runs just before the answer is delivered, so a row can make the link refuse.
    // connection is the complete record expected afterwards.
    struct Case {
        const char* what;
        std::function<void()> arrange;
        Json answer;
        Json connection;
    };
    const std::string ref(WAR_REF);
    // The rows fail one step later each time, and the record holds what was known by then: no
    // reference when it is malformed, the reference alone when the transport is missing, the match
    // details when the attach is refused. The last row succeeds with an untidy reference, which
    // the record shows cleaned.
    const std::vector<Case> cases = {
        {"join refused", [] {}, failed(), Json{{"state", "error"}, {"error", "clan_war_host_join_failed"}}},
        {"no war ref", [] {}, ok(war_session("war_1")), Json{{"state", "error"}, {"error", "clan_war_session_invalid"}}},
        {"no transport", [&] { link.transport = false; }, ok(war_session()),
         Json{{"state", "error"}, {"war_ref", ref}, {"error", "ranked_play_transport_unavailable"}}},
        {"attach refused", [&] { link.attach_answer = Json{{"started", false}}; }, ok(war_session()),
         Json{{"state", "error"},
              {"war_ref", ref},
              {"match_id", "match_war_1"},
              {"player_slot", 3},
              {"host_revision", "quorv-velkane-headless-v2"},
              {"error", "clan_war_transport_connect_failed"}}},
        {"attached", [] {}, ok(war_session(" CLANWAR_0123456789ABCDEF ")),
         Json{{"state", "connecting"},
              {"war_ref", ref},
              {"match_id", "match_war_1"},
              {"player_slot", 3},
              {"host_revision", "quorv-velkane-headless-v2"},
              {"error", ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Puts the link back in working order, so the failure set up by one row does not reach the
        // next. This has to come before arrange.
        link.transport = true;
        link.attach_answer = Json{{"started", true}};
        link.attached.clear();
        link.entered = 0;
        c.arrange();
        app->_on_remote_service_result("clan_war_join", c.answer);
        EXPECT_EQ(app->remote_clan_war_connection, c.connection);
    }
    // The last session was attached once, whole, and entered as a found online match.
    ASSERT_EQ(link.attached.size(), 1u);
    // The link receives the session exactly as the authority sent it, with blanks and capitals in
    // the reference; the cleaning applies to the application's own record.
    EXPECT_EQ(link.attached[0], war_session(" CLANWAR_0123456789ABCDEF "));
    EXPECT_EQ(link.entered, 1);
    // The reference counts as active in its cleaned form, which is what later requests for this
    // war are built from.
    EXPECT_EQ(app->active_remote_clan_war_ref(), ref);

    // Transport states: another match while a host is pending changes nothing.
    link.pending = "match_other";
    // The pending host is "match_other" while the event speaks of "match_war_1", so the event
    // belongs to a match that is not being waited for.
    const Json before = app->remote_clan_war_connection;
    app->_on_remote_clan_war_transport_state_changed(Json{{"state", "active"}, {"match_id", "match_war_1"}});
    EXPECT_EQ(app->remote_clan_war_connection, before);
    // Now pending and event agree, and the same kind of event is accepted.
    link.pending = "match_war_1";
    // The transport's "active" is stored as "connected", and the revision in the event replaces
    // the one from the join answer.
    app->_on_remote_clan_war_transport_state_changed(
        Json{{"state", "active"}, {"match_id", "match_war_1"}, {"player_slot", 3}, {"host_revision", "r2"}});
    EXPECT_EQ(app->remote_clan_war_connection,
              (Json{{"state", "connected"}, {"war_ref", ref}, {"match_id", "match_war_1"}, {"player_slot", 3},
                    {"host_revision", "r2"}, {"error", ""}}));
    // An event with an error but no state counts as an error. It has no player slot either, and
    // the record then shows -1 rather than the slot 3 from before.
    app->_on_remote_clan_war_transport_state_changed(Json{{"match_id", "match_war_1"}, {"error", "tls_failed"}});
    EXPECT_EQ(app->remote_clan_war_connection["state"], "error");
    EXPECT_EQ(app->remote_clan_war_connection["error"], "tls_failed");
    EXPECT_EQ(app->remote_clan_war_connection["player_slot"], -1);

    // The session's token reaches neither the record nor any screen.
    for (const Json& s : war_signals) EXPECT_EQ(s.dump().find(CONNECTION_TOKEN), std::string::npos);
    // The token is needed by the link alone. Anything copied from a session into these records
    // would reach the screens as well, so a new field there has to be chosen by name.
    EXPECT_EQ(app->remote_clan_war_connection.dump().find(CONNECTION_TOKEN), std::string::npos);
    EXPECT_EQ(app->remote_clan_war_data.dump().find(CONNECTION_TOKEN), std::string::npos);
}

// Runs the real request path against the fake authority and looks at what arrived: method, target,
// body and idempotency key.
TEST_F(AppStateClans, RequestsGoOutInTheirCleanedFormsWithTheirKeys) {
    // There is no invite_expires_at here on purpose: the record below shows that a missing expiry
    // becomes 0.
    const Json clan{{"clan", {{"tag", "IW"}, {"name", "Iron Wolves"}, {"member_count", 1}}},
                    {"membership", {{"role", "owner"}}},
                    {"invite_code", "QV-AB12CD34"}};
    const Json board{{"format_id", "2v2"}, {"entries", Json::array()}};
    auto authority = material.start(scenario(
        Json{{"GET /v1/clans/me", one({{"data", clan}})}, {"GET /v1/leaderboards/clans/2v2", one({{"data", board}})}}));
    // Without a listening port no request below could arrive, so the test stops here.
    ASSERT_GT(authority->port, 0);
    auto app = booted(*authority);
    // The profile snapshot brought the clan, the war inbox and the 2v2 board down.
    ASSERT_TRUE(run(*app, [&] {
        // Both records are awaited because they are filled by separate answers, which may come in
        // either order.
        return app->remote_clan_data.contains("invite") && app->remote_clan_war_leaderboards.contains("2v2");
    })) << app->remote_clan_data.dump();
    EXPECT_EQ(app->remote_clan_data["invite"], (Json{{"invite_code", "QV-AB12CD34"}, {"expires_at", 0}}));
    EXPECT_EQ(app->remote_clan_war_leaderboards["2v2"], board);
    EXPECT_EQ(requests_to(*authority, "GET", "/v1/clans/me").size(), 1u);
    // A clan answer that replaces the record asks for the war inbox again.
    ASSERT_TRUE(run(*app, [&] { return requests_to(*authority, "GET", "/v1/clan-wars/me").size() == 2; }));

    struct Case {
        const char* what;
        std::function<Json()> call;
        const char* method;
        const char* target;
        Json body;           // null: not checked (a read has none)
        const char* prefix;  // "" = no idempotency key
    };
    // The arguments are untidy so that the body and path show the cleaning. Blanks at the ends go
    // and runs inside a name shrink to one: "  Iron    Wolves " becomes "Iron Wolves". Tags and
    // invite codes are raised to upper case, war references and formats lowered, and the action
    // "set_role" appears as ":set-role" in the path. The board is a read, so it has neither a body
    // to compare nor a key.
    const std::vector<Case> cases = {
        {"create", [&] { return app->request_remote_clan_create("  Iron    Wolves ", "iw"); }, "POST", "/v1/clans",
         Json{{"name", "Iron Wolves"}, {"tag", "IW"}}, "clan_create_"},
        {"join", [&] { return app->request_remote_clan_join(" qv-ab12cd34 "); }, "POST", "/v1/clans/join",
         Json{{"invite_code", "QV-AB12CD34"}}, "clan_join_"},
        {"role", [&] { return app->request_remote_clan_member_action(" member_7 ", "set_role", "officer"); }, "POST",
         "/v1/clans/members/member_7:set-role", Json{{"role", "officer"}}, "clan_member_"},
        {"kick", [&] { return app->request_remote_clan_member_action("member_7", "kick"); }, "POST",
         "/v1/clans/members/member_7:kick", Json::object(), "clan_member_"},
        {"accept", [&] { return app->request_remote_clan_war_accept("CLANWAR_0123456789ABCDEF", "2V2", {" member_a", "member_b"}); },
         "POST", "/v1/clan-wars/clanwar_0123456789abcdef:accept", Json{{"roster_member_refs", {"member_a", "member_b"}}},
         "clan_war_accept_"},
        {"war create", [&] { return app->request_remote_clan_war_create(" 2V2", {"member_a", "member_b"}); }, "POST",
         "/v1/clan-wars", Json{{"format_id", "2v2"}, {"roster_member_refs", {"member_a", "member_b"}}},
         "clan_war_create_"},
        {"ready", [&] { return app->request_remote_clan_war_ready(std::string(WAR_REF), false); }, "POST",
         "/v1/clan-wars/clanwar_0123456789abcdef:ready", Json{{"ready", false}}, "clan_war_ready_"},
        {"board", [&] { return app->request_remote_clan_war_leaderboard(" 3V3 "); }, "GET",
         "/v1/leaderboards/clans/3v3", Json(), ""},
        {"name", [&] { return app->set_remote_display_name("  Iron   Vek "); }, "POST", "/v1/profile/display-name",
         Json{{"display_name", "Iron Vek"}}, "display_name_"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Earlier rows and the start-up have already sent requests that match some of these
        // prefixes, so the row waits for one more than before instead of a fixed number.
        const std::size_t before = requests_to(*authority, c.method, c.target).size();
        EXPECT_EQ(c.call()["started"], true);
        // Keeps the application running until the request has reached the authority; the call
        // above merely starts it.
        ASSERT_TRUE(run(*app, [&] { return requests_to(*authority, c.method, c.target).size() == before + 1; }));
        const Json request = requests_to(*authority, c.method, c.target).back();
        // Compares the path without its query, which makes up for the loose prefix match. With no
        // "?" find returns npos and substr keeps the whole target.
        EXPECT_EQ(request["target"].get<std::string>().substr(0, request["target"].get<std::string>().find('?')),
                  c.target);
        if (!c.body.is_null()) {
            EXPECT_EQ(body_of(request), c.body);
        }
        if (std::string_view(c.prefix).empty()) {
            EXPECT_FALSE(FakeAuthority::has_header(request, "Idempotency-Key"));
        } else {
            // Each prefix names its operation, so a request sent with another operation's key
            // would be caught.
            expect_key(request, c.prefix);
        }
    }
    // A name with a direction override goes nowhere.
    const std::size_t names = requests_to(*authority, "POST", "/v1/profile/display-name").size();
    // U+202E reverses the display of the text after it. The name is refused whole rather than sent
    // with the character stripped.
    EXPECT_EQ(app->set_remote_display_name("Iron\u202EkeV"), (Json{{"started", false}, {"error", "display_name_invalid"}}));
    // A dot is refused as well, so names are held to a limited set of characters.
    EXPECT_EQ(app->set_remote_display_name("Iron.Vek"), (Json{{"started", false}, {"error", "display_name_invalid"}}));
    // The condition stays false, so the loop uses up its whole limit. That gives a request sent by
    // mistake time to arrive before the count is compared.
    run(*app, [] { return false; }, 200);
    EXPECT_EQ(requests_to(*authority, "POST", "/v1/profile/display-name").size(), names);
}

// Answers are handed to the dispatcher directly; the offline application makes the follow-up
// visible as a change of board status.
TEST_F(AppStateClans, DisplayNameAnswersReachTheProfile) {
    auto app = started();
    int profile_signals = 0;
    app->remote_profile_state_changed.connect([&](Json) { ++profile_signals; });
    // The id is there to show that an accepted name changes the one field and leaves the rest of
    // the account as it was.
    app->remote_profile_data = Json{{"account", {{"id", "acct_1"}, {"display_name", "Velkane 0001"}}}};
    app->_on_remote_service_result("profile_display_name", failed({{"error", "display_name_taken"}}));
    EXPECT_EQ(app->remote_service_status["display_name_error"], "display_name_taken");
    app->_on_remote_service_result("profile_display_name", failed());
    // The second failure names no error, so the fallback replaces the authority's earlier one.
    EXPECT_EQ(app->remote_service_status["display_name_error"], "display_name_update_failed");
    EXPECT_EQ(app->remote_profile_data["account"]["display_name"], "Velkane 0001");
    // Neither refusal has asked for a leaderboard, which makes the change after the accepted name
    // attributable to that answer.
    EXPECT_EQ(app->remote_leaderboard_states["global"]["status"], "not_requested");
    app->_on_remote_service_result("profile_display_name", ok(Json{{"display_name", "Iron Vek"}}));
    // An accepted name refreshes the boards it appears on (offline here, so they say so).
    EXPECT_EQ(app->remote_leaderboard_states["global"]["status"], "offline");
    EXPECT_FALSE(app->remote_service_status.contains("display_name_error"));
    EXPECT_EQ(app->remote_profile_data["account"], (Json{{"id", "acct_1"}, {"display_name", "Iron Vek"}}));
    // Two refusals and one success: a refusal signals too, since the screen has to show its error.
    EXPECT_EQ(profile_signals, 3);
}

// Takes one war through three sessions: the first is lost repeatedly and reported once, the second
// is lost and reported again, the third is completed and not reported at all.
TEST_F(AppStateClans, ALostWarConnectionIsReportedOncePerSession) {
    const std::string join_route = "POST /v1/clan-wars/" + std::string(WAR_REF) + ":join";
    const std::string leave_route = "POST /v1/clan-wars/" + std::string(WAR_REF) + ":disconnect";
    Json routes = Json::object();
    // The join and disconnect answers come from the fake authority here, so the first session runs
    // through real requests. The later sessions are fed to the dispatcher.
    routes[join_route] = one(Json{{"data", war_session()}});
    routes[leave_route] = one(Json{{"data", Json{{"war_ref", std::string(WAR_REF)}, {"state", "disconnected"}}}});
    auto authority = material.start(scenario(routes));
    ASSERT_GT(authority->port, 0);
    auto app = booted(*authority);
    FakeMatchLink& link = fake_link(*app);
    record(*app);
    const std::string disconnect_target = "/v1/clan-wars/" + std::string(WAR_REF) + ":disconnect";
    // Counts on each call, so it can serve as a condition that is polled while the application
    // runs.
    const auto disconnects = [&] { return requests_to(*authority, "POST", disconnect_target).size(); };

    EXPECT_EQ(app->join_remote_clan_war("CLANWAR_0123456789ABCDEF")["started"], true);
    // The state is "joining" as soon as the call returns, before any answer has been processed.
    EXPECT_EQ(app->remote_clan_war_connection, (Json{{"state", "joining"}, {"war_ref", std::string(WAR_REF)}}));
    // The join answer passes through the link, whose default is to accept, and that moves the
    // record to "connecting".
    ASSERT_TRUE(run(*app, [&] { return app->remote_clan_war_connection.value("state", "") == "connecting"; }))
        << app->remote_clan_war_connection.dump();
    const std::vector<Json> joins = requests_to(*authority, "POST", "/v1/clan-wars/" + std::string(WAR_REF) + ":join");
    ASSERT_EQ(joins.size(), 1u);
    expect_key(joins[0], "clan_war_join_");
    ASSERT_EQ(link.attached.size(), 1u);
    // The link must get the token even though the records and signals must not; the end of the
    // test checks the other half.
    EXPECT_EQ(link.attached[0]["connection_token"], CONNECTION_TOKEN);
    // The connected war is fetched again.
    ASSERT_TRUE(run(*app, [&] { return !requests_to(*authority, "GET", "/v1/clan-wars/" + std::string(WAR_REF)).empty(); }));

    // Lost twice: the authority hears of it once, on the frame after the first loss.
    link.pending = "match_war_1";
    // Handling the event does not send the report itself: the mark is still empty right after it,
    // and the request goes out once the application runs its next frames.
    app->_on_remote_clan_war_transport_state_changed(Json{{"state", "disconnected"}, {"match_id", "match_war_1"}});
    EXPECT_EQ(app->clan_war_disconnect_reported_for(), "");
    // A second loss arrives before any frame has run. Both losses must collapse into one request.
    app->_on_remote_clan_war_transport_state_changed(Json{{"state", "error"}, {"match_id", "match_war_1"}});
    ASSERT_TRUE(run(*app, [&] { return disconnects() == 1; }));
    EXPECT_EQ(app->clan_war_disconnect_reported_for(), WAR_REF);
    // The authority's answer to the report replaces the record, which shrinks to the state and the
    // reference and loses the match details.
    ASSERT_TRUE(run(*app, [&] { return app->remote_clan_war_connection.value("state", "") == "disconnected"; }));
    EXPECT_EQ(app->remote_clan_war_connection, (Json{{"state", "disconnected"}, {"war_ref", std::string(WAR_REF)}}));
    // A third loss comes after the report was answered. The mark now holds this war's reference
    // and suppresses another request.
    app->_on_remote_clan_war_transport_state_changed(Json{{"state", "disconnected"}, {"match_id", "match_war_1"}});
    // Lets the application run for the full limit, so that a second report would have time to show
    // in the count.
    run(*app, [] { return false; }, 300);
    EXPECT_EQ(disconnects(), 1u);
    for (const Json& r : requests_to(*authority, "POST", disconnect_target)) expect_key(r, "clan_war_disconnect_");

    // A new session of the same war clears the mark: its loss is reported again.
    app->_on_remote_service_result("clan_war_join", ok(war_session(WAR_REF, "match_war_2")));
    // The reference is the same as before and the match id is new. If the mark were kept, the loss
    // of this session would go unreported.
    EXPECT_EQ(app->clan_war_disconnect_reported_for(), "");
    link.pending = "match_war_2";
    // An error state counts as a loss just as "disconnected" does.
    app->_on_remote_clan_war_transport_state_changed(Json{{"state", "error"}, {"match_id", "match_war_2"}});
    ASSERT_TRUE(run(*app, [&] { return disconnects() == 2; }));

    // A completed match fetches its war again and reports no loss.
    const std::string war_target = "/v1/clan-wars/" + std::string(WAR_REF);
    // The prefix search would also return longer targets that begin with this war's path, so the
    // exact target is compared again here.
    const auto war_fetches = [&] {
        std::size_t n = 0;
        for (const Json& r : requests_to(*authority, "GET", war_target)) n += r["target"] == war_target ? 1 : 0;
        return n;
    };
    // Taken before the third join, since that join causes a fetch of its own: the expected counts
    // are +1 after joining and +2 after completion.
    const std::size_t fetched = war_fetches();
    app->_on_remote_service_result("clan_war_join", ok(war_session(WAR_REF, "match_war_3")));
    link.pending = "match_war_3";
    // Waits for the join's own fetch first; otherwise it could be mistaken for the one that
    // completion triggers.
    ASSERT_TRUE(run(*app, [&] { return war_fetches() == fetched + 1; }));
    app->_on_remote_clan_war_transport_state_changed(Json{{"state", "completed"}, {"match_id", "match_war_3"}});
    EXPECT_EQ(app->remote_clan_war_connection["state"], "completed");
    ASSERT_TRUE(run(*app, [&] { return war_fetches() == fetched + 2; }));
    // The two reports are those of the first and second session; a completed match adds none.
    EXPECT_EQ(disconnects(), 2u);

    // Covers each war signal recorded over all three sessions, so a leak that a later state
    // overwrote would still be found.
    for (const Json& s : war_signals) EXPECT_EQ(s.dump().find(CONNECTION_TOKEN), std::string::npos);
    EXPECT_EQ(app->remote_clan_war_connection.dump().find(CONNECTION_TOKEN), std::string::npos);
}

}  // namespace
}  // namespace qv
