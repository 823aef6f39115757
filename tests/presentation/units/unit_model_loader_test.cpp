// Model loading: one import per path, failures remembered and logged once,
// and the direct parse of model files outside the packaged data.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "engine/scene/scene_tree.hpp"
#include "presentation/units/unit_model_loader.hpp"
#include "tests/presentation/units/unit_test_fixture.hpp"

namespace qv {
namespace {

namespace fs = std::filesystem;
using testing_units::LogCapture;

TEST(UnitModelLoader, PackagedModelsLoadOnceAndInstanceFreshCopies) {
    engine::SceneTree tree;
    UnitModelLoader loader;
    const std::string path = "assets/factions/orc/units/recruit/unit_body.glb";
    engine::Node3D* a = loader.instantiate_scene(path, tree);
    engine::Node3D* b = loader.instantiate_scene(path, tree);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(loader.cached_path_count(), 1u);
    EXPECT_TRUE(loader.runtime_resource_exists(path));
    EXPECT_FALSE(loader.runtime_resource_exists("   "));
    EXPECT_FALSE(loader.runtime_resource_exists(""));
}

TEST(UnitModelLoader, AFailedPathIsLoggedOnce) {
    engine::SceneTree tree;
    UnitModelLoader loader;
    LogCapture log;
    // A scene path that is not a model file: one warning, then the cache answers.
    EXPECT_EQ(loader.instantiate_scene("assets/none/missing_scene.tscn", tree), nullptr);
    EXPECT_EQ(loader.instantiate_scene("assets/none/missing_scene.tscn", tree), nullptr);
    EXPECT_EQ(log.count_containing("3D match asset missing: assets/none/missing_scene.tscn"), 1);
    // A missing model file is remembered too, but the direct parse is tried each time.
    EXPECT_EQ(loader.instantiate_scene("assets/none/missing.glb", tree), nullptr);
    EXPECT_EQ(loader.instantiate_scene("assets/none/missing.glb", tree), nullptr);
    EXPECT_EQ(log.count_containing("3D match asset missing: assets/none/missing.glb"), 1);
    EXPECT_EQ(log.count_containing("3D match GLB missing for direct load: assets/none/missing.glb"), 2);
}

TEST(UnitModelLoader, PlainModelFilesAreParsedDirectlyWhateverTheirCase) {
    engine::SceneTree tree;
    UnitModelLoader loader;
    LogCapture log;
    const fs::path dir = fs::temp_directory_path() / ("qv_unit_loader_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path copy = dir / "BODY.GLB";
    fs::copy_file(fs::path(QV_SOURCE_DIR) / "assets/factions/elf/units/recruit/unit_body.glb", copy,
                  fs::copy_options::overwrite_existing);
    EXPECT_TRUE(UnitModelLoader::is_model_file(copy.string()));
    engine::Node3D* node = loader.instantiate_scene(copy.string(), tree);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(loader.cached_path_count(), 0u);  // the direct parse is not cached
    // A broken file: the parse warning carries the reader's error code.
    const fs::path broken = dir / "broken.glb";
    { std::FILE* out = std::fopen(broken.c_str(), "wb"); std::fputs("not a model", out); std::fclose(out); }
    EXPECT_EQ(loader.instantiate_scene(broken.string(), tree), nullptr);
    EXPECT_EQ(log.count_containing("3D match GLB direct parse failed: " + broken.string() + " err="), 1);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace qv
