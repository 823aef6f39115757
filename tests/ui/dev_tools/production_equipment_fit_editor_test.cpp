// The fit editor on its own: a scripted gallery around it and fits files
// in a scratch package root.
#include "ui/dev_tools/production_equipment_fit_editor.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include <gtest/gtest.h>

#include "core/atomic_file.hpp"
#include "core/text_format.hpp"
#include "tests/ui/dev_tools/package_root_fixture.hpp"

namespace qv {
namespace {

using test::PackageRootFixture;

// Has authored mounts for weapon and shield only. These are the values the editor shows while no
// fit is stored for the slot.
const Json DWARF = {{"slug", "dwarf"}, {"race", "dwarf"}, {"label", "DWARF"},
                    {"gear_mounts",
                     {{"weapon", {{"position", {-0.04, -0.005, -0.02}}, {"rotation_degrees", {-160, 99, 88}}}},
                      {"shield", {{"position", {0.04, 0.0, -0.035}}, {"rotation_degrees", {121, -148, 44}}}}}}};
// Has no authored mounts, so a position or rotation that is not stored starts at zero.
const Json HUMAN = {{"slug", "human"}, {"race", "human"}, {"label", "HUMAN"}};

// The host callbacks made in make() capture this fixture, so it must outlive the editor and stay
// where it is; each test declares it first. The callbacks read entry and tiers at the time of the
// call, whereas write_packaged is handed over once, in make().
struct FitFixture {
    PackageRootFixture pkg{"fits"};
    Json entry = DWARF;
    std::map<std::string, int> tiers{{"weapon", 0}, {"shield", 0}, {"helm", 0}, {"armor", 0}, {"wings", 0}};
    std::string status;
    // Counts the refresh_gear calls, so a test can tell that one edit re-applies the gear exactly
    // once.
    int gear_applications = 0;
    bool write_packaged = true;

