/*
 * Tests the evaluator from its smallest part to its largest: canonical text and hashes, one match,
 * a batch of matches, and the validation of a whole report. Each match gives a record, the records
 * are summarised into a report, and validate_report works the digests and summaries out again to
 * compare them with what the report claims. Short limits, down to a single tick, keep most batches
 * cheap, because those tests are about bookkeeping and not about play. The last test plays the
 * full default batch against recorded digests.
 */
#include "meta/balance/faction_balance_evaluator.hpp"

#include <gtest/gtest.h>

#include "core/dict.hpp"

namespace qv {
namespace {

using Eval = FactionBalanceEvaluator;

// The north-west to south-east axis, whose base slots are 1 and 10.
Json first_variant() { return Eval::duel_map_variants()[0]; }

// A whole report through its text form and back: integers come back as they
// were, and reals that were whole come back as integers.
Json text_round_trip(const Json& report) {
    // value() throws if the text does not parse, so a broken canonical form fails the test at
    // once.
    return JsonText::parse(Eval::canonical_json(report)).value();
}

TEST(FactionBalanceEvaluator, CanonicalTextAndFixtureIds) {
    // Keys are sorted, there are no spaces, and a whole real loses its fraction (1.0 becomes 1).
    // Equal content therefore gives equal text, which the digests rely on.
    EXPECT_EQ(Eval::canonical_json(Json::parse(R"({"b": 1.0, "a": [2.5, true, null]})")),
              R"({"a":[2.5,true,null],"b":1})");
    EXPECT_EQ(Eval::canonical_json(Json::array({33.333, -0.5, 12.5, 0.1})), "[33.333,-0.5,12.5,0.1]");
    // The slots are given as reals here but hash as [1,10], so an id does not change when a record
    // has passed through text.
    const Json record = {{"candidate_id", "devil"}, {"opponent_id", "human"}, {"candidate_player_id", 0},
                         {"variant_id", "kvx_arena_12:duel_nw_se"}, {"base_slots", {1.0, 10.0}},
                         {"seed", 700001}, {"max_ticks", 6600}};
    // SHA-256 of "devil|human|0|kvx_arena_12:duel_nw_se|[1,10]|700001|6600".
    EXPECT_EQ(Eval::fixture_id(record), "8d162f3777ab02b93c79cbb968546eb70f82828208342e934d14490d1c022367");
    // Missing fields: empty texts, -1 numbers and "[]" slots.
    EXPECT_EQ(Eval::fixture_id(Json::object()), Eval::fixture_id(Json{{"seed", -1}}));
    // No records means that no bytes are hashed: this is the well-known SHA-256 of empty input.
    EXPECT_EQ(Eval::records_digest(Json::array()),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(FactionBalanceEvaluator, EvaluationMatchIsRepeatableAndHardResolvedAtItsLimit) {
    // The same arguments twice: candidate in seat 1, seed 700001 and a limit of 600 ticks. The
    // whole records are compared, so any unstable field would show.
    const Json a = Eval::_run_one("devil", "human", 1, first_variant(), 700001, 600);
    const Json b = Eval::_run_one("devil", "human", 1, first_variant(), 700001, 600);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a["duration_ticks"], 600);
    EXPECT_TRUE(a["hard_resolved"].get<bool>());
    // The winner is stored as a seat number, so the candidate has won exactly when it equals the
    // candidate's seat, here 1.
    EXPECT_EQ(a["candidate_won"].get<bool>(), a["winner_player_id"] == 1);
    EXPECT_EQ(a["base_slots"], Json::array({1, 10}));
    EXPECT_EQ(a["final_hash"].get<std::string>().size(), 64u);
    for (const char* key : {"base_hp", "army_hp", "alive_units", "gold", "lumber", "kills", "units_spawned"}) {
        EXPECT_TRUE(Eval::_is_nonnegative_integer_pair(a[key])) << key;
    }
    for (const Json& side : a["defensive_structures"]) {
        for (const char* key : {"barricades", "barricade_hp", "towers", "tower_hp"}) EXPECT_TRUE(side.contains(key));
    }
    // The seat decides the races, so the other seat plays another match.
    EXPECT_NE(Eval::_run_one("devil", "human", 0, first_variant(), 700001, 600)["final_hash"], a["final_hash"]);
}

TEST(FactionBalanceEvaluator, SuddenForgePulseLandsOnTheLastTick) {
    // At a limit of 5700 the sudden forge and its first pulse (42 of 4200)
    // apply after the last tick: no garage can stand at full health.
    const Json r = Eval::_run_one("devil", "orc", 0, first_variant(), 730001, 5700);
    EXPECT_EQ(r["duration_ticks"], 5700);
    // The bound is 4158 for both sides; damage from the fighting may push the real value lower, so
    // equality is not asked for.
    for (const Json& hp : r["base_hp"]) EXPECT_LE(hp.get<std::int64_t>(), 4200 - 42);
}

TEST(FactionBalanceEvaluator, BatchCoverageAndValidation) {
    // An empty opponent list means all four opponents: 4 opponents, 2 axes, 2 seats and 1 seed
    // make 16 matches.
    const Json report = Eval::run_candidate_batch("devil", 1, 300, true, 0, {});
    EXPECT_EQ(report["total_matches"], 16);
    EXPECT_EQ(report["determinism_replays"], 16);
    EXPECT_EQ(report["determinism_failures"], 0);
    EXPECT_TRUE(report["determinism_complete"].get<bool>());
    EXPECT_TRUE(report["coverage_complete"].get<bool>());
    EXPECT_TRUE(report["axis_seed_pairs_complete"].get<bool>());
    EXPECT_FALSE(report["seed_parity_balanced"].get<bool>());  // every seed is odd
    EXPECT_EQ(report["minimum_bucket_games"], 1);
    ASSERT_EQ(report["matchups"].size(), 4u);
    EXPECT_EQ(report["records"][0]["seed"], 700001);
    // The first and the last opponent start from different seeds, 700001 and 730001, so their
    // matches do not share a seed.
    EXPECT_EQ(report["records"][15]["seed"], 730001);

    const Json validation = Eval::validate_report(report, "devil");
    EXPECT_TRUE(validation["valid"].get<bool>()) << validation.dump();
    EXPECT_EQ(validation["record_count"], 16);

    // Through text and back: the digests and summaries still hold.
    const Json reread = text_round_trip(report);
    EXPECT_TRUE(Eval::validate_report(reread, "devil")["valid"].get<bool>());
    EXPECT_EQ(Eval::canonical_json(reread), Eval::canonical_json(report));

    Json tampered = report;
    tampered["records"][3]["upgrade_tiers"][0]["weapon"] = 9;  // read by no summary
    // The error lists are compared whole, so the edit must cause the digest error and nothing
    // else.
    EXPECT_EQ(Eval::validate_report(tampered, "devil")["errors"], Json::array({"records_digest_mismatch"}));
    // The first edit is still in place. Kills feed the matchup summary, so this one adds a second
    // error after the digest error.
    tampered["records"][3]["kills"][0] = tampered["records"][3]["kills"][0].get<std::int64_t>() + 1;
    EXPECT_EQ(Eval::validate_report(tampered, "devil")["errors"],
              Json::array({"records_digest_mismatch", "matchup_summary_mismatch"}));
    EXPECT_EQ(Eval::validate_report(report, "orc")["errors"][0], "report_candidate_mismatch");
}

TEST(FactionBalanceEvaluator, SeedParityAndOpponentChoice) {
    EXPECT_TRUE(Eval::run_candidate_batch("devil", 2, 1, false, 0, {})["seed_parity_balanced"].get<bool>());
    const Json even = Eval::run_candidate_batch("devil", 1, 1, false, 1, {});
    EXPECT_FALSE(even["seed_parity_balanced"].get<bool>());
    // The seed offset moves the seed in steps of 17: 700001 + 17 = 700018 is even. One odd and one
    // even seed is what makes the two-seed batch above balanced.
    EXPECT_EQ(even["records"][0]["seed"], 700001 + 17);
    // With replays off, determinism counts as unproven, not as proven.
    EXPECT_FALSE(even["determinism_complete"].get<bool>());
    EXPECT_EQ(even["determinism_replays"], 0);

    // The unknown name "ghost" is skipped, while "orc" is played twice: 2 times 4 matches make 8.
    // The opponents not played keep their rows with zero games.
    const Json one = Eval::run_candidate_batch("devil", 1, 1, false, 0, {"orc", "ghost", "orc"});
    EXPECT_EQ(one["total_matches"], 8);
    EXPECT_FALSE(one["coverage_complete"].get<bool>());
    EXPECT_EQ(one["minimum_bucket_games"], 0);
    EXPECT_EQ(one["matchups"][0]["games"], 0);
    EXPECT_EQ(one["matchups"][3]["games"], 8);
    // The second "orc" run repeats the four fixtures of the first, so four duplicates are
    // expected. Other errors, such as the missing coverage, are left out of the count.
    Json duplicates = Json::array();
    const Json validation = Eval::validate_report(one, "devil");
    for (const Json& e : validation["errors"]) {
        if (e == "fixture_duplicate") duplicates.push_back(e);
    }
    EXPECT_EQ(duplicates.size(), 4u);

    const Json none = Eval::build_report_from_records("devil", Json::array(), 600);
    EXPECT_EQ(none["total_matches"], 0);
    // With no records there is no match left without a replay, so determinism holds trivially;
    // coverage does not.
    EXPECT_TRUE(none["determinism_complete"].get<bool>());
    EXPECT_FALSE(none["coverage_complete"].get<bool>());
    EXPECT_EQ(none["records_digest"], Eval::records_digest(Json::array()));
}

TEST(FactionBalanceEvaluator, BrokenRecordsAreNamed) {
    const Json report = Eval::run_candidate_batch("devil", 1, 1, false, 0, {"human"});
    // Each row breaks one field of a valid record: a seat outside 0 and 1, a number in place of a
    // flag, a negative amount, a side that is not an object, a hash that is too short, 5 ticks
    // under a limit of 1, and the name of the other axis.
    const struct {
        const char* field;
        Json value;
        const char* error;
    } cases[] = {
        {"candidate_player_id", 2, "record_side_invalid"},
        {"hard_resolved", 1, "record_resolution_flag_invalid"},
        {"gold", Json::array({1, -1}), "record_gold_invalid"},
        {"upgrade_tiers", Json::array({Json::object(), 3}), "record_upgrade_tiers_invalid"},
        {"final_hash", "abc", "record_final_hash_invalid"},
        {"duration_ticks", 5, "record_duration_invalid"},
        {"variant_id", "kvx_arena_12:duel_ne_sw", "record_variant_invalid"},
    };
    for (const auto& c : cases) {
        // A new copy for each row, so that the faults do not add up.
        Json broken = report;
        broken["records"][0][c.field] = c.value;
        const Json errors = Eval::validate_report(broken, "devil")["errors"];
        bool found = false;
        // The error is searched for and not compared with the whole list: a batch against one
        // opponent already has coverage errors, and the edit also breaks the digest.
        for (const Json& e : errors) found = found || e == c.error;
        EXPECT_TRUE(found) << c.field << " " << errors.dump();
    }
    Json not_dict = report;
    not_dict["records"][0] = 7;
    EXPECT_EQ(Eval::validate_report(not_dict, "devil")["errors"][0], "record_not_dictionary");
    Json missing = report;
    missing.erase("records");
    // Without records the validation stops early: this is the whole answer, with no record count.
    EXPECT_EQ(Eval::validate_report(missing, "devil"), Json({{"valid", false}, {"errors", {"records_missing"}}}));
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

TEST(FactionBalanceEvaluator, DefaultBatchGolden) {
    // The default devil batch (16 duels to the 6600-tick limit, each replayed).
    // These digests move only when the rules, the bots or the candidate race
    // change: re-record them deliberately, never to make a test pass.
    const Json report = FactionBalanceEvaluator::run_candidate_batch();
    EXPECT_EQ(report["total_matches"], 16);
    // Asserted before the digests, so that a digest that differs while this holds points to
    // changed results and not to unsteady ones.
    EXPECT_TRUE(report["determinism_complete"].get<bool>());
    EXPECT_EQ(report["records_digest"], "a4cdedc22270e8df15c65043f77980526f123801e2f3433d8af494bb4fbf9c30");
    EXPECT_EQ(report["candidate_content_digest"], "68132f65be748fdbb3a230d7bb705f7e76f9ee638df8dde973a2ba8f2eefe323");
}

}  // namespace
}  // namespace qv
