// Equipment fits: the built-in table, the packaged file laid over it, caller
// overrides, the mount transform against its formula and the fit revision.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <glm/gtc/quaternion.hpp>

#include "presentation/gear/production_character_contract.hpp"

namespace qv {
namespace {

using C = ProductionCharacterContract;

std::string write_temp(const std::string& name, const std::string& text) {
    const auto path = std::filesystem::temp_directory_path() / (name + "_" + std::to_string(::getpid()) + ".json");
    std::ofstream(path) << text;
    return path.string();
}

void expect_vec(const glm::vec3& got, const glm::vec3& want) {
    EXPECT_NEAR(got.x, want.x, 1e-5f);
    EXPECT_NEAR(got.y, want.y, 1e-5f);
    EXPECT_NEAR(got.z, want.z, 1e-5f);
}

// The formula written out with quaternions: q -> Rx(90) * S * Ry * Rx * Rz * q + p.
glm::vec3 by_formula(const EquipmentFit& fit, float z_turn, const glm::vec3& q) {
    const glm::vec3 r = glm::radians(fit.rotation + glm::vec3(0.0f, 0.0f, z_turn));
    const glm::quat e = glm::angleAxis(r.y, glm::vec3(0, 1, 0)) * glm::angleAxis(r.x, glm::vec3(1, 0, 0)) *
                        glm::angleAxis(r.z, glm::vec3(0, 0, 1));
    const glm::vec3 turned = glm::angleAxis(glm::radians(90.0f), glm::vec3(1, 0, 0)) * (fit.scale * (e * q));
    return turned + fit.position;
}

class ProductionCharacterContractTest : public ::testing::Test {
protected:
    void TearDown() override { C::load_fits_from("/nonexistent/fits.json"); }
};

TEST_F(ProductionCharacterContractTest, BuiltInFitsWithoutAFile) {
    C::load_fits_from("/nonexistent/fits.json");
    const EquipmentFit w = C::equipment_fit_for("human", "weapon");
    expect_vec(w.position, {-0.04f, -0.005f, -0.02f});
    expect_vec(w.rotation, {-140.0f, 79.0f, 48.0f});
    expect_vec(w.scale, glm::vec3(0.82f));
    expect_vec(C::equipment_fit_for("dwarf", "helmet").scale, C::equipment_fit_for("dwarf", "helm").scale);
    expect_vec(C::equipment_fit_for("dwarf", "helm").scale, glm::vec3(0.18f));
    const EquipmentFit armor = C::equipment_fit_for("elf", "armor");
    expect_vec(armor.position, glm::vec3(0.0f));
    expect_vec(armor.rotation, glm::vec3(0.0f));
    expect_vec(armor.scale, glm::vec3(1.0f));
    expect_vec(C::equipment_fit_for("devil", "shield").scale, glm::vec3(0.82f));
}

TEST_F(ProductionCharacterContractTest, MountTransformMatchesItsFormula) {
    C::load_fits_from("/nonexistent/fits.json");
    const glm::vec3 probes[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.3f, -0.7f, 0.2f}};
    for (const char* slot : {"weapon", "shield", "helmet"}) {
        SCOPED_TRACE(slot);
        const EquipmentFit fit = C::equipment_fit_for("human", slot);
        const engine::Transform3D t = C::equipment_mount_transform("human", slot);
        // Only the weapon takes the quarter turn about z: (-140, 79, -42) for the human.
        const float z_turn = std::string(slot) == "weapon" ? -90.0f : 0.0f;
        for (const glm::vec3& q : probes) expect_vec(t.xform(q), by_formula(fit, z_turn, q));
    }
    // A scale along the socket's axes, after the rotation: non-uniform on purpose.
    const Json overrides = {{"orc", {{"wings", {{"position", {0.1, 0.2, 0.3}}, {"rotation", {10, 20, 30}},
                                                {"scale", {1, 2, 3}}}}}}};
    const EquipmentFit fit = C::equipment_fit_for("orc", "wings", overrides);
    const engine::Transform3D t = C::equipment_mount_transform("orc", "wings", overrides);
    for (const glm::vec3& q : probes) expect_vec(t.xform(q), by_formula(fit, 0.0f, q));
}

TEST_F(ProductionCharacterContractTest, PackagedFileOverlaysWholeEntries) {
    C::load_fits_from(write_temp("fits_overlay",
                                 R"({"human": {"weapon_t3": {"rotation": [0, 0, 0]}, "shield": {"position": [0, 0, 0.1]},
                                               "weapon": {"scale": [3, 3, 3]},
                                     "weapon_t5": {"position": [1, 2]}},
                                     "goblin": {"weapon": {"scale": [2, 2, 2]}}})"));
    // The tier entry replaces the slot entry whole; its gaps come from the
    // built-in defaults, never from the file's plain slot entry.
    const EquipmentFit t3 = C::equipment_fit_for("human", "weapon", Json::object(), 3);
    expect_vec(t3.rotation, glm::vec3(0.0f));
    expect_vec(t3.position, {-0.04f, -0.005f, -0.02f});
    expect_vec(t3.scale, glm::vec3(0.82f));
    const EquipmentFit t2 = C::equipment_fit_for("human", "weapon", Json::object(), 2);
    expect_vec(t2.rotation, {-140.0f, 79.0f, 48.0f});
    expect_vec(t2.scale, glm::vec3(3.0f));
    const EquipmentFit shield = C::equipment_fit_for("human", "shield");
    expect_vec(shield.position, {0.0f, 0.0f, 0.1f});
    expect_vec(shield.rotation, {121.0f, -148.0f, 44.0f});
    expect_vec(shield.scale, glm::vec3(0.38f));
    // A short list is malformed: the fallback, not the default.
    expect_vec(C::equipment_fit_for("human", "weapon", Json::object(), 5).position, glm::vec3(0.0f));
    expect_vec(C::equipment_fit_for("human", "weapon", Json::object(), 5).scale, glm::vec3(0.82f));
    // Races the built-in table lacks are added.
    expect_vec(C::equipment_fit_for("goblin", "weapon").scale, glm::vec3(2.0f));
    // Non-empty overrides bypass the file: built-in defaults fill what they lack.
    const Json overrides = {{"dwarf", {{"weapon", {{"scale", {1, 1, 1}}}}}}};
    expect_vec(C::equipment_fit_for("human", "shield", overrides).position, {0.04f, 0.0f, -0.035f});
    expect_vec(C::equipment_fit_for("human", "weapon", overrides, 3).rotation, {-140.0f, 79.0f, 48.0f});
}

