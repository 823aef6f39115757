/*
 * Pins down how a match setup is built, written out, read back, validated and queried. A config
 * comes either from create and create_for_map, which fill every field themselves, or from
 * from_dict, which rebuilds one from stored data and repairs what does not fit. Validation and the
 * per-player lookups work on plain public fields, so many tests take a good config, overwrite a
 * field and check the answer. Lists of seats and of errors are compared whole, which makes their
 * order part of the expected behaviour. The tests share no state and can run in any order.
 */
#include "sim/match_config.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "core/json_text.hpp"

namespace qv {
namespace {

// Sends a config through dictionary, text and parser and back, so a loss in any of those steps
// shows up in the caller's comparison. The check is EXPECT because ASSERT needs a function
// returning void. If parsing fails, an empty object stands in, so the optional is never read while
// empty.
MatchConfig through_text(const MatchConfig& c) {
    const auto parsed = JsonText::parse(JsonText::plain(c.to_dict()));
    EXPECT_TRUE(parsed.has_value());
    return MatchConfig::from_dict(parsed.value_or(Json::object()));
}

// The end is excluded: range(1, 4) gives {1, 2, 3}. When from is not below to, the list is empty.
std::vector<std::int32_t> range(std::int32_t from, std::int32_t to) {
    std::vector<std::int32_t> out;
    for (std::int32_t i = from; i < to; ++i) out.push_back(i);
    return out;
}

TEST(MatchConfig, CreateFillsDefaultsForEachLobbySize) {
    for (const std::int64_t n : {2, 4, 8, 12}) {
        SCOPED_TRACE(n);
        const MatchConfig c = MatchConfig::create(n, 99);
        EXPECT_EQ(c.player_count, n);
        EXPECT_EQ(c.rng_seed, 99);
        EXPECT_EQ(c.difficulty, MatchConfig::DIFFICULTY_NORMAL);
        EXPECT_EQ(c.tick_rate, 10);
        EXPECT_EQ(c.max_ticks, 36000);
        EXPECT_EQ(c.map_id, "kvx_arena_12");
        EXPECT_EQ(c.ruleset_id, "fast_mobile");
        EXPECT_EQ(c.mobile_ui_id, "phone_compact_v1");
        EXPECT_EQ(c.validate_content(), std::vector<std::string>{});

        const std::vector<std::string> races{"human", "dwarf", "elf", "orc", "devil"};
        ASSERT_EQ(c.race_assignments.size(), static_cast<std::size_t>(n));
        ASSERT_EQ(c.hero_assignments.size(), static_cast<std::size_t>(n));
        for (std::int32_t i = 0; i < n; ++i) {
            // Races repeat after five players while heroes alternate between two. In a lobby of
            // 12, player 5 is human again and player 11 gets races[1], the dwarf, with the
            // trailblazer.
            EXPECT_EQ(c.race_assignments[i], races[i % 5]);
            EXPECT_EQ(c.hero_assignments[i], i % 2 == 0 ? "aegis_marshal" : "trailblazer");
        }
        // Each player starts as a team of one, and seat 0 alone is not a bot. For four players the
        // teams are {0, 1, 2, 3} and the bots {1, 2, 3}.
        EXPECT_EQ(c.team_assignments, range(0, static_cast<std::int32_t>(n)));
        EXPECT_EQ(c.bot_slots, range(1, static_cast<std::int32_t>(n)));

        // Short lobbies take the middle and bottom rows (slots 4 to 11) first;
        // a full lobby sits in slot order.
        const std::set<std::int32_t> seats(c.base_slot_assignments.begin(), c.base_slot_assignments.end());
        // A set drops repeats, so a full-sized set proves that no two players share a slot. It has
        // to be ASSERT, because begin and rbegin are dereferenced below and need a set that is not
        // empty.
        ASSERT_EQ(seats.size(), static_cast<std::size_t>(n));
        if (n == 12) {
            EXPECT_EQ(c.base_slot_assignments, range(0, 12));
        } else {
            EXPECT_GE(*seats.begin(), 4);
            EXPECT_LE(*seats.rbegin(), 11);
        }
        // Eight players use up the eight preferred slots exactly, so the set of seats is known
        // although their order still depends on the seed.
        if (n == 8) {
            EXPECT_EQ(seats, std::set<std::int32_t>({4, 5, 6, 7, 8, 9, 10, 11}));
        }
        // The player_id of a package is compared with the seat, not with pid. A player seated in
        // slot 9 must get the package whose player_id is 9.
        for (std::int64_t pid = 0; pid < n; ++pid) {
            const BasePackageConfig* package = c.base_package_for_player(pid);
            ASSERT_NE(package, nullptr);
            EXPECT_EQ(package->player_id, c.base_slot_for_player(pid));
        }
    }
}

TEST(MatchConfig, SeatingIsSeededAndStable) {
    // Golden seats, computed independently of this code from the shuffle rule;
    // they fix where players sit in every stored match, so a change must be deliberate.
    struct Case { std::int64_t players, seed; std::vector<std::int32_t> seats; };
    // Up to eight players fit in slots 4 to 11. The rows with 9 and 11 players spill over: their
    // first eight seats are a permutation of 4 to 11, and only the remaining ones come from 0 to
    // 3, as in the closing 1, 2, 0 of the last row. The last seed is 2^53 - 1, the largest of the
    // range that a double holds without gaps.
    const std::vector<Case> cases{
        {2, 0, {6, 8}},
        {4, 12345, {6, 9, 11, 7}},
        {8, 777, {11, 5, 4, 10, 6, 7, 8, 9}},
        {9, 42, {6, 10, 11, 7, 4, 8, 5, 9, 1}},
        {11, 9007199254740991, {10, 7, 8, 9, 5, 4, 6, 11, 1, 2, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MatchConfig::create(c.players, c.seed).base_slot_assignments, c.seats) << c.players;
    }
    const MatchConfig four = MatchConfig::create(4, 12345);
    // The salt gives one match two separate shuffle seeds, one for the preferred slots and one for
    // the overflow. The second value is above 2147483647, so the result must not be squeezed into
    // a signed 32-bit integer.
    EXPECT_EQ(four._base_slot_shuffle_seed(MatchConfig::PREFERRED_SLOT_SHUFFLE_SALT), 968276246);
    EXPECT_EQ(four._base_slot_shuffle_seed(MatchConfig::OVERFLOW_SLOT_SHUFFLE_SALT), 2731170725);
    EXPECT_EQ(MatchConfig::create(4, 5).base_slot_assignments, MatchConfig::create(4, 5).base_slot_assignments);
    // Two seeds may in general give the same seating, since four players have only 8 * 7 * 6 * 5 =
    // 1680 ordered picks from eight slots. The check holds for this fixed pair and is no rule for
    // all pairs.
    EXPECT_NE(MatchConfig::create(4, 5).base_slot_assignments, MatchConfig::create(4, 6).base_slot_assignments);
    // With one entry or none there is nothing to swap and the list comes back unchanged. The empty
    // list matters most, as it has no last index to start from.
    EXPECT_EQ(MatchConfig::_shuffled_slots({7}, 3), std::vector<std::int32_t>{7});
    EXPECT_EQ(MatchConfig::_shuffled_slots({}, 3), std::vector<std::int32_t>{});
}

TEST(MatchConfig, CreateClampsCountAndDifficulty) {
    // Arguments out of range are pulled to the nearest limit instead of being refused. The upper
    // limit here is 12, the slots of the default map; the 16-player map is reached through its map
    // id.
    const MatchConfig low = MatchConfig::create(1, 0, -4);
    EXPECT_EQ(low.player_count, 2);
    EXPECT_EQ(low.difficulty, MatchConfig::DIFFICULTY_EASY);
    const MatchConfig high = MatchConfig::create(20, 0, 9);
    EXPECT_EQ(high.player_count, 12);
    EXPECT_EQ(high.difficulty, MatchConfig::DIFFICULTY_HARD);
    for (const MatchConfig* c : {&low, &high}) {
        EXPECT_EQ(c->map_id, "kvx_arena_12");
        EXPECT_EQ(c->ruleset_id, "fast_mobile");
        EXPECT_EQ(c->max_ticks, 36000);
    }
    // The clamp has to come before any narrowing to 32 bits. Cut to 32 bits first, 10^12 becomes
    // -727379968 and would be clamped to 2 instead of 12.
    EXPECT_EQ(MatchConfig::create(1000000000000LL, 0).player_count, 12);
    EXPECT_EQ(MatchConfig::create(INT64_MIN, 0).player_count, 2);
}

TEST(MatchConfig, CreateForMapFillsEverySlot) {
    struct Case { const char* map; const char* ruleset; const char* map_out; std::int64_t players;
                  const char* ruleset_out; std::int64_t max_ticks; };
    // Map and ruleset fall back independently: the first row loses only its map, the third only
    // its ruleset. The tick limit follows the ruleset finally chosen, 36000 for fast_mobile and
    // 72000 for the other two. The last row shows that the limit of 12 in create does not apply
    // here.
    const std::vector<Case> cases{
        {"no_such_map", "fast_mobile", "kvx_arena_12", 12, "fast_mobile", 36000},
        {"kvx_arena_12", "classic_marathon", "kvx_arena_12", 12, "classic_marathon", 72000},
        {"foundry_cross_4", "no_such_rules", "foundry_cross_4", 4, "fast_mobile", 36000},
        {"foundry_war_16", "large_beta", "foundry_war_16", 16, "large_beta", 72000},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.map);
        const MatchConfig c = MatchConfig::create_for_map(k.map, 7, 5, k.ruleset);
        EXPECT_EQ(c.map_id, k.map_out);
        EXPECT_EQ(c.player_count, k.players);
        EXPECT_EQ(c.ruleset_id, k.ruleset_out);
        EXPECT_EQ(c.max_ticks, k.max_ticks);
        EXPECT_EQ(c.difficulty, MatchConfig::DIFFICULTY_HARD);
        // The player count comes from the map, so every slot is taken and seats stay in slot order
        // with no shuffle.
        EXPECT_EQ(c.base_slot_assignments, range(0, static_cast<std::int32_t>(k.players)));
        EXPECT_EQ(c.validate_content(), std::vector<std::string>{});
        EXPECT_EQ(through_text(c), c);
    }
}

TEST(MatchConfig, DictionaryHasExactlyThirteenKeys) {
    const Json d = MatchConfig::create(3, 1).to_dict();
    std::vector<std::string> keys;
    for (auto it = d.begin(); it != d.end(); ++it) keys.push_back(it.key());
    std::vector<std::string> expected{"player_count",    "rng_seed",         "difficulty",       "tick_rate",
                                      "max_ticks",       "map_id",           "ruleset_id",       "mobile_ui_id",
                                      "race_assignments", "hero_assignments", "team_assignments", "bot_slots",
                                      "base_slot_assignments"};
    // Walking the dictionary yields keys sorted by name, so the expected list is sorted to match.
    // Comparing whole lists catches an added key as well as a lost one, so a new stored field has
    // to be entered here too.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(keys, expected);
    for (const char* list : {"race_assignments", "hero_assignments", "team_assignments", "bot_slots",
                             "base_slot_assignments"}) {
        EXPECT_TRUE(d.at(list).is_array()) << list;
    }
}

TEST(MatchConfig, RoundTripsThroughJsonText) {
    std::vector<MatchConfig> configs;
    for (const std::int64_t n : {2, 3, 4, 8, 12}) configs.push_back(MatchConfig::create(n, n * 1000003));
    // Seeds the system makes reach 2^53 - 1; any 64-bit seed must survive exactly.
    for (const std::int64_t seed : std::vector<std::int64_t>{9007199254740991, 9007199254740993, INT64_MAX,
                                                              INT64_MIN, -1}) {
        // 9007199254740993 is 2^53 + 1, which a double cannot hold. Any step that passes the seed
        // through a double would turn it into 9007199254740992.
        configs.push_back(MatchConfig::create(4, seed));
    }
    // These values are easily mistaken for missing ones. An empty bot list must not grow back into
    // {1, 2}, and a limit of 0 ticks must not become the ruleset's 36000.
    MatchConfig custom = MatchConfig::create(3, 5);
    custom.hero_assignments = {"legacy_hero", "legacy_hero", "legacy_hero"};
    custom.bot_slots = {};
    custom.team_assignments = {0, 0, 1};
    custom.max_ticks = 0;
    configs.push_back(custom);
    for (const MatchConfig& c : configs) {
        const MatchConfig back = through_text(c);
        EXPECT_EQ(back, c) << JsonText::plain(c.to_dict());
        // The seed is also compared on its own, so this check does not depend on what the config's
        // equality operator covers.
        EXPECT_EQ(back.rng_seed, c.rng_seed);
    }
}

TEST(MatchConfig, FromDictTruncatesRealsAndFillsMissingKeys) {
    // Reals are cut toward zero, not rounded: 1234.7 gives 1234 and 1.9 gives 1, where rounding
    // would give 1235 and 2. The lists left out are then filled for three players.
    const MatchConfig c = MatchConfig::from_dict(Json::parse(
        R"({"player_count":3.0,"rng_seed":123456789.9,"tick_rate":10.0,"max_ticks":1234.7,"difficulty":7.2,
            "team_assignments":[0.0,1.9,2.5],"base_slot_assignments":[4.0,5.0,6.0]})"));
    EXPECT_EQ(c.player_count, 3);
    EXPECT_EQ(c.rng_seed, 123456789);
    EXPECT_EQ(c.max_ticks, 1234);    // a stored limit is kept, not the ruleset's
    EXPECT_EQ(c.difficulty, 7);      // stored difficulty is not clamped
    EXPECT_EQ(c.map_id, "kvx_arena_12");
    EXPECT_EQ(c.ruleset_id, "fast_mobile");
    EXPECT_EQ(c.mobile_ui_id, "phone_compact_v1");
    EXPECT_EQ(c.team_assignments, (std::vector<std::int32_t>{0, 1, 2}));
    EXPECT_EQ(c.base_slot_assignments, (std::vector<std::int32_t>{4, 5, 6}));
    EXPECT_EQ(c.race_assignments, (std::vector<std::string>{"human", "dwarf", "elf"}));
    // No hero key: recorded before heroes, so every seat plays the legacy hero.
    EXPECT_EQ(c.hero_assignments, (std::vector<std::string>(3, "legacy_hero")));
    EXPECT_EQ(c.bot_slots, (std::vector<std::int32_t>{1, 2}));

    const MatchConfig fresh = MatchConfig::from_dict(Json::parse(
        R"({"player_count":4,"rng_seed":1,"tick_rate":10,"max_ticks":10,"hero_assignments":[],"bot_slots":[]})"));
    // The hero key is present but empty, so this is not taken for an old recording: the list does
    // not fit four players and gets the alternating defaults. An empty bot list is kept, since it
    // validly means that no seat is a bot.
    EXPECT_EQ(fresh.hero_assignments,
              (std::vector<std::string>{"aegis_marshal", "trailblazer", "aegis_marshal", "trailblazer"}));
    EXPECT_EQ(fresh.bot_slots, std::vector<std::int32_t>{});

    // 14 on a 12-slot map: lowered to 12, and the 14 legacy heroes no longer fit.
    const MatchConfig many = MatchConfig::from_dict(
        Json::parse(R"({"player_count":14,"rng_seed":1,"tick_rate":10,"max_ticks":10})"));
    EXPECT_EQ(many.player_count, 12);
    EXPECT_EQ(many.hero_assignments.size(), 12u);
    // The order of steps shows here. Legacy heroes are filled in for the stored count before it is
    // lowered; the other way round, 12 of them would fit and stay.
    EXPECT_EQ(many.hero_assignments[1], "trailblazer");
    EXPECT_EQ(many.base_slot_assignments, range(0, 12));
}

TEST(MatchConfig, HostileDictionariesNeverCrashOrAllocate) {
    // A count of 10^12 (or one beyond 64 bits) must not build per-player lists of that size.
    struct Case { const char* text; std::int64_t players; };
    // A count that fits 64 bits is lowered to the slots of its map, 12 or 16. One beyond 64 bits,
    // such as 1e300 or 2^64 - 1, counts as unreadable and gives the default of 4, as does a string
    // or a document that is not an object. A negative count becomes 0 and not the minimum of 2
    // that create applies, so its per-player lists are empty.
    const std::vector<Case> cases{
        {R"({"player_count":1000000000000,"rng_seed":0,"tick_rate":10,"max_ticks":1})", 12},
        {R"({"player_count":1e300,"rng_seed":0,"tick_rate":10,"max_ticks":1})", 4},
        {R"({"player_count":18446744073709551615,"rng_seed":0,"tick_rate":10,"max_ticks":1})", 4},
        {R"({"player_count":1000000000000,"map_id":"foundry_war_16","rng_seed":0,"tick_rate":10,"max_ticks":1})",
         16},
        {R"({"player_count":-5,"rng_seed":0,"tick_rate":10,"max_ticks":1})", 0},
        {R"({"player_count":"4","rng_seed":[1],"tick_rate":null,"max_ticks":{},"map_id":5,"ruleset_id":[],
             "race_assignments":"human","hero_assignments":{"0":"x"},"team_assignments":[true,"1",[2]],
             "bot_slots":7,"base_slot_assignments":null})", 4},
        {"[]", 4},
        {"null", 4},
        {R"("text")", 4},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        const MatchConfig c = MatchConfig::from_dict(Json::parse(k.text));
        EXPECT_EQ(c.player_count, k.players);
        const auto n = static_cast<std::size_t>(k.players);
        EXPECT_EQ(c.race_assignments.size(), n);
        EXPECT_EQ(c.hero_assignments.size(), n);
        EXPECT_EQ(c.team_assignments.size(), n);
        EXPECT_EQ(c.base_slot_assignments.size(), n);
        // Bot seats are not tied to the player count, so only the general cap bounds this list.
        EXPECT_LE(c.bot_slots.size(), MatchConfig::MAX_LIST_ENTRIES);
    }

