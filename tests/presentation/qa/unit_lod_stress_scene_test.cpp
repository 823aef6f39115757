/*
 * Tests the builders of the stress scene as plain functions from JSON to JSON, with no scene or
 * renderer. Units and barricades are laid out from a focus point and the map size; further steps
 * then turn those records, or a snapshot holding them, into the damaged, destroyed or armed state
 * that is shown. Those steps return new values, and several tests check that the input stayed
 * whole. The last test passes the unit loadouts to the gear runtime and checks them against the
 * files on disk.
 */
#include "presentation/qa/unit_lod_stress_scene.hpp"

#include <gtest/gtest.h>

#include <set>

#include <filesystem>

#include "core/data_path.hpp"
#include "core/dict.hpp"
#include "presentation/gear/kvx_authored_gear_runtime.hpp"

namespace qv {
namespace {

using S = UnitLodStressScene;
const glm::dvec2 MAP{64000.0, 64000.0};
// The exact middle of the map, so that the expected positions below are not altered by the limits
// near the edges.
const glm::dvec2 CENTRE{32000.0, 32000.0};

TEST(UnitLodStressScene, NinetySixUnitsWithTheirGroups) {
    const Json units = S::stress_units(CENTRE, MAP);
    ASSERT_EQ(units.size(), 96u);
    std::set<std::int64_t> ids;
    for (std::size_t i = 0; i < units.size(); ++i) {
        // The id is 5000 plus the index. Later checks rely on this to get from a target id back to
        // its record, as with 5015 - 5000 = 15.
        EXPECT_EQ(units[i]["id"], 5000 + static_cast<std::int64_t>(i));
        ids.insert(units[i]["id"].get<std::int64_t>());
        EXPECT_EQ(units[i]["team_id"], units[i]["owner_id"]);
        // The owner id doubles as the index into the faction table, so it has to stay within that
        // table.
        EXPECT_EQ(units[i]["race_id"], std::string(S::LAUNCH_FACTIONS[units[i]["owner_id"].get<std::size_t>()]));
        EXPECT_EQ(units[i]["hp"], 100);
    }
    EXPECT_EQ(ids.size(), 96u);
    // Each attacker's target is the next owner's unit, 135 mu away.
    struct Attack {
        int attacker;
        std::int64_t target;
    };
    for (const Attack& row : {Attack{0, 5015}, Attack{4, 5019}}) {
        const Json& a = units[static_cast<std::size_t>(row.attacker)];
        const Json& t = units[static_cast<std::size_t>(row.target - 5000)];
        EXPECT_EQ(a["target_unit_id"], row.target);
        // The owners form a ring of five: the modulo makes owner 0 the next one after owner 4.
        EXPECT_EQ(t["owner_id"], (a["owner_id"].get<int>() + 1) % 5);
        EXPECT_DOUBLE_EQ(t["y"].get<double>() - a["y"].get<double>(), 135.0);
        EXPECT_TRUE(a["_mobile_smoke_combat_attack"].get<bool>());
        EXPECT_TRUE(a["is_super"].get<bool>());
    }
    // Secondary supers stand in a line east of the focus.
    const double xs[] = {40200, 40440, 40680, 40920, 41160};
    const double ys[] = {31580, 32000, 32420, 32840, 33260};
    for (int k = 0; k < 5; ++k) {
        const Json& u = units[static_cast<std::size_t>(5 + k)];
        EXPECT_DOUBLE_EQ(u["x"].get<double>(), xs[k]);
        EXPECT_DOUBLE_EQ(u["y"].get<double>(), ys[k]);
        EXPECT_TRUE(u["is_super"].get<bool>());
        EXPECT_FALSE(u.contains("_mobile_smoke_required_animation"));
    }
    // Reaction units lack a shield; everyone else owns a tier-0 one.
    for (int i : {10, 14}) {
        const Json& u = units[static_cast<std::size_t>(i)];
        EXPECT_TRUE(u["_mobile_smoke_combat_reaction"].get<bool>());
        EXPECT_TRUE(u["_mobile_smoke_required_animation"].get<bool>());
        EXPECT_EQ(u["visual_loadout"]["unit"]["shield"]["owned"], false);
        // Tier 0 is a real, owned shield, so a missing one needs its own value, -1, together with
        // owned being false.
        EXPECT_EQ(u["visual_loadout"]["unit"]["shield"]["tier"], -1);
    }
    EXPECT_EQ(units[50]["visual_loadout"]["unit"]["shield"]["tier"], 0);
    // An ordinary unit has no target, written as -1 and not left out.
    EXPECT_EQ(units[50]["target_unit_id"], -1);
    EXPECT_FALSE(units[50]["is_super"].get<bool>());
}

TEST(UnitLodStressScene, BarricadeRingAroundTheFarCorner) {
    struct Row {
        int index;
        double x;
        double y;
    };
    // Index 0 stands apart, 1800 east of the focus; the others shown lie near (1500, 1500). Index
    // 1 is 155.563 away on both axes, a diagonal distance of 220, and index 8 is 480 away along x.
    // Index 4 lies on the corner point itself, the lowest position a barricade may take.
    const Row rows[] = {{0, 33800.0, 32000.0}, {1, 1655.563, 1655.563}, {8, 1980.0, 1500.0}, {4, 1500.0, 1500.0}};
    for (const Row& row : rows) {
        const glm::dvec2 p = S::structure_stress_position(CENTRE, MAP, row.index);
        EXPECT_NEAR(p.x, row.x, 0.01) << row.index;
        EXPECT_NEAR(p.y, row.y, 0.01) << row.index;
    }
    const Json list = S::stress_barricades(CENTRE, MAP);
    ASSERT_EQ(list.size(), 16u);
    EXPECT_EQ(list[15]["id"], 6015);
    EXPECT_EQ(list[7]["player_id"], 2);
    EXPECT_EQ(list[7]["slot"], 3);
    // The kind is absent at first; priming adds it, and just the first five records are checked as
    // towers.
    EXPECT_FALSE(list[0].contains("structure_kind"));
}

TEST(UnitLodStressScene, NothingLeavesTheMapNearAnEdge) {
    // One focus close to the high x edge, one close to the low x and high y edges, and one right
    // on the map's origin, so both limits are met on both axes.
    for (const glm::dvec2& focus : {glm::dvec2(63900.0, 32000.0), glm::dvec2(100.0, 63990.0), glm::dvec2(0.0, 0.0)}) {
        for (const Json& u : S::stress_units(focus, MAP)) {
            for (const char* axis : {"x", "y"}) {
                // Units keep 500 from the edges, which gives 500 to 63500 on this map; barricades
                // keep 1500, giving 1500 to 62500.
                EXPECT_GE(u[axis].get<double>(), 500.0);
                EXPECT_LE(u[axis].get<double>(), 63500.0);
            }
        }
        for (const Json& b : S::stress_barricades(focus, MAP)) {
            for (const char* axis : {"x", "y"}) {
                EXPECT_GE(b[axis].get<double>(), 1500.0);
                EXPECT_LE(b[axis].get<double>(), 62500.0);
            }
        }
    }
}

TEST(UnitLodStressScene, PrimingDamagesRemovesAndArmsTowers) {
    const Json list = S::stress_barricades(CENTRE, MAP);
    const std::optional<Json> primed = S::primed_barricades(list);
    // Priming can refuse its input, so the optional is checked before it is dereferenced.
    ASSERT_TRUE(primed.has_value());
    ASSERT_EQ(primed->size(), 11u);
    std::vector<std::int64_t> ids;
    for (const Json& b : *primed) ids.push_back(b["id"].get<std::int64_t>());
    // The order is kept and the ids are not renumbered: 6010 to 6014 are gone and 6015 moves up to
    // index 10.
    EXPECT_EQ(ids, (std::vector<std::int64_t>{6000, 6001, 6002, 6003, 6004, 6005, 6006, 6007, 6008, 6009, 6015}));
    for (int i = 0; i < 5; ++i) {
        const Json& t = (*primed)[static_cast<std::size_t>(i)];
        EXPECT_EQ(t["tower_cooldown"], 1);
        EXPECT_EQ(t["structure_kind"], "tower");
        EXPECT_GT(t["tower_arrow_ticks_remaining"].get<int>(), 0);
        // The five towers aim at the units 5015 to 5019, so barricades and units have to be built
        // with matching ids.
        EXPECT_EQ(t["tower_arrow_target_unit_id"], 5015 + i);
        // Records 5 to 9 each lose 150 of their 1000 hp; the last one, at index 10, stays
        // undamaged.
        EXPECT_EQ((*primed)[static_cast<std::size_t>(5 + i)]["hp"], 850);
    }
    EXPECT_EQ((*primed)[10]["hp"], 1000);
    // The input list is left whole; an absent hp counts as 1000.
    EXPECT_EQ(list.size(), 16u);
    Json no_hp = list;
    no_hp[5].erase("hp");
    EXPECT_EQ((*S::primed_barricades(no_hp))[5]["hp"], 850);
    // Fewer than 15 records: nothing is primed.
    Json short_list = list;
    // The higher index goes first, because erasing 13 would shift the old 14 down. Fourteen
    // records are left, one short of what priming needs.
    short_list.erase(14);
    short_list.erase(13);
    EXPECT_FALSE(S::primed_barricades(short_list).has_value());
}

TEST(UnitLodStressScene, BasesComeBackAliveThenAreDestroyed) {
    Json snapshot = {{"tick", 9}, {"bases", Json::array()}};
    for (int p = 0; p < 7; ++p) snapshot["bases"].push_back({{"player_id", p}, {"hp", 3000}});
    snapshot["bases"][1]["hp"] = 0;
    snapshot["bases"][2].erase("hp");
    // Only the first five of the seven bases are taken. A living base keeps its 3000 hp, a dead
    // one is raised to 1 so that it can still be destroyed afterwards, and one without hp gets
    // 4200.
    const Json bases = S::stress_bases(snapshot);
    ASSERT_EQ(bases.size(), 5u);
    EXPECT_EQ(bases[0]["hp"], 3000);
    EXPECT_EQ(bases[1]["hp"], 1);
    EXPECT_EQ(bases[2]["hp"], 4200);
    EXPECT_EQ(bases[3]["destroyed"], false);
    EXPECT_EQ(bases[4]["visual_loadout"]["flat_tiers"]["base_module"], 10);
    EXPECT_EQ(bases[4]["player_id"], 4);

    Json stress = snapshot;
    stress["bases"] = bases;
    const Json destroyed = S::base_combat_snapshot(stress);
    for (const Json& b : destroyed["bases"]) {
        EXPECT_EQ(b["hp"], 0);
        EXPECT_TRUE(b["destroyed"].get<bool>());
        EXPECT_TRUE(b["_mobile_smoke_base_combat_hit"].get<bool>());
    }
    EXPECT_EQ(destroyed["tick"], 9);
    // The destroyed state is made on a copy; the snapshot passed in still has its living bases.
    EXPECT_EQ(stress["bases"][0]["hp"], 3000);
    // Two bases only: two stress bases.
    Json two = {{"bases", Json::array({{{"player_id", 0}}, {{"player_id", 1}}})}};
    EXPECT_EQ(S::stress_bases(two).size(), 2u);
}

// A hit takes 38 hp: 100 becomes 62, and a reaction unit without hp counts as having 100. The
// result does not drop below 1, so a unit at 10 ends at 1 and not at -28. Units without the
// reaction mark, such as index 9, keep their hp.
TEST(UnitLodStressScene, ReactionUnitsEndAtSixtyTwo) {
    Json snapshot = {{"units", S::stress_units(CENTRE, MAP)}};
    snapshot["units"][11].erase("hp");
    const Json hit = S::unit_combat_reaction_snapshot(snapshot);
    for (int i = 10; i < 15; ++i) EXPECT_EQ(hit["units"][static_cast<std::size_t>(i)]["hp"], 62) << i;
    EXPECT_EQ(hit["units"][9]["hp"], 100);
    EXPECT_EQ(snapshot["units"][10]["hp"], 100);
    Json weak = {{"units", Json::array({{{"_mobile_smoke_combat_reaction", true}, {"hp", 10}}})}};
    EXPECT_EQ(S::unit_combat_reaction_snapshot(weak)["units"][0]["hp"], 1);
}

// Six players but just five bases: index 5 has a player record and still fails, because the HUD
// needs a base at the same index. A negative index and a snapshot without these lists are refused
// as well.
TEST(UnitLodStressScene, HudIsShownOnlyWhatItCanRead) {
    const Json players = Json::array({Json::object(), Json::object(), Json::object(), Json::object(), Json::object(),
                                      Json::object()});
    const Json bases = Json::array({Json::object(), Json::object(), Json::object(), Json::object(), Json::object()});
    const Json snapshot = {{"players", players}, {"bases", bases}};
    EXPECT_TRUE(S::hud_can_show(snapshot, 0));
    EXPECT_TRUE(S::hud_can_show(snapshot, 4));
    EXPECT_FALSE(S::hud_can_show(snapshot, 5));
    EXPECT_FALSE(S::hud_can_show(snapshot, -1));
    EXPECT_FALSE(S::hud_can_show(Json::object(), 0));
}

// Every stress unit's gear tiers are ones the gear runtime mounts: a
// refused loadout leaves the body without its gear and the report waiting.
TEST(UnitLodStressScene, EveryLoadoutIsOneTheGearRuntimeMounts) {
    KvxAuthoredGearRuntime runtime;
    const Json& registry = runtime.live_registry();
    // An empty registry would mean the live data was not loaded, so the test stops here instead of
    // reporting errors unit by unit.
    ASSERT_FALSE(registry.empty());
    const auto exists = [](const std::string& path) {
        const std::string relative = path.rfind("res://", 0) == 0 ? path.substr(6) : path;
        return std::filesystem::exists(DataPath::resolve(relative));
    };
    const Json units = UnitLodStressScene::stress_units({20000.0, 20000.0}, {40000.0, 40000.0});
    for (const Json& u : units) {
        const Json resolved = KvxAuthoredGearRuntime::resolve_loadout(
            registry, u["race_id"].get<std::string>(), u["visual_loadout"]["flat_tiers"], exists);
        EXPECT_EQ(resolved["errors"], Json::array()) << u["id"] << " " << u["race_id"];
    }
}

}  // namespace
}  // namespace qv
