/*
 * Checks how ranked duels turn two accounts into rivals and what each side can then do with the
 * other. A duel that ends with close enough ratings creates one relation per direction, each with
 * its own ref. States, challenges and reactions are addressed by the ref as seen from the acting
 * account, so a test plays the duel first and looks the ref up afterwards. Blocking ties these
 * together: it changes the relation, its open challenge, the lists of both sides and the reactions
 * the other side may send.
 */
#include <gtest/gtest.h>

#include <regex>

#include "tests/meta/competitive/competitive_backend_fixture.hpp"

namespace qv {
namespace {

using test::T0;

class CompetitiveRivals : public test::CompetitiveFixture {
protected:
    // `owner` duels each of `count` new accounts, winning every other one.
    std::vector<std::string> rivals_of(const std::string& owner, int count) {
        std::vector<std::string> ids;
        // Alternating the winner keeps the owner's rating near the 1500 of the new accounts,
        // inside the window that makes rivals. Returned ids are in the order of the duels.
        for (int i = 0; i < count; ++i) {
            const std::string id = add(test::id_of("rival_", 100 + i));
            const std::string match = test::id_of("duel_", i);
            if (i % 2 == 0) {
                duel(match, owner, id, T0 + i);
            } else {
                duel(match, id, owner, T0 + i);
            }
            ids.push_back(id);
        }
        return ids;
    }
    // Needs a ref in both directions; a relation stored on one side only does not count.
    bool rivals(const std::string& a, const std::string& b) { return !ref_of(a, b).empty() && !ref_of(b, a).empty(); }
    std::vector<std::string> card_names(const Json& cards) {
        std::vector<std::string> out;
        for (const Json& card : cards) out.push_back(card["display_name"]);
        return out;
    }
    void name(const std::string& id) { service.update_public_profile(id, "N-" + id, "human"); }
};

TEST_F(CompetitiveRivals, DuelsWithinTheRatingWindowMakeRivalsOnBothSides) {
    // At this magnitude a duel's rating change is below the spacing of
    // doubles, so the gap after the match is exactly the gap before it.
    add("a");
    add("b");
    // Doubles near 1e17 are 16 apart. 400 is 25 such steps, so both ratings are exact, and a
    // change of a few points is under half a step and rounds away. The gap of exactly 400 shows
    // that the window includes its limit.
    put_duel_profile("a", {{"hidden_mmr", 1e17}, {"placement_matches", 5}});
    put_duel_profile("b", {{"hidden_mmr", 1e17 - 400.0}, {"placement_matches", 5}});
    duel("edge", "a", "b", T0 + 7);
    ASSERT_EQ(duel_profile("a")["hidden_mmr"].get<double>() - duel_profile("b")["hidden_mmr"].get<double>(), 400.0);
    ASSERT_TRUE(rivals("a", "b"));
    // Each side has its own ref for the other, so a ref works only together with the account it
    // was issued to.
    EXPECT_NE(ref_of("a", "b"), ref_of("b", "a"));
    EXPECT_TRUE(std::regex_match(ref_of("a", "b"), std::regex("rival_ref_[0-9a-f]{20}")));
    const Json relation = service.document()["rival_relationships"]["a"]["b"];
    EXPECT_EQ(relation["created_at_unix"], T0 + 7);
    EXPECT_FALSE(relation["followed"].get<bool>() || relation["muted"].get<bool>() || relation["blocked"].get<bool>());

    // Half a point past the window after the match: no rivals.
    add("c");
    add("d");
    // The gap before the match is 394.5, inside the window. The favourite's win moves each side by
    // about 2.99 points, so it ends near 400.49. Judging the gap before the match would make these
    // two rivals.
    put_duel_profile("c", {{"hidden_mmr", 1894.5}, {"placement_matches", 5}});
    put_duel_profile("d", {{"hidden_mmr", 1500.0}, {"placement_matches", 5}});
    duel("past", "c", "d");
    const double gap = duel_profile("c")["hidden_mmr"].get<double>() - duel_profile("d")["hidden_mmr"].get<double>();
    ASSERT_GT(gap, 400.0);
    ASSERT_LT(gap, 401.0);
    EXPECT_FALSE(rivals("c", "d"));
    // The type is checked first because contains() is also false on a value that is not an object,
    // and the test would then pass without proving anything.
    EXPECT_TRUE(service.document()["rival_relationships"].is_object() &&
                !service.document()["rival_relationships"].contains("c"));

    // Only the ranked duel makes rivals.
    const auto four = add_all(4, "team_");
    // The four are new and equally rated, so the rating window cannot be the reason that no rivals
    // appear.
    service.record_ranked_placement("team", "team_league_2v2_v1", four, T0);
    EXPECT_FALSE(rivals(four[0], four[1]));
}

TEST_F(CompetitiveRivals, LaterDuelsKeepTheRefsAndOnlyMoveTheLastEncounterForward) {
    add("a");
    add("b");
    duel("m1", "a", "b", T0 + 100);
    const std::string ab = ref_of("a", "b");
    duel("m2", "b", "a", T0 + 500);
    // Recorded last but dated before m2. The last encounter keeps the later time, T0 + 500,
    // instead of the most recently recorded one.
    duel("m3", "a", "b", T0 + 200);
    const Json relation = service.document()["rival_relationships"]["a"]["b"];
    EXPECT_EQ(ref_of("a", "b"), ab);
    EXPECT_EQ(relation["last_encounter_unix"], T0 + 500);
    EXPECT_EQ(relation["created_at_unix"], T0 + 100);
}

TEST_F(CompetitiveRivals, FollowingStopsAtTenRivals) {
    add("me");
    // One more than the limit, so that the eleventh follow can be refused.
    const auto ids = rivals_of("me", 11);
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(service.set_rival_state("me", ref_of("me", ids[i]), "followed", true)["applied"].get<bool>()) << i;
    }
    EXPECT_EQ(service.set_rival_state("me", ref_of("me", ids[10]), "followed", true)["error"],
              "rival_follow_limit_reached");
    // At the limit, following a rival who is already followed still succeeds, as it takes no new
    // place. Unfollowing that rival then frees the place that ids[10] gets.
    EXPECT_TRUE(service.set_rival_state("me", ref_of("me", ids[3]), "followed", true)["applied"].get<bool>());
    EXPECT_TRUE(service.set_rival_state("me", ref_of("me", ids[3]), "followed", false)["applied"].get<bool>());
    EXPECT_TRUE(service.set_rival_state("me", ref_of("me", ids[10]), "followed", true)["applied"].get<bool>());
    EXPECT_EQ(service.set_rival_state("me", "rival_ref_nobody", "followed", true)["error"], "rival_not_found");
    EXPECT_EQ(service.set_rival_state("me", ref_of("me", ids[0]), "starred", true)["error"], "rival_state_invalid");
    // Followed cards come first.
    const Json cards = service.rival_snapshot("me");
    // Ten of the eleven are followed now and only ids[3] is not, so its card has to be the last.
    ASSERT_EQ(cards.size(), 11U);
    EXPECT_FALSE(cards[10]["followed"].get<bool>());
}

TEST_F(CompetitiveRivals, BlockingUnfollowsMutesAndCancelsTheirChallenges) {
    add("me");
    add("foe");
    add("pal");
    name("foe");
    name("pal");
    duel("m1", "me", "foe");
    duel("m2", "pal", "me");
    const std::string foe = ref_of("me", "foe");
    service.set_rival_state("me", foe, "followed", true);
    // Both challenges are opened before the block. The one to pal is the control: blocking foe may
    // cancel only the challenge between these two.
    const std::string open_one = service.create_rival_challenge("me", foe, "c1", T0)["challenge"]["challenge_id"];
    const std::string other = service.create_rival_challenge("me", ref_of("me", "pal"), "c2", T0)["challenge"]["challenge_id"];

    // This one call changes more than the blocked flag: it also ends the follow, mutes the rival
    // and rules out challenges.
    const Json blocked = service.set_rival_state("me", foe, "blocked", true);
    ASSERT_TRUE(blocked["applied"].get<bool>());
    EXPECT_FALSE(blocked["rival"]["followed"].get<bool>());
    EXPECT_TRUE(blocked["rival"]["muted"].get<bool>());
    EXPECT_FALSE(blocked["rival"]["can_challenge"].get<bool>());
    const Json challenges = service.document()["rival_challenges"];
    EXPECT_EQ(challenges[open_one]["status"], "cancelled");
    EXPECT_EQ(challenges[open_one]["cancel_reason"], "rival_blocked");
    EXPECT_EQ(challenges[other]["status"], "open");
    EXPECT_EQ(card_names(service.rival_snapshot("me")), std::vector<std::string>{"N-pal"});
    EXPECT_EQ(card_names(service.blocked_rival_snapshot("me")), std::vector<std::string>{"N-foe"});
    // The blocked side loses the blocker from its list too, without a blocked card.
    EXPECT_TRUE(card_names(service.rival_snapshot("foe")).empty());
    // The blocked list holds only the blocks an account made itself, so foe finds no entry for me
    // in either list.
    EXPECT_TRUE(service.blocked_rival_snapshot("foe").empty());
    // The blocked side gets the same error as a sender with an unknown ref.
    EXPECT_EQ(service.send_rival_reaction("foe", ref_of("foe", "me"), "good_fight", "r1")["error"], "rival_not_available");

    // Lifting the block restores visibility and challenges but not the earlier state: the mute
    // stays on and the follow has to be set again.
    service.set_rival_state("me", foe, "blocked", false);
    const Json back = service.rival_snapshot("me");
    ASSERT_EQ(back.size(), 2U);
    // Picks foe's card by name, so the check does not depend on the order of the two cards.
    for (const Json& card : back) {
        if (card["display_name"] != "N-foe") continue;
        EXPECT_TRUE(card["muted"].get<bool>());
        EXPECT_FALSE(card["followed"].get<bool>());
        EXPECT_TRUE(card["can_challenge"].get<bool>());
    }
    EXPECT_TRUE(service.blocked_rival_snapshot("me").empty());
    EXPECT_TRUE(service.rival_snapshot("ghost").empty());
}

TEST_F(CompetitiveRivals, ReactionsKeepTheLastHundredAndTheInboxTheLastTwenty) {
    add("me");
    add("fan");
    add("bore");
    duel("m1", "me", "fan");
    duel("m2", "me", "bore");
    // The sender's own ref for me. The inbox later shows the opposite one, my ref for fan, so that
    // the receiver can use it in its own calls.
    const std::string to_me = ref_of("fan", "me");
    EXPECT_EQ(service.send_rival_reaction("fan", "rival_ref_x", "good_fight", "r")["error"], "rival_not_available");
    EXPECT_EQ(service.send_rival_reaction("fan", to_me, "gg_ez", "r")["error"], "reaction_not_allowlisted");
    // An id of blanks counts as missing, because request ids are trimmed.
    EXPECT_EQ(service.send_rival_reaction("fan", to_me, "rematch", "  ")["error"], "reaction_request_id_required");

    for (int i = 0; i < 25; ++i) {
        const std::string reaction(CompetitiveBackendMock::RIVAL_REACTIONS[static_cast<std::size_t>(i) % 4]);
        ASSERT_TRUE(service.send_rival_reaction("fan", to_me, reaction, test::id_of("fan_", i))["applied"].get<bool>());
    }
    service.send_rival_reaction("bore", ref_of("bore", "me"), "rematch", "bore_1");
    // Muting hides a reaction that was already delivered. It is filtered out before the cut to
    // twenty: otherwise bore_1 would take a place and only 19 of fan's would be left.
    service.set_rival_state("me", ref_of("me", "bore"), "muted", true);
    const Json inbox = service.rival_reaction_inbox("me");
    ASSERT_EQ(inbox.size(), 20U);
    // The inbox runs from oldest to newest. Of fan_0 to fan_24 the last twenty start at fan_5, and
    // 5 % 4 = 1 picks the reaction.
    EXPECT_EQ(inbox[0]["reaction_id"], CompetitiveBackendMock::RIVAL_REACTIONS[1]);  // fan_5
    EXPECT_EQ(inbox[19]["reaction_id"], CompetitiveBackendMock::RIVAL_REACTIONS[0]);  // fan_24
    EXPECT_EQ(inbox[0]["rival_ref"], ref_of("me", "fan"));
    EXPECT_EQ(inbox[0]["display_name"], service.accounts()["fan"]["display_name"]);

    // After trimming this is fan_0 again, which is still stored, so it is reported as a repeat.
    EXPECT_TRUE(service.send_rival_reaction("fan", to_me, "rematch", " fan_0 ")["duplicate"].get<bool>());
    // 75 more join the 25 from fan and the one from bore, which makes 101 and exceeds the limit by
    // one.
    for (int i = 25; i < 100; ++i) service.send_rival_reaction("fan", to_me, "rematch", test::id_of("fan_", i));
    const Json stored = service.document()["rival_reactions"];
    ASSERT_EQ(stored.size(), 100U);
    EXPECT_EQ(stored[0]["request_id"], "fan_1");  // the 101st pushed out fan_0
    // A request id is remembered only as long as its reaction is stored. Once fan_0 has been
    // pushed out, the same id is accepted as new.
    EXPECT_TRUE(service.send_rival_reaction("fan", to_me, "rematch", "fan_0")["applied"].get<bool>());
}

TEST_F(CompetitiveRivals, CardsShowTrendCosmeticsAndStanding) {
    for (const char* id : {"me", "star", "x1", "x2", "x3"}) add(id);
    // Star loses the first duel and wins the next three. The trend lists the newest first, so the
    // loss comes last. Only t4 involves me, which is why the list holds a single card.
    duel("t1", "x1", "star", T0 + 1);
    duel("t2", "star", "x2", T0 + 2);
    duel("t3", "star", "x3", T0 + 3);
    duel("t4", "star", "me", T0 + 4);
    // Five owned items, of which the card shows the banner, profile and shield ones; the victory
    // and hat items are left out.
    for (const char* item : {"banner_a", "victory_b", "hat_c", "profile_d", "shield_e"}) {
        service.grant_entitlement(std::string("g_") + item, "star", item, "shop");
    }
    const Json cards = service.rival_snapshot("me");
    ASSERT_EQ(cards.size(), 1U);
    const Json& card = cards[0];
    EXPECT_EQ(card["recent_trend"], Json::array({"W", "W", "W", "L"}));
    EXPECT_EQ(card["public_cosmetics"], Json::array({"banner_a", "profile_d", "shield_e"}));
    EXPECT_EQ(card["league_points"], duel_profile("star")["league_points"]);
    EXPECT_EQ(card["division"], "recruit");
    EXPECT_EQ(card["last_encounter_unix"], T0 + 4);
    // A card must not reveal the internal account id of the rival.
    EXPECT_FALSE(card.contains("account_id"));
}

}  // namespace
}  // namespace qv
