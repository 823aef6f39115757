// The exact-socket contract on a test skeleton: one piece per slot on the
// slot's own bone, replacement, clearing, the devil's wing and leg segments,
// mount checks and the candidate manifest resolver.
#include <gtest/gtest.h>

#include "engine/anim/bone_attachment3d.hpp"
#include "presentation/gear/kvx_gear_replacement_contract_candidate.hpp"
#include "presentation/gear/production_character_contract.hpp"
#include "tests/presentation/gear/gear_test_fixtures.hpp"

namespace qv {
namespace {

using engine::BoneAttachment3D;
using engine::Node3D;
using C = KvxGearReplacementContractCandidate;
using namespace gear_test;

// Takes the place of a resolver result, with the gameplay tier equal to the visual one. The piece
// itself is handed to the contract separately, so the path here is never loaded by these tests.
Json item(const std::string& slot, int tier, const std::string& state = "equipped") {
    return Json{{"valid", true}, {"state", state}, {"slot", slot}, {"tier", tier}, {"gameplay_tier", tier},
                {"asset_path", "res://assets/test/" + slot + ".glb"}};
}

// googletest builds a new fixture for each test, so no socket or piece carries over from one test
// to the next.
class ContractTest : public ::testing::Test {
protected:
    engine::SceneTree tree;
    C contract;
};

TEST_F(ContractTest, ReplacingATierLeavesOnePieceOnTheExactSocket) {
    const GearBody b = make_test_body(tree);
    Node3D* t3 = simple_piece(tree);
    const Json first = contract.replace_resolved_slot(b.body, b.skeleton, item("weapon", 3), t3, "human");
    // The whole answer is compared, so an extra or missing field fails too. Nothing was mounted
    // before, hence cleared 0 and active 1.
    EXPECT_EQ(first, Json({{"ok", true}, {"slot", "weapon"}, {"state", "equipped"}, {"cleared", 0}, {"active", 1},
                           {"socket", "socket_weapon_r"}}));
    // The handle is taken while the piece is still alive. After the replacement the pointer t3 may
    // no longer be used, but the tree can still be asked whether the handle is valid.
    const engine::NodeHandle old = t3->handle();
    Node3D* t4 = simple_piece(tree);
    const Json second = contract.replace_resolved_slot(b.body, b.skeleton, item("weapon", 4), t4, "human");
    EXPECT_EQ(second["cleared"], 1);
    EXPECT_EQ(second["active"], 1);
    EXPECT_FALSE(tree.is_valid(old));
    EXPECT_EQ(t4->name(), "KvxGear_weapon_t4");
    // The piece hangs from a bone attachment that is a direct child of the skeleton. The
    // attachment's name comes from the slot and its bone from the contract, and both must match
    // for the mount to count as exact.
    auto* socket = dynamic_cast<BoneAttachment3D*>(t4->parent());
    ASSERT_NE(socket, nullptr);
    EXPECT_EQ(socket->name(), "KvxGearSocket__weapon");
    EXPECT_EQ(socket->bone_name(), "socket_weapon_r");
    EXPECT_EQ(socket->parent(), b.skeleton);
    EXPECT_EQ(socket->meta_string("kvx_gear_replacement_contract_socket_slot"), "weapon");
    EXPECT_TRUE(C::is_exact_contract_mount(t4));
    EXPECT_EQ(t4->meta_int("kvx_gear_replacement_contract_tier"), 4);
    EXPECT_EQ(t4->meta_string("kvx_gear_replacement_contract_mount"), "exact_bone_attachment_only");
    EXPECT_EQ(t4->meta_string("runtime_socket_bone_name"), "socket_weapon_r");
    EXPECT_EQ(t4->meta_string("production_equipment_fit_race"), "human");
    EXPECT_EQ(t4->meta_string("production_equipment_fit_revision"), ProductionCharacterContract::fit_revision());
    // The expected transform is computed with the same race, slot and tier as the mount, so the
    // test follows the fit tables and does not repeat their numbers.
    EXPECT_TRUE(t4->transform().is_equal_approx(ProductionCharacterContract::equipment_mount_transform("human", "weapon", Json::object(), 4)));
    // Without a race the fixed quarter turn about x, scale one, no fit tags.
    Node3D* plain = simple_piece(tree);
    ASSERT_TRUE(contract.replace_resolved_slot(b.body, b.skeleton, item("shield", 2), plain)["ok"].get<bool>());
    EXPECT_NEAR(plain->rotation_degrees().x, 90.0f, 1e-3f);
    EXPECT_FALSE(plain->has_meta("production_equipment_fit_race"));
    // Mounting the shield must leave the weapon alone: replacement works within one slot.
    EXPECT_EQ(contract.active_slot_items(b.body, "weapon").size(), 1u);
    EXPECT_TRUE(C::mount_path_violations(b.body).empty());
}

TEST_F(ContractTest, MissingOrForeignSocketsRefuseTheMount) {
    // Only the socket bone is left out and the head bone stays, so a mount that fell back to the
    // head would be noticed.
    const GearBody b = make_test_body(tree, false, "socket_helmet");
    const Json helmet = contract.replace_resolved_slot(b.body, b.skeleton, item("helmet", 2), simple_piece(tree), "elf");
    EXPECT_FALSE(helmet["ok"].get<bool>());
    EXPECT_NE(helmet["error"].get<std::string>().find("socket"), std::string::npos);
    EXPECT_NE(helmet["error"].get<std::string>().find("missing"), std::string::npos);
    Node3D* weapon = simple_piece(tree);
    ASSERT_TRUE(contract.replace_resolved_slot(b.body, b.skeleton, item("weapon", 1), weapon, "elf")["ok"].get<bool>());
    // The socket now follows another bone: no socket, nothing changes.
    auto* socket = dynamic_cast<BoneAttachment3D*>(b.skeleton->get_child_by_name("KvxGearSocket__weapon"));
    // The attachment keeps its expected name but now follows the parent of the socket bone. The
    // contract has to compare the bone as well as the name, and must refuse the socket, not point
    // it back.
    socket->set_bone_name("hand.r");
    const Json again = contract.replace_resolved_slot(b.body, b.skeleton, item("weapon", 2), simple_piece(tree), "elf");
    EXPECT_FALSE(again["ok"].get<bool>());
    // The tier 1 weapon is still in place, so the socket is checked before the old piece is
    // cleared. A refused mount costs the unit nothing.
    EXPECT_EQ(weapon->parent(), socket);
    EXPECT_EQ(socket->bone_name(), "hand.r");
    // Items the contract cannot take.
    EXPECT_EQ(contract.replace_resolved_slot(nullptr, b.skeleton, item("weapon", 1))["error"],
              "invalid body or unresolved slot");
    // A piece is supplied here so that the unknown slot is the only reason to refuse. The next
    // check does the reverse: a known slot without a piece.
    EXPECT_EQ(contract.replace_resolved_slot(b.body, b.skeleton, item("cape", 1), simple_piece(tree))["error"],
              "unknown slot");
    EXPECT_EQ(contract.replace_resolved_slot(b.body, b.skeleton, item("armor", 1))["error"],
              "equipped slot requires a direct gear scene");
}

TEST_F(ContractTest, AnAbsentItemClearsTheSlot) {
    const GearBody b = make_test_body(tree);
    ASSERT_TRUE(contract.replace_resolved_slot(b.body, b.skeleton, item("armor", 5), simple_piece(tree), "orc")["ok"]
                    .get<bool>());
    // An absent item needs no piece. The answer counts the one removed and has no socket field,
    // since nothing was mounted.
    EXPECT_EQ(contract.replace_resolved_slot(b.body, b.skeleton, item("armor", 0, "absent")),
              Json({{"ok", true}, {"slot", "armor"}, {"state", "absent"}, {"cleared", 1}, {"active", 0}}));
    EXPECT_TRUE(contract.active_slot_items(b.body, "armor").empty());
    // The socket stays for the next mount.
    EXPECT_NE(b.skeleton->get_child_by_name("KvxGearSocket__armor"), nullptr);
}

// The harness box is there even with an empty segment list, so the piece is never empty and the
// last wing case fails on its segments alone. What follows the double underscore is the id looked
// up in the wing bone table.
Node3D* devil_wings(engine::SceneTree& tree, const std::vector<std::string>& segments) {
    std::vector<BoxPart> parts = {{"devil_wing_harness", glm::vec3(0.1f), glm::vec3(0.0f)}};
    for (const auto& s : segments) parts.push_back({"WingArmorSegment__" + s, glm::vec3(0.05f), glm::vec3(0.0f)});
    return make_piece(tree, "devil_wings", parts);
}

// Each segment leaves the wing piece and hangs from its own socket on the skeleton. Removing the
// piece alone would therefore leave segments behind, which is why the contract has to clear both
// places.
TEST_F(ContractTest, DevilWingSegmentsRideTheSixWingBones) {
    const GearBody b = make_test_body(tree, true);
    const std::vector<std::string> ids = {"wing_root_l", "wing_mid_l", "wing_tip_l",
                                          "wing_root_r", "wing_mid_r", "wing_tip_r"};
    // The second round mounts the same tier again. If the first round's segments were not cleared,
    // each socket would hold two.
    for (int round = 0; round < 2; ++round) {
        const Json r = contract.replace_resolved_slot(b.body, b.skeleton, item("wings", 3), devil_wings(tree, ids), "devil");
        ASSERT_TRUE(r["ok"].get<bool>()) << r.dump();
    }
    for (const auto& [id, bone] : C::wing_segment_bones()) {
        auto* socket = dynamic_cast<BoneAttachment3D*>(b.skeleton->get_child_by_name("KvxGearSegmentSocket__" + id));
        ASSERT_NE(socket, nullptr) << id;
        EXPECT_EQ(socket->bone_name(), bone);
        // One segment per socket after two mounts.
        ASSERT_EQ(socket->child_count(), 1u);
        EXPECT_EQ(socket->child(0)->name(), "WingArmorSegment__" + id);
        EXPECT_EQ(socket->child(0)->meta_string("kvx_wing_armor_target_bone"), bone);
        EXPECT_EQ(socket->child(0)->meta_string("kvx_segmented_equipment_slot"), "wings");
    }
    // A segment the table does not know fails, and the slot ends empty, segments included.
    const Json bad = contract.replace_resolved_slot(b.body, b.skeleton, item("wings", 4),
                                                    devil_wings(tree, {"wing_root_l", "wing_claw_l"}), "devil");
    // The known segment wing_root_l comes first in the piece, so the failure must also undo
    // whatever was already placed for it.
    EXPECT_EQ(bad, Json({{"ok", false}, {"slot", "wings"},
                         {"error", "invalid Devil wing armor target WingArmorSegment__wing_claw_l"}}));
    // Unlike a refused socket, a bad segment does cost the old piece: the tier 3 wings from the
    // loop are gone as well.
    EXPECT_TRUE(contract.active_slot_items(b.body, "wings").empty());
    // The six sockets stay on the skeleton and only their children go, so the lookup by name may
    // be used without a null check here.
    for (const auto& row : C::wing_segment_bones()) {
        EXPECT_EQ(b.skeleton->get_child_by_name("KvxGearSegmentSocket__" + row.first)->child_count(), 0u);
    }
    // A wing piece with a harness but no segments is an error of its own, not a plain mount.
    EXPECT_EQ(contract.replace_resolved_slot(b.body, b.skeleton, item("wings", 1), devil_wings(tree, {}), "devil")["error"],
              "Devil wing armor has no bone segments");
}

TEST_F(ContractTest, DevilArmourNeedsFourHiddenLegSegments) {
    const GearBody b = make_test_body(tree);
    // Builds a chest plate with the given number of leg boxes, named ArmorSegment__leg0 and up.
    // The prefix is what the contract counts, so the chest plate is not taken for a leg.
    auto armour = [&](int legs) {
        std::vector<BoxPart> parts = {{"devil_ChestPlate", glm::vec3(0.3f), glm::vec3(0.0f)}};
        for (int i = 0; i < legs; ++i) parts.push_back({"ArmorSegment__leg" + std::to_string(i), glm::vec3(0.1f), {}});
        return make_piece(tree, "devil_armor", parts);
    };
    Node3D* good = armour(4);
    ASSERT_TRUE(contract.replace_resolved_slot(b.body, b.skeleton, item("armor", 1), good, "devil")["ok"].get<bool>());
    // The count is kept on the piece itself, so later code can tell how many legs were hidden
    // without searching the children.
    EXPECT_EQ(good->meta_int("kvx_armor_hidden_leg_segments"), 4);
    // The legs stay in the piece, invisible and tagged with a status; they are not removed.
    for (Node3D* leg : good->find_children("ArmorSegment__*")) {
        EXPECT_FALSE(leg->visible());
        EXPECT_EQ(leg->meta_string("kvx_armor_segment_status"), "hidden_pending_rebuild");
    }
    // Three legs are one short of the required four. The error gives the number found, and the
    // good armour mounted before is cleared too, so the slot ends empty.
    const Json broken = contract.replace_resolved_slot(b.body, b.skeleton, item("armor", 1), armour(3), "devil");
    EXPECT_EQ(broken, Json({{"ok", false}, {"slot", "armor"},
                            {"error", "Devil complete armor set requires 4 leg segments, found 3"}}));
    EXPECT_TRUE(contract.active_slot_items(b.body, "armor").empty());
}

TEST_F(ContractTest, MountPathViolationsNameWrongMounts) {
    const GearBody b = make_test_body(tree);
    // A null body gives one entry and not an empty list, because an empty list means that the
    // mounts are in order.
    EXPECT_EQ(C::mount_path_violations(nullptr), std::vector<std::string>{"missing body"});
    auto* handslot = tree.create<BoneAttachment3D>("HandSlotR", "handslot.r");
    b.skeleton->add_child(handslot);
    Node3D* weapon = simple_piece(tree, "LooseSword");
    // The two tags make the sword look like a contract piece. Hanging from the hand slot and not
    // from its exact socket is then what makes it a violation.
    weapon->set_meta("kvx_gear_replacement_contract_slot", "weapon");
    weapon->set_meta("kvx_gear_replacement_contract_id", C::CONTRACT_ID);
    handslot->add_child(weapon);
    Node3D* baked = simple_piece(tree, "BakedHelm");
    // This tag alone marks gear baked into a body; the piece needs no contract tags to be
    // reported.
    baked->set_meta("embedded_upgrade_gear", true);
    b.body->add_child(baked);
    // The comparison depends on order. The hand slot and the sword below it are reported
    // separately, so one wrong mount can give two entries, and each entry is a kind followed by
    // the node's name.
    EXPECT_EQ(C::mount_path_violations(b.body),
              (std::vector<std::string>{"handslot_attachment:HandSlotR", "non_exact_contract_mount:LooseSword",
                                        "embedded_upgrade_gear:BakedHelm"}));
}

TEST(KvxGearReplacementContractCandidate, ResolvesACandidateManifest) {
    const Json manifest = {{"factions",
                            {{{"faction", "elf"},
                              {"assets",
                               {{{"slot", "helm"}, {"tier", 2}, {"replacement_semantics", "replace_previous_tier"},
                                 {"path", "  assets\\elf\\helm_t2.glb "}, {"asset_id", "elf_helm_2"}},
                                {{"slot", "weapon"}, {"tier", 1}, {"replacement_semantics", "stack"}, {"path", "w.glb"}},
                                {{"slot", "shield"}, {"tier", 1}, {"replacement_semantics", "replace_previous_tier"},
                                 {"path", "res://s.glb"}},
                                {{"slot", "shield"}, {"tier", 2}, {"replacement_semantics", "replace_previous_tier"},
                                 {"path", ""}}}}}}}};
    const Json helm = C::resolve_slot(manifest, "elf", "helmet", 2);
    EXPECT_EQ(helm["asset_path"], "res://assets/elf/helm_t2.glb");
    EXPECT_EQ(helm["exact_socket_bone"], "socket_helmet");
    // A path that already has the prefix must not get a second one.
    EXPECT_EQ(C::resolve_slot(manifest, "elf", "shield", 1)["asset_path"], "res://s.glb");
    struct Case {
        const char* slot;
        const char* faction;
        int tier;
        const char* error;
    };
    // Each row breaks one rule. The weapon at tier 1 exists but declares "stack", so finding a
    // single asset is not enough. The orc row shows that the count error uses the manifest's word
    // "helm", although "helmet" was asked for.
    const Case cases[] = {
        {"cape", "elf", 1, "unknown runtime gear slot"},
        {"weapon", "", 1, "faction id is required"},
        {"weapon", "elf", -1, "negative gear tiers are invalid"},
        {"weapon", "elf", 1, "selected asset does not declare replace_previous_tier"},
        {"shield", "elf", 2, "selected asset has no path"},
        {"helmet", "orc", 2, "expected exactly one helm tier 2 asset for orc, found 0"},
    };
    for (const Case& c : cases) EXPECT_EQ(C::resolve_slot(manifest, c.faction, c.slot, c.tier)["error"], c.error);
    // The manifest has no wings at all, yet tier 0 is not an error: it means that nothing is worn.
    EXPECT_EQ(C::resolve_slot(manifest, "elf", "wings", 0)["state"], "absent");
    // This resolver reads the key "helmet", so 2 is used and the "helm" 9 is ignored, the opposite
    // of the gear runtime's resolver. No weapon tier is given, so it counts as 0, and the manifest
    // only has a weapon at tier 1.
    const Json loadout = C::resolve_loadout(manifest, "elf", {{"helmet", 2}, {"shield", 1}, {"helm", 9}});
    EXPECT_EQ(loadout["errors"], Json({"expected exactly one weapon tier 0 asset for elf, found 0"}));
    EXPECT_FALSE(loadout["valid"].get<bool>());
    // One failed slot makes the loadout invalid, but the remaining slots are still resolved and
    // listed.
    EXPECT_EQ(loadout["items"]["helmet"]["state"], "equipped");
    EXPECT_EQ(loadout["items"]["armor"]["state"], "absent");
}

}  // namespace
}  // namespace qv
