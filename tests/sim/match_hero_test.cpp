#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "core/json_text.hpp"
#include "tests/sim/all_bots.hpp"
#include "tests/sim/empty_field.hpp"
#include "sim/content/hero_catalog.hpp"
#include "sim/fixed_math.hpp"
#include "sim/match.hpp"
#include "sim/match_config.hpp"
#include "sim/match_runner.hpp"
#include "sim/match_state.hpp"
#include "sim/player_state.hpp"
#include "sim/upgrades.hpp"

namespace qv {

// Reaches the hero controller's building blocks and the tick steps they read.
class HeroTestAccess {
public:
    static constexpr std::int64_t AGGRO_SQ = Balance::UNIT_AGGRO_RANGE_MU * Balance::UNIT_AGGRO_RANGE_MU;

    // The per-tick picture a unit turn reads, without the rest of a tick.
    static void prepare(SimMatch& match) {
        match._refresh_tick_unit_stat_cache();
        match._rebuild_unit_index();
        match._prepare_tick_unit_positions();
    }
    static bool tick_hero(SimMatch& match, UnitState& hero, std::int64_t aggro_sq = AGGRO_SQ) {
        const SimMatch::UnitCombatStats stats = match._combat_stats_for_unit(hero);
        return match._tick_autonomous_hero(hero, *match.state.get_player(hero.owner_id), stats.damage,
                                           stats.speed_mu, aggro_sq);
    }
    static SimMatch::HeroSurvivalAssessment assess(const SimMatch& match, const UnitState& hero) {
        const std::int64_t pct = hero.hp * 100 / match._hero_max_hp_for_unit(hero);
        return match._hero_survival_assessment(hero, *match.state.get_player(hero.owner_id), pct,
                                               HeroCatalog::auto_retreat_hp_percent(hero.hero_id));
    }
    // The tick's shortcut above the caution level: lethal damage ahead, or not.
    static bool faces_lethal_damage(const SimMatch& match, const UnitState& hero) {
        return match._hero_faces_lethal_damage(hero);
    }
    static SimMatch::MuPoint safe_point(const SimMatch& match, const UnitState& hero) {
        const auto [x, y] = match._hero_safe_point(hero);
        return {x, y};
    }
    static const UnitState* pursuer(const SimMatch& match, const UnitState& hero, std::int64_t radius) {
        return match._nearest_hero_pursuer(hero, radius);
    }
    static SimMatch::MuPoint kite_point(const SimMatch& match, const UnitState& hero, const UnitState* pursuer) {
        const auto [x, y] = match._hero_tower_kite_point(hero, pursuer);
        return {x, y};
    }
    static SimMatch::TickHeroFormation formation(const SimMatch& match, const UnitState& hero) {
        return match._hero_formation_anchor(hero);
    }
    static SimMatch::MuPoint support_point(const SimMatch& match, const UnitState& hero, SimMatch::MuPoint anchor) {
        const auto [x, y] = match._hero_support_point(hero, anchor.x, anchor.y);
        return {x, y};
    }
    static UnitState* support_target(SimMatch& match, UnitState& hero, SimMatch::MuPoint anchor,
                                     std::int64_t aggro_sq = AGGRO_SQ) {
        return match._nearest_hero_support_target(hero, anchor.x, anchor.y, aggro_sq);
    }
    static std::pair<std::int64_t, std::int64_t> rally_point(const SimMatch& match, const UnitState& unit) {
        return match._attack_wave_rally_point(unit);
    }
    static std::int64_t tie_key(const SimMatch& match, const UnitState& unit) {
        return match._unit_target_tie_key(&unit);
    }
    // The towers' part of the assessment alone: (enemies, projected damage).
    static std::pair<std::int64_t, std::int64_t> tower_threats(const SimMatch& match, const UnitState& hero) {
        SimMatch::HeroSurvivalAssessment result;
        match._add_hero_tower_threats(hero, result);
        return {result.enemies, result.projected_damage};
    }
};

void PrintTo(const SimMatch::MuPoint& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }

namespace {

using Point = SimMatch::MuPoint;

constexpr std::int64_t HERO_ID = 9000;
using test::STURDY_HP;

std::shared_ptr<SimMatch> empty_field(bool legacy) { return test::empty_field(legacy, 32); }

Point garage_of(const SimMatch& match, std::int64_t pid) {
    const BaseState* garage = match.state.get_base(pid);
    return {garage->x, garage->y};
}

Point spawn_point_of(const SimMatch& match, std::int64_t pid) {
    const BasePackageConfig* package = match.state.config.base_package_for_player(pid);
    return {package->spawn_positions.front().x * 1000, package->spawn_positions.front().y * 1000};
}

UnitState& add(SimMatch& match, UnitState unit) {
    match.state.units.push_back(std::move(unit));
    return match.state.units.back();
}

// A sturdy released army unit (a "recruit": damage 5, cooldown 10 for player 0).
UnitState soldier(std::int64_t id, std::int64_t owner, Point at) {
    UnitState u;
    u.id = id;
    u.owner_id = owner;
    u.x = at.x;
    u.y = at.y;
    u.hp = STURDY_HP;
    u.archetype_id = "recruit";
    u.attack_wave_released = true;
    return u;
}

// A hero of `owner` whose hp is the smallest giving `hp_pct` percent of its maximum.
UnitState& add_hero(SimMatch& match, std::int64_t owner, Point at, std::string_view hero_id, std::int64_t hp_pct) {
    UnitState h;
    h.id = HERO_ID;
    h.owner_id = owner;
    h.x = at.x;
    h.y = at.y;
    h.is_hero = true;
    h.hero_id = std::string(hero_id);
    h.archetype_id = std::string(UnitState::ARCHETYPE_HERO);
    h.combat_branch = std::string(UnitState::BRANCH_HERO);
    UnitState& hero = add(match, h);
    const std::int64_t max_hp = match._hero_max_hp_for_unit(hero);
    hero.hp = (max_hp * hp_pct + 99) / 100;
    EXPECT_EQ(hero.hp * 100 / max_hp, hp_pct);
    return hero;
}

BarricadeState& add_tower(SimMatch& match, std::int64_t owner, Point at, std::int64_t slot = 0) {
    BarricadeState tower;
    tower.id = 5000 + static_cast<std::int64_t>(match.state.barricades.size());
    tower.player_id = owner;
    tower.slot = slot;
    tower.structure_kind = std::string(BarricadeState::STRUCTURE_KIND_TOWER);
    tower.x = at.x;
    tower.y = at.y;
    match.state.barricades.push_back(tower);
    return match.state.barricades.back();
}

void remove_towers(SimMatch& match) {
    std::erase_if(match.state.barricades, [](const BarricadeState& b) { return b.is_tower(); });
}

std::vector<std::string> events_containing(const SimMatch& match, std::string_view needle) {
    std::vector<std::string> out;
    for (const std::string& e : match.state.events) {
        if (e.find(needle) != std::string::npos) out.push_back(e);
    }
    return out;
}

// ---------------------------------------------------------------- survival assessment

// Another unit around the hero: offset from the hero, owner 0 (the hero's
// enemy) or 1 (the hero's own side).
struct Other {
    std::int64_t owner;
    Point offset;
    bool released = true;
    bool hero = false;
    bool super_unit = false;
    bool dead = false;
};

struct AssessmentCase {
    const char* name;
    const char* hero_id;
    std::int64_t hp_pct;
    std::vector<Other> others;
    bool retreat;
    std::string_view reason;
    std::int64_t enemies;
    std::int64_t cover;
};

TEST(HeroSurvivalTest, AssessmentThresholdsAndCounts) {
    // The hero belongs to player 1 in the open middle of the map; its enemies
    // are player 0 recruits (damage 5, cooldown 10: 5 x 24 / 10 = 12 each).
    const Other e1{0, {1000, 0}};
    const Other e2{0, {0, -2000}};
    const Other friend_near{1, {0, 1500}};
    const std::vector<AssessmentCase> cases = {
        {"aegis at 30%: critical, counts left at 0", "aegis_marshal", 30, {e1, e2}, true, "critical", 0, 0},
        {"aegis at 31%, nobody near", "aegis_marshal", 31, {}, false, "", 0, 0},
        {"trailblazer at 42%: its own hard share", "trailblazer", 42, {}, true, "critical", 0, 0},
        {"trailblazer at 60%, 2 enemies vs 1 cover: 2 >= 1 + 1", "trailblazer", 60, {e1, e2, friend_near}, true,
         "outnumbered", 2, 1},
        {"trailblazer at 63%: above its caution share", "trailblazer", 63, {e1, e2, friend_near}, false, "", 2, 1},
        {"aegis at 50%, 2 enemies vs 1 cover: 2 < 1 + 2", "aegis_marshal", 50, {e1, e2, friend_near}, false, "", 2,
         1},
        {"aegis at 50%, 2 enemies, no cover", "aegis_marshal", 50, {e1, e2}, true, "outnumbered", 2, 0},
        {"aegis at 51%, 2 enemies, no cover", "aegis_marshal", 51, {e1, e2}, false, "", 2, 0},
        {"enemy radius boundary: 3600 counts, 3601 does not", "aegis_marshal", 50,
         {{0, {3600, 0}}, {0, {0, 3601}}, {0, {2160, 2880}}}, true, "outnumbered", 2, 0},
        {"dead enemies are not counted", "aegis_marshal", 50, {e1, {0, {0, 500}, true, false, false, true}}, false,
         "", 1, 0},
        {"cover radius boundary: 3200 counts, 3201 does not", "trailblazer", 60,
         {e1, e2, {1, {3200, 0}}, {1, {0, -3201}}}, true, "outnumbered", 2, 1},
        {"heroes, supers, staged and dead friends are no cover", "trailblazer", 60,
         {e1,
          {1, {100, 0}, true, true},
          {1, {200, 0}, true, false, true},
          {1, {300, 0}, false},
          {1, {400, 0}, true, false, false, true}},
         true, "outnumbered", 1, 0},
    };
    for (const bool legacy : {false, true}) {
        for (const AssessmentCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (legacy ? " (legacy)" : " (fair)"));
            auto match = empty_field(legacy);
            const Point at{48000, 20000};
            UnitState& hero = add_hero(*match, 1, at, c.hero_id, c.hp_pct);
            std::int64_t id = 100;
            for (const Other& o : c.others) {
                UnitState u = soldier(id++, o.owner, {at.x + o.offset.x, at.y + o.offset.y});
                u.attack_wave_released = o.released;
                u.is_hero = o.hero;
                u.is_super = o.super_unit;
                u.hp = o.dead ? 0 : STURDY_HP;
                add(*match, u);
            }
            HeroTestAccess::prepare(*match);
            const SimMatch::UnitCombatStats recruit = match->_combat_stats_for_unit(soldier(1, 0, at));
            ASSERT_EQ(recruit.damage, 5);
            ASSERT_EQ(recruit.attack_cooldown_ticks, 10);

            const auto a = HeroTestAccess::assess(*match, hero);
            EXPECT_EQ(a.retreat, c.retreat);
            EXPECT_EQ(a.reason, c.reason);
            EXPECT_EQ(a.enemies, c.enemies);
            EXPECT_EQ(a.cover, c.cover);
            EXPECT_EQ(a.projected_damage, c.reason == "critical" ? 0 : 12 * c.enemies);
            if (c.reason != "critical") {
                EXPECT_EQ(HeroTestAccess::faces_lethal_damage(*match, hero), a.projected_damage >= hero.hp);
            }
        }
    }
}

// The thresholds follow the hero id the hero holds now: an engine that
// judged the same hero under another id answers as a fresh one.
TEST(HeroSurvivalTest, AHeroIdChangedBetweenQuestionsTakesItsOwnThresholds) {
    const Point at{48000, 20000};
    // Two player-0 recruits against one friend of player 1: trailblazer
    // (margin 1) is outnumbered at 60%; aegis (margin 2) and an unknown id
    // (the default hero, aegis) are not.
    const auto field = [&](bool legacy) {
        auto match = empty_field(legacy);
        add_hero(*match, 1, at, "trailblazer", 60);
        add(*match, soldier(100, 0, {at.x + 1000, at.y}));
        add(*match, soldier(101, 0, {at.x, at.y - 2000}));
        add(*match, soldier(102, 1, {at.x, at.y + 1500}));
        HeroTestAccess::prepare(*match);
        return match;
    };
    const std::pair<const char*, bool> ids[] = {
        {"trailblazer", true}, {"aegis_marshal", false}, {"no_such_hero", false}, {"trailblazer", true},
        {"aegis_marshal", false},
    };
    for (const bool legacy : {false, true}) {
        auto warm = field(legacy);
        UnitState& hero = warm->state.units.front();
        for (const auto& [id, outnumbered] : ids) {
            SCOPED_TRACE(std::string(id) + (legacy ? " (legacy)" : " (fair)"));
            hero.hero_id = id;
            auto cold = field(legacy);
            cold->state.units.front().hero_id = id;
            const auto a = HeroTestAccess::assess(*warm, hero);
            EXPECT_EQ(a.to_dict(), HeroTestAccess::assess(*cold, cold->state.units.front()).to_dict());
            EXPECT_EQ(a.retreat, outnumbered);
        }
    }
}

struct TowerCase {
    const char* name;
    std::int64_t tower_owner;
    Point offset;  // from the hero
    std::int64_t hp;
    std::int64_t guard_tier;
    std::int64_t arrow_target;  // -1 none, 0 the hero
    std::int64_t arrow_ticks;
    std::int64_t arrow_damage;
    std::int64_t enemies;
    std::int64_t projected;
};

TEST(HeroSurvivalTest, HostileTowersProjectTheirArrows) {
    const std::vector<TowerCase> cases = {
        {"tier 0: 8 x 24 / 15", 0, {8000, 0}, 250, 0, -1, 0, 0, 1, 12},
        {"tier 1: 12 x 24 / 15", 0, {0, 8000}, 250, 1, -1, 0, 0, 1, 19},
        {"tier 2: 16 x 24 / 15", 0, {4800, 6400}, 250, 2, -1, 0, 0, 1, 25},
        {"an arrow in flight at the hero adds its damage", 0, {100, 0}, 250, 0, 0, 3, 9, 1, 21},
        {"a negative arrow damage adds nothing", 0, {100, 0}, 250, 0, 0, 3, -9, 1, 12},
        {"an arrow that has landed adds nothing", 0, {100, 0}, 250, 0, 0, 0, 9, 1, 12},
        {"an arrow at another unit adds nothing", 0, {100, 0}, 250, 0, 77, 3, 9, 1, 12},
        {"8001 away", 0, {8001, 0}, 250, 0, -1, 0, 0, 0, 0},
        {"a fallen tower", 0, {100, 0}, 0, 0, -1, 0, 0, 0, 0},
        {"an own tower", 1, {100, 0}, 250, 0, -1, 0, 0, 0, 0},
    };
    // An ownerless tower beside the hero counts for nobody; with one in the
    // list the towers are not all the players' own, and every tower is met.
    // Beyond a handful of towers (the far ones) the hero keeps a list of
    // those near it: the same counts.
    for (const int variant : {0, 1, 2, 3}) {
        const bool ownerless_tower = (variant & 1) != 0;
        const bool far_towers = (variant & 2) != 0;
        for (const TowerCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (ownerless_tower ? ", an ownerless tower beside" : "") +
                         (far_towers ? ", twenty far hostile towers" : ""));
            auto match = empty_field(false);
            remove_towers(*match);
            const Point at{48000, 20000};
            if (far_towers) {
                for (std::int64_t k = 0; k < 20; ++k) {
                    add_tower(*match, 0, {at.x - 30000 + 1000 * k, at.y + 40000});
                }
            }
            UnitState& hero = add_hero(*match, 1, at, "aegis_marshal", 80);
            if (ownerless_tower) {
                add_tower(*match, -1, {at.x + 50, at.y});
            }
            BarricadeState& tower = add_tower(*match, c.tower_owner, {at.x + c.offset.x, at.y + c.offset.y});
            tower.hp = c.hp;
            tower.tower_arrow_target_unit_id = c.arrow_target == 0 ? hero.id : c.arrow_target;
            tower.tower_arrow_ticks_remaining = c.arrow_ticks;
            tower.tower_arrow_damage = c.arrow_damage;
            match->state.players[static_cast<std::size_t>(c.tower_owner)].upgrades.set("tower_guard", c.guard_tier);
            HeroTestAccess::prepare(*match);
            const auto a = HeroTestAccess::assess(*match, hero);
            EXPECT_EQ(a.enemies, c.enemies);
            EXPECT_EQ(a.projected_damage, c.projected);
            EXPECT_FALSE(a.retreat);
            EXPECT_FALSE(HeroTestAccess::faces_lethal_damage(*match, hero));
        }
    }
}

