// ONLINE ARENA: the status card by readiness, the casual action view for
// every queue state, compact captions at the 720 px edge, and the dispatch
// on the action id stored on the button.
#include <gtest/gtest.h>

#include "tests/ui/frontend/menu_fixture.hpp"

namespace qv {
namespace {

using test::MenuFixture;

// Tests the online screen against hub states set by hand, with no service behind it. From the
// hub's readiness flags and queue state the menu derives an action id, a caption, an enabled flag
// and a detail line, and it stores the id on the button; a press acts on that stored id and not on
// the current state. Set the hub up before open(), which enters the menu, shows the screen and
// runs one frame. Controls are looked up by name at each call, because a rebuild replaces them and
// old pointers go stale.
struct OnlineFixture : MenuFixture {
    using MenuFixture::MenuFixture;
    // All three flags are needed: without transport_ready the button stays at NOT CONNECTED, as
    // the readiness test shows. This only writes hub data, so a screen already open needs a
    // refresh to show it.
    void online_ready(Json state = Json{{"state", "idle"}}) {
        hub.services_online = true;
        hub.authority_ready = true;
        hub.transport_ready = true;
        hub.ranked_state = std::move(state);
    }
    Control* open() {
        enter();
        menu->_show_screen(menu->_online_screen);
        frame();
        return menu->_online_screen;
    }
    Button* action() { return in<Button>(menu->_online_screen, "OnlineCasualQueueAction"); }
    Label* label(std::string_view name) { return in<Label>(menu->_online_screen, name); }
};

// The hub keeps its defaults, which count as offline. Caption, disabled flag, tone and stored
// action id are checked together, since a button that looks grey but still acts would mislead the
// player.
TEST(MainMenuOnline, OfflineShowsTheDeploymentCardAndAGreyQueueButton) {
    OnlineFixture f;
    f.open();
    EXPECT_EQ(f.label("OnlineServiceStatusHeadline")->text, "SERVICE DEPLOYMENT REQUIRED");
    EXPECT_EQ(f.label("OnlineServiceStatusDetail")->text, "THIS BUILD IS OFFLINE; PRACTICE REMAINS FULLY PLAYABLE");
    EXPECT_EQ(f.action()->text, "CASUAL QUEUE - NOT CONNECTED");
    EXPECT_TRUE(f.action()->disabled);
    EXPECT_EQ(f.action()->get_meta("button_tone"), "grey");
    EXPECT_EQ(f.action()->get_meta("casual_action"), "unavailable");
    EXPECT_FALSE(f.label("OnlineCasualQueueDetail")->visible);
    EXPECT_EQ(f.menu->_online_screen->find("OnlineServiceStatusIcon")->get_meta("online_ready"), false);
    for (const char* name : {"OnlineArenaHeading", "OnlineArenaArt", "OnlineServiceStatus", "OnlineCasualFfaCard",
                             "OnlineCasualFfaContent", "OnlineCasualFfaArt", "OnlinePartyModesCard",
                             "OnlinePartyBattlesArt"}) {
        EXPECT_NE(f.menu->_online_screen->find(name), nullptr) << name;
    }
}

// The host counts as ready only with both authority and transport: authority alone still gives the
// "not ready" words. The headline is then the same as with no service at all, so the detail line
// is what tells the two cases apart.
TEST(MainMenuOnline, StatusDetailFollowsBothReadinessFlags) {
    EXPECT_EQ(MainMenu::_online_service_detail_text(false, false), "THIS BUILD IS OFFLINE; PRACTICE REMAINS FULLY PLAYABLE");
    EXPECT_EQ(MainMenu::_online_service_detail_text(true, false), "ACCOUNT SERVICE CONNECTED; MATCH HOST IS NOT READY");
    EXPECT_EQ(MainMenu::_online_service_detail_text(true, true), "MATCHMAKING, TRUSTED HOST, AND WSS TRANSPORT VERIFIED");

    OnlineFixture f;
    f.hub.services_online = true;
    f.hub.authority_ready = true;  // the match transport is not ready
    f.open();
    EXPECT_EQ(f.label("OnlineServiceStatusHeadline")->text, "SERVICE DEPLOYMENT REQUIRED");
    EXPECT_EQ(f.label("OnlineServiceStatusDetail")->text, "ACCOUNT SERVICE CONNECTED; MATCH HOST IS NOT READY");
    EXPECT_EQ(f.action()->text, "CASUAL QUEUE - NOT CONNECTED");
    EXPECT_TRUE(f.action()->disabled);
}

// Feeds raw queue states to the view function. A live session of another mode blocks the casual
// button, but stops doing so once it is completed or in error; a state without a mode is read as
// casual; unknown or malformed states fall back to offering a new search.
TEST(MainMenuOnline, ActionViewForEveryQueueState) {
    OnlineFixture f;
    f.online_ready();
    f.enter();
    struct Case {
        Json state;
        const char* action;
        const char* text;
        // Kept apart from the action id because a state may name an action while the button is
        // off, as with a match that has no session yet.
        bool enabled;
        const char* detail;
    };
    // Queue time is shown in whole seconds and not below zero: 12.7 reads 12s, while a missing
    // value, -9 and the text "soon" read 0s. A found match can be joined only once its session is
    // there too.
    const Case cases[] = {
        {{{"state", "queued"}, {"ticket", {{"mode_id", "ranked_duel_v1"}, {"queued_seconds", 4}}}}, "unavailable",
         "RANKED SESSION ACTIVE", false, ""},
        {{{"state", "match"}, {"match", {{"match_id", "r1"}, {"mode_id", "ranked_duel_v1"}}}}, "unavailable",
         "RANKED SESSION ACTIVE", false, ""},
        {{{"state", "completed"}, {"mode_id", "ranked_duel_v1"}}, "join_queue", "FIND CASUAL MATCH", true, ""},
        {{{"state", "error"}, {"mode_id", "ranked_duel_v1"}}, "join_queue", "FIND CASUAL MATCH", true, ""},
        // No mode at all: the casual rows.
        {{{"state", "joining_queue"}}, "unavailable", "JOINING CASUAL QUEUE...", false, "CONTACTING MATCHMAKING..."},
        {{{"state", "connecting"}}, "refresh", "CONNECTING", true, ""},
        {{{"state", "reconnecting"}, {"session", {{"match_id", "m1"}}}}, "refresh", "RECONNECTING", true, ""},
        {{{"state", "connected"}, {"session", {{"match_id", "m1"}}}}, "refresh", "CONNECTED", false, ""},
        {{{"state", "queued"}, {"ticket", {{"mode_id", "casual_ffa_v1"}, {"queued_seconds", 12.7}}}}, "cancel_queue",
         "CANCEL CASUAL QUEUE", true, "SEARCHING FOR OPPONENTS... 12s"},
        {{{"state", "queued"}, {"ticket", {{"mode_id", "casual_ffa_v1"}}}}, "cancel_queue", "CANCEL CASUAL QUEUE", true,
         "SEARCHING FOR OPPONENTS... 0s"},
        {{{"state", "queued"}, {"ticket", {{"queued_seconds", -9}}}}, "cancel_queue", "CANCEL CASUAL QUEUE", true,
         "SEARCHING FOR OPPONENTS... 0s"},
        {{{"state", "queued"}, {"ticket", {{"queued_seconds", "soon"}}}}, "cancel_queue", "CANCEL CASUAL QUEUE", true,
         "SEARCHING FOR OPPONENTS... 0s"},
        {{{"state", "allocation_failed"}}, "join_queue", "RETRY CASUAL MATCH", true,
         "THE LAST SEARCH COULD NOT START A MATCH."},
        {{{"state", "match"}, {"match", {{"mode_id", "casual_ffa_v1"}}}}, "join_match", "JOIN CASUAL MATCH", false,
         "MATCH FOUND."},
        {{{"state", "match"}, {"match", {{"mode_id", "casual_ffa_v1"}}}, {"session", {{"match_id", "m7"}}}},
         "join_match", "JOIN CASUAL MATCH", true, "MATCH FOUND."},
        {Json::object(), "join_queue", "FIND CASUAL MATCH", true, ""},
        {{{"state", 7}}, "join_queue", "FIND CASUAL MATCH", true, ""},
        {{{"state", "disconnected"}}, "join_queue", "FIND CASUAL MATCH", true, ""},
        {{{"state", "warp"}}, "join_queue", "FIND CASUAL MATCH", true, ""},
        {Json::array({1, 2}), "join_queue", "FIND CASUAL MATCH", true, ""},
    };
    for (const Case& c : cases) {
        // The view reads the hub's state at each call, so no frame or rebuild is needed between
        // cases.
        f.hub.ranked_state = c.state;
        const Json v = f.menu->_casual_online_action_view(true);
        EXPECT_EQ(v["action"], c.action) << c.state.dump();
        EXPECT_EQ(v["text"], c.text) << c.state.dump();
        EXPECT_EQ(v["enabled"], c.enabled) << c.state.dump();
        EXPECT_EQ(v["detail"], c.detail) << c.state.dump();
    }
    f.hub.ranked_state = Json{{"state", "queued"}};
    // When the service is not ready, that outranks the queue state: although queued, the player is
    // not offered a cancel.
    EXPECT_EQ(f.menu->_casual_online_action_view(false)["text"], "CASUAL QUEUE - NOT CONNECTED");
}

// Covers both sides of the edge: 720 still gets the short caption, 721 the long one. The short
// form can lose detail: a first search and a retry after a failed allocation both read FIND MATCH.
TEST(MainMenuOnline, CompactCaptionsUpTo720Pixels) {
    struct Case {
        Json state;
        const char* compact;
        const char* full;
    };
    const Case cases[] = {
        {{{"state", "idle"}}, "FIND MATCH", "FIND CASUAL MATCH"},
        {{{"state", "allocation_failed"}}, "FIND MATCH", "RETRY CASUAL MATCH"},
        {{{"state", "queued"}, {"ticket", {{"queued_seconds", 3}}}}, "CANCEL QUEUE", "CANCEL CASUAL QUEUE"},
        {{{"state", "match"}, {"match", {{"match_id", "m2"}}}}, "JOIN MATCH", "JOIN CASUAL MATCH"},
        {{{"state", "connecting"}}, "CONNECTING", "CONNECTING"},
    };
    for (const Case& c : cases) {
        for (const float width : {720.0f, 721.0f}) {
            OnlineFixture f({width, 540.0f});
            f.online_ready(c.state);
            f.open();
            EXPECT_EQ(f.action()->text, width <= 720.0f ? c.compact : c.full) << width << " " << c.state.dump();
        }
    }
}

// Follows a press from the id on the button to the hub call and the sound. After the first press
// the hub moves the state itself; the later cases set it by hand.
TEST(MainMenuOnline, PressesDispatchOnTheStoredActionId) {
    OnlineFixture f;
    f.online_ready();
    f.open();
    f.action()->press();
    ASSERT_EQ(f.hub.casual_requests.size(), 1u);
    // The request is compared as a whole object, so an added, dropped or renamed key fails as well
    // as a wrong value.
    EXPECT_EQ(f.hub.casual_requests[0],
              (Json{{"faction_id", "human"}, {"latency_ms", -1}, {"hero_id", "aegis_marshal"}, {"bot_fallback", true}}));
    EXPECT_EQ(f.sounds.calls.back(), "confirm");
    // The press changed nothing on screen; the queue state comes back by signal.
    EXPECT_EQ(f.action()->text, "FIND CASUAL MATCH");
    f.frame();
    EXPECT_EQ(f.action()->text, "JOINING CASUAL QUEUE...");

    struct Case {
        Json state;
        const char* call;
    };
    // Join and refresh pass on the session's match id, logged after the colon. The last case has
    // no session, and its refresh is still sent, with an empty id.
    const Case cases[] = {
        {{{"state", "queued"}, {"ticket", {{"mode_id", "casual_ffa_v1"}}}}, "cancel_remote_casual_queue"},
        {{{"state", "match"}, {"match", {{"mode_id", "casual_ffa_v1"}}}, {"session", {{"match_id", "m9"}}}},
         "join_remote_casual_match:m9"},
        {{{"state", "connecting"}, {"session", {{"match_id", "m9"}}}}, "refresh_remote_casual_state:m9"},
        {{{"state", "reconnecting"}}, "refresh_remote_casual_state:"},
    };
    for (const Case& c : cases) {
        f.hub.ranked_state = c.state;
        // Needed before the press: a new hub state alone leaves the old id on the button.
        f.menu->_refresh_online_screen_state();
        f.action()->press();
        EXPECT_EQ(f.hub.calls.back(), c.call);
        EXPECT_EQ(f.sounds.calls.back(), "confirm");
    }
    // An id the dispatch does not know is refused without a call.
    const std::size_t calls = f.hub.calls.size();
    // Called directly because none of the queue states tested here yields this id; the count taken
    // above shows that the hub was not reached.
    f.menu->_on_casual_action("teleport");
    EXPECT_EQ(f.hub.calls.size(), calls);
    EXPECT_EQ(f.sounds.calls.back(), "reject");
    // The id stored on a disabled button is no real action, so asking for it returns an error
    // code.
    EXPECT_EQ(f.menu->_request_casual_action("unavailable")["error"], "casual_action_unavailable");
}

// The press must do what the caption promised when it was drawn. Deriving the action from the new
// queued state would turn a FIND MATCH press into a cancel.
TEST(MainMenuOnline, APressActsOnTheIdStoredBeforeTheRefresh) {
    OnlineFixture f;
    f.online_ready();
    f.open();
    // The state moved on, but the button still holds "join_queue".
    f.hub.ranked_state = Json{{"state", "queued"}, {"ticket", {{"mode_id", "casual_ffa_v1"}}}};
    f.action()->press();
    EXPECT_EQ(f.hub.calls.back(), "request_remote_casual_queue");
}

// The menu passes the preferred faction on and leaves the refusal to the hub, so the request is
// logged, the answer sounds as a reject, and the queue state stays as it was.
TEST(MainMenuOnline, AFactionOutsideTheRankedPoolIsRefused) {
    OnlineFixture f;
    ASSERT_TRUE(f.hub.MenuHub::set_preferred_faction_id("devil"));
    f.online_ready();
    f.open();
    const Json before = f.hub.ranked_state;
    f.action()->press();
    EXPECT_EQ(f.hub.casual_requests.back()["faction_id"], "devil");
    EXPECT_EQ(f.sounds.calls.back(), "reject");
    f.frame();
    EXPECT_EQ(f.hub.ranked_state, before);
    EXPECT_EQ(f.action()->text, "FIND CASUAL MATCH");
}

// A press may arrive for a button that a rebuild has already replaced. Such a pointer, or null,
// must end without a hub call or a sound.
TEST(MainMenuOnline, APressOnAFreedButtonDoesNothing) {
    OnlineFixture f;
    f.online_ready();
    f.open();
    Button* old_button = f.action();
    f.menu->_rebuild_online_screen();
    f.frame();
    // Were the pointers equal, the old one would be the live button and the call below a real
    // press, so the test stops here.
    ASSERT_NE(f.action(), old_button);
    // Zero after the frame means the replaced screen is really gone, which is the situation the
    // calls below are meant to meet.
    EXPECT_EQ(f.menu->released_screen_count(), 0u);
    f.sounds.calls.clear();
    f.hub.calls.clear();
    // Compared only, never followed: the old button is gone.
    f.menu->_on_casual_action_pressed(old_button);
    f.menu->_on_casual_action_pressed(nullptr);
    EXPECT_TRUE(f.hub.calls.empty());
    EXPECT_TRUE(f.sounds.calls.empty());
    // The rebuilt screen kept the old one's visibility.
    EXPECT_EQ(f.visible_screens(), std::vector<Control*>{f.menu->_online_screen});
}

TEST(MainMenuOnline, BackAndPlayOfflineNavigate) {
    OnlineFixture f;
    f.open();
    MenuFixture::in<Button>(f.menu->_online_screen, "OnlinePlayOffline")->press();
    EXPECT_EQ(f.visible_screens(), std::vector<Control*>{f.menu->_setup_screen});
    f.menu->_show_screen(f.menu->_online_screen);
    MenuFixture::in<Button>(f.menu->_online_screen, "OnlineArenaBack")->press();
    EXPECT_EQ(f.visible_screens(), std::vector<Control*>{f.menu->_main_screen});
    // The log was never cleared, so two clicks also prove that opening the screen and switching
    // back to it by code are silent.
    EXPECT_EQ(f.sounds.calls, (std::vector<std::string>{"click", "click"}));
}

}  // namespace
}  // namespace qv
