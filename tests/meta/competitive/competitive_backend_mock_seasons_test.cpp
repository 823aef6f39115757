/*
 * Takes the competitive service through season rollovers and match voids and checks what they
 * leave behind in profiles, archive, recaps and badges. The tests create accounts and matches,
 * overwrite profile fields or edit the stored document for cases that play alone would not reach,
 * then act and read the results back. A recap describes the season being closed, so it exists only
 * after a rollover. Voiding applies to a ranked match of the open season and puts back the
 * profiles stored with that match.
 */
#include <gtest/gtest.h>

#include "tests/meta/competitive/competitive_backend_fixture.hpp"

namespace qv {
namespace {

using test::T0;

class CompetitiveSeasons : public test::CompetitiveFixture {
protected:
    static constexpr const char* S0 = "season_zero_foundry_uprising";
    // The history is ordered newest first, so index 0 is the season closed last. at(0) throws on
    // an empty history, which fails a test that asks before a rollover.
    Json recap_of(const std::string& id) { return service.season_recap_history(id).at(0); }
};

TEST_F(CompetitiveSeasons, SoftResetOfLeaguePoints) {
    // Points from 0 to 700 are kept and the part above shrinks to 55 percent, rounded: 1000 gives
    // 700 + 300 * 0.55 = 865. 701 gives 700.55 and must come out as 701, so truncation would fail.
    // Negative points become 0.
    const std::vector<std::pair<std::int64_t, std::int64_t>> cases = {
        {-5, 0}, {0, 0}, {600, 600}, {700, 700}, {701, 701}, {1000, 865}, {1100, 920}, {3400, 2185}};
    for (const auto& [lp, reset] : cases) EXPECT_EQ(CompetitiveBackendMock::soft_reset_lp(lp), reset) << lp;
}

TEST_F(CompetitiveSeasons, RolloverResetsEveryProfileIntoTheNewSeason) {
    // Three accounts exist but only two play, so profile_count below is 2: a rollover counts
    // season profiles, not accounts.
    add_all(3);
    duel("m1", "acct_100", "acct_101");
    put_duel_profile("acct_100", {{"league_points", 1000}, {"peak_division", "silver"}, {"hidden_mmr", 1800.0},
                                  {"uncertainty", 315.0}, {"placement_matches", 5}, {"wins", 5},
                                  {"trial_credits_by_week", {{"2", 1}}}, {"inactivity_days", 3}});
    put_duel_profile("acct_101", {{"league_points", 600}, {"uncertainty", 60.0}, {"placement_matches", 4}});
    // Both ids are trimmed before they are stored. The time passed in stamps the rollover and also
    // the new reached_score_at_unix.
    const Json answer = service.rollover_season(" season_one ", " roll-1 ", T0 + 500);
    ASSERT_TRUE(answer["applied"].get<bool>()) << answer.dump();
    EXPECT_EQ(answer["rollover"], Json({{"action_id", "roll-1"},
                                        {"from_season_id", S0},
                                        {"to_season_id", "season_one"},
                                        {"profile_count", 2},
                                        {"created_at_unix", T0 + 500}}));
    EXPECT_EQ(service.active_season_id, "season_one");

    const Json a = duel_profile("acct_100");
    EXPECT_EQ(a["season_id"], "season_one");
    EXPECT_EQ(a["league_points"], 865);
    EXPECT_EQ(a["peak_league_points"], 865);
    EXPECT_EQ(a["division"], "bronze");
    EXPECT_DOUBLE_EQ(a["hidden_mmr"].get<double>(), 1755.0);
    // Uncertainty grows by 60 up to a cap of 350: 315 + 60 = 375 is held at 350, while acct_101
    // goes from 60 to 120.
    EXPECT_DOUBLE_EQ(a["uncertainty"].get<double>(), 350.0);
    EXPECT_EQ(a["return_boost_remaining"], 5);
    EXPECT_EQ(a["previous_season_lp"], 1000);
    EXPECT_EQ(a["previous_peak_division"], "silver");
    EXPECT_EQ(a["wins"], 0);
    EXPECT_EQ(a["placement_matches"], 0);
    EXPECT_EQ(a["reached_score_at_unix"], T0 + 500);
    // Trial credits outlive the season, while the inactivity count is removed from the profile
    // instead of being set to zero.
    EXPECT_EQ(a["trial_credits_by_week"], Json({{"2", 1}}));
    EXPECT_FALSE(a.contains("inactivity_days"));
    const Json b = duel_profile("acct_101");
    EXPECT_EQ(b["league_points"], 600);
    EXPECT_DOUBLE_EQ(b["uncertainty"].get<double>(), 120.0);
    EXPECT_EQ(b["return_boost_remaining"], 0);

    const Json doc = service.document();
    EXPECT_TRUE(doc["encounter_counts"].empty());
    // The archive holds the profile from before the reset, under its old key of season, pool and
    // account. S0 is wrapped in std::string because a character pointer and a literal cannot be
    // joined with +.
    EXPECT_EQ(doc["season_archive"][S0]["profiles"][std::string(S0) + ":duel_s0:acct_100"]["league_points"], 1000);
    EXPECT_EQ(doc["season_archive"][S0]["recaps"].size(), 2U);

    // The action id is checked before the target season: a repeated roll-1 returns the first
    // rollover even though it names season_two, and nothing moves. A new rollover therefore needs
    // a new id.
    const Json repeat = service.rollover_season("season_two", "roll-1", T0 + 900);
    EXPECT_TRUE(repeat["duplicate"].get<bool>());
    EXPECT_EQ(repeat["rollover"], answer["rollover"]);
    EXPECT_EQ(service.active_season_id, "season_one");
    EXPECT_EQ(service.rollover_season("season_one", "roll-2")["error"], "season_already_active");
    EXPECT_EQ(service.rollover_season(" ", "roll-3")["error"], "season_and_action_id_required");
    EXPECT_EQ(service.rollover_season("s", "")["error"], "season_and_action_id_required");
}

TEST_F(CompetitiveSeasons, RecapsRankFigureAndBadgeEachAccount) {
    add_all(5);
    // The account itself says elf, yet the recap below reports orc: factions used in matches
    // outrank the one set on the account.
    service.update_public_profile("acct_104", "", "elf");
    // acct_100 and acct_101 end level; acct_101 got there first.
    put_duel_profile("acct_100", {{"league_points", 1700}, {"peak_division", "gold"}, {"reached_score_at_unix", T0 + 9},
                                  {"highest_defeated_mmr", 1600.5}, {"wins", 3}, {"losses", 1}, {"best_win_streak", 2}});
    put_duel_profile("acct_101", {{"league_points", 1700}, {"reached_score_at_unix", T0 + 8}});
    put_duel_profile("acct_103", {});  // never played
    const auto meta = [](const char* winner_faction, const char* loser_faction) {
        return Json{{"participants",
                     {{"acct_102", {{"faction_id", winner_faction}, {"upgrade_ids", {"stun", "crit"}}}},
                      {"acct_104", {{"faction_id", loser_faction}, {"upgrade_ids", {"crit"}}}}}}};
    };
    service.record_ranked_placement("f1", "ranked_duel_v1", {"acct_102", "acct_104"}, T0, meta("orc", "orc"));
    service.record_ranked_placement("f2", "ranked_duel_v1", {"acct_102", "acct_104"}, T0 + 1, meta("dwarf", "orc"));
    service.record_ranked_placement("f3", "ranked_duel_v1", {"acct_102", "acct_104"}, T0 + 2, meta("dwarf", "dwarf"));
    // Without f3, acct_102 has two wins, one orc and one dwarf match, and two uses of each
    // upgrade, while acct_104 has played orc twice. If the voided match still counted,
    // mode_summaries would show three wins.
    service.void_latest_ranked_match("f3", "v", "test");
    // Trial records: the best accepted score of the season counts, the first
    // met keeps its duration among equal bests.
    Json doc = service.document();
    // r2 and r3 tie at 800, and r2 keeps its 1200 ticks although r3 was quicker. The scores of
    // 9000 would win if acceptance or season were ignored: r4 is not accepted and r5 belongs to
    // older_season.
    doc["match_results"]["trial:r1"] = trial_record("acct_102", "c1", 700, 900, true, S0);
    doc["match_results"]["trial:r2"] = trial_record("acct_102", "c2", 800, 1200, true, S0);
    doc["match_results"]["trial:r3"] = trial_record("acct_102", "c3", 800, 1100, true, S0);
    doc["match_results"]["trial:r4"] = trial_record("acct_102", "c4", 9000, 10, false, S0);
    doc["match_results"]["trial:r5"] = trial_record("acct_102", "c5", 9000, 10, true, "older_season");
    // The records were added to a copy of the document, so the service has to be reloaded with it
    // before the rollover builds the recaps.
    reload_with(doc);
    ASSERT_TRUE(service.rollover_season("season_one", "roll", T0 + 100)["applied"].get<bool>());

    const Json top = recap_of("acct_100");
    EXPECT_EQ(top["earned_badge_id"], "season_badge_season_zero_foundry_uprising_gold");
    EXPECT_EQ(top["global_rank"], 2);
    EXPECT_EQ(top["peak_league_points"], 1700);
    EXPECT_EQ(top["matches"], 4);
    EXPECT_EQ(top["highest_defeated_mmr"], 1601);
    EXPECT_EQ(top["favorite_faction_id"], "human");
    EXPECT_EQ(top["most_used_upgrade_id"], "");
    EXPECT_EQ(top["best_trial_score"], 0);
    EXPECT_EQ(top["closed_at_unix"], T0 + 100);
    EXPECT_EQ(top["schema"], 1);
    EXPECT_EQ(recap_of("acct_101")["global_rank"], 1);

    // A profile without a single match still gets a recap, with a rank above 0 and the lowest
    // badge seen here, recruit.
    const Json idle = recap_of("acct_103");
    EXPECT_EQ(idle["earned_badge_id"], "season_badge_season_zero_foundry_uprising_recruit");
    EXPECT_GT(idle["global_rank"].get<int>(), 0);
    EXPECT_EQ(idle["matches"], 0);

    const Json player = recap_of("acct_102");
    EXPECT_EQ(player["favorite_faction_id"], "dwarf");  // one each, the first by name
    EXPECT_EQ(player["most_used_upgrade_id"], "crit");  // crit 2, stun 2
    EXPECT_EQ(player["best_trial_score"], 800);
    EXPECT_EQ(player["best_trial_duration_ticks"], 1200);
    EXPECT_EQ(recap_of("acct_104")["favorite_faction_id"], "orc");
    EXPECT_EQ(player["mode_summaries"].size(), 1U);
    EXPECT_EQ(player["mode_summaries"][0]["wins"], 2);

    // Each recap's badge is granted once, as a season recap.
    const std::vector<std::string> owned = service.entitlement_ids("acct_100");
    EXPECT_EQ(owned, std::vector<std::string>{"season_badge_season_zero_foundry_uprising_gold"});
    EXPECT_TRUE(service.equip_season_badge("acct_100", " season_badge_season_zero_foundry_uprising_gold ")["applied"].get<bool>());
    EXPECT_EQ(service.accounts()["acct_100"]["equipped_season_badge_id"], "season_badge_season_zero_foundry_uprising_gold");
}

TEST_F(CompetitiveSeasons, RecapPrefersTheDuelProfileAndSummarisesEveryPool) {
    const auto ids = add_all(4);
    service.record_ranked_placement("t", "team_league_2v2_v1", ids, T0);
    // ids[0] comes first in the team match but loses this duel, so the zero wins below show which
    // of the two profiles supplies the recap's main figures.
    duel("d", ids[1], ids[0], T0 + 1);
    // The colon and the slash in the new season id become underscores in the badge id once that
    // season is closed in turn, giving s_1_x.
    service.rollover_season("s:1/x", "roll", T0 + 2);
    const Json recap = recap_of(ids[0]);
    EXPECT_EQ(recap["earned_badge_id"], "season_badge_season_zero_foundry_uprising_recruit");
    EXPECT_EQ(recap["wins"], 0);  // the duel profile, not the team one
    ASSERT_EQ(recap["mode_summaries"].size(), 2U);
    EXPECT_EQ(recap["mode_summaries"][0]["mode_id"], "team_league_2v2_v1");
    EXPECT_EQ(recap["mode_summaries"][1]["mode_id"], "ranked_duel_v1");
    service.rollover_season("next", "roll-2", T0 + 3);
    EXPECT_EQ(recap_of(ids[0])["earned_badge_id"], "season_badge_s_1_x_recruit");
    EXPECT_EQ(service.season_recap_history(ids[0]).size(), 2U);
    EXPECT_TRUE(service.season_recap_history("ghost").empty());
}

TEST_F(CompetitiveSeasons, BadgesMustBeEarnedAndOwned) {
    add_all(2);
    duel("m", "acct_100", "acct_101");
    // This badge is in the ledger but no recap stands behind it, so owning the entitlement is not
    // enough to equip it.
    service.grant_entitlement("shop", "acct_100", "season_badge_bought", "shop");
    service.rollover_season("s1", "roll", T0 + 5);
    const std::string badge = recap_of("acct_101")["earned_badge_id"];
    EXPECT_EQ(service.equip_season_badge("acct_100", "season_badge_bought")["error"], "season_badge_not_owned");
    EXPECT_EQ(service.equip_season_badge("acct_100", "")["error"], "season_badge_not_owned");
    EXPECT_EQ(service.equip_season_badge("ghost", badge)["error"], "unknown_account");
    Json doc = service.document();
    // Dropping the ledger rows of acct_101 leaves its recap in place. This is the opposite case,
    // earned but not owned, and it gets the same error code.
    Json kept = Json::array();
    for (const Json& row : doc["entitlement_ledger"]) {
        if (row["account_id"] != "acct_101") kept.push_back(row);
    }
    doc["entitlement_ledger"] = kept;
    reload_with(doc);
    EXPECT_EQ(service.equip_season_badge("acct_101", badge)["error"], "season_badge_not_owned");
    EXPECT_TRUE(service.equip_season_badge("acct_100", badge)["applied"].get<bool>());
    EXPECT_TRUE(service.equip_season_badge("acct_100", badge)["applied"].get<bool>());
}

TEST_F(CompetitiveSeasons, AVoidRestoresTheProfilesOfBeforeTheMatch) {
    add_all(3);
    duel("m1", "acct_100", "acct_101", T0);
    const Json a_before = duel_profile("acct_100");
    const Json b_before = duel_profile("acct_101");
    // Forty days without play cause an absence step when m2 is recorded, and it is applied before
    // the profile snapshots are taken.
    clock.set_unix_seconds(T0 + 40 * test::DAY);
    duel("m2", "acct_101", "acct_100", T0 + 40 * test::DAY);
    duel("m3", "acct_102", "acct_100", T0 + 41 * test::DAY);

    // m3 was scored on profiles that m2 had already changed, and it shares acct_100, so it has to
    // be voided first. The answer names the match that stands in the way.
    const Json blocked = service.void_latest_ranked_match("m2", "void-1", "desync");
    EXPECT_EQ(blocked["error"], "requires_season_rebuild_later_match_exists");
    EXPECT_EQ(blocked["later_match_id"], "m3");
    ASSERT_TRUE(service.void_latest_ranked_match("m3", "void-2", "desync")["applied"].get<bool>());
    // The action id is trimmed and the reason is cut to 160 characters, so 200 letters and two
    // spaces are stored as 160 letters.
    const Json voided = service.void_latest_ranked_match("m2", "  void-3 ", std::string(200, 'r') + "  ");
    ASSERT_TRUE(voided["applied"].get<bool>()) << voided.dump();
    EXPECT_EQ(voided["action"]["kind"], "void_latest_ranked_match");
    EXPECT_EQ(voided["action"]["action_id"], "void-3");
    EXPECT_EQ(voided["action"]["reason"], std::string(160, 'r'));
    EXPECT_EQ(voided["action"]["participant_ids"], Json::array({"acct_101", "acct_100"}));
    // The before-profiles carry the absence step of the voided match.
    Json a_expected = a_before;
    a_expected["inactivity_days"] = 40;
    a_expected["uncertainty"] = 350.0;  // 315 + 4 started weeks of 35, capped
    EXPECT_EQ(duel_profile("acct_100"), a_expected);
    EXPECT_EQ(duel_profile("acct_101")["league_points"], b_before["league_points"]);
    // The pair from m3 disappears altogether instead of staying with a count of 0, and m1 keeps
    // its one encounter.
    EXPECT_EQ(service.document()["encounter_counts"], Json({{"acct_100|acct_101", 1}}));
    EXPECT_TRUE(service.document()["match_results"]["m2"]["voided"].get<bool>());
    EXPECT_EQ(service.document()["match_results"]["m2"]["void_action_id"], "void-3");
    // The action id is looked up before the match: void-3 is answered as a duplicate although no
    // match is called other.
    EXPECT_TRUE(service.void_latest_ranked_match("other", "void-3", "")["duplicate"].get<bool>());
}

TEST_F(CompetitiveSeasons, EachVoidRefusalByItsCode) {
    add_all(4);
    duel("closed", "acct_100", "acct_101", T0);
    service.rollover_season("s1", "roll", T0 + 1);
    duel("open", "acct_100", "acct_101", T0 + 2);
    duel("snapshotless", "acct_102", "acct_103", T0 + 3);
    Json doc = service.document();
    doc["match_results"]["snapshotless"]["before_profiles"].erase("acct_103");
    doc["match_results"]["trial:r1"] = trial_record("acct_100", "c1", 10, 10, true, "s1");
    reload_with(doc);
    // snapshotless was recorded after open but has two other players, so it does not block this
    // void. A later match stands in the way only when it shares a participant.
    ASSERT_TRUE(service.void_latest_ranked_match("open", "v-open", "x")["applied"].get<bool>());
    // Each row has its own action id, because an id already used would be answered as a duplicate
    // before the match is examined.
    const std::vector<std::tuple<const char*, std::string, std::string, std::string>> cases = {
        {"blank action id", "open", " ", "missing_admin_action_id"},
        {"unknown match", "ghost", "v1", "unknown_match"},
        {"trial record", "trial:r1", "v2", "match_is_not_ranked"},
        {"closed season", "closed", "v3", "cannot_void_closed_season_use_rebuild"},
        {"already voided", "open", "v4", "match_already_voided"},
        {"missing snapshot", "snapshotless", "v5", "requires_season_rebuild_missing_snapshot"},
    };
    for (const auto& [name, match, action, error] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(service.void_latest_ranked_match(match, action, "why")["error"], error);
    }
    // Only v-open is logged: refused voids leave no entry, and the rollover is not recorded in
    // this list.
    EXPECT_EQ(service.document()["admin_actions"].size(), 1U);
}

}  // namespace
}  // namespace qv
