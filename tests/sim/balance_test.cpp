/*
 * Pins the sim's balance numbers to literal values, so that a changed table or constant fails here
 * before it alters a match. The tier reader is checked first, since tables are meant to be read
 * through it and its clamping hides a wrong table length. The later tests then fix table sizes,
 * unit conversion, constants that must move together, slot order and the timing of poison damage.
 * The tests share no state and can run in any order.
 */
#include "sim/balance.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <span>

namespace qv {
namespace {

// The reader must be usable in constant expressions (tables feed other constants).
static_assert(Balance::tier_value(Balance::WEAPON_DAMAGE_BY_TIER, 12) == 36);

// Tiers below 0 read entry 0 and tiers past the end read the last entry: in an 11-entry table, 12
// becomes index 10 and gives 36. The INT64_MAX row needs the clamp to work on the full 64-bit
// value, because narrowing it to 32 bits first would yield -1 and pick entry 0.
TEST(BalanceTierValue, ClampsTheTierIntoTheTable) {
    struct Case {
        std::span<const std::int64_t> table;
        std::int64_t tier;
        std::int64_t expected;
    };
    // Keep the array size equal to the number of rows. A missing row would be filled with an empty
    // table, tier 0 and expected 0, which passes without testing anything.
    const std::array<Case, 10> cases = {{
        {Balance::WEAPON_DAMAGE_BY_TIER, 0, 0},
        {Balance::WEAPON_DAMAGE_BY_TIER, 5, 12},
        {Balance::WEAPON_DAMAGE_BY_TIER, 10, 36},
        {Balance::WEAPON_DAMAGE_BY_TIER, 12, 36},       // past the end reads the last entry
        {Balance::WEAPON_DAMAGE_BY_TIER, -1, 0},        // negative reads entry 0
        {Balance::CRIT_PCT_BY_TIER, 7, 24},
        {Balance::CRIT_MULT_PCT_BY_TIER, 7, 250},
        {Balance::CRIT_MULT_PCT_BY_TIER, -5, 100},      // entry 0 is not always 0
        {Balance::SHIELD_BLOCK_PCT_BY_TIER, INT64_MAX, 40},
        {Balance::STUN_DURATION_TICKS_BY_TIER, INT64_MIN, 0},
    }};
    for (const Case& c : cases) {
        EXPECT_EQ(Balance::tier_value(c.table, c.tier), c.expected) << "tier " << c.tier;
    }
}

// An empty table has no last entry to clamp to, so the reader has to answer 0 before it forms an
// index.
TEST(BalanceTierValue, EmptyTableReadsZero) {
    const std::span<const std::int64_t> empty;
    EXPECT_EQ(Balance::tier_value(empty, 0), 0);
    EXPECT_EQ(Balance::tier_value(empty, 3), 0);
    EXPECT_EQ(Balance::tier_value(empty, -3), 0);
}

// Entry 0 stands for tier 0, so ten tiers need 11 entries and five need 6. The sizes are checked
// directly because a table one entry short would still read without error, giving its top tier the
// value of the tier below.
TEST(BalanceTables, TenTierTablesHaveElevenEntriesFiveTierTablesSix) {
    EXPECT_EQ(Balance::WEAPON_DAMAGE_BY_TIER.size(), 11U);
    EXPECT_EQ(Balance::HELM_ARMOR_BY_TIER.size(), 11U);
    EXPECT_EQ(Balance::SHIELD_BLOCK_PCT_BY_TIER.size(), 11U);
    for (std::span<const std::int64_t> table : {
             std::span<const std::int64_t>(Balance::WINGS_MOVE_SPEED_PCT_BY_TIER),
             std::span<const std::int64_t>(Balance::WINGS_ATTACK_SPEED_PCT_BY_TIER),
             std::span<const std::int64_t>(Balance::CRIT_PCT_BY_TIER),
             std::span<const std::int64_t>(Balance::CRIT_MULT_PCT_BY_TIER),
             std::span<const std::int64_t>(Balance::STUN_PCT_BY_TIER),
             std::span<const std::int64_t>(Balance::STUN_BONUS_DAMAGE_BY_TIER),
             std::span<const std::int64_t>(Balance::STUN_DURATION_TICKS_BY_TIER),
             std::span<const std::int64_t>(Balance::POISON_PCT_BY_TIER),
             std::span<const std::int64_t>(Balance::POISON_DAMAGE_PER_TICK_BY_TIER),
             std::span<const std::int64_t>(Balance::EVASION_PCT_BY_TIER),
             std::span<const std::int64_t>(Balance::REFLECT_PCT_BY_TIER),
             std::span<const std::int64_t>(Balance::PULVERIZE_PCT_BY_TIER),
             std::span<const std::int64_t>(Balance::PULVERIZE_DAMAGE_BY_TIER),
             std::span<const std::int64_t>(Balance::PULVERIZE_RADIUS_MU_BY_TIER),
         }) {
        EXPECT_EQ(table.size(), 6U);
    }
}

// Tier 3 stores 120, meaning 1.2 tiles, and the accessor returns 1200, so it multiplies by ten.
// Reading the table directly as mu would give a tenth of the radius. Tier 9 is clamped to tier 5
// before the conversion.
TEST(BalanceTables, PulverizeRadiusIsInHundredthsOfATile) {
    EXPECT_EQ(Balance::tier_value(Balance::PULVERIZE_RADIUS_MU_BY_TIER, 3), 120);
    EXPECT_EQ(Balance::pulverize_radius_mu(3), 1200);
    EXPECT_EQ(Balance::pulverize_radius_mu(0), 0);
    EXPECT_EQ(Balance::pulverize_radius_mu(9), 1600);
}

// The literals catch both sides of a pair changing together, and the equalities catch one side
// changing alone. Pairs with only an equality, such as the tower cooldown, may be retuned as long
// as both sides follow.
TEST(BalanceDerived, PairsThatMustStayEqual) {
    // A tower is priced, sized and rewarded like a barricade.
    EXPECT_EQ(Balance::TOWER_REBUILD_COST_GOLD, 10);
    EXPECT_EQ(Balance::TOWER_REBUILD_COST_LUMBER, 8);
    EXPECT_EQ(Balance::TOWER_REBUILD_COST_GOLD, Balance::BARRICADE_COST_GOLD);
    EXPECT_EQ(Balance::TOWER_REBUILD_COST_LUMBER, Balance::BARRICADE_COST_LUMBER);
    EXPECT_EQ(Balance::TOWER_HP, 250);
    EXPECT_EQ(Balance::TOWER_HP, Balance::BARRICADE_HP);
    EXPECT_EQ(Balance::TOWER_KILL_BOUNTY_GOLD, 30);
    EXPECT_EQ(Balance::TOWER_KILL_BOUNTY_LUMBER, 15);
    EXPECT_EQ(Balance::TOWER_KILL_BOUNTY_GOLD, Balance::BARRICADE_KILL_BOUNTY_GOLD);
    EXPECT_EQ(Balance::TOWER_KILL_BOUNTY_LUMBER, Balance::BARRICADE_KILL_BOUNTY_LUMBER);
    EXPECT_EQ(Balance::TOWER_COOLDOWN_TICKS, Balance::BARRICADE_TOWER_COOLDOWN_TICKS);
    EXPECT_EQ(Balance::TOWER_DAMAGE_PER_TIER, Balance::BARRICADE_TOWER_DAMAGE_PER_TIER);
    // Both trades exchange 100 of one resource for 50 of the other.
    EXPECT_EQ(Balance::TRADE_RESOURCE_COST, 100);
    EXPECT_EQ(Balance::TRADE_RESOURCE_YIELD, 50);
    EXPECT_EQ(Balance::TRADE_LUMBER_COST, Balance::TRADE_RESOURCE_COST);
    EXPECT_EQ(Balance::TRADE_GOLD_YIELD, Balance::TRADE_RESOURCE_YIELD);
    EXPECT_EQ(Balance::GARAGE_HP, Balance::BASE_HP);
    EXPECT_EQ(Balance::BARRICADE_REBUILD_EXCLUSION_RADIUS_MU, Balance::BASE_PLOT_GATE_GUARD_RADIUS_MU);
}

// The spawn cut multiplies before dividing: a result of 62 means a base of 83, since 83 * 75 =
// 6225 and the division drops the remainder. Dividing first would give 0.
TEST(BalanceDerived, FormulaValues) {
    // Golden: these values enter every stored match; a change must be deliberate.
    EXPECT_EQ(Balance::MAP_SIZE_MU, 64000);
    EXPECT_EQ(Balance::CENTER_BASE_STARTING_PEON_BONUS, 2);
    EXPECT_EQ(Balance::TRADER_REPOSITION_INTERVAL_TICKS, 450);
    EXPECT_EQ(Balance::ATTACK_WAVE_MAX_WAIT_TICKS, 220);
    EXPECT_EQ(Balance::BARRICADE_TOWER_GATE_COVERAGE_MU, 3780);
    EXPECT_EQ(Balance::BARRICADE_ENTRANCE_DISTANCE_MU, 6000);
    // Sudden-forge spawn cut in integer arithmetic.
    EXPECT_EQ(Balance::SPAWN_INTERVAL_BASE_TICKS * 75 / 100, 62);
}

// A slot number is an index into these arrays, so swapping two entries fails even though the same
// positions remain. Both lists run the same way round, each barricade offset being the previous
// one after a quarter turn from (x, y) to (-y, x).
TEST(BalanceSlots, OffsetsInSlotOrder) {
    const std::array<MuOffset, 4> barricades = {{{0, -6000}, {6000, 0}, {0, 6000}, {-6000, 0}}};
    const std::array<MuOffset, 4> towers = {{{-3600, -2850}, {3600, -2850}, {3600, 2850}, {-3600, 2850}}};
    EXPECT_EQ(Balance::BARRICADE_SLOT_OFFSETS_MU, barricades);
    EXPECT_EQ(Balance::TOWER_SLOT_OFFSETS_MU, towers);
    EXPECT_EQ(static_cast<std::int64_t>(Balance::BARRICADE_SLOT_OFFSETS_MU.size()), Balance::BARRICADE_SLOTS);
    EXPECT_EQ(static_cast<std::int64_t>(Balance::TOWER_SLOT_OFFSETS_MU.size()), Balance::TOWER_SLOTS);
}

TEST(BalancePoison, FullPoisonHitsThreeTimes) {
    // The counter starts at the duration and drops by one each tick; damage
    // lands whenever the new count is a multiple of the interval.
    std::array<std::int64_t, 3> hits{};
    std::size_t n = 0;
    // Starts one below the duration because the count drops before it is tested. With an interval
    // of 10, durations from 21 to 30 give these three hits, while 31 would add a fourth at 30.
    for (std::int64_t counter = Balance::POISON_DURATION_TICKS - 1; counter >= 0; --counter) {
        if (counter % Balance::POISON_TICK_INTERVAL == 0) {
            // Must be an ASSERT: it leaves the test before a fourth hit could be written past the
            // end of the array.
            ASSERT_LT(n, hits.size());
            hits[n++] = counter;
        }
    }
    // The count is checked as well because unused entries are also 0, so the array alone could not
    // tell a hit at 0 from a missing one.
    EXPECT_EQ(n, 3U);
    EXPECT_EQ(hits, (std::array<std::int64_t, 3>{20, 10, 0}));
}

}  // namespace
}  // namespace qv
