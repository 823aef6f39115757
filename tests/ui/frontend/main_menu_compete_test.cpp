// COMPETE: the trial reveal, the trial card and its start into the match
// scene, the ranked action table row by row, the casual-session guard and
// the placements cap.
#include <gtest/gtest.h>

#include "tests/ui/frontend/hq_fixture.hpp"

namespace qv {
namespace {

using test::HqFixture;

// The one argument sets the id and both day fields together: packet(20002) is
// "foundry_daily_duel:20002", active on day 20002 and expiring on 20003. The start test below has
// 20000 accepted and 20002 refused, so the default must stay the day the fixture's hub takes as
// current.
Json packet(int day = 20000) {
    return Json{{"challenge_id", "foundry_daily_duel:" + std::to_string(day)},
                {"active_day_index", day},
                {"expires_day_index", day + 1},
                {"map_id", "kvx_arena_12"},
                {"opponent_snapshot_id", "normal_bot_orc"},
                {"allowed_player_factions", Json::array({"human", "dwarf", "elf", "orc"})}};
}

struct CompeteFixture : HqFixture {
    // The sub-tab is set after enter() and before open("compete"), so the page opens with it
    // already chosen. Hub data has to be in place before this call; data changed later needs
    // f.rebuild() to reach the page.
    Control* open_sub(const std::string& sub) {
        enter();
        menu->_velkane_compete_subpage = sub;
        return open("compete");
    }
};

TEST(MainMenuCompete, TrialUnlocksOnTheThirdMatchAndShowsTodaysPacket) {
    CompeteFixture f;
    // matches_completed is absent here and counts as 0, so the line asks for 3 - 0 = 3 battles;
    // with 1 completed it asks for 2.
    f.hub.attention = {{"reveals", {{"commander_trial", false}}}};
    f.open_sub("trial");
    EXPECT_EQ(f.text("CommanderTrialLocked"), "COMMANDER TRIAL UNLOCKS AFTER 3 MORE BATTLES");
    // After the first battle two remain, as the reveal rules count them.
    f.hub.attention = {{"matches_completed", 1}, {"reveals", {{"commander_trial", false}}}};
    f.rebuild();
    EXPECT_EQ(f.text("CommanderTrialLocked"), "COMMANDER TRIAL UNLOCKS AFTER 2 MORE BATTLES");
    EXPECT_EQ(f.part("CommanderTrialCard"), nullptr);
    f.hub.attention = {{"reveals", {{"commander_trial", true}}}};
    f.rebuild();
    EXPECT_EQ(f.text("CommanderTrialEmpty"), "No cached Trial available");
    EXPECT_EQ(f.button("CommanderTrialStart"), nullptr);
    // One receipt is left pending, yet with NDEBUG set the sync button must still be missing.
    // Other builds leave that button unchecked.
    f.hub.trial_ledger = {{"best_trial_score", 910}, {"pending_lp", 12}, {"verified_lp", 40}, {"pending_receipts", 1}};
    f.hub.trial_packets = Json::array({packet()});
    f.rebuild();
    EXPECT_EQ(f.text("CommanderTrialScores"), "BEST 910    PENDING LP 12    VERIFIED LP 40");
    // Ids turn into words by swapping underscores for spaces and raising the case: kvx_arena_12
    // reads KVX ARENA 12 and normal_bot_orc reads NORMAL BOT ORC.
    EXPECT_EQ(f.text("CommanderTrialPacket"), "1V1 • KVX ARENA 12 • NORMAL BOT ORC • replay verified");
    ASSERT_NE(f.button("CommanderTrialStart"), nullptr);
    // A release build never offers the development receipt sync.
#ifdef NDEBUG
    EXPECT_EQ(f.button("CommanderTrialVerifyLocal"), nullptr);
#endif
}

TEST(MainMenuCompete, TrialStartLeavesTheConfigAndOpensTheMatch) {
    CompeteFixture f;
    f.hub.trial_packets = Json::array({packet()});
    f.open_sub("trial");
    // A faction outside the packet's four: a click and nothing else.
    f.menu->_human_race_id = "devil";
    f.press("CommanderTrialStart");
    EXPECT_EQ(f.sounds.calls.back(), "click");
    EXPECT_TRUE(f.scenes.empty());
    EXPECT_FALSE(f.hub.has_pending_config());
    // A packet of a later day is offered but refused.
    f.menu->_human_race_id = "elf";
    // The faction is valid by now, so the day is the one reason left to refuse. Both refusals keep
    // f.scenes empty, which lets the last check demand exactly one scene change.
    f.hub.trial_packets = Json::array({packet(20002)});
    f.rebuild();
    f.press("CommanderTrialStart");
    EXPECT_EQ(f.sounds.calls.back(), "click");
    EXPECT_TRUE(f.scenes.empty());
    f.hub.trial_packets = Json::array({packet()});
    f.rebuild();
    f.press("CommanderTrialStart");
    EXPECT_EQ(f.hub.calls.back(), "start_commander_trial:elf");
    EXPECT_EQ(f.sounds.calls.back(), "confirm");
    EXPECT_TRUE(f.hub.has_pending_config());
    EXPECT_EQ(f.scenes, std::vector<std::string>{std::string(MainMenu::MATCH_SCENE)});
}

TEST(MainMenuCompete, RankedActionFollowsTheQueueStateRowByRow) {
    struct Case {
        // False wins over the state: the first row is queued and still reads NOT CONNECTED, with a
        // dead button.
        bool transport;
        Json state;
        std::string caption;
        bool enabled;
        std::string call;  // what a press asks the hub, empty for none
    };
    const Json match = {{"match_id", "m-77"}};
    // The match id comes from match or, when disconnected, from session; with neither, the refresh
    // call ends in a bare colon. A match with status completed is refreshed rather than joined.
    // The casual mode_id blocks the button whether it sits on the state or inside the match, but a
    // completed casual state no longer does.
    const Case cases[] = {
        {false, Json{{"state", "queued"}}, "RANKED QUEUE - NOT CONNECTED", false, ""},
        {true, Json::object(), "JOIN RANKED QUEUE", true, "request_remote_ranked_queue:human:-1:aegis_marshal"},
        {true, Json{{"state", "joining_queue"}}, "JOINING QUEUE...", false, ""},
        {true, Json{{"state", "queued"}}, "CANCEL QUEUE", true, "cancel_remote_ranked_queue"},
        {true, Json{{"state", "allocation_failed"}}, "RETRY RANKED", true, "request_remote_ranked_queue:human:-1:aegis_marshal"},
        {true, Json{{"state", "match"}, {"match", match}}, "JOIN RANKED MATCH", true, "join_remote_ranked_match:m-77"},
        {true, Json{{"state", "match"}, {"match", {{"match_id", "m-77"}, {"status", "completed"}}}},
         "REFRESH RANKED STATUS", true, "refresh_remote_ranked_state:m-77"},
        {true, Json{{"state", "connecting"}}, "CONNECTING...", false, ""},
        {true, Json{{"state", "connected"}}, "MATCH IN PROGRESS", false, ""},
        {true, Json{{"state", "disconnected"}, {"session", match}}, "RECONNECT", true,
         "refresh_remote_ranked_state:m-77"},
        {true, Json{{"state", "completed"}}, "REFRESH RANKED STATUS", true, "refresh_remote_ranked_state:"},
        {true, Json{{"state", "error"}}, "RETRY RANKED STATUS", true, "refresh_remote_ranked_state:"},
        {true, Json{{"state", "reconnecting"}}, "REFRESH RANKED STATUS", true, "refresh_remote_ranked_state:"},
        // A casual queue or match holding the shared state: no ranked call at all.
        {true, Json{{"state", "queued"}, {"mode_id", "casual_ffa_v1"}}, "CASUAL SESSION ACTIVE", false, ""},
        {true, Json{{"state", "match"}, {"match", {{"match_id", "c-1"}, {"mode_id", "casual_ffa_v1"}}}},
         "CASUAL SESSION ACTIVE", false, ""},
        {true, Json{{"state", "completed"}, {"mode_id", "casual_ffa_v1"}}, "REFRESH RANKED STATUS", true,
         "refresh_remote_ranked_state:"},
    };
    for (const Case& c : cases) {
        CompeteFixture f;
        f.hub.ranked_state = c.state;
        f.hub.competitive = {{"public_ranked_transport_enabled", c.transport}, {"ranked_state", c.state}};
        f.hub.online_answer = Json{{"started", true}};
        f.open_sub("ranked");
        Button* action = f.button("RankedQueueAction");
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->text, c.caption) << c.state.dump();
        EXPECT_EQ(action->disabled, !c.enabled) << c.state.dump();
        EXPECT_EQ(action->get_meta("button_tone"), c.enabled ? "green" : "grey") << c.state.dump();
        // Counted after the page is built, so calls made while building it do not pass for the
        // action's own.
        const auto before = f.hub.calls.size();
        // Calling the handler directly bypasses the button's disabled flag. Neither the empty id
        // given to an enabled row nor "none" given to a disabled one may reach the hub; both end
        // in the reject sound.
        f.menu->_on_ranked_action(c.enabled ? std::string() : std::string("none"));
        EXPECT_EQ(f.hub.calls.size(), before);
        EXPECT_EQ(f.sounds.calls.back(), "reject");
        if (!c.enabled) continue;
        action->press();
        // Without a new entry back() would read a call from before the press, so this check stops
        // the test first.
        ASSERT_GT(f.hub.calls.size(), before) << c.state.dump();
        EXPECT_EQ(f.hub.calls.back(), c.call) << c.state.dump();
        EXPECT_EQ(f.sounds.calls.back(), "confirm");
    }
}

TEST(MainMenuCompete, RatingLineCapsPlacementsAndRefusalsReject) {
    CompeteFixture f;
    f.hub.competitive = {{"duel", {{"division", "silver"}, {"league_points", 1320}, {"placement_matches", 7}}},
                         {"public_ranked_transport_enabled", true}};
    f.open_sub("ranked");
    // Seven placement matches read 5/5: the count is capped at the total, and the division is put
    // in capitals.
    EXPECT_EQ(f.text("ArenaLeagueRating"), "SILVER  •  1320 LP  •  PLACEMENTS 5/5");
    // Offline the hub refuses the queue: the reject sound.
    f.press("RankedQueueAction");
    EXPECT_EQ(f.hub.calls.back(), "request_remote_ranked_queue:human:-1:aegis_marshal");
    EXPECT_EQ(f.sounds.calls.back(), "reject");
    // A stale sub-tab id changes nothing.
    f.menu->_on_velkane_compete_subpage_selected("clan");
    // A frame passes first, so a page change put off until the next frame would show up in the
    // checks too.
    f.frame();
    EXPECT_EQ(f.menu->_velkane_compete_subpage, "ranked");
    EXPECT_NE(f.part("PlayerLeaderboardSection"), nullptr);
}

}  // namespace
}  // namespace qv
