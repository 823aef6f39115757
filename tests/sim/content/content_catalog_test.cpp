/*
 * Fixes the contents and the lookup rules of ContentCatalog, the static registry of maps, races,
 * rulesets, effects, abilities and the mobile UI. Getters return a pointer to the registered
 * record or null, while list functions return copies that the caller may change. The default
 * functions turn a player count into races, teams and bot slots, and are tested with negative,
 * zero and huge counts. Later tests cover the prefixes put on validation errors and the ordered
 * Table container by itself, using a small record type.
 */
#include "sim/content/content_catalog.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace qv {
namespace {

using Strings = std::vector<std::string>;
using Slots = std::vector<std::int32_t>;

// These totals are repeated in other registry tests, so registering a new race, map or ruleset
// means updating the numbers there as well.
TEST(ContentCatalog, TableSizes) {
    EXPECT_EQ(ContentCatalog::map_ids().size(), 8u);
    EXPECT_EQ(ContentCatalog::registered_race_ids().size(), 9u);
    EXPECT_EQ(ContentCatalog::ruleset_ids().size(), 3u);
    EXPECT_EQ(ContentCatalog::effect_ids().size(), 23u);
    EXPECT_EQ(ContentCatalog::ability_ids().size(), 17u);
    EXPECT_EQ(ContentCatalog::mobile_ui_ids(), (Strings{"phone_compact_v1"}));
}

// Lookup is an exact match. Upper case, a trailing space or an empty id gives null, with no
// fallback to the default record, so a caller must check the pointer before using it.
TEST(ContentCatalog, GettersAnswerKnownIdsAndNullOtherwise) {
    const MapConfig* arena = ContentCatalog::get_map("kvx_arena_12");
    ASSERT_NE(arena, nullptr);
    EXPECT_EQ(arena->player_count, 12);
    // Compares addresses, not contents: the default id has to resolve to the very record
    // registered as kvx_arena_12.
    EXPECT_EQ(ContentCatalog::get_map(ContentCatalog::DEFAULT_MAP_ID), arena);
    EXPECT_EQ(ContentCatalog::get_map(""), nullptr);
    EXPECT_EQ(ContentCatalog::get_map("KVX_ARENA_12"), nullptr);
    EXPECT_EQ(ContentCatalog::get_map("kvx_arena_12 "), nullptr);
    EXPECT_EQ(ContentCatalog::get_ruleset("turbo"), nullptr);
    EXPECT_EQ(ContentCatalog::get_ruleset(""), nullptr);
    EXPECT_EQ(ContentCatalog::get_race("goblin"), nullptr);
    EXPECT_EQ(ContentCatalog::get_effect("no_such_effect"), nullptr);
    EXPECT_EQ(ContentCatalog::get_ability("no_such_ability"), nullptr);
    ASSERT_NE(ContentCatalog::get_mobile_ui(), nullptr);
    EXPECT_EQ(ContentCatalog::get_mobile_ui()->id, "phone_compact_v1");
    // The registered record itself is handed out, every time.
    EXPECT_EQ(ContentCatalog::get_ruleset("fast_mobile"), ContentCatalog::get_ruleset("fast_mobile"));
    EXPECT_EQ(ContentCatalog::get_ruleset(ContentCatalog::DEFAULT_RULESET_ID)->id, "fast_mobile");
}

TEST(ContentCatalog, EveryMapConstantNamesARegisteredMap) {
    // Listed in registration order, since the result is compared with map_ids() as a whole. A map
    // registered without a constant in this list therefore fails too, as does a reordering.
    const std::vector<std::string_view> ids = {
        ContentCatalog::MAP_DUEL_2, ContentCatalog::MAP_TRIANGLE_3, ContentCatalog::MAP_CROSS_4,
        ContentCatalog::MAP_STAR_5, ContentCatalog::MAP_HEX_6,      ContentCatalog::MAP_RING_8,
        ContentCatalog::MAP_WAR_16, ContentCatalog::MAP_KVX_ARENA_12};
    Strings expected;
    for (std::string_view id : ids) {
        expected.emplace_back(id);
        ASSERT_NE(ContentCatalog::get_map(id), nullptr) << id;
        EXPECT_EQ(ContentCatalog::get_map(id)->id, id);
    }
    EXPECT_EQ(ContentCatalog::map_ids(), expected);
}

TEST(ContentCatalog, NineRacesDormantOnesIncluded) {
    EXPECT_EQ(ContentCatalog::registered_race_ids(),
              (Strings{"human", "dwarf", "elf", "orc", "devil", "sunspire_covenant", "geargrin_cartel",
                       "roadside_freeblades", "storm_archive"}));
    const RaceConfig* storm = ContentCatalog::get_race("storm_archive");
    ASSERT_NE(storm, nullptr);
    EXPECT_EQ(storm->id, "storm_archive");
    // Dormant races stay reachable by id although the pools leave them out, so a successful
    // get_race does not mean that a race is on offer.
    for (std::string_view id : ContentCatalog::DORMANT_INTERNAL_RACE_IDS) {
        EXPECT_NE(ContentCatalog::get_race(id), nullptr) << id;
    }
}

TEST(ContentCatalog, RacePools) {
    EXPECT_EQ(ContentCatalog::ranked_race_ids(), (Strings{"human", "dwarf", "elf", "orc"}));
    EXPECT_EQ(ContentCatalog::locked_race_ids(), (Strings{"devil"}));
    // The playable pool is the ranked races followed by the locked one. That order matters beyond
    // display, because default assignments walk through it from the front.
    EXPECT_EQ(ContentCatalog::playable_race_ids(), (Strings{"human", "dwarf", "elf", "orc", "devil"}));
    EXPECT_EQ(ContentCatalog::race_ids(), ContentCatalog::playable_race_ids());
    EXPECT_EQ(ContentCatalog::LATER_RACE_IDS, ContentCatalog::PREMIUM_CANDIDATE_RACE_IDS);

    // No pool and no default ever yields a dormant race.
    Strings offered = ContentCatalog::race_ids();
    // Forty slots run through the pool of five eight times, so a dormant id anywhere in the cycle
    // would turn up.
    for (const std::string& id : ContentCatalog::default_race_assignments(40)) {
        offered.push_back(id);
    }
    for (std::string_view dormant : ContentCatalog::DORMANT_INTERNAL_RACE_IDS) {
        EXPECT_EQ(std::find(offered.begin(), offered.end(), dormant), offered.end()) << dormant;
    }
}

// Each list is edited and then requested again. If a function handed out shared storage, the
// second call would show storm_archive, the extra map or an emptied list.
TEST(ContentCatalog, ReturnedListsAreTheCallersCopies) {
    Strings playable = ContentCatalog::playable_race_ids();
    playable.push_back("storm_archive");
    playable[0] = "orc";
    EXPECT_EQ(ContentCatalog::playable_race_ids(), (Strings{"human", "dwarf", "elf", "orc", "devil"}));
    Strings maps = ContentCatalog::selectable_map_ids();
    maps.push_back("foundry_war_16");
    EXPECT_EQ(ContentCatalog::selectable_map_ids(), (Strings{"kvx_arena_12"}));
    Strings ids = ContentCatalog::map_ids();
    ids.clear();
    EXPECT_EQ(ContentCatalog::map_ids().size(), 8u);
}

// The count has no influence on the choice, even where another registered map is named for that
// number of players, such as 2 or 16.
TEST(ContentCatalog, MapForAnyPlayerCountIsTheArena) {
    for (const std::int64_t count : {-5LL, 0LL, 1LL, 2LL, 7LL, 12LL, 16LL, 1000000LL}) {
        EXPECT_EQ(ContentCatalog::map_id_for_player_count(count), "kvx_arena_12") << count;
    }
}

// Slot i receives entry i modulo 5 of the playable pool. With seven players, slot 5 wraps to human
// and slot 6 to dwarf. Zero and negative counts give an empty list.
TEST(ContentCatalog, DefaultRaceAssignmentsCycleThePlayablePool) {
    EXPECT_EQ(ContentCatalog::default_race_assignments(7),
              (Strings{"human", "dwarf", "elf", "orc", "devil", "human", "dwarf"}));
    EXPECT_EQ(ContentCatalog::default_race_assignments(12),
              (Strings{"human", "dwarf", "elf", "orc", "devil", "human", "dwarf", "elf", "orc", "devil", "human",
                       "dwarf"}));
    EXPECT_EQ(ContentCatalog::default_race_assignments(1), (Strings{"human"}));
    EXPECT_TRUE(ContentCatalog::default_race_assignments(0).empty());
    EXPECT_TRUE(ContentCatalog::default_race_assignments(-3).empty());
}

// The team number equals the slot number, so no two slots share a team.
TEST(ContentCatalog, DefaultTeamsAreFreeForAll) {
    EXPECT_EQ(ContentCatalog::default_team_assignments(4), (Slots{0, 1, 2, 3}));
    EXPECT_TRUE(ContentCatalog::default_team_assignments(0).empty());
    EXPECT_TRUE(ContentCatalog::default_team_assignments(-1).empty());
}

TEST(ContentCatalog, DefaultBotSlots) {
    struct Row {
        std::int64_t players;
        std::int64_t human;
        Slots bots;
    };
    // Bots take every slot except the human's: four players with the human in slot 2 leave 0, 1
    // and 3. A human index outside the range, such as 5 or -1 with three players, removes nothing,
    // so all three slots become bots. A single player in slot 0 leaves no bots.
    const std::vector<Row> rows = {
        {4, 0, {1, 2, 3}}, {4, 2, {0, 1, 3}}, {3, 5, {0, 1, 2}}, {3, -1, {0, 1, 2}},
        {1, 0, {}},        {0, 0, {}},        {-2, 0, {}},       {12, 11, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(ContentCatalog::default_bot_slots(row.players, row.human), row.bots)
            << row.players << " players, human " << row.human;
    }
    // Without a second argument the human sits in slot 0.
    EXPECT_EQ(ContentCatalog::default_bot_slots(3), (Slots{1, 2}));
}

TEST(ContentCatalog, HugeCountsAreBounded) {
    // An unchecked count from a stored document must not exhaust memory.
    const auto limit = static_cast<std::size_t>(ContentCatalog::MAX_DEFAULT_SLOTS);
    EXPECT_EQ(ContentCatalog::default_race_assignments(INT64_MAX).size(), limit);
    EXPECT_EQ(ContentCatalog::default_team_assignments(INT64_MAX).size(), limit);
    // One less than the limit because the human's slot 0 lies within the capped range and is still
    // taken out.
    EXPECT_EQ(ContentCatalog::default_bot_slots(INT64_MAX, 0).size(), limit - 1);
}

TEST(ContentCatalog, BuiltInContentValidates) { EXPECT_EQ(ContentCatalog::validate_all(), Strings{}); }

// The catalog-wide check names the table and the record before each error.
TEST(ContentCatalog, RecordErrorsCarryTableAndRecordId) {
    // The empty name and kind come in through create, and the stack limit is broken afterwards,
    // giving three faults in one record. Each error is table, record id and the validator's own
    // text joined by colons, so "effect_kind_required" becomes "effect:glow:effect_kind_required".
    EffectDefinition effect = EffectDefinition::create("glow", "", "", "self_units", "max_hp", 0);
    effect.max_stacks = 0;
    EXPECT_EQ(ContentCatalog::effect_errors(effect),
              (Strings{"effect:glow:effect_display_name_required", "effect:glow:effect_kind_required",
                       "effect:glow:effect_max_stacks_invalid"}));

    // One effect exists and one does not, so exactly one error is expected. The validator's text
    // already contains a colon, which gives the message four parts: anyone splitting it must not
    // assume three.
    const AbilityDefinition ability =
        AbilityDefinition::create("rally", "Rally", "passive", "always", {"weapon_damage", "no_such_effect"});
    EXPECT_EQ(ContentCatalog::ability_errors(ability, ContentCatalog::effect_ids()),
              (Strings{"ability:rally:unknown_effect:no_such_effect"}));
    // Without known effect ids the effect names are not checked.
    EXPECT_EQ(ContentCatalog::ability_errors(ability, {}), Strings{});
    EXPECT_EQ(ContentCatalog::effect_errors(*ContentCatalog::get_effect("peon_life")), Strings{});
}

// Smallest record the table test needs: id is the key, and value shows which of two records with
// the same id is stored.
struct Record {
    std::string id;
    int value = 0;
};

// put returns true for a new id and false when it replaces a record. The second "b" takes over the
// first one's position, so the order stays b, a, c, the value becomes 4 and the size is 3 after
// four calls. The neighbours are read again to show that the replacement left them alone.
TEST(ContentCatalogTable, LaterRecordReplacesInPlace) {
    ContentCatalog::Table<Record> table;
    EXPECT_TRUE(table.put({"b", 1}));
    EXPECT_TRUE(table.put({"a", 2}));
    EXPECT_TRUE(table.put({"c", 3}));
    EXPECT_FALSE(table.put({"b", 4}));
    EXPECT_EQ(table.ids(), (Strings{"b", "a", "c"}));
    ASSERT_NE(table.find("b"), nullptr);
    EXPECT_EQ(table.find("b")->value, 4);
    EXPECT_EQ(table.find("a")->value, 2);
    EXPECT_EQ(table.find("c")->value, 3);
    EXPECT_EQ(table.find(""), nullptr);
    EXPECT_EQ(table.find("d"), nullptr);
    EXPECT_EQ(table.size(), 3u);
    // Clearing has to empty both the lookup by id and the ordered id list.
    table.clear();
    EXPECT_EQ(table.find("a"), nullptr);
    EXPECT_TRUE(table.ids().empty());
}

}  // namespace
}  // namespace qv
