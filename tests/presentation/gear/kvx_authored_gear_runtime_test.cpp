// The gear runtime on the packaged bodies with the packaged registry: one
// piece per slot under its exact socket, replacement on a tier change, the
// devil's segments, the top-tier gold trim and the grip pose.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/data_path.hpp"
#include "engine/anim/bone_attachment3d.hpp"
#include "engine/gltf/gltf_cache.hpp"
#include "engine/scene/mesh_instance3d.hpp"
#include "presentation/gear/kvx_authored_gear_runtime.hpp"
#include "presentation/gear/production_grip_pose.hpp"
#include "tests/presentation/gear/gear_test_fixtures.hpp"

namespace qv {
namespace {

using engine::Node3D;
using C = KvxGearReplacementContractCandidate;
using R = KvxAuthoredGearRuntime;

const char* const SLOT_NAMES[] = {"weapon", "shield", "helmet", "armor", "wings"};

class GearRuntimeTest : public ::testing::Test {
protected:
    Node3D* body(const std::string& race) {
        Node3D* root = tree.create<Node3D>("Unit");
        tree.root()->add_child(root);
        Node3D* b = cache.instantiate("assets/factions/" + race + "/units/recruit/unit_body.glb", tree);
        EXPECT_NE(b, nullptr);
        if (b == nullptr) return nullptr;
        b->set_name("Body");
        root->add_child(b);
        return b;
    }
    // The contract pieces of a slot, each checked to hang from its exact socket.
    std::vector<Node3D*> pieces(Node3D* b, const std::string& slot) {
        auto out = contract.active_slot_items(b, slot);
        for (Node3D* p : out) EXPECT_TRUE(C::is_exact_contract_mount(p)) << p->name();
        return out;
    }