    std::string packaged() const { return (pkg.root / "data/production_equipment_fits.json").string(); }
    std::string user() const { return (pkg.root / "user/production_equipment_fits.json").string(); }
    // Any fits file or field a test needs at start-up has to be in place before this call, because
    // the stored fits are loaded here. Loading comes before the field refresh, since the fields
    // show values taken from the loaded set.
    ProductionEquipmentFitEditor make() {
        ProductionEquipmentFitEditor::Host host;
        host.entry = [this] { return entry; };
        host.tier = [this](const std::string& slot) { return tiers[slot]; };
        // Tier 0 reads BASE for weapon and shield and NONE for the other slots; tier 3 reads T3.
        host.tier_text = [](const std::string& slot, int tier) {
            if (tier == 0) return std::string(slot == "weapon" || slot == "shield" ? "BASE" : "NONE");
            return TextFormat::printf("T%d", tier);
        };
        host.slot_label = [](const std::string& slot) {
            return slot == "helm" ? std::string("HELMET") : std::string(slot == "weapon" ? "WEAPON" : "OTHER");
        };
        host.set_status = [this](const std::string& s) { status = s; };
        host.refresh_gear = [this] {
            ++gear_applications;
            return true;
        };
        std::filesystem::create_directories(pkg.root / "data");
        ProductionEquipmentFitEditor editor(std::move(host), {packaged(), user(), write_packaged});
        editor._load_gear_fit_overrides();
        editor._refresh_fit_fields();
        return editor;
    }
    // A file that is absent or cannot be parsed gives a null value, which is not equal to an empty
    // object. Tests can therefore tell an emptied fits file from one that was never written.
    static Json read(const std::string& path) {
        const auto text = AtomicFile::read_text(path);
        return text ? JsonText::parse(*text).value_or(Json()) : Json();
    }
};

glm::dvec3 shown(const ProductionEquipmentFitEditor& e, const char* kind) {
    return {e.field(kind, 0).value, e.field(kind, 1).value, e.field(kind, 2).value};
}

TEST(ProductionEquipmentFit, DwarfWeaponShowsTheAuthoredMountAndOneStepWritesTheTierKey) {
    FitFixture f;
    auto editor = f.make();
    // The three escaped bytes are the UTF-8 right arrow. After it comes the key the fit is stored
    // under: the slot key, "_t" and the tier.
    EXPECT_EQ(editor.target_text(), "EDITING ONLY: DWARF / WEAPON / BASE  \xE2\x86\x92  weapon_t0");
    EXPECT_EQ(shown(editor, "position"), glm::dvec3(-0.04, -0.005, -0.02));
    EXPECT_EQ(shown(editor, "rotation"), glm::dvec3(-160, 99, 88));
    EXPECT_EQ(shown(editor, "scale"), glm::dvec3(1, 1, 1));
    // Loading and showing a fit must not write a file; only an edit does.
    EXPECT_FALSE(AtomicFile::exists(f.packaged()));

    // One step on a position is 0.005, so x goes from -0.04 to -0.035. The new entry also receives
    // the other values on display, which is why full rotation and scale vectors are expected in
    // the file.
    editor.step_field("position", 0, +1);
    const Json file = FitFixture::read(f.packaged());
    const Json want = {{"dwarf",
                        {{"weapon_t0",
                          {{"position", {-0.035, -0.005, -0.02}}, {"rotation", {-160, 99, 88}}, {"scale", {1, 1, 1}}}}}}};
    EXPECT_EQ(file, want);
    EXPECT_EQ(editor.overrides(), want);
    EXPECT_EQ(f.gear_applications, 1);
    EXPECT_EQ(f.status, "SAVED DWARF WEAPON FIT\n" + f.packaged());
}

TEST(ProductionEquipmentFit, HelmKeysComeFromTheSlotKeyAndTouchOnlyTheirTier) {
    FitFixture f;
    f.entry = HUMAN;
    // A bare "helm" key and a key for tier 2 are stored, but none for tier 3, the tier being
    // edited.
    const Json stored = {{"human", {{"helm", {{"scale", {0.2, 0.2, 0.2}}}}, {"helm_t2", {{"scale", {0.3, 0.3, 0.3}}}}}}};
    f.pkg.write("data/production_equipment_fits.json", stored.dump());
    f.tiers["helm"] = 3;
    auto editor = f.make();
    // Index 2 is the helm slot. Its label is HELMET while its key is "helm", and the stored key
    // has to be built from the latter.
    editor.select_slot(2);
    EXPECT_EQ(editor.target_text(), "EDITING ONLY: HUMAN / HELMET / T3  \xE2\x86\x92  helm_t3");
    // The bare key is shown when the tier key is absent.
    EXPECT_EQ(shown(editor, "scale"), glm::dvec3(0.2, 0.2, 0.2));
    editor._on_fit_value_changed("rotation", 1, 45.0);
    const Json file = FitFixture::read(f.packaged());
    EXPECT_EQ(file["human"]["helm"], stored["human"]["helm"]);
    EXPECT_EQ(file["human"]["helm_t2"], stored["human"]["helm_t2"]);
    // The new tier entry is seeded from what was shown: scale 0.2 from the bare key and zeros for
    // the rest, with only the edited y rotation changed to 45.
    EXPECT_EQ(file["human"]["helm_t3"],
              (Json{{"position", {0, 0, 0}}, {"rotation", {0, 45.0, 0}}, {"scale", {0.2, 0.2, 0.2}}}));
    EXPECT_FALSE(file["human"].contains("helmet_t3"));
}

TEST(ProductionEquipmentFit, ResetOfTheOnlyEntryRemovesTheRace) {
    FitFixture f;
    auto editor = f.make();
    editor._on_fit_value_changed("scale", 2, 2.0);
    ASSERT_TRUE(FitFixture::read(f.packaged()).contains("dwarf"));
    editor._reset_current_fit();
    // Removing weapon_t0 leaves the dwarf with no entries, so the race key goes too. The file
    // remains and holds an empty object.
    EXPECT_EQ(FitFixture::read(f.packaged()), Json::object());
    EXPECT_EQ(shown(editor, "position"), glm::dvec3(-0.04, -0.005, -0.02));
}

TEST(ProductionEquipmentFit, ShortAndOutOfRangeStoredValues) {
    FitFixture f;
    // The scale has two numbers instead of three, the rotation lies beyond the shown limit of 180,
    // and "custom" is a key the fields do not show.
    f.pkg.write("data/production_equipment_fits.json",
                R"({"dwarf": {"weapon_t0": {"scale": [2, 2], "rotation": [200, 0, 0], "custom": 1}}})");
    auto editor = f.make();
    EXPECT_EQ(shown(editor, "scale"), glm::dvec3(0.1, 0.1, 0.1));  // the zero vector, clamped
    EXPECT_EQ(editor.field("rotation", 0).value, 180.0);
    editor._on_fit_value_changed("scale", 0, 1.5);
    Json file = FitFixture::read(f.packaged());
    // An edit changes one component of the stored vector, not of the clamped one on display: x
    // becomes 1.5, the stored 2 stays and the absent third number is filled with 0. Saving clamped
    // values instead would alter fits nobody touched, such as the 200 checked next.
    EXPECT_EQ(file["dwarf"]["weapon_t0"]["scale"], (Json{1.5, 2, 0}));
    EXPECT_EQ(file["dwarf"]["weapon_t0"]["rotation"], (Json{200, 0, 0}));
    EXPECT_EQ(file["dwarf"]["weapon_t0"]["custom"], 1);
    // Only an edit of that very component replaces the 200.
    editor._on_fit_value_changed("rotation", 0, 170.0);
    file = FitFixture::read(f.packaged());
    EXPECT_EQ(file["dwarf"]["weapon_t0"]["rotation"], (Json{170.0, 0, 0}));
}

TEST(ProductionEquipmentFit, FileTextSortsKeysAsTextWithTabs) {
    const Json set = {{"orc", {{"weapon_t2", {{"scale", {1, 1, 1}}}}, {"weapon_t10", {{"position", {0, 0, 0}}}}}},
                      {"elf", Json::object()}};
    const std::string text = ProductionEquipmentFitEditor::file_text(set);
    EXPECT_LT(text.find("\"elf\""), text.find("\"orc\""));
    // Keys are compared as text, character by character: "1" sorts before "2", so tier 10 comes
    // before tier 2.
    EXPECT_LT(text.find("weapon_t10"), text.find("weapon_t2"));
    // Pins the layout: one tab per level and each array element on its own line.
    EXPECT_NE(text.find("\n\t\"orc\": {\n\t\t\"weapon_t10\": {\n\t\t\t\"position\": [\n\t\t\t\t0,"), std::string::npos)
        << text;
    // The text ends at the closing brace, with no line break after it.
    EXPECT_EQ(text.back(), '}');
}

TEST(ProductionEquipmentFit, ANonObjectFileReadsEmptyAndIsKeptUntilAnEdit) {
    FitFixture f;
    f.pkg.write("data/production_equipment_fits.json", "[1, 2, 3]");
    auto editor = f.make();
    EXPECT_EQ(editor.overrides(), Json::object());
    // Loading leaves the file untouched even though its content was refused.
    EXPECT_EQ(*AtomicFile::read_text(f.packaged()), "[1, 2, 3]");
    editor.step_field("position", 1, -1);
    EXPECT_TRUE(FitFixture::read(f.packaged()).contains("dwarf"));
    // The file it could not read was moved aside before the save, not replaced.
    ASSERT_FALSE(editor.last_kept_path().empty());
    EXPECT_EQ(*AtomicFile::read_text(editor.last_kept_path()), "[1, 2, 3]");
    // The load error is still readable after a successful save.
    EXPECT_EQ(editor.last_load_error(), "fits_file_corrupt");
}

// A per-user fits file cut off mid-write: every fit in it would be lost to
// the next edit. It is kept aside before the first save, and the status says where.
TEST(ProductionEquipmentFit, ATornUserFileIsKeptAsideBeforeTheFirstSave) {
    FitFixture f;
    // Sends the saves to the per-user path, the file that is torn in this test.
    f.write_packaged = false;
    const std::string torn =
        *AtomicFile::read_text(std::string(QV_SOURCE_DIR) + "/tests/ui/dev_tools/fixtures/fit_overlay_torn.json");
    f.pkg.write("user/production_equipment_fits.json", torn);
    auto editor = f.make();
    EXPECT_EQ(*AtomicFile::read_text(f.user()), torn);  // reading alone changes nothing
    ::testing::internal::CaptureStderr();
    // The capture covers the first edit alone, because that is when the file is moved and the
    // message is written.
    editor.step_field("position", 1, -1);
    const std::string said = ::testing::internal::GetCapturedStderr();
    const std::string kept = editor.last_kept_path();
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(*AtomicFile::read_text(kept), torn);
    EXPECT_TRUE(FitFixture::read(f.user()).contains("dwarf"));
    // The third line of the status appears because a file was set aside; an ordinary save gives
    // only the first two.
    EXPECT_EQ(f.status, "SAVED DWARF WEAPON FIT\n" + f.user() + "\nUnreadable fits file kept at " + kept);
    EXPECT_EQ(said, "fit editor: refused " + f.user() + " (fits_file_corrupt), kept at " + kept + "\n");
    // The next save finds a readable file and keeps nothing more.
    editor.step_field("position", 1, -1);
    // A later save neither clears nor changes the remembered path.
    EXPECT_EQ(editor.last_kept_path(), kept);
    // Counts the files set aside by their name. Two saves must leave exactly one.
    std::size_t aside = 0;
    for (const auto& e : std::filesystem::directory_iterator(f.pkg.root / "user")) {
        aside += e.path().filename().string().find(".corrupt-") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(aside, 1u);
}

// A link or a folder planted at the old temporary name never takes the fits.
TEST(ProductionEquipmentFit, SavesNeverWriteThroughPlantedNames) {
    FitFixture f;
    f.write_packaged = false;
    const std::string outside = (f.pkg.root / "outside.json").string();
    f.pkg.write("outside.json", "{}");
    std::filesystem::create_directories(f.pkg.root / "user");
    auto editor = f.make();
    for (const bool as_link : {true, false}) {
        // remove_all on a symbolic link deletes the link and not what it points to, so
        // outside.json survives the clean-up between the two rounds.
        std::filesystem::remove_all(f.user() + ".tmp");
        if (as_link) {
            std::filesystem::create_symlink(outside, f.user() + ".tmp");
        } else {
            std::filesystem::create_directories(f.user() + ".tmp");
        }
        editor.step_field("position", 1, -1);
        // symlink_status does not follow links, so a link at the final name would fail here even
        // if it led to a regular file.
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(f.user()))) << as_link;
        EXPECT_TRUE(FitFixture::read(f.user()).contains("dwarf")) << as_link;
        EXPECT_EQ(*AtomicFile::read_text(outside), "{}");
    }
}

TEST(ProductionEquipmentFit, OutsideADeveloperRunSavesGoToTheUserFileLaidOverThePackagedOne) {
    // Two separate reasons lead to the user file: the run may not write the packaged file, or it
    // may but the file's mode forbids it.
    for (const bool read_only : {false, true}) {
        SCOPED_TRACE(read_only ? "packaged file not writable" : "not a developer run");
        FitFixture f;
        f.write_packaged = read_only;
        const Json packaged = {{"dwarf", {{"weapon_t0", {{"position", {0.1, 0.1, 0.1}}}}, {"shield_t0", {{"scale", {2, 2, 2}}}}}}};
        f.pkg.write("data/production_equipment_fits.json", packaged.dump());
        if (read_only) ::chmod(f.packaged().c_str(), 0444);
        // The super-user passes the access check whatever the mode says, so the second round
        // cannot be set up there and is skipped.
        const bool can_test = !read_only || ::access(f.packaged().c_str(), W_OK) != 0;  // root writes anyway
        if (!can_test) continue;
        {
            auto editor = f.make();
            EXPECT_EQ(editor.save_target(), f.user());
            editor._on_fit_value_changed("position", 0, 0.2);
            EXPECT_EQ(FitFixture::read(f.packaged()), packaged);  // never rewritten
            // The packaged position is 0.1 on every axis. The user file gets the whole vector with
            // only x changed, not just the edited number.
            EXPECT_EQ(FitFixture::read(f.user())["dwarf"]["weapon_t0"]["position"], (Json{0.2, 0.1, 0.1}));
            // A second edit merges the stored set first: the saved edit stays.
            editor._on_fit_value_changed("position", 1, -0.2);
            EXPECT_EQ(FitFixture::read(f.user())["dwarf"]["weapon_t0"]["position"], (Json{0.2, -0.2, 0.1}));
        }
        // A fresh gallery reads the packaged file with the user's file over it.
        auto again = f.make();
        // The two files are merged key by key: weapon_t0 comes from the user file, while
        // shield_t0, which was not edited, still comes from the packaged one.
        EXPECT_EQ(again.overrides()["dwarf"]["weapon_t0"]["position"], (Json{0.2, -0.2, 0.1}));
        EXPECT_EQ(again.overrides()["dwarf"]["shield_t0"], packaged["dwarf"]["shield_t0"]);
        ::chmod(f.packaged().c_str(), 0644);
    }
}

}  // namespace
}  // namespace qv
