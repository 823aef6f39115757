/*
 * Checks which units survive when a snapshot holds more than the draw budget allows, and in what
 * order they come out. The helpers build small JSON snapshots, a Pass runs one through the
 * selection with its own view, and the tests compare the resulting ids and report counters with
 * values worked out by hand or by the whole-record comparator. The expected order is selected
 * units first, then one unit for each launch faction not yet covered, then the best of the rest.
 * When everything fits, or performance mode is off, the snapshot order stands.
 */
#include "presentation/isometric/budgeted_unit_selection.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/dict.hpp"
#include "sim/match_runner.hpp"
#include "sim/snapshot.hpp"
#include "tests/sim/all_bots.hpp"

namespace qv {
namespace {

// The flags are performance mode, the Android unit budget and stress mode, in that order. At
// pressure tiers 0, 1 and 2 ANDROID allows 16, 10 and 6 units and PERFORMANCE 24, 12 and 6.
constexpr IsometricModes ANDROID{true, true, false};
constexpr IsometricModes PERFORMANCE{true, false, false};
// Faction slots are handed out in this order, so a test can read the result by position: with
// nothing selected, ids[0] is the human and ids[4] the devil.
constexpr std::array<const char*, 5> FACTIONS = {"human", "dwarf", "elf", "orc", "devil"};

// A live, idle unit: hp is above zero and no target or cooldown is set, so it ranks by owner and
// distance until a test adds a combat or super key.
Json unit(std::int64_t id, std::int64_t owner, const std::string& race, double x, double y) {
    return {{"id", id}, {"owner_id", owner}, {"team_id", owner}, {"race_id", race}, {"x", x}, {"y", y},
            {"hp", 40}, {"max_hp", 40}};
}

Json snapshot_of(Json units) {
    return {{"units", std::move(units)}, {"bases", Json::array()}, {"barricades", Json::array()},
            {"players", Json::array()}};
}

// Keeps the order of the budgeted list, because the tests check order as well as membership.
std::vector<std::int64_t> taken_ids(const Json& budgeted) {
    std::vector<std::int64_t> ids;
    for (const Json& u : budgeted["units"]) ids.push_back(u["id"].get<std::int64_t>());
    return ids;
}

// The view points at this object's own selected list, so a Pass must be built in place: the view
// of a copy would still point at the first object's list. The pointer also lets a test fill the
// list after construction, provided it does so before run.
struct Pass {
    BudgetedUnitSelection selection;
    IsometricBudgetView view;
    std::vector<std::uint32_t> selected;

