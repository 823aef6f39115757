// The map runtime: one visual per record, placed by position, turn and scale;
// markers only when asked; edits touch one visual; missing models listed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/log.hpp"
#include "engine/scene/scene_tree.hpp"
#include "map_creator/kubrel_map_runtime.hpp"
#include "tests/map_creator/map_creator_test_support.hpp"

namespace qv {
namespace {

using Texts = std::vector<std::string>;

// Builds visuals from a small in-memory map document and a three-prefab registry, then compares
// the runtime's children, its id table and the logged lines with what the records call for. Each
// test fills the document first and then calls setup, which reads it; later edits to the document
// reach the scene through refresh_instance. Replaced visuals leave the tree at end_frame, so child
// counts depend on when that runs. Log lines are gathered through a sink that lives as long as one
// test.
class KubrelMapRuntime : public map_creator_test::UserFolderTest {
protected:
    void SetUp() override {
        UserFolderTest::SetUp();
        // The lambda captures this fixture, so TearDown has to put the old sink back before the
        // fixture is destroyed; otherwise a later log line would write into a dead vector.
        _old_sink = engine::Log::set_sink([this](engine::LogLevel, std::string_view line) { errors.emplace_back(line); });
        // One prefab for each route: flag needs no model, hall names a model that cannot be found,
        // and garage gets its path by filling {faction}.
        registry = KubrelPrefabRegistry::load_json(write("prefabs.json", R"({"prefabs": [
            {"id": "flag", "runtime_factory": "marker_only", "editor_size": [1, 2, 1]},
            {"id": "hall", "runtime_glb": "assets/nowhere/hall.glb"},
            {"id": "garage", "runtime_glb_pattern": "assets/map_creator/kvx_2026_concept_v1/{faction}/kvx_garage.glb"}]})"));
        runtime = tree.create<qv::KubrelMapRuntime>();
        tree.root()->add_child(runtime);
        document = KubrelMapDocument::create_empty("m", "M", {20.0f, 20.0f});
    }
    void TearDown() override {
        engine::Log::set_sink(_old_sink);
        UserFolderTest::TearDown();
    }
    // Returns the ids in the table's own order, which the edit test relies on: it expects b before
    // a after a refresh, an order that sorting by key would not give.
    std::vector<std::string> tracked() const {
        std::vector<std::string> out;
        for (const auto& entry : runtime->nodes_by_id) out.push_back(entry.first);
        return out;
    }

