// The editor scene headless: set-up, the camera and its limits, placing with
// the grid, picking, the key table, saving and loading, BACK.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "core/data_path.hpp"
#include "core/digest.hpp"
#include "engine/base/log.hpp"
#include "map_creator/map_creator.hpp"
#include "tests/map_creator/map_creator_fixture.hpp"

namespace qv {
namespace {

using engine::Key;
using map_creator_test::EditorDriver;

constexpr const char* PACKAGED_STATUS = "Loaded KVX Original Base 2026 \xE2\x80\x94 33 Kubrel components";

class MapCreator : public map_creator_test::UserFolderTest {
protected:
    void SetUp() override {
        UserFolderTest::SetUp();
        _old_sink = engine::Log::set_sink([this](engine::LogLevel, std::string_view line) { errors.emplace_back(line); });
        d.open();
        ASSERT_NE(d.editor, nullptr);
        e = d.editor;
    }
    void TearDown() override {
        engine::Log::set_sink(_old_sink);
        UserFolderTest::TearDown();
    }
    // Places one prefab at a ground point through place mode, leaving place mode off again.
    std::string place(const std::string& prefab, const glm::vec3& at) {
        e->pick_prefab(prefab);
        if (!e->place_mode) e->toggle_place_mode();
        d.point_at(at);
        d.click();
        e->toggle_place_mode();
        return e->selected_id;
    }
    glm::vec3 record_vec(const std::string& id, const char* key) const {
        return KubrelMapDocument::vector_from(e->document->instance_by_id(id)[key]);
    }

    // One fixed editing session: pointer, clicks, wheel and keys.
    static std::string scripted_session(EditorDriver& drv) {
        qv::MapCreator* ed = drv.editor;
        drv.click_at({640.0f, 360.0f}, engine::MouseButton::wheel_up);
        drv.press("PlaceModeButton");
        const glm::vec3 points[] = {{0.13f, 0.0f, 3.9f}, {-2.2f, 0.0f, 5.1f}, {2.6f, 0.0f, 6.4f}};
        for (const glm::vec3& p : points) {
            drv.point_at(p);
            drv.click();
        }
        drv.press("PrefabPicker");
        drv.press("Entry_lane_waypoint");
        drv.point_at({1.0f, 0.0f, 2.0f});
        drv.click();
        drv.key(Key::escape);
        drv.key(Key::e);
        drv.keys(Key::equal, 3);
        drv.key(Key::d, true);
        drv.key(Key::q);
        drv.point_at({-2.2f, 0.0f, 5.1f});
        drv.click();
        drv.key(Key::minus);
        drv.point_at({-4.4f, 0.0f, 1.3f});
        drv.key(Key::g);
        drv.key(Key::s, true);
        return read(qv::MapCreator::save_path()) + "\n" + ed->selection_text();
    }

