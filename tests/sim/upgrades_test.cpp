/*
 * Pins the prices, row lookups, grouping and table validation of the upgrade catalog to literal
 * expected values. Prices are checked through a Json form and a struct form against the same
 * numbers, and lookups are checked both by id and by index. Validation runs once on the built-in
 * table and then on small hand-made tables, each compared with an exact, ordered list of error
 * strings. The tests share no state, so they can run in any order.
 */
#include "sim/upgrades.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv {
namespace {

// The tier passed in is the one already held, so tier 0 gives the price of the first step. It is
// bounded to the range from 0 to the maximum tier minus 1: wings has 5 tiers, so tier 7 is priced
// as tier 4, at 525 lumber.
TEST(UpgradeCatalogCost, PricesTheNextTierWithTheTierBounded) {
    struct Case {
        std::string_view id;
        std::int64_t tier;
        std::int64_t gold;
        std::int64_t lumber;
    };
    const std::array<Case, 18> cases = {{
        {"weapon", 0, 0, 15},
        {"weapon", 9, 0, 150},
        {"weapon", 10, 0, 150},  // at the maximum: priced as the last tier
        {"weapon", 99, 0, 150},
        {"weapon", -3, 0, 15},  // negative: priced as the first
        {"helm", 1, 0, 30},
        {"armor", 3, 25, 0},
        {"shield", 9, 0, 700},
        {"shield", 0, 0, 25},
        {"wings", 4, 0, 525},
        {"wings", 7, 0, 525},
        {"pulverize", 2, 280, 0},
        {"spawn_rate", 4, 505, 0},
        {"food_cap", 9, 430, 0},
        {"wall_fortify", 0, 60, 5},
        {"tower_guard", 4, 400, 30},
        {"weapon_ranged", 39, 0, 600},  // retired rows price with their own tiers
        {"arrows", 3, 0, 800},
    }};
    for (const Case& c : cases) {
        // Both forms are held to the same case row, so the Json price and the struct price cannot
        // drift apart unnoticed.
        const Json cost = UpgradeCatalog::cost(c.id, c.tier);
        EXPECT_EQ(cost, (Json{{"gold", c.gold}, {"lumber", c.lumber}})) << c.id << " tier " << c.tier;
        EXPECT_EQ(UpgradeCatalog::cost_of(c.id, c.tier), (UpgradeCost{c.gold, c.lumber})) << c.id;
    }
}

TEST(UpgradeCatalogCost, TotalsToMaximumTier) {
    // Golden: the full price of every purchasable upgrade; any change alters
    // every stored match's economy and must be deliberate.
    struct Total {
        std::string_view id;
        std::int64_t gold;
        std::int64_t lumber;
    };
    // Weapon goes from 15 to 150 lumber over ten tiers; with even steps that makes 10 * (15 + 150)
    // / 2 = 825.
    const std::array<Total, 15> totals = {{
        {"weapon", 0, 825},   {"helm", 0, 1000},     {"armor", 325, 0},    {"shield", 0, 3025},
        {"wings", 0, 1375},   {"crit", 900, 0},      {"poison", 1000, 0},  {"evasion", 950, 0},
        {"stun", 1000, 0},    {"pulverize", 1400, 0}, {"reflect", 1050, 0}, {"spawn_rate", 1515, 0},
        {"food_cap", 1975, 0}, {"wall_fortify", 900, 75}, {"tower_guard", 1200, 90},
    }};
    for (const Total& t : totals) {
        UpgradeCost sum;
        // The bound is exclusive because cost_of at the maximum tier repeats the last price: one
        // more step would add another 150 to weapon and give 975. An unknown id has maximum tier
        // 0, so its loop would not run and the zero sum would miss the golden.
        for (std::int64_t tier = 0; tier < UpgradeCatalog::max_tier(t.id); ++tier) {
            const UpgradeCost step = UpgradeCatalog::cost_of(t.id, tier);
            sum.gold += step.gold;
            sum.lumber += step.lumber;
        }
        EXPECT_EQ(sum, (UpgradeCost{t.gold, t.lumber})) << t.id;
    }
}

TEST(UpgradeCatalogQueries, RowsNamesAndTiers) {
    struct Case {
        std::string_view id;
        bool exists;
        bool purchasable;
        std::string_view display;
        std::int64_t max_tier;
    };
    // Retired rows still exist, with a name and tiers, but cannot be bought. Ids must match
    // exactly: a capital letter or a trailing space makes an id unknown, which reads as an empty
    // name and maximum tier 0.
    const std::array<Case, 12> cases = {{
        {"weapon", true, true, "Blade Drill", 10},
        {"armor", true, true, "Conditioning", 10},
        {"wings", true, true, "Mobility Rig", 5},
        {"food_cap", true, true, "Quarters", 10},
        {"tower_guard", true, true, "Tower Sentries", 5},
        {"weapon_ranged", true, false, "Ranged Drill (Legacy)", 40},
        {"bow", true, false, "Range Rig (Legacy)", 25},
        {"arrows", true, false, "Ammunition (Legacy)", 4},
        {"shield_ranged", true, false, "Ranged Guard Plating (Legacy)", 20},
        {"", false, false, "", 0},
        {"Weapon", false, false, "", 0},
        {"weapon ", false, false, "", 0},
    }};
    for (const Case& c : cases) {
        // The quotes in the label make the empty id and the trailing space visible when a check
        // fails.
        EXPECT_EQ(UpgradeCatalog::exists(c.id), c.exists) << "'" << c.id << "'";
        EXPECT_EQ(UpgradeCatalog::is_purchasable(c.id), c.purchasable) << "'" << c.id << "'";
        EXPECT_EQ(UpgradeCatalog::display_name(c.id), c.display) << "'" << c.id << "'";
        EXPECT_EQ(UpgradeCatalog::max_tier(c.id), c.max_tier) << "'" << c.id << "'";
    }
    // An unknown id never reaches a row: no price.
    EXPECT_EQ(UpgradeCatalog::cost("nonsense", 3), (Json{{"gold", 0}, {"lumber", 0}}));
}

TEST(UpgradeCatalogQueries, IdsGroupsAndIndices) {
    // The order matters as well as the membership: the index loop below expects each position in
    // this list to be the catalog index, from weapon at 0 to tower_guard at 14.
    const std::vector<std::string> canonical = {"weapon",  "helm",      "armor",   "shield",     "wings",
                                                "crit",    "poison",    "evasion", "stun",       "pulverize",
                                                "reflect", "spawn_rate", "food_cap", "wall_fortify", "tower_guard"};
    EXPECT_EQ(UpgradeCatalog::id_list(), canonical);

    // A fatal assertion, because the next lines index GROUPS up to 2 and must not run on a shorter
    // array.
    ASSERT_EQ(UpgradeCatalog::GROUPS.size(), 3U);
    EXPECT_EQ(UpgradeCatalog::GROUPS[0].id, "equipment");
    EXPECT_EQ(UpgradeCatalog::GROUPS[1].id, "passives");
    EXPECT_EQ(UpgradeCatalog::GROUPS[2].id, "economy");
    // Groups concatenated in order give IDS: the shop and the bot see one order.
    std::vector<std::string> concatenated;
    for (const UpgradeGroup& group : UpgradeCatalog::GROUPS) {
        for (const std::string& id : UpgradeCatalog::group_members(group.id)) {
            concatenated.push_back(id);
            EXPECT_EQ(UpgradeCatalog::group_of(id), group.id);
        }
    }
    EXPECT_EQ(concatenated, canonical);
    EXPECT_TRUE(UpgradeCatalog::group_members("legacy").empty());
    // The bow row exists but is retired, and a retired row like this one reports an empty group
    // id.
    EXPECT_EQ(UpgradeCatalog::group_of("bow"), "");

    for (std::size_t i = 0; i < canonical.size(); ++i) {
        EXPECT_EQ(UpgradeCatalog::index_of(canonical[i]), static_cast<int>(i));
        EXPECT_TRUE(UpgradeCatalog::is_purchasable_index(static_cast<int>(i)));
    }
    // A failed lookup by id gives -1, and the index functions checked below accept that value:
    // they answer with null, false or 0.
    EXPECT_EQ(UpgradeCatalog::index_of("nope"), -1);
    EXPECT_EQ(UpgradeCatalog::row("nope"), nullptr);
    EXPECT_EQ(UpgradeCatalog::row_at(-1), nullptr);
    // ROW_COUNT is one past the last row, so it is the first index too large.
    EXPECT_EQ(UpgradeCatalog::row_at(static_cast<int>(UpgradeCatalog::ROW_COUNT)), nullptr);
    EXPECT_FALSE(UpgradeCatalog::is_purchasable_index(UpgradeCatalog::index_of("bow")));
    EXPECT_FALSE(UpgradeCatalog::is_purchasable_index(-1));
    EXPECT_EQ(UpgradeCatalog::max_tier_at(-1), 0);
    EXPECT_EQ(UpgradeCatalog::cost_at(99, 0), UpgradeCost{});
    EXPECT_EQ(UpgradeCatalog::cost_at(UpgradeCatalog::TOWER_GUARD, 4), (UpgradeCost{400, 30}));
}

// Ties the balance data to the catalog: retiring or renaming an upgrade that is still in the
// rotation fails here.
TEST(UpgradeCatalogQueries, HeroRotationNamesPurchasableUpgrades) {
    for (const std::string_view id : Balance::HERO_FREE_UPGRADE_ROTATION) {
        EXPECT_TRUE(UpgradeCatalog::is_purchasable(id)) << id;
    }
}

TEST(UpgradeCatalogValidate, ShippedTableIsSound) { EXPECT_TRUE(UpgradeCatalog::validate().empty()); }

// Each case departs from the sound alpha and beta table in one respect, so its list shows what
// that change alone triggers. Swapping the two rows gives two errors, one for each position that
// disagrees with ids. The lists are compared as vectors, so the order of the errors counts too.
TEST(UpgradeCatalogValidate, BrokenTablesReportTheirErrors) {
    // Two prices against the three tiers of beta: tier 2 is left without one.
    static constexpr std::array<std::int64_t, 2> short_list = {5, 6};
    static constexpr std::array<std::string_view, 2> ids = {"alpha", "beta"};
    static constexpr std::array<std::string_view, 2> group_ab = {"alpha", "beta"};
    static constexpr std::array<UpgradeGroup, 1> groups = {{{"g", group_ab}}};
    const auto linear = UpgradePriceScheme::of_linear(10, 5);
    const auto nothing = UpgradePriceScheme::none();
    // The last field marks a row as retired. It must be false for rows named in ids and true for
    // the rows after them, which is why the extra Gamma and second beta rows set it: they then
    // raise just the error under test.
    const UpgradeRow alpha{"alpha", "Alpha", 3, linear, nothing, false};
    const UpgradeRow beta{"beta", "Beta", 3, nothing, linear, false};

    struct Case {
        const char* name;
        std::vector<UpgradeRow> rows;
        std::vector<std::string> errors;
    };
    const std::vector<Case> cases = {
        {"sound", {alpha, beta}, {}},
        {"bad id", {alpha, beta, {"Gamma", "G", 1, nothing, nothing, true}}, {"upgrade_id_invalid:Gamma"}},
        {"duplicate", {alpha, beta, {"beta", "B", 1, nothing, nothing, true}}, {"upgrade_id_duplicate:beta"}},
        {"no display", {alpha, {"beta", "", 3, nothing, linear, false}}, {"upgrade_display_required:beta"}},
        {"zero max tier", {alpha, {"beta", "Beta", 0, nothing, linear, false}}, {"upgrade_max_tier_invalid:beta"}},
        {"order", {beta, alpha},
         {"upgrade_ids_order_mismatch:beta", "upgrade_ids_order_mismatch:alpha"}},
        {"purchasable marked retired", {alpha, {"beta", "Beta", 3, nothing, linear, true}},
         {"upgrade_retired_flag_invalid:beta"}},
        {"retired not marked", {alpha, beta, {"old", "Old", 2, nothing, nothing, false}},
         {"upgrade_retired_flag_invalid:old"}},
        {"price list shorter than tiers",
         {alpha, {"beta", "Beta", 3, nothing, UpgradePriceScheme::of_list(short_list), false}},
         {"upgrade_price_list_short:beta:lumber"}},
        {"negative price", {{"alpha", "Alpha", 3, UpgradePriceScheme::of_linear(10, -6), nothing, false}, beta},
         {"upgrade_price_negative:alpha:gold"}},
        {"missing rows", {alpha}, {"upgrade_rows_missing"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UpgradeCatalog::validate_table(c.rows, ids, groups), c.errors) << c.name;
    }

    // The group names a member that is not in ids and leaves beta in no group, so two errors are
    // expected, the bad member first.
    static constexpr std::array<std::string_view, 2> group_a_stray = {"alpha", "stray"};
    static constexpr std::array<UpgradeGroup, 1> bad_groups = {{{"g", group_a_stray}}};
    const std::vector<UpgradeRow> rows = {alpha, beta};
    EXPECT_EQ(UpgradeCatalog::validate_table(rows, ids, bad_groups),
              (std::vector<std::string>{"upgrade_group_member_invalid:g:stray", "upgrade_group_membership_invalid:beta"}));
}

}  // namespace
}  // namespace qv