    engine::SceneTree tree;
    std::shared_ptr<KubrelPrefabRegistry> registry;
    std::shared_ptr<KubrelMapDocument> document;
    // The qv:: prefix is needed because the fixture has the same name as the class under test and
    // hides it here.
    qv::KubrelMapRuntime* runtime = nullptr;
    std::vector<std::string> errors;

private:
    engine::Log::Sink _old_sink;
};

TEST_F(KubrelMapRuntime, MarkersAppearOnlyWhenIncluded) {
    document->add_instance("flag", {1.0f, 0.0f, 2.0f});
    document->add_instance("flag", {3.0f, 0.0f, 2.0f});
    runtime->setup(document, registry);
    EXPECT_EQ(runtime->child_count(), 0u);
    EXPECT_TRUE(runtime->nodes_by_id.empty());
    EXPECT_TRUE(runtime->production_asset_failures().empty());
    runtime->setup(document, registry, "human", true);
    // Ids are the prefab id plus a three-digit count, so the two flags become flag_001 and
    // flag_002.
    EXPECT_EQ(tracked(), (Texts{"flag_001", "flag_002"}));
    engine::Node3D* visual = runtime->visual_for("flag_002");
    ASSERT_NE(visual, nullptr);
    EXPECT_EQ(visual->name(), "Kubrel_flag_002");
    EXPECT_EQ(visual->position(), glm::vec3(3.0f, 0.0f, 2.0f));
    EXPECT_EQ(visual->meta_string("kubrel_instance_id"), "flag_002");
    EXPECT_EQ(visual->meta_string("kubrel_prefab_id"), "flag");
    EXPECT_TRUE(visual->meta_bool("kubrel_marker_only"));
    EXPECT_TRUE(errors.empty());
}

TEST_F(KubrelMapRuntime, TurnIsCounterClockwiseFromAboveAndScaleFollowsTheRecord) {
    const std::string turned = document->add_instance("garage", {2.0f, 0.0f, -1.0f}, 90.0, {1.0f, 2.0f, 1.0f},
                                                      {{"team", 3}});
    // Pushed straight into the records, because add_instance takes a full three-part scale and
    // could not produce this two-entry one.
    document->instances.push_back(OrderedJson::parse(R"({"id": "flat", "prefab_id": "flag", "scale": [2, 2]})"));
    // Properties set in code may hold text that is not UTF-8; the visual still gets them.
    document->instances.back()["properties"] = OrderedJson{{"note", "\xff"}};
    runtime->setup(document, registry, "human", true);
    engine::Node3D* visual = runtime->visual_for(turned);
    ASSERT_NE(visual, nullptr);
    EXPECT_TRUE(visual->meta_bool("kubrel_production_asset"));
    // Turning (1, 0, 0) by 90 degrees about +y gives (cos 90, 0, -sin 90) = (0, 0, -1); a
    // clockwise turn would give +1 in z.
    const glm::vec3 own_x = visual->global_transform().basis * glm::vec3(1.0f, 0.0f, 0.0f);
    // Scale (1, 2, 1): the x axis keeps its length, pointing along world -z.
    EXPECT_NEAR(own_x.x, 0.0f, 1e-5f);
    EXPECT_NEAR(own_x.y, 0.0f, 1e-5f);
    EXPECT_NEAR(own_x.z, -1.0f, 1e-5f);
    EXPECT_NEAR(visual->scale().y, 2.0f, 1e-5f);
    ASSERT_NE(visual->meta("kubrel_properties"), nullptr);
    EXPECT_EQ(std::get<Json>(*visual->meta("kubrel_properties"))["team"], 3.0);
    // A two-entry scale reads as nothing at all.
    engine::Node3D* flat = runtime->visual_for("flat");
    ASSERT_NE(flat, nullptr);
    // The scale [2, 2] becomes zero as a whole, neither (2, 2, 1) nor the unit scale.
    EXPECT_NEAR(glm::length(flat->scale()), 0.0f, 1e-4f);
    EXPECT_TRUE(std::get<Json>(*flat->meta("kubrel_properties")).contains("note"));
}

TEST_F(KubrelMapRuntime, RepeatedIdsKeepTwoVisualsWithUniqueNamesAndTrackTheLater) {
    const OrderedJson record = OrderedJson::parse(R"({"id": "a", "prefab_id": "flag", "position": [0, 0, 0]})");
    document->instances = {record, record};
    // Only the position differs, so x = 5 below shows that the second record's visual is the one
    // tracked.
    document->instances[1]["position"] = OrderedJson::array({5.0, 0.0, 0.0});
    runtime->setup(document, registry, "human", true);
    EXPECT_EQ(runtime->child_count(), 2u);
    EXPECT_EQ(tracked(), Texts{"a"});
    EXPECT_EQ(runtime->visual_for("a")->position().x, 5.0f);
    EXPECT_NE(runtime->child(0)->name(), runtime->child(1)->name());
}

TEST_F(KubrelMapRuntime, EditsRebuildOnlyTheirVisual) {
    const std::string a = document->add_instance("flag", {0.0f, 0.0f, 0.0f});
    const std::string b = document->add_instance("flag", {1.0f, 0.0f, 0.0f});
    runtime->setup(document, registry, "human", true);
    // A rebuilt node would have another handle, so taking it before the edit lets the later
    // comparison prove that b was left alone.
    const engine::NodeHandle b_before = runtime->visual_for(b)->handle();
    document->update_transform(a, {4.0f, 0.0f, 4.0f}, 45.0, glm::vec3(1.0f));
    engine::Node3D* fresh = runtime->refresh_instance(a);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->position(), glm::vec3(4.0f, 0.0f, 4.0f));
    // The refreshed visual goes last; the other one is untouched.
    EXPECT_EQ(tracked(), (Texts{b, a}));
    EXPECT_EQ(runtime->visual_for(b)->handle(), b_before);
    // Until the frame ends the old visual still stands beside the new one, under another name.
    EXPECT_EQ(runtime->child_count(), 3u);
    tree.end_frame();
    EXPECT_EQ(runtime->child_count(), 2u);
    // The suffix came from the name clash while the old visual was still a child, and it stays
    // after that one is gone.
    EXPECT_EQ(fresh->name(), "Kubrel_" + a + "#2");

    // A record gone from the document loses its visual.
    document->remove_instance(b);
    EXPECT_EQ(runtime->refresh_instance(b), nullptr);
    EXPECT_EQ(tracked(), Texts{a});
    // Removing an id that was not tracked changes nothing.
    runtime->remove_instance("never_there");
    EXPECT_EQ(tracked(), Texts{a});
}

TEST_F(KubrelMapRuntime, MissingModelsAreListedPerRecord) {
    qv::KubrelMapRuntime unconfigured;
    // With no setup call the list holds this single code instead of being empty, so an
    // unconfigured runtime cannot pass for one without failures.
    EXPECT_EQ(unconfigured.production_asset_failures(), Texts{"runtime_not_configured"});
    document->add_instance("hall", glm::vec3(0.0f));
    document->add_instance("hall", glm::vec3(1.0f));
    document->add_instance("ghost", glm::vec3(2.0f));
    document->add_instance("flag", glm::vec3(3.0f));
    document->add_instance("garage", glm::vec3(4.0f));
    runtime->setup(document, registry);
    // One entry per record, so hall appears twice. The ghost entry ends in a bare colon because an
    // unknown prefab has no path, and the flag is not listed since a marker needs no model.
    EXPECT_EQ(runtime->production_asset_failures(),
              (Texts{"missing_production_glb:hall:assets/nowhere/hall.glb",
                     "missing_production_glb:hall:assets/nowhere/hall.glb", "missing_production_glb:ghost:"}));
    // Only the garage has a model; each failing hall logs the registry's line and then its own.
    EXPECT_EQ(tracked(), Texts{"garage_001"});
    EXPECT_EQ(errors, (Texts{"Required production prefab GLB failed to load: hall (assets/nowhere/hall.glb)",
                             "Required production prefab failed to instantiate: hall",
                             "Required production prefab GLB failed to load: hall (assets/nowhere/hall.glb)",
                             "Required production prefab failed to instantiate: hall"}));
    // Without a document nothing is built.
    runtime->setup(nullptr, registry);
    // The garage built above is gone at once, with no end_frame, unlike a visual replaced by
    // refresh_instance.
    EXPECT_EQ(runtime->child_count(), 0u);
}

}  // namespace
}  // namespace qv
