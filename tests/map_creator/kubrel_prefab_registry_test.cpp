// The prefab registry: reading the data file, id order, model paths (and the
// refusal of paths that leave the packaged data), marker visuals and the
// packaged catalogue itself.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/base/log.hpp"
#include "engine/resource/material.hpp"
#include "engine/scene/mesh_instance3d.hpp"
#include "engine/scene/scene_tree.hpp"
#include "map_creator/kubrel_prefab_registry.hpp"
#include "tests/map_creator/map_creator_test_support.hpp"

namespace qv {
namespace {

using Registry = KubrelPrefabRegistry;
using Codes = std::vector<std::string>;

// Writes small prefab files into the test's folder, loads them and compares the registry's answers
// with the text: ids, definitions, model paths, validation codes and built visuals. Two tests load
// the packaged catalogue instead, since they need real models on disk. Building a visual either
// returns a node or returns null and logs one line, so the tests read the captured errors together
// with the returned pointer. Helpers dig the mesh and colour out of a marker visual.
class KubrelPrefabRegistry : public map_creator_test::UserFolderTest {
protected:
    void SetUp() override {
        UserFolderTest::SetUp();
        // The sink points into this fixture and must be swapped back in TearDown before the errors
        // vector goes away.
        _old_sink = engine::Log::set_sink([this](engine::LogLevel, std::string_view line) { errors.emplace_back(line); });
    }
    void TearDown() override {
        engine::Log::set_sink(_old_sink);
        UserFolderTest::TearDown();
    }
    // Takes the comma-separated entries only and wraps them in the prefabs array. Each call
    // overwrites the same prefabs.json. Registry is the alias set before this fixture hid the real
    // class name.
    std::shared_ptr<Registry> registry(const std::string& prefabs) {
        return Registry::load_json(write("prefabs.json", R"({"prefabs": [)" + prefabs + "]}"));
    }
    // The marker's mesh node, its albedo and (for checks of the shape) its vertices.
    static engine::MeshInstance3D* marker_mesh(engine::Node3D* visual) {
        return visual == nullptr ? nullptr : dynamic_cast<engine::MeshInstance3D*>(visual->get_child_by_name("EditorMesh"));
    }
    // The mesh must carry a StandardMaterial as its override, because the cast is not checked at
    // run time.
    static glm::vec4 albedo(engine::MeshInstance3D* mesh) {
        return std::static_pointer_cast<engine::StandardMaterial>(mesh->material_override())->albedo_color;
    }