    // A huge stored list is capped on reading; a bot list is kept as stored up to the cap.
    Json big = Json::parse(R"({"player_count":4,"rng_seed":0,"tick_rate":10,"max_ticks":1})");
    big["race_assignments"] = Json::array();
    big["bot_slots"] = Json::array();
    for (int i = 0; i < 100000; ++i) {
        big["race_assignments"].push_back("human");
        big["bot_slots"].push_back(i % 4);
    }
    const MatchConfig capped = MatchConfig::from_dict(big);
    // The race list is still too long after the cap and is replaced as a whole. Cutting it down to
    // four entries would have left four humans instead of the default cycle.
    EXPECT_EQ(capped.race_assignments, (std::vector<std::string>{"human", "dwarf", "elf", "orc"}));
    EXPECT_EQ(capped.bot_slots.size(), MatchConfig::MAX_LIST_ENTRIES);

    // Wrong entry kinds read as defaults that validation reports.
    const MatchConfig odd = MatchConfig::from_dict(Json::parse(
        R"({"player_count":2,"rng_seed":0,"tick_rate":10,"max_ticks":1,"race_assignments":["human",3],
            "hero_assignments":["aegis_marshal",null],"team_assignments":[0,"x"],"bot_slots":[1,"x",1e40]})"));
    // An unreadable entry keeps its place, as an empty string or as -1, so the list length holds
    // and the later entries stay with their players. The number 1e40 does not fit 32 bits and
    // reads as -1 too.
    EXPECT_EQ(odd.race_assignments, (std::vector<std::string>{"human", ""}));
    // The lookup covers up the empty hero id with the default hero, while validation below still
    // reports it.
    EXPECT_EQ(odd.hero_id_for_player(1), "aegis_marshal");
    EXPECT_EQ(odd.team_assignments, (std::vector<std::int32_t>{0, -1}));
    EXPECT_EQ(odd.bot_slots, (std::vector<std::int32_t>{1, -1, -1}));
    EXPECT_EQ(odd.validate_content(),
              (std::vector<std::string>{"unknown_race:", "unknown_hero:", "team_assignment_out_of_range:-1",
                                        "bot_slot_out_of_range:-1", "bot_slot_out_of_range:-1"}));
}

TEST(MatchConfig, RequiredKeysAndSeedsAreReadExactly) {
    const char* full = R"({"player_count":2,"rng_seed":9007199254740991,"tick_rate":10,"max_ticks":5})";
    const auto ok = MatchConfig::try_from_dict(Json::parse(full));
    ASSERT_TRUE(ok.has_value());
    EXPECT_EQ(ok->rng_seed, 9007199254740991);
    // As a double, INT64_MAX rounds up to 2^63, which no longer fits a signed 64-bit integer. The
    // digits therefore have to be read as an integer all the way.
    const auto parsed = JsonText::parse(R"({"player_count":2,"rng_seed":9223372036854775807,"tick_rate":10,
                                            "max_ticks":5})");
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(MatchConfig::from_dict(*parsed).rng_seed, INT64_MAX);

