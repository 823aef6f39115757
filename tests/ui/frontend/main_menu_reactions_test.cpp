// The menu's reactions to the hub's signals: the arena patched in place
// while shown, rebuilt once per frame after identity changes, the account
// rebuilt at once keeping its visibility, HQ rebuilds one per signal, and
// the rival scene switches.
#include <gtest/gtest.h>

#include "tests/ui/frontend/menu_fixture.hpp"

namespace qv {
namespace {

using test::MenuFixture;

// Puts the hub in a fully ready state with an idle queue before enter() is called, so the arena
// starts out offering a search. From there each test shows a screen, emits a hub signal, and
// checks the menu once before and once after frame(), which separates work done during emit from
// work left to the end of the frame.
struct ReactionFixture : MenuFixture {
    ReactionFixture() {
        hub.services_online = true;
        hub.authority_ready = true;
        hub.transport_ready = true;
        hub.ranked_state = Json{{"state", "idle"}};
    }
    // Looked up through _online_screen on every call, so after a rebuild it finds the button of
    // the new arena. A pointer kept from before the rebuild would still name the old one.
    Button* action() { return in<Button>(menu->_online_screen, "OnlineCasualQueueAction"); }
    // The hub's stored state is set before the signal goes out, so a handler sees the same value
    // whether it reads the hub or the signal's argument.
    void queue(Json state) {
        hub.ranked_state = state;
        hub.remote_ranked_state_changed.emit(state);
    }
};

// The 5 queued seconds are what the detail line shows as "SEARCHING FOR OPPONENTS... 5s".
const Json QUEUED = {{"state", "queued"}, {"ticket", {{"mode_id", "casual_ffa_v1"}, {"queued_seconds", 5}}}};

TEST(MainMenuReactions, AQueueChangePatchesTheShownArenaInPlace) {
    ReactionFixture f;
    f.enter();
    MainMenu& m = *f.menu;
    m._show_screen(m._online_screen);
    // Kept to compare by address: the same pointer after the frame means the arena was patched and
    // not replaced.
    Control* root = m._online_screen;
    f.queue(QUEUED);
    // Waits for the end of the frame.
    EXPECT_EQ(f.action()->text, "FIND CASUAL MATCH");
    f.frame();
    EXPECT_EQ(m._online_screen, root);
    EXPECT_EQ(m.online_rebuild_count, 0);
    EXPECT_EQ(m.online_refresh_count, 1);
    EXPECT_EQ(f.action()->text, "CANCEL CASUAL QUEUE");
    auto* detail = MenuFixture::in<Label>(root, "OnlineCasualQueueDetail");
    EXPECT_TRUE(detail->visible);
    EXPECT_EQ(detail->text, "SEARCHING FOR OPPONENTS... 5s");

    // Hidden, the arena keeps what it showed.
    m._show_screen(m._main_screen);
    // The hub now holds a match instead of a ticket, yet the refresh count stays at the 1 from the
    // first half and the cancel label is left standing.
    f.queue(Json{{"state", "match"}, {"match", {{"match_id", "m3"}}}});
    f.frame();
    EXPECT_EQ(m.online_refresh_count, 1);
    EXPECT_EQ(f.action()->text, "CANCEL CASUAL QUEUE");
}

TEST(MainMenuReactions, AMissingNamedPartRebuildsTheArena) {
    ReactionFixture f;
    f.enter();
    MainMenu& m = *f.menu;
    m._show_screen(m._online_screen);
    Control* root = m._online_screen;
    Control* detail = root->find("OnlineCasualQueueDetail");
    // The label is taken out through its own parent, as find() searches from the root and the
    // label need not be a direct child of it. With the part gone, the patch cannot be completed
    // and the refresh has to turn into a rebuild.
    detail->parent()->remove_child(detail);
    f.queue(QUEUED);
    f.frame();
    // From here on root serves as an address to compare and is not dereferenced, since the arena
    // it named has been replaced.
    EXPECT_NE(m._online_screen, root);
    EXPECT_EQ(m.online_rebuild_count, 1);
    // The new arena must take over visibility from the old one: exactly one screen is shown, and
    // it is the new one.
    EXPECT_EQ(f.visible_screens(), std::vector<Control*>{m._online_screen});
    EXPECT_EQ(f.action()->text, "CANCEL CASUAL QUEUE");
}

TEST(MainMenuReactions, TwoIdentityChangesRebuildTheAccountTwiceAndTheArenaOnce) {
    ReactionFixture f;
    f.enter();
    MainMenu& m = *f.menu;
    m._show_screen(m._account_screen);
    Control* online = m._online_screen;
    // A baseline, so that account rebuilds made before the signals do not count.
    const int accounts = m.account_rebuild_count;
    // No frame() between the two signals. Each rebuilds the account on the spot, while for the
    // arena both end in the same pending flag, which gives one rebuild for two signals.
    f.hub.remote_identity_state_changed.emit(Json::object());
    f.hub.remote_identity_state_changed.emit(Json::object());
    // The account at once, the arena at the end of the frame.
    EXPECT_EQ(m.account_rebuild_count - accounts, 2);
    EXPECT_EQ(m.online_rebuild_count, 0);
    EXPECT_TRUE(m._online_identity_refresh_pending);
    // The two account screens that were replaced are still held at this point; the count falls to
    // 0 once the frame has ended.
    EXPECT_EQ(m.released_screen_count(), 2u);
    f.frame();
    EXPECT_EQ(m.online_rebuild_count, 1);
    EXPECT_FALSE(m._online_identity_refresh_pending);
    EXPECT_EQ(m.released_screen_count(), 0u);
    EXPECT_NE(m._online_screen, online);
    // The rebuilt account is still the one shown; the arena stays hidden.
    EXPECT_EQ(f.visible_screens(), std::vector<Control*>{m._account_screen});
    EXPECT_FALSE(m._online_screen->visible);
}

TEST(MainMenuReactions, AProfileChangeRebuildsTheAccountOnItsIdentityTab) {
    ReactionFixture f;
    f.enter();
    MainMenu& m = *f.menu;
    m._show_screen(m._account_screen);
    MenuFixture::in<Button>(m._account_screen, "AccountTabPrivacy")->press();
    // Without this the identity page checked below could be visible merely because the tab had
    // never changed.
    ASSERT_TRUE(m._account_screen->find("AccountPrivacyPage")->visible);
    Control* old = m._account_screen;
    f.hub.remote_profile_state_changed.emit(Json::object());
    // Checked with no frame() in between, so the swap has to happen while the signal is being
    // emitted.
    EXPECT_NE(m._account_screen, old);
    EXPECT_EQ(f.visible_screens(), std::vector<Control*>{m._account_screen});
    EXPECT_TRUE(m._account_screen->find("AccountIdentityPage")->visible);
    EXPECT_FALSE(m._account_screen->find("AccountPrivacyPage")->visible);

    // Hidden, it is rebuilt and stays hidden.
    m._show_screen(m._main_screen);
    // Taken again because the first signal already replaced the screen. Against the earlier
    // pointer the next comparison would pass even with no second rebuild.
    old = m._account_screen;
    f.hub.remote_profile_state_changed.emit(Json::object());
    EXPECT_NE(m._account_screen, old);
    EXPECT_FALSE(m._account_screen->visible);
    EXPECT_EQ(f.visible_screens(), std::vector<Control*>{m._main_screen});
    f.frame();
}

TEST(MainMenuReactions, HqRebuildsOnePerSignalWhileShown) {
    ReactionFixture f;
    f.enter();
    MainMenu& m = *f.menu;
    // Hidden: nothing.
    f.hub.remote_social_state_changed.emit(Json::object());
    f.hub.remote_clan_state_changed.emit(Json::object());
    f.hub.remote_rival_replay_failed.emit("shared_replay_fetch_failed");
    f.frame();
    EXPECT_EQ(m.progression_rebuild_count, 0);
    // The replay failure is heard even with HQ hidden. Comparing the whole list also shows that
    // the social and clan signals made no sound.
    EXPECT_EQ(f.sounds.calls, std::vector<std::string>{"reject"});

    m._show_screen(m._velkane_screen);
    f.hub.remote_social_state_changed.emit(Json::object());
    f.hub.remote_leaderboard_state_changed.emit(Json::object());
    f.hub.remote_clan_war_state_changed.emit(Json::object());
    // HQ waits for the end of the frame as the arena does, but its requests are not merged: three
    // signals give 0 rebuilds now and 3 after the frame.
    EXPECT_EQ(m.progression_rebuild_count, 0);
    f.frame();
    EXPECT_EQ(m.progression_rebuild_count, 3);
    f.hub.remote_ranked_state_changed.emit(QUEUED);
    f.hub.remote_profile_state_changed.emit(Json::object());
    f.hub.remote_rival_replay_failed.emit("x");
    f.frame();
    // Ranked, profile and replay failure signals add one each: 3 + 3 = 6.
    EXPECT_EQ(m.progression_rebuild_count, 6);
    // The arena was hidden: no refresh.
    EXPECT_EQ(m.online_refresh_count, 0);
}

TEST(MainMenuReactions, ARivalMatchOrReplayOpensTheMatchSceneFromAnyScreen) {
    ReactionFixture f;
    f.enter();
    MainMenu& m = *f.menu;
    // The list copies the five pointers before the first pass, so the loop relies on none of these
    // screens being rebuilt by the signals it emits.
    for (Control* screen : {m._main_screen, m._settings_screen, m._online_screen, m._account_screen, m._velkane_screen}) {
        m._show_screen(screen);
        // Cleared after the screen is shown, so the logs hold what the two signals did in this
        // pass: one confirm and one scene switch each.
        f.sounds.calls.clear();
        f.scenes.clear();
        f.hub.remote_rival_match_ready.emit();
        f.hub.remote_rival_replay_ready.emit();
        EXPECT_EQ(f.sounds.calls, (std::vector<std::string>{"confirm", "confirm"}));
        EXPECT_EQ(f.scenes, (std::vector<std::string>{"offline_match_3d", "offline_match_3d"}));
    }
}

}  // namespace
}  // namespace qv