// With enough towers that the hero keeps a list of those near it, a tower
// moved, handed over or added between two preparations of the same tick
// counts as it stands at the second.
TEST(HeroSurvivalTest, ATowerChangedBetweenTwoPreparationsOfATickCountsAsItStands) {
    struct Case {
        const char* name;
        std::function<void(SimMatch&, Point)> change;
        std::int64_t enemies;
    };
    const std::vector<Case> cases = {
        {"a far hostile tower moved beside the hero",
         [](SimMatch& m, Point at) {
             const auto far = std::find_if(m.state.barricades.begin(), m.state.barricades.end(),
                                           [](const BarricadeState& b) { return b.is_tower(); });
             std::tie(far->x, far->y) = std::pair(at.x + 100, at.y);
         },
         1},
        {"an own tower beside the hero handed to the enemy",
         [](SimMatch& m, Point) { m.state.barricades.back().player_id = 0; }, 1},
        {"a hostile tower added beside the hero", [](SimMatch& m, Point at) { add_tower(m, 0, {at.x, at.y + 100}); }, 1},
        {"nothing changes", [](SimMatch&, Point) {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto match = empty_field(false);
        remove_towers(*match);
        const Point at{48000, 20000};
        for (std::int64_t k = 0; k < 20; ++k) {
            add_tower(*match, 0, {at.x - 30000 + 1000 * k, at.y + 40000});
        }
        add_tower(*match, 1, {at.x + 100, at.y});  // the hero's own
        UnitState& hero = add_hero(*match, 1, at, "aegis_marshal", 80);
        HeroTestAccess::prepare(*match);
        EXPECT_EQ(HeroTestAccess::tower_threats(*match, hero).first, 0);
        c.change(*match, at);
        HeroTestAccess::prepare(*match);
        EXPECT_EQ(HeroTestAccess::tower_threats(*match, match->state.units.back()).first, c.enemies);
    }
}

// The towers' part of every hero's assessment through a whole 12-player bot
// match (enough towers that each hero keeps a list of those near it), asked
// at every tick against the definition over the whole structure list.
TEST(HeroSurvivalTest, TowerThreatsThroughAWholeMatchAreThoseOfEveryTowerInRange) {
    const auto definition = [](const SimMatch& match, const UnitState& hero) {
        std::pair<std::int64_t, std::int64_t> result;  // enemies, projected damage
        for (const BarricadeState& tower : match.state.barricades) {
            if (!tower.is_tower() || tower.hp <= 0 || !match.state.is_hostile(hero.owner_id, tower.player_id) ||
                FixedMath::dist_sq(hero.x, hero.y, tower.x, tower.y) >
                    Balance::BARRICADE_TOWER_RANGE_MU * Balance::BARRICADE_TOWER_RANGE_MU) {
                continue;
            }
            const PlayerState* owner = match.state.get_player(tower.player_id);
            const std::int64_t tier = owner != nullptr ? SimMatch::_tower_guard_tier(*owner) : 0;
            result.first += 1;
            result.second += SimMatch::_tower_arrow_damage_for_tier(tier) * Balance::HERO_SURVIVAL_LOOKAHEAD_TICKS /
                             Balance::BARRICADE_TOWER_COOLDOWN_TICKS;
            if (tower.tower_arrow_target_unit_id == hero.id && tower.tower_arrow_ticks_remaining > 0) {
                result.second += std::max<std::int64_t>(0, tower.tower_arrow_damage);
            }
        }
        return result;
    };
    MatchRunner runner = MatchRunner::create(test::all_bots(MatchConfig::create(12, 7, MatchConfig::DIFFICULTY_HARD)));
    std::int64_t met = 0;
    for (int i = 0; i < 3000 && runner.step(); ++i) {
        SimMatch& match = runner.match();
        HeroTestAccess::prepare(match);
        for (const UnitState& unit : match.state.units) {
            if (!unit.is_hero || unit.hp <= 0) continue;
            const auto expected = definition(match, unit);
            ASSERT_EQ(HeroTestAccess::tower_threats(match, unit), expected)
                << "tick " << match.state.tick << " hero " << unit.id;
            met += expected.first;
        }
    }
    EXPECT_GT(met, 0);  // the heroes did come under towers
}

TEST(HeroSurvivalTest, ProjectedDamageReachingTheHpIsLethal) {
    // One tower: never outnumbered (1 < 0 + 2), so only the projection can say retreat.
    for (const std::int64_t extra : {-1, 0, 1}) {
        SCOPED_TRACE(extra);
        auto match = empty_field(false);
        remove_towers(*match);
        UnitState& hero = add_hero(*match, 1, {48000, 20000}, "aegis_marshal", 40);
        BarricadeState& tower = add_tower(*match, 0, {48000, 21000});
        tower.tower_arrow_target_unit_id = hero.id;
        tower.tower_arrow_ticks_remaining = 2;
        tower.tower_arrow_damage = hero.hp - 12 + extra;
        HeroTestAccess::prepare(*match);
        const auto a = HeroTestAccess::assess(*match, hero);
        EXPECT_EQ(a.projected_damage, hero.hp + extra);
        EXPECT_EQ(a.retreat, extra >= 0);
        EXPECT_EQ(HeroTestAccess::faces_lethal_damage(*match, hero), extra >= 0);
        EXPECT_EQ(a.reason, extra >= 0 ? "projected_lethal" : "");
        EXPECT_EQ(a.to_dict(), (Json{{"retreat", extra >= 0},
                                     {"reason", extra >= 0 ? "projected_lethal" : ""},
                                     {"enemies", 1},
                                     {"cover", 0},
                                     {"projected_damage", hero.hp + extra}}));
    }
}

// Above its caution level the tick judges a hero by the hostile units and
// towers alone; once their damage is lethal the whole assessment is logged,
// its cover included. One enemy fewer than lethal and nothing happens.
TEST(HeroSurvivalTest, AboveTheCautionLevelOnlyLethalUnitDamageStartsARetreat) {
    for (const bool legacy : {false, true}) {
        for (const std::int64_t short_by : {1, 0}) {
            SCOPED_TRACE(std::string(legacy ? "legacy" : "fair") + (short_by == 1 ? ", one short" : ", lethal"));
            auto match = empty_field(legacy);
            remove_towers(*match);
            match->state.tick = 70;
            const Point at{48000, 20000};
            UnitState& hero = add_hero(*match, 1, at, "aegis_marshal", 80);
            const std::int64_t hero_hp = hero.hp;
            // 12 projected per recruit (5 x 24 / 10); a friend within cover, one beyond it.
            const std::int64_t enemies = (hero_hp + 11) / 12 - short_by;
            ASSERT_LT(enemies, 121);
            std::vector<UnitState> others;
            for (std::int64_t k = 0; k < enemies; ++k) {
                others.push_back(soldier(100 + k, 0, {at.x - 1500 + (k % 11) * 300, at.y - 1500 + (k / 11) * 300}));
            }
            others.push_back(soldier(300, 1, {at.x, at.y + 3000}));
            others.push_back(soldier(301, 1, {at.x + 3300, at.y}));
            for (UnitState& u : others) {
                add(*match, std::move(u));
            }
            UnitState& judged = match->state.units.front();
            ASSERT_EQ(judged.id, HERO_ID);
            HeroTestAccess::prepare(*match);
            EXPECT_EQ(HeroTestAccess::faces_lethal_damage(*match, judged), short_by == 0);
            HeroTestAccess::tick_hero(*match, judged);
            EXPECT_EQ(judged.hero_retreating, short_by == 0);
            const std::vector<std::string> expected =
                short_by == 0 ? std::vector<std::string>{"t70 hero_retreat owner=1 unit=9000 hero=aegis_marshal "
                                                         "hp_pct=80 reason=projected_lethal enemies=" +
                                                         std::to_string(enemies) +
                                                         " cover=1 projected=" + std::to_string(12 * enemies)}
                              : std::vector<std::string>{};
            EXPECT_EQ(events_containing(*match, "hero_retreat"), expected);
        }
    }
}

// ---------------------------------------------------------------- retreat lifecycle

TEST(HeroRetreatTest, StartsOnceWithItsEventAndEndsAtSixtyFivePercent) {
    for (const bool legacy : {false, true}) {
        SCOPED_TRACE(legacy ? "legacy" : "fair");
        auto match = empty_field(legacy);
        match->state.tick = 40;
        const Point spawn = spawn_point_of(*match, 0);
        UnitState& hero = add_hero(*match, 0, {spawn.x + 3000, spawn.y}, "aegis_marshal", 30);
        HeroTestAccess::prepare(*match);
        EXPECT_TRUE(HeroTestAccess::tick_hero(*match, hero));
        EXPECT_TRUE(hero.hero_retreating);
        // Why the text must not change: replays and tools read the event log.
        EXPECT_EQ(events_containing(*match, "hero_retreat"),
                  std::vector<std::string>{"t40 hero_retreat owner=0 unit=9000 hero=aegis_marshal hp_pct=30 "
                                           "reason=critical enemies=0 cover=0 projected=0"});

        // Still retreating at 64 %: no second event; it keeps heading for the spawn point.
        const std::int64_t max_hp = match->_hero_max_hp_for_unit(hero);
        hero.hp = (max_hp * 64 + 99) / 100;
        const std::int64_t before = FixedMath::dist(hero.x, hero.y, spawn.x, spawn.y);
        HeroTestAccess::prepare(*match);
        EXPECT_TRUE(HeroTestAccess::tick_hero(*match, hero));
        EXPECT_TRUE(hero.hero_retreating);
        EXPECT_LT(FixedMath::dist(hero.x, hero.y, spawn.x, spawn.y), before);
        EXPECT_EQ(events_containing(*match, "hero_retreat").size(), 1U);

        // At 65 % it stops and is judged again in the same tick.
        hero.hp = (max_hp * 65 + 99) / 100;
        HeroTestAccess::prepare(*match);
        EXPECT_TRUE(HeroTestAccess::tick_hero(*match, hero));
        EXPECT_FALSE(hero.hero_retreating);

        // A lethal arrow at 65 % starts a new retreat at once, with a new event.
        hero.hero_retreating = true;
        BarricadeState& tower = add_tower(*match, 1, {hero.x, hero.y + 1000});
        tower.tower_arrow_target_unit_id = hero.id;
        tower.tower_arrow_ticks_remaining = 1;
        tower.tower_arrow_damage = hero.hp;
        match->state.tick = 41;
        HeroTestAccess::prepare(*match);
        EXPECT_TRUE(HeroTestAccess::tick_hero(*match, hero));
        EXPECT_TRUE(hero.hero_retreating);
        const std::vector<std::string> events = events_containing(*match, "hero_retreat");
        ASSERT_EQ(events.size(), 2U);
        EXPECT_EQ(events[1], "t41 hero_retreat owner=0 unit=9000 hero=aegis_marshal hp_pct=65 "
                             "reason=projected_lethal enemies=1 cover=0 projected=" +
                                 std::to_string(hero.hp + 12));
    }
}

TEST(HeroRetreatTest, ARetreatDropsEveryOrderAndObjectiveForGood) {
    auto match = empty_field(false);
    match->state.players[0].army_control_mode = std::string(PlayerState::CONTROL_MODE_SEMI_AUTO);
    const Point spawn = spawn_point_of(*match, 0);
    UnitState& hero = add_hero(*match, 0, {spawn.x + 2000, spawn.y}, "aegis_marshal", 20);
    hero.has_move_order = true;
    hero.order_kind = std::string(UnitState::ORDER_KIND_ATTACK);
    hero.order_target_kind = "unit";
    hero.order_target_id = 7;
    hero.order_target_player_id = 1;
    hero.order_x = 30000;
    hero.target_unit_id = 7;
    hero.nav_gate_plot = 1;
    hero.nav_gate = 2;
    hero.attack_group_id = 3;
    hero.auto_objective_player_id = 1;
    hero.auto_objective_gate = 0;
    hero.manual_control_until_tick = 500;
    for (int turn = 0; turn < 2; ++turn) {
        SCOPED_TRACE(turn);
        HeroTestAccess::prepare(*match);
        EXPECT_TRUE(HeroTestAccess::tick_hero(*match, hero));
        EXPECT_FALSE(hero.has_move_order);
        EXPECT_EQ(hero.order_kind, UnitState::ORDER_KIND_MOVE);
        EXPECT_EQ(hero.order_target_kind, "");
        EXPECT_EQ(hero.order_target_id, -1);
        EXPECT_EQ(hero.order_target_player_id, -1);
        EXPECT_EQ(hero.target_unit_id, -1);
        EXPECT_EQ(hero.nav_gate_plot, -1);
        EXPECT_EQ(hero.nav_gate, -1);
        EXPECT_EQ(hero.attack_group_id, -1);
        EXPECT_EQ(hero.auto_objective_player_id, -1);
        EXPECT_EQ(hero.auto_objective_gate, -1);
        EXPECT_EQ(hero.manual_control_until_tick, 0);
        // The hold of semi-auto is gone too: the hero moves toward its spawn point.
        EXPECT_LT(hero.x, spawn.x + 2000);
    }
}

TEST(HeroRetreatTest, AtTheSafePointItWaitsOrStrikesAPursuerInReach) {
    struct Case {
        const char* name;
        std::int64_t pursuer_distance;  // west of the hero; 0 for none
        bool strikes;
    };
    const Case cases[] = {
        {"no pursuer: it stands", 0, false},
        {"a pursuer 1450 away is struck", 1450, true},
        {"a pursuer 1451 away is not", 1451, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto match = empty_field(false);
        remove_towers(*match);
        const Point g = garage_of(*match, 0);
        // Chased eastward 800 short of the plot's edge: the kite point is
        // the edge (a gain of 800 >= 700), within the arrival distance.
        Point at{g.x + 4300, g.y};
        if (c.pursuer_distance > 0) {
            add(*match, soldier(100, 1, {at.x - c.pursuer_distance, at.y}));
        } else {
            const Point spawn = spawn_point_of(*match, 0);
            at = {spawn.x + 500, spawn.y};
        }
        UnitState& hero = add_hero(*match, 0, at, "aegis_marshal", 20);
        hero.hero_retreating = true;
        hero.target_unit_id = 55;
        HeroTestAccess::prepare(*match);
        if (c.pursuer_distance > 0) {
            ASSERT_EQ(HeroTestAccess::safe_point(*match, hero), (Point{g.x + 5100, g.y}));
        }
        EXPECT_TRUE(HeroTestAccess::tick_hero(*match, hero));
        EXPECT_EQ(hero.target_unit_id, -1);
        EXPECT_EQ((Point{hero.x, hero.y}), at);
        EXPECT_EQ(hero.attack_cooldown > 0, c.strikes);
    }
}

// ---------------------------------------------------------------- pursuer and safe point

TEST(HeroRetreatTest, ThePursuerIsTheNearestHomeThreatWithinTheRadius) {
    for (const bool legacy : {false, true}) {
        SCOPED_TRACE(legacy ? "legacy" : "fair");
        auto match = empty_field(legacy);
        const Point g = garage_of(*match, 0);
        UnitState& hero = add_hero(*match, 0, {g.x + 2000, g.y}, "aegis_marshal", 20);
        add(*match, soldier(101, 1, {hero.x + 5200, hero.y}));         // on the radius
        add(*match, soldier(102, 0, {hero.x + 100, hero.y}));          // own unit
        UnitState dead = soldier(103, 1, {hero.x + 200, hero.y});
        dead.hp = 0;
        add(*match, dead);
        HeroTestAccess::prepare(*match);
        const UnitState* p = HeroTestAccess::pursuer(*match, hero, 5200);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->id, 101);
        EXPECT_EQ(HeroTestAccess::pursuer(*match, hero, 5199), nullptr);

        // Two equally near: the smaller tie key wins, whatever the list order.
        // Spawned in different ticks, so that their fair tie keys differ.
        add(*match, soldier(105, 1, {hero.x, hero.y - 3000})).spawn_tick = 5;
        add(*match, soldier(104, 1, {hero.x, hero.y + 3000})).spawn_tick = 6;
        HeroTestAccess::prepare(*match);
        const std::int64_t k105 = HeroTestAccess::tie_key(*match, match->state.units[4]);
        const std::int64_t k104 = HeroTestAccess::tie_key(*match, match->state.units[5]);
        ASSERT_NE(k104, k105);
        p = HeroTestAccess::pursuer(*match, hero, 5200);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->id, k104 < k105 ? 104 : 105);
    }

    // An enemy right next to a hero far from home is no pursuer.
    auto match = empty_field(false);
    UnitState& hero = add_hero(*match, 0, {40000, 20000}, "aegis_marshal", 20);
    add(*match, soldier(101, 1, {40100, 20000}));
    HeroTestAccess::prepare(*match);
    EXPECT_EQ(HeroTestAccess::pursuer(*match, hero, 5200), nullptr);
}

TEST(HeroRetreatTest, SafePointIsTheKitePointThenTheSpawnPointThenTheGarage) {
    auto match = empty_field(false);
    const Point g = garage_of(*match, 0);
    const Point spawn = spawn_point_of(*match, 0);
    ASSERT_EQ(spawn, (Point{14000, 34000}));
    UnitState& hero = add_hero(*match, 0, {g.x - 1000, g.y}, "aegis_marshal", 20);
    HeroTestAccess::prepare(*match);
    EXPECT_EQ(HeroTestAccess::safe_point(*match, hero), spawn);

    UnitState& chaser = add(*match, soldier(101, 1, {g.x + 1000, g.y}));
    HeroTestAccess::prepare(*match);
    EXPECT_EQ(HeroTestAccess::safe_point(*match, hero), HeroTestAccess::kite_point(*match, hero, &chaser));
    EXPECT_NE(HeroTestAccess::safe_point(*match, hero), spawn);

    // A hero whose owner has neither package nor garage stays where it is.
    UnitState stray = hero;
    stray.owner_id = -1;
    EXPECT_EQ(HeroTestAccess::safe_point(*match, stray), (Point{stray.x, stray.y}));
}

// ---------------------------------------------------------------- kite point

struct KiteCase {
    const char* name;
    Point hero;     // offsets from the garage (12000, 34000)
    Point pursuer;
    bool default_towers;
    Point expected;  // offset from the garage
};

TEST(HeroKiteTest, KitePointCases) {
    // Why these must not change deliberately: they fix the kite geometry
    // (truncation, clamp, tower inset, repath advantage) that replays rely on.
    const KiteCase cases[] = {
        {"straight flight clamped to the plot", {-1000, 0}, {1000, 0}, false, {-5100, 0}},
        {"straight flight, diagonal, truncated", {-500, 300}, {500, -200}, false, {-5100, 2625}},
        {"gain of exactly 700 is enough", {4400, 0}, {3400, 0}, false, {5100, 0}},
        {"gain of 699 falls back to the garage", {4401, 0}, {3401, 0}, false, {0, 0}},
        {"cornered: the garage", {5000, 5000}, {4000, 4000}, false, {0, 0}},
        {"a home tower ahead but nearer the pursuer loses", {-1000, 0}, {1000, 0}, true, {-5100, 0}},
    };
    for (const KiteCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto match = empty_field(false);
        if (!c.default_towers) remove_towers(*match);
        const Point g = garage_of(*match, 0);
        UnitState& hero = add_hero(*match, 0, {g.x + c.hero.x, g.y + c.hero.y}, "aegis_marshal", 20);
        UnitState& chaser = add(*match, soldier(101, 1, {g.x + c.pursuer.x, g.y + c.pursuer.y}));
        HeroTestAccess::prepare(*match);
        EXPECT_EQ(HeroTestAccess::kite_point(*match, hero, &chaser), (Point{g.x + c.expected.x, g.y + c.expected.y}));
    }
}

TEST(HeroKiteTest, AFarFriendlyTowerAheadBeatsTheFlightAndTiesGoNearerTheSpawnPoint) {
    auto match = empty_field(false);
    remove_towers(*match);
    const Point g = garage_of(*match, 0);
    // Chased south to north: the flight ends at the plot's edge (y + 5100).
    UnitState& hero = add_hero(*match, 0, {g.x, g.y + 1000}, "aegis_marshal", 20);
    UnitState& chaser = add(*match, soldier(101, 1, {g.x, g.y - 2000}));
    // Ignored: an enemy tower, a fallen tower and a friendly tower behind the hero.
    add_tower(*match, 1, {g.x, g.y + 20000});
    add_tower(*match, 0, {g.x + 1000, g.y + 20000}).hp = 0;
    add_tower(*match, 0, {g.x, g.y - 24000});
    // Two towers ahead, mirror images across the chase: equal scores.
    // Insets: t = (-/+4000, -9000), length 9848, candidates 690 and 1553 in.
    add_tower(*match, 0, {g.x - 4000, g.y + 9000}, 3);
    add_tower(*match, 0, {g.x + 4000, g.y + 9000}, 1);
    HeroTestAccess::prepare(*match);
    // The east one lies nearer the spawn point (14000, 34000), so it wins although listed last.
    EXPECT_EQ(HeroTestAccess::kite_point(*match, hero, &chaser), (Point{g.x + 4000 - 690, g.y + 9000 - 1553}));

    // Without a standing garage, or without a pursuer: the hero's own spot.
    EXPECT_EQ(HeroTestAccess::kite_point(*match, hero, nullptr), (Point{hero.x, hero.y}));
    match->state.bases[0].destroyed = true;
    EXPECT_EQ(HeroTestAccess::kite_point(*match, hero, &chaser), (Point{hero.x, hero.y}));
}

// The kite candidates inside the towers follow the towers standing now: after
// the towers were pulled down and others built (at the same list indices,
// elsewhere), a warm engine answers as a fresh one.
TEST(HeroKiteTest, TowersRebuiltElsewhereGiveTheKitePointOfAFreshEngine) {
    // Offsets from the garage of the two friendly towers ahead of the hero.
    struct Step {
        const char* name;
        Point west;
        Point east;
    };
    const Step steps[] = {
        {"mirror images", {-4000, 9000}, {4000, 9000}},
        {"west one further out", {-6500, 9000}, {4000, 9000}},
        {"both nearer the garage", {-3000, 7000}, {3500, 7500}},
        {"mirror images again", {-4000, 9000}, {4000, 9000}},
        {"swapped sides", {4000, 9000}, {-7000, 8000}},
    };
    const auto build_towers = [](SimMatch& match, const Step& step) {
        remove_towers(match);
        const Point g = garage_of(match, 0);
        add_tower(match, 0, {g.x + step.west.x, g.y + step.west.y}, 3);
        add_tower(match, 0, {g.x + step.east.x, g.y + step.east.y}, 1);
    };
    const auto field = [&](const Step& step) {
        auto match = empty_field(false);
        const Point g = garage_of(*match, 0);
        add_hero(*match, 0, {g.x, g.y + 1000}, "aegis_marshal", 20);
        add(*match, soldier(101, 1, {g.x, g.y - 2000}));
        build_towers(*match, step);
        HeroTestAccess::prepare(*match);
        return match;
    };
    auto warm = field(steps[0]);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        build_towers(*warm, step);
        HeroTestAccess::prepare(*warm);
        auto cold = field(step);
        const Point expected = HeroTestAccess::kite_point(*cold, cold->state.units[0], &cold->state.units[1]);
        EXPECT_EQ(HeroTestAccess::kite_point(*warm, warm->state.units[0], &warm->state.units[1]), expected);
        EXPECT_NE(expected, garage_of(*cold, 0));
    }
}