    explicit Pass(const IsometricModes& modes, int tier = 0) {
        view.modes = modes;
        view.pressure_tier = tier;
        view.human_player_id = 0;
        view.camera_focus_mu = {0.0f, 0.0f};
        view.selected_unit_ids = &selected;
    }
    const Json& run(const Json& snapshot) { return selection.budget_snapshot(snapshot, view); }
    // Uses at, so a key missing from the report throws and fails the test instead of reading as 0.
    std::int64_t report(const char* key) const { return selection.report_payload().at(key).get<std::int64_t>(); }
};

// Forty enemy units, eight of each launch faction, spread round the focus;
// every third one in combat.
Json forty_units() {
    // Owners run from 1 to 5 while the view's human player is 0, so none of these is the player's
    // own unit. Unit i has id i and sits at index i, which lets the tests index the array by id.
    // The modulo steps scatter the positions: unit 12 gets x = 300 * 6 - 1800 = 0 and y = 250 * 5
    // - 1200 = 50.
    Json units = Json::array();
    for (int i = 0; i < 40; ++i) {
        Json u = unit(i, 1 + i % 5, FACTIONS[static_cast<std::size_t>(i % 5)], 300.0 * ((i * 7) % 13) - 1800.0,
                      250.0 * ((i * 5) % 11) - 1200.0);
        if (i % 3 == 0) u["target_unit_id"] = 1;
        units.push_back(u);
    }
    return units;
}

// The best record of `units` by the whole-record budget order among those `keep` accepts.
template <typename Keep>
std::int64_t best_by_records(const Json& units, const IsometricBudgetView& view, Keep keep) {
    // A plain linear scan with the public comparator gives the expected winner, so the tests using
    // it check that the selection agrees with that comparator; the ranking rules themselves are
    // pinned by the class and distance test below. If keep accepts nothing the result is -1, which
    // matches no id from forty_units.
    const Json* best = nullptr;
    for (const Json& u : units) {
        if (!keep(u)) continue;
        if (best == nullptr || BudgetedUnitSelection::unit_budget_sort_before(u, *best, view)) best = &u;
    }
    return best != nullptr ? (*best)["id"].get<std::int64_t>() : -1;
}

// Later units lie nearer the focus (x falls from 5000 to 4100) and the owners cycle through 0, 1
// and 2, so any ranking would visibly reorder the list. Ten units fit a budget of 16, and the
// order must stay as given.
TEST(BudgetedUnitSelection, UnitsWithinTheBudgetAreAllTakenInSnapshotOrder) {
    Pass pass(ANDROID);  // budget 16
    Json units = Json::array();
    for (int i = 0; i < 10; ++i) units.push_back(unit(90 - i * 7, i % 3, "elf", 5000.0 - i * 100.0, 0.0));
    // The snapshot is a temporary that is gone after this statement. Reading the result later
    // relies on performance mode returning a reference to the selection's own storage and not to
    // its argument.
    const Json& budgeted = pass.run(snapshot_of(units));
    std::vector<std::int64_t> expected;
    for (const Json& u : units) expected.push_back(u["id"].get<std::int64_t>());
    EXPECT_EQ(taken_ids(budgeted), expected);
    EXPECT_EQ(budgeted.size(), BudgetedUnitSelection::BUDGETED_SNAPSHOT_KEY_COUNT);
    EXPECT_EQ(pass.report("_mobile_isometric_budget_hidden_unit_count"), 0);
    // The report gives the smaller of allowance and live units: 10 here, not 16.
    EXPECT_EQ(pass.report("_mobile_isometric_unit_draw_budget"), 10);
    EXPECT_EQ(pass.selection.report_payload().size(), 26u);
    EXPECT_EQ(pass.selection.faction_rescan_elision_count(), 0);
}

TEST(BudgetedUnitSelection, OverTheBudgetEveryLaunchFactionGetsItsBestUnitFirst) {
    Pass pass(PERFORMANCE, 2);  // budget 6
    const Json units = forty_units();
    const std::vector<std::int64_t> ids = taken_ids(pass.run(snapshot_of(units)));
    ASSERT_EQ(ids.size(), 6u);
    for (std::size_t f = 0; f < FACTIONS.size(); ++f) {
        const std::string race = FACTIONS[f];
        EXPECT_EQ(ids[f], best_by_records(units, pass.view, [&](const Json& u) { return u["race_id"] == race; }))
            << race;
    }
    // Five faction slots leave one of the six. It goes to the best remaining unit of any race, so
    // the search skips the five ids already taken.
    EXPECT_EQ(ids[5], best_by_records(units, pass.view, [&](const Json& u) {
                  return std::find(ids.begin(), ids.begin() + 5, u["id"].get<std::int64_t>()) == ids.begin() + 5;
              }));
    EXPECT_EQ(pass.report("_mobile_isometric_budgeted_faction_count"), 5);
    EXPECT_EQ(pass.report("_mobile_isometric_budget_hidden_unit_count"), 34);
    // 200 is 40 units times 5 factions, and the 40 below is one per unit. These counters pin how
    // much work the pass does, not just its result.
    EXPECT_EQ(pass.selection.faction_rescan_elision_count(), 200);
    EXPECT_EQ(pass.selection.empty_selection_priority_elision_count(), 40);
    EXPECT_EQ(pass.selection.faction_candidate_count(), 5);
    EXPECT_EQ(pass.selection.score_cache_count(), 40);
    EXPECT_EQ(pass.selection.score_table_reuse_count(), 6);
    EXPECT_EQ(pass.selection.unit_scan_count(), 40);
}

TEST(BudgetedUnitSelection, SelectedUnitsComeFirstNearestFirstThenMissingFactions) {
    Pass pass(PERFORMANCE, 2);
    const Json units = forty_units();
    // Unit 12 is in combat (12 % 3 == 0) and lies at squared distance 2500; unit 7 lies at 1.93e6
    // and unit 22 at 3.69e6. The expected order is therefore 12, 7, 22, unlike the order of the
    // selection list.
    pass.selected = {7, 22, 12};  // three elves (race by id % 5)
    const std::vector<std::int64_t> ids = taken_ids(pass.run(snapshot_of(units)));
    ASSERT_EQ(ids.size(), 6u);
    std::vector<std::int64_t> selected_by_distance = {7, 22, 12};
    std::sort(selected_by_distance.begin(), selected_by_distance.end(), [&](std::int64_t a, std::int64_t b) {
        return BudgetedUnitSelection::unit_budget_sort_before(units[static_cast<std::size_t>(a)],
                                                              units[static_cast<std::size_t>(b)], pass.view);
    });
    EXPECT_EQ(std::vector<std::int64_t>(ids.begin(), ids.begin() + 3), selected_by_distance);
    // Then human, dwarf and orc (the elves are covered); the budget is full before the devil.
    for (std::size_t k = 0; k < 3; ++k) {
        const std::string race = std::vector<std::string>{"human", "dwarf", "orc"}[k];
        EXPECT_EQ(units[static_cast<std::size_t>(ids[3 + k])]["race_id"], race);
    }
    // The shortcut counted once per unit when nothing was selected must not be taken once there is
    // a selection.
    EXPECT_EQ(pass.selection.empty_selection_priority_elision_count(), 0);
}

TEST(BudgetedUnitSelection, MoreSelectedUnitsThanTheBudgetFillItWithSelectedOnly) {
    Pass pass(PERFORMANCE, 2);
    const Json units = forty_units();
    // Eight selected units compete for six slots, so none is left for the four uncovered factions.
    pass.selected = {0, 5, 10, 15, 20, 25, 30, 35};  // eight humans
    const std::vector<std::int64_t> ids = taken_ids(pass.run(snapshot_of(units)));
    ASSERT_EQ(ids.size(), 6u);
    for (std::int64_t id : ids) EXPECT_EQ(id % 5, 0) << id;
    EXPECT_EQ(pass.report("_mobile_isometric_budgeted_faction_count"), 1);
    for (std::size_t k = 1; k < ids.size(); ++k) {
        // Asks that no unit ranks before its predecessor, which checks the order of the selected
        // units among themselves.
        EXPECT_FALSE(BudgetedUnitSelection::unit_budget_sort_before(units[static_cast<std::size_t>(ids[k])],
                                                                    units[static_cast<std::size_t>(ids[k - 1])],
                                                                    pass.view));
    }
}

TEST(BudgetedUnitSelection, OrderFollowsClassThenDistanceWithTiesBrokenById) {
    struct Row {
        const char* name;
        Json units;
        std::vector<std::int64_t> first;
    };
    // The six far units push the total to eight, over the budget of six. Without them the list
    // would fit and come out in snapshot order, 9 before 3, with no ranking done.
    Json near_equal = Json::array();
    near_equal.push_back(unit(9, 1, "orc", 1000.0, 0.0));               // distance^2 1e6
    near_equal.push_back(unit(3, 1, "orc", 1000.00025, 0.0));           // 1e6 + 0.5: within the tolerance
    for (int i = 0; i < 6; ++i) near_equal.push_back(unit(40 + i, 1, "orc", 9000.0 + i, 0.0));
    // Unit 20 is about 84,853 from the focus and still beats unit 21 beside it, because ownership
    // outweighs both combat and distance. All units share one race, so the faction slot goes to
    // the same unit that leads the ranking.
    Json classes = Json::array();
    classes.push_back(unit(21, 2, "orc", 1.0, 1.0));
    classes.back()["attack_cooldown"] = 3;                             // enemy in combat at the focus
    classes.push_back(unit(20, 0, "orc", 60000.0, 60000.0));           // own unit far away
    for (int i = 0; i < 6; ++i) classes.push_back(unit(50 + i, 2, "orc", 10.0 + i, 0.0));
    classes.push_back(unit(60, 2, "orc", 5.0, 5.0));
    classes.back()["is_super"] = true;                                 // a super unit beats idle ones
    const Row rows[] = {
        {"near-equal distances", near_equal, {3, 9}},
        {"own army before combat before super", classes, {20, 21, 60}},
    };
    for (const Row& row : rows) {
        Pass pass(PERFORMANCE, 2);
        const std::vector<std::int64_t> ids = taken_ids(pass.run(snapshot_of(row.units)));
        // Must stop the test on failure: the range built below would otherwise run past the end of
        // ids.
        ASSERT_GE(ids.size(), row.first.size()) << row.name;
        EXPECT_EQ(std::vector<std::int64_t>(ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(row.first.size())),
                  row.first)
            << row.name;
    }
    // The tolerance is narrow: at 1e6 a gap of 0.5 counts as equal, as in the first row above,
    // while a gap of 2 does not.
    EXPECT_TRUE(BudgetedUnitSelection::distances_approximately_equal(0.0, 0.0001));
    EXPECT_FALSE(BudgetedUnitSelection::distances_approximately_equal(1e6, 1e6 + 2.0));
}

// A faction's slot is tied to its best unit. The dwarf with id -4 is the player's own and so leads
// its race, but it cannot be taken, and the slot is not passed on to the other dwarf, 21. The elf
// moves up to second place, and the free places are filled from the remaining units.
TEST(BudgetedUnitSelection, AFactionWhoseBestUnitHasNoUsableIdGetsNoSlot) {
    Pass pass(PERFORMANCE, 2);
    Json units = Json::array();
    for (std::size_t f = 0; f < FACTIONS.size(); ++f) {
        const auto i = static_cast<std::int64_t>(f);
        units.push_back(unit(10 + i, 1, FACTIONS[f], 100.0 * static_cast<double>(i + 1), 0.0));
        units.push_back(unit(20 + i, 1, FACTIONS[f], 50000.0, 0.0));
    }
    units[2]["id"] = -4;  // the nearest dwarf
    units[2]["owner_id"] = 0;
    const std::vector<std::int64_t> ids = taken_ids(pass.run(snapshot_of(units)));
    ASSERT_EQ(ids.size(), 6u);
    const std::vector<std::int64_t> slots = {10, 12, 13, 14};  // human, elf, orc, devil
    EXPECT_EQ(std::vector<std::int64_t>(ids.begin(), ids.begin() + 4), slots);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), -4), 0);
    // The live count still includes the unit with the negative id: two units for each of five
    // races.
    EXPECT_EQ(pass.report("_mobile_isometric_full_unit_count"), 10);
}

