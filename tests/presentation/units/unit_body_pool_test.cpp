// Body choice, attachment, the forward turn from the foot and toe bones, and
// the pool of prepared bodies on Android-class devices.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/anim/skeleton3d.hpp"
#include "tests/presentation/units/unit_test_fixture.hpp"

namespace qv {
namespace {

using testing_units::LogCapture;
using testing_units::UnitFixture;

// After the race come five tiers, two flags, the hero id and the team. An empty loadout gives five
// zeros.
TEST(UnitBodyPool, PoolKeys) {
    EXPECT_EQ(UnitBodyPool::pool_key("human", Json::object(), false, false, "", 0), "human:0:0:0:0:0:false:false::team0");
    const Json loadout = {{"flat_tiers", {{"helm", 3}, {"weapon", 10}, {"wings", 1}}}};
    // The tiers read 3:0:10:0:1, with helm first, weapon third and wings fifth; slots absent from
    // the loadout become 0. The hero name is dropped because the hero flag is false, and leaving
    // out the team gives team-1.
    EXPECT_EQ(UnitBodyPool::pool_key("elf", loadout, true, false, "trailblazer"), "elf:3:0:10:0:1:true:false::team-1");
    // A hero's id is normalised; an unknown one is the default hero.
    EXPECT_EQ(UnitBodyPool::pool_key("orc", Json::object(), false, true, "nobody", 2),
              "orc:0:0:0:0:0:false:true:aegis_marshal:team2");
}

// A body whose skeleton has feet pointing along `toes` (body space).
engine::Node3D* synthetic_body(engine::SceneTree& tree, const glm::vec3& toes, bool with_bones = true) {
    // The skeleton is placed below an extra Rig node, so finding it takes a search through the
    // descendants. The caller receives a body without a parent and has to free it.
    auto* body = tree.create<engine::Node3D>("Body");
    auto* rig = tree.create<engine::Node3D>("Rig");
    auto* skeleton = tree.create<engine::Skeleton3D>("Skeleton");
    body->add_child(rig);
    rig->add_child(skeleton);
    // Without bones the skeleton exists but is empty, which leads to the fallback rather than to a
    // missing skeleton.
    if (with_bones) {
        for (const char* side : {"l", "r"}) {
            engine::Transform3D foot;
            foot.origin = glm::vec3(side[0] == 'l' ? 0.1f : -0.1f, 0.1f, 0.0f);
            const int f = skeleton->add_bone(std::string("foot.") + side, -1, foot);
            engine::Transform3D toe;
            // The toe is a child of the foot, so this is an offset from it. For toes (1, 0, 0) the
            // left foot at (0.1, 0.1, 0) puts its toe at (0.22, 0.05, 0). The drop of 0.05 makes
            // the foot slope, so the correction must flatten the direction before using it.
            toe.origin = toes * 0.12f + glm::vec3(0.0f, -0.05f, 0.0f);
            skeleton->add_bone(std::string("toes.") + side, f, toe);
        }
    }
    return body;
}

TEST(UnitBodyPool, ForwardCorrectionFromFootToToeAndItsFallback) {
    UnitFixture f;
    struct Row {
        glm::vec3 toes;
        bool bones;
        double correction;
        const char* source;
    };
    // Toes along +x need a quarter turn, toes along -z none and toes along +z a half turn. The
    // last row has no bones and keeps its direction.
    const Row rows[] = {
        {{1, 0, 0}, true, 1.5707963, "skeleton_foot_to_toe"},
        {{0, 0, -1}, true, 0.0, "skeleton_foot_to_toe"},
        {{0, 0, 1}, true, 3.1415927, "skeleton_foot_to_toe"},
        {{0, 0, 0}, false, 0.0, "engine_forward_fallback"},
    };
    for (const Row& r : rows) {
        engine::Node3D* body = synthetic_body(f.tree, r.toes, r.bones);
        f.sync->pool().apply_authored_body_forward_correction(body, "x.glb");
        // The sign is left out because a half turn may be written as plus or minus pi. For the
        // quarter turn the check on now.z settles the direction: turning +x the wrong way would
        // end at +1.
        EXPECT_NEAR(std::abs(body->meta_real("visual_forward_correction_y")), r.correction, 1e-5) << r.source;
        EXPECT_EQ(body->meta_string("visual_forward_source"), r.source);
        EXPECT_NEAR(body->meta_real("visual_forward_alignment_dot"), 1.0, 1e-5);
        EXPECT_EQ(body->meta_string("visual_forward_contract"), "skeleton_derived_engine_minus_z_v1");
        // The toes now point along -z of the root.
        if (r.bones) {
            const glm::vec3 axis = body->meta_vec3("authored_forward_axis_local");
            const glm::vec3 now = body->transform().basis * axis;
            // This holds just for a flat axis of length one. With the slope kept, the normalised z
            // would be about -0.92 (0.12 / 0.13).
            EXPECT_NEAR(now.z, -1.0f, 1e-5);
        }
        f.tree.free_node(body);
    }
}

TEST(UnitBodyPool, BodiesByRaceAndHeroWithTheirFailures) {
    UnitFixture f;
    LogCapture log;
    // The packaged recruit body: its skeleton turns it to face -z.
    engine::Node3D* peon = f.sync->build_unit_visual("dwarf", Json::object(), false, 1);
    engine::Node3D* body = peon->get_child_by_name("Body");
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->meta_string("visual_forward_source"), "skeleton_foot_to_toe");
    // The real skeleton gets a wider margin than the synthetic one: a dot product of 0.985 between
    // unit vectors allows roughly ten degrees.
    EXPECT_GE(body->meta_real("visual_forward_alignment_dot"), 0.985);
    EXPECT_EQ(body->meta_string("approved_runtime_source"), "project_owned_unit_body_v1");
    EXPECT_NEAR(body->scale().y, 1.55, 1e-5);