// ---------------------------------------------------------------- following the army

TEST(HeroSupportTest, SupportPointTrailsTheAnchorTowardTheGarage) {
    auto match = empty_field(false);
    const Point g = garage_of(*match, 0);
    UnitState& hero = add_hero(*match, 0, g, "aegis_marshal", 90);
    struct Case {
        Point anchor;    // offset from the garage
        Point expected;  // offset from the garage
    };
    const Case cases[] = {
        {{5000, 0}, {3650, 0}},        // 1350 behind
        {{3000, 4000}, {2190, 2920}},  // along (-3, -4) / 5
        {{-7000, 3000}, {-5760, 2469}},  // truncated toward zero: 1240.9 and 531.8
        {{1000, 0}, {0, 0}},           // nearer than 1350: the garage itself
        {{0, 0}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.anchor.x << "," << c.anchor.y);
        EXPECT_EQ(HeroTestAccess::support_point(*match, hero, {g.x + c.anchor.x, g.y + c.anchor.y}),
                  (Point{g.x + c.expected.x, g.y + c.expected.y}));
    }
    UnitState stray = hero;
    stray.owner_id = 7;
    EXPECT_EQ(HeroTestAccess::support_point(*match, stray, {100, 200}), (Point{100, 200}));
}

TEST(HeroSupportTest, SupportTargetKeepsAQualifyingTargetElseTakesTheNearest) {
    for (const bool legacy : {false, true}) {
        SCOPED_TRACE(legacy ? "legacy" : "fair");
        auto match = empty_field(legacy);
        const Point anchor{40000, 20000};
        UnitState& hero = add_hero(*match, 0, {anchor.x - 3000, anchor.y}, "aegis_marshal", 90);
        add(*match, soldier(101, 1, {anchor.x + 2400, anchor.y}));        // on the engage edge, 5400 from the hero
        add(*match, soldier(102, 1, {anchor.x - 1000, anchor.y + 800}));  // 2154 from the hero
        add(*match, soldier(103, 0, {anchor.x - 2500, anchor.y}));        // a friend, nearer
        add(*match, soldier(104, 1, {anchor.x - 2500, anchor.y - 1000}));  // nearer, but 2693 from the anchor
        UnitState dead = soldier(105, 1, {anchor.x - 2000, anchor.y});   // nearer, but dead
        dead.hp = 0;
        add(*match, dead);
        HeroTestAccess::prepare(*match);

        // A current target that still qualifies stays, although another is nearer.
        hero.target_unit_id = 101;
        UnitState* t = HeroTestAccess::support_target(*match, hero, anchor);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->id, 101);
        EXPECT_EQ(hero.target_unit_id, 101);

        // Out of the hero's aggro square it is replaced by the nearest that qualifies.
        t = HeroTestAccess::support_target(*match, hero, anchor, 5399 * 5399);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->id, 102);
        EXPECT_EQ(hero.target_unit_id, 102);

        // A friend or an unknown id as the current target does not stick.
        for (const std::int64_t current : {103, 4242}) {
            hero.target_unit_id = current;
            t = HeroTestAccess::support_target(*match, hero, anchor);
            ASSERT_NE(t, nullptr);
            EXPECT_EQ(t->id, 102);
        }

        // Nothing within 2400 of the anchor: -1 is written.
        hero.target_unit_id = 102;
        EXPECT_EQ(HeroTestAccess::support_target(*match, hero, {anchor.x, anchor.y - 20000}), nullptr);
        EXPECT_EQ(hero.target_unit_id, -1);
    }
}