    // Each round starts from a fresh full dictionary and spoils one key, so a refusal can only
    // come from that key. A string in place of the number is refused just like a missing key;
    // from_dict is the lenient counterpart that fills in defaults.
    for (const char* key : {"player_count", "rng_seed", "tick_rate", "max_ticks"}) {
        Json d = Json::parse(full);
        d.erase(key);
        EXPECT_FALSE(MatchConfig::try_from_dict(d).has_value()) << key;
        d[key] = "1";
        EXPECT_FALSE(MatchConfig::try_from_dict(d).has_value()) << key;
    }
    EXPECT_FALSE(MatchConfig::try_from_dict(Json::array()).has_value());
    // Without the required keys from_dict still answers, with the new-object defaults.
    const MatchConfig blank = MatchConfig::from_dict(Json::object());
    EXPECT_EQ(blank.player_count, 4);
    EXPECT_EQ(blank.rng_seed, 0);
    EXPECT_EQ(blank.tick_rate, 10);
    EXPECT_EQ(blank.max_ticks, 36000);
}

TEST(MatchConfig, ValidationReportsEachFault) {
    using Mutate = void (*)(MatchConfig&);
    struct Case { const char* name; std::int64_t players; Mutate mutate; std::vector<std::string> errors; };
    // Errors come in a fixed order: player count, map, phone layout or lists in the order race,
    // hero, team, bot, base slot. A list of the wrong length is still checked entry by entry, so
    // {"gnome"} yields both a count and a race error. Five players on a four-slot map break only
    // the map limit, while 17 breaks the general one too. For seats, the range is checked before
    // repeats and a bad seat is still remembered, so {12, 12} gives two range errors and then one
    // duplicate.
    const std::vector<Case> cases{
        {"one player", 2, [](MatchConfig& c) { c = MatchConfig::from_dict(Json{{"player_count", 1}, {"rng_seed", 0},
                                                                               {"tick_rate", 10}, {"max_ticks", 1}}); },
         {"player_count_out_of_range:1"}},
        {"no players", 2, [](MatchConfig& c) { c = MatchConfig::from_dict(Json{{"player_count", 0}, {"rng_seed", 0},
                                                                               {"tick_rate", 10}, {"max_ticks", 1}}); },
         {"player_count_out_of_range:0"}},
        {"negative count set directly", 2, [](MatchConfig& c) { c.player_count = -3; },
         {"player_count_out_of_range:-3", "race_assignment_count_mismatch", "hero_assignment_count_mismatch",
          "team_assignment_count_mismatch", "bot_slot_out_of_range:1", "base_slot_assignment_count_mismatch"}},
        {"more players than the map", 4,
         [](MatchConfig& c) { c = MatchConfig::create_for_map("foundry_cross_4", 0); c.player_count = 5; },
         {"map_player_count_mismatch", "race_assignment_count_mismatch", "hero_assignment_count_mismatch",
          "team_assignment_count_mismatch", "base_slot_assignment_count_mismatch"}},
        {"beyond any map", 12, [](MatchConfig& c) { c.player_count = 17; },
         {"player_count_out_of_range:17", "map_player_count_mismatch", "race_assignment_count_mismatch",
          "hero_assignment_count_mismatch", "team_assignment_count_mismatch", "base_slot_assignment_count_mismatch"}},
        // Unknown map and ruleset ids fall back to the built-in defaults and play there.
        {"unknown map and ruleset", 3, [](MatchConfig& c) { c.map_id = "atlantis"; c.ruleset_id = "chess"; }, {}},
        {"unknown phone layout", 3, [](MatchConfig& c) { c.mobile_ui_id = "tablet"; }, {"unknown_mobile_ui:tablet"}},
        {"unknown race", 3, [](MatchConfig& c) { c.race_assignments = {"human", "zerg", "storm_archive"}; },
         {"unknown_race:zerg"}},
        {"short race list", 3, [](MatchConfig& c) { c.race_assignments = {"gnome"}; },
         {"race_assignment_count_mismatch", "unknown_race:gnome"}},
        {"unknown hero", 3, [](MatchConfig& c) { c.hero_assignments = {"legacy_hero", "bogus", ""}; },
         {"unknown_hero:bogus", "unknown_hero:"}},
        {"long hero list", 2, [](MatchConfig& c) { c.hero_assignments = {"trailblazer", "trailblazer", "x"}; },
         {"hero_assignment_count_mismatch", "unknown_hero:x"}},
        {"bad teams", 3, [](MatchConfig& c) { c.team_assignments = {0, -1, -7, 2}; },
         {"team_assignment_count_mismatch", "team_assignment_out_of_range:-1", "team_assignment_out_of_range:-7"}},
        {"bad bot seats", 3, [](MatchConfig& c) { c.bot_slots = {-1, 2, 3}; },
         {"bot_slot_out_of_range:-1", "bot_slot_out_of_range:3"}},
        {"duplicate then out of range", 3, [](MatchConfig& c) { c.base_slot_assignments = {3, 3, 20}; },
         {"duplicate_base_slot_assignment:3", "base_slot_assignment_out_of_range:20"}},
        {"one entry, both faults", 2, [](MatchConfig& c) { c.base_slot_assignments = {12, 12}; },
         {"base_slot_assignment_out_of_range:12", "base_slot_assignment_out_of_range:12",
          "duplicate_base_slot_assignment:12"}},
        {"negative seat and short list", 3, [](MatchConfig& c) { c.base_slot_assignments = {-1, 0}; },
         {"base_slot_assignment_count_mismatch", "base_slot_assignment_out_of_range:-1"}},
    };
    for (const Case& k : cases) {
        // A new valid config for each row keeps one row's changes out of the next.
        MatchConfig c = MatchConfig::create(k.players, 0);
        k.mutate(c);
        EXPECT_EQ(c.validate_content(), k.errors) << k.name;
    }
}