    EditorDriver d;
    qv::MapCreator* e = nullptr;
    std::vector<std::string> errors;

private:
    engine::Log::Sink _old_sink;
};

TEST_F(MapCreator, StartsOnThePackagedMapWithItsWorldAndOverlay) {
    EXPECT_EQ(e->status_text(), PACKAGED_STATUS);
    EXPECT_EQ(e->selection_text(), "Selection: none");
    EXPECT_EQ(e->mode_text(), "PLACE MODE: OFF");
    EXPECT_EQ(e->document->instances.size(), 33u);
    // Every record of the packaged map has its production model or marker.
    EXPECT_EQ(e->runtime()->nodes_by_id.size(), 33u);
    EXPECT_TRUE(e->runtime()->production_asset_failures().empty());
    EXPECT_TRUE(errors.empty()) << errors.front();
    for (const char* name : {"CreatorGround", "CreatorCamera", "KubrelMapRuntime", "SelectionRing"}) {
        EXPECT_NE(e->get_child_by_name(name), nullptr) << name;
    }
    EXPECT_FALSE(e->selection_ring()->visible());
    EXPECT_TRUE(e->camera()->is_current());
    EXPECT_EQ(e->camera_position(), glm::vec3(0.0f, 21.0f, 18.0f));
    // Looking at (0, 0, -0.06): about 49.3 degrees down, toward -z.
    const glm::vec3 forward = e->camera()->global_transform().basis * glm::vec3(0.0f, 0.0f, -1.0f);
    const glm::vec3 want = glm::normalize(glm::vec3(0.0f, -21.0f, -18.06f));
    EXPECT_NEAR(glm::dot(forward, want), 1.0f, 1e-5f);
    // The picker lists every prefab in id order, the garage selected.
    const auto* picker = e->ui_root().root().find("PrefabPicker");
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(e->registry->ids().size(), e->ui_root().root().find("PrefabPickerPopup")->child_count());
}

TEST_F(MapCreator, SnapsToTheQuarterGrid) {
    struct Case {
        glm::vec3 in;
        bool snap;
        glm::vec3 want;
    };
    const std::vector<Case> cases = {
        {{0.13f, 0.0f, -0.12f}, true, {0.25f, 0.0f, 0.0f}},
        {{0.375f, 0.0f, 0.125f}, true, {0.5f, 0.0f, 0.25f}},
        {{-0.375f, 0.0f, -0.125f}, true, {-0.25f, 0.0f, 0.0f}},
        {{0.13f, 2.0f, -0.12f}, false, {0.13f, 0.0f, -0.12f}},
    };
    for (const Case& c : cases) {
        e->snap_enabled = c.snap;
        EXPECT_EQ(e->snapped(c.in), c.want) << c.in.x << " " << c.in.z;
    }
    // Through place mode and a click on the ground.
    e->snap_enabled = true;
    const std::string id = place("kvx_garage", {0.13f, 0.0f, -0.12f});
    EXPECT_EQ(record_vec(id, "position"), glm::vec3(0.25f, 0.0f, 0.0f));
    EXPECT_EQ(e->status_text(), "Placed " + id);
    // The snap box on the panel turns snapping off.
    d.press("SnapCheck");
    EXPECT_FALSE(e->snap_enabled);
}

TEST_F(MapCreator, PlaceModeButtonAndPickerDecideWhatIsPlaced) {
    d.press("PlaceModeButton");
    EXPECT_TRUE(e->place_mode);
    EXPECT_EQ(e->mode_text(), "PLACE MODE: ON \xE2\x80\x94 kvx_garage");
    // Opening the list and picking a rock: the button names the rock a click now places.
    d.press("PrefabPicker");
    d.press("Entry_rock_cluster_a");
    EXPECT_EQ(e->selected_prefab, "rock_cluster_a");
    EXPECT_EQ(e->mode_text(), "PLACE MODE: ON \xE2\x80\x94 rock_cluster_a");
    d.point_at({3.0f, 0.0f, 5.0f});
    d.click();
    EXPECT_EQ(e->selected_id, "rock_cluster_a_002");
    EXPECT_TRUE(e->place_mode);
    d.key(Key::escape);
    EXPECT_FALSE(e->place_mode);
    EXPECT_EQ(e->mode_text(), "PLACE MODE: OFF");
    EXPECT_EQ(e->selected_id, "rock_cluster_a_002");
}

TEST_F(MapCreator, PickingTakesTheNearestVisualStrictlyWithinTwo) {
    const std::string id = place("crate_prop", {4.0f, 0.0f, 6.0f});
    d.point_at({0.0f, 0.0f, 6.0f});
    const glm::vec3 visual = e->runtime()->visual_for(id)->position();
    // Exactly 2.0 away on the ground (the height does not count): not picked, and the selection clears.
    e->mouse_world = visual + glm::vec3(-2.0f, 5.0f, 0.0f);
    ASSERT_EQ(glm::length(glm::vec2(visual.x - e->mouse_world.x, visual.z - e->mouse_world.z)), 2.0f);
    d.click_at(d.pointer());
    EXPECT_EQ(e->selected_id, "");
    EXPECT_EQ(e->selection_text(), "Selection: none");
    e->mouse_world = visual + glm::vec3(-1.75f, 0.0f, 0.0f);
    d.click_at(d.pointer());
    EXPECT_EQ(e->selected_id, id);
    EXPECT_EQ(e->selection_text(), "Selection: crate_prop_002\ncrate_prop  pos=[4, 0, 6]  rot=0\xC2\xB0");
    d.frame();
    EXPECT_TRUE(e->selection_ring()->visible());
    EXPECT_EQ(e->selection_ring()->position(), glm::vec3(4.0f, 0.04f, 6.0f));
}

TEST_F(MapCreator, ClicksOnTheOverlayDoNotReachTheGround) {
    const std::string id = place("crate_prop", {4.0f, 0.0f, 6.0f});
    ASSERT_EQ(e->selected_id, id);
    const Control* panel = e->ui_root().root().find("LibraryPanel");
    d.click_at({panel->rect().x + 20.0f, panel->rect().bottom() - 10.0f});
    EXPECT_EQ(e->selected_id, id);
}

TEST_F(MapCreator, KeysEditTheSelection) {
    const std::string id = place("crate_prop", {2.0f, 0.0f, 3.0f});
    const std::int64_t revision = e->document->revision;
    d.key(Key::q);
    d.key(Key::q);
    EXPECT_EQ(e->document->instance_by_id(id)["rotation_y_deg"], OrderedJson(-30.0));
    EXPECT_EQ(e->selection_text(), "Selection: crate_prop_002\ncrate_prop  pos=[2, 0, 3]  rot=-30\xC2\xB0");
    d.keys(Key::e, 27);
    EXPECT_EQ(e->document->instance_by_id(id)["rotation_y_deg"], OrderedJson(375.0));
    // A held key repeats without acting.
    d.send(engine::InputEvent::make_key(Key::e, true, true));
    EXPECT_EQ(e->document->instance_by_id(id)["rotation_y_deg"], OrderedJson(375.0));
    EXPECT_EQ(e->document->revision, revision + 29);

    // Scale up to the limit of 10, then down by one step.
    d.keys(Key::equal, 25);
    EXPECT_EQ(record_vec(id, "scale"), glm::vec3(10.0f));
    d.key(Key::minus);
    EXPECT_NEAR(record_vec(id, "scale").x, 10.0 / 1.1, 1e-5);
    d.keys(Key::keypad_minus, 60);
    EXPECT_NEAR(record_vec(id, "scale").y, 0.1, 1e-6);
    d.key(Key::keypad_plus);
    EXPECT_NEAR(record_vec(id, "scale").z, 0.11, 1e-6);

    // G moves to the snapped pointer; the visual follows.
    d.point_at({-3.1f, 0.0f, 1.9f});
    d.key(Key::g);
    EXPECT_EQ(record_vec(id, "position"), glm::vec3(-3.0f, 0.0f, 2.0f));
    EXPECT_EQ(e->runtime()->visual_for(id)->position(), glm::vec3(-3.0f, 0.0f, 2.0f));

    // D without Ctrl does nothing; Ctrl+D clones, one unit off, unsnapped, the status unchanged.
    const std::string status = e->status_text();
    const std::size_t count = e->document->instances.size();
    d.key(Key::d);
    EXPECT_EQ(e->document->instances.size(), count);
    d.key(Key::d, true);
    ASSERT_EQ(e->document->instances.size(), count + 1);
    EXPECT_EQ(e->selected_id, "crate_prop_003");
    EXPECT_EQ(record_vec("crate_prop_003", "position"), glm::vec3(-2.0f, 0.0f, 3.0f));
    EXPECT_NE(e->runtime()->visual_for("crate_prop_003"), nullptr);
    EXPECT_EQ(e->status_text(), status);

    // Delete removes the clone, visual and record, clears the selection and
    // says so (a "Saved ..." before it would no longer be true).
    d.key(Key::delete_key);
    EXPECT_EQ(e->status_text(), "Deleted crate_prop_003");
    EXPECT_EQ(e->selected_id, "");
    EXPECT_EQ(e->document->instances.size(), count);
    EXPECT_EQ(e->runtime()->visual_for("crate_prop_003"), nullptr);
    // Without a selection the edits do nothing.
    const std::int64_t settled = e->document->revision;
    for (Key k : {Key::q, Key::e, Key::g, Key::equal, Key::minus, Key::delete_key, Key::f}) d.key(k);
    d.key(Key::d, true);
    EXPECT_EQ(e->document->revision, settled);
}

TEST_F(MapCreator, RecordWithoutAVisualStaysSelectedAndEditable) {
    const std::string id = place("ghost_prefab", {1.0f, 0.0f, 1.0f});
    EXPECT_EQ(id, "ghost_prefab_001");
    EXPECT_EQ(e->runtime()->visual_for(id), nullptr);
    d.frame();
    EXPECT_FALSE(e->selection_ring()->visible());
    d.key(Key::e);
    EXPECT_EQ(e->document->instance_by_id(id)["rotation_y_deg"], OrderedJson(15.0));
    d.key(Key::d, true);
    EXPECT_EQ(e->selected_id, "ghost_prefab_002");
    // The registry does not know it: saving is refused with every code.
    d.key(Key::s, true);
    EXPECT_EQ(e->status_text(), "Cannot save: unknown_prefab:ghost_prefab_001:ghost_prefab, "
                                "unknown_prefab:ghost_prefab_002:ghost_prefab");
    EXPECT_FALSE(std::filesystem::exists(qv::MapCreator::save_path()));
}

TEST_F(MapCreator, CameraZoomDragPanAndFocus) {
    // Down to the highest view: each further notch keeps the height and moves 1.2 toward +z.
    for (int i = 0; i < 10; ++i) d.click_at({640.0f, 360.0f}, engine::MouseButton::wheel_down);
    ASSERT_EQ(e->camera_position().y, 34.0f);
    const float z = e->camera_position().z;
    d.click_at({640.0f, 360.0f}, engine::MouseButton::wheel_down);
    EXPECT_EQ(e->camera_position().y, 34.0f);
    EXPECT_NEAR(e->camera_position().z - z, 1.2f, 1e-4f);
    for (int i = 0; i < 30; ++i) d.click_at({640.0f, 360.0f}, engine::MouseButton::wheel_up);
    EXPECT_EQ(e->camera_position().y, 7.0f);

    // A right-button drag moves the camera against the pointer, unclamped.
    d.send(engine::InputEvent::make_mouse_button(engine::MouseButton::right, true, {640.0f, 360.0f}));
    const glm::vec3 before = e->camera_position();
    d.send(engine::InputEvent::make_mouse_motion({1640.0f, 360.0f}, {-4000.0f, 0.0f}));
    EXPECT_NEAR(e->camera_position().x - before.x, 4000.0f * 7.0f * 0.0015f, 1e-3f);
    d.send(engine::InputEvent::make_mouse_button(engine::MouseButton::right, false, {640.0f, 360.0f}));
    ASSERT_GT(e->camera_position().x, 0.55f * 24.0f);
    // The next pan brings it back within the limits at once.
    d.send(engine::InputEvent::make_key(Key::s, true));
    d.frame(0.5);
    d.send(engine::InputEvent::make_key(Key::s, false));
    EXPECT_FLOAT_EQ(e->camera_position().x, 0.55f * e->document->map_size.x);
    EXPECT_NEAR(e->camera_position().z - before.z, 0.5f * 5.0f, 1e-4f);
    // Ctrl held: D does not pan.
    const glm::vec3 held = e->camera_position();
    d.send(engine::InputEvent::make_key(Key::ctrl, true));
    d.send(engine::InputEvent::make_key(Key::d, true));
    d.frame(0.5);
    EXPECT_EQ(e->camera_position(), held);

    // F frames the selection from the current height.
    const std::string id = e->document->instances[1]["id"].get<std::string>();
    e->selected_id = id;
    d.key(Key::f);
    const glm::vec3 v = e->runtime()->visual_for(id)->position();
    EXPECT_EQ(e->camera_position(), glm::vec3(v.x, 7.0f, v.z + 0.86f * 7.0f));
}

TEST_F(MapCreator, SavesToTheUserFolderAndLoadsItBack) {
    place("crate_prop", {1.0f, 0.0f, 1.0f});
    const std::int64_t revision = e->document->revision;
    d.key(Key::s, true);
    const std::string path = qv::MapCreator::save_path();
    EXPECT_EQ(path, (folder / "maps" / "kvx_original_base_2026.json").string());
    EXPECT_EQ(e->status_text(), "Saved " + path);
    EXPECT_EQ(e->document->revision, revision);
    const auto saved = KubrelMapDocument::load_json(path);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->instances.size(), 34u);
    EXPECT_EQ(saved->revision, revision);

