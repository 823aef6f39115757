/*
 * Checks how a match removes its dead and decides who has won, by running the resolution steps on
 * hand-built records and comparing resources, flags and the event log. make_match supplies a bare
 * match halted at tick 40; a test then writes hp and last-hitter ids straight into its state, runs
 * a step and reads the same state back. Unit deaths, structure deaths, garage falls and the win
 * check are first run as separate steps, then together through tick(). Events are compared as text
 * in log order, so both their wording and the order of work inside a step are fixed here.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sim/balance.hpp"
#include "sim/match.hpp"
#include "sim/match_config.hpp"
#include "sim/match_state.hpp"

namespace qv {

// Runs the resolution steps one at a time.
struct DeathsTestAccess {
    // Only the unit and structure steps go through this struct; the tests call _check_bases and
    // _check_win on the match directly.
    static void resolve_deaths(SimMatch& m) { m._resolve_deaths(); }
    static void resolve_barricade_deaths(SimMatch& m) { m._resolve_barricade_deaths(); }
};

namespace {

using Access = DeathsTestAccess;

// A match of hand-placed records: no units, no structures, no events, every
// hero alive, 100 gold and lumber each. Each player is on its own team
// unless `teams` says otherwise.
std::shared_ptr<SimMatch> make_match(std::size_t players, std::vector<std::int32_t> teams = {},
                                     std::vector<std::string> races = {}) {
    MatchConfig config = MatchConfig::create(static_cast<std::int64_t>(players), 5);
    // An empty race list makes everyone human. A human's kill logs no race bonus, so tests that
    // leave the list out expect just the xp and death lines.
    if (races.empty()) {
        races.assign(players, "human");
    }
    config.race_assignments = std::move(races);
    if (teams.empty()) {
        for (std::size_t i = 0; i < players; ++i) {
            // Team number equals player id here, so all players are hostile to each other and a
            // sole survivor has the same number as winner and as winner_team.
            teams.push_back(static_cast<std::int32_t>(i));
        }
    }
    config.team_assignments = std::move(teams);
    auto match = SimMatch::create(config);
    // The bases and spruckeries stay. There is one of each per player, indexed by player id, and
    // the garage tests rely on that.
    match->state.units.clear();
    match->state.barricades.clear();
    match->state.events.clear();
    // Each event starts with the current tick, so this value is the "t40" in the expected lines
    // and the point from which the super cooldown is counted.
    match->state.tick = 40;
    match->debug_trace_enabled = false;
    for (PlayerState& player : match->state.players) {
        player.gold = 100;
        player.lumber = 100;
        player.hero_alive = true;
        // Ids from 900 up belong to no unit placed by these tests, so a later -1 shows that the
        // hero's death cleared the field.
        player.hero_unit_id = 900 + player.id;
        player.super_alive = false;
    }
    return match;
}

// An hp of 0 or below makes the record dead for the next resolution step. last_pid is the player
// who hit last and last_unit the unit that did it; -1 means none, so a valid last_pid with
// last_unit -1 stands for a tower's hit.
UnitState unit(std::int64_t id, std::int64_t owner, std::int64_t hp, std::int64_t last_pid = -1,
               std::int64_t last_unit = -1) {
    UnitState u;
    u.id = id;
    u.owner_id = owner;
    u.hp = hp;
    u.x = 1000 * id;
    u.y = 500;
    u.last_hit_by_pid = last_pid;
    u.last_hit_by_unit_id = last_unit;
    return u;
}

BarricadeState structure(std::int64_t id, std::int64_t owner, std::string_view kind, std::int64_t hp,
                         std::int64_t last_pid = -1) {
    BarricadeState b;
    b.id = id;
    b.player_id = owner;
    // Consecutive ids get different slots: ids 1 to 4 of one owner land in slots 1, 2, 3 and 0, so
    // up to four structures of a player do not share one.
    b.slot = id % 4;
    b.structure_kind = std::string(kind);
    b.hp = hp;
    b.last_hit_by_pid = last_pid;
    return b;
}

std::vector<std::int64_t> unit_ids(const MatchState& state) {
    std::vector<std::int64_t> ids;
    for (const UnitState& u : state.units) {
        ids.push_back(u.id);
    }
    return ids;
}

std::vector<std::int64_t> structure_ids(const MatchState& state) {
    std::vector<std::int64_t> ids;
    for (const BarricadeState& b : state.barricades) {
        ids.push_back(b.id);
    }
    return ids;
}

// ---------------------------------------------------------------- unit deaths

// Players 0 and 1 share team 0, player 2 is on team 1; the victim belongs to
// player 0 (or, for the own-team case, is killed by player 1).
TEST(MatchDeaths, KillCreditGoesOnlyToALivingHostilePlayer) {
    // The flag credited covers the whole reward at once: kill count, gold, lumber and hero xp. The
    // death line is expected in every case and carries the raw last-hit id, even 7, which belongs
    // to no player here.
    struct Case {
        const char* name;
        std::int64_t last_hit_pid;
        bool killer_alive;
        bool victim_is_hero;
        bool credited;
        const char* event;
    };
    const std::vector<Case> cases = {
        {"hostile", 2, true, false, true, "t40 unit_died id=5 owner=0 killer=2"},
        {"hostile_hero_victim", 2, true, true, true, "t40 hero_died id=5 owner=0 killer=2"},
        {"own_team", 1, true, false, false, "t40 unit_died id=5 owner=0 killer=1"},
        {"self", 0, true, false, false, "t40 unit_died id=5 owner=0 killer=0"},
        {"no_hitter", -1, true, false, false, "t40 unit_died id=5 owner=0 killer=-1"},
        {"unknown_player", 7, true, false, false, "t40 unit_died id=5 owner=0 killer=7"},
        {"killer_eliminated", 2, false, false, false, "t40 unit_died id=5 owner=0 killer=2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto m = make_match(3, {0, 0, 1});
        MatchState& s = m->state;
        s.players[2].alive = c.killer_alive;
        // Hitter unit 44 is not in the unit list. Credit follows the player id on the victim, so
        // the unit that struck the blow need not exist any more.
        UnitState victim = unit(5, 0, 0, c.last_hit_pid, 44);
        victim.is_hero = c.victim_is_hero;
        s.units.push_back(victim);
        // A copy taken before the step lets the checks compare differences, and so also prove that
        // the two other players gained nothing.
        const std::vector<PlayerState> before = s.players;

        Access::resolve_deaths(*m);

        EXPECT_TRUE(s.units.empty());
        std::vector<std::string> expected;
        if (c.credited) {
            // The xp line precedes the death line because the killer is credited before the death
            // is logged.
            expected.push_back("t40 hero_xp pid=2 amount=7 total=7 points=1");
        }
        expected.push_back(c.event);
        EXPECT_EQ(s.events, expected);
        for (std::size_t pid = 0; pid < 3; ++pid) {
            const bool paid = c.credited && pid == 2;
            EXPECT_EQ(s.players[pid].kills, before[pid].kills + (paid ? 1 : 0)) << pid;
            EXPECT_EQ(s.players[pid].gold, before[pid].gold + (paid ? Balance::KILL_BOUNTY_GOLD : 0)) << pid;
            EXPECT_EQ(s.players[pid].lumber, before[pid].lumber + (paid ? Balance::KILL_BOUNTY_LUMBER : 0)) << pid;
            EXPECT_EQ(s.players[pid].hero_xp, before[pid].hero_xp + (paid ? Balance::HERO_XP_PER_KILL : 0)) << pid;
        }
        EXPECT_EQ(s.players[0].hero_alive, !c.victim_is_hero);
        // The victim has id 5 while its owner's hero_unit_id is 900, yet the field must still be
        // cleared: the is_hero flag on the dead record decides, not a match of ids.
        EXPECT_EQ(s.players[0].hero_unit_id, c.victim_is_hero ? -1 : 900);
    }
}

TEST(MatchDeaths, DeadSuperFreesTheSlotAfterTheCooldownAndPaysNobody) {
    auto m = make_match(2);
    MatchState& s = m->state;
    s.players[0].super_alive = true;
    // Player 1 is alive and hostile and would be paid for an ordinary unit. The is_super flag
    // alone switches off kill, bounty and xp, and the log line names a reason instead of a killer.
    UnitState super = unit(8, 0, -30, 1, -1);  // shot down by player 1's tower
    super.is_super = true;
    s.units.push_back(super);

    Access::resolve_deaths(*m);

    EXPECT_TRUE(s.units.empty());
    EXPECT_FALSE(s.players[0].super_alive);
    // The cooldown runs from the tick of the death, here 40, and is stored as an absolute tick
    // rather than as a countdown.
    EXPECT_EQ(s.players[0].super_ready_tick, 40 + Balance::SUPER_RESPAWN_COOLDOWN_TICKS);
    EXPECT_TRUE(s.players[0].hero_alive);
    EXPECT_EQ(s.players[1].kills, 0);
    EXPECT_EQ(s.players[1].gold, 100);
    EXPECT_EQ(s.players[1].lumber, 100);
    EXPECT_EQ(s.players[1].hero_xp, 0);
    EXPECT_EQ(s.events, std::vector<std::string>{"t40 super_removed id=8 owner=0 reason=expired"});

    // The new super may be bought exactly when the cooldown runs out.
    s.players[0].gold = 100000;
    s.players[0].lumber = 100000;
    // One tick short of the stored ready tick must still be refused, and the ready tick itself
    // must pass, which pins the comparison as inclusive.
    s.tick = 40 + Balance::SUPER_RESPAWN_COOLDOWN_TICKS - 1;
    EXPECT_EQ(m->validate(SimCommand::activate_super(0)), SimMatch::REASON_SUPER_NOT_READY);
    s.tick += 1;
    EXPECT_EQ(m->validate(SimCommand::activate_super(0)), "");
}

TEST(MatchDeaths, HeroesKillingEachOtherResolveInListOrder) {
    auto m = make_match(2);
    MatchState& s = m->state;
    // Each hero names the other as its last hitter, and both are dead before the step starts, so
    // only their place in the list can make the outcomes differ.
    UnitState first = unit(1, 0, 0, 1, 2);
    first.is_hero = true;
    UnitState second = unit(2, 1, -4, 0, 1);
    second.is_hero = true;
    s.units = {first, second};

    Access::resolve_deaths(*m);

    // Player 1's hero still stands when the first hero falls; player 0's does not
    // when the second one falls, so player 0 gets the kill and bounty but no xp.
    EXPECT_EQ(s.events, (std::vector<std::string>{
                            "t40 hero_xp pid=1 amount=7 total=7 points=1",
                            "t40 hero_died id=1 owner=0 killer=1",
                            "t40 hero_died id=2 owner=1 killer=0",
                        }));
    // The bounty asks whether the killing player is alive, not whether its hero is, so both sides
    // get 5 gold and 5 lumber on top of 100 although both heroes fall.
    for (std::size_t pid = 0; pid < 2; ++pid) {
        EXPECT_EQ(s.players[pid].kills, 1);
        EXPECT_EQ(s.players[pid].gold, 105);
        EXPECT_EQ(s.players[pid].lumber, 105);
        EXPECT_FALSE(s.players[pid].hero_alive);
        EXPECT_EQ(s.players[pid].hero_unit_id, -1);
    }
    // With the list order reversed, player 0 would hold the 7 xp and player 1 none.
    EXPECT_EQ(s.players[0].hero_xp, 0);
    EXPECT_EQ(s.players[1].hero_xp, 7);
}

TEST(MatchDeaths, HeroXpReportsPointsLessClaimsNeverBelowZero) {
    struct Case {
        // Total xp sets how many points were earned, and claims already used are taken off for the
        // report. At 27 xp three points are earned, so one claim leaves 2, while five claims give
        // 0 and not -2.
        std::int64_t xp;
        std::int64_t claims;
        const char* event;
    };
    const std::vector<Case> cases = {
        {20, 1, "t40 hero_xp pid=1 amount=7 total=27 points=2"},
        {20, 5, "t40 hero_xp pid=1 amount=7 total=27 points=0"},
        {0, 0, "t40 hero_xp pid=1 amount=7 total=7 points=1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        auto m = make_match(2);
        MatchState& s = m->state;
        s.players[1].hero_xp = c.xp;
        s.players[1].hero_upgrade_claims = c.claims;
        s.units.push_back(unit(3, 0, 0, 1, 9));
        Access::resolve_deaths(*m);
        ASSERT_EQ(s.events.size(), 2u);
        EXPECT_EQ(s.events[0], c.event);
        EXPECT_EQ(s.players[1].hero_xp, c.xp + 7);
        // Resolving a kill only reports the points. The claims counter must stay as it was, even
        // where it exceeds the points earned.
        EXPECT_EQ(s.players[1].hero_upgrade_claims, c.claims);
    }

    // A killer whose hero has fallen still gets kill and bounty, but no xp and no event.
    auto m = make_match(2);
    MatchState& s = m->state;
    s.players[1].hero_alive = false;
    s.units.push_back(unit(3, 0, 0, 1, 9));
    Access::resolve_deaths(*m);
    EXPECT_EQ(s.events, std::vector<std::string>{"t40 unit_died id=3 owner=0 killer=1"});
    EXPECT_EQ(s.players[1].kills, 1);
    EXPECT_EQ(s.players[1].gold, 105);
    EXPECT_EQ(s.players[1].hero_xp, 0);
}

TEST(MatchDeaths, OnKillRaceBonusNeedsAUnitAsTheLastHitter) {
    // Elves gain their kill bonus on a unit kill; a tower kill pays the kill
    // and bounty but no race bonus.
    auto m = make_match(2, {}, {"human", "elf"});
    MatchState& s = m->state;
    // Two kills by the same elf player differ only in the last-hitting unit: 12 for the first, -1
    // for the second. The race bonus must therefore appear once.
    s.units = {unit(3, 0, 0, 1, 12), unit(4, 0, 0, 1, -1)};

    Access::resolve_deaths(*m);

    // Within one death the order is xp, race bonus, death line. The second kill starts from the xp
    // of the first, hence a total of 14 and 2 points.
    EXPECT_EQ(s.events, (std::vector<std::string>{
                            "t40 hero_xp pid=1 amount=7 total=7 points=1",
                            "t40 race_resource_hook pid=1 source=treant_detonate_kill trigger=on_kill_bonus gold=2 "
                            "lumber=2 victim_pid=0",
                            "t40 unit_died id=3 owner=0 killer=1",
                            "t40 hero_xp pid=1 amount=7 total=14 points=2",
                            "t40 unit_died id=4 owner=0 killer=1",
                        }));
    EXPECT_EQ(s.players[1].kills, 2);
    // Two bounties of 5 and one bonus of 2 bring the 100 gold to 112. Paying the bonus for the
    // tower's kill as well would give 114.
    EXPECT_EQ(s.players[1].gold, 100 + 2 * Balance::KILL_BOUNTY_GOLD + Balance::RACE_TREANT_DETONATE_KILL_GOLD);
    EXPECT_EQ(s.players[1].lumber, 100 + 2 * Balance::KILL_BOUNTY_LUMBER + Balance::RACE_TREANT_DETONATE_KILL_LUMBER);
}

TEST(MatchDeaths, RemovalKeepsTheOrderAndRecordsOfSurvivors) {
    auto m = make_match(2);
    MatchState& s = m->state;
    // Units 2, 4 and 5 are dead and unit 3 survives on 1 hp. Since 4 and 5 are neighbours, a loop
    // that steps over the record after each removal would leave 5 behind.
    s.units = {unit(1, 0, 10), unit(2, 1, 0), unit(3, 1, 1), unit(4, 0, -5), unit(5, 0, 0), unit(6, 1, 99)};
    s.units[2].archetype_id = "archer";
    s.units[2].target_unit_id = 6;
    s.units[5].archetype_id = "knight";
    // These are copies, not references, because removal shifts the survivors to other places in
    // the vector. Comparing whole records shows that no field is lost or mixed up on the way.
    const UnitState third = s.units[2];
    const UnitState sixth = s.units[5];

    Access::resolve_deaths(*m);

    EXPECT_EQ(unit_ids(s), (std::vector<std::int64_t>{1, 3, 6}));
    EXPECT_EQ(s.units[1], third);
    EXPECT_EQ(s.units[2], sixth);
    EXPECT_EQ(s.events, (std::vector<std::string>{
                            "t40 unit_died id=2 owner=1 killer=-1",
                            "t40 unit_died id=4 owner=0 killer=-1",
                            "t40 unit_died id=5 owner=0 killer=-1",
                        }));

    // Nothing dead: nothing changes, nothing is logged.
    const std::vector<UnitState> survivors = s.units;
    // A second run over survivors must be a no-op, so the count stays at the three deaths already
    // logged.
    Access::resolve_deaths(*m);
    EXPECT_EQ(s.units, survivors);
    EXPECT_EQ(s.events.size(), 3u);
}

// ---------------------------------------------------------------- structures

TEST(MatchDeaths, FallenStructuresPayTheHostileLastHitterAndLeaveInOrder) {
    auto m = make_match(3, {0, 0, 1});
    MatchState& s = m->state;
    s.players[2].alive = true;
    // Dead and standing records alternate, so the result shows that removal depends on hp alone.
    // The last hitter matters only for the bounty: structures 4 and 5 leave the list without
    // paying anybody.
    s.barricades = {
        structure(1, 0, "barricade", 0, 2),   // hostile: paid
        structure(2, 0, "barricade", 50, 2),  // standing
        structure(3, 0, "tower", -7, 2),      // hostile: paid
        structure(4, 0, "tower", 0, 1),       // ally: nothing
        structure(5, 1, "barricade", 0, -1),  // nobody
        structure(6, 2, "tower", 10, 0),      // standing
    };

    Access::resolve_barricade_deaths(*m);

    EXPECT_EQ(structure_ids(s), (std::vector<std::int64_t>{2, 6}));
    EXPECT_EQ(s.events, (std::vector<std::string>{
                            "t40 barricade_destroyed id=1 owner=0 killer=2",
                            "t40 tower_destroyed id=3 owner=0 killer=2",
                            "t40 tower_destroyed id=4 owner=0 killer=1",
                            "t40 barricade_destroyed id=5 owner=1 killer=-1",
                        }));
    EXPECT_EQ(s.players[2].gold, 100 + Balance::BARRICADE_KILL_BOUNTY_GOLD + Balance::TOWER_KILL_BOUNTY_GOLD);
    // The plain number guards the balance values themselves: a barricade and a tower together must
    // pay 60 gold and, as checked next, 30 lumber.
    EXPECT_EQ(s.players[2].gold, 160);
    EXPECT_EQ(s.players[2].lumber, 130);
    EXPECT_EQ(s.players[1].gold, 100);
    // Fallen structures pay resources only. They count neither as kills nor as hero xp, not even
    // for the player who collected the bounty.
    for (const PlayerState& p : s.players) {
        EXPECT_EQ(p.kills, 0);
        EXPECT_EQ(p.hero_xp, 0);
    }

    // A last hitter eliminated before its structure falls collects nothing.
    s.players[2].alive = false;
    // Index 0 is now structure 2, since the first run removed structure 1 ahead of it.
    s.barricades[0].hp = 0;
    s.barricades[0].last_hit_by_pid = 2;
    Access::resolve_barricade_deaths(*m);
    EXPECT_EQ(structure_ids(s), (std::vector<std::int64_t>{6}));
    EXPECT_EQ(s.players[2].gold, 160);
}

// ---------------------------------------------------------------- eliminations

TEST(MatchDeaths, FallenGarageEliminatesItsPlayerSilently) {
    auto m = make_match(3);
    MatchState& s = m->state;
    s.players[1].super_alive = true;
    s.players[1].gold = 77;
    s.players[1].lumber = 66;
    s.bases[1].hp = -12;
    s.bases[1].last_hit_by_pid = 2;
    // Player 1 owns a healthy hero, a dead unit and a unit on 1 hp. All three must go with the
    // garage, while the units of players 0 and 2 keep their order.
    s.units = {unit(1, 0, 50), unit(2, 1, 50), unit(3, 1, -3), unit(4, 2, 50), unit(5, 1, 1)};
    s.units[1].is_hero = true;
    s.barricades = {structure(1, 1, "barricade", 10), structure(2, 0, "tower", 10), structure(3, 1, "tower", 0)};

    m->_check_bases();

    EXPECT_TRUE(s.bases[1].destroyed);
    // The hp of -12 is raised to 0 when the garage falls, so an overkill is not kept in the state.
    EXPECT_EQ(s.bases[1].hp, 0);
    EXPECT_FALSE(s.players[1].alive);
    EXPECT_FALSE(s.players[1].super_alive);
    EXPECT_FALSE(s.players[1].hero_alive);
    EXPECT_EQ(s.players[1].hero_unit_id, -1);
    // The fallen player's gold and lumber are neither erased nor handed over; the killer's bounty
    // is a fixed amount on top of its own stock.
    EXPECT_EQ(s.players[1].gold, 77);
    EXPECT_EQ(s.players[1].lumber, 66);
    EXPECT_EQ(unit_ids(s), (std::vector<std::int64_t>{1, 4}));
    EXPECT_EQ(structure_ids(s), (std::vector<std::int64_t>{2}));
    // The spruckery falls together with its garage and takes over the garage's last hitter,
    // although nobody attacked it directly.
    EXPECT_TRUE(s.spruckeries[1].destroyed);
    EXPECT_EQ(s.spruckeries[1].hp, 0);
    EXPECT_EQ(s.spruckeries[1].last_hit_by_pid, 2);
    EXPECT_FALSE(s.spruckeries[0].destroyed);
    EXPECT_EQ(s.players[2].gold, 100 + Balance::BASE_KILL_BOUNTY_GOLD);
    EXPECT_EQ(s.players[2].lumber, 100 + Balance::BASE_KILL_BOUNTY_LUMBER);
    // Besides the one-time bounty, the killer's income rises for good, measured here against the
    // base income of the match's ruleset.
    EXPECT_EQ(s.players[2].income_gold,
              m->state.config.ruleset_config()->base_income_gold_per_sec + Balance::BASE_KILL_INCOME_BONUS);
    EXPECT_EQ(s.players[2].kills, 0);
    // The units and structures swept away log nothing, not even unit 3 and tower 3, which were
    // already dead. The garage line is the only trace.
    EXPECT_EQ(s.events, std::vector<std::string>{"t40 garage_destroyed owner=1 killer=2"});
    EXPECT_FALSE(s.over);  // the win check is a step of its own

    // Already destroyed garages are skipped whatever their hp; exactly 0 falls.
    s.bases[1].hp = -50;
    s.bases[0].hp = 0;
    s.bases[0].last_hit_by_pid = -1;
    m->_check_bases();
    // The value stays at -50, whereas a garage being destroyed would have been set to 0. This
    // shows that the destroyed flag skips the record before its hp is read.
    EXPECT_EQ(s.bases[1].hp, -50);
    EXPECT_FALSE(s.players[0].alive);
    EXPECT_EQ(s.events.back(), "t40 garage_destroyed owner=0 killer=-1");
    EXPECT_EQ(s.events.size(), 2u);
    EXPECT_EQ(unit_ids(s), (std::vector<std::int64_t>{4}));
    EXPECT_EQ(s.players[2].gold, 100 + Balance::BASE_KILL_BOUNTY_GOLD);
}

TEST(MatchDeaths, GaragesFallingToEachOtherPayOnlyTheFirstKiller) {
    auto m = make_match(3);
    MatchState& s = m->state;
    // Garages are handled in player order. Player 0's falls first and pays player 1, who is still
    // in the match; when player 1's falls, its killer is already eliminated and gets nothing.
    s.bases[0].hp = 0;
    s.bases[0].last_hit_by_pid = 1;
    s.bases[1].hp = -1;
    s.bases[1].last_hit_by_pid = 0;

    m->_check_bases();

    EXPECT_EQ(s.events, (std::vector<std::string>{
                            "t40 garage_destroyed owner=0 killer=1",
                            "t40 garage_destroyed owner=1 killer=0",
                        }));
    // The bounty for a garage comes to 250 gold and 10 lumber over the starting 100 of each.
    EXPECT_EQ(s.players[1].gold, 350);
    EXPECT_EQ(s.players[1].lumber, 110);
    EXPECT_EQ(s.players[0].gold, 100);
    EXPECT_EQ(s.players[0].lumber, 100);
}

// ---------------------------------------------------------------- the win check

TEST(MatchDeaths, WinCheckEndsTheMatchWhenAtMostOneTeamStands) {
    // A value of -1 for winner and winner_team means nobody. It holds both while the match runs
    // and when it ends with no player left, so only the flag over tells the two apart.
    struct Case {
        const char* name;
        std::vector<std::int32_t> teams;
        std::vector<bool> alive;
        bool over;
        std::int64_t winner_team;
        std::int64_t winner;
    };
    const std::vector<Case> cases = {
        {"ffa_two_left", {0, 1, 2}, {true, false, true}, false, -1, -1},
        {"ffa_last_standing", {0, 1, 2}, {false, false, true}, true, 2, 2},
        {"team_lowest_alive_id", {0, 0, 1}, {true, true, false}, true, 0, 0},
        {"team_first_member_dead", {1, 0, 1}, {false, false, true}, true, 1, 2},
        {"teams_still_fighting", {0, 1, 0, 1}, {false, true, true, false}, false, -1, -1},
        {"nobody_left", {0, 1, 2}, {false, false, false}, true, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto m = make_match(c.teams.size(), c.teams);
        MatchState& s = m->state;
        for (std::size_t i = 0; i < c.alive.size(); ++i) {
            // Only the alive flags are set; garages and units stay untouched. The win check must
            // work from players and their teams alone.
            s.players[i].alive = c.alive[i];
        }
        m->_check_win();
        EXPECT_EQ(s.over, c.over);
        EXPECT_EQ(s.winner_team, c.winner_team);
        EXPECT_EQ(s.winner, c.winner);
        if (c.over) {
            EXPECT_EQ(s.events, std::vector<std::string>{"t40 match_over winner=" + std::to_string(c.winner)});
            // Decided once: a second call logs nothing more.
            m->_check_win();
            EXPECT_EQ(s.events.size(), 1u);
        } else {
            EXPECT_TRUE(s.events.empty());
        }
    }
}

TEST(MatchDeaths, HostSideEliminationEndsADuelWithoutBounty) {
    auto m = make_match(2);
    MatchState& s = m->state;
    s.units = {unit(1, 0, 30), unit(2, 1, 30)};
    s.bases[0].hp = 0;
    // With no last hitter, the garage falls as it would to an enemy, but there is nobody to pay,
    // so player 1 stays at 100 gold.
    s.bases[0].last_hit_by_pid = -1;

    m->_check_bases();
    // The order matters: _check_bases clears the alive flag that _check_win counts. Called the
    // other way round, both players would still stand and the match would go on.
    m->_check_win();

    EXPECT_TRUE(s.over);
    EXPECT_EQ(s.winner, 1);
    EXPECT_EQ(s.winner_team, 1);
    EXPECT_EQ(s.players[1].gold, 100);
    EXPECT_EQ(unit_ids(s), (std::vector<std::int64_t>{2}));
    EXPECT_EQ(s.events, (std::vector<std::string>{
                            "t40 garage_destroyed owner=0 killer=-1",
                            "t40 match_over winner=1",
                        }));
}

// ---------------------------------------------------------------- inside the tick

TEST(MatchDeaths, TickResolvesDeathsThenEndsTheMatchAndThenStops) {
    auto m = make_match(2);
    MatchState& s = m->state;
    s.tick = 0;
    // Units far from each other so nothing else fights; one of them is dead.
    s.units = {unit(1, 0, 0, 1, 7), unit(2, 1, 40)};
    s.units[0].x = 1000;
    s.units[1].x = 60000;
    // Player 1 earns a kill and loses its garage in the same tick. If garages were checked before
    // unit deaths, player 1 would already be eliminated and the kill would not count.
    s.bases[1].hp = 0;
    s.bases[1].last_hit_by_pid = 0;

    m->tick();

    // The events of this tick are stamped t0 although the counter ends at 1, so the counter moves
    // on after the resolution steps have logged.
    EXPECT_EQ(s.tick, 1);
    EXPECT_TRUE(s.over);
    EXPECT_EQ(s.winner, 0);
    EXPECT_TRUE(s.units.empty());
    ASSERT_GE(s.events.size(), 4u);
    // Only the last four events are compared, as the tick may log other lines before it reaches
    // the deaths.
    const std::vector<std::string> tail(s.events.end() - 4, s.events.end());
    EXPECT_EQ(tail, (std::vector<std::string>{
                        "t0 hero_xp pid=1 amount=7 total=7 points=1",
                        "t0 unit_died id=1 owner=0 killer=1",
                        "t0 garage_destroyed owner=1 killer=0",
                        "t0 match_over winner=0",
                    }));
    // Player 1's kill counted before its elimination; its resources stay.
    EXPECT_EQ(s.players[1].kills, 1);

    // The hash stands for the whole state, so the second call must change nothing at all once the
    // match is over, not just leave the tick alone.
    const std::string hash = s.state_hash();
    m->tick();
    EXPECT_EQ(s.tick, 1);
    EXPECT_EQ(s.state_hash(), hash);
}

TEST(MatchDeaths, WholeMatchKeepsRunningOverRemovals) {
    // A created match whose units die and whose structures fall over many
    // ticks: every tick after a removal must still find its records.
    auto m = SimMatch::create(MatchConfig::create(4, 11));
    MatchState& s = m->state;
    for (int t = 0; t < 300 && !s.over; ++t) {
        if (t % 25 == 0) {
            for (std::size_t i = 0; i < s.units.size(); i += 3) {
                // Every third unit is marked dead and credited to the next player, with player 3
                // wrapping round to 0. From tick 150 on, the units of player 1 name the eliminated
                // player 2 as their killer.
                s.units[i].hp = 0;
                s.units[i].last_hit_by_pid = static_cast<std::int64_t>((s.units[i].owner_id + 1) % 4);
            }
            if (!s.barricades.empty()) {
                s.barricades.front().hp = 0;
            }
        }
        // 150 is also a multiple of 25, so unit deaths, a structure's fall and an elimination are
        // resolved within one tick.
        if (t == 150) {
            s.bases[2].hp = 0;
        }
        m->tick();
        for (const UnitState& u : s.units) {
            ASSERT_GT(u.hp, 0) << "tick " << t;
            // From tick 150 on, no unit may belong to player 2, including any that would be
            // spawned later. Before that the check compares with -1, which no player has.
            ASSERT_NE(u.owner_id, t >= 150 ? 2 : -1);
        }
        for (const BarricadeState& b : s.barricades) {
            ASSERT_GT(b.hp, 0) << "tick " << t;
        }
    }
    EXPECT_FALSE(s.players[2].alive);
    // Reaching 300 proves that the match did not end early, so removals were exercised over the
    // full run with three players left.
    EXPECT_EQ(s.tick, 300);
    EXPECT_TRUE(s.invariant_errors().empty());
}

}  // namespace
}  // namespace qv