TEST(HeroSupportTest, SupportTargetTiesGoToTheSmallerTieKey) {
    auto match = empty_field(false);
    const Point anchor{40000, 20000};
    UnitState& hero = add_hero(*match, 0, anchor, "aegis_marshal", 90);
    add(*match, soldier(101, 1, {anchor.x + 1000, anchor.y})).spawn_tick = 5;
    add(*match, soldier(102, 1, {anchor.x, anchor.y - 1000})).spawn_tick = 6;
    HeroTestAccess::prepare(*match);
    const std::int64_t k101 = HeroTestAccess::tie_key(*match, match->state.units[1]);
    const std::int64_t k102 = HeroTestAccess::tie_key(*match, match->state.units[2]);
    ASSERT_NE(k101, k102);
    const UnitState* t = HeroTestAccess::support_target(*match, hero, anchor);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->id, k101 < k102 ? 101 : 102);
}

// Equal keys too (identical units but for their ids): the first met in the
// grid's order keeps the target, whatever the list order. The second listed
// stands in the grid row above the first (the anchor sits on a row edge).
TEST(HeroSupportTest, SupportTargetFullTiesGoToTheFirstInTheGridsOrder) {
    auto match = empty_field(false);
    const Point anchor{40000, 24000};
    UnitState& hero = add_hero(*match, 0, anchor, "aegis_marshal", 90);
    add(*match, soldier(101, 1, {anchor.x, anchor.y + 1000}));
    add(*match, soldier(102, 1, {anchor.x, anchor.y - 1000}));
    add(*match, soldier(103, 0, {anchor.x, anchor.y - 1200}));  // a friend between them in the grid's order
    HeroTestAccess::prepare(*match);
    ASSERT_EQ(HeroTestAccess::tie_key(*match, match->state.units[1]),
              HeroTestAccess::tie_key(*match, match->state.units[2]));
    const UnitState* t = HeroTestAccess::support_target(*match, hero, anchor);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->id, 102);
}

