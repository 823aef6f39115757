/*
 * Checks UnitMath against fixed expected numbers: tier clamping, reach, stats, proc chances,
 * economy, hits, race modifiers and the weighted archetype pick. In the stat tests, tiers()
 * supplies the bought levels and config_for() a match, and a race or archetype lookup on that
 * match yields the ModifierSet that the stat functions take beside the tiers. The pick tests
 * compare the generator's state as well as the result, since the number of draws is part of the
 * rule. No test leaves state behind for another, so they can run in any order.
 */
#include "sim/units.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sim/content/content_catalog.hpp"
#include "sim/fixed_math.hpp"

namespace qv {
namespace {

using Tiers = UnitMath::UpgradeTiers;
using ModifierSet = RaceConfig::ModifierSet;
using Archetype = RaceConfig::Archetype;

// Stores the levels exactly as given, without clamping, so that a test can pass 12 or -3 and see
// UnitMath itself bring the value into range.
Tiers tiers(std::initializer_list<std::pair<std::string_view, std::int64_t>> entries) {
    Tiers out;
    for (const auto& e : entries) {
        out.set(e.first, e.second);
    }
    return out;
}

// One player per race; heroes decide the contract.
MatchConfig config_for(std::vector<std::string> races, bool legacy) {
    // The number of races sets the player count and the length of the hero list, so seat i has an
    // entry in both lists. Every seat gets the same hero, so a mixed match has to be made by
    // editing the result.
    MatchConfig c;
    c.player_count = static_cast<std::int64_t>(races.size());
    c.hero_assignments.assign(races.size(), legacy ? "legacy_hero" : "aegis_marshal");
    // The move comes last because it may leave the parameter empty. Both races.size() calls above
    // need the list intact.
    c.race_assignments = std::move(races);
    return c;
}

// Sets just the id and the weight, and the other fields keep their defaults. That is enough for
// the pick tests, which look at nothing else.
Archetype weighted(std::string id, std::int64_t weight) {
    Archetype a;
    a.id = std::move(id);
    a.spawn_weight = weight;
    return a;
}

// ---- Tiers ----

TEST(UnitMathTier, ClampsCatalogIdsAndZeroesRetiredOnes) {
    // Covers both ends of the clamp: weapon 12 drops to 10, wings 9 to 5 and helm -3 rises to 0.
    // The catalog caps differ by id, so one shared maximum would not pass. The uncatalogued
    // "mystery" keeps its 4, while the negative "void" still becomes 0.
    const Tiers up = tiers({{"weapon", 12}, {"wings", 9}, {"helm", -3}, {"bow", 7}, {"mystery", 4}, {"void", -2}});
    EXPECT_EQ(UnitMath::tier(up, "weapon"), 10);
    EXPECT_EQ(UnitMath::tier(up, "wings"), 5);
    EXPECT_EQ(UnitMath::tier(up, "helm"), 0);
    EXPECT_EQ(UnitMath::tier(up, "bow"), 0);  // retired: never counts
    EXPECT_EQ(UnitMath::tier(up, "mystery"), 4);
    EXPECT_EQ(UnitMath::tier(up, "void"), 0);
    EXPECT_EQ(UnitMath::tier(up, "armor"), 0);  // missing
    // Access by index has to agree with access by id, including for the retired "bow". Indices
    // outside the catalog, here -1 and 99, read as tier 0.
    EXPECT_EQ(UnitMath::tier_at(up, UpgradeCatalog::WEAPON), 10);
    EXPECT_EQ(UnitMath::tier_at(up, UpgradeCatalog::index_of("bow")), 0);
    EXPECT_EQ(UnitMath::tier_at(up, -1), 0);
    EXPECT_EQ(UnitMath::tier_at(up, 99), 0);
    // An over-bought weapon reads the last table entry, not past it.
    EXPECT_EQ(UnitMath::damage(up), 5 + 36);
}

// ---- Soldier, super and hero stats ----

struct SoldierCase {
    const char* label;
    std::string race;
    bool legacy;
    std::string archetype;
    Tiers upgrades;
    // The expected results, in the order in which the rows below list them. All five have the same
    // type, so two swapped numbers in a row would still compile.
    std::int64_t damage, max_hp, speed, cooldown, armor;
};

// The reach test without a root answers as the floored root compared with
// the range, at every square next to (range + 1)^2 and at the ends of the
// 64-bit range.
TEST(UnitMathRanges, WithinRangeAnswersAsTheFlooredRoot) {
    constexpr std::int64_t MAX = std::numeric_limits<std::int64_t>::max();
    // 3037000499 is the largest integer whose square fits in 64 signed bits. Its neighbours and
    // MAX therefore test the point where computing (range + 1)^2 directly would overflow.
    const std::int64_t ranges[] = {-2, -1, 0, 1, 2, 1200, 1450, 3037000498, 3037000499, 3037000500, MAX};
    for (const std::int64_t range : ranges) {
        std::vector<std::int64_t> squares = {0, 1, 2, -1, std::numeric_limits<std::int64_t>::min(), MAX, MAX - 1};
        // Keeps the test's own arithmetic in bounds: for range 3037000498 the edge is
        // 3037000499^2, which still fits, while one range further it would not.
        if (range >= 0 && range < 3037000499) {
            const std::int64_t edge = (range + 1) * (range + 1);
            // For range 1200 the edge is 1201^2 = 1442401. Square 1442400 has the floored root
            // 1200 and is in reach, and 1442401 has the root 1201 and is not.
            for (const std::int64_t d : {-2, -1, 0, 1}) squares.push_back(edge + d);
            squares.push_back(range * range);
        }
        for (const std::int64_t n : squares) {
            // The negative squares in the list go through the same comparison, so the rootless
            // test must also agree with isqrt on input that is no real square.
            EXPECT_EQ(UnitMath::within_range(n, range), FixedMath::isqrt(n) <= range)
                << "square " << n << ", range " << range;
        }
    }
}

TEST(UnitMathStats, SoldiersByRaceArchetypeAndTiers) {
    // Hand-computed from the base numbers, the tier tables and the built-in
    // race and archetype modifiers; a change here is a balance change.
    const std::vector<SoldierCase> cases = {
        {"human recruit, nothing bought", "human", false, "recruit", {}, 5, 57, 340, 10, 1},
        {"human arbalest, mixed tiers",
         "human",
         false,
         "arbalest",
         tiers({{"weapon", 3}, {"armor", 4}, {"wings", 5}, {"helm", 2}}),
         12,
         69,
         510,
         9,
         4},
        {"legacy human recruit, weapon over max", "human", true, "recruit", tiers({{"weapon", 12}}), 41, 60, 340, 10, 1},
        {"orc grunt", "orc", false, "grunt_worker", tiers({{"armor", 10}, {"weapon", 5}, {"wings", 2}}), 18, 112, 388,
         8, 0},
        {"legacy orc grunt", "orc", true, "grunt_worker", tiers({{"armor", 10}, {"weapon", 5}, {"wings", 2}}), 19, 114,
         378, 8, 0},
        {"storm volt duelist at wings 5: cooldown floor", "storm_archive", false, "volt_duelist",
         tiers({{"wings", 5}}), 6, 41, 550, 6, 0},
        {"unknown race: base values", "gnome", false, "recruit", tiers({{"helm", 10}}), 5, 50, 340, 10, 27},
    };
    for (const SoldierCase& c : cases) {
        SCOPED_TRACE(c.label);
        const MatchConfig config = config_for({c.race}, c.legacy);
        // Seat 0 is the only seat, as the config holds one race. The set merges race and archetype
        // values: the arbalest's 69 hit points are the base 50, plus 5 for human, minus 6 for the
        // archetype, plus 20 for armor tier 4.
        const ModifierSet mods = UnitMath::unit_modifiers(&config, 0, c.archetype);
        // The false argument selects the ordinary soldier's numbers, and true would select the
        // super's.
        EXPECT_EQ(UnitMath::damage(c.upgrades, false, mods), c.damage);
        EXPECT_EQ(UnitMath::max_hp(c.upgrades, false, mods), c.max_hp);
        EXPECT_EQ(UnitMath::speed_mu(c.upgrades, false, mods), c.speed);
        EXPECT_EQ(UnitMath::attack_cooldown_ticks(c.upgrades, false, mods), c.cooldown);
        EXPECT_EQ(UnitMath::damage_reduction(c.upgrades, false, mods), c.armor);
    }
}

// Supers and heroes take the race set directly, with no archetype merged in. A change to an
// archetype's modifiers must therefore leave these numbers alone.
TEST(UnitMathStats, SuperAndHeroesUseBareRaceModifiers) {
    const MatchConfig config = config_for({"human"}, false);
    const ModifierSet& race = UnitMath::race_modifiers(&config, 0);
    const Tiers sup = tiers({{"weapon", 2}, {"armor", 1}, {"wings", 3}, {"helm", 4}});
    EXPECT_EQ(UnitMath::damage(sup, true, race), 29);
    EXPECT_EQ(UnitMath::max_hp(sup, true, race), 610);
    EXPECT_EQ(UnitMath::speed_mu(sup, true, race), 468);
    EXPECT_EQ(UnitMath::attack_cooldown_ticks(sup, true, race), 6);
    EXPECT_EQ(UnitMath::damage_reduction(sup, true, race), 11);

    struct HeroCase {
        std::string_view hero;
        std::int64_t damage, max_hp, speed, cooldown, armor;
    };
    const Tiers up = tiers({{"weapon", 1}, {"armor", 2}, {"wings", 1}, {"helm", 1}});
    // The hit points add up from flat parts: the marshal's 315 is 300 for the hero, 5 for human
    // and 10 for armor tier 2, and the trailblazer's 245 is 230 + 5 + 10.
    const std::array<HeroCase, 3> heroes = {{
        {"aegis_marshal", 13, 315, 371, 7, 5},
        {"trailblazer", 16, 245, 426, 6, 3},
        {"no_such_hero", 13, 315, 371, 7, 5},  // falls back to the default hero
    }};
    for (const HeroCase& h : heroes) {
        SCOPED_TRACE(std::string(h.hero));
        EXPECT_EQ(UnitMath::hero_damage(up, race, h.hero), h.damage);
        EXPECT_EQ(UnitMath::hero_max_hp(up, race, h.hero), h.max_hp);
        EXPECT_EQ(UnitMath::hero_speed_mu(up, race, h.hero), h.speed);
        EXPECT_EQ(UnitMath::hero_attack_cooldown_ticks(up, race, h.hero), h.cooldown);
        EXPECT_EQ(UnitMath::hero_damage_reduction(up, race, h.hero), h.armor);
        // The typed form gives the same numbers as the id form.
        const auto& flat = HeroCatalog::profile(h.hero)->stat_modifiers;
        // The profile is dereferenced for "no_such_hero" as well, so the catalog has to answer an
        // unknown id with a profile, not with null.
        EXPECT_EQ(UnitMath::hero_max_hp(up, race, flat), h.max_hp);
        EXPECT_EQ(UnitMath::hero_attack_cooldown_ticks(up, race, flat), h.cooldown);
    }
}

// Empty tiers and modifiers isolate the hero's own share. An unknown id gives the same 300 as the
// default hero, while "legacy_hero" is a known id with its own 260.
TEST(UnitMathStats, HeroMaxHpWithoutUpgradesOrRace) {
    EXPECT_EQ(UnitMath::hero_max_hp({}, {}, "aegis_marshal"), 300);
    EXPECT_EQ(UnitMath::hero_max_hp({}, {}, "trailblazer"), 230);
    EXPECT_EQ(UnitMath::hero_max_hp({}, {}, "legacy_hero"), 260);
    EXPECT_EQ(UnitMath::hero_max_hp({}, {}, "unknown"), 300);
    EXPECT_EQ(UnitMath::hero_max_hp({}), 300);  // default hero id
}

TEST(UnitMathStats, WingsCooldownAndSpeedRows) {
    // The cooldown is divided by a percentage and rounded down: at wings 4 a soldier has 1000 /
    // 140 = 7. Rounding is why neighbouring tiers can share a value.
    const std::array<std::int64_t, 6> soldier_cd = {10, 9, 8, 8, 7, 7};
    const std::array<std::int64_t, 6> super_cd = {8, 7, 6, 6, 6, 6};  // 800 / 140 = 5 is lifted to 6
    // Each wings tier adds a tenth of the base speed: a soldier at tier 3 moves 340 + 3 * 34 =
    // 442, and a super 360 + 3 * 36 = 468.
    const std::array<std::int64_t, 6> soldier_speed = {340, 374, 408, 442, 476, 510};
    const std::array<std::int64_t, 6> super_speed = {360, 396, 432, 468, 504, 540};
    for (std::int64_t w = 0; w <= 5; ++w) {
        SCOPED_TRACE(w);
        const Tiers up = tiers({{"wings", w}});
        const auto i = static_cast<std::size_t>(w);
        EXPECT_EQ(UnitMath::attack_cooldown_ticks(up), soldier_cd[i]);
        EXPECT_EQ(UnitMath::attack_cooldown_ticks(up, true), super_cd[i]);
        // With no race modifiers the legacy hero follows the super's row for both cooldown and
        // speed, so a change to either row shows up for both kinds of unit.
        EXPECT_EQ(UnitMath::hero_attack_cooldown_ticks(up, {}, "legacy_hero"), super_cd[i]);
        EXPECT_EQ(UnitMath::speed_mu(up), soldier_speed[i]);
        EXPECT_EQ(UnitMath::speed_mu(up, true), super_speed[i]);
        EXPECT_EQ(UnitMath::hero_speed_mu(up, {}, "legacy_hero"), super_speed[i]);
    }
}

TEST(UnitMathStats, ArchetypeCooldownDeltaAddsAfterWingsAndBeforeTheFloor) {
    const Tiers wings5 = tiers({{"wings", 5}});
    const MatchConfig human = config_for({"human"}, false);
    // Wings 5 alone bring the soldier to 7 ticks, and the arbalest's delta of +2 is then added
    // undivided, giving 9.
    EXPECT_EQ(UnitMath::attack_cooldown_ticks(wings5, false, UnitMath::unit_modifiers(&human, 0, "arbalest")), 9);
    const MatchConfig storm = config_for({"storm_archive"}, false);
    // The lower limit of 6 is applied after the delta, so no archetype can attack faster than
    // that.
    EXPECT_EQ(UnitMath::attack_cooldown_ticks(wings5, false, UnitMath::unit_modifiers(&storm, 0, "volt_duelist")), 6);
}

TEST(UnitMathStats, ExtremeModifiersKeepTheFloorsWithoutWrapping) {
    constexpr std::int64_t lo = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t hi = std::numeric_limits<std::int64_t>::max();
    const Tiers up = tiers({{"weapon", 10}, {"armor", 10}, {"wings", 5}, {"helm", 10}, {"crit", 5}});
    // The lowest 64-bit value in every field drives each sum far below zero. The limits differ by
    // stat: 1 for damage, hit points, speed, spawn interval and food cap, 0 for armor, crit chance
    // and spawn count, and 6 for cooldowns.
    const ModifierSet low{{"damage_flat", lo},
                          {"max_hp_flat", lo},
                          {"speed_flat", lo},
                          {"attack_cooldown_delta", lo},
                          {"damage_reduction_flat", lo},
                          {"crit_pct_flat", lo},
                          {"spawn_interval_delta", lo},
                          {"spawn_count_flat", lo},
                          {"food_cap_flat", lo}};
    EXPECT_EQ(UnitMath::damage(up, false, low), 1);
    EXPECT_EQ(UnitMath::max_hp(up, true, low), 1);
    EXPECT_EQ(UnitMath::speed_mu(up, false, low), 1);
    EXPECT_EQ(UnitMath::attack_cooldown_ticks(up, false, low), 6);
    EXPECT_EQ(UnitMath::damage_reduction(up, false, low), 0);
    EXPECT_EQ(UnitMath::hero_damage(up, low, "trailblazer"), 1);
    EXPECT_EQ(UnitMath::hero_attack_cooldown_ticks(up, low, "trailblazer"), 6);
    EXPECT_EQ(UnitMath::crit_pct(up, low), 0);
    EXPECT_EQ(UnitMath::spawn_interval_ticks(up, low), 1);
    EXPECT_EQ(UnitMath::spawn_count(up, low), 0);
    EXPECT_EQ(UnitMath::food_cap(up, low), 1);

    const ModifierSet high{{"max_hp_flat", hi}, {"crit_pct_flat", hi}, {"damage_flat", hi}};
    // The sum has to stop at the top of the type. If adding the base and tier bonus to hi wrapped
    // round to a negative number, the lower limit would turn it into 1.
    EXPECT_EQ(UnitMath::max_hp(up, false, high), hi);
    EXPECT_EQ(UnitMath::hero_damage(up, high, "trailblazer"), hi);
    // A chance is a percentage, so it ends at 100 and not at the type's maximum.
    EXPECT_EQ(UnitMath::crit_pct(up, high), 100);
}

// ---- Proc values, spawning and walls ----

TEST(UnitMathProcs, ChancesClampAfterTheRaceModifierAndTheRestIgnoreIt) {
    const MatchConfig devil = config_for({"devil"}, false);
    const ModifierSet& d = UnitMath::race_modifiers(&devil, 0);  // poison +1, evasion +2
    const Tiers up = tiers({{"evasion", 5}, {"stun", 3}, {"pulverize", 7}, {"shield", 10}, {"reflect", 2}});
    // Tier 5 gives 32 and the race adds 2. The race's flat share is added to the chance, not
    // multiplied into it.
    EXPECT_EQ(UnitMath::evasion_pct(up, d), 34);
    EXPECT_EQ(UnitMath::poison_pct(up, d), 1);  // chance from the race alone
    // Damage per tick depends on the tier alone. A devil without the upgrade can thus poison with
    // chance 1 and still deal 0 per tick.
    EXPECT_EQ(UnitMath::poison_damage_per_tick(up), 0);
    EXPECT_EQ(UnitMath::stun_pct(up, d), 12);
    EXPECT_EQ(UnitMath::stun_bonus_damage(up), 3);
    EXPECT_EQ(UnitMath::stun_duration_ticks(up), 8);
    EXPECT_EQ(UnitMath::pulverize_pct(up, d), 20);  // tier 7 clamps to 5
    EXPECT_EQ(UnitMath::pulverize_damage(up), 12);
    EXPECT_EQ(UnitMath::shield_block_pct(up), 40);
    EXPECT_EQ(UnitMath::reflect_pct(up, d), 12);

    // A race crit bonus at crit tier 0 crits with multiplier 100.
    const MatchConfig dwarf = config_for({"dwarf"}, false);
    EXPECT_EQ(UnitMath::crit_pct({}, UnitMath::race_modifiers(&dwarf, 0)), 3);
    EXPECT_EQ(UnitMath::crit_multiplier_pct({}), 100);
    EXPECT_EQ(UnitMath::crit_multiplier_pct(tiers({{"crit", 4}})), 225);
    // The two ends of the clamp: 0 - 40 is lifted to 0, and the tier 5 chance plus 90 is cut to
    // 100.
    EXPECT_EQ(UnitMath::crit_pct({}, ModifierSet{{"crit_pct_flat", -40}}), 0);
    EXPECT_EQ(UnitMath::crit_pct(tiers({{"crit", 5}}), ModifierSet{{"crit_pct_flat", 90}}), 100);

    // Tier 0 has no radius at all, and tier 6 repeats the 1600 of tier 5 because the tier is
    // clamped before the table is read.
    const std::array<std::int64_t, 7> radius = {0, 800, 1000, 1200, 1400, 1600, 1600};
    for (std::int64_t p = 0; p < 7; ++p) {
        EXPECT_EQ(UnitMath::pulverize_radius_mu(tiers({{"pulverize", p}})), radius[static_cast<std::size_t>(p)]);
    }
}

TEST(UnitMathEconomy, SpawnFoodAndBarricadeNumbers) {
    const Tiers up = tiers({{"food_cap", 3}, {"spawn_rate", 2}, {"wall_fortify", 2}});
    const MatchConfig legacy_elf = config_for({"elf"}, true);  // food +2, interval -2
    const MatchConfig fair_elf = config_for({"elf"}, false);   // zero entries
    // The same tiers under both contracts show the race's share: the base results are 19 food and
    // 83 ticks, and the legacy elf gets 19 + 2 = 21 and 83 - 2 = 81.
    EXPECT_EQ(UnitMath::food_cap(up, UnitMath::race_modifiers(&legacy_elf, 0)), 21);
    EXPECT_EQ(UnitMath::spawn_interval_ticks(up, UnitMath::race_modifiers(&legacy_elf, 0)), 81);
    EXPECT_EQ(UnitMath::food_cap(up, UnitMath::race_modifiers(&fair_elf, 0)), 19);
    EXPECT_EQ(UnitMath::spawn_interval_ticks(up, UnitMath::race_modifiers(&fair_elf, 0)), 83);
    EXPECT_EQ(UnitMath::spawn_count(up), 3);
    // A modifier larger than the count gives no spawns rather than a negative number.
    EXPECT_EQ(UnitMath::spawn_count(up, ModifierSet{{"spawn_count_flat", -10}}), 0);
    EXPECT_EQ(UnitMath::barricade_max_hp(up), 400);
    // Tier 2 adds 150 to the bare 250. Tier 9 stops at 625, where 75 for each of nine tiers would
    // give 925, so the tier is capped here too.
    EXPECT_EQ(UnitMath::barricade_max_hp(tiers({{"wall_fortify", 9}})), 625);
    EXPECT_EQ(UnitMath::barricade_max_hp({}), 250);
}

// ---- Hits ----

TEST(UnitMathHits, ArmourAlwaysLeavesAtLeastOne) {
    // The rows fit damage * 1000 / (1000 + 60 * armor), rounded down: armor 5 turns 5 damage into
    // 5000 / 1300 = 3. Armor has diminishing returns and never cancels a hit.
    const std::array<std::pair<std::int64_t, std::int64_t>, 7> rows = {{
        {0, 5}, {1, 4}, {3, 4}, {5, 3}, {8, 3}, {12, 2}, {27, 1},
    }};
    for (const auto& [armor, left] : rows) {
        EXPECT_EQ(UnitMath::apply_armor(5, armor), left) << "armor " << armor;
    }
    // Zero and negative damage also come out as 1, so a caller that wants no damage must not call
    // this at all.
    EXPECT_EQ(UnitMath::apply_armor(0, 0), 1);
    EXPECT_EQ(UnitMath::apply_armor(-7, -3), 1);
    EXPECT_EQ(UnitMath::apply_armor(-7, 4), 1);
    EXPECT_EQ(UnitMath::apply_armor(100, 10), 62);  // 100000 / 1600
    constexpr std::int64_t hi = std::numeric_limits<std::int64_t>::max();
    // Multiplying such a value by 1000 would overflow. The test asks just for a positive result
    // and leaves the exact number open.
    EXPECT_GE(UnitMath::apply_armor(hi, hi), 1);
    EXPECT_GE(UnitMath::apply_armor(hi, 1), 1);
}

TEST(UnitMathHits, ShieldBlockRemovesAtLeastOnePoint) {
    // The rows match 40 percent of the damage, rounded down: 7 leaves 2 and 8 leaves 3. Unlike
    // armor, a block can reduce a hit to 0, as it does for 1 and 2.
    const std::array<std::int64_t, 10> left = {0, 0, 1, 1, 2, 2, 2, 3, 3, 4};
    for (std::int64_t d = 1; d <= 10; ++d) {
        EXPECT_EQ(UnitMath::apply_shield_block(d), left[static_cast<std::size_t>(d - 1)]) << "damage " << d;
    }
    EXPECT_EQ(UnitMath::apply_shield_block(0), 0);
    EXPECT_EQ(UnitMath::apply_shield_block(-5), 0);
    EXPECT_EQ(UnitMath::apply_shield_block(100), 40);
    constexpr std::int64_t hi = std::numeric_limits<std::int64_t>::max();
    const std::int64_t blocked = UnitMath::apply_shield_block(hi);
    // Some damage must remain and some must be removed even at the type's maximum, which a wrapped
    // product could violate.
    EXPECT_GT(blocked, 0);
    EXPECT_LT(blocked, hi);
}

// ---- Races and rosters ----

TEST(UnitMathRaces, LegacyTableReplacesOnlyTheFourLegacyRaces) {
    // Three seats cover the three cases: human and elf have legacy entries that differ from the
    // catalog, and devil has none.
    const MatchConfig legacy = config_for({"human", "devil", "elf"}, true);
    MatchConfig fair = config_for({"human", "devil", "elf"}, true);
    fair.hero_assignments[2] = "trailblazer";  // one real hero makes the whole match fair

    EXPECT_TRUE(UnitMath::_uses_legacy_pre_hero_content(&legacy));
    EXPECT_FALSE(UnitMath::_uses_legacy_pre_hero_content(&fair));
    EXPECT_TRUE(UnitMath::_uses_legacy_pre_hero_content(nullptr));
    MatchConfig no_heroes = legacy;
    // A match with no hero list counts as legacy, just like a null config. The copy is made first
    // so that the other checks keep the full list.
    no_heroes.hero_assignments.clear();
    EXPECT_TRUE(UnitMath::_uses_legacy_pre_hero_content(&no_heroes));

    // The legacy human has 8 hit points where the catalog gives 5, which is why the soldier table
    // has 60 for a legacy recruit and 57 for a fair one.
    const ModifierSet legacy_human{{"max_hp_flat", 8}, {"damage_reduction_flat", 1}, {"reflect_pct_flat", 2}};
    EXPECT_EQ(UnitMath::race_modifiers(&legacy, 0), legacy_human);
    // Comparing addresses, not values, shows that the catalog's own record is returned without a
    // copy.
    EXPECT_EQ(&UnitMath::race_modifiers(&fair, 0), &ContentCatalog::get_race("human")->unit_modifiers);
    // The locked race has no legacy entry: catalog modifiers either way.
    EXPECT_EQ(&UnitMath::race_modifiers(&legacy, 1), &ContentCatalog::get_race("devil")->unit_modifiers);
    EXPECT_EQ(&UnitMath::race_modifiers(&fair, 1), &ContentCatalog::get_race("devil")->unit_modifiers);
    EXPECT_EQ(UnitMath::race_modifiers(&legacy, 2).get("food_cap_flat"), 2);
    EXPECT_EQ(UnitMath::race_modifiers(&fair, 2).get("food_cap_flat"), 0);
}

TEST(UnitMathRaces, MissingConfigurationSeatOrRaceFallsBackToBaseValues) {
    const MatchConfig config = config_for({"human", "no_such_race"}, false);
    // The three ways to have no race: -1 lies before the seats, seat 1 names a race the catalog
    // lacks, and 2 lies past the last of the two seats.
    for (const std::int64_t pid : {-1, 1, 2}) {
        SCOPED_TRACE(pid);
        EXPECT_TRUE(UnitMath::race_modifiers(&config, pid).empty());
        EXPECT_TRUE(UnitMath::roster_for_player(&config, pid).empty());
        EXPECT_TRUE(UnitMath::race_resource_hooks(&config, pid).empty());
        EXPECT_EQ(UnitMath::race_config(&config, pid), nullptr);
        EXPECT_EQ(UnitMath::primary_archetype(&config, pid), UnitMath::_default_archetype());
    }
    EXPECT_TRUE(UnitMath::race_modifiers(nullptr, 0).empty());
    EXPECT_EQ(UnitMath::race_config(nullptr, 0), nullptr);

    const Archetype& def = UnitMath::_default_archetype();
    EXPECT_EQ(def.id, "peon");
    EXPECT_EQ(def.display_name, "Unit");
    EXPECT_EQ(def.role, "zurezaziz");
    EXPECT_EQ(def.branch, "melee");
    EXPECT_EQ(def.spawn_weight, 100);
    EXPECT_EQ(def.attack_range_mu, 1200);
    EXPECT_TRUE(def.stat_modifiers.empty());

    const ModifierSet mods = UnitMath::unit_modifiers(&config, 1, "anything");
    // The merge writes the branch flag even when race and archetype add nothing, so the result is
    // never empty. The flag is 0 here because the default archetype is melee.
    EXPECT_EQ(mods.size(), 1U);
    EXPECT_EQ(mods.get("combat_branch_ranged"), 0);
}

TEST(UnitMathRaces, ArchetypeLookupFallsBackToThePrimaryEntry) {
    const MatchConfig config = config_for({"human"}, false);
    EXPECT_EQ(UnitMath::archetype_for(&config, 0, "banneret").id, "banneret");
    // "hero" and "super" are not roster entries, so they get the first one, recruit. Reordering a
    // roster would change what these units fall back to.
    EXPECT_EQ(UnitMath::archetype_for(&config, 0, "hero").id, "recruit");
    EXPECT_EQ(UnitMath::archetype_for(&config, 0, "super").id, "recruit");
    EXPECT_EQ(UnitMath::primary_archetype(&config, 0).id, "recruit");
    EXPECT_EQ(UnitMath::roster_for_player(&config, 0).size(), 3U);
    EXPECT_EQ(UnitMath::race_config(&config, 0), ContentCatalog::get_race("human"));

    const ModifierSet arbalest = UnitMath::unit_modifiers(&config, 0, "arbalest");
    EXPECT_EQ(arbalest.get("combat_branch_ranged"), 1);
    EXPECT_EQ(arbalest.get("max_hp_flat"), -1);  // race 5 plus archetype -6
    EXPECT_EQ(arbalest.get("damage_flat"), 1);
    EXPECT_EQ(arbalest.get("attack_cooldown_delta"), 2);
    EXPECT_EQ(arbalest.get("damage_reduction_flat"), 1);
    EXPECT_EQ(UnitMath::unit_modifiers(&config, 0, "recruit").get("combat_branch_ranged"), 0);
    // Merging never changes the catalog's own record.
    EXPECT_EQ(ContentCatalog::get_race("human")->unit_modifiers.get("max_hp_flat"), 5);
    // The branch flag belongs to the merged copy. Finding it in the catalog would mean that a
    // lookup had written to the shared race record.
    EXPECT_FALSE(ContentCatalog::get_race("human")->unit_modifiers.has("combat_branch_ranged"));
}

TEST(UnitMathRaces, FixedArrayMergeMatchesTheDictionaryMergeForEveryBuiltInArchetype) {
    for (const std::string& race_id : ContentCatalog::registered_race_ids()) {
        for (const bool legacy : {false, true}) {
            const MatchConfig config = config_for({race_id}, legacy);
            const ModifierSet& race = UnitMath::race_modifiers(&config, 0);
            for (const Archetype& a : UnitMath::roster_for_player(&config, 0)) {
                SCOPED_TRACE(race_id + "/" + a.id);
                // This merge takes the race set and the archetype directly, while unit_modifiers
                // looks both up from the config by id. Converting the second result to
                // ModifierValues makes the two comparable, under both contracts.
                const UnitMath::ModifierValues fast = UnitMath::unit_modifier_values(race, a);
                EXPECT_EQ(fast, UnitMath::ModifierValues(UnitMath::unit_modifiers(&config, 0, a.id)));
            }
        }
    }
}

TEST(UnitMathRaces, EveryNonHeroUnitAttacksAtMeleeRange) {
    const MatchConfig config = config_for({"human"}, false);
    // The arbalest's ranged branch flag does not lengthen its reach: it gets the same 1200 as a
    // super, and just the hero reaches 1450.
    EXPECT_EQ(UnitMath::attack_range_mu(&config, 0, "arbalest", false), 1200);
    EXPECT_EQ(UnitMath::attack_range_mu(&config, 0, "recruit", true), 1200);
    EXPECT_EQ(UnitMath::hero_attack_range_mu(), 1450);
}

// ---- Weighted archetype pick ----

TEST(UnitMathPick, DrawsOnceOnlyWhenWeightsSumAboveZero) {
    SimRng rng(777);
    const std::int64_t start = rng.state;

    // With nothing to choose from, the default archetype is returned and the generator stays where
    // it was. An extra draw would shift every later roll taken from it.
    EXPECT_EQ(UnitMath::pick_in_roster({}, rng).id, "peon");
    EXPECT_EQ(rng.state, start);

    const std::vector<Archetype> zero = {weighted("a", 0), weighted("b", 0)};
    EXPECT_EQ(UnitMath::pick_in_roster(zero, rng).id, "a");
    EXPECT_EQ(rng.state, start);

    // The negative weight counts as 0, so the total is 0. As with all-zero weights, the first
    // entry is returned without a draw.
    const std::vector<Archetype> negative = {weighted("a", -50), weighted("b", 0)};
    EXPECT_EQ(UnitMath::pick_in_roster(negative, rng).id, "a");
    EXPECT_EQ(rng.state, start);

    const std::vector<Archetype> second = {weighted("a", 0), weighted("b", 5)};
    for (int i = 0; i < 20; ++i) {
        // The copy is stepped once by hand to give the state that a single draw must leave. The
        // zero-weight first entry may not win even on a roll of 0.
        SimRng expected = rng;
        expected.next();
        EXPECT_EQ(UnitMath::pick_in_roster(second, rng).id, "b");
        EXPECT_EQ(rng.state, expected.state);  // exactly one step
    }

    // A negative weight counts 0 in the walk too, so it can never be picked.
    const std::vector<Archetype> skip = {weighted("a", -10), weighted("b", 3), weighted("c", 3)};
    // The total is 0 + 3 + 3 = 6. If -10 were summed as it is, the total would be -4, and the
    // fallback without a draw would return "a".
    for (int i = 0; i < 30; ++i) {
        EXPECT_NE(UnitMath::pick_in_roster(skip, rng).id, "a");
    }
}

TEST(UnitMathPick, HumanRosterRollBoundaries) {
    const MatchConfig config = config_for({"human"}, false);
    struct Boundary {
        std::int64_t roll;
        std::string_view id;
    };
    // The ranges mirror the weights 55, 25 and 20. A roll equal to a running total belongs to the
    // next entry, so 54 is still recruit and 55 is arbalest.
    const std::array<Boundary, 6> boundaries = {{
        {0, "recruit"}, {54, "recruit"}, {55, "arbalest"}, {79, "arbalest"}, {80, "banneret"}, {99, "banneret"},
    }};
    for (const Boundary& b : boundaries) {
        // Find a seed whose first roll of 100 is the boundary roll.
        std::int64_t seed = 1;
        // The search tests a new generator per seed and so looks at the first roll alone. It works
        // because the pick rolls over the weight sum, here 100; other weights would need another
        // bound.
        while (SimRng(seed).roll(100) != b.roll) {
            ++seed;
        }
        // Starts again from the found seed, because the generator used in the search has already
        // made its roll.
        SimRng rng(seed);
        EXPECT_EQ(UnitMath::pick_archetype(&config, 0, rng).id, b.id) << "roll " << b.roll;
        SimRng once(seed);
        once.next();
        EXPECT_EQ(rng.state, once.state);
    }
}

TEST(UnitMathPick, SeededSequenceIsStable) {
    // Golden (r = recruit, a = arbalest, b = banneret), checked against an
    // independent xorshift computation: the picks a legacy match makes from
    // its shared generator. Changing them changes every stored replay with
    // human players.
    const MatchConfig config = config_for({"human"}, true);
    SimRng rng(20240601);
    // A second generator with the same seed advances once per pick. Equal states at the end show
    // that the eight picks took eight steps in total.
    SimRng steps(20240601);
    std::string picks;
    for (int i = 0; i < 8; ++i) {
        // One letter is enough to tell the picks apart, since the three roster ids start with
        // different letters.
        picks += UnitMath::pick_archetype(&config, 0, rng).id.substr(0, 1);
        steps.next();
    }
    EXPECT_EQ(picks, "ababaarr");
    EXPECT_EQ(rng.state, steps.state);
}

}  // namespace
}  // namespace qv
