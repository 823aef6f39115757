/*
 * Checks the ranked rating rules by playing small matches and comparing the answers and stored
 * profiles with hand-computed numbers. Tests create accounts, often write profile fields directly
 * to fix the starting state, then submit a placement list with the winner first and read the
 * changes back in the same order. A match id identifies a result, so every new result needs a new
 * id, and most times are passed in as offsets from T0. Meetings of a pair add up within a test, so
 * a later match can be worth less than an equal earlier one.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/digest.hpp"
#include "tests/meta/competitive/competitive_backend_fixture.hpp"

namespace qv {
namespace {

using test::DAY;
using test::T0;

// New and settled accounts move by different steps: an even first win gives a new account 32
// rating points and a settled one 16. A test has to choose the kind it needs before it plays.
class RankedRating : public test::CompetitiveFixture {
protected:
    // Returns a reference into the answer, so the answer must outlive it: keep it in a named
    // variable, or read the value in the same full expression. The index is the place in the
    // submitted list, 0 for the winner.
    static const Json& change_of(const Json& answer, std::size_t index) { return answer["result"]["changes"][index]; }
    // A profile past its placement matches.
    void settle(const std::string& id, Json fields = Json::object()) {
        // Set last, so a placement count passed in by a test is overwritten and the profile is
        // settled whatever the other fields say.
        fields["placement_matches"] = CompetitiveBackendMock::PLACEMENT_MATCH_COUNT;
        put_duel_profile(id, fields);
    }
};

TEST_F(RankedRating, WorkedExampleOfTwoNewAccountsAndTheirRematch) {
    add("a");
    add("b");
    const Json first = duel("m1", "a", "b");
    ASSERT_TRUE(first["applied"].get<bool>());
    // Both start at 1500, so the expected score is 0.5 and the win is worth 64 x (1 - 0.5) = 32.
    EXPECT_DOUBLE_EQ(change_of(first, 0)["mmr_delta"].get<double>(), 32.0);
    EXPECT_EQ(change_of(first, 0)["lp_delta"], 21);
    EXPECT_DOUBLE_EQ(change_of(first, 1)["mmr_delta"].get<double>(), -32.0);
    // The delta is the change really applied. B has no league points to lose, so its loss reports
    // 0 and not a negative number.
    EXPECT_EQ(change_of(first, 1)["lp_delta"], 0);
    EXPECT_TRUE(change_of(first, 1)["provisional"].get<bool>());
    // One match takes a tenth off the starting uncertainty for winner and loser alike: 350 x 0.9 =
    // 315.
    for (const char* id : {"a", "b"}) EXPECT_DOUBLE_EQ(duel_profile(id)["uncertainty"].get<double>(), 315.0);
    EXPECT_EQ(duel_profile("a")["league_points"], 21);
    EXPECT_EQ(duel_profile("a")["division"], "recruit");
    EXPECT_FALSE(first["result"].contains("before_profiles"));

    const Json rematch = duel("m2", "a", "b", T0 + 60);
    const Json& a = change_of(rematch, 0);
    EXPECT_DOUBLE_EQ(a["repeat_factor"].get<double>(), 0.5);
    // The ratings are now 1532 and 1468, so A expects 1 / (1 + 10^(-64/400)) = 0.5910756. The win
    // gives 64 x (1 - 0.5910756) x 0.5 = 13.0855809, where 0.5 is the factor of a second meeting.
    // The tolerance covers the digits cut from the literals.
    EXPECT_NEAR(a["expected"].get<double>(), 0.5910756, 5e-8);
    EXPECT_EQ(a["lp_delta"], 10);
    EXPECT_NEAR(a["mmr_delta"].get<double>(), 13.0855809, 5e-8);
    EXPECT_EQ(change_of(rematch, 1)["lp_delta"], 0);
    EXPECT_EQ(rematch["result"]["result_sequence"], 2);
    EXPECT_EQ(duel_profile("a")["win_streak"], 2);
    // The highest rating beaten stays B's first one.
    EXPECT_DOUBLE_EQ(duel_profile("a")["highest_defeated_mmr"].get<double>(), 1500.0);
}

TEST_F(RankedRating, RefusalsAndRepeatsChangeNothing) {
    add_all(4);
    ASSERT_TRUE(duel("m1", "acct_100", "acct_101")["applied"].get<bool>());
    // Taken after the one accepted match. Comparing with it at the end catches a refusal that had
    // already touched a profile before it failed.
    const Json profiles = service.season_profiles.to_json();
    // The match id alone makes this a repeat. Mode and players differ from the first call, yet the
    // stored duel result comes back unchanged.
    const Json repeat =
        service.record_ranked_placement("m1", "team_league_2v2_v1", {"acct_102", "acct_103", "acct_100", "acct_101"}, T0);
    EXPECT_TRUE(repeat["duplicate"].get<bool>());
    EXPECT_EQ(repeat["result"]["mode_id"], "ranked_duel_v1");
    const std::vector<std::tuple<const char*, std::string, std::vector<std::string>, std::string>> refusals = {
        {"unknown account", "ranked_duel_v1", {"acct_100", "ghost"}, "invalid_or_duplicate_participant"},
        {"same account twice", "ranked_duel_v1", {"acct_100", "acct_100"}, "invalid_or_duplicate_participant"},
        {"three placements", "ranked_duel_v1", {"acct_100", "acct_101", "acct_102"}, "placement_count_mismatch"},
        {"casual mode", "grand_melee_8_v1", {"acct_100", "acct_101"}, "mode_not_ranked"},
        {"trial mode", "commander_trial_v1", {"acct_100"}, "mode_not_ranked"},
        {"unknown mode", "chess", {"acct_100", "acct_101"}, "mode_not_ranked"},
    };
    for (const auto& [name, mode, placements, error] : refusals) {
        SCOPED_TRACE(name);
        // Each case has its own match id, because m1 would be answered as a duplicate and the
        // check under test would not be reached.
        const Json answer = service.record_ranked_placement(std::string("x_") + name, mode, placements, T0);
        EXPECT_FALSE(answer["applied"].get<bool>());
        EXPECT_EQ(answer["error"], error);
    }
    EXPECT_EQ(service.season_profiles.to_json(), profiles);
    // Neither the repeat nor a refusal uses up a sequence number.
    EXPECT_EQ(service.ranked_result_sequence(), 1);
}

// An even settled loss costs 18 points, as 2750 to 2732 shows. In iron and diamond the loss stops
// at the threshold: 310 - 18 = 292 is raised to 300. Champion has no such stop and drops into
// diamond, while recruit stops at 0.
TEST_F(RankedRating, SettledLossesHoldDivisionFloorsUpToDiamond) {
    add_all(2);
    struct Case {
        const char* name;
        std::int64_t lp;
        std::int64_t want_lp;
        const char* want_division;
    };
    const std::vector<Case> cases = {
        {"iron at its threshold", 300, 300, "iron"},
        {"iron above its threshold", 310, 300, "iron"},
        {"diamond at its threshold", 2150, 2150, "diamond"},
        {"champion falls to diamond", 2750, 2732, "diamond"},
        {"recruit near zero", 10, 0, "recruit"},
    };
    int match = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh pair each time: no repeat factor, equal ratings.
        const std::string winner = add(test::id_of("w", match));
        const std::string loser = add(test::id_of("l", match));
        settle(winner);
        settle(loser, {{"league_points", c.lp}, {"division", CompetitiveBackendMock::division_for_lp(c.lp)}});
        const Json answer = duel(test::id_of("floor", match++), winner, loser);
        EXPECT_EQ(change_of(answer, 1)["lp_after"], c.want_lp);
        EXPECT_EQ(duel_profile(loser)["division"], c.want_division);
        // The reported delta is what is left after the floor: -10 for iron at 310, and 0 for a
        // loser already at the threshold.
        EXPECT_EQ(change_of(answer, 1)["lp_delta"], c.want_lp - c.lp);
    }
}

TEST_F(RankedRating, RepeatMeetingsScaleDownUntilTheSeasonTurns) {
    add("a");
    add("b");
    duel("m1", "a", "b");
    // B wins this one. Meetings are counted per pair, whoever wins and in whichever order they are
    // listed, so m3 is still the third.
    duel("m2", "b", "a", T0 + 1);
    // Third meeting between equal settled ratings: a quarter of everything.
    settle("a", {{"hidden_mmr", 1500.0}});
    settle("b", {{"hidden_mmr", 1500.0}});
    const Json third = duel("m3", "a", "b", T0 + 2);
    EXPECT_DOUBLE_EQ(change_of(third, 0)["repeat_factor"].get<double>(), 0.25);
    // Settled and even: 32 x 0.5 x 0.25 = 4.
    EXPECT_DOUBLE_EQ(change_of(third, 0)["mmr_delta"].get<double>(), 4.0);
    EXPECT_EQ(change_of(third, 0)["lp_delta"], 5);  // round(21 x 0.25 = 5.25)
    // The new season clears the meeting count, so m4 has the full factor again. The ratings are
    // written once more afterwards to keep the expected score at 0.5, whatever the rollover did to
    // them.
    service.rollover_season("next", "roll", T0 + 3);
    settle("a", {{"hidden_mmr", 1500.0}});
    settle("b", {{"hidden_mmr", 1500.0}});
    const Json fresh = duel("m4", "a", "b", T0 + 4);
    EXPECT_DOUBLE_EQ(change_of(fresh, 0)["repeat_factor"].get<double>(), 1.0);
    EXPECT_DOUBLE_EQ(change_of(fresh, 0)["mmr_delta"].get<double>(), 16.0);
}

TEST_F(RankedRating, FourPlayerMiddlePlacesAreDraws) {
    const auto ids = add_all(4);
    for (const std::string& id : ids) {
        // The streak of 3 goes into both pools: the cup profile shows which places end it, and the
        // duel profile is the control for the last check.
        put_profile("arena_cup_ffa4_v1", id, {{"win_streak", 3}, {"placement_matches", 5}});
        settle(id, {{"win_streak", 3}});
    }
    const Json answer = service.record_ranked_placement("ffa", "arena_cup_ffa4_v1", ids, T0);
    ASSERT_TRUE(answer["applied"].get<bool>());
    // Changes before the floor at zero. The players have no league points yet, so third and fourth
    // place report 0 instead of -7 and -20.
    const std::vector<std::int64_t> typical = {24, 8, -7, -20};
    for (std::size_t i = 0; i < 4; ++i) {
        const Json p = service.season_profile(ids[i], "arena_cup_ffa4_v1");
        EXPECT_EQ(change_of(answer, i)["lp_delta"], std::max<std::int64_t>(0, typical[i])) << i;
        // Places score in even steps: 1, 2/3, 1/3 and 0. Only first place extends the streak; the
        // two middle places count as draws and still end it.
        EXPECT_DOUBLE_EQ(change_of(answer, i)["actual"].get<double>(), (3.0 - static_cast<double>(i)) / 3.0);
        EXPECT_EQ(p["win_streak"], i == 0 ? 4 : 0);
        EXPECT_EQ(p["draws"], i == 1 || i == 2 ? 1 : 0);
    }
    // The pools are separate: the duel profile did not move.
    EXPECT_EQ(duel_profile(ids[0])["win_streak"], 3);
}

// The first 14 days are free, then each started week adds 35. Days 15 and 21 lie in the first week
// (60 + 35 = 95), 22 opens the second (130), 30 lies in the third (165), and 400 stops at the cap
// of 350.
TEST_F(RankedRating, AbsenceGrowsUncertaintyByStartedWeeksPastTheGrace) {
    const std::vector<std::pair<std::int64_t, double>> cases = {
        {14, 60.0}, {15, 95.0}, {21, 95.0}, {22, 130.0}, {30, 165.0}, {400, 350.0}};
    int i = 0;
    for (const auto& [days, grown] : cases) {
        SCOPED_TRACE(days);
        const std::string a = add(test::id_of("a", i));
        const std::string b = add(test::id_of("b", i));
        settle(a, {{"uncertainty", 60.0}, {"last_ranked_at_unix", T0}});
        // The five extra seconds show that inactivity counts whole days, rounded down.
        const Json answer = duel(test::id_of("gap", i++), a, b, T0 + days * DAY + 5);
        EXPECT_EQ(change_of(answer, 0)["inactivity_days"], days);
        // Growth is applied before the match takes its tenth, and 60 is the lower bound: after 14
        // days 60 x 0.9 = 54 is held at 60, after 400 days 350 x 0.9 leaves 315.
        EXPECT_DOUBLE_EQ(duel_profile(a)["uncertainty"].get<double>(), std::max(60.0, grown * 0.9));
        EXPECT_EQ(duel_profile(a)["inactivity_days"], days);
    }
    // 30 days: 60 grows to 165, then the match takes it to 148.5.
    EXPECT_DOUBLE_EQ(165.0 * 0.9, 148.5);
}

TEST_F(RankedRating, ReturnBoostNeedsAWinBoostsLeftAndALowerLpThanLastSeason) {
    add_all(6);
    put_duel_profile("acct_100", {{"return_boost_remaining", 5}, {"previous_season_lp", 1000}});
    put_duel_profile("acct_101", {{"return_boost_remaining", 5}, {"previous_season_lp", 1000}});
    const Json plain = duel("m1", "acct_100", "acct_101");
    EXPECT_EQ(change_of(plain, 0)["return_boost_bonus"], 7);  // round(21 x 0.35 = 7.35)
    EXPECT_EQ(change_of(plain, 0)["lp_delta"], 28);
    EXPECT_EQ(change_of(plain, 1)["return_boost_bonus"], 0);
    // The loser gets no bonus, but the match still uses up one of its boosts.
    EXPECT_EQ(duel_profile("acct_101")["return_boost_remaining"], 4);

    // A strong favourite at its third meeting gains round(15 x 0.25) = 4: the minimum 2.
    duel("m2", "acct_102", "acct_103", T0 + 1);
    duel("m3", "acct_102", "acct_103", T0 + 2);
    // Written after m2 and m3, which would have changed these fields. In m4 the bonus on 4 points
    // is 4 x 0.35 = 1.4, which rounds to 1 and is lifted to the minimum of 2, so the total is 4 +
    // 2 = 6.
    settle("acct_102", {{"hidden_mmr", 2300.0}, {"league_points", 0}, {"return_boost_remaining", 1},
                        {"previous_season_lp", 50}});
    settle("acct_103", {{"hidden_mmr", 1500.0}});
    const Json small = duel("m4", "acct_102", "acct_103", T0 + 3);
    EXPECT_EQ(change_of(small, 0)["return_boost_bonus"], 2);
    EXPECT_EQ(change_of(small, 0)["lp_delta"], 6);

    // Last season's 0 is not above the current 0, so a win with boosts left earns no bonus.
    put_duel_profile("acct_104", {{"return_boost_remaining", 5}, {"previous_season_lp", 0}});
    EXPECT_EQ(change_of(duel("m5", "acct_104", "acct_105", T0 + 4), 0)["return_boost_bonus"], 0);
}

// A threshold belongs to the higher division: 299 is recruit and 300 iron, 2149 gold and 2150
// diamond. Negative points still count as recruit.
TEST_F(RankedRating, DivisionsByLeaguePoints) {
    const std::vector<std::pair<std::int64_t, const char*>> cases = {
        {-5, "recruit"}, {0, "recruit"}, {299, "recruit"}, {300, "iron"}, {2149, "gold"},
        {2150, "diamond"}, {3399, "champion"}, {3400, "legend"}, {1 << 30, "legend"}};
    for (const auto& [lp, division] : cases) EXPECT_EQ(CompetitiveBackendMock::division_for_lp(lp), division) << lp;
    EXPECT_EQ(CompetitiveBackendMock::division_index("legend"), 7U);
    // An unknown name yields index 0 rather than an error.
    EXPECT_EQ(CompetitiveBackendMock::division_index("mythic"), 0U);
}

TEST_F(RankedRating, ParticipantSnapshotsKeepOnlyKnownFactionsAndUpgrades) {
    add("a");
    add("b");
    service.update_public_profile("b", "", "dwarf");
    // For a, the faction is lowercased, and the unknown and the repeated upgrade are dropped with
    // the order kept. For b, the missing faction comes from its public profile, and a string in
    // place of the upgrade list counts as an empty list. The negative duration is stored as 0.
    const Json meta = {{"participants",
                        {{"a", {{"faction_id", "ORC"}, {"upgrade_ids", {"weapon", "laser", "weapon", "crit"}}}},
                         {"b", {{"upgrade_ids", "weapon"}}}}},
                       {"duration_ticks", -40}};
    const Json answer = service.record_ranked_placement("m", "ranked_duel_v1", {"a", "b"}, T0, meta);
    const Json& snapshots = answer["result"]["participant_snapshots"];
    EXPECT_EQ(snapshots["a"], Json({{"faction_id", "orc"}, {"upgrade_ids", {"weapon", "crit"}}}));
    EXPECT_EQ(snapshots["b"], Json({{"faction_id", "dwarf"}, {"upgrade_ids", Json::array()}}));
    EXPECT_EQ(answer["result"]["duration_ticks"], 0);
    // An unknown faction does not refuse the match: the result is still recorded, with human in
    // the snapshot.
    const Json devil = service.record_ranked_placement(
        "m2", "ranked_duel_v1", {"a", "b"}, T0, {{"participants", {{"a", {{"faction_id", "devil"}}}}}});
    EXPECT_EQ(devil["result"]["participant_snapshots"]["a"]["faction_id"], "human");
}

// A fixed stream of results, in every ranked mode, with absences, repeats
// and a void, must give the same ratings on every build: a change of this
// digest means the rating rules changed and must be deliberate.
TEST_F(RankedRating, AFixedStreamOfResultsGivesTheGoldenRatings) {
    auto play = [](CompetitiveBackendMock& s) {
        for (int i = 0; i < 8; ++i) s.create_guest(test::id_of("dev", i), test::id_of("p", i));
        for (int m = 0; m < 60; ++m) {
            const std::string a = test::id_of("p", (m * 3) % 8);
            const std::string b = test::id_of("p", (m * 5 + 1) % 8);
            // Matches lie 5/3 of a day apart. Each four-player mode returns after 14 matches,
            // about 23 days, which is past the 14-day grace: p1 and p3 have that gap in the cup
            // between m3 and m17.
            const std::int64_t at = T0 + m * 5 * DAY / 3;
            if (a == b) continue;
            if (m % 7 == 3) {
                std::vector<std::string> four = {a, b};
                // Fills the table with the next free ids counting up from m. For m = 3 the pair is
                // p1 and p0, and p3 and p4 join. With eight accounts two more can be found for any
                // pair.
                for (int k = 0; four.size() < 4; ++k) {
                    const std::string c = test::id_of("p", (m + k) % 8);
                    if (std::find(four.begin(), four.end(), c) == four.end()) four.push_back(c);
                }
                s.record_ranked_placement(test::id_of("m", m), m % 2 ? "arena_cup_ffa4_v1" : "team_league_2v2_v1",
                                          four, at);
            } else {
                s.record_ranked_placement(test::id_of("m", m), "ranked_duel_v1", {a, b}, at);
            }
            // The void has to come inside the loop, while m41 is still the newest result. The
            // later matches then build on the state it leaves.
            if (m == 41) s.void_latest_ranked_match("m41", "void", "test");
        }
    };
    // A second instance gets the same stream. Comparing the two dumps first tells a run that does
    // not repeat itself from a changed rule, which only the stored digest can show.
    ManualClock other_clock(0, T0);
    CompetitiveBackendMock other("", other_clock);
    play(service);
    play(other);
    const Json ratings = {{"profiles", service.season_profiles.to_json()},
                          {"results", service.document()["match_results"]},
                          {"encounters", service.document()["encounter_counts"]}};
    const Json again = {{"profiles", other.season_profiles.to_json()},
                        {"results", other.document()["match_results"]},
                        {"encounters", other.document()["encounter_counts"]}};
    ASSERT_EQ(ratings.dump(), again.dump());
    EXPECT_EQ(Digest::canonical_digest(ratings), "29ee0e36e73f37082bbf493bffad2223f328da371fcb59bda7a34af118fabfd7");
}

TEST_F(RankedRating, ServesTheRankedDuelServiceThroughItsInterface) {
    add("a");
    add("b");
    // Calls through the base class use its default arguments, since C++ takes those from the
    // static type; the time is left out here for that reason.
    CompetitiveBackend& backend = service;
    EXPECT_TRUE(backend.accounts().contains("a"));
    EXPECT_DOUBLE_EQ(backend.season_profile("a", "ranked_duel_v1")["hidden_mmr"].get<double>(), 1500.0);
    EXPECT_TRUE(backend.record_ranked_placement("s1", "ranked_duel_v1", {"a", "b"})["applied"].get<bool>());
    EXPECT_TRUE(backend.void_latest_ranked_match("s1", "v1", "desync")["applied"].get<bool>());
    // The void takes back the 32 points of the win. The casual mode below has no ranked profile
    // and answers with an empty object.
    EXPECT_DOUBLE_EQ(backend.season_profile("a", "ranked_duel_v1")["hidden_mmr"].get<double>(), 1500.0);
    EXPECT_EQ(backend.season_profile("a", "grand_melee_8_v1"), Json::object());
}

}  // namespace
}  // namespace qv