    // A hero without an approved model wears the race's recruit body.
    engine::Node3D* legacy = f.sync->build_unit_visual("elf", Json::object(), false, 1, true, true, "legacy_hero");
    engine::Node3D* legacy_body = legacy->get_child_by_name("Body");
    ASSERT_NE(legacy_body, nullptr);
    // The requested hero id must not stick to the substitute, which is labelled as an ordinary
    // recruit body throughout.
    EXPECT_EQ(legacy_body->meta_string("hero_id"), "");
    EXPECT_EQ(legacy_body->meta_string("hero_visual_contract"), "");
    EXPECT_EQ(legacy_body->meta_string("approved_runtime_source"), "project_owned_unit_body_v1");
    engine::Node3D* hero = f.sync->build_unit_visual("elf", Json::object(), false, 1, true, true, "trailblazer");
    EXPECT_EQ(hero->get_child_by_name("Body")->meta_string("approved_runtime_source"), "project_owned_launch_hero_v1");

    // A race without a body: no body, no placeholder, the error names it.
    engine::Node3D* gnome = f.sync->build_unit_visual("gnome", Json::object(), false, 1);
    EXPECT_EQ(gnome->get_child_by_name("Body"), nullptr);
    // Despite its name this entry holds a reason here, not a path.
    EXPECT_EQ(gnome->meta_string("missing_peon_glb_path"), "approved_peon_body_not_exported");
    EXPECT_EQ(log.count_containing("Missing approved unit body GLB for gnome hero=; refusing procedural fallback body."), 1);
    // Outside mobile performance mode nothing is pooled.
    EXPECT_FALSE(f.sync->pool().store_pooled_unit_body(peon, body));
    // The refused store must leave nothing behind, so asking for the same race and team finds no
    // body.
    EXPECT_EQ(f.sync->pool().take_pooled_unit_body("dwarf", Json::object(), false, false, "", 1), nullptr);
}

TEST(UnitBodyPool, HoldsTwoBodiesOverAllKeysLastInFirstOut) {
    UnitFixture f(true, true);
    auto make = [&](const char* race, std::int64_t team) {
        engine::Node3D* root = f.sync->build_unit_visual(race, Json::object(), false, team, true, false, "", team);
        // The root carries the same key that the later takes build from their arguments; a
        // different team or loadout here would send the body to another bucket.
        root->set_meta("asset_key", UnitBodyPool::pool_key(race, Json::object(), false, false, "", team));
        f.units->add_child(root);
        return root;
    };
    engine::Node3D* a = make("human", 0);
    engine::Node3D* b = make("human", 0);
    engine::Node3D* c = make("orc", 1);
    // The pointers are fetched before storing, because a stored body is detached and can no longer
    // be found under its root.
    engine::Node3D* body_a = a->get_child_by_name("Body");
    engine::Node3D* body_b = b->get_child_by_name("Body");
    UnitBodyPool& pool = f.sync->pool();
    ASSERT_TRUE(pool.store_pooled_unit_body(a, body_a));
    ASSERT_TRUE(pool.store_pooled_unit_body(b, body_b));
    EXPECT_EQ(body_a->parent(), nullptr);
    EXPECT_FALSE(body_a->visible());
    EXPECT_TRUE(body_a->meta_bool("mobile_body_pooled"));
    // A third store is refused whatever its key.
    EXPECT_FALSE(pool.store_pooled_unit_body(c, c->get_child_by_name("Body")));
    EXPECT_EQ(f.ctx.counters.body_pool_drop, 1);
    EXPECT_EQ(pool.pool_total(), 2u);
    // Taken back in reverse order, shown and marked re-used.
    EXPECT_EQ(pool.take_pooled_unit_body("human", Json::object(), false, false, "", 0), body_b);
    EXPECT_TRUE(body_b->visible());
    EXPECT_TRUE(body_b->meta_bool("mobile_body_reused_from_pool"));
    EXPECT_EQ(pool.take_pooled_unit_body("human", Json::object(), false, false, "", 0), body_a);
    EXPECT_EQ(pool.take_pooled_unit_body("human", Json::object(), false, false, "", 0), nullptr);
    // The third take returned nothing and must not count as a re-use.
    EXPECT_EQ(f.ctx.counters.body_pool_reuse, 2);

    // A pooled body prepared for another look is freed on taking; the next one is tried.
    ASSERT_TRUE(pool.store_pooled_unit_body(a, body_a));
    ASSERT_TRUE(pool.store_pooled_unit_body(b, body_b));
    // Body b lies on top, and its key now says helm tier 9 while the bucket stands for tier 0. One
    // call has to free it and go on to body a underneath.
    body_b->set_meta("prepared_visual_key", "human:9:0:0:0:0:false:false::team0");
    // The handle is taken beforehand since body_b dangles after the call; the tree can still tell
    // whether a handle is valid.
    const engine::NodeHandle stale = body_b->handle();
    EXPECT_EQ(pool.take_pooled_unit_body("human", Json::object(), false, false, "", 0), body_a);
    EXPECT_FALSE(f.tree.is_valid(stale));
    // One drop comes from the refused third store, the other from the body freed just now.
    EXPECT_EQ(f.ctx.counters.body_pool_drop, 2);
    EXPECT_EQ(pool.pool_total(), 0u);
    // An empty or missing bucket changes no counter.
    EXPECT_EQ(pool.take_pooled_unit_body("devil", Json::object(), false, false, "", 3), nullptr);
    EXPECT_EQ(f.ctx.counters.body_pool_drop, 2);
}

// With no body to discard the call takes a short path, yet it must leave the same marks on the
// root, including that the search for an animation player is settled.
TEST(UnitBodyPool, DroppingARootWithoutABodyResetsItsReferences) {
    UnitFixture f(true, true);
    engine::Node3D* root = f.sync->build_unit_visual("human", Json::object(), false, 0, false);
    f.sync->pool().discard_mobile_unit_full_body(root);
    EXPECT_TRUE(root->meta_bool("mobile_full_body_discarded"));
    EXPECT_TRUE(root->meta_bool("animation_player_lookup_cached"));
    EXPECT_EQ(f.ctx.counters.full_body_absent_fast_path, 1);
}

}  // namespace
}  // namespace qv
