// Clip names for semantic hints through the alias table, cached on the root.
#include <gtest/gtest.h>

#include "engine/anim/animation_player.hpp"
#include "presentation/units/animation_state_tree.hpp"
#include "tests/presentation/units/unit_test_fixture.hpp"

namespace qv {
namespace {

using testing_units::UnitFixture;

// Clips made here carry only a name and a length, which is enough because the lookup tests compare
// names.
std::shared_ptr<engine::AnimationClip> clip(const std::string& name, float length = 1.0f) {
    return std::make_shared<engine::AnimationClip>(name, length);
}

engine::AnimationPlayer* player_with(engine::SceneTree& tree, std::initializer_list<const char*> names) {
    auto* p = tree.create<engine::AnimationPlayer>();
    // Clips are added in the order given, which the first row of the alias table test relies on to
    // show that list order does not decide.
    for (const char* n : names) p->add_clip(clip(n));
    return p;
}

TEST(UnitAnimationLookup, AliasTableResolution) {
    engine::SceneTree tree;
    struct Row {
        // An initializer_list only refers to its array. The arrays live as long as rows because
        // rows is brace-initialized directly; copied into a std::vector, the rows would point at
        // arrays that are gone.
        std::initializer_list<const char*> clips;
        const char* hint;
        const char* want;
    };
    // Each row is the player's clips, the hint and the expected name. "hit" takes Block_Hit only
    // when Hit_A is absent, and "guard" ends at Idle when no guarding clip exists. An attack never
    // borrows a running clip: it answers with an empty name. A match in another library keeps its
    // prefix.
    const Row rows[] = {
        {{"Walking_B", "Walking_A"}, "walk", "Walking_A"},  // alias order beats list order
        {{"Block_Hit", "Hit_A"}, "hit", "Hit_A"},
        {{"Block_Hit"}, "hit", "Block_Hit"},
        {{"Idle", "Running_A"}, "guard", "Idle"},
        {{"Death_C"}, "death", "Death_C"},            // by substring
        {{"cheer_loop"}, "Cheer", "cheer_loop"},      // a hint outside the table
        {{"Lib/Running_B"}, "run", "Lib/Running_B"},  // another clip library
        {{"Idle_Armed"}, "idle", "Idle_Armed"},
        {{"Running_A"}, "attack_melee", ""},
    };
    for (const Row& r : rows) {
        // A new player for each row keeps the clips of one row from satisfying the next.
        engine::AnimationPlayer* p = player_with(tree, r.clips);
        EXPECT_EQ(UnitAnimationLookup::find_clip_name(p, r.hint), r.want) << r.hint;
    }
    // Blocking is the first choice for "guard", so the Idle answer in the table above is a later
    // alias and not the preferred one.
    EXPECT_EQ(UnitAnimationLookup::aliases("guard").front(), "Blocking");
    EXPECT_EQ(UnitAnimationLookup::find_clip_name(nullptr, "idle"), "");
}

TEST(UnitAnimationLookup, AnswersAreCachedPerRootIncludingNegativeOnes) {
    UnitFixture f;
    engine::Node3D* root = f.sync->build_unit_visual("human", Json::object(), false, 0);
    f.units->add_child(root);
    f.sync->finishing().cache_unit_runtime_refs(root);
    UnitAnimationLookup& lookup = f.sync->lookup();
    engine::AnimationPlayer* p = lookup.unit_animation_player(root);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(lookup.find_clip_name_for_root(root, p, "walk"), "Walking_Armed");  // by substring
    EXPECT_TRUE(lookup.has_real_clip(root, "Walking_Armed"));
    EXPECT_EQ(lookup.find_clip_name_for_root(root, p, "build"), "Interact");
    EXPECT_EQ(lookup.find_clip_name_for_root(root, p, "victory"), "Cheer");
    // This question has to come before the clip is added, because it is what puts the negative
    // answer in the cache.
    EXPECT_FALSE(lookup.has_real_clip(root, "sleep"));
    // A clip added later does not change a cached answer.
    p->add_clip(clip("Sleep"));
    EXPECT_FALSE(lookup.has_real_clip(root, "sleep"));
    // The name lookup was not asked for "sleep" before the clip arrived, yet it answers empty too,
    // so both calls share one cached answer.
    EXPECT_EQ(lookup.find_clip_name_for_root(root, p, "sleep"), "");

    // A root without a body: none, false, and both lookups cached.
    engine::Node3D* bare = f.tree.create<engine::Node3D>("Peon_human");
    f.units->add_child(bare);
    EXPECT_EQ(lookup.unit_animation_player(bare), nullptr);
    EXPECT_EQ(lookup.unit_animation_tree(bare), nullptr);
    EXPECT_FALSE(lookup.has_real_clip(bare, "idle"));
    // The flags on the root tell "searched and found nothing" from "not searched yet", which a
    // null player or tree alone could not.
    EXPECT_TRUE(bare->meta_bool("animation_player_lookup_cached"));
    EXPECT_TRUE(bare->meta_bool("animation_tree_lookup_cached"));
}

TEST(UnitAnimationLookup, TreeStatesPlayOnlyWithAStateMachineRoot) {
    engine::SceneTree tree;
    auto* t = tree.create<AnimationStateTree>();
    t->states = {{"walk", "Walking_A"}};
    // The last argument forces a restart, which is why the start count below is 1. Playing also
    // switches the tree on.
    EXPECT_TRUE(UnitAnimationLookup::try_play_animation_tree(t, "walk", true));
    EXPECT_TRUE(t->active);
    EXPECT_EQ(t->current_state(), "walk");
    EXPECT_EQ(t->start_count(), 1);
    // "run" is not among the states, so the call reports failure and the caller can turn to the
    // player.
    EXPECT_FALSE(UnitAnimationLookup::try_play_animation_tree(t, "run", false));
    // The "walk" state is still listed, but without a state machine at the root it counts as
    // missing.
    t->state_machine_root = false;
    EXPECT_FALSE(UnitAnimationLookup::animation_tree_has_state(t, "walk"));
    EXPECT_FALSE(UnitAnimationLookup::try_play_animation_tree(t, "walk", false));
}

}  // namespace
}  // namespace qv
