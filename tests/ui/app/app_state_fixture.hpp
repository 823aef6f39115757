/*
 * Gives each test an application wired to a folder, clock, audio bus, renderer and feature list
 * that the test itself owns. SetUp() empties the folder, options() points the application at the
 * fixture's members, and started() builds and starts an app from those options. What the app
 * pushes to the fakes stays there for the test to read, and files are inspected through the small
 * helpers. The options hold pointers into the fixture, so an app must not outlive it, and two apps
 * in one test share the same folder and clock.
 */
#pragma once
// A per-test user folder, a manual clock, and recording fakes of the master
// audio bus and the renderer, for tests of the application object.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/atomic_file.hpp"
#include "core/clock.hpp"
#include "core/json_text.hpp"
#include "ui/app/app_state.hpp"

namespace qv::test {

struct RecordingAudioBus final : MasterAudioBus {
    void set_mute(bool value) override { muted = value; }
    void set_volume_db(double value) override {
        volume_db = value;
        // Counts calls, not differences: setting the same level twice adds two.
        ++gain_changes;
    }
    bool muted = false;
    double volume_db = 0.0;
    int gain_changes = 0;
};

struct RecordingRenderTarget final : RenderQualityTarget {
    void set_view_defaults(int msaa_2d, int msaa_3d, int anisotropic_level, int shadow_atlas_size) override {
        defaults = Json{{"msaa_2d", msaa_2d}, {"msaa_3d", msaa_3d}, {"anisotropic", anisotropic_level},
                        {"shadow", shadow_atlas_size}};
    }
    bool has_main_view() const override { return main_view; }
    void set_main_view_quality(int msaa_2d, int msaa_3d, int anisotropic_level) override {
        view = Json{{"msaa_2d", msaa_2d}, {"msaa_3d", msaa_3d}, {"anisotropic", anisotropic_level}};
    }
    void set_directional_shadow_atlas(int size, bool use_16_bit_depth) override {
        shadow_size = size;
        shadow_16_bits = use_16_bit_depth;
        // Only this method and set_preset() write last_call, so it tells which of the two came
        // last.
        last_call = "shadow";
    }
    void set_preset(std::string_view id) override {
        preset = std::string(id);
        last_call = "preset";
    }
    bool main_view = true;
    Json defaults = Json::object();
    Json view = Json::object();
    int shadow_size = 0;
    // Starts as true so that a call passing false leaves a visible trace.
    bool shadow_16_bits = true;
    std::string preset;
    std::string last_call;
};

class AppStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::path(::testing::TempDir()) /
              ("app_state_" + std::string(::testing::UnitTest::GetInstance()->current_test_suite()->name()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier run left under the same suite and test name, so no old save or
        // settings file is loaded. A missing folder is no error here.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }

    AppState::Options options() {
        AppState::Options o;
        o.user_data_dir = dir.string();
        o.clock = &clock;
        o.audio_bus = &audio;
        o.render_target = &render;
        // The list is read when the probe runs, so a test can change features after taking the
        // options.
        o.feature_probe = [this] { return features; };
        return o;
    }
    std::unique_ptr<AppState> started() {
        auto app = std::make_unique<AppState>(options());
        app->start();
        return app;
    }
    std::string file(const std::string& name) const { return (dir / name).string(); }
    bool exists(const std::string& name) const { return std::filesystem::exists(dir / name); }
    // A missing file reads as an empty string, and read_json() turns text that does not parse into
    // null.
    std::string read(const std::string& name) const { return AtomicFile::read_text(file(name)).value_or(""); }
    void write(const std::string& name, const std::string& text) const { AtomicFile::write_text(file(name), text); }
    Json read_json(const std::string& name) const { return JsonText::parse(read(name)).value_or(Json()); }

    std::filesystem::path dir;
    // A fixed moment so that day indices and export names are known.
    ManualClock clock{0, 1'800'000'000};
    RecordingAudioBus audio;
    RecordingRenderTarget render;
    std::vector<std::string> features;
};

}  // namespace qv::test
