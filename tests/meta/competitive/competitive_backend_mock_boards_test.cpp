/*
 * Checks the leaderboards in their scopes (global, near_me, region, faction and friends) and the
 * rows of the result export. Most tests write profiles straight into the season's pool, so that
 * the expected order follows from chosen numbers and not from rating changes. The boards are then
 * read back and reduced to ranks or ids for comparison. Scopes that depend on the account or on
 * rivals also need a public profile edit or a recorded duel first.
 */
#include <gtest/gtest.h>

#include "tests/meta/competitive/competitive_backend_fixture.hpp"

namespace qv {
namespace {

using test::T0;

// Adds a ladder of known order and two readers that take one column out of the rows, so that a
// board can be compared with a plain list.
class CompetitiveBoards : public test::CompetitiveFixture {
protected:
    // `count` accounts whose duel LP falls by rank: the first holds the most.
    std::vector<std::string> ladder(int count) {
        const auto ids = add_all(count);
        // Steps of 10 keep the points distinct, so no tie-break takes part: of 150 accounts the
        // first holds 5000 and the last 3510.
        for (int i = 0; i < count; ++i) put_duel_profile(ids[i], {{"league_points", 5000 - 10 * i}});
        return ids;
    }
    static std::vector<std::int64_t> ranks(const Json& rows) {
        std::vector<std::int64_t> out;
        // Takes the rank written in the row, not its position, as a window or a filtered board may
        // number its rows differently.
        for (const Json& row : rows) out.push_back(row["rank"]);
        return out;
    }
    static std::vector<std::string> ids(const Json& rows) {
        std::vector<std::string> out;
        for (const Json& row : rows) out.push_back(row["account_id"]);
        return out;
    }
};

TEST_F(CompetitiveBoards, RowsOrderByPointsThenBeatenRatingThenWinRateThenTime) {
    // Both sides start from the same base profile, and the fields given here replace parts of it.
    struct Case {
        const char* name;
        Json first, second;  // first must rank above second
    };
    // In the first three cases the loser is better in a later criterion, which proves the order of
    // the criteria and not just their use: 801 points beat 800 with a beaten rating of 2000, and a
    // win rate of 2/3 beats 1/2 reached much earlier. 1700.5 against 1700.0 also shows that
    // ratings are compared with their fraction; cut to whole numbers they would tie, and the nine
    // wins would decide.
    const std::vector<Case> cases = {
        {"more points", {{"league_points", 801}}, {{"league_points", 800}, {"highest_defeated_mmr", 2000.0}}},
        {"higher beaten rating", {{"highest_defeated_mmr", 1700.5}}, {{"highest_defeated_mmr", 1700.0}, {"wins", 9}}},
        {"higher win rate", {{"wins", 2}, {"losses", 1}}, {{"wins", 1}, {"losses", 1}, {"reached_score_at_unix", 1}}},
        {"reached earlier", {{"reached_score_at_unix", T0}}, {{"reached_score_at_unix", T0 + 1}}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The later added account ranks first, so the walk order cannot decide.
        const std::string second = add(test::id_of("b", n));
        // n moves on only here, so both accounts of a pair carry the same number, as in b0 and a0.
        const std::string first = add(test::id_of("a", n++));
        Json base = {{"league_points", 800}, {"highest_defeated_mmr", 0.0}, {"reached_score_at_unix", T0}};
        Json f = base, s = base;
        for (auto it = c.first.begin(); it != c.first.end(); ++it) f[it.key()] = it.value();
        for (auto it = c.second.begin(); it != c.second.end(); ++it) s[it.key()] = it.value();
        put_duel_profile(first, f);
        put_duel_profile(second, s);
        const Json global = service.leaderboard("ranked_duel_v1");
        std::vector<std::string> order;
        for (const Json& row : global) {
            // Pairs from earlier cases are still on the board, so only the rows of this pair are
            // kept.
            if (row["account_id"] == first || row["account_id"] == second) order.push_back(row["account_id"]);
        }
        EXPECT_EQ(order, (std::vector<std::string>{first, second}));
        // Drops the finished pair to 0 points, below the 800 that the next pair starts from.
        put_duel_profile(first, {{"league_points", 0}, {"reached_score_at_unix", T0 + 99}});
        put_duel_profile(second, {{"league_points", 0}, {"reached_score_at_unix", T0 + 99}});
    }
}

TEST_F(CompetitiveBoards, GlobalBoardHoldsTheFirstHundred) {
    // More accounts than the board holds, so the cut at 100 is really reached.
    ladder(150);
    const Json board = service.leaderboard("ranked_duel_v1");
    ASSERT_EQ(board.size(), 100U);
    EXPECT_EQ(board[0]["rank"], 1);
    EXPECT_EQ(board[99]["rank"], 100);
    EXPECT_EQ(board[0]["account_id"], "acct_100");
    EXPECT_EQ(board[0]["league_points"], 5000);
    // near_me without an account has no centre for its window and gives the same hundred rows as
    // the global board.
    EXPECT_EQ(service.leaderboard("ranked_duel_v1", "near_me").size(), 100U);
    // A mode without profiles, an unknown mode and the 2v2 league give an empty board, not an
    // error.
    EXPECT_TRUE(service.leaderboard("grand_melee_8_v1").empty());
    EXPECT_TRUE(service.leaderboard("no_such_mode").empty());
    EXPECT_TRUE(service.leaderboard("team_league_2v2_v1").empty());
}

TEST_F(CompetitiveBoards, NearMeWindowsStopAtBothEnds) {
    const auto people = ladder(10);
    // Has an account but no profile in this season, because its profile is never asked for.
    add("outsider");
    // The index counts from 0 and the ranks from 1. The window begins two places above the account
    // and holds up to five rows: index 3 is rank 4 and sees 2 to 6. At the top the start stops at
    // rank 1 but five rows remain; at the bottom the window is not refilled, so index 9 sees only
    // 8, 9 and 10.
    const std::vector<std::pair<std::size_t, std::vector<std::int64_t>>> cases = {
        {0, {1, 2, 3, 4, 5}}, {1, {1, 2, 3, 4, 5}}, {3, {2, 3, 4, 5, 6}},
        {8, {7, 8, 9, 10}},   {9, {8, 9, 10}}};
    for (const auto& [index, want] : cases) {
        SCOPED_TRACE(index);
        EXPECT_EQ(ranks(service.leaderboard("ranked_duel_v1", "near_me", people[index])), want);
    }
    EXPECT_TRUE(service.leaderboard("ranked_duel_v1", "near_me", "outsider").empty());
    EXPECT_TRUE(service.leaderboard("ranked_duel_v1", "near_me", "ghost").empty());
    // Boards never make profiles.
    EXPECT_FALSE(service.season_profiles.contains(service.active_season_id + ":duel_s0:outsider"));
}

TEST_F(CompetitiveBoards, RegionFactionAndFriendsBoardsRankWithinThemselves) {
    const auto people = ladder(5);
    // An empty display name keeps the present one. "eu" here and "EU" below meet in one region,
    // since regions are stored in upper case.
    service.update_public_profile(people[1], "", "dwarf", "eu", true);
    service.update_public_profile(people[3], "", "dwarf", "EU", true);
    service.update_public_profile(people[4], "", "orc", "us", true);
    EXPECT_EQ(ids(service.leaderboard("ranked_duel_v1", "region", people[3])),
              (std::vector<std::string>{people[1], people[3]}));
    // Ranks are counted within the region: these two stand second and fourth on the global board.
    EXPECT_EQ(ranks(service.leaderboard("ranked_duel_v1", "region", people[3])), (std::vector<std::int64_t>{1, 2}));
    // The top account never opted in to a region, so there is no region board for it to see.
    EXPECT_TRUE(service.leaderboard("ranked_duel_v1", "region", people[0]).empty());
    EXPECT_TRUE(service.leaderboard("ranked_duel_v1", "region", "ghost").empty());

    // The faction is the account's present one, not the one it played with.
    service.record_ranked_placement("m", "ranked_duel_v1", {people[0], people[2]}, T0,
                                    {{"participants", {{people[0], {{"faction_id", "dwarf"}}}}}});
    // people[0] played the match above as a dwarf and still does not appear here. That match also
    // makes people[0] and people[2] rivals, which the refs below depend on.
    EXPECT_EQ(ids(service.leaderboard("ranked_duel_v1", "faction", "", "dwarf")),
              (std::vector<std::string>{people[1], people[3]}));
    EXPECT_EQ(service.leaderboard("ranked_duel_v1", "faction", "", "dwarf")[0]["rank"], 1);

    // Friends: the requester and the rivals it follows that have not blocked it.
    EXPECT_EQ(ids(service.leaderboard("ranked_duel_v1", "friends", people[0])), std::vector<std::string>{people[0]});
    EXPECT_EQ(service.leaderboard("ranked_duel_v1", "friends", people[0])[0]["rank"], 1);
    service.set_rival_state(people[0], ref_of(people[0], people[2]), "followed", true);
    EXPECT_EQ(ids(service.leaderboard("ranked_duel_v1", "friends", people[0])),
              (std::vector<std::string>{people[0], people[2]}));
    // The block comes from the followed account, and it is the follower's board that loses the
    // row.
    service.set_rival_state(people[2], ref_of(people[2], people[0]), "blocked", true);
    EXPECT_EQ(ids(service.leaderboard("ranked_duel_v1", "friends", people[0])), std::vector<std::string>{people[0]});
}

TEST_F(CompetitiveBoards, RowsCarryTheProfileFigures) {
    add("idle");
    add("busy");
    // Asking for a profile creates it, which is enough to put the account on the board.
    duel_profile("idle");
    put_duel_profile("busy", {{"wins", 3}, {"losses", 1}, {"draws", 0}, {"league_points", 60}});
    const Json board = service.leaderboard("ranked_duel_v1");
    ASSERT_EQ(board.size(), 2U);
    // 3 wins out of 4 games.
    EXPECT_DOUBLE_EQ(board[0]["win_rate"].get<double>(), 0.75);
    // Without any games the rate is 0.0, and a floating-point number, so readers meet one number
    // type in each row.
    EXPECT_TRUE(board[1]["win_rate"].is_number_float());
    EXPECT_DOUBLE_EQ(board[1]["win_rate"].get<double>(), 0.0);
    EXPECT_EQ(board[1]["division"], "recruit");
    EXPECT_EQ(board[1]["display_name"], service.accounts()["idle"]["display_name"]);
}

TEST_F(CompetitiveBoards, ResultExportRowsShowOnlyTheRequestersShare) {
    add("ann");
    add("bob");
    // ann loses on purpose: her placement of 2 cannot be mistaken for a first place given by
    // default.
    duel("m1", "bob", "ann", T0 + 5);
    Json doc = service.document();
    // The trial record is written into the document, which therefore has to be loaded again before
    // the export can see it.
    doc["match_results"]["trial:r1"] = trial_record("ann", "trial_7", 500, 800, true, service.active_season_id);
    reload_with(doc);
    const Json rows = service.account_data_export("ann")["match_results"];
    ASSERT_EQ(rows.size(), 2U);
    // Rows are told apart by record id, so the test does not depend on their order.
    const Json& ranked = rows[0]["record_id"] == "m1" ? rows[0] : rows[1];
    const Json& trial = rows[0]["record_id"] == "m1" ? rows[1] : rows[0];
    EXPECT_EQ(ranked["kind"], "ranked_result");
    EXPECT_EQ(ranked["requester_placement"], 2);
    EXPECT_EQ(ranked["participant_count"], 2);
    EXPECT_EQ(ranked["created_at_unix"], T0 + 5);
    EXPECT_FALSE(ranked["voided"].get<bool>());
    EXPECT_FALSE(ranked["requester_change"].contains("account_id"));
    EXPECT_EQ(ranked["requester_change"]["placement"], 2);
    // Searches the whole row as text, which would find the opponent's id at any depth.
    EXPECT_EQ(ranked.dump().find("bob"), std::string::npos);
    // The exact comparison also proves what is left out: the stored score, duration and faction do
    // not reach the export.
    EXPECT_EQ(trial, Json({{"record_id", "trial:r1"},
                           {"kind", "commander_trial_receipt"},
                           {"challenge_id", "trial_7"},
                           {"acknowledgement", doc["match_results"]["trial:r1"]["acknowledgement"]}}));
    // An account that took no part gets placement 0, which is free because real placements start
    // at 1.
    EXPECT_EQ(CompetitiveBackendMock::_account_result_export("m1", doc["match_results"]["m1"], "cat")["requester_placement"], 0);
}

}  // namespace
}  // namespace qv