TEST(HeroSupportTest, LegacyAnchorIsTheTeamMeanWhereItStandsNow) {
    auto match = empty_field(true);
    UnitState& hero = add_hero(*match, 0, {20000, 20000}, "aegis_marshal", 90);
    add(*match, soldier(205, 0, {30000, 20001}));
    add(*match, soldier(203, 0, {30003, 20003}));
    UnitState staged = soldier(201, 0, {1000, 1000});
    staged.attack_wave_released = false;
    add(*match, staged);
    add(*match, soldier(202, 1, {1000, 1000}));  // the other side
    UnitState super_unit = soldier(200, 0, {1000, 1000});
    super_unit.is_super = true;
    add(*match, super_unit);
    HeroTestAccess::prepare(*match);
    // Moving after the preparation counts: the legacy anchor reads current positions.
    match->state.units[1].x = 30001;

    SimMatch::TickHeroFormation f = HeroTestAccess::formation(*match, hero);
    EXPECT_TRUE(f.present);
    EXPECT_EQ(f.x, 30002);  // (30001 + 30003) / 2
    EXPECT_EQ(f.y, 20002);  // (20001 + 20003) / 2
    EXPECT_EQ(f.count, 2);
    EXPECT_EQ(f.leader_id, 203);

    match->state.units[1].hp = 0;
    match->state.units[2].hp = 0;
    EXPECT_FALSE(HeroTestAccess::formation(*match, hero).present);
}

