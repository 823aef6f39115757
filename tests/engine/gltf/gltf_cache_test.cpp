/*
 * Checks how the cache turns a model path into node trees. A path is resolved against the data
 * root and loaded once; its result, good or bad, is kept under that path, and later calls build
 * fresh nodes from it until the path is forgotten. The fixture gives each test a folder with a
 * binary model in it, and the text model tests add a model and buffer file of their own. They also
 * pin down which buffer files a text model may read.
 */
#include "engine/gltf/gltf_cache.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "engine/anim/animation_player.hpp"
#include "engine/anim/skeleton3d.hpp"
#include "engine/scene/mesh_instance3d.hpp"
#include "engine/scene/scene_tree.hpp"
#include "tests/engine/gltf/gltf_test_models.hpp"

namespace qv::engine {
namespace {

namespace fs = std::filesystem;

class GltfCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Named after the running test, so tests do not share a folder; clearing it first removes
        // what an aborted run left behind.
        _dir = fs::temp_directory_path() / (std::string("qv_gltf_cache_") + info->name());
        fs::remove_all(_dir);
        fs::create_directories(_dir / "units");
        const std::vector<std::uint8_t> bytes = gltf_test::body_glb();
        std::ofstream out(_dir / "units" / "body.glb", std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    void TearDown() override { fs::remove_all(_dir); }

    fs::path _dir;
};

TEST_F(GltfCacheTest, EachInstanceIsFreshButSharesMeshesAndClips) {
    GltfCache cache(_dir.string());
    SceneTree tree;
    // Starts as a failure, so the check below proves that success is written back too.
    GltfError error = GltfError::parse_failed;
    Node3D* a = cache.instantiate("units/body.glb", tree, &error);
    EXPECT_EQ(error, GltfError::none);
    Node3D* b = cache.instantiate("units/body.glb", tree);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(cache.size(), 1u);

    auto* ska = dynamic_cast<Skeleton3D*>(a->get_node("Armature/Skeleton3D"));
    auto* skb = dynamic_cast<Skeleton3D*>(b->get_node("Armature/Skeleton3D"));
    auto* ma = dynamic_cast<MeshInstance3D*>(a->get_node("Armature/Skeleton3D/BodyMesh"));
    auto* mb = dynamic_cast<MeshInstance3D*>(b->get_node("Armature/Skeleton3D/BodyMesh"));
    auto* pa = dynamic_cast<AnimationPlayer*>(a->get_node("AnimationPlayer"));
    auto* pb = dynamic_cast<AnimationPlayer*>(b->get_node("AnimationPlayer"));
    ASSERT_TRUE(ska && skb && ma && mb && pa && pb);
    // Each copy binds to its own skeleton; vertex data and clips are shared.
    EXPECT_EQ(ma->skeleton, ska->handle());
    EXPECT_EQ(mb->skeleton, skb->handle());
    EXPECT_EQ(pb->skeleton(), skb->handle());
    EXPECT_EQ(ma->mesh(), mb->mesh());
    EXPECT_EQ(pa->clip("walk"), pb->clip("walk"));

    // Changing or freeing one copy leaves the other as loaded.
    ska->set_bone_pose_position(1, {0, 9, 0});
    a->get_node("Armature")->set_position({7, 7, 7});
    // The other copy still holds the loaded values, y = 1 for the bone and x = 2 for the armature,
    // so poses and transforms belong to the instance.
    EXPECT_FLOAT_EQ(skb->bone_pose(1).position.y, 1.0f);
    EXPECT_FLOAT_EQ(b->get_node("Armature")->position().x, 2.0f);
    // Taken before the free, since ska dangles afterwards; a handle can still be asked whether its
    // node exists.
    const NodeHandle gone = ska->handle();
    tree.free_node(a);
    EXPECT_FALSE(tree.is_valid(gone));
    Node3D* c = cache.instantiate("units/body.glb", tree);
    ASSERT_NE(c, nullptr);
    // The first copy was edited before this one was made, so x = 2 shows that the edits did not
    // reach the cached scene.
    EXPECT_FLOAT_EQ(c->get_node("Armature")->position().x, 2.0f);
}

TEST_F(GltfCacheTest, FailuresAreRememberedUntilForgotten) {
    GltfCache cache(_dir.string());
    SceneTree tree;
    GltfError error = GltfError::none;
    EXPECT_EQ(cache.instantiate("units/later.glb", tree, &error), nullptr);
    EXPECT_EQ(error, GltfError::file_missing);
    EXPECT_TRUE(cache.contains("units/later.glb"));

    fs::copy_file(_dir / "units" / "body.glb", _dir / "units" / "later.glb");
    EXPECT_EQ(cache.instantiate("units/later.glb", tree), nullptr);  // still the cached failure
    cache.forget("units/later.glb");
    EXPECT_NE(cache.instantiate("units/later.glb", tree, &error), nullptr);
    EXPECT_EQ(error, GltfError::none);

    // Absolute paths bypass the data root.
    GltfCache elsewhere("/nonexistent-root");
    // This cache's root does not exist, so the file is found only if the path is used without it.
    EXPECT_NE(elsewhere.instantiate((_dir / "units" / "body.glb").string(), tree), nullptr);
    EXPECT_EQ(elsewhere.resolve("a/b.glb"), "/nonexistent-root/a/b.glb");
}

TEST_F(GltfCacheTest, TextModelsReadTheirBufferFromBesideThem) {
    ASSERT_TRUE(gltf_test::crate_writer().write_gltf_files((_dir / "crate.gltf").string()));
    ASSERT_TRUE(fs::exists(_dir / "crate.bin"));
    GltfCache cache(_dir.string());
    SceneTree tree;
    Node3D* root = cache.instantiate("crate.gltf", tree);
    ASSERT_NE(root, nullptr) << cache.load("crate.gltf").message;
    auto* crate = dynamic_cast<MeshInstance3D*>(root->get_node("Crate"));
    ASSERT_NE(crate, nullptr);
    ASSERT_EQ(crate->surface_count(), 2u);
    auto mat = std::dynamic_pointer_cast<StandardMaterial>(crate->mesh()->surface_material(0));
    ASSERT_NE(mat, nullptr);
    ASSERT_NE(mat->albedo_texture, nullptr);
    EXPECT_EQ(mat->albedo_texture->width(), 2);

    // Without its buffer file the model is refused, not half built.
    fs::remove(_dir / "crate.bin");
    // The successful load is still cached; without forgetting it, the model would be instanced
    // again and the missing file go unnoticed.
    cache.forget("crate.gltf");
    GltfError error = GltfError::none;
    EXPECT_EQ(cache.instantiate("crate.gltf", tree, &error), nullptr);
    EXPECT_EQ(error, GltfError::parse_failed);
}


// A text model names its buffer file: it is read only from the model's own
// folder or below, never through "../" or an absolute path elsewhere.
TEST_F(GltfCacheTest, BufferFilesOutsideTheModelsFolderAreRefused) {
    fs::create_directories(_dir / "models");
    ASSERT_TRUE(gltf_test::crate_writer().write_gltf_files((_dir / "models" / "crate.gltf").string()));
    std::string json;
    {
        std::ifstream in(_dir / "models" / "crate.gltf");
        json.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const std::string plain = "\"crate.bin\"";
    const std::size_t at = json.find(plain);
    ASSERT_NE(at, std::string::npos);
    // The buffer now lies outside the model's folder but inside the data root, and both URIs point
    // at a real file. A missing buffer gives parse_failed as well, so only its presence makes this
    // a test of the folder rule.
    fs::rename(_dir / "models" / "crate.bin", _dir / "crate.bin");
    for (const std::string& uri : {std::string("../crate.bin"), (_dir / "crate.bin").string()}) {
        SCOPED_TRACE(uri);
        std::string changed = json;
        // Each pass edits a fresh copy of the text, so the offset found once stays right although
        // the two URIs differ in length.
        changed.replace(at, plain.size(), "\"" + uri + "\"");
        {
            std::ofstream out(_dir / "models" / "escape.gltf");
            out << changed;
        }
        // A new cache for each pass: both use the same model path, and a shared cache would answer
        // the second with the first failure.
        GltfCache cache(_dir.string());
        SceneTree tree;
        GltfError error = GltfError::none;
        EXPECT_EQ(cache.instantiate("models/escape.gltf", tree, &error), nullptr);
        EXPECT_EQ(error, GltfError::parse_failed);
    }
    // The same file beside the model loads.
    fs::rename(_dir / "crate.bin", _dir / "models" / "crate.bin");
    GltfCache cache(_dir.string());
    SceneTree tree;
    EXPECT_NE(cache.instantiate("models/crate.gltf", tree), nullptr);
}

}  // namespace
}  // namespace qv::engine
