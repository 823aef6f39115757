// Unit sync from snapshots: the size table, roots created, rebuilt on a look
// change and removed with the snapshots, and the attack lookup.
#include <gtest/gtest.h>

#include "core/dict.hpp"
#include "core/json_assign.hpp"
#include "tests/presentation/units/unit_test_fixture.hpp"

namespace qv {
namespace {

using testing_units::UnitFixture;
using testing_units::unit_record;

// Gives the nested shape that unit_scale reads and that the records below carry as visual_loadout.
Json armour(std::int64_t tier) { return Json{{"flat_tiers", {{"armor", tier}}}}; }

TEST(UnitSync, ScaleTableByRoleAndArmourTier) {
    struct Row {
        bool is_super;
        bool is_hero;
        std::int64_t armor;
        double height_ratio;
        double model_scale;
    };
    // The height ratio is the role's base (1.0, hero 1.28, super 1.5) times 1 + 0.055 per armour
    // tier, and the model scale is 1.55 times that. A hero at tier 5 gives 1.28 * 1.275 = 1.632,
    // then 2.5296.
    const Row rows[] = {
        {false, false, 0, 1.0, 1.55},     {false, false, 5, 1.275, 1.97625}, {false, false, 10, 1.55, 2.4025},
        {false, true, 0, 1.28, 1.984},    {false, true, 5, 1.632, 2.5296},   {false, true, 10, 1.984, 3.0752},
        {true, false, 0, 1.5, 2.325},     {true, false, 5, 1.9125, 2.964375}, {true, false, 10, 2.325, 3.60375},
        // A unit flagged both takes the super ratio; tiers clamp to 0 .. 10.
        {true, true, 0, 1.5, 2.325},      {false, false, 14, 1.55, 2.4025},  {false, false, -2, 1.0, 1.55},
    };
    for (const Row& r : rows) {
        const UnitSync::UnitScale s = UnitSync::unit_scale(r.is_super, r.is_hero, armour(r.armor));
        EXPECT_NEAR(s.height_ratio, r.height_ratio, 1e-9) << r.is_super << r.is_hero << r.armor;
        EXPECT_NEAR(s.model_scale, r.model_scale, 1e-9) << r.is_super << r.is_hero << r.armor;
    }
}

TEST(UnitSync, RootsArePlacedBuiltAndRemovedWithTheSnapshots) {
    UnitFixture f;
    Json peon = unit_record(7, "orc", 2, 1000, 2000);
    Json hero = unit_record(8, "human", 1, 3000, 1000);
    hero["is_hero"] = true;
    hero["hero_id"] = "no_such_hero";
    f.feed({{"tick", 10}, {"units", {peon, hero}}});

    engine::Node3D* root = f.sync->unit_node(7);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->name(), "Peon_orc");
    EXPECT_EQ(root->parent(), f.units);
    // The key ends with the hero flag, the hero id, which is empty for a peon, and the team. The
    // hero's key below ends in true:aegis_marshal:team1, so it holds the id really used and not
    // the one asked for.
    EXPECT_EQ(root->meta_string("asset_key"), "orc:0:0:0:0:0:false:false::team2");
    EXPECT_EQ(root->meta_int("team_id", -1), 2);  // absent team: the owner's id
    EXPECT_EQ(root->meta_string("unit_scale_contract"), "normalized_peon_health_progression_v3");
    // The fixture maps 0.002 world units to each map unit, so 1000, 2000 becomes 2, 4 on the
    // ground plane.
    EXPECT_TRUE(glm::all(glm::equal(root->position(), glm::vec3(2.0f, 0.0f, 4.0f))));
    ASSERT_NE(root->get_child_by_name("Body"), nullptr);
    EXPECT_NE(root->get_child_by_name("UnitContactShadow"), nullptr);
    EXPECT_NE(root->get_child_by_name("TeamMarker"), nullptr);
    ASSERT_NE(root->get_child_by_name("SelectionRing"), nullptr);
    EXPECT_FALSE(root->get_child_by_name("SelectionRing")->visible());

