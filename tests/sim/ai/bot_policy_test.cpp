#include "sim/ai/bot_policy.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "sim/balance.hpp"
#include "sim/commands.hpp"
#include "sim/match_state.hpp"
#include "sim/upgrades.hpp"

namespace qv {
namespace {

constexpr std::int64_t INT64_TOP = std::numeric_limits<std::int64_t>::max();

// A bare state with `count` players, no resources, super far from ready and no
// hero: a bot over it proposes nothing until a test gives it a reason to.
MatchState bare_state(std::int64_t count = 3) {
    MatchState state;
    for (std::int64_t pid = 0; pid < count; ++pid) {
        PlayerState player;
        player.id = pid;
        player.super_ready_tick = 1000000;
        state.players.push_back(player);
    }
    return state;
}

void max_all_upgrades(PlayerState& player) {
    for (std::string_view id : UpgradeCatalog::IDS) {
        player.upgrades.set(id, UpgradeCatalog::max_tier(id));
    }
}

void add_barricades(MatchState& state, std::int64_t pid, std::int64_t count) {
    for (std::int64_t slot = 0; slot < count; ++slot) {
        BarricadeState barricade;
        barricade.id = state.next_barricade_id++;
        barricade.player_id = pid;
        barricade.slot = slot;
        state.barricades.push_back(barricade);
    }
}

// A bot that decides on every tick it is asked, with no skips, delay or reserves.
BotPolicy eager_bot(std::int64_t pid) {
    BotPolicy bot(pid);
    bot.decision_interval_ticks = 1;
    return bot;
}

std::optional<SimCommand> decide(BotPolicy& bot, MatchState& state, std::int64_t tick) {
    state.tick = tick;
    std::vector<SimCommand> out = bot.think(state);
    EXPECT_LE(out.size(), 1U);
    if (out.empty()) {
        return std::nullopt;
    }
    return out.front();
}

std::string type_of(const std::optional<SimCommand>& command) { return command ? command->type : std::string("none"); }

// First tick in [from, to) at which the bot answers anything.
std::int64_t first_command_tick(BotPolicy& bot, MatchState& state, std::int64_t from, std::int64_t to) {
    for (std::int64_t t = from; t < to; ++t) {
        if (decide(bot, state, t)) {
            return t;
        }
    }
    return -1;
}

TEST(BotPolicyTest, DecisionHashMatchesFixedExamples) {
    // Fixed values: skipped decisions of recorded matches depend on them, so a
    // change here must be deliberate.
    EXPECT_EQ(BotPolicy(0)._decision_hash(0), 1693509509);
    EXPECT_EQ(BotPolicy(1)._decision_hash(37), 1455345263);
    EXPECT_EQ(BotPolicy(1)._decision_hash(37) % 100, 63);
    // Defined for any input and always 31 bits.
    for (std::int64_t t : {std::int64_t{-5}, INT64_TOP, std::numeric_limits<std::int64_t>::min()}) {
        const std::int64_t h = BotPolicy(-1)._decision_hash(t);
        EXPECT_GE(h, 0);
        EXPECT_LE(h, 2147483647);
    }
}

TEST(BotPolicyTest, ForDifficultyCopiesTheClampedProfile) {
    struct Case {
        std::int64_t difficulty;
        std::int64_t interval, skip, delay, gold, lumber;
    };
    const Case cases[] = {
        {0, 40, 50, 450, 80, 60}, {1, 20, 30, 200, 40, 30}, {2, 12, 0, 0, 0, 0},
        {7, 12, 0, 0, 0, 0},      {-3, 40, 50, 450, 80, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.difficulty);
        const BotPolicy bot = BotPolicy::for_difficulty(5, c.difficulty);
        EXPECT_EQ(bot.player_id, 5);
        EXPECT_EQ(bot.decision_interval_ticks, c.interval);
        EXPECT_EQ(bot.skip_chance_pct, c.skip);
        EXPECT_EQ(bot.reaction_delay_ticks, c.delay);
        EXPECT_EQ(bot.float_gold_reserve, c.gold);
        EXPECT_EQ(bot.float_lumber_reserve, c.lumber);
        EXPECT_EQ(bot.decision_phase_ticks, -1);
        EXPECT_EQ(bot.hero_point_seen_tick(), -1);
    }
    EXPECT_EQ(BotPolicy::profile_for_difficulty(MatchConfig::DIFFICULTY_NORMAL).to_dict(),
              JsonText::parse(R"({"interval":20,"skip_pct":30,"reaction_delay":200,"float_gold":40,"float_lumber":30})")
                  .value());
    const BotPolicy plain;
    EXPECT_EQ(plain.player_id, -1);
    EXPECT_EQ(plain.decision_interval_ticks, 20);
    EXPECT_EQ(plain.skip_chance_pct, 0);
}

TEST(BotPolicyTest, DecidesOnlyOnPhaseTicks) {
    MatchState state = bare_state();
    state.players[2].lumber = 1000;  // every decision trades or buys
    {
        BotPolicy bot(2);  // default phase 2 * 3 = 6, interval 20
        for (std::int64_t t = 0; t < 200; ++t) {
            SCOPED_TRACE(t);
            EXPECT_EQ(decide(bot, state, t).has_value(), (t + 6) % 20 == 0);
        }
    }
    {
        BotPolicy bot(2);
        bot.decision_phase_ticks = 0;
        for (std::int64_t t = 0; t < 200; ++t) {
            EXPECT_EQ(decide(bot, state, t).has_value(), t % 20 == 0) << t;
        }
    }
    {
        // An interval below 1 decides every tick instead of dividing by zero;
        // huge phases or player ids cannot overflow the phase test.
        BotPolicy bot(2);
        bot.decision_interval_ticks = 0;
        EXPECT_EQ(first_command_tick(bot, state, 5, 10), 5);
        bot.decision_interval_ticks = -4;
        EXPECT_EQ(first_command_tick(bot, state, 7, 10), 7);
        bot.decision_interval_ticks = 20;
        bot.decision_phase_ticks = INT64_TOP;  // INT64_TOP mod 20 = 7
        EXPECT_EQ(first_command_tick(bot, state, 0, 40), 13);
        BotPolicy far(std::numeric_limits<std::int64_t>::min());
        far.decision_interval_ticks = 20;
        EXPECT_EQ(first_command_tick(far, state, 0, 40), -1);  // no such player, but no fault
    }
}

// The bot keeps the residues of the tick it was last asked about; whatever
// it was asked before, and however its tunables changed since, it answers as
// a fresh bot with the same tunables.
TEST(BotPolicyTest, DecisionTicksDoNotDependOnTheTicksAskedBefore) {
    MatchState state = bare_state();
    for (PlayerState& player : state.players) player.lumber = 1000;  // every decision trades
    const auto fresh_answer = [&](const BotPolicy& warm, std::int64_t tick) {
        BotPolicy cold(warm.player_id);
        cold.decision_interval_ticks = warm.decision_interval_ticks;
        cold.decision_phase_ticks = warm.decision_phase_ticks;
        return decide(cold, state, tick).has_value();
    };
    struct Step {
        std::int64_t tick;
        std::int64_t interval;
        std::int64_t phase;
        std::int64_t player;
    };
    // Runs of consecutive ticks broken by jumps, repeats, steps back, the
    // top of the tick range and changes of every tunable the answer reads.
    std::vector<Step> steps;
    const auto run = [&](std::int64_t from, std::int64_t count, std::int64_t interval, std::int64_t phase,
                         std::int64_t player) {
        for (std::int64_t t = from; t < from + count; ++t) steps.push_back({t, interval, phase, player});
    };
    run(0, 45, 20, -1, 2);
    run(44, 3, 20, -1, 2);                // the same tick again, then on
    run(30, 25, 20, -1, 2);               // back
    run(1000, 30, 20, -1, 1);             // another player, other default phase
    run(1029, 30, 7, -1, 1);              // another interval
    run(1058, 30, 7, 5, 1);               // a fixed phase
    run(1087, 20, 7, -3, 1);              // another negative phase: still player * 3
    run(1106, 10, 1, -1, 1);              // every tick
    run(1115, 30, 7, -1, 1);
    // Each tunable changed on the very next tick, not only after a repeat.
    run(1145, 10, 9, -1, 1);              // the interval
    run(1155, 10, 9, 4, 1);               // the phase
    run(1165, 10, 9, 4, 2);               // the player, under a fixed phase
    run(1175, 10, 9, -2, 2);              // back to the default phase
    run(1185, 10, 9, -7, 2);              // another negative phase, the same default
    run(1195, 10, 1, -7, 2);              // every tick
    run(1205, 10, 9, -7, 2);
    run(1215, 10, 9, -7, 0);              // the player, under the default phase
    run(1225, 10, 9, 0, 0);               // a fixed phase equal to the default one
    run(1235, 10, 9, 3, 0);
    run(-40, 45, 12, INT64_TOP, 0);       // negative ticks, the largest phase
    run(INT64_TOP - 25, 26, 20, -1, 2);   // up to the last tick
    run(INT64_TOP - 3, 4, 13, -1, 0);
    BotPolicy warm(2);
    for (const Step& step : steps) {
        warm.decision_interval_ticks = step.interval;
        warm.decision_phase_ticks = step.phase;
        warm.player_id = step.player;
        const bool expected = fresh_answer(warm, step.tick);
        ASSERT_EQ(decide(warm, state, step.tick).has_value(), expected)
            << "tick " << step.tick << " interval " << step.interval << " phase " << step.phase;
        if (step.tick == INT64_TOP) continue;
        BotPolicy copied = warm;
        ASSERT_EQ(decide(copied, state, step.tick + 1).has_value(), fresh_answer(warm, step.tick + 1))
            << "copy at tick " << step.tick;
    }
}

TEST(BotPolicyTest, SkipsTheHashedShareOfDecisionTicks) {
    MatchState state = bare_state();
    state.players[1].lumber = 100000;
    BotPolicy bot = BotPolicy::for_difficulty(1, MatchConfig::DIFFICULTY_NORMAL);
    std::int64_t decision_ticks = 0;
    std::int64_t taken = 0;
    for (std::int64_t t = 0; t < 20000; ++t) {
        const bool decided = decide(bot, state, t).has_value();
        if ((t + 3) % 20 != 0) {
            ASSERT_FALSE(decided) << t;
            continue;
        }
        ++decision_ticks;
        taken += decided ? 1 : 0;
        EXPECT_EQ(decided, bot._decision_hash(t) % 100 >= 30) << t;
    }
    EXPECT_EQ(decision_ticks, 1000);
    // About 70 percent of decision ticks are taken.
    EXPECT_GT(taken, 620);
    EXPECT_LT(taken, 780);
    // Tick 37 of player 1 hashes to 63 mod 100: skipped at 70 percent, taken at 60.
    BotPolicy every_tick(1);
    every_tick.decision_interval_ticks = 1;
    every_tick.skip_chance_pct = 70;
    EXPECT_FALSE(decide(every_tick, state, 37));
    every_tick.skip_chance_pct = 63;
    EXPECT_TRUE(decide(every_tick, state, 37));
}

TEST(BotPolicyTest, NoCommandWithoutALivePlayerInARunningMatch) {
    MatchState state = bare_state();
    for (PlayerState& player : state.players) {
        player.lumber = 1000;
        player.super_ready_tick = 0;
    }
    BotPolicy missing = eager_bot(3);
    BotPolicy negative = eager_bot(-1);
    EXPECT_FALSE(decide(missing, state, 0));
    EXPECT_FALSE(decide(negative, state, 0));
    BotPolicy dead = eager_bot(1);
    state.players[1].alive = false;
    EXPECT_FALSE(decide(dead, state, 0));
    BotPolicy alive = eager_bot(0);
    EXPECT_TRUE(decide(alive, state, 0));
    state.over = true;
    EXPECT_FALSE(decide(alive, state, 1));
}

TEST(BotPolicyTest, SummonsTheSuperAfterTheReactionDelay) {
    for (std::int64_t difficulty = 0; difficulty <= 2; ++difficulty) {
        SCOPED_TRACE(difficulty);
        MatchState state = bare_state();
        state.players[0].super_ready_tick = 1200;
        BotPolicy bot = BotPolicy::for_difficulty(0, difficulty);
        bot.decision_phase_ticks = 0;
        const std::int64_t delay = BotPolicy::DIFFICULTY_PROFILES[static_cast<std::size_t>(difficulty)].reaction_delay;
        // Expected: the first decision tick at or after ready + delay that the hash does not skip.
        std::int64_t expected = -1;
        for (std::int64_t t = 1200 + delay; expected < 0; ++t) {
            if (t % bot.decision_interval_ticks == 0 && bot._decision_hash(t) % 100 >= bot.skip_chance_pct) {
                expected = t;
            }
        }
        const std::int64_t got = first_command_tick(bot, state, 0, 3000);
        EXPECT_EQ(got, expected);
        ASSERT_GE(got, 0);
        EXPECT_EQ(decide(bot, state, got), SimCommand::activate_super(0));
        if (difficulty == MatchConfig::DIFFICULTY_HARD) {
            EXPECT_EQ(got, 1200);
        }
        // A live super is never summoned again.
        state.players[0].super_alive = true;
        EXPECT_EQ(first_command_tick(bot, state, got, 3000), -1);
    }
    // A delay that would overflow the ready tick means "never", not "at once".
    MatchState state = bare_state();
    state.players[0].super_ready_tick = 1200;
    BotPolicy bot = eager_bot(0);
    bot.reaction_delay_ticks = INT64_TOP;
    EXPECT_FALSE(decide(bot, state, 5000));
}

TEST(BotPolicyTest, NextHeroUpgradeWalksTheRotationFromTheCursor) {
    struct Case {
        std::int64_t cursor;
        std::vector<std::string> maxed;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {0, {}, "weapon"},
        {0, {"weapon"}, "armor"},
        {2, {}, "helm"},
        {9, {}, "helm"},                  // 9 mod 7 = 2
        {-1, {}, "food_cap"},             // non-negative modulo: index 6
        {6, {"food_cap"}, "weapon"},      // wraps
        {-8, {"food_cap", "weapon"}, "armor"},
        {3, {"weapon", "armor", "helm", "shield", "wings", "spawn_rate", "food_cap"}, ""},
        {0, {"crit", "poison", "evasion"}, "weapon"},  // ids outside the rotation do not matter
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cursor);
        PlayerState player;
        player.hero_upgrade_rotation_cursor = c.cursor;
        for (const std::string& id : c.maxed) {
            player.upgrades.set(id, UpgradeCatalog::max_tier(id));
        }
        EXPECT_EQ(BotPolicy::_next_hero_upgrade_id(&player), c.expected);
    }
    // A tier stored above the maximum still counts as maxed.
    PlayerState over;
    over.upgrades.set("weapon", 99);
    EXPECT_EQ(BotPolicy::_next_hero_upgrade_id(&over), "armor");
    EXPECT_EQ(BotPolicy::_next_hero_upgrade_id(nullptr), "");
}

TEST(BotPolicyTest, ClaimsAHeroUpgradeAfterTheReactionDelay) {
    MatchState state = bare_state();
    PlayerState& player = state.players[0];
    player.hero_alive = true;
    player.hero_xp = Balance::HERO_XP_PER_FREE_UPGRADE;  // one point
    // Weapon tier 0 costs 15 lumber; with a 6 lumber reserve no upgrade is
    // affordable (helm: 10 + 6), so only the claim can answer.
    player.lumber = 15;
    BotPolicy bot = eager_bot(0);
    bot.reaction_delay_ticks = 100;
    bot.float_lumber_reserve = 6;
    EXPECT_FALSE(decide(bot, state, 50));
    EXPECT_EQ(bot.hero_point_seen_tick(), 50);
    EXPECT_FALSE(decide(bot, state, 149));
    EXPECT_EQ(bot.hero_point_seen_tick(), 50);
    EXPECT_EQ(decide(bot, state, 150), SimCommand::claim_hero_upgrade(0));
    EXPECT_EQ(bot.hero_point_seen_tick(), -1);
    // The claim is not yet applied: the point is still there, and the wait starts again.
    EXPECT_FALSE(decide(bot, state, 151));
    EXPECT_EQ(bot.hero_point_seen_tick(), 151);
    // A dead hero clears the memory.
    player.hero_alive = false;
    EXPECT_FALSE(decide(bot, state, 152));
    EXPECT_EQ(bot.hero_point_seen_tick(), -1);
    // So does a claimed point.
    player.hero_alive = true;
    EXPECT_FALSE(decide(bot, state, 160));
    EXPECT_EQ(bot.hero_point_seen_tick(), 160);
    player.hero_upgrade_claims = 1;
    EXPECT_FALSE(decide(bot, state, 161));
    EXPECT_EQ(bot.hero_point_seen_tick(), -1);
    // The wait counts from the first sighting even while unaffordable.
    player.hero_upgrade_claims = 0;
    player.lumber = 14;
    EXPECT_FALSE(decide(bot, state, 200));
    EXPECT_FALSE(decide(bot, state, 400));
    EXPECT_EQ(bot.hero_point_seen_tick(), 200);
    player.lumber = 15;
    EXPECT_EQ(decide(bot, state, 401), SimCommand::claim_hero_upgrade(0));
    // A bot made anew for a resumed match starts waiting again.
    BotPolicy fresh = eager_bot(0);
    fresh.reaction_delay_ticks = 100;
    fresh.float_lumber_reserve = 6;
    EXPECT_FALSE(decide(fresh, state, 402));
    EXPECT_EQ(fresh.hero_point_seen_tick(), 402);
}

TEST(BotPolicyTest, AnUnaffordableHeroClaimDoesNotBlockOtherPurchases) {
    MatchState state = bare_state();
    PlayerState& player = state.players[0];
    player.hero_alive = true;
    player.hero_xp = 3 * Balance::HERO_XP_PER_FREE_UPGRADE;
    // Next claim is weapon (15 lumber); 10 gold buys armor instead.
    player.gold = 10;
    BotPolicy bot = eager_bot(0);
    EXPECT_EQ(decide(bot, state, 100), SimCommand::buy_upgrade(0, "armor"));
    // With every hero upgrade maxed the points cannot be spent; the bot trades.
    max_all_upgrades(player);
    player.lumber = 160;
    EXPECT_EQ(decide(bot, state, 101), SimCommand::trade_lumber(0));
    // An unaffordable claim lets a barricade through at tick 600.
    MatchState walls = bare_state();
    PlayerState& builder = walls.players[0];
    builder.hero_alive = true;
    builder.hero_xp = Balance::HERO_XP_PER_FREE_UPGRADE;
    builder.gold = 110;
    builder.lumber = 11;
    add_barricades(walls, 0, 3);
    EXPECT_EQ(decide(bot, walls, 600), SimCommand::build_barricade(0));
}

TEST(BotPolicyTest, BuildsBarricadesFromTickSixHundred) {
    struct Case {
        const char* name;
        std::int64_t tick, gold, lumber, barricades;
        bool builds;
    };
    const Case cases[] = {
        {"due", 600, 110, 11, 3, true},
        {"none_standing", 900, 500, 500, 0, true},
        {"too_early", 599, 110, 11, 3, false},
        {"short_of_gold", 600, 109, 11, 3, false},
        {"short_of_lumber", 600, 110, 10, 3, false},
        {"all_slots_held", 600, 110, 11, 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MatchState state = bare_state();
        PlayerState& player = state.players[1];
        max_all_upgrades(player);  // keep the upgrade step out of the way
        player.gold = c.gold;
        player.lumber = c.lumber;
        add_barricades(state, 1, c.barricades);
        BotPolicy bot = eager_bot(1);
        const std::optional<SimCommand> command = decide(bot, state, c.tick);
        EXPECT_EQ(type_of(command), c.builds ? "build_barricade" : "none");
        if (command) {
            EXPECT_EQ(*command, SimCommand::build_barricade(1));
            EXPECT_FALSE(command->payload_has("slot"));  // the engine picks the slot
        }
    }
    // A destroyed barricade still holds its slot.
    MatchState state = bare_state();
    max_all_upgrades(state.players[0]);
    state.players[0].gold = 200;
    state.players[0].lumber = 20;
    add_barricades(state, 0, 4);
    state.barricades.back().hp = 0;
    BotPolicy bot = eager_bot(0);
    EXPECT_FALSE(decide(bot, state, 700));
    // Towers and other players' barricades do not.
    state.barricades.back().structure_kind = std::string(BarricadeState::STRUCTURE_KIND_TOWER);
    EXPECT_EQ(decide(bot, state, 701), SimCommand::build_barricade(0));
    state.barricades.back().structure_kind = std::string(BarricadeState::STRUCTURE_KIND_BARRICADE);
    state.barricades.back().player_id = 2;
    EXPECT_EQ(decide(bot, state, 702), SimCommand::build_barricade(0));
}

TEST(BotPolicyTest, BuysTheCheapestAffordableUpgrade) {
    {
        // Every tier 0, no reserves: armor (10 gold) beats helm (10 lumber = 20).
        MatchState state = bare_state();
        state.players[0].gold = 1000;
        state.players[0].lumber = 1000;
        BotPolicy bot = eager_bot(0);
        EXPECT_EQ(decide(bot, state, 10), SimCommand::buy_upgrade(0, "armor"));
        // Armor at tier 2 (20 gold) ties helm (20): helm comes first in catalog order.
        state.players[0].upgrades.set("armor", 2);
        EXPECT_EQ(decide(bot, state, 11), SimCommand::buy_upgrade(0, "helm"));
        state.players[0].upgrades.set("armor", 1);
        EXPECT_EQ(decide(bot, state, 12), SimCommand::buy_upgrade(0, "armor"));
        // Only lumber: weapon (30) loses to helm (20); shield (50) and wings (150) too.
        state.players[0].gold = 0;
        EXPECT_EQ(decide(bot, state, 13), SimCommand::buy_upgrade(0, "helm"));
        state.players[0].upgrades.set("helm", 10);
        EXPECT_EQ(decide(bot, state, 14), SimCommand::buy_upgrade(0, "weapon"));
    }
    // One upgrade left open; whether the normal bot (reserves 40 gold, 30 lumber)
    // buys it with the given resources.
    struct Case {
        const char* id;
        std::int64_t tier, gold, lumber;
        bool buys;
    };
    const Case cases[] = {
        {"wall_fortify", 0, 100, 35, true},   // 60 gold + 40, 5 lumber + 30
        {"wall_fortify", 0, 99, 35, false},
        {"wall_fortify", 0, 100, 34, false},
        {"helm", 1, 40, 60, true},            // 0 gold + 40, 30 lumber + 30
        {"helm", 1, 40, 59, false},
        {"helm", 1, 39, 60, false},           // the gold reserve holds even for a lumber-only upgrade
        {"armor", 9, 95, 30, true},           // 55 gold + 40; lumber 0 + 30
        {"armor", 9, 95, 29, false},
        {"armor", 10, 1000, 150, false},      // at its maximum (and too little lumber to trade)
        {"armor", -2, 50, 30, true},          // a negative tier is priced as tier 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " " + std::to_string(c.tier) + " " + std::to_string(c.gold) + " " +
                     std::to_string(c.lumber));
        MatchState state = bare_state();
        PlayerState& player = state.players[1];
        max_all_upgrades(player);
        player.upgrades.set(c.id, c.tier);
        player.gold = c.gold;
        player.lumber = c.lumber;
        BotPolicy bot = BotPolicy::for_difficulty(1, MatchConfig::DIFFICULTY_NORMAL);
        bot.decision_interval_ticks = 1;
        bot.skip_chance_pct = 0;
        const std::optional<SimCommand> command = decide(bot, state, 100);
        if (c.buys) {
            EXPECT_EQ(command, SimCommand::buy_upgrade(1, c.id));
        } else {
            EXPECT_FALSE(command.has_value());
        }
    }
    // With 100 gold and 60 lumber the normal bot looks only at costs up to 60 gold
    // and 30 lumber: with armor and helm maxed, food_cap (25 gold) wins over weapon
    // (15 lumber = 30) and wall_fortify (60 + 10 = 70).
    MatchState state = bare_state();
    state.players[0].upgrades.set("armor", 10);
    state.players[0].upgrades.set("helm", 10);
    state.players[0].gold = 100;
    state.players[0].lumber = 60;
    BotPolicy bot = BotPolicy::for_difficulty(0, MatchConfig::DIFFICULTY_NORMAL);
    bot.decision_interval_ticks = 1;
    bot.skip_chance_pct = 0;
    EXPECT_EQ(decide(bot, state, 100), SimCommand::buy_upgrade(0, "food_cap"));
    // Reserves so large that the sum would overflow mean "never".
    bot.float_gold_reserve = INT64_TOP;
    bot.float_lumber_reserve = INT64_TOP;
    EXPECT_FALSE(decide(bot, state, 101));
}

TEST(BotPolicyTest, TradesLumberOnlyAboveTheReserve) {
    MatchState state = bare_state();
    max_all_upgrades(state.players[0]);
    BotPolicy bot = eager_bot(0);
    state.players[0].lumber = 159;
    EXPECT_FALSE(decide(bot, state, 10));
    state.players[0].lumber = 160;
    EXPECT_EQ(decide(bot, state, 11), SimCommand::trade_lumber(0));
    // Gold is never traded.
    state.players[0].lumber = 0;
    state.players[0].gold = 100000;
    EXPECT_FALSE(decide(bot, state, 12));
}

TEST(BotPolicyTest, PrefersSuperThenHeroThenBarricadeThenUpgradeThenTrade) {
    MatchState state = bare_state();
    PlayerState& player = state.players[0];
    player.super_ready_tick = 0;
    player.hero_alive = true;
    player.hero_xp = Balance::HERO_XP_PER_FREE_UPGRADE;
    player.gold = 5000;
    player.lumber = 5000;
    BotPolicy bot = eager_bot(0);
    std::vector<std::string> chosen;
    chosen.push_back(type_of(decide(bot, state, 1000)));
    player.super_alive = true;
    chosen.push_back(type_of(decide(bot, state, 1001)));
    player.hero_alive = false;
    chosen.push_back(type_of(decide(bot, state, 1002)));
    add_barricades(state, 0, 4);
    chosen.push_back(type_of(decide(bot, state, 1003)));
    max_all_upgrades(player);
    chosen.push_back(type_of(decide(bot, state, 1004)));
    player.lumber = 0;
    chosen.push_back(type_of(decide(bot, state, 1005)));
    const std::vector<std::string> expected = {"activate_super", "claim_hero_upgrade", "build_barricade",
                                               "buy_upgrade",    "trade_lumber",       "none"};
    EXPECT_EQ(chosen, expected);
}

// A scripted economy: resources grow each tick and every proposal is applied
// at once by the script (not the engine), so the stream depends on the bot alone.
std::vector<std::string> scripted_run(std::int64_t difficulty) {
    MatchState state = bare_state(4);
    std::vector<BotPolicy> bots;
    for (std::int64_t pid = 0; pid < 4; ++pid) {
        bots.push_back(BotPolicy::for_difficulty(pid, difficulty));
        state.players[static_cast<std::size_t>(pid)].super_ready_tick = 1200;
        state.players[static_cast<std::size_t>(pid)].hero_alive = true;
    }
    std::vector<std::string> stream;
    for (std::int64_t t = 0; t < 4000; ++t) {
        state.tick = t;
        for (BotPolicy& bot : bots) {
            for (const SimCommand& command : bot.think(state)) {
                EXPECT_EQ(command.client_command_id, 0);
                stream.push_back(std::to_string(t) + " " + JsonText::canonical(command.to_dict()));
                PlayerState& player = state.players[static_cast<std::size_t>(command.player_id)];
                if (command.type == SimCommand::TYPE_BUY_UPGRADE) {
                    const std::string id = command.payload_string("upgrade_id");
                    const UpgradeCost cost = UpgradeCatalog::cost_of(id, player.upgrade_tier(id));
                    player.gold -= cost.gold;
                    player.lumber -= cost.lumber;
                    player.upgrades.set(id, player.upgrade_tier(id) + 1);
                } else if (command.type == SimCommand::TYPE_ACTIVATE_SUPER) {
                    player.super_ready_tick = t + 900;
                } else if (command.type == SimCommand::TYPE_CLAIM_HERO_UPGRADE) {
                    player.hero_upgrade_claims += 1;
                } else if (command.type == SimCommand::TYPE_TRADE_LUMBER) {
                    player.lumber -= 100;
                    player.gold += 50;
                }
            }
        }
        for (PlayerState& player : state.players) {
            player.gold += 1 + player.id;
            player.lumber += 1;
            if (t % 50 == 0) {
                player.hero_xp += 3;
            }
        }
    }
    return stream;
}

TEST(BotPolicyTest, SameStatesGiveTheSameCommandStream) {
    for (std::int64_t difficulty = 0; difficulty <= 2; ++difficulty) {
        SCOPED_TRACE(difficulty);
        const std::vector<std::string> first = scripted_run(difficulty);
        EXPECT_FALSE(first.empty());
        EXPECT_EQ(first, scripted_run(difficulty));
    }
    // Harder bots decide more often and keep less back, so they act more.
    EXPECT_LT(scripted_run(0).size(), scripted_run(2).size());
}

}  // namespace
}  // namespace qv