TEST(MatchConfig, PerPlayerLookups) {
    MatchConfig c = MatchConfig::create(3, 0);
    c.base_slot_assignments = {9, 4, 11};
    EXPECT_EQ(c.base_slot_for_player(-1), -1);
    EXPECT_EQ(c.base_slot_for_player(3), -1);
    EXPECT_EQ(c.base_slot_for_player(0), 9);
    // Player 2 sits in slot 11, and the package id carries that slot as two digits. The arrow is
    // used without a null check, so this relies on the seat existing on the map.
    EXPECT_EQ(c.base_package_for_player(2)->id, "base_slot_11");
    EXPECT_EQ(c.base_package_for_player(-1), nullptr);
    c.base_slot_assignments = {1};  // wrong length: each player sits in its own slot
    EXPECT_EQ(c.base_slot_for_player(2), 2);
    c.base_slot_assignments = {40, 1, 2};  // outside the map: the package of the player's id
    EXPECT_EQ(c.base_package_for_player(0)->id, "base_slot_00");

    // An unknown hero and a player id outside the list both resolve to aegis_marshal, so the
    // lookup always names a hero. The legacy hero counts as known and is returned as it is.
    c.hero_assignments = {"trailblazer", "nobody", "legacy_hero"};
    EXPECT_EQ(c.hero_id_for_player(0), "trailblazer");
    EXPECT_EQ(c.hero_id_for_player(1), "aegis_marshal");
    EXPECT_EQ(c.hero_id_for_player(2), "legacy_hero");
    EXPECT_EQ(c.hero_id_for_player(3), "aegis_marshal");
    EXPECT_EQ(c.hero_id_for_player(-1), "aegis_marshal");

    EXPECT_EQ(c.map_config()->id, "kvx_arena_12");
    c.map_id = "atlantis";
    c.ruleset_id = "chess";
    EXPECT_EQ(c.map_config()->id, "kvx_arena_12");
    EXPECT_EQ(c.ruleset_config()->id, "fast_mobile");

    EXPECT_EQ(MatchConfig::base_positions_tiles(2), (std::vector<Tile>{{6, 20}, {34, 20}}));
    // There is no layout for seven, so the four corners come back. The result can be shorter than
    // the count asked for, and a caller must go by its size before indexing by player.
    EXPECT_EQ(MatchConfig::base_positions_tiles(7), (std::vector<Tile>{{6, 6}, {34, 6}, {34, 34}, {6, 34}}));
    EXPECT_EQ(MatchConfig::base_positions_tiles(6).size(), 6u);
}