    // An unknown hero is built as the default hero.
    engine::Node3D* h = f.sync->unit_node(8);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->meta_string("hero_id"), "aegis_marshal");
    EXPECT_EQ(h->meta_string("asset_key"), "human:0:0:0:0:0:false:true:aegis_marshal:team1");
    EXPECT_EQ(h->get_child_by_name("Body")->meta_string("hero_visual_contract"), "launch_hero_rig24_crest_v1");

    // Armour 4 to 5: a new root where the old one was, with the upgrade pulse.
    peon["visual_loadout"] = armour(4);
    f.feed({{"tick", 11}, {"units", {peon, hero}}});
    // Looked up again after the feed, since a changed loadout may have replaced the root found
    // earlier. Tier 4 gives the factor 1 + 4 * 0.055 = 1.22.
    engine::Node3D* before = f.sync->unit_node(7);
    EXPECT_NEAR(before->meta_real("unit_model_scale"), 1.55 * 1.22, 1e-9);
    // Moves the root off its target, as if it were still walking. The next snapshot puts the unit
    // at x 1100, or 2.2 in the world, so the three candidates differ: shown 1.5, new target 2.2
    // and last target 2.0. The rebuilt root must take the last target.
    before->set_position(glm::vec3(1.5f, 0.0f, 3.5f));
    peon["visual_loadout"] = armour(5);
    peon["x"] = 1100;
    f.feed({{"tick", 12}, {"units", {peon, hero}}});
    engine::Node3D* after = f.sync->unit_node(7);
    ASSERT_NE(after, before);
    EXPECT_EQ(before->parent(), nullptr);
    EXPECT_NEAR(after->meta_real("unit_model_scale"), 1.55 * 1.275, 1e-9);
    EXPECT_TRUE(glm::all(glm::equal(after->position(), glm::vec3(2.0f, 0.0f, 4.0f))));  // its last target
    EXPECT_NE(after->get_child_by_name("GearUpgradePulse"), nullptr);
    // The scale sits on the Body child; the looser tolerance allows for its being stored as float.
    EXPECT_NEAR(after->get_child_by_name("Body")->scale().x, 1.55 * 1.275, 1e-5);

    // A unit missing from the snapshot dies on screen, then goes with all its bookkeeping.
    f.feed({{"tick", 13}, {"units", {hero}}});
    ASSERT_EQ(f.sync->unit_node(7), after);
    EXPECT_TRUE(after->meta_bool("death_visual_started"));
    // The clock lands exactly on the end of the death window, and the next snapshot must already
    // remove the root, so the end itself counts as over.
    f.ctx.visual_time += UnitReactions::DEATH_REACTION_DURATION;
    f.feed({{"tick", 14}, {"units", {hero}}});
    EXPECT_EQ(f.sync->unit_node(7), nullptr);
    EXPECT_EQ(after->parent(), nullptr);
    EXPECT_EQ(f.sync->unit_last_positions().count(7), 0u);
    EXPECT_EQ(f.units->child_count(), 1u);
}

