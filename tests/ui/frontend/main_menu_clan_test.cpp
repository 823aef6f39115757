// CLAN and clan wars: the creation fee against the online wallet, invite
// codes cleaned before they go out, error lines, MANAGE by role and its
// pop-ups, the owner's LEAVE, war formats and picks, CREATE at the team
// size, war refs, JOIN against the connection record, and the offline codes.
#include <gtest/gtest.h>

#include "tests/ui/frontend/hq_fixture.hpp"
#include "core/text_format.hpp"
#include "ui/kit/line_edit.hpp"

namespace qv {
namespace {

using test::HqFixture;

// Checks the clan and clan war pages of the HQ by loading the hub with clan, wallet and war
// records and pressing named controls. Results are read from the captions, from the requests the
// hub recorded and from the error codes left in its service status. A test that edits hub data
// after opening calls rebuild() before it reads the page. The rows built here make up the shared
// roster, and their refs link a row, its MANAGE button and a war pick.
Json member(const std::string& ref, const std::string& name, const std::string& role, bool self = false) {
    return Json{{"member_ref", ref}, {"display_name", name}, {"role", role}, {"is_self", self}};
}

// Adds the clan's sub-pages and a ready-made roster to the HQ fixture.
struct ClanFixture : HqFixture {
    // The sub-page is a field of the menu, so the menu has to exist first, and it is set before
    // open() because that builds the screen from it.
    Control* open_clan(const std::string& sub = "overview") {
        if (menu == nullptr) enter();
        menu->_velkane_clan_subpage = sub;
        return open("clan");
    }
    // Writes hub data only, so it can run before the menu exists. The order is fixed and tests
    // rely on it: 0 is the player, 1 an officer, 2 a plain member, 3 the owner, then the extras
    // from member_x0. With role "owner" the roster holds two owner rows.
    void with_clan(const std::string& role, int extra_members = 0) {
        Json members = Json::array({member("member_me", "Me", role, true), member("member_o1", "Ofa", "officer"),
                                    member("member_m1", "Mab", "member"), member("member_own", "Boss", "owner")});
        for (int i = 0; i < extra_members; ++i) {
            members.push_back(member(TextFormat::printf("member_x%d", i), TextFormat::printf("X%d", i), "member"));
        }
        // The count comes from the array itself, so it stays right with extras: two of them give
        // 6. The role is written here and in the player's own row, and the two must agree.
        clan_data = Json{{"clan", {{"tag", "QV"}, {"name", "Iron Vek"}, {"member_count", members.size()},
                                   {"member_cap", 30}, {"members", members}}},
                         {"membership", {{"role", role}}},
                         {"invite", {{"invite_code", "QV-ABCD1234"}}}};
        hub.clan_data = clan_data;
    }
    Json clan_data;
};

TEST(MainMenuClan, OfflineTheOverviewSaysSoAndOffersNothingThatWouldFail) {
    ClanFixture f;
    f.open_clan();
    EXPECT_EQ(f.text("ClanOffline"), "CLANS ARE OFFLINE  \xE2\x80\xA2  PRACTICE REMAINS FULLY PLAYABLE");
    for (const char* name : {"ClanFeeLine", "ClanCreate", "ClanJoin", "ClanNameInput", "ClanTagInput",
                             "ClanInviteInput"}) {
        // The controls must be absent, not just disabled.
        EXPECT_EQ(f.part(name), nullptr) << name;
    }
}

TEST(MainMenuClan, CreationFeeAgainstTheOnlineWallet) {
    ClanFixture f;
    f.hub.services_online = true;
    f.open_clan();
    // With no fee record yet, CREATE waits because the price is unknown. JOIN costs nothing and
    // stays enabled.
    EXPECT_EQ(f.text("ClanFeeLine"), "CREATION FEE LOADING FROM AUTHORITY");
    EXPECT_TRUE(f.button("ClanCreate")->disabled);
    EXPECT_FALSE(f.button("ClanJoin")->disabled);
    // One coin below the fee and exactly the fee: 499 keeps CREATE disabled, 500 enables it.
    for (const int coins : {499, 500}) {
        // The capital letter is deliberate input: "Coins" must still find the wallet's "coins"
        // entry.
        f.hub.clan_data["creation_fee"] = {{"currency", "Coins"}, {"amount", 500}};
        f.hub.profile_data = {{"progression", {{"coins", coins}}}};
        f.rebuild();
        EXPECT_EQ(f.text("ClanFeeLine"), "CREATION FEE: 500 COINS  •  BALANCE: " + std::to_string(coins));
        EXPECT_EQ(f.button("ClanCreate")->disabled, coins < 500);
    }
    // The balance is read in the fee's own currency. The wallet still holds 500 coins but no gems,
    // so it shows 0.
    f.hub.clan_data["creation_fee"] = {{"currency", "gems"}, {"amount", 5}};
    f.rebuild();
    EXPECT_EQ(f.text("ClanFeeLine"), "CREATION FEE: 5 GEMS  •  BALANCE: 0");
}

TEST(MainMenuClan, InviteCodesAreCleanedAndErrorCodesSanitised) {
    ClanFixture f;
    f.hub.services_online = true;
    f.open_clan();
    // The spaces are trimmed and the letters raised before the code is sent.
    f.part<LineEdit>("ClanInviteInput")->set_text(" qv-abcd1234 ");
    f.press("ClanJoin");
    ASSERT_EQ(f.hub.sent_clan_requests.size(), 1u);
    EXPECT_EQ(f.hub.sent_clan_requests[0]["invite_code"], "QV-ABCD1234");
    EXPECT_EQ(f.sounds.calls.back(), "confirm");
    // One character short of the code accepted above. It is refused locally, so the request count
    // stays at one.
    f.part<LineEdit>("ClanInviteInput")->set_text("QV-ABCD123");
    f.press("ClanJoin");
    f.frame();
    EXPECT_EQ(f.hub.sent_clan_requests.size(), 1u);
    EXPECT_EQ(f.text("ClanError"), "CLAN ERROR: CLAN INVITE INVALID");
    // A code from the authority is shown cleaned.
    f.hub.service_status["clan_error"] = "Clan\u202E_Err<script>";
    // The direction control and the angle brackets are dropped and the underscore becomes a space,
    // so the rest of the code still shows.
    f.rebuild();
    EXPECT_EQ(f.text("ClanError"), "CLAN ERROR: CLAN ERRSCRIPT");
    // Cleaning leaves nothing of this code, so the general error takes its place.
    f.hub.service_status["clan_error"] = "\u202E\u202E";
    f.rebuild();
    EXPECT_EQ(f.text("ClanError"), "CLAN ERROR: UNKNOWN ERROR");
}

TEST(MainMenuClan, ManageFollowsTheRoleAndLeaveIsTheOwnersToKeep) {
    struct Case {
        std::string role;
        std::vector<std::string> managed;
    };
    // An officer manages plain members only, while an owner manages officers and members. No role
    // gets a button on the player's own row or on an owner's.
    for (const Case& c : {Case{"member", {}}, Case{"officer", {"member_m1"}}, Case{"owner", {"member_o1", "member_m1"}}}) {
        ClanFixture f;
        f.with_clan(c.role);
        f.open_clan("members");
        for (const char* ref : {"member_me", "member_o1", "member_m1", "member_own"}) {
            const bool expected = std::find(c.managed.begin(), c.managed.end(), ref) != c.managed.end();
            EXPECT_EQ(f.button(std::string("ClanManage_") + ref) != nullptr, expected) << c.role << " " << ref;
        }
        const char* shown_role = c.role == "owner" ? "OWNER" : c.role == "officer" ? "OFFICER" : "MEMBER";
        EXPECT_EQ(f.text("ClanMemberText_0"), TextFormat::printf("YOU • Me  •  %s", shown_role));
        // The same menu moves to the overview, so the role's effect on LEAVE and on the invite
        // button is checked with the same data.
        f.menu->_velkane_clan_subpage = "overview";
        f.rebuild();
        EXPECT_EQ(f.button("ClanLeave")->disabled, c.role == "owner") << c.role;
        EXPECT_EQ(f.button("ClanRotateInvite") != nullptr, c.role != "member") << c.role;
        EXPECT_EQ(f.text("ClanInvite"), "INVITE: QV-ABCD1234");
    }
    // An officer's pop-up offers only REMOVE and CANCEL; the confirmation sends the kick.
    ClanFixture f;
    f.hub.services_online = true;
    f.with_clan("officer");
    f.open_clan("members");
    f.press("ClanManage_member_m1");
    Control* popup = f.menu->find("ClanMemberManagementPopup");
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->find("ClanMemberRoleAction"), nullptr);
    EXPECT_EQ(popup->find("ClanMemberTransferOwnership"), nullptr);
    // The first press only swaps this pop-up for the confirmation. After the frame popup must not
    // be used, as the pop-up is gone.
    static_cast<Button*>(popup->find("ClanMemberKick"))->press();
    f.frame();
    EXPECT_EQ(f.menu->find("ClanMemberManagementPopup"), nullptr);
    static_cast<Button*>(f.menu->find("ClanMemberConfirmAction"))->press();
    f.frame();
    ASSERT_EQ(f.hub.sent_clan_requests.size(), 1u);
    EXPECT_EQ(f.hub.sent_clan_requests[0]["action"], "kick");
    EXPECT_EQ(f.menu->find("ClanMemberConfirmationPopup"), nullptr);
    // MANAGE on an empty ref: reject, nothing opens.
    f.menu->_open_clan_member_management(member("", "Ghost", "member"), "owner");
    EXPECT_EQ(f.sounds.calls.back(), "reject");
    EXPECT_EQ(f.menu->find("ClanMemberManagementPopup"), nullptr);
}

TEST(MainMenuClan, RosterPagesFourAtATime) {
    ClanFixture f;
    // One extra makes five members, so at four to a page there are two pages.
    f.with_clan("owner", 1);
    f.open_clan("members");
    EXPECT_EQ(f.text("ClanRosterPageText"), "PAGE 1/2");
    EXPECT_TRUE(f.button("ClanRosterPrevious")->disabled);
    // A page past the end is brought back to the last one, as can happen when a roster shrinks.
    f.menu->_velkane_clan_member_page = 9;
    f.rebuild();
    EXPECT_EQ(f.text("ClanRosterPageText"), "PAGE 2/2");
    // Rows are numbered through the whole roster, not per page: row 4 is the fifth member, alone
    // on page two.
    EXPECT_NE(f.part("ClanMemberRow_4"), nullptr);
}

TEST(MainMenuClan, WarFormatsPicksAndCreate) {
    ClanFixture f;
    f.hub.services_online = true;
    f.with_clan("owner", 2);
    // The format and picks are fields of the menu, so it is entered before they are set and the
    // page is built from them.
    f.enter();
    f.menu->_clan_war_format_id = "4v4";
    // The picks are deliberately not in roster order, so the checks below can tell pick order from
    // roster order. member_x1 is sixth in the roster.
    f.menu->_clan_war_selected_member_refs = {"member_x1", "member_o1", "member_me", "member_m1"};
    f.open_clan("war");
    EXPECT_EQ(f.text("ClanWarSelection"), "SELECTED 4/4 MEMBERS  •  PAGE 1");
    EXPECT_TRUE(f.button("ClanWarMember_3")->disabled);   // unselected, selection full
    EXPECT_FALSE(f.button("ClanWarMember_0")->disabled);  // selected stays enabled
    EXPECT_EQ(f.button("ClanWarMember_0")->text, "✓ Me");
    EXPECT_FALSE(f.button("ClanWarCreateChallenge")->disabled);
    // The smaller format keeps the first two picks in the order they were made, member_x1 and
    // member_o1, and asks for the leaderboard of the new format.
    f.press("ClanWarFormat_2v2");
    EXPECT_EQ(f.hub.calls.back(), "request_remote_clan_war_leaderboard:2v2");
    EXPECT_EQ(f.menu->_clan_war_selected_member_refs, (std::vector<std::string>{"member_x1", "member_o1"}));
    EXPECT_EQ(f.text("ClanWarCreateChallenge"), "CREATE 2V2");
    f.press("ClanWarMember_1");  // unpick one: one below the team size
    EXPECT_TRUE(f.button("ClanWarCreateChallenge")->disabled);
    EXPECT_TRUE(f.button("ClanWarAcceptChallenge")->disabled);
    // Picks member_m1, which goes after member_x1 and fills the team of two again. The request
    // below must carry them in that order.
    f.press("ClanWarMember_2");
    EXPECT_FALSE(f.button("ClanWarCreateChallenge")->disabled);
    f.press("ClanWarCreateChallenge");
    ASSERT_EQ(f.hub.sent_clan_requests.size(), 1u);
    EXPECT_EQ(f.hub.sent_clan_requests[0]["member_refs"], Json::array({"member_x1", "member_m1"}));
    // A ref of 23 characters is refused before anything is sent.
    f.part<LineEdit>("ClanWarRefInput")->set_text(" CLANWAR_0123456789abcde ");
    f.press("ClanWarAcceptChallenge");
    EXPECT_EQ(f.hub.service_status["clan_war_error"], "clan_war_ref_invalid");
    EXPECT_EQ(f.sounds.calls.back(), "reject");
    f.frame();
    // The full length is 24: eight for "clanwar_" and sixteen after it. The outer spaces are
    // trimmed and the capitals lowered before sending.
    f.part<LineEdit>("ClanWarRefInput")->set_text(" CLANWAR_0123456789abcdef ");
    f.press("ClanWarAcceptChallenge");
    ASSERT_EQ(f.hub.sent_clan_requests.size(), 2u);
    EXPECT_EQ(f.hub.sent_clan_requests[1]["war_ref"], "clanwar_0123456789abcdef");
}

TEST(MainMenuClan, WarStatusRowJoinAndOfflineCodes) {
    ClanFixture f;
    // services_online is never set here, so the page draws its war data but requests meet the
    // offline codes.
    f.with_clan("member");
    const std::string ref = "clanwar_0123456789abcdef";
    f.hub.war_data = {{"wars", Json::array({Json{{"war_ref", ref}, {"format_id", "2v2"}, {"status", "waiting_for_players"},
                                                 {"connection_state", "waiting"}}})}};
    f.open_clan("war");
    EXPECT_EQ(f.button("ClanWarCreateChallenge"), nullptr);  // a plain member
    EXPECT_EQ(f.text("ClanWarStatusText"), "2v2  •  WAITING_FOR_PLAYERS  •  " + ref);
    EXPECT_FALSE(f.button("ClanWarJoin")->disabled);
    // A connection already being made to this same war disables JOIN, which stops a second
    // attempt.
    f.hub.war_connection = {{"state", "joining"}, {"war_ref", ref}};
    f.rebuild();
    EXPECT_TRUE(f.button("ClanWarJoin")->disabled);
    // The state is the same but for another war, so this row's JOIN must stay usable: the ref has
    // to match too.
    f.hub.war_connection = {{"state", "joining"}, {"war_ref", "clanwar_ffffffffffffffff"}};
    f.rebuild();
    EXPECT_FALSE(f.button("ClanWarJoin")->disabled);
    // Offline: JOIN is unavailable, and a full roster's accept meets the offline authority.
    f.press("ClanWarJoin");
    EXPECT_EQ(f.hub.service_status["clan_war_error"], "clan_war_authority_unavailable");
    f.frame();
    // Two picks fill the team and the ref below is well formed, so the local checks pass and the
    // offline error is the one that shows.
    f.menu->_clan_war_selected_member_refs = {"member_me", "member_m1"};
    f.rebuild();
    f.part<LineEdit>("ClanWarRefInput")->set_text(ref);
    f.press("ClanWarAcceptChallenge");
    EXPECT_EQ(f.hub.service_status["clan_war_error"], "clan_authority_offline");
    // A connected war offers no JOIN; no wars shows the empty line.
    f.hub.war_data["wars"][0]["connection_state"] = "connected";
    f.rebuild();
    EXPECT_EQ(f.button("ClanWarJoin"), nullptr);
    // An empty list must give a line of text, not a blank page.
    f.hub.war_data = {{"wars", Json::array()}};
    f.rebuild();
    EXPECT_EQ(f.text("ClanWarNone"), "NO ACTIVE CLAN WARS");
}

}  // namespace
}  // namespace qv