TEST_F(ProductionCharacterContractTest, UnreadableFileKeepsTheBuiltInTable) {
    C::load_fits_from("/nonexistent/fits.json");
    const std::string builtin = C::fit_revision();
    C::load_fits_from(write_temp("fits_bad", "[1, 2, 3]"));
    EXPECT_EQ(C::fit_revision(), builtin);
    C::load_fits_from(write_temp("fits_broken", "{\"human\": "));
    EXPECT_EQ(C::fit_revision(), builtin);
}

TEST_F(ProductionCharacterContractTest, FitRevisionIsStableAndFollowsTheFits) {
    C::load_fits_from("/nonexistent/fits.json");
    const std::string builtin = C::fit_revision();
    // The hash of the built-in table's plain JSON text; a change means every
    // mounted piece reports another revision, so it must be deliberate.
    EXPECT_EQ(builtin, C::fit_revision());
    EXPECT_FALSE(builtin.empty());
    const std::string file = write_temp("fits_rev", R"({"elf": {"helm_t2": {"scale": [0.2, 0.2, 0.2]}}})");
    C::load_fits_from(file);
    const std::string with_file = C::fit_revision();
    EXPECT_NE(with_file, builtin);
    C::load_fits_from(file);
    EXPECT_EQ(C::fit_revision(), with_file);
}

TEST_F(ProductionCharacterContractTest, SegmentMountUsesOnlyItsEntry) {
    const Json overrides = {{"devil", {{"armor_t1_thigh_l", {{"position", {0, 0.5, 0}}}}}}};
    const engine::Transform3D t = C::equipment_segment_mount_transform("devil", "armor", "thigh_l", overrides, 1);
    expect_vec(t.origin, {0.0f, 0.5f, 0.0f});
    expect_vec(t.xform_dir({0, 1, 0}), {0.0f, 0.0f, 1.0f});
    // No entry: identity fit, still carried by the quarter turn.
    const engine::Transform3D none = C::equipment_segment_mount_transform("devil", "armor", "shin_r", overrides, 1);
    expect_vec(none.origin, glm::vec3(0.0f));
}

TEST_F(ProductionCharacterContractTest, ArmedClipNames) {
    EXPECT_EQ(C::clip_for_semantic("attack_melee"), "1H_Melee_Attack_Chop");
    EXPECT_EQ(C::clip_for_semantic("guard"), "Idle_Armed");
    EXPECT_EQ(C::clip_for_semantic("cheer"), "cheer");
}

}  // namespace
}  // namespace qv