TEST(UnitSync, AttackLookupListsUnitsThenWallsThenAttackableGarages) {
    UnitFixture f;
    // Unit 2 drops out for having no hp and the next for its negative id. Unit 3 names team 0,
    // which must win over its owner 1. Wall 41 has no hp, base 3 is destroyed and base 4 is
    // protected, which leaves units 1 and 3, wall 40 and the base of player 2.
    const Json snap = {
        {"units", {unit_record(1, "human", 0, 0, 0), {{"id", 2}, {"hp", 0}, {"owner_id", 1}}, {{"id", -1}, {"hp", 5}},
                   {{"id", 3}, {"hp", 5}, {"owner_id", 1}, {"team_id", 0}}}},
        {"barricades", {{{"id", 40}, {"hp", 10}, {"player_id", 1}}, {{"id", 41}, {"hp", 0}, {"player_id", 1}}}},
        {"bases",
         {{{"player_id", 2}, {"destroyed", false}}, {{"player_id", 3}, {"destroyed", true}}, {{"player_id", 4}, {"protected", true}}}},
    };
    f.sync->rebuild_snapshot_attack_lookup(snap);
    const auto& c = f.sync->snapshot_attack_target_candidates();
    ASSERT_EQ(c.size(), 4u);
    EXPECT_EQ(c[0].id, 1);
    EXPECT_EQ(c[0].source, "nearest_enemy_unit");
    EXPECT_EQ(c[1].id, 3);
    EXPECT_EQ(c[1].team_id, 0);
    EXPECT_EQ(c[2].id, 40);
    EXPECT_EQ(c[2].source, "nearest_enemy_barricade");
    EXPECT_EQ(c[3].id, 2);  // a garage's id is its owner's
    EXPECT_EQ(c[3].source, "nearest_enemy_base");
    // Only units 1 and 3 belong in this table; walls and garages are candidates but not live
    // units.
    EXPECT_EQ(f.sync->snapshot_live_units_by_id().size(), 2u);
}

// The live-unit table is kept from one snapshot to the next: after each of a
// run of snapshots (units arriving, changing, dying, listed twice, leaving)
// it holds what a table built from that snapshot alone holds.
TEST(UnitSync, KeptLiveUnitTableEqualsOneBuiltAfresh) {
    // The optional key adds a field to the record, so a unit can gain or lose a key between
    // snapshots and not just change values.
    const auto unit = [](int id, int hp, double x, const char* extra_key = nullptr) {
        Json u = {{"id", id}, {"hp", hp}, {"owner_id", id % 2}, {"x", x}, {"y", 0}};
        if (extra_key != nullptr) u[extra_key] = true;
        return u;
    };
    // Each step is a way for old data to linger: unit 2 gains stunned, leaves, then returns
    // without it; unit 1 dies and later comes back; unit 3 is listed twice with different hp. The
    // last step also brings in -0.0, which == cannot tell from 0.0.
    const std::vector<Json> run = {
        {{"units", {unit(1, 5, 0.0), unit(2, 5, 10.0)}}},
        {{"units", {unit(1, 5, 1.0), unit(2, 5, 10.0, "stunned"), unit(3, 4, 20.0)}}},
        {{"units", {unit(1, 0, 1.0), unit(3, 4, 21.0), unit(3, 2, 22.0)}}},
        {{"units", {unit(2, 5, 10.0), unit(-1, 5, 3.0)}}},
        {{"units", Json::array()}},
        {{"units", {unit(4, 1, -0.0, "fresh"), unit(1, 5, 1.0)}}},
    };
    testing_units::UnitFixture kept;
    for (std::size_t i = 0; i < run.size(); ++i) {
        kept.sync->rebuild_snapshot_attack_lookup(run[i]);
        // Made anew in each pass, so its table knows this snapshot only, while kept carries what
        // all the earlier ones left.
        testing_units::UnitFixture fresh;
        fresh.sync->rebuild_snapshot_attack_lookup(run[i]);
        const auto& a = kept.sync->snapshot_live_units_by_id();
        const auto& b = fresh.sync->snapshot_live_units_by_id();
        ASSERT_EQ(a.size(), b.size()) << "snapshot " << i;
        // Both tables are walked in step, so their order has to agree as well. The size check
        // above must stop the case first on a mismatch, because only x is tested against its end.
        for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y) {
            EXPECT_EQ(x->first, y->first) << "snapshot " << i;
            EXPECT_TRUE(JsonAssign::identical(x->second, y->second)) << "snapshot " << i << ": " << x->second.dump();
        }
    }
}

}  // namespace
}  // namespace qv