    // A fresh editor opens on the packaged map; LOAD brings the saved one.
    EditorDriver again;
    again.open();
    ASSERT_NE(again.editor, nullptr);
    EXPECT_EQ(again.editor->status_text(), PACKAGED_STATUS);
    again.press("LOADButton");
    EXPECT_EQ(again.editor->status_text(), "Loaded KVX Original Base 2026 \xE2\x80\x94 34 Kubrel components");
    EXPECT_EQ(again.editor->document->revision, revision);

    // A saved file that cannot be read: LOAD falls back to the packaged map,
    // and the damaged file is kept aside instead of being overwritten later.
    std::filesystem::resize_file(path, 10);
    const std::string damaged = read(path);
    again.press("LOADButton");
    EXPECT_EQ(again.editor->status_text(), PACKAGED_STATUS);
    EXPECT_FALSE(std::filesystem::exists(path));
    std::vector<std::filesystem::path> aside;
    for (const auto& entry : std::filesystem::directory_iterator(folder / "maps")) aside.push_back(entry.path());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_NE(aside[0].filename().string().find("kvx_original_base_2026.json.corrupt-"), std::string::npos);
    EXPECT_EQ(read(aside[0].string()), damaged);
    // The same on a save over a file of another version.
    write("maps/kvx_original_base_2026.json", R"({"schema": "zurezaziz_kubrel_map", "schema_version": 2})");
    again.press("SAVEButton");
    EXPECT_EQ(again.editor->status_text(), "Saved " + path);
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder / "maps")) files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 3u);
}