// ---------------------------------------------------------------- the tick when not retreating

TEST(HeroTickTest, AnOrderGoesToTheLadderAndASemiAutoHoldStands) {
    auto match = empty_field(false);
    UnitState& hero = add_hero(*match, 0, {30000, 20000}, "aegis_marshal", 90);
    add(*match, soldier(101, 0, {32000, 20000}));
    hero.has_move_order = true;
    hero.target_unit_id = 9;
    HeroTestAccess::prepare(*match);
    EXPECT_FALSE(HeroTestAccess::tick_hero(*match, hero));
    EXPECT_TRUE(hero.has_move_order);
    EXPECT_EQ(hero.target_unit_id, 9);
    EXPECT_EQ(hero.x, 30000);

    hero.has_move_order = false;
    match->state.players[0].army_control_mode = std::string(PlayerState::CONTROL_MODE_SEMI_AUTO);
    hero.manual_control_until_tick = match->state.tick + 1;
    EXPECT_TRUE(HeroTestAccess::tick_hero(*match, hero));
    EXPECT_EQ(hero.target_unit_id, -1);
    EXPECT_EQ(hero.x, 30000);
    // Once the hold ends the hero heads for its support point.
    hero.manual_control_until_tick = match->state.tick;
    EXPECT_TRUE(HeroTestAccess::tick_hero(*match, hero));
    EXPECT_NE(hero.x, 30000);
}

