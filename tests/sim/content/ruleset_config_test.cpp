/*
 * Pins the built-in rulesets by comparing the records the catalog hands out with literal tables
 * and with the shared balance constants. The tests look a ruleset up by id, then read its fields,
 * send it through its dict form, or break a copy and read the error codes that come back. The
 * literals catch a changed constant that would otherwise carry through to the rulesets unnoticed,
 * while the checks against constants hold the ratios between them. No test changes a catalog
 * record, so their order does not matter.
 */
#include "sim/content/ruleset_config.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/balance.hpp"
#include "sim/content/content_catalog.hpp"

namespace qv {
namespace {

// The economy of each built-in ruleset. Every value is read when a match is
// created or seeded, so changing one changes stored matches: keep deliberate.
struct RulesetRow {
    std::string_view id;
    std::string_view display_name;
    // Rows fill these columns by position and all eight share one type, so two swapped neighbours
    // still compile. The first row's 50, 50, 4, 5, 5, 4200, 36000, 180 reads as 50 gold, 50
    // lumber, 4 peons, 5 and 5 income, 4200 garage hit points, 36000 ticks and a soft cap of 180.
    std::int64_t gold, lumber, peons, income_gold, income_lumber, garage_hp, max_ticks, soft_cap;
    Json bot_profiles;
    Json lobby_options;
};

TEST(RulesetConfig, ThreeBuiltInRulesetsInOrder) {
    const std::vector<RulesetRow> rows = {
        {"fast_mobile", "Fast Mobile", 50, 50, 4, 5, 5, 4200, 36000, 180,
         Json{{"easy", "slow_spender"}, {"normal", "balanced"}, {"hard", "pressure"}},
         Json{{"bot_backfill", true}, {"allowed_player_counts", {4, 8}}}},
        {"classic_marathon", "Classic Marathon", 50, 50, 6, 5, 5, 8400, 72000, 260,
         Json{{"easy", "greedy"}, {"normal", "balanced"}, {"hard", "snowball"}},
         Json{{"bot_backfill", true}, {"allowed_player_counts", {4, 8, 12, 16}}}},
        {"large_beta", "Large Map Beta", 100, 52, 4, 5, 5, 4200, 72000, 320,
         Json{{"easy", "slow_spender"}, {"normal", "pressure"}, {"hard", "snowball"}},
         Json{{"bot_backfill", true}, {"allowed_player_counts", {8, 12, 16}}, {"performance_gate", true}}},
    };
    // Comparing the whole list catches an extra or reordered id, which the lookups by known id
    // below would miss.
    ASSERT_EQ(ContentCatalog::ruleset_ids(), (std::vector<std::string>{"fast_mobile", "classic_marathon", "large_beta"}));
    for (const RulesetRow& row : rows) {
        SCOPED_TRACE(std::string(row.id));
        const RulesetConfig* ruleset = ContentCatalog::get_ruleset(row.id);
        // The checks below dereference the pointer, so a failed lookup has to end the test here.
        ASSERT_NE(ruleset, nullptr);
        EXPECT_EQ(ruleset->id, row.id);
        EXPECT_EQ(ruleset->display_name, row.display_name);
        EXPECT_EQ(ruleset->mode_type, "offline_ffa");
        // Built-in rulesets use their own id as pacing profile, so renaming one means changing
        // both fields.
        EXPECT_EQ(ruleset->pacing_profile, row.id);
        EXPECT_EQ(ruleset->starting_gold, row.gold);
        EXPECT_EQ(ruleset->starting_lumber, row.lumber);
        EXPECT_EQ(ruleset->starting_peons, row.peons);
        EXPECT_EQ(ruleset->base_income_gold_per_sec, row.income_gold);
        EXPECT_EQ(ruleset->base_income_lumber_per_sec, row.income_lumber);
        EXPECT_EQ(ruleset->garage_hp, row.garage_hp);
        EXPECT_EQ(ruleset->max_ticks, row.max_ticks);
        EXPECT_EQ(ruleset->unit_budget_soft_cap, row.soft_cap);
        EXPECT_EQ(ruleset->bot_profiles, row.bot_profiles);
        // The Json values are compared whole: an added key fails as well as a wrong value, and the
        // player counts must keep their order.
        EXPECT_EQ(ruleset->lobby_options, row.lobby_options);
        EXPECT_FALSE(ruleset->ranked_allowed);
        EXPECT_TRUE(ruleset->validate().empty());
    }
}

TEST(RulesetConfig, ValuesFollowTheRuleConstants) {
    const RulesetConfig* marathon = ContentCatalog::get_ruleset(ContentCatalog::RULESET_CLASSIC_MARATHON);
    ASSERT_NE(marathon, nullptr);
    // Read with the literal table, 8400 = 2 * 4200 and 72000 = 2 * 36000, so a new garage or tick
    // constant must be matched in both tests.
    EXPECT_EQ(marathon->garage_hp, Balance::GARAGE_HP * 2);
    EXPECT_EQ(marathon->max_ticks, Balance::DEFAULT_MAX_TICKS * 2);
    EXPECT_EQ(marathon->starting_peons, Balance::CENTER_BASE_STARTING_PEONS);
    // A central arena garage starts with the ruleset's peons plus its slot bonus.
    const MapConfig* arena = ContentCatalog::get_map(ContentCatalog::MAP_KVX_ARENA_12);
    ASSERT_NE(arena, nullptr);
    const RulesetConfig* fast = ContentCatalog::get_ruleset(ContentCatalog::RULESET_FAST_MOBILE);
    const RulesetConfig* large = ContentCatalog::get_ruleset(ContentCatalog::RULESET_LARGE_BETA);
    // The totals split into ruleset peons and slot bonus: 4 + 2 = 6 at slot 5, 6 + 2 = 8 at slot
    // 6, and 4 + 0 = 4 at slot 0, which has no bonus.
    EXPECT_EQ(fast->starting_peons + arena->base_packages[5].starting_peon_bonus, 6);
    EXPECT_EQ(marathon->starting_peons + arena->base_packages[6].starting_peon_bonus, 8);
    EXPECT_EQ(large->starting_peons + arena->base_packages[0].starting_peon_bonus, 4);
}

TEST(RulesetConfig, DefaultsOfAFreshRecord) {
    const RulesetConfig fresh;
    EXPECT_EQ(fresh.mode_type, "offline_ffa");
    EXPECT_EQ(fresh.pacing_profile, "fast_mobile");
    EXPECT_EQ(fresh.starting_gold, Balance::STARTING_GOLD);
    EXPECT_EQ(fresh.starting_lumber, Balance::STARTING_LUMBER);
    EXPECT_EQ(fresh.starting_peons, Balance::STARTING_PEONS);
    EXPECT_EQ(fresh.garage_hp, Balance::GARAGE_HP);
    EXPECT_EQ(fresh.max_ticks, Balance::DEFAULT_MAX_TICKS);
    EXPECT_EQ(fresh.unit_budget_soft_cap, 180);
    // Both halves are needed: empty() also holds for a null Json value, so is_object() is what
    // tells an empty object from null.
    EXPECT_TRUE(fresh.bot_profiles.is_object() && fresh.bot_profiles.empty());
    EXPECT_FALSE(fresh.ranked_allowed);
    // A fresh record lacks only its names.
    EXPECT_EQ(fresh.validate(), (std::vector<std::string>{"ruleset_id_required", "ruleset_display_name_required"}));
}

TEST(RulesetConfig, DictRoundTripAndWrongTypes) {
    for (const std::string& id : ContentCatalog::ruleset_ids()) {
        const RulesetConfig* ruleset = ContentCatalog::get_ruleset(id);
        // Relies on the record's equality operator; a field that to_dict or from_dict drops shows
        // up here when a built-in value differs from the default.
        EXPECT_EQ(RulesetConfig::from_dict(ruleset->to_dict()), *ruleset) << id;
    }
    // Each value after the id has a type its field does not take. Reading must neither throw nor
    // carry the wrong value over.
    const Json bad = {{"id", "x"},
                      {"starting_gold", "lots"},
                      {"garage_hp", 8400.9},
                      {"bot_profiles", {1, 2}},
                      {"ranked_allowed", "yes"}};
    const RulesetConfig read = RulesetConfig::from_dict(bad);
    // Unreadable text leaves the default in place rather than turning into 0.
    EXPECT_EQ(read.starting_gold, Balance::STARTING_GOLD);
    // A fractional number is accepted and cut, not rounded: 8400.9 becomes 8400, not 8401.
    EXPECT_EQ(read.garage_hp, 8400);
    EXPECT_TRUE(read.bot_profiles.is_object());
    // The text "yes" does not count as true, so a mistyped flag cannot open ranked play.
    EXPECT_FALSE(read.ranked_allowed);
    // Input that is not a dict at all still yields a record with default values.
    EXPECT_EQ(RulesetConfig::from_dict(Json(3)).max_ticks, Balance::DEFAULT_MAX_TICKS);
}

TEST(RulesetConfig, ValidateReportsEachBrokenField) {
    struct Row {
        const char* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void (*breakage)(RulesetConfig&);
        std::vector<std::string> errors;
    };
    const std::vector<Row> rows = {
        {"empty mode", [](RulesetConfig& r) { r.mode_type.clear(); }, {"ruleset_mode_type_required"}},
        {"empty pacing", [](RulesetConfig& r) { r.pacing_profile.clear(); }, {"ruleset_pacing_profile_required"}},
        {"negative gold", [](RulesetConfig& r) { r.starting_gold = -1; }, {"ruleset_starting_gold_invalid"}},
        {"negative lumber", [](RulesetConfig& r) { r.starting_lumber = -1; }, {"ruleset_starting_lumber_invalid"}},
        {"negative peons", [](RulesetConfig& r) { r.starting_peons = -1; }, {"ruleset_starting_peons_invalid"}},
        {"negative gold income", [](RulesetConfig& r) { r.base_income_gold_per_sec = -5; },
         {"ruleset_income_gold_invalid"}},
        {"negative lumber income", [](RulesetConfig& r) { r.base_income_lumber_per_sec = -5; },
         {"ruleset_income_lumber_invalid"}},
        {"dead garage", [](RulesetConfig& r) { r.garage_hp = 0; }, {"ruleset_garage_hp_invalid"}},
        {"no ticks", [](RulesetConfig& r) { r.max_ticks = 0; }, {"ruleset_max_ticks_invalid"}},
        {"no budget", [](RulesetConfig& r) { r.unit_budget_soft_cap = 0; }, {"ruleset_unit_budget_invalid"}},
        {"zero resources are allowed",
         [](RulesetConfig& r) {
             // Marks the boundary for resources: -1 is an error and 0 is not. Garage hit points,
             // ticks and the unit budget are stricter, and 0 is already an error for them.
             r.starting_gold = 0;
             r.starting_lumber = 0;
             r.starting_peons = 0;
             r.base_income_gold_per_sec = 0;
             r.base_income_lumber_per_sec = 0;
         },
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Dereferencing copies the record, so a breakage stays inside its own row and the
        // catalog's ruleset remains valid for the next one.
        RulesetConfig ruleset = *ContentCatalog::get_ruleset("fast_mobile");
        row.breakage(ruleset);
        // The full list is compared, so one broken field must report its own code and nothing
        // else.
        EXPECT_EQ(ruleset.validate(), row.errors);
    }
}

}  // namespace
}  // namespace qv