    engine::SceneTree tree;
    std::vector<std::string> errors;

private:
    engine::Log::Sink _old_sink;
};

TEST_F(KubrelPrefabRegistry, IdsSortByCodePointAndRepeatsKeepOneDefinition) {
    auto reg = registry(R"({"id": "Zeta"}, {"id": "alpha", "n": 1}, {"id": "Alpha"}, {"id": "alpha", "n": 2},
        {"id": ""}, {"name": "no id"}, 7, {"id": 5}, {"id": "Al"})");
    // Capitals come before small letters by code point (Z is 90, a is 97), and Al precedes Alpha
    // as its prefix. Entries with an empty, missing or numeric id, and the bare 7, are dropped.
    EXPECT_EQ(reg->ids(), (Codes{"Al", "Alpha", "Zeta", "alpha"}));
    // The later of two entries with the same id wins.
    EXPECT_EQ(reg->get_definition("alpha")["n"], 2);
    EXPECT_EQ(reg->get_definition("nobody"), OrderedJson::object());
}

TEST_F(KubrelPrefabRegistry, BadFilesGiveAnEmptyRegistry) {
    // Each text fails at a different step: nothing to parse, not JSON, a root that is no object,
    // prefabs of the wrong type, and no prefabs key.
    for (const std::string text : {"", "not json", "[1]", R"({"prefabs": 3})", R"({"other": []})"}) {
        auto reg = Registry::load_json(write("bad.json", text));
        ASSERT_NE(reg, nullptr);
        EXPECT_TRUE(reg->ids().empty()) << text;
        EXPECT_EQ(reg->validate(), Codes{"prefab_registry_empty"}) << text;
    }
    // A missing file also gives a registry that can be used, not a null pointer.
    EXPECT_TRUE(Registry::load_json(path("missing.json"))->ids().empty());
}

TEST_F(KubrelPrefabRegistry, ValidateNamesMissingLabelsAndShapes) {
    auto reg = registry(R"({"id": "b", "display_name": "B", "category": "c", "editor_shape": ""},
        {"id": "a", "category": "c"}, {"id": "c", "display_name": "", "editor_shape": "box"})");
    // Prefab b adds no code although its editor_shape is empty, while c is named for an empty
    // display_name: a blank shape is accepted, a blank label is not.
    EXPECT_EQ(reg->validate(), (Codes{"prefab_display_name_required:a", "prefab_editor_shape_required:a",
                                      "prefab_display_name_required:c", "prefab_category_required:c"}));
}

TEST_F(KubrelPrefabRegistry, ModelPathPrefersTheFixedModelOverThePattern) {
    auto reg = registry(R"({"id": "both", "runtime_glb": "a/fixed.glb", "runtime_glb_pattern": "b/{faction}.glb"},
        {"id": "pattern", "runtime_glb": "", "runtime_glb_pattern": "x/{faction}/{faction}_hall.glb"},
        {"id": "none"})");
    EXPECT_EQ(reg->runtime_glb_path("both"), "a/fixed.glb");
    EXPECT_EQ(reg->runtime_glb_path("both", "orc"), "a/fixed.glb");
    // An empty runtime_glb counts as absent, so the pattern is used; without a faction argument
    // human fills both places.
    EXPECT_EQ(reg->runtime_glb_path("pattern"), "x/human/human_hall.glb");
    EXPECT_EQ(reg->runtime_glb_path("pattern", "elf"), "x/elf/elf_hall.glb");
    EXPECT_EQ(reg->runtime_glb_path("none"), "");
    EXPECT_EQ(reg->runtime_glb_path("unknown"), "");
}

TEST_F(KubrelPrefabRegistry, ModelPathsStayInsideThePackagedData) {
    auto reg = Registry::load_default();
    const std::string garage = "assets/map_creator/kvx_2026_concept_v1/human/kvx_garage.glb";
    EXPECT_NE(reg->resolve_model(garage), "");
    // The third path leads back to the very garage accepted above, so it is the ".." that gets it
    // refused, not where it ends. The others are absolute, climb out, have another extension, do
    // not exist or are empty.
    for (const std::string refused : {"/etc/passwd", "/abs/model.glb", "assets/../assets/map_creator/kvx_2026_concept_v1/human/kvx_garage.glb",
                                      "../outside.glb", "assets/map_creator/kvx_2026_concept_v1/human/kvx_garage.gltf",
                                      "data/map_creator/kvx_prefabs_v1.json", "assets/missing.glb", ""}) {
        EXPECT_EQ(reg->resolve_model(refused), "") << refused;
    }
    // A link inside the data folder that points out of it is refused too.
    std::filesystem::create_directories(folder / "data");
    std::filesystem::create_symlink(map_creator_test::source_path(garage), folder / "outside.glb");
    // The chain runs from data/linked.glb to outside.glb to the real garage model. The name asked
    // for has no ".." and ends in .glb, so only following the links reveals that the file lies
    // outside the root.
    std::filesystem::create_symlink(folder / "outside.glb", folder / "data" / "linked.glb");
    reg->set_data_root((folder / "data").string());
    EXPECT_EQ(reg->resolve_model("linked.glb"), "");
}

TEST_F(KubrelPrefabRegistry, RefusedModelPathCountsAsMissingWithItsErrorLine) {
    auto reg = registry(R"({"id": "escape", "runtime_glb": "../../etc/x.glb"})");
    EXPECT_EQ(reg->build_editor_visual(tree, "escape"), nullptr);
    // The path is logged as the data file wrote it, and the caller sees the same null as for a
    // missing model.
    EXPECT_EQ(errors, Codes{"Required production prefab GLB failed to load: escape (../../etc/x.glb)"});
}

TEST_F(KubrelPrefabRegistry, UnknownPrefabGivesNoVisualAndAnErrorWithEmptyBrackets) {
    auto reg = registry(R"({"id": "known", "runtime_factory": "marker_only"})");
    EXPECT_EQ(reg->get_definition("ghost"), OrderedJson::object());
    EXPECT_EQ(reg->runtime_glb_path("ghost"), "");
    EXPECT_EQ(reg->build_editor_visual(tree, "ghost"), nullptr);
    EXPECT_EQ(errors, Codes{"Required production prefab GLB failed to load: ghost ()"});
}

TEST_F(KubrelPrefabRegistry, MarkerShapesSizesAndColours) {
    // Each entry varies one thing, so the defaults of the rest can be read from bare.
    auto reg = registry(R"({"id": "bare", "runtime_factory": "marker_only"},
        {"id": "tube", "runtime_factory": "marker_only", "editor_shape": "cylinder", "editor_size": [2, 1, 4]},
        {"id": "short", "runtime_factory": "marker_only", "editor_size": [2, 3]},
        {"id": "red", "runtime_factory": "marker_only", "color": [1, 0, 0]},
        {"id": "glass", "runtime_factory": "marker_only", "color": [1, 0, 0, 0.5]},
        {"id": "named", "runtime_factory": "marker_only", "color": "red"},
        {"id": "team", "runtime_factory": "marker_only", "color": "faction"})");

    engine::Node3D* bare = reg->build_editor_visual(tree, "bare");
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->name(), "Prefab_bare");
    EXPECT_EQ(bare->meta_string("kubrel_prefab_id"), "bare");
    EXPECT_TRUE(bare->meta_bool("kubrel_marker_only"));
    EXPECT_FALSE(bare->has_meta("kubrel_production_asset"));
    engine::MeshInstance3D* box = marker_mesh(bare);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->aabb().size, glm::vec3(1.0f));
    EXPECT_EQ(box->aabb().center(), glm::vec3(0.0f));
    // The mesh is centred on its own origin, so raising it by half its height of 1 puts its base
    // on the ground.
    EXPECT_EQ(box->position(), glm::vec3(0.0f, 0.5f, 0.0f));
    EXPECT_EQ(albedo(box), glm::vec4(0.55f, 0.55f, 0.55f, 1.0f));
    auto mat = std::static_pointer_cast<engine::StandardMaterial>(box->material_override());
    EXPECT_FLOAT_EQ(mat->roughness, 0.82f);
    EXPECT_EQ(mat->transparency, engine::Transparency::disabled);