TEST(HeroTickTest, WithNoArmyToFollowItWaitsAtTheRallyPoint) {
    auto match = empty_field(false);
    const Point g = garage_of(*match, 0);
    UnitState& hero = add_hero(*match, 0, {g.x + 1000, g.y}, "aegis_marshal", 90);
    hero.attack_wave_released = true;
    UnitState staged = soldier(101, 0, {g.x, g.y + 500});
    staged.attack_wave_released = false;
    add(*match, staged);
    HeroTestAccess::prepare(*match);
    const auto [rx, ry] = HeroTestAccess::rally_point(*match, hero);
    const std::int64_t before = FixedMath::dist(hero.x, hero.y, rx, ry);
    EXPECT_TRUE(HeroTestAccess::tick_hero(*match, hero));
    EXPECT_FALSE(hero.attack_wave_released);
    EXPECT_LT(FixedMath::dist(hero.x, hero.y, rx, ry), before);
}

TEST(HeroTickTest, AHomeThreatComesFirst) {
    auto match = empty_field(false);
    const Point g = garage_of(*match, 0);
    UnitState& hero = add_hero(*match, 0, {g.x + 1000, g.y}, "aegis_marshal", 90);
    add(*match, soldier(101, 0, {40000, 20000}));     // an army to follow, far away
    add(*match, soldier(102, 1, {g.x + 2000, g.y}));  // an intruder in reach
    HeroTestAccess::prepare(*match);
    EXPECT_TRUE(HeroTestAccess::tick_hero(*match, hero));
    EXPECT_EQ(hero.target_unit_id, 102);
    EXPECT_GT(hero.attack_cooldown, 0);
    EXPECT_EQ(hero.x, g.x + 1000);
}