    engine::SceneTree tree;
    engine::GltfCache cache;
    C contract;
};

TEST_F(GearRuntimeTest, EveryRaceIsDressedOncePerSlot) {
    R runtime(&cache);
    for (const char* race : {"human", "dwarf", "elf", "orc"}) {
        SCOPED_TRACE(race);
        Node3D* b = body(race);
        const Json tiers = {{"weapon", 4}, {"shield", 6}, {"helm", 3}, {"armor", 5}, {"wings", 2}, {"helmet", 9}};
        for (int call = 0; call < 2; ++call) {
            const Json result = runtime.apply_loadout(b, race, tiers);
            ASSERT_TRUE(result["ok"].get<bool>()) << result.dump();
            EXPECT_EQ(result["contract_id"], "production_peons_v1_live_exact_socket");
            EXPECT_EQ(result["visual_approval"]["faction"], race);
        }
        for (const char* slot : SLOT_NAMES) EXPECT_EQ(pieces(b, slot).size(), 1u) << slot;
        EXPECT_EQ(pieces(b, "helmet")[0]->name(), "KvxGear_helmet_t3");
        EXPECT_TRUE(C::mount_path_violations(b).empty());
        // The body's own weapon socket is the one the weapon hangs from.
        EXPECT_EQ(pieces(b, "weapon")[0]->parent()->name(), "KvxGearSocket__weapon");
        auto* grip = dynamic_cast<ProductionGripPose*>(R::find_skeleton(b)->get_child_by_name("ProductionGripPose"));
        ASSERT_NE(grip, nullptr);
        EXPECT_TRUE(grip->active());

        // A tier change replaces the piece; dropping to 0 removes armour and wings.
        ASSERT_TRUE(runtime.apply_loadout(b, race, {{"weapon", 7}, {"shield", 0}})["ok"].get<bool>());
        ASSERT_EQ(pieces(b, "weapon").size(), 1u);
        EXPECT_EQ(pieces(b, "weapon")[0]->name(), "KvxGear_weapon_t7");
        EXPECT_EQ(pieces(b, "shield")[0]->meta_int("style_tier"), 0);
        for (const char* slot : {"helmet", "armor", "wings"}) EXPECT_TRUE(pieces(b, slot).empty()) << slot;
    }
}

TEST_F(GearRuntimeTest, DevilSegmentsRideTheWingBonesAndLegsHide) {
    R runtime(&cache);
    Node3D* b = body("devil");
    const Json result = runtime.apply_loadout(b, "devil", {{"weapon", 10}, {"helm", 10}, {"armor", 3}, {"wings", 5}});
    ASSERT_TRUE(result["ok"].get<bool>()) << result.dump();
    // Armour beyond tier 1 is not released for the devil: absent, with its status.
    EXPECT_EQ(result["items"]["armor"]["visual_approval_status"], "rejected_pending_conversion_replacement");
    engine::Skeleton3D* skeleton = R::find_skeleton(b);
    for (const auto& [id, bone] : C::wing_segment_bones()) {
        auto* socket = dynamic_cast<engine::BoneAttachment3D*>(skeleton->get_child_by_name("KvxGearSegmentSocket__" + id));
        ASSERT_NE(socket, nullptr) << id;
        EXPECT_EQ(socket->bone_name(), bone);
        ASSERT_EQ(socket->child_count(), 1u);
        EXPECT_EQ(socket->child(0)->name(), "WingArmorSegment__" + id);
    }
    // Every devil piece at its top tier is authored gold.
    for (const char* slot : {"weapon", "helmet", "wings"}) {
        Node3D* p = pieces(b, slot).at(0);
        EXPECT_TRUE(p->meta_bool("max_tier_gold_trim")) << slot;
        EXPECT_EQ(p->meta_string("max_tier_gold_trim_source"), "blender_devil_authored_geometry");
        EXPECT_EQ(p->find_child("MaxTierGoldTrim"), nullptr);
    }
    ASSERT_TRUE(runtime.apply_loadout(b, "devil", {{"armor", 1}})["ok"].get<bool>());
    Node3D* armour = pieces(b, "armor").at(0);
    EXPECT_EQ(armour->meta_int("kvx_armor_hidden_leg_segments"), 4);
    for (Node3D* leg : armour->find_children("ArmorSegment__*")) EXPECT_FALSE(leg->visible());
    // Wings gone at tier 0: their segments leave with them.
    for (const auto& row : C::wing_segment_bones()) {
        EXPECT_EQ(skeleton->get_child_by_name("KvxGearSegmentSocket__" + row.first)->child_count(), 0u);
    }
}

TEST_F(GearRuntimeTest, ABrokenDevilArmourFailsAndLeavesTheSlotEmpty) {
    Node3D* b = body("devil");
    R good(&cache);
    ASSERT_TRUE(good.apply_loadout(b, "devil", {{"armor", 1}, {"weapon", 2}})["ok"].get<bool>());
    ASSERT_EQ(pieces(b, "armor").size(), 1u);
    // A registry whose devil armour names a model without leg segments.
    std::ifstream in(DataPath::resolve(R::REGISTRY_PATH));
    std::ostringstream text;
    text << in.rdbuf();
    Json registry = Json::parse(text.str());
    for (Json& r : registry["gear"]) {
        if (r["faction"] == "devil" && r["slot"] == "armor") r["live"] = "assets/factions/devil/gear/weapon/devil_weapon_t01.glb";
    }
    const auto path = std::filesystem::temp_directory_path() / ("broken_registry_" + std::to_string(::getpid()) + ".json");
    std::ofstream(path) << registry.dump();
    R broken(&cache, path.string());
    const Json result = broken.apply_loadout(b, "devil", {{"armor", 1}, {"weapon", 3}});
    EXPECT_EQ(result, Json({{"ok", false}, {"slot", "armor"},
                            {"error", "Devil complete armor set requires 4 leg segments, found 0"}}));
    EXPECT_TRUE(pieces(b, "armor").empty());
    // Slots before it keep what this call mounted: no rollback.
    EXPECT_EQ(pieces(b, "weapon").at(0)->name(), "KvxGear_weapon_t3");
}

TEST_F(GearRuntimeTest, TopTierGoldTrimPerSlot) {
    R runtime(&cache);
    Node3D* b = body("elf");
    const Json result = runtime.apply_loadout(b, "elf", {{"weapon", 12}, {"shield", 10}, {"helm", 10}, {"armor", 10},
                                                         {"wings", 5}});
    ASSERT_TRUE(result["ok"].get<bool>()) << result.dump();
    EXPECT_EQ(result["items"]["weapon"]["tier"], 10);
    for (const char* slot : {"shield", "helmet", "armor"}) {
        Node3D* p = pieces(b, slot).at(0);
        EXPECT_TRUE(p->meta_bool("max_tier_gold_trim")) << slot;
        EXPECT_EQ(p->meta_string("max_tier_gold_trim_source"), "blender_equipment_v2") << slot;
    }
    for (const char* slot : {"weapon", "wings"}) {
        Node3D* p = pieces(b, slot).at(0);
        EXPECT_FALSE(p->meta_bool("max_tier_gold_trim", true)) << slot;
        EXPECT_EQ(p->meta_string("max_tier_gold_trim_source"), "no_procedural_frame");
    }
    // Below the top tier nothing is marked.
    ASSERT_TRUE(runtime.apply_loadout(b, "elf", {{"shield", 9}})["ok"].get<bool>());
    EXPECT_FALSE(pieces(b, "shield").at(0)->has_meta("max_tier_gold_trim"));
}

TEST_F(GearRuntimeTest, FallbackGoldFrameFollowsTheMeshBox) {
    // A shield piece without authored trim: a 0.5 x 0.6 face at z 0 with depth 0.04.
    Node3D* shield = gear_test::make_piece(tree, "Shield", {{"Face", {0.5f, 0.6f, 0.04f}, {0.1f, 0.0f, 0.0f}}});
    const engine::Aabb box = R::combined_local_mesh_aabb(shield);
    EXPECT_NEAR(box.size.x, 0.5f, 1e-6f);
    R::apply_max_tier_gold_trim(shield, "shield", 10);
    EXPECT_EQ(shield->meta_string("max_tier_gold_trim_source"), "runtime_legacy_fallback");
    Node3D* frame = shield->get_child_by_name("MaxTierGoldTrim");
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->meta_string("max_tier_gold_trim_slot"), "shield");
    ASSERT_EQ(frame->child_count(), 4u);
    const float w = 0.68f * 0.5f;
    const float h = 0.68f * 0.6f;
    const float t = 0.035f * 0.5f;
    EXPECT_NEAR(frame->child(0)->position().y, h / 2, 1e-5f);
    EXPECT_NEAR(frame->child(0)->position().z, 0.02f + 0.012f, 1e-5f);
    EXPECT_NEAR(frame->child(2)->position().x, 0.1f + w / 2, 1e-5f);
    EXPECT_NEAR(frame->child(0)->scale().x, w, 1e-5f);
    EXPECT_NEAR(frame->child(2)->scale().x, t, 1e-5f);
    EXPECT_NEAR(frame->child(2)->scale().z, 0.014f, 1e-5f);
    // One mesh and one material for all four bars, drawn as one instanced call.
    auto* a = dynamic_cast<engine::MeshInstance3D*>(frame->child(0));
    auto* d = dynamic_cast<engine::MeshInstance3D*>(frame->child(3));
    ASSERT_TRUE(a != nullptr && d != nullptr);
    EXPECT_EQ(a->mesh(), d->mesh());
    EXPECT_EQ(a->material_override(), d->material_override());
    // Empty pieces measure as the default box.
    const engine::Aabb empty = R::combined_local_mesh_aabb(tree.create<Node3D>("Empty"));
    EXPECT_EQ(empty.position, glm::vec3(-0.25f, -0.3f, -0.1f));
}

// Registry paths are only looked up inside the package, and only as models.
TEST_F(GearRuntimeTest, PathsLeavingThePackageCountAsMissing) {
    R runtime(&cache);
    const std::string body = "assets/factions/dwarf/units/recruit/unit_body.glb";
    EXPECT_TRUE(runtime.asset_exists("res://" + body));
    EXPECT_FALSE(runtime.asset_exists("res://assets/../" + body));
    EXPECT_FALSE(runtime.asset_exists(cache.resolve(body)));  // absolute
    EXPECT_FALSE(runtime.asset_exists("res://data/art/production_peons_v1_live_registry.json"));
}

}  // namespace
}  // namespace qv