// Five records are scanned. The first, the one without an id and the repeated id are live, giving
// a full count of 3; the dead unit and the string are not counted. One is drawn, so 3 - 1 = 2 are
// hidden.
TEST(BudgetedUnitSelection, BadRecordsAreLeftOutButCountAsHidden) {
    Pass pass(ANDROID);  // budget 16
    Json units = Json::array();
    units.push_back(unit(1, 0, "elf", 0.0, 0.0));
    Json no_id = unit(2, 0, "elf", 0.0, 0.0);
    no_id.erase("id");
    units.push_back(no_id);
    Json dead = unit(3, 0, "elf", 0.0, 0.0);
    dead["hp"] = 0;
    units.push_back(dead);
    units.push_back("not a record");
    units.push_back(unit(1, 0, "elf", 5.0, 0.0));  // the same id twice
    const Json& budgeted = pass.run(snapshot_of(units));
    EXPECT_EQ(taken_ids(budgeted), std::vector<std::int64_t>{1});
    EXPECT_EQ(pass.report("_mobile_isometric_full_unit_count"), 3);
    EXPECT_EQ(pass.report("_mobile_isometric_budget_hidden_unit_count"), 2);
    EXPECT_EQ(pass.selection.unit_scan_count(), 5);

    // Every unit dead, or no unit list at all: nothing drawn, structures kept as empty lists.
    for (const Json& snapshot : {snapshot_of(Json::array({dead, dead})), Json({{"units", "broken"}})}) {
        // The same Pass is reused, so these zeros also show that the counts of the previous run do
        // not linger. The second snapshot has no bases key, yet the result must supply an empty
        // list.
        const Json& empty = pass.run(snapshot);
        EXPECT_TRUE(empty["units"].empty());
        EXPECT_EQ(empty["bases"], Json::array());
        EXPECT_EQ(pass.report("_mobile_isometric_unit_draw_budget"), 0);
        EXPECT_EQ(pass.report("_mobile_isometric_full_unit_count"), 0);
    }
}

