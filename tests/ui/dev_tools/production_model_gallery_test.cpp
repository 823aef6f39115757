// The model gallery on the packaged bodies and gear through the match's own
// gear runtime: start-up, tiers and presets, clips, the orbit camera, and
// the way back to the menu.
#include "ui/dev_tools/production_model_gallery.hpp"

#include <unistd.h>

#include <cmath>

#include <gtest/gtest.h>

#include "engine/anim/animation_clip.hpp"
#include "engine/anim/animation_player.hpp"
#include "presentation/gear/kvx_gear_replacement_contract_candidate.hpp"
#include "tests/ui/dev_tools/package_root_fixture.hpp"
#include "tests/ui/kit/ui_fixtures.hpp"
#include "ui/kit/button.hpp"
#include "ui/kit/label.hpp"

namespace qv {
namespace {

// Degrees to radians, the unit of the gallery's pitch and yaw: 55 degrees is about 0.96.
constexpr float DEG = 3.14159265358979323846f / 180.0f;

// Opens the gallery as a scene in a real scene tree, with recorded sounds and a scratch user
// folder. The tree creates the gallery, so the pointer here is only for looking at it while that
// scene is current.
struct GalleryFixture {
    engine::SceneTree tree;
    test::RecordingSounds sounds;
    test::PackageRootFixture user{"gallery_user"};
    ProductionModelGallery* gallery = nullptr;

