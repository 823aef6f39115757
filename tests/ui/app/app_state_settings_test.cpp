// The device settings: every setter keeps its value in "settings.cfg" at
// once, presets and volume reach the renderer and the audio bus, and damaged
// or partial files load safely.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/dict.hpp"
#include "tests/ui/app/app_state_fixture.hpp"
#include "ui/app/settings_file.hpp"

namespace qv {
namespace {

using test::AppStateTest;

// Runs settings through full circles: a setter or a prepared file changes the application object,
// and the test then looks at the object, at what the audio and render fakes recorded, and at the
// file on disk. The file is read and parsed afresh for every stored() check, so such a check
// proves that the value was already written and not just held in memory. The folder, clock and
// fakes belong to the fixture and outlive a single application object, which lets a test start a
// second one on the same file to imitate a restart.
class AppStateSettings : public AppStateTest {
protected:
    // An unparsable file gives a marker text and a missing key gives null, so the two cases differ
    // in the failure output. The value is returned as a copy because the parsed file ends with
    // this call.
    Json stored(const std::string& section, const std::string& key) const {
        const auto parsed = SettingsFile::parse(read("settings.cfg"));
        if (!parsed) return Json("<unparsable>");
        const Json* value = parsed->find(section, key);
        return value ? *value : Json();
    }
};

TEST_F(AppStateSettings, VolumeIsClampedAppliedAndSaved) {
    auto app = started();
    struct Case {
        int given;
        int kept;
        bool muted;
    };
    // The rows lie above the range (150 is kept as 100), below it (-3 becomes 0 and mutes), inside
    // it, and at 1, the lowest volume that still sounds. The row with 1 must stay last, since the
    // gain check after the loop reads what it leaves behind.
    for (const Case c : {Case{150, 100, false}, Case{-3, 0, true}, Case{80, 80, false}, Case{1, 1, false}}) {
        SCOPED_TRACE(c.given);
        app->set_master_volume(c.given);
        EXPECT_EQ(app->master_volume, c.kept);
        EXPECT_EQ(stored("audio", "master"), c.kept);
        EXPECT_EQ(audio.muted, c.muted);
    }
    // The gain is 20 * log10(volume / 100), so a volume of 1 gives 20 * -2 = -40 dB.
    EXPECT_NEAR(audio.volume_db, -40.0, 1e-9);
    // Muting leaves the gain as it was.
    const int changes = audio.gain_changes;
    app->set_master_volume(0);
    EXPECT_EQ(audio.gain_changes, changes);
    // An out-of-range number can also come from the file itself, so loading has to clamp it as the
    // setter does.
    write("settings.cfg", "[audio]\n\nmaster=150\n");
    EXPECT_EQ(started()->master_volume, 100);
}

TEST_F(AppStateSettings, EachPresetReachesTheRendererWithItsFourValues) {
    auto app = started();
    struct Case {
        const char* id;
        int msaa;
        int anisotropic_level;
        int shadow;
    };
    // The step from 0 to 3 goes unchanged to both msaa values and the anisotropic level, while the
    // shadow size doubles with each step: 512 at 0, 512 * 2^3 = 4096 at 3.
    for (const Case c : {Case{"low", 0, 0, 512}, Case{"medium", 1, 1, 1024}, Case{"high", 2, 2, 2048},
                         Case{"max", 3, 3, 4096}}) {
        SCOPED_TRACE(c.id);
        ASSERT_TRUE(app->set_graphics_quality(c.id));
        EXPECT_EQ(render.defaults, Json({{"msaa_2d", c.msaa}, {"msaa_3d", c.msaa},
                                         {"anisotropic", c.anisotropic_level}, {"shadow", c.shadow}}));
        EXPECT_EQ(render.view, Json({{"msaa_2d", c.msaa}, {"msaa_3d", c.msaa}, {"anisotropic", c.anisotropic_level}}));
        EXPECT_EQ(render.shadow_size, c.shadow);
        EXPECT_FALSE(render.shadow_16_bits);
        // The id comes last, so that what the target picks from it holds.
        EXPECT_EQ(render.preset, c.id);
        EXPECT_EQ(render.last_call, "preset");
        EXPECT_EQ(stored("graphics", "quality"), c.id);
        EXPECT_EQ(stored("graphics", "quality_preset"), c.id);
        EXPECT_EQ(app->get_graphics_quality(), c.id);
    }
    const Json before = render.defaults;
    // The loop ended on max, which is also the fallback for unknown ids. Moving to high first
    // makes a refused "ultra" distinguishable from one that was quietly turned into max.
    app->set_graphics_quality("high");
    EXPECT_FALSE(app->set_graphics_quality("ultra"));
    EXPECT_EQ(app->get_graphics_quality(), "high");
    EXPECT_EQ(stored("graphics", "quality"), "high");
    // Unlike the setter, the label and description lookups accept an unknown id and answer for the
    // highest preset; without an argument the label is that of the current preset.
    EXPECT_EQ(app->graphics_quality_label("ultra"), "MAX");
    EXPECT_EQ(app->graphics_quality_label(), "HIGH");
    EXPECT_EQ(app->graphics_quality_description("nope"),
              "Highest supported preset for this renderer and device.");
    EXPECT_EQ(AppState::graphics_quality_preset_ids(), (std::vector<std::string>{"low", "medium", "high", "max"}));
    EXPECT_EQ(AppState::normalize_graphics_quality("  HIGH "), "high");
    (void)before;
}

TEST_F(AppStateSettings, PresetKeysDecideWhetherTheFileIsRewritten) {
    struct Case {
        const char* file;
        const char* preset;
        bool rewritten;
    };
    // With "quality" absent, the preset comes from "quality_preset"; an unknown id falls back to
    // max. Both cases cause a rewrite. " HIGH " is a known id once trimmed and lower-cased, so
    // that file stays byte for byte as it was, even though its other keys are missing.
    for (const Case c : {Case{"[graphics]\n\nquality_preset=\"low\"\n", "low", true},
                         Case{"[graphics]\n\nquality=\"ultra\"\n", "max", true},
                         Case{"[graphics]\n\nquality=\" HIGH \"\n", "high", false}}) {
        SCOPED_TRACE(c.file);
        write("settings.cfg", c.file);
        auto app = started();
        EXPECT_EQ(app->graphics_quality, c.preset);
        if (c.rewritten) {
            EXPECT_EQ(stored("graphics", "quality"), c.preset);
            EXPECT_EQ(stored("graphics", "quality_preset"), c.preset);
            // The mode was not in the given file, so finding it here shows that a rewrite stores
            // the other settings with their defaults too.
            EXPECT_EQ(stored("interface", "mode"), "production");
        } else {
            EXPECT_EQ(read("settings.cfg"), c.file);
        }
    }
}

// Without a graphics card MAX runs at about a frame a second: a first start
// there takes LOW and says so; a quality already in the file is kept, and
// a machine with a graphics card keeps the default.
TEST_F(AppStateSettings, ASoftwareRendererStartsAtLowUntilAQualityIsChosen) {
    struct Case {
        const char* file;  // nullptr: no settings file yet
        bool software;
        const char* preset;
        bool lowered;
    };
    // Lowering needs both a software renderer and no quality in the file. The third row shows that
    // a file alone is not enough: it holds just a volume, so low is still taken.
    for (const Case c : {Case{nullptr, true, "low", true}, Case{nullptr, false, "max", false},
                         Case{"[audio]\n\nmaster=80\n", true, "low", true},
                         Case{"[graphics]\n\nquality=\"max\"\n", true, "max", false},
                         Case{"[graphics]\n\nquality=\"medium\"\n", false, "medium", false}}) {
        SCOPED_TRACE(c.file != nullptr ? c.file : "no file");
        // Each start saves a quality, so a file left by the row before would count as a choice
        // already made.
        std::filesystem::remove(dir / "settings.cfg");
        if (c.file != nullptr) write("settings.cfg", c.file);
        AppState::Options o = options();
        o.software_renderer = c.software;
        auto app = std::make_unique<AppState>(o);
        app->start();
        EXPECT_EQ(app->get_graphics_quality(), c.preset);
        EXPECT_EQ(app->graphics_quality_lowered_for_software(), c.lowered);
        EXPECT_EQ(render.preset, c.preset);
        EXPECT_EQ(stored("graphics", "quality"), c.preset);
        // The next start finds the quality chosen and says nothing.
        auto again = std::make_unique<AppState>(o);
        again->start();
        EXPECT_EQ(again->get_graphics_quality(), c.preset);
        EXPECT_FALSE(again->graphics_quality_lowered_for_software());
    }
}

TEST_F(AppStateSettings, StoredValuesAreNormalisedOnLoad) {
    // The unknown control mode, faction and hero each fall back to their default, while "
    // Developer " is only trimmed and lower-cased, because it names a known mode.
    write("settings.cfg",
          "[gameplay]\n\narmy_control_mode=\"turbo\"\npreferred_faction_id=\"goblin\"\npreferred_hero_id=\"legacy_hero\"\n"
          "\n[graphics]\n\nquality=\"max\"\n\n[interface]\n\nmode=\" Developer \"\n");
    auto app = started();
    EXPECT_EQ(app->army_control_mode(), "full_auto");
    EXPECT_EQ(app->preferred_faction_id, "human");
    EXPECT_EQ(app->preferred_hero_id, "aegis_marshal");
    EXPECT_EQ(app->ui_mode, "developer");
}

TEST_F(AppStateSettings, EverySetterLeavesItsValueInTheFile) {
    auto app = started();
    EXPECT_TRUE(app->set_ui_mode(" Developer "));
    EXPECT_EQ(stored("interface", "mode"), "developer");
    EXPECT_TRUE(app->developer_ui_enabled());
    EXPECT_FALSE(app->set_ui_mode("admin"));
    EXPECT_EQ(app->ui_mode, "developer");

    EXPECT_TRUE(app->set_large_text_enabled(true));
    EXPECT_EQ(stored("accessibility", "large_text"), true);
    EXPECT_TRUE(app->set_reduced_motion_enabled(true));
    EXPECT_EQ(stored("accessibility", "reduced_motion"), true);
    EXPECT_TRUE(app->reduced_motion_enabled());
    EXPECT_TRUE(app->set_anonymous_analytics_enabled(false));
    EXPECT_EQ(stored("privacy", "anonymous_analytics"), false);

    EXPECT_TRUE(app->set_army_control_mode("manual"));
    EXPECT_EQ(stored("gameplay", "army_control_mode"), "manual");
    // This mode is the one a fresh start uses, but the ranked context does not allow it. The
    // refusal must leave the saved "manual" untouched.
    EXPECT_FALSE(app->set_army_control_mode("full_auto", "ranked_duel_v1"));
    EXPECT_EQ(stored("gameplay", "army_control_mode"), "manual");

    EXPECT_TRUE(app->set_preferred_faction_id(" ELF "));
    EXPECT_EQ(stored("gameplay", "preferred_faction_id"), "elf");
    // Choosing another faction also raises the dirty flag. It is saved with the choice, so that
    // after a restart the preference still counts as the player's own.
    EXPECT_EQ(stored("gameplay", "identity_preference_dirty"), true);
    EXPECT_FALSE(app->set_preferred_faction_id("goblin"));
    EXPECT_TRUE(app->set_preferred_hero_id("trailblazer"));
    EXPECT_EQ(stored("gameplay", "preferred_hero_id"), "trailblazer");
    // Faction ids are trimmed and lower-cased, but hero ids must match exactly: the id accepted
    // just above is refused with a leading space.
    EXPECT_FALSE(app->set_preferred_hero_id(" trailblazer"));
    EXPECT_FALSE(app->set_preferred_hero_id("legacy_hero"));

    // All of it survives a restart.
    app.reset();
    auto again = started();
    EXPECT_EQ(again->ui_mode, "developer");
    EXPECT_TRUE(again->large_text_enabled);
    EXPECT_EQ(again->army_control_mode(), "manual");
    EXPECT_EQ(again->preferred_faction_id, "elf");
    EXPECT_EQ(again->preferred_hero_id, "trailblazer");
    EXPECT_TRUE(again->identity_preference_dirty);
}

TEST_F(AppStateSettings, SameFactionAgainChangesNothing) {
    auto app = started();
    const std::string before = read("settings.cfg");
    // A fresh start already has "human", so the setter reports success without raising the dirty
    // flag. Raised here, the flag would keep out the authority's faction although the player
    // changed nothing.
    EXPECT_TRUE(app->set_preferred_faction_id("human"));
    EXPECT_FALSE(app->identity_preference_dirty);
    EXPECT_EQ(read("settings.cfg"), before);
}

TEST_F(AppStateSettings, DirtyPreferencesAreNotOverriddenByTheAuthority) {
    auto app = started();
    // The flag is still clear on a fresh start, so the authority's faction is taken and saved.
    app->_reconcile_remote_identity_preferences(Json{{"faction_id", "orc"}, {"hero_id", "trailblazer"}});
    EXPECT_EQ(app->preferred_faction_id, "orc");
    EXPECT_EQ(stored("gameplay", "preferred_faction_id"), "orc");
    // This local choice raises the flag, so the "elf" that arrives next must lose to "dwarf", and
    // the flag has to stay up.
    app->set_preferred_faction_id("dwarf");
    app->_reconcile_remote_identity_preferences(Json{{"faction_id", "elf"}});
    EXPECT_EQ(app->preferred_faction_id, "dwarf");
    EXPECT_TRUE(app->identity_preference_dirty);
}

TEST_F(AppStateSettings, TextValuesCannotAddKeys) {
    auto app = started();
    // Only trusted ids reach the file, but the writer must still hold any text.
    app->preferred_hero_id = "x\"\nmode=\"developer";
    // The field was set directly because the setter refuses unknown ids, so the save has to be
    // called by hand as well.
    app->_save_settings();
    const auto parsed = SettingsFile::parse(read("settings.cfg"));
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->find("gameplay", "preferred_hero_id")->get<std::string>(), "x\"\nmode=\"developer");
    // Without escaping, the quote would end the value early and the text after the line break
    // would be read as a "mode" key in this section.
    EXPECT_EQ(parsed->find("gameplay", "mode"), nullptr);
    EXPECT_EQ(parsed->find("interface", "mode")->get<std::string>(), "production");
}

TEST_F(AppStateSettings, UnparsableFileIsMovedAsideBeforeDefaultsAreWritten) {
    write("settings.cfg", "this is not a settings file\n");
    auto app = started();
    EXPECT_EQ(app->master_volume, 80);
    // The suffix is the fixture clock's time in seconds, the same clock the application object
    // runs on, so the test can work out the name.
    const std::string aside = "settings.cfg.corrupt-" + std::to_string(clock.unix_seconds());
    EXPECT_EQ(read(aside), "this is not a settings file\n");
    EXPECT_EQ(stored("audio", "master"), 80);
}

}  // namespace
}  // namespace qv