    // Top radius from x, bottom radius from z, height from y.
    engine::MeshInstance3D* tube = marker_mesh(reg->build_editor_visual(tree, "tube"));
    ASSERT_NE(tube, nullptr);
    EXPECT_EQ(tube->position(), glm::vec3(0.0f, 0.5f, 0.0f));
    float top = 0.0f, bottom = 0.0f;
    for (const glm::vec3& p : tube->mesh()->surface(0)->arrays.positions) {
        const float r = std::hypot(p.x, p.z);
        // The tube is 1 high and centred, so its end rings lie at y = 0.5 and -0.5; the 0.49
        // limits pick out just those. Size [2, 1, 4] then gives radii 2 / 2 = 1 and 4 / 2 = 2.
        if (p.y > 0.49f) top = std::max(top, r);
        if (p.y < -0.49f) bottom = std::max(bottom, r);
    }
    EXPECT_NEAR(top, 1.0f, 1e-5f);
    EXPECT_NEAR(bottom, 2.0f, 1e-5f);
    EXPECT_NEAR(tube->aabb().size.y, 1.0f, 1e-6f);

    // A size without three entries is dropped whole: [2, 3] gives the unit box, not a box 2 wide
    // and 3 high.
    EXPECT_EQ(marker_mesh(reg->build_editor_visual(tree, "short"))->aabb().size, glm::vec3(1.0f));
    // Three colour entries get an alpha of 1; a fourth entry, as in glass, is kept as the alpha.
    EXPECT_EQ(albedo(marker_mesh(reg->build_editor_visual(tree, "red"))), glm::vec4(1.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(albedo(marker_mesh(reg->build_editor_visual(tree, "glass"))), glm::vec4(1.0f, 0.0f, 0.0f, 0.5f));
    // The only word with a meaning here is "faction"; "red" falls back to the marker grey.
    EXPECT_EQ(albedo(marker_mesh(reg->build_editor_visual(tree, "named"))), Registry::MARKER_GREY);
    EXPECT_EQ(albedo(marker_mesh(reg->build_editor_visual(tree, "team"))), Registry::DEFAULT_FACTION_COLOR);
    const glm::vec4 green(0.1f, 0.9f, 0.2f, 1.0f);
    // The colour passed by the caller replaces the default faction colour.
    EXPECT_EQ(albedo(marker_mesh(reg->build_editor_visual(tree, "team", "human", green))), green);
    EXPECT_TRUE(errors.empty());
}

TEST_F(KubrelPrefabRegistry, PackagedCatalogueIsValidAndEveryModelLoads) {
    auto reg = Registry::load_default();
    EXPECT_TRUE(reg->validate().empty());
    const Codes ids = reg->ids();
    ASSERT_NE(std::find(ids.begin(), ids.end(), "kvx_garage"), ids.end());
    EXPECT_EQ(reg->runtime_glb_path("kvx_garage", "orc"), "assets/map_creator/kvx_2026_concept_v1/orc/kvx_garage.glb");
    for (const std::string& id : ids) {
        for (const char* faction : {"human", "orc", "elf", "dwarf"}) {
            engine::Node3D* visual = reg->build_editor_visual(tree, id, faction);
            ASSERT_NE(visual, nullptr) << id << " " << faction;
            EXPECT_EQ(visual->name(), "Prefab_" + id);
            // Markers load no model and carry no production mark, so they are left out of these
            // two expectations.
            if (reg->get_definition(id)["runtime_factory"] != "marker_only") {
                EXPECT_TRUE(visual->meta_bool("kubrel_production_asset")) << id;
                // Comparing with the path for this faction catches a visual built from another
                // faction's model.
                EXPECT_EQ(visual->meta_string("kubrel_runtime_glb"), reg->runtime_glb_path(id, faction));
            }
        }
    }
    // The message is evaluated only on failure, so front() is not called on an empty vector.
    EXPECT_TRUE(errors.empty()) << errors.front();
}

}  // namespace
}  // namespace qv