TEST_F(MapCreator, FailedSaveShowsItsCodeAndKeepsTheOldFile) {
    d.press("SAVEButton");
    const std::string path = qv::MapCreator::save_path();
    const std::string before = read(path);
    place("crate_prop", {1.0f, 0.0f, 1.0f});
    std::filesystem::create_directories(path + ".tmp");
    d.press("SAVEButton");
    EXPECT_EQ(e->status_text(), "Save failed: " + std::to_string(EISDIR));
    EXPECT_EQ(read(path), before);
    std::filesystem::remove(path + ".tmp");
    d.press("SAVEButton");
    EXPECT_EQ(e->status_text(), "Saved " + path);
}

TEST_F(MapCreator, InvalidMapIsNotSaved) {
    e->document->display_name = " ";
    e->document->instances[0]["position"] = OrderedJson::array({1.0, 2.0});
    d.press("SAVEButton");
    const std::string first = e->document->instances[0]["id"].get<std::string>();
    EXPECT_EQ(e->status_text(), "Cannot save: display_name_required, instance_position_invalid:" + first);
    EXPECT_FALSE(std::filesystem::exists(qv::MapCreator::save_path()));
}

TEST_F(MapCreator, ScriptedSessionSavesTheSameMapEveryTime) {
    const std::string first = scripted_session(d);
    std::filesystem::remove(qv::MapCreator::save_path());
    EditorDriver again;
    again.open();
    const std::string second = scripted_session(again);
    EXPECT_EQ(first, second);
    // The saved map of this session; a change to it must be deliberate (ids,
    // grid, turns, scales, key order, the digits of the reals and the packaged
    // default map all feed it).
    EXPECT_EQ(Digest::sha256_hex(first), "434208fdde2c4b753d6605c7b604017568c6be1a331ff90ed812361e27f7bfad");
}

TEST_F(MapCreator, BackSwitchesToTheMainMenu) {
    place("crate_prop", {1.0f, 0.0f, 1.0f});
    d.press("BACKButton");
    d.frame();
    EXPECT_EQ(d.menu_opened, 1);
    EXPECT_EQ(d.tree.current_scene_name(), "main_menu");
    EXPECT_EQ(d.editor, nullptr);
    // Unsaved edits are dropped without a file.
    EXPECT_FALSE(std::filesystem::exists(qv::MapCreator::save_path()));
}

}  // namespace
}  // namespace qv