    GalleryFixture() {
        // A bare node is enough as the menu: the Back button only needs a scene of that name to
        // change to.
        tree.register_scene("main_menu", [](engine::SceneTree& t) { return t.create<engine::Node3D>("main_menu"); });
        tree.register_scene(std::string(ProductionModelGallery::SCENE_NAME), [this](engine::SceneTree& t) {
            ProductionModelGallery::Services s;
            s.sfx = &sounds;
            s.user_dir = user.root.string();  // never the packaged fits file
            gallery = t.create<ProductionModelGallery>(s);
            return gallery;
        });
        tree.change_scene(ProductionModelGallery::SCENE_NAME);
        // The scene has been through one frame before a test looks at it.
        tree.process_frame(0.016);
        tree.end_frame();
    }
    // Follows the order of SLOT_CONFIG, so the expected lists below depend on that order; armor is
    // the fourth entry.
    std::vector<std::string> tier_texts() const {
        std::vector<std::string> out;
        for (const auto& slot : ProductionModelGallery::SLOT_CONFIG) out.push_back(gallery->tier_label_text(std::string(slot.key)));
        return out;
    }
    // Asks the gear contract what is mounted on the body, which makes it independent of the tier
    // labels. Its slot names differ from the gallery's: "helmet" here is "helm" there.
    size_t pieces(const std::string& slot) const {
        return KvxGearReplacementContractCandidate().active_slot_items(gallery->body(), slot).size();
    }
    // Gives null if there is no control of that name or it is not a button. Callers press the
    // result directly, so a renamed button crashes the test instead of failing a check.
    Button* button(std::string_view name) { return dynamic_cast<Button*>(gallery->ui_root().root().find(name)); }
};

TEST(ProductionModelGallery, StartsOnTheDwarfInItsRestPoseWithTheBaseLoadout) {
    GalleryFixture f;
    ProductionModelGallery& g = *f.gallery;
    ASSERT_NE(g.body(), nullptr);
    EXPECT_EQ(g.faction_index(), 1);
    EXPECT_EQ(dynamic_cast<Label*>(g.ui_root().root().find("ModelSelectValue"))->text, "DWARF");
    // Selecting the first model while the gallery opens must not play a click.
    EXPECT_TRUE(f.sounds.calls.empty());
    EXPECT_EQ(g.animation_index(), 0);
    EXPECT_FALSE(g.animation_player()->is_playing());
    // The bodies' rest pose stands arms down: the list names it as it looks.
    EXPECT_EQ(dynamic_cast<Label*>(g.ui_root().root().find("AnimationSelectValue"))->text, "REST POSE");
    // Fits go to the per-user folder unless the run may write the packaged file.
    const std::string hint = dynamic_cast<Label*>(g.ui_root().root().find("GalleryHint"))->text;
    EXPECT_NE(hint.find("EQUIPMENT FIT AUTO-SAVES TO YOUR USER FOLDER"), std::string::npos) << hint;
    EXPECT_EQ(f.tier_texts(), (std::vector<std::string>{"BASE", "BASE", "NONE", "NONE", "NONE"}));
    EXPECT_TRUE(g.last_gear_result().value("ok", false)) << g.last_gear_result().dump();
    EXPECT_EQ(g.body()->name(), "Latest_dwarf");
    EXPECT_EQ(f.pieces("weapon"), 1u);
    EXPECT_EQ(f.pieces("helmet"), 0u);
    // rfind with position 0 can match only at the very start, so it tests a prefix. The socket
    // figures that follow are left open.
    EXPECT_EQ(g.status_text().rfind("DWARF\nLatest body: assets/factions/dwarf/units/recruit/unit_body.glb\nExact sockets: ", 0),
              0u)
        << g.status_text();
    EXPECT_EQ(g.preview_tree().root()->find_child("GalleryWorld", false)->name(), "GalleryWorld");
}

TEST(ProductionModelGallery, HelmDownToNoneAndMaxGear) {
    GalleryFixture f;
    ProductionModelGallery& g = *f.gallery;
    f.button("HelmTierUp")->press();
    EXPECT_EQ(g.tier_label_text("helm"), "T1");
    EXPECT_EQ(f.pieces("helmet"), 1u);
    f.button("HelmTierDown")->press();
    EXPECT_EQ(g.tier_label_text("helm"), "NONE");
    EXPECT_EQ(f.pieces("helmet"), 0u);
    const int before = g.gear_applications();
    f.button("HelmTierDown")->press();  // stays NONE, re-equips
    EXPECT_EQ(g.tier_label_text("helm"), "NONE");
    EXPECT_EQ(g.gear_applications(), before + 1);

    f.button("MaxGearButton")->press();
    // The last slot ends at T5 while the other four go up to T10.
    EXPECT_EQ(f.tier_texts(), (std::vector<std::string>{"T10", "T10", "T10", "T10", "T5"}));
    // The three presses on the tier buttons added no sound; the single click belongs to the
    // preset.
    EXPECT_EQ(f.sounds.calls, std::vector<std::string>{"click"});

    // On the devil the armour stays where it is: T2 and above are not released.
    g.select_model(4);
    // Gives the armour a known released tier first, so that the preset leaving it at T1 can be
    // told from raising it to T10.
    g._set_tier("armor", 1);
    g._apply_preset(true);
    EXPECT_EQ(f.tier_texts(), (std::vector<std::string>{"T10", "T10", "T10", "T1", "T5"}));
    EXPECT_TRUE(g.last_gear_result().value("ok", false)) << g.last_gear_result().dump();
}

TEST(ProductionModelGallery, AnUnreleasedTierCarriedToTheDevilReadsRebuild) {
    GalleryFixture f;
    ProductionModelGallery& g = *f.gallery;
    // Armour T5 is released for model 3, so it can be mounted there and then carried over by
    // switching models.
    g.select_model(3);
    g._set_tier("armor", 5);
    EXPECT_EQ(g.tier_label_text("armor"), "T5");
    EXPECT_EQ(f.pieces("armor"), 1u);
    g.select_model(4);
    // Switching keeps the chosen number. Only the label and the mounted pieces show that the tier
    // is not available on this body.
    EXPECT_EQ(g.tier("armor"), 5);
    EXPECT_EQ(g.tier_label_text("armor"), "REBUILD");
    EXPECT_EQ(f.pieces("armor"), 0u);
    // "+" on an unreleased tier does nothing.
    g._set_tier("armor", 6);
    EXPECT_EQ(g.tier("armor"), 5);
}

TEST(ProductionModelGallery, ClipsMapToArmedAndOnlyLocomotionLoops) {
    GalleryFixture f;
    ProductionModelGallery& g = *f.gallery;
    // The idle clip is checked on every body, since each one has to supply the armed version.
    for (int model = 0; model < 5; ++model) {
        SCOPED_TRACE(model);
        g.select_model(model);
        g.select_animation(1);  // IDLE (AUTO GEAR)
        EXPECT_EQ(g.animation_player()->current_clip(), "Idle_Armed");
        EXPECT_EQ(g.animation_player()->loop_mode("Idle_Armed"), engine::LoopMode::linear);
    }
    g.select_animation(7);  // ATTACK
    EXPECT_EQ(g.animation_player()->current_clip(), "1H_Melee_Attack_Chop");
    // A one-shot clip must not repeat, unlike the idle clip above.
    EXPECT_EQ(g.animation_player()->loop_mode("1H_Melee_Attack_Chop"), engine::LoopMode::none);
    for (const auto& [index, name] : {std::pair{11, "Cheer"}, std::pair{12, "Interact"}}) {
        g.select_animation(index);
        EXPECT_EQ(g.animation_player()->current_clip(), name);
        EXPECT_EQ(g.animation_player()->loop_mode(name), engine::LoopMode::none);
    }
    // Taking the clip away is the way to reach the message for a missing animation. If the removal
    // failed, the check below would test nothing, so the test stops there.
    ASSERT_TRUE(g.animation_player()->remove_clip("Cheer"));
    g.select_animation(11);
    EXPECT_EQ(g.status_text(), "Missing animation: Cheer");
}

TEST(ProductionModelGallery, PrefixedClipNamesResolve) {
    // A clip may carry a prefix that ends in "|" or "/". The plain "Block" is removed first, so
    // only the prefixed name is left to be found.
    for (const char* name : {"Armature|Block", "Library/Block"}) {
        SCOPED_TRACE(name);
        GalleryFixture f;
        engine::AnimationPlayer* player = f.gallery->animation_player();
        ASSERT_TRUE(player->remove_clip("Block"));
        ASSERT_TRUE(player->add_clip(std::make_shared<engine::AnimationClip>(name, 1.0f)));
        f.gallery->select_animation(8);  // BLOCK
        EXPECT_EQ(player->current_clip(), name);
        // The loop mode has to be set on the name that was found, not on the short one that was
        // asked for.
        EXPECT_EQ(player->loop_mode(name), engine::LoopMode::none);
    }
}

TEST(ProductionModelGallery, AWeaponTierChangeReplaysTheClipAHelmChangeDoesNot) {
    GalleryFixture f;
    ProductionModelGallery& g = *f.gallery;
    g.select_animation(4);
    // Read after the selection, because selecting a clip plays it and would otherwise be counted.
    const int plays = g.animation_plays();
    g._set_tier("weapon", 3);
    EXPECT_EQ(g.animation_plays(), plays + 1);
    g._set_tier("helm", 3);
    EXPECT_EQ(g.animation_plays(), plays + 1);
}

TEST(ProductionModelGallery, OrbitZoomAndPitchStopAtTheirLimits) {
    GalleryFixture f;
    ProductionModelGallery& g = *f.gallery;
    using engine::InputEvent;
    using engine::MouseButton;
    // More notches than the range needs, so the distance ends at its limit: 2.6 inwards and 7.0
    // outwards in the next loop.
    for (int i = 0; i < 20; ++i) g.preview_input(InputEvent::make_mouse_button(MouseButton::wheel_up, true, {600, 300}));
    EXPECT_FLOAT_EQ(g.distance(), 2.6f);
    for (int i = 0; i < 40; ++i) g.preview_input(InputEvent::make_mouse_button(MouseButton::wheel_down, true, {600, 300}));
    EXPECT_FLOAT_EQ(g.distance(), 7.0f);
    // The left button goes down before the motion, which makes it a drag. Moving 2000 pixels down
    // runs far past the upper pitch limit of 55 degrees.
    g.preview_input(InputEvent::make_mouse_button(MouseButton::left, true, {600, 300}));
    g.preview_input(InputEvent::make_mouse_motion({700, 2300}, {100, 2000}));
    EXPECT_NEAR(g.pitch(), 55.0f * DEG, 1e-5f);
    // Yaw has no limit in the way here: from 32 degrees, about 0.559 radians, 100 pixels to the
    // right take off 0.8 and leave about -0.242.
    EXPECT_NEAR(g.yaw(), 32.0f * DEG - 100 * 0.008f, 1e-5f);
    // A touch drag moves the same camera; 5000 pixels upwards end at the lower pitch limit.
    g.preview_input(InputEvent::make_drag(0, {0, 0}, {0, -5000}));
    EXPECT_NEAR(g.pitch(), -8.0f * DEG, 1e-5f);
    g._reset_camera();
    EXPECT_NEAR(g.pitch(), 16.0f * DEG, 1e-6f);
    EXPECT_FLOAT_EQ(g.distance(), 4.2f);
}

TEST(ProductionModelGallery, BackReturnsToTheMenu) {
    GalleryFixture f;
    f.button("GalleryBack")->press();
    // The scene name is checked once the frame has ended, as the fixture also does after its own
    // scene change.
    f.tree.end_frame();
    EXPECT_EQ(f.tree.current_scene_name(), "main_menu");
    EXPECT_EQ(f.sounds.calls, std::vector<std::string>{"click"});
}

TEST(ProductionModelGallery, AFitEditMovesTheMountedPieceAndSavesToTheUserFile) {
    GalleryFixture f;
    ProductionModelGallery& g = *f.gallery;
    const std::string target = dynamic_cast<Label*>(g.ui_root().root().find("FitTargetLabel"))->text;
    EXPECT_EQ(target, "EDITING ONLY: DWARF / WEAPON / BASE  \xE2\x86\x92  weapon_t0");
    // Read before the press, so the test compares against the packaged fit's own value and keeps
    // working when that value changes.
    const double x = g.fit_editor().field("position", 0).value;
    f.button("PositionXUp")->press();
    const Json& stored = g.fit_editor().overrides()["dwarf"]["weapon_t0"]["position"];
    EXPECT_NEAR(stored[0].get<double>(), x + 0.005, 1e-9);
    // The file lies directly in the user folder given to the gallery's services.
    EXPECT_EQ(g.status_text(), "SAVED DWARF WEAPON FIT\n" + (f.user.root / "production_equipment_fits.json").string());
    const glm::vec3 origin = g._slot_mount_transform("weapon").origin;
    // The mount uses single precision while the file holds doubles, hence a wider tolerance than
    // for the stored number.
    EXPECT_NEAR(origin.x, stored[0].get<double>(), 1e-6);
    EXPECT_TRUE(g.last_gear_result().value("ok", false));
}

}  // namespace
}  // namespace qv