TEST(HeroTickTest, JoinsTheObjectiveOnlyNearTheAnchor) {
    // One released recruit (the leader, so the anchor is where it stands)
    // has player 1's garage as its objective; that garage's gates are down.
    // The hero stands `separation` south of the anchor. Going for the garage
    // takes it east (or strikes at once); the support point lies to the west.
    struct Case {
        std::int64_t objective_distance;  // anchor to the objective garage
        std::int64_t separation;          // hero to the anchor
        bool joins;
    };
    const Case cases[] = {
        {2400, 1000, true},
        {2400, 3000, true},
        {2400, 3001, false},
        {2401, 1000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.objective_distance << " / " << c.separation);
        auto match = empty_field(false);
        for (BarricadeState& b : match->state.barricades) {
            if (b.player_id == 1 && b.is_barricade()) b.hp = 0;
        }
        const Point enemy = garage_of(*match, 1);
        const Point anchor{enemy.x - c.objective_distance, enemy.y};
        UnitState& hero = add_hero(*match, 0, {anchor.x, anchor.y + c.separation}, "aegis_marshal", 90);
        UnitState leader = soldier(101, 0, anchor);
        leader.auto_objective_player_id = 1;
        add(*match, leader);
        HeroTestAccess::prepare(*match);
        const SimMatch::TickHeroFormation f = HeroTestAccess::formation(*match, hero);
        ASSERT_TRUE(f.present);
        ASSERT_EQ((Point{f.x, f.y}), anchor);

        const Point start{hero.x, hero.y};
        EXPECT_TRUE(HeroTestAccess::tick_hero(*match, hero));
        const bool struck = hero.attack_cooldown > 0;
        EXPECT_EQ(struck || hero.x > start.x, c.joins);
        EXPECT_EQ(!struck && hero.x < start.x, !c.joins);
    }
}

// ---------------------------------------------------------------- healing

TEST(HeroHealingTest, HealsOnlyAtTheSafePointWithNoPursuer) {
    struct Case {
        const char* name;
        bool at_edge;              // at the kite point by the plot's edge, else at the spawn point
        std::int64_t pursuer_gap;  // west of the hero; 0 for none
        std::int64_t heal;
    };
    const Case cases[] = {
        {"at the spawn point, nobody near", false, 0, 2},
        {"at the spawn point, an intruder 5201 away", false, 5201, 2},
        {"at the kite point with its pursuer", true, 1000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto match = empty_field(false);
        remove_towers(*match);
        const Point g = garage_of(*match, 0);
        const Point at = c.at_edge ? Point{g.x + 4300, g.y} : spawn_point_of(*match, 0);
        UnitState& hero = add_hero(*match, 0, at, "aegis_marshal", 20);
        hero.hero_retreating = true;
        if (c.pursuer_gap > 0) {
            add(*match, soldier(101, 1, {at.x - c.pursuer_gap, at.y}));
        }
        HeroTestAccess::prepare(*match);
        ASSERT_LE(FixedMath::dist(at.x, at.y, HeroTestAccess::safe_point(*match, hero).x,
                                  HeroTestAccess::safe_point(*match, hero).y),
                  Balance::HERO_SAFE_ARRIVE_MU);
        const std::int64_t hp = hero.hp;
        match->_step_unit_status(hero);
        EXPECT_EQ(hero.hp, hp + c.heal);
    }
}

// ---------------------------------------------------------------- whole matches

TEST(HeroMatchTest, HeroesRetreatAndTwoRunsAgree) {
    const auto run = [] {
        std::shared_ptr<SimMatch> match = SimMatch::create(MatchConfig::create(4, 31));
        std::vector<std::string> trace;
        for (int i = 0; i < 1500 && !match->state.over; ++i) {
            match->tick();
            if (match->state.tick % 50 == 0) {
                for (const UnitState& u : match->state.units) {
                    if (u.is_hero) trace.push_back(JsonText::plain(u.to_dict()));
                }
            }
        }
        return std::make_pair(events_containing(*match, "hero_retreat"), trace);
    };
    const auto first = run();
    const auto second = run();
    EXPECT_EQ(first, second);
    ASSERT_FALSE(first.first.empty());
    for (const std::string& e : first.first) {
        EXPECT_TRUE(e.find(" reason=critical ") != std::string::npos ||
                    e.find(" reason=outnumbered ") != std::string::npos ||
                    e.find(" reason=projected_lethal ") != std::string::npos)
            << e;
    }
}

// The hero's memos (profiles, tower insets) are the engine's alone: a
// match restored from its stored text every few ticks plays as the warm one.
TEST(HeroMatchTest, RestoredEveryFewTicksTheHeroesPlayAsInTheWarmRun) {
    std::shared_ptr<SimMatch> warm = SimMatch::create(MatchConfig::create(4, 31));
    std::shared_ptr<SimMatch> cold = SimMatch::create(MatchConfig::create(4, 31));
    for (int i = 0; i < 1500 && !warm->state.over; ++i) {
        if (i % 4 == 0) {
            std::optional<Json> stored = JsonText::parse(JsonText::plain(cold->state.to_dict()));
            ASSERT_TRUE(stored.has_value());
            std::optional<MatchState> restored = MatchState::from_dict(*stored);
            ASSERT_TRUE(restored.has_value());
            cold = SimMatch::from_state(std::move(*restored));
            ASSERT_NE(cold, nullptr);
        }
        warm->tick();
        cold->tick();
        ASSERT_EQ(warm->state.state_hash(), cold->state.state_hash()) << "tick " << warm->state.tick;
    }
    EXPECT_FALSE(events_containing(*warm, "hero_retreat").empty());
}

}  // namespace
}  // namespace qv
