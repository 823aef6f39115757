// Finishing: the gear seam called once per prepared key, its failures, the
// runtime references and the helper visuals.
#include <gtest/gtest.h>

#include "tests/presentation/units/unit_test_fixture.hpp"

namespace qv {
namespace {

using testing_units::LogCapture;
using testing_units::socket_tiers;
using testing_units::UnitFixture;

// Mounts nothing and returns whatever the test has put in the public answer, so a test controls
// success and failure and can count how often gear was requested.
class CountingGear final : public UnitGearRuntime {
public:
    Json answer = {{"ok", true}, {"contract_id", "test_gear_v1"}, {"items", Json::object()}};
    int calls = 0;
    Json apply_loadout(engine::Node3D*, std::string_view, const Json&, const Json&) override {
        ++calls;
        return answer;
    }
};

TEST(UnitFinishing, NewBodiesWearTheAuthoredGearOfTheirLoadout) {
    UnitFixture f;
    // The id stays 1 across feeds, so the second feed changes the same unit instead of adding
    // another.
    auto unit = [](const Json& tiers) {
        Json u = testing_units::unit_record(1, "elf", 0, 0, 0);
        u["visual_loadout"] = {{"flat_tiers", tiers}};
        return u;
    };
    f.feed({{"units", {unit({{"weapon", 3}, {"helm", 2}, {"wings", 7}})}}});
    engine::Node3D* root = f.sync->unit_node(1);
    // Helm 2, weapon 3 and wings 7 give 2:0:3:0:7. The key keeps the bought tier 7 although the
    // wings shown below stop at 5.
    EXPECT_EQ(root->meta_string("asset_key"), "elf:2:0:3:0:7:false:false::team0");
    engine::Node3D* body = root->get_child_by_name("Body");
    EXPECT_EQ(body->meta_string("authored_gear_runtime_contract"), "production_peons_v1_live_exact_socket");
    EXPECT_EQ(body->meta_string("authored_gear_runtime_error"), "");
    EXPECT_EQ(body->meta_string("prepared_visual_key"), root->meta_string("asset_key"));
    EXPECT_EQ(socket_tiers(body, "weapon"), std::vector<std::int64_t>{3});
    EXPECT_EQ(socket_tiers(body, "shield"), std::vector<std::int64_t>{0});  // every unit holds a shield
    EXPECT_EQ(socket_tiers(body, "helmet"), std::vector<std::int64_t>{2});
    // A slot missing from the loadout stays empty here, unlike the shield, which appears at tier
    // 0.
    EXPECT_TRUE(socket_tiers(body, "armor").empty());
    EXPECT_EQ(socket_tiers(body, "wings"), std::vector<std::int64_t>{5});  // capped at its top visual tier

    // A bought tier changes the key: the root is rebuilt in the new gear.
    f.feed({{"units", {unit({{"weapon", 4}, {"helm", 2}, {"wings", 7}})}}});
    // The node is looked up again because the root was rebuilt; the earlier root and body pointers
    // must not be used from here on.
    engine::Node3D* rebuilt = f.sync->unit_node(1)->get_child_by_name("Body");
    EXPECT_EQ(f.sync->unit_node(1)->meta_string("asset_key"), "elf:2:0:4:0:7:false:false::team0");
    EXPECT_EQ(socket_tiers(rebuilt, "weapon"), std::vector<std::int64_t>{4});
    EXPECT_TRUE(KvxGearReplacementContractCandidate::mount_path_violations(rebuilt).empty());
}

TEST(UnitFinishing, GearOncePerPreparedKeyAndFailuresLogged) {
    UnitFixture f;
    CountingGear gear;
    f.sync->set_gear_runtime(gear);
    engine::Node3D* root = f.sync->build_unit_visual("orc", Json::object(), false, 3);
    f.units->add_child(root);
    f.sync->finishing().finish_unit_visual(root, "orc", Json::object());
    f.sync->finishing().finish_unit_visual(root, "orc", Json::object());
    // The count covers the build and both finishing calls together. Equal keys on root and body
    // are what stop the repeats.
    EXPECT_EQ(gear.calls, 1);  // the body already carries this key
    engine::Node3D* body = root->get_child_by_name("Body");
    EXPECT_EQ(body->meta_string("authored_gear_runtime_contract"), "test_gear_v1");
    // Zero must be stored explicitly: a missing entry would read as -1.
    EXPECT_EQ(body->meta_int("team_accent_surface_count", -1), 0);
    EXPECT_TRUE(body->has_meta("pose_base_transform"));

    // An answer without "ok": the standard reason, logged and recorded, no key.
    LogCapture log;
    // The fixture works with this very object, so changing the answer here affects the next build
    // without setting the runtime again.
    gear.answer = Json::object();
    engine::Node3D* second = f.sync->build_unit_visual("orc", Json::object(), false, 3);
    f.units->add_child(second);
    f.sync->finishing().finish_unit_visual(second, "orc", Json::object());
    engine::Node3D* failed = second->get_child_by_name("Body");
    EXPECT_EQ(failed->meta_string("authored_gear_runtime_error"), "exact authored gear replacement failed");
    // The key stays empty after a failure, so the body does not pass for one that already wears
    // this loadout.
    EXPECT_EQ(failed->meta_string("prepared_visual_key"), "");
    EXPECT_EQ(log.count_containing("Refusing authored gear fallback for orc: exact authored gear replacement failed"), 1);
    // A gear failure does not cost the unit its body: the root still refers to it.
    EXPECT_EQ(f.tree.get(second->meta_node("body_node")), failed);
}

TEST(UnitFinishing, HelperVisualsFollowTheMode) {
    UnitFixture desk;
    engine::Node3D* root = desk.sync->build_unit_visual("human", Json::object(), true, 1);
    EXPECT_NE(UnitFinishing::unit_team_marker(root), nullptr);
    ASSERT_NE(UnitFinishing::unit_selection_ring(root), nullptr);
    EXPECT_NEAR(UnitFinishing::unit_selection_ring(root)->scale().x, 1.5f, 1e-5);  // super ratio
    // Passing false does not take away a ring that is already there.
    desk.sync->finishing().ensure_unit_helper_visuals(root, false);  // an existing ring stays
    EXPECT_NE(UnitFinishing::unit_selection_ring(root), nullptr);
    EXPECT_TRUE(root->meta_bool("unit_helper_visuals_created"));

    UnitFixture phone(true);
    engine::Node3D* mobile = phone.sync->build_unit_visual("human", Json::object(), false, 1, true);
    // In this mode the unit gets neither marker nor ring, but still a contact shadow, which the
    // discard below then removes.
    EXPECT_EQ(UnitFinishing::unit_team_marker(mobile), nullptr);
    EXPECT_EQ(UnitFinishing::unit_selection_ring(mobile), nullptr);
    EXPECT_NE(mobile->get_child_by_name("UnitContactShadow"), nullptr);
    phone.sync->finishing().discard_mobile_unit_helper_visuals(mobile);
    EXPECT_EQ(mobile->get_child_by_name("UnitContactShadow"), nullptr);
    // The flag must be written back as false, which the default of true makes visible; left at
    // true, it would claim helpers that are gone.
    EXPECT_FALSE(mobile->meta_bool("unit_helper_visuals_created", true));
}

}  // namespace
}  // namespace qv