TEST(MatchConfig, InfersSeatsFromGaragePositions) {
    // A type local to this test is accepted, so the function depends only on the x and y members
    // and not on a particular garage class.
    struct Garage { std::int64_t x, y; };
    MatchConfig c = MatchConfig::create(3, 0);
    const std::vector<std::int32_t> before = c.base_slot_assignments;
    // Arena cores: x 12, 36, 60, 84 and y 12, 34, 56 tiles; slot = row * 4 + column.
    c.infer_base_slot_assignments_from_bases(std::vector<Garage>{{84000, 56000}, {12000, 12000}, {36000, 34000}});
    // Positions are in thousandths of a tile, and garage i belongs to player i. The first lies at
    // tile 84, 56, which is column 3 of row 2, so 2 * 4 + 3 = 11. The third lies at 36, 34, column
    // 1 of row 1, which gives 5.
    EXPECT_EQ(c.base_slot_assignments, (std::vector<std::int32_t>{11, 0, 5}));

    c.base_slot_assignments = before;
    // Inference is all or nothing: one garage that does not fit leaves every seat as it was, even
    // if the others match. The match is exact, so 12001 misses its package by a thousandth of a
    // tile.
    const std::vector<std::vector<Garage>> refused{
        {{84000, 56000}, {84000, 56000}, {36000, 34000}},  // two garages on one package
        {{84000, 56000}, {12001, 12000}, {36000, 34000}},  // off every package
        {{84000, 56000}, {12000, 12000}},                  // not one garage per player
    };
    for (const auto& garages : refused) {
        c.infer_base_slot_assignments_from_bases(garages);
        EXPECT_EQ(c.base_slot_assignments, before);
    }
}

}  // namespace
}  // namespace qv