TEST(BudgetedUnitSelection, OutsidePerformanceModeTheSnapshotPassesUnchanged) {
    Pass pass({false, false, false});
    const Json snapshot = snapshot_of(forty_units());
    // Comparing addresses proves that no copy is made, so the caller's snapshot has to outlive the
    // returned reference.
    EXPECT_EQ(&pass.run(snapshot), &snapshot);
    EXPECT_TRUE(pass.selection.report_payload().empty());
}

// A 12-player bot match from the real simulation: the full and the compact
// payload forms budget to the same units, within the budget, every race kept.
TEST(BudgetedUnitSelection, FullAndCompactSnapshotsOfABotMatchBudgetAlike) {
    MatchRunner runner = MatchRunner::create(test::all_bots(MatchConfig::create(12, 31337, MatchConfig::DIFFICULTY_HARD)));
    runner.run(1500);
    const MatchState& state = runner.shared_match()->state;
    const Json full = MatchSnapshot::from_state(state, false);
    const Json compact = MatchSnapshot::from_state(state, true);
    std::int64_t alive = 0;
    for (const Json& u : Dict::get_array(full, "units")) alive += Dict::get_int(u, "hp", 0) > 0 ? 1 : 0;
    // Guards the test's meaning: with 25 or more live units the budget of 10 is sure to force a
    // choice.
    ASSERT_GT(alive, 24);

    // Separate selections keep the cached scores of one payload form from influencing the other.
    Pass full_pass(ANDROID, 1);
    Pass compact_pass(ANDROID, 1);
    const std::vector<std::int64_t> from_full = taken_ids(full_pass.run(full));
    const std::vector<std::int64_t> from_compact = taken_ids(compact_pass.run(compact));
    EXPECT_EQ(from_full.size(), 10u);
    EXPECT_EQ(from_full, from_compact);
    EXPECT_EQ(full_pass.report("_mobile_isometric_full_unit_count"), alive);
    // Ten slots have room for all five launch factions, so the count falls below five only if the
    // match itself has fewer races alive.
    EXPECT_EQ(full_pass.report("_mobile_isometric_budgeted_faction_count"),
              std::min<std::int64_t>(5, full_pass.report("_mobile_isometric_full_unit_faction_count")));
    // The same pass again, cold, gives the same budgeted snapshot.
    Pass cold(ANDROID, 1);
    EXPECT_EQ(cold.run(full), full_pass.selection.budgeted_snapshot());
}

}  // namespace
}  // namespace qv
