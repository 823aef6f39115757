// Leaderboards and rivals: three rows at most, "lp" for missing League
// Points, the region opt-in, the fetch-state table, the rival pager and its
// actions, the blocked list, challenges and replays, and the scene switches.
#include <gtest/gtest.h>

#include "tests/ui/frontend/hq_fixture.hpp"

namespace qv {
namespace {

using test::HqFixture;

// Opens the compete page on a chosen subpage for the tests below, which fill the hub's data first
// and then read the page by part name. The order matters: hub data and the online flag are set
// before enter(), and the subpage ids are written into the menu after enter() but before open(),
// so that the page is built on the right subpage. Data or ids changed later need a rebuild() to
// show.
struct RivalsFixture : HqFixture {
    // The signed boards come from the online service.
    Control* open_ranked(bool online = true) {
        hub.services_online = online;
        enter();
        menu->_velkane_compete_subpage = "ranked";
        return open("compete");
    }
    // Leaves services_online as the base fixture has it, unlike open_ranked(), so these tests act
    // on the device unless online_answer is set.
    Control* open_rivals(const std::string& sub = "rivals") {
        enter();
        menu->_velkane_compete_subpage = "rivals";
        menu->_velkane_rivals_subpage = sub;
        return open("compete");
    }
};

// With the defaults the identity line reads name, GOLD, 1200 LP, WLW: the division in capitals and
// the trend letters joined. Only the reference, the name and whether a challenge is allowed vary.
Json rival(const std::string& ref, const std::string& name, bool can_challenge = true) {
    return Json{{"rival_ref", ref},     {"display_name", name}, {"division", "gold"},  {"league_points", 1200},
                {"recent_trend", Json::array({"W", "L", "W"})}, {"followed", false}, {"muted", false},
                {"can_challenge", can_challenge}};
}

// my_result changes type with played: an object holding a placement, or a plain string when there
// is no result yet. Code reading it has to cope with both. The last two flags say whose replay is
// available, mine or the opponent's.
Json challenge(const std::string& id, const std::string& status, bool played, bool mine, bool theirs) {
    return Json{{"challenge_id", id},
                {"status", status},
                {"direction", "incoming"},
                {"opponent", {{"display_name", "Vek"}}},
                {"my_result", played ? Json{{"placement", 1}} : Json("")},
                {"my_replay_available", mine},
                {"my_replay_shared", false},
                {"shared_replay_available", theirs}};
}

TEST(MainMenuRivals, BoardsShowThreeRowsAndFallBackToLp) {
    RivalsFixture f;
    Json rows = Json::array();
    // The rows carry lp 900, 899, 898 and so on, and the first is then given league_points 1500 as
    // well. Row 0 must show 1500 and not 900, while row 1 falls back to 899.
    for (int i = 0; i < 5; ++i) rows.push_back(Json{{"rank", i + 1}, {"display_name", "C" + std::to_string(i)}, {"lp", 900 - i}});
    rows[0]["league_points"] = 1500;
    f.hub.competitive = {{"leaderboards", {{"global", rows}, {"region_opted_in", false}}},
                         {"near_me", Json::array({Json{{"display_name", "Me"}, {"league_points", 20}}})}};
    f.open_ranked();
    EXPECT_EQ(f.text("PlayerLeaderboardRow_global_0"), "#1  C0  •  1500 LP");
    EXPECT_EQ(f.text("PlayerLeaderboardRow_global_1"), "#2  C1  •  899 LP");
    EXPECT_NE(f.part("PlayerLeaderboardRow_global_2"), nullptr);
    // Five rows were supplied, but index 3 is already past the limit.
    EXPECT_EQ(f.part("PlayerLeaderboardRow_global_3"), nullptr);
    EXPECT_TRUE(f.button("LeaderboardTab_global")->disabled);
    f.press("LeaderboardTab_near_me");
    // This board comes from near_me beside "leaderboards", not from inside it. Its row has no rank
    // and is shown as #1, its place in the list.
    EXPECT_EQ(f.text("PlayerLeaderboardRow_near_me_0"), "#1  Me  •  20 LP");
    f.press("LeaderboardTab_faction");
    EXPECT_EQ(f.text("PlayerLeaderboardEmptyState"), "NO VERIFIED RANKINGS YET");
    f.press("LeaderboardTab_region");
    // The hub has no region board either, so the opt-in line must win over the empty state that
    // the faction tab showed.
    EXPECT_EQ(f.text("PlayerLeaderboardRegionOptIn"), "REGION BOARD REQUIRES OPT-IN IN ACCOUNT SETTINGS");
    // An unknown view id stored is set back to "global".
    f.menu->_leaderboard_view_id = "weekly";
    f.rebuild();
    EXPECT_EQ(f.menu->_leaderboard_view_id, "global");
}

TEST(MainMenuRivals, OfflineTheBoardSaysSoWithNoRankAndNoRefresh) {
    RivalsFixture f;
    // A valid row is supplied on purpose: its absence below then comes from being offline and not
    // from a lack of data.
    f.hub.competitive = {{"leaderboards", {{"global", Json::array({Json{{"rank", 1}, {"display_name", "Velkane 2254"},
                                                                      {"league_points", 0}}})}}}};
    f.open_ranked(false);
    EXPECT_EQ(f.text("PlayerLeaderboardOffline"), "OFFLINE  \xE2\x80\xA2  SIGNED RANKINGS NEED THE ONLINE SERVICE");
    EXPECT_EQ(f.part("PlayerLeaderboardRow_global_0"), nullptr);
    EXPECT_EQ(f.button("LeaderboardRetry"), nullptr);
}

TEST(MainMenuRivals, FetchStateTable) {
    struct Case {
        Json status;
        std::string text, button, tone;
        bool enabled;
    };
    // Two things decide the button. Without retry_available it is disabled, as in the first case,
    // and while loading it stays disabled even though retry_available is true. Gold is kept for
    // partial and failure; offline says RETRY too but stays dark. An unknown status still leaves a
    // usable REFRESH.
    const Case cases[] = {
        {Json::object(), "SIGNED LEADERBOARDS NOT YET REQUESTED", "REFRESH", "dark", false},
        {Json{{"status", "loading"}, {"retry_available", true}}, "REFRESHING SIGNED LEADERBOARDS...", "REFRESH", "dark", false},
        {Json{{"status", "partial"}, {"retry_available", true}}, "SOME BOARDS UNAVAILABLE - VERIFIED RESULTS KEPT", "RETRY", "gold", true},
        {Json{{"status", "failure"}, {"retry_available", true}}, "LEADERBOARDS UNAVAILABLE - LOCAL LADDER KEPT", "RETRY", "gold", true},
        {Json{{"status", "offline"}, {"retry_available", true}}, "OFFLINE - LOCAL LADDER AVAILABLE", "RETRY", "dark", true},
        {Json{{"status", "ready"}, {"retry_available", true}}, "SIGNED LEADERBOARDS UPDATED", "REFRESH", "dark", true},
        {Json{{"status", "weird"}, {"retry_available", true}}, "LEADERBOARD STATUS UNKNOWN", "REFRESH", "dark", true},
    };
    for (const Case& c : cases) {
        // A new fixture for each case, so the status is in the hub before the menu is entered and
        // nothing carries over from the case before.
        RivalsFixture f;
        f.hub.competitive = {{"leaderboard_status", c.status}};
        f.open_ranked();
        EXPECT_EQ(f.text("LeaderboardFetchState"), c.text);
        Button* retry = f.button("LeaderboardRetry");
        EXPECT_EQ(retry->text, c.button) << c.text;
        EXPECT_EQ(retry->get_meta("button_tone"), c.tone) << c.text;
        EXPECT_EQ(retry->disabled, !c.enabled) << c.text;
    }
    // A retry that could not be sent rejects and rebuilds at the end of the frame.
    RivalsFixture f;
    f.hub.competitive = {{"leaderboard_status", {{"status", "offline"}, {"retry_available", true}}}};
    f.open_ranked();
    // Read right before the press, so the rebuilds made while opening the page are left out.
    const int rebuilds = f.menu->progression_rebuild_count;
    f.press("LeaderboardRetry");
    EXPECT_EQ(f.sounds.calls.back(), "reject");
    EXPECT_EQ(f.menu->progression_rebuild_count, rebuilds + 1);
}

TEST(MainMenuRivals, OneRivalAtATimeWithPagerAndBlockedList) {
    RivalsFixture f;
    // The first name holds a right-to-left override character, which would reverse the text drawn
    // after it; the label must come out as plain "IronVek". Rival r1 may not be challenged and r2
    // may, which is what the two rematch checks tell apart.
    f.hub.social = {{"rivals", Json::array({rival("r1", "Iron\u202EVek", false), rival("r2", "Sable")})},
                    {"blocked", Json::array({rival("b1", "B One"), rival("b2", "B Two"), rival("b3", "B Three")})}};
    f.open_rivals();
    EXPECT_EQ(f.text("RivalIdentity_0"), "IronVek • GOLD • 1200 LP • WLW");
    EXPECT_EQ(f.text("RivalPageText"), "RIVAL 1/2");
    EXPECT_TRUE(f.button("RivalPrevious")->disabled);
    // The number in a part's name is the rival's index in the list, not its place on the page:
    // after RivalNext the same buttons end in _1.
    EXPECT_TRUE(f.button("RivalRematch_0")->disabled);
    EXPECT_EQ(f.button("RivalFollow_0")->text, "FOLLOW");
    EXPECT_EQ(f.button("RivalBlock_0")->get_meta("button_tone"), "red");
    EXPECT_NE(f.button("RivalUnblock_1"), nullptr);
    // Three are blocked but there is no unblock button at index 2, so the list stops after two.
    EXPECT_EQ(f.button("RivalUnblock_2"), nullptr);
    f.press("RivalNext");
    EXPECT_EQ(f.text("RivalPageText"), "RIVAL 2/2");
    EXPECT_TRUE(f.button("RivalNext")->disabled);
    EXPECT_FALSE(f.button("RivalRematch_1")->disabled);
    // Follow is applied on the device: confirm and a rebuild showing UNFOLLOW.
    f.press("RivalFollow_1");
    EXPECT_EQ(f.sounds.calls.back(), "confirm");
    EXPECT_EQ(f.button("RivalFollow_1")->text, "UNFOLLOW");
    // Blocking moves the rival under BLOCKED; the pager goes with one rival left.
    f.press("RivalBlock_1");
    EXPECT_EQ(f.part("RivalSteps"), nullptr);
    // The pager stood on index 1, which no longer exists once r2 is blocked, so the page has to
    // fall back to index 0.
    EXPECT_EQ(f.text("RivalIdentity_0"), "IronVek • GOLD • 1200 LP • WLW");
    // A rematch on the device is ready at once: the match scene.
    f.hub.social["rivals"][0]["can_challenge"] = true;
    // The hub's data was edited directly and no signal was emitted, so the page would keep the
    // disabled button without this.
    f.rebuild();
    f.press("RivalRematch_0");
    // The call carries the rival's reference, not the index in the button's name.
    EXPECT_EQ(f.hub.calls.back(), "create_and_start_rival_challenge:r1");
    EXPECT_EQ(f.scenes.size(), 1u);
}

TEST(MainMenuRivals, ChallengesAndReplays) {
    RivalsFixture f;
    // One entry for each path: c1 is open and unplayed, so it gets a play button; c2 is completed
    // and appears under replays instead; c3 is active but already played, so it is listed without
    // a play button. The bare string must be skipped without disturbing the others.
    f.hub.social = {{"challenges", Json::array({challenge("c1", "open", false, false, false),
                                                challenge("c2", "completed", true, true, true),
                                                challenge("c3", "active", true, false, false), Json("junk")})}};
    f.open_rivals("challenges");
    EXPECT_EQ(f.text("RivalChallengeText_c1"), "Vek  •  REMATCH RECEIVED");
    EXPECT_NE(f.button("RivalChallengePlay_c1"), nullptr);
    EXPECT_EQ(f.part("RivalChallenge_c2"), nullptr);
    EXPECT_NE(f.part("RivalChallenge_c3"), nullptr);
    EXPECT_EQ(f.button("RivalChallengePlay_c3"), nullptr);
    f.press("RivalChallengePlay_c1");
    EXPECT_EQ(f.sounds.calls.back(), "confirm");
    EXPECT_EQ(f.scenes.size(), 1u);
    // Online the start is pending: no scene switch until the hub's signal.
    f.hub.online_answer = Json{{"started", true}, {"remote_pending", true}};
    f.press("RivalChallengePlay_c1");
    // Still the 1 from the first press: a started challenge that is remote_pending does not switch
    // the scene.
    EXPECT_EQ(f.scenes.size(), 1u);
    // Taken back so that the pending answer does not also apply to the replay watched below.
    f.hub.online_answer = nullptr;
    f.menu->_velkane_rivals_subpage = "replays";
    f.rebuild();
    EXPECT_NE(f.part("RivalReplay_c2"), nullptr);
    // The row is named by challenge id, its buttons by index. Here c2 is second in the hub's list
    // but has index 0, so the index counts the replays shown.
    EXPECT_EQ(f.button("RivalReplayShare_0")->text, "SHARE");
    f.press("RivalReplayWatch_0");
    EXPECT_EQ(f.hub.calls.back(), "prepare_shared_rival_replay:c2");
    EXPECT_EQ(f.scenes.size(), 2u);
}

}  // namespace
}  // namespace qv
