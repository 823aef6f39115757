// Every model the game ships must load through the run-time reader, and
// every unit body must come out as one skeleton driven by one player with
// its weapon socket following a bone.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/anim/animation_player.hpp"
#include "engine/anim/bone_attachment3d.hpp"
#include "engine/anim/skeleton3d.hpp"
#include "engine/gltf/gltf_cache.hpp"
#include "engine/scene/mesh_instance3d.hpp"
#include "engine/scene/scene_tree.hpp"

namespace qv::engine {
namespace {

namespace fs = std::filesystem;

// Walks the subtree depth first and appends node itself and every descendant that is a T or
// derives from it, parents before children. The node must not be null, since its children are read
// unconditionally. The output vector is not cleared, so each search needs its own.
template <class T>
void collect(Node3D* node, std::vector<T*>& out) {
    if (auto* t = dynamic_cast<T*>(node)) out.push_back(t);
    for (Node3D* c : node->children()) collect(c, out);
}

TEST(PackagedModels, EveryPackagedModelLoads) {
    const fs::path assets = fs::path(QV_SOURCE_DIR) / "assets";
    // A checkout without assets skips the test instead of failing it.
    if (!fs::is_directory(assets)) GTEST_SKIP() << "no packaged assets";
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(assets)) {
        if (e.is_regular_file() && e.path().extension() == ".glb") files.push_back(e.path());
    }
    // Directory iteration order is unspecified, so sorting makes the order of failures repeatable.
    std::sort(files.begin(), files.end());
    if (files.empty()) GTEST_SKIP() << "no packaged models";
    int bodies = 0;
    for (const fs::path& f : files) {
        const GltfLoadResult r = GltfLoader::load_file(f.string());
        // Fatal because r.scene is dereferenced below. Warnings are reported as non-fatal
        // failures, so one run lists them all for a file.
        ASSERT_TRUE(r.ok()) << f << ": " << r.message;
        for (const std::string& w : r.warnings) ADD_FAILURE() << f << ": " << w;
        SceneTree tree;
        Node3D* root = r.scene->instantiate(tree);
        std::vector<MeshInstance3D*> meshes;
        collect(root, meshes);
        EXPECT_FALSE(meshes.empty()) << f;
        for (MeshInstance3D* m : meshes) EXPECT_GT(m->surface_count(), 0u) << f << " " << m->name();

        std::vector<Skeleton3D*> skeletons;
        collect(root, skeletons);
        // A model without a skeleton needs only the mesh checks above; the rest applies to bodies.
        if (skeletons.empty()) continue;
        ++bodies;
        std::vector<AnimationPlayer*> players;
        collect(root, players);
        // Both counts are fatal because the checks below index element 0 of each vector.
        ASSERT_EQ(skeletons.size(), 1u) << f;
        ASSERT_EQ(players.size(), 1u) << f;
        EXPECT_EQ(players[0]->skeleton(), skeletons[0]->handle()) << f;
        EXPECT_FALSE(players[0]->clip_names().empty()) << f;
        for (MeshInstance3D* m : meshes) {
            // A mesh with no skeleton handle is unskinned and has no bone indices to check.
            if (m->skeleton.is_null()) continue;
            EXPECT_EQ(m->skeleton, skeletons[0]->handle()) << f;
            for (std::size_t s = 0; s < m->surface_count(); ++s) {
                const SurfaceArrays& a = m->mesh()->surface(s)->arrays;
                EXPECT_EQ(a.bones.size(), a.positions.size()) << f;
                for (const glm::u16vec4& b : a.bones) {
                    // All four slots must be in range whatever their weight, so an unused slot
                    // cannot hold a stray index.
                    for (int c = 0; c < 4; ++c) ASSERT_LT(b[c], skeletons[0]->bone_count()) << f;
                }
            }
        }
        std::vector<BoneAttachment3D*> sockets;
        collect(root, sockets);
        for (BoneAttachment3D* s : sockets) {
            EXPECT_EQ(s->target_skeleton(), skeletons[0]) << f << " " << s->name();
            EXPECT_GE(s->bone_index(), 0) << f << " " << s->name();
        }
    }
    // Fails when models were found but none of them had a skeleton, which would leave the body
    // checks unrun.
    EXPECT_GT(bodies, 0);
}

TEST(PackagedModels, TheDefaultCacheFindsPackagedFiles) {
    const std::string body = "assets/factions/human/units/recruit/unit_body.glb";
    // The existence check adds the source directory, but the cache is given the relative path and
    // has to resolve it by itself.
    if (!fs::exists(fs::path(QV_SOURCE_DIR) / body)) GTEST_SKIP() << "no packaged body";
    GltfCache cache;
    SceneTree tree;
    GltfError error = GltfError::parse_failed;
    Node3D* root = cache.instantiate(body, tree, &error);
    ASSERT_NE(root, nullptr) << gltf_error_id(error);
    EXPECT_NE(root->find_child("KvxGearSocket__weapon"), nullptr);
}

}  // namespace
}  // namespace qv::engine
