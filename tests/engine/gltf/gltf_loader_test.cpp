/*
 * Checks that glTF bytes become the expected node tree, and that bad bytes become an error or a
 * warning. The usual path is to load bytes, look at the result, instance its scene into a
 * SceneTree and read nodes, meshes, bones and clips back. Two models built in memory supply the
 * good input; the failing input is made by damaging one of them or by writing small JSON texts.
 * The skeleton and animation tests share Body, which load_body fills first. An error refuses the
 * whole file, while a warning leaves out a part and still gives a scene.
 */
#include "engine/gltf/gltf_loader.hpp"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/anim/animation_player.hpp"
#include "engine/anim/bone_attachment3d.hpp"
#include "engine/anim/skeleton3d.hpp"
#include "engine/scene/mesh_instance3d.hpp"
#include "engine/scene/scene_tree.hpp"
#include "tests/engine/gltf/gltf_test_models.hpp"

namespace qv::engine {
namespace {

constexpr float EPS = 1e-4f;

void expect_vec3(const glm::vec3& got, const glm::vec3& want, const std::string& what) {
    EXPECT_NEAR(got.x, want.x, EPS) << what;
    EXPECT_NEAR(got.y, want.y, EPS) << what;
    EXPECT_NEAR(got.z, want.z, EPS) << what;
}

std::vector<std::string> child_names(const Node3D* node) {
    std::vector<std::string> names;
    for (const Node3D* c : node->children()) names.push_back(c->name());
    return names;
}

// The bytes come from memory, yet path shows in the result: it names the root when the scene has
// no name of its own, and it prefixes the paths of embedded textures.
GltfLoadResult load(const std::vector<std::uint8_t>& bytes, const std::string& path) {
    return GltfLoader::load_memory(bytes.data(), bytes.size(), path);
}

// The turn about z of a rotation that only turns about z, in degrees.
float z_degrees(const glm::quat& q) {
    // Turns the x axis and measures where it lands: after a quarter turn it is (0, 1, 0), and
    // atan2(1, 0) gives 90 degrees. The result lies between -180 and 180.
    const glm::vec3 x = q * glm::vec3(1.0f, 0.0f, 0.0f);
    return std::atan2(x.y, x.x) * 57.29578f;
}

TEST(GltfLoader, CrateKeepsNamesTransformsMeshAndMaterial) {
    const GltfLoadResult r = load(gltf_test::crate_glb(), "models/crate.glb");
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_TRUE(r.warnings.empty());
    SceneTree tree;
    Node3D* root = r.scene->instantiate(tree);
    EXPECT_EQ(root->name(), "CrateScene");
    EXPECT_EQ(child_names(root), (std::vector<std::string>{"Crate", "Marker"}));

    auto* crate = dynamic_cast<MeshInstance3D*>(root->get_node("Crate"));
    ASSERT_NE(crate, nullptr);
    expect_vec3(crate->position(), {1, 2, 3}, "crate position");
    expect_vec3(crate->scale(), {2, 2, 2}, "crate scale");
    // A quarter turn about y takes +x to -z.
    expect_vec3(crate->transform().xform_dir({1, 0, 0}), {0, 0, -2}, "crate turn");
    Node3D* lid = root->get_node("Crate/Lid");
    ASSERT_NE(lid, nullptr);
    EXPECT_EQ(dynamic_cast<MeshInstance3D*>(lid), nullptr);
    root->add_child(tree.create<Node3D>("unused"));  // the tree stays usable
    // The lid's offset is scaled with the crate: one unit up becomes two, so y is 2 + 2 = 4, and
    // the crate's turn about y does not move it.
    expect_vec3(lid->global_position(), {1, 4, 3}, "lid world position");

    const std::shared_ptr<Mesh>& mesh = crate->mesh();
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->resource_name, "CrateMesh");
    ASSERT_EQ(mesh->surface_count(), 2u);
    expect_vec3(mesh->aabb().position, {0, 0, 0}, "aabb position");
    expect_vec3(mesh->aabb().size, {1, 1, 0}, "aabb size");

    const MeshSurface* textured = mesh->surface(0);
    EXPECT_EQ(textured->arrays.indices, (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3}));
    ASSERT_EQ(textured->arrays.uvs.size(), 4u);
    EXPECT_FLOAT_EQ(textured->arrays.uvs[2].x, 1.0f);
    EXPECT_FLOAT_EQ(textured->arrays.uvs[2].y, 0.0f);
    EXPECT_TRUE(textured->arrays.colors.empty());
    auto mat = std::dynamic_pointer_cast<StandardMaterial>(textured->material);
    ASSERT_NE(mat, nullptr);
    EXPECT_EQ(mat->resource_name, "CrateWood");
    EXPECT_FLOAT_EQ(mat->albedo_color.x, 0.5f);
    EXPECT_FLOAT_EQ(mat->albedo_color.y, 0.25f);
    EXPECT_FLOAT_EQ(mat->albedo_color.w, 0.75f);
    EXPECT_EQ(mat->transparency, Transparency::alpha);
    EXPECT_EQ(mat->cull_mode, CullMode::disabled);
    EXPECT_FLOAT_EQ(mat->roughness, 0.5f);
    EXPECT_FLOAT_EQ(mat->metallic, 0.0f);
    EXPECT_TRUE(mat->emission_enabled);
    expect_vec3(mat->emission, {0.1f, 0.2f, 0.3f}, "emission");
    EXPECT_EQ(mat->texture_filter, TextureFilter::nearest);
    EXPECT_FALSE(mat->texture_repeat);
    EXPECT_FALSE(mat->vertex_color_use_as_albedo);
    ASSERT_NE(mat->albedo_texture, nullptr);
    EXPECT_EQ(mat->albedo_texture->path(), "models/crate.glb::image0");
    ASSERT_EQ(mat->albedo_texture->width(), 2);
    ASSERT_EQ(mat->albedo_texture->height(), 2);
    const std::vector<std::uint8_t>& px = mat->albedo_texture->rgba();
    EXPECT_EQ((std::vector<std::uint8_t>(px.begin(), px.begin() + 4)), (std::vector<std::uint8_t>{255, 0, 0, 255}));
    EXPECT_EQ((std::vector<std::uint8_t>(px.begin() + 12, px.end())), (std::vector<std::uint8_t>{255, 255, 255, 255}));

    // Without a material the coloured surface still shows its vertex colours;
    // its missing normals are generated.
    const MeshSurface* coloured = mesh->surface(1);
    ASSERT_EQ(coloured->arrays.colors.size(), 4u);
    EXPECT_FLOAT_EQ(coloured->arrays.colors[1].y, 1.0f);
    ASSERT_EQ(coloured->arrays.normals.size(), 4u);
    expect_vec3(coloured->arrays.normals[0], {0, 0, 1}, "generated normal");
    auto vc = std::dynamic_pointer_cast<StandardMaterial>(coloured->material);
    ASSERT_NE(vc, nullptr);
    EXPECT_TRUE(vc->vertex_color_use_as_albedo);
    EXPECT_EQ(vc->albedo_texture, nullptr);
}

// A loaded body model with shortcuts into it. The nodes belong to tree, so the pointers are good
// only while this struct lives and the nodes are not freed.
struct Body {
    SceneTree tree;
    Node3D* root = nullptr;
    Skeleton3D* skeleton = nullptr;
    AnimationPlayer* player = nullptr;
};

// Fills b in place, as the ASSERT macros need a function returning void. A failed one leaves only
// this function, so callers must check HasFatalFailure before using the pointers, which may still
// be null. The load result is gone on return, so the nodes have to stand without it.
void load_body(Body& b) {
    const GltfLoadResult r = load(gltf_test::body_glb(), "units/body.glb");
    ASSERT_TRUE(r.ok()) << r.message;
    b.root = r.scene->instantiate(b.tree);
    b.tree.root()->add_child(b.root);
    b.skeleton = dynamic_cast<Skeleton3D*>(b.root->get_node("Armature/Skeleton3D"));
    b.player = dynamic_cast<AnimationPlayer*>(b.root->get_node("AnimationPlayer"));
    ASSERT_NE(b.skeleton, nullptr);
    ASSERT_NE(b.player, nullptr);
}

TEST(GltfLoader, SkinBecomesSkeletonWithRestPosesAndSkinnedMesh) {
    Body b;
    load_body(b);
    if (HasFatalFailure()) return;
    EXPECT_EQ(b.root->name(), "body");
    EXPECT_EQ(child_names(b.root), (std::vector<std::string>{"Armature", "AnimationPlayer"}));
    EXPECT_EQ(child_names(b.skeleton), (std::vector<std::string>{"hand_socket", "BodyMesh"}));

    ASSERT_EQ(b.skeleton->bone_count(), 2);
    EXPECT_EQ(b.skeleton->bone_name(0), "hips");
    EXPECT_EQ(b.skeleton->bone_name(1), "spine");
    EXPECT_EQ(b.skeleton->bone_parent(0), -1);
    EXPECT_EQ(b.skeleton->bone_parent(1), 0);
    // Rest poses come from the inverse bind matrices, in the skeleton's space
    // (the armature's offset taken out).
    expect_vec3(b.skeleton->bone_rest(0).origin, {0, 1, 0}, "hips rest");
    expect_vec3(b.skeleton->bone_rest(1).origin, {0, 1, 0}, "spine rest");
    // Hips at y = 1 plus the spine's own 1 gives 2; the armature's x = 2 appears only in the world
    // position.
    expect_vec3(b.skeleton->bone_global_rest(1).origin, {0, 2, 0}, "spine global rest");
    expect_vec3(b.skeleton->global_position(), {2, 0, 0}, "skeleton world position");

    auto* mesh_node = dynamic_cast<MeshInstance3D*>(b.skeleton->get_node("BodyMesh"));
    ASSERT_NE(mesh_node, nullptr);
    EXPECT_EQ(mesh_node->skeleton, b.skeleton->handle());
    // The vertices are already in skeleton space, so a transform left on the node would move them
    // twice.
    EXPECT_TRUE(mesh_node->transform().is_equal_approx(Transform3D{}));
    EXPECT_EQ(b.player->skeleton(), b.skeleton->handle());
    const SurfaceArrays& a = mesh_node->mesh()->surface(0)->arrays;
    ASSERT_EQ(a.positions.size(), 4u);
    // Golden skinning data: vertices moved into skeleton space, joint numbers
    // of the skin's list ([spine, hips]) turned into bone numbers, and an
    // influence on a joint the skin does not have dropped.
    expect_vec3(a.positions[0], {-0.5f, 1, 0}, "vertex 0");
    expect_vec3(a.positions[2], {0.5f, 3, 0}, "vertex 2");
    ASSERT_EQ(a.bones.size(), 4u);
    EXPECT_EQ(a.bones[0][0], 0);  // hips
    EXPECT_EQ(a.bones[2][0], 1);  // spine
    EXPECT_EQ(a.bones[3][1], 0);
    // The dropped influence ends with weight 0 while the other keeps its 0.5; the weights are not
    // scaled back up to a sum of 1.
    EXPECT_FLOAT_EQ(a.weights[3][0], 0.5f);
    EXPECT_FLOAT_EQ(a.weights[3][1], 0.0f);

    auto* socket = dynamic_cast<BoneAttachment3D*>(b.skeleton->get_node("hand_socket"));
    ASSERT_NE(socket, nullptr);
    EXPECT_EQ(socket->bone_name(), "spine");
    // The spine's global rest at y = 2 plus the offset of 0.5. The sword adds 1 in x and the
    // skeleton stands at x = 2, hence 3 in the world.
    expect_vec3(socket->position(), {0, 2.5f, 0}, "socket at rest");
    expect_vec3(socket->offset().origin, {0, 0.5f, 0}, "socket offset");
    Node3D* sword = socket->get_node("Sword");
    ASSERT_NE(sword, nullptr);
    expect_vec3(sword->global_position(), {3, 2.5f, 0}, "sword at rest");
}

TEST(GltfLoader, ClipsKeepNamesLengthsAndSampleTheirKeys) {
    Body b;
    load_body(b);
    if (HasFatalFailure()) return;
    EXPECT_EQ(b.player->clip_names(), (std::vector<std::string>{"idle", "walk"}));
    EXPECT_FLOAT_EQ(b.player->clip_length("walk"), 1.0f);
    EXPECT_FLOAT_EQ(b.player->clip_length("idle"), 2.0f);

    struct Case {
        const char* clip;
        float time;
        glm::vec3 hips;
        glm::vec3 spine;
        float spine_z_degrees;
    };
    // walk turns the spine from 0 to 90 degrees in one second, so 0.25 s gives 22.5 and 0.6 s
    // gives 54. The hips move in steps: at 0.6 s they are still at the 1.5 of the 0.5 s key. The
    // idle row follows walk at 90 degrees on the same skeleton and expects 0, so a clip must not
    // inherit the turn of the one before.
    const Case cases[] = {
        {"walk", 0.0f, {0, 1, 0}, {0, 1, 0}, 0.0f},
        {"walk", 0.25f, {0, 1, 0}, {0, 1, 0}, 22.5f},  // linear turn
        {"walk", 0.6f, {0, 1.5f, 0}, {0, 1, 0}, 54.0f},  // step holds the 0.5 s key
        {"walk", 1.0f, {0, 1, 0}, {0, 1, 0}, 90.0f},
        {"idle", 1.0f, {0, 1, 0}, {0, 1.5f, 0}, 0.0f},  // cubic keys read as values; hips at rest
    };
    for (const Case& c : cases) {
        const std::string label = std::string(c.clip) + " at " + std::to_string(c.time);
        ASSERT_TRUE(b.player->play(c.clip, 0.0f)) << label;
        // The poses are read straight after this with no frame processed, so the seek itself has
        // to write them to the skeleton.
        b.player->seek(c.time, true);
        expect_vec3(b.skeleton->bone_pose(0).position, c.hips, label + " hips");
        expect_vec3(b.skeleton->bone_pose(1).position, c.spine, label + " spine");
        EXPECT_NEAR(z_degrees(b.skeleton->bone_pose(1).rotation), c.spine_z_degrees, 0.01f) << label;
    }
}

TEST(GltfLoader, SocketAndSkinFollowTheAnimatedBone) {
    Body b;
    load_body(b);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(b.player->play("walk", 0.0f));
    b.player->seek(1.0f, true);
    // Zero time keeps the clip at 1.0 s; the frame only carries the new pose to the sockets.
    b.tree.process_frame(0.0);  // the attachment pass runs after the players
    Node3D* sword = b.skeleton->get_node("hand_socket/Sword");
    ASSERT_NE(sword, nullptr);
    // Spine at (2, 2, 0) in the world, turned a quarter about z: the socket's
    // offset and the sword's turn with it.
    expect_vec3(sword->parent()->global_position(), {1.5f, 2, 0}, "socket follows spine");
    // The quarter turn takes the offset (0, 0.5, 0) to (-0.5, 0, 0), putting the socket at x =
    // 1.5, and the sword's (1, 0, 0) to (0, 1, 0), putting it one unit above.
    expect_vec3(sword->global_position(), {1.5f, 3, 0}, "sword follows spine");

    // A socket elsewhere in the tree, following the same bone from outside,
    // lands on the same world point.
    auto* outside = b.tree.create<BoneAttachment3D>("Outside", "spine");
    b.tree.root()->add_child(outside);
    outside->set_external_skeleton(b.skeleton->handle());
    // With the same offset both attachments must agree. This one hangs under the tree's root, not
    // under the skeleton, so the skeleton's world transform has to be brought in.
    outside->set_offset(dynamic_cast<BoneAttachment3D*>(sword->parent())->offset());
    ASSERT_TRUE(outside->update_pose());
    expect_vec3(outside->global_position(), {1.5f, 2, 0}, "external socket");

    // Skinning with (pose x inverse rest) in skeleton space reproduces what
    // the file's joints and inverse bind matrices say: vertex 2 rides spine
    // to (1, 2.5, 0).
    auto* mesh_node = dynamic_cast<MeshInstance3D*>(b.skeleton->get_node("BodyMesh"));
    ASSERT_NE(mesh_node, nullptr);
    const glm::vec3 v = mesh_node->mesh()->surface(0)->arrays.positions[2];
    // Worked through for v = (0.5, 3, 0): undoing the rest gives (0.5, 1, 0), the quarter turn
    // (-1, 0.5, 0), the spine's place (-1, 2.5, 0), and the skeleton's x = 2 makes it (1, 2.5, 0).
    const Transform3D skin = b.skeleton->bone_global_pose(1) * b.skeleton->bone_global_rest(1).affine_inverse();
    expect_vec3(b.skeleton->global_transform().xform(skin.xform(v)), {1, 2.5f, 0}, "skinned vertex");
}

std::vector<std::uint8_t> text_bytes(const std::string& s) { return std::vector<std::uint8_t>(s.begin(), s.end()); }

// A model whose asset extras nest `depth` lists deep (the JSON itself two levels more).
std::string deep_extras(int depth) {
    const auto n = static_cast<std::size_t>(depth);
    return R"({"asset":{"version":"2.0","extras":)" + std::string(n, '[') + std::string(n, ']') + "}}";
}

// A GLB holding only the JSON chunk (padded with spaces to four bytes).
std::vector<std::uint8_t> glb_of(std::string json) {
    while (json.size() % 4 != 0) json += ' ';
    const auto u32 = [](std::vector<std::uint8_t>& out, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    std::vector<std::uint8_t> out = {'g', 'l', 'T', 'F'};
    u32(out, 2);
    // The total counts the 12-byte file header, the 8-byte chunk header and the JSON with its
    // padding.
    u32(out, static_cast<std::uint32_t>(20 + json.size()));
    u32(out, static_cast<std::uint32_t>(json.size()));
    u32(out, 0x4E4F534Au);  // "JSON"
    out.insert(out.end(), json.begin(), json.end());
    return out;
}

TEST(GltfLoader, BrokenInputIsAnErrorNeverACrash) {
    const std::vector<std::uint8_t> good = gltf_test::body_glb();
    std::vector<std::uint8_t> wrong_magic = good;
    // Bytes 0 to 3 hold the magic, 4 to 7 the version and 8 to 11 the total length, low byte
    // first.
    wrong_magic[3] = 'X';
    std::vector<std::uint8_t> version_one = good;
    version_one[4] = 1;
    std::vector<std::uint8_t> short_bin = good;
    short_bin[8] = static_cast<std::uint8_t>(short_bin[8] - 4);  // header length cuts the BIN chunk
    std::vector<std::uint8_t> declared_twelve = good;  // below the 20 bytes of the two headers
    declared_twelve[8] = 12;
    declared_twelve[9] = declared_twelve[10] = declared_twelve[11] = 0;
    std::vector<std::uint8_t> twenty_bytes(good.begin(), good.begin() + 20);
    // The declared length matches the real one, so the refusal has to come from the JSON chunk,
    // whose header promises data that is not there.
    twenty_bytes[8] = 20;
    twenty_bytes[9] = twenty_bytes[10] = twenty_bytes[11] = 0;
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        GltfError error;
    };
    // The bare JSON rows are loaded under a .glb name too, so the content, not the extension,
    // decides how bytes are read. The depth rows lie on both sides of a limit: 250 lists plus the
    // two objects still parse and fail only for want of a scene, 20000 do not. In the cycle, nodes
    // 0 and 1 are each other's child; in the row after it, node 2 hangs under both 0 and 1.
    const Case cases[] = {
        {"empty", {}, GltfError::truncated},
        {"declared length 12", declared_twelve, GltfError::truncated},
        {"20-byte file", twenty_bytes, GltfError::truncated},
        {"deep extras", text_bytes(deep_extras(20000)), GltfError::parse_failed},
        {"deep extras in a GLB", glb_of(deep_extras(20000)), GltfError::parse_failed},
        {"nesting at the cap reaches the reader", text_bytes(deep_extras(250)), GltfError::no_scene},
        {"half", std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<long>(good.size() / 2)),
         GltfError::truncated},
        {"header only", std::vector<std::uint8_t>(good.begin(), good.begin() + 10), GltfError::truncated},
        {"short bin chunk", short_bin, GltfError::truncated},
        {"wrong magic", wrong_magic, GltfError::bad_magic},
        {"version 1", version_one, GltfError::unsupported_version},
        {"bad json", text_bytes("{\"asset\": {\"version\": "), GltfError::parse_failed},
        {"no asset", text_bytes("{\"nodes\": []}"), GltfError::parse_failed},
        {"nothing in it", text_bytes(R"({"asset":{"version":"2.0"}})"), GltfError::no_scene},
        {"cycle", text_bytes(R"({"asset":{"version":"2.0"},"nodes":[{"children":[1]},{"children":[0]}],"scenes":[{"nodes":[0]}]})"),
         GltfError::bad_hierarchy},
        {"two parents",
         text_bytes(R"({"asset":{"version":"2.0"},"nodes":[{"children":[2]},{"children":[2]},{}],"scenes":[{"nodes":[0,1]}]})"),
         GltfError::bad_hierarchy},
    };
    for (const Case& c : cases) {
        const GltfLoadResult r = load(c.bytes, "x.glb");
        EXPECT_FALSE(r.ok()) << c.what;
        EXPECT_EQ(r.error, c.error) << c.what << ": " << r.message;
        EXPECT_EQ(r.scene, nullptr) << c.what;
    }
    const GltfLoadResult missing = GltfLoader::load_file("/nonexistent/dir/model.glb");
    EXPECT_EQ(missing.error, GltfError::file_missing);
    EXPECT_EQ(missing.error_code(), 1);
    EXPECT_STREQ(gltf_error_id(missing.error), "file_missing");
    EXPECT_STREQ(gltf_error_id(GltfError::truncated), "truncated");
}

TEST(GltfLoader, EveryCutAndFlippedByteIsSurvived) {
    const std::vector<std::uint8_t> good = gltf_test::body_glb();
    // n stops short of the full size, so every prefix is incomplete and has to be refused; n = 0
    // is the empty file.
    for (std::size_t n = 0; n < good.size(); ++n) {
        const GltfLoadResult r = GltfLoader::load_memory(good.data(), n, "cut.glb");
        ASSERT_FALSE(r.ok()) << "a cut at " << n << " loaded";
    }
    // Fixed positions spread over header, JSON and binary chunk; a flipped
    // byte may load or be refused, but must never crash the instancing.
    SceneTree tree;
    std::uint32_t state = 12345u;
    for (int i = 0; i < 400; ++i) {
        state = state * 1664525u + 1013904223u;
        std::vector<std::uint8_t> bytes = good;
        // Flips one bit. The byte is picked from the higher bits of state, because the low bits of
        // such a generator repeat soon; the lowest three run through all eight values in turn, so
        // 400 rounds use each bit number 50 times.
        bytes[(state >> 8) % bytes.size()] ^= static_cast<std::uint8_t>(1u << (state % 8));
        const GltfLoadResult r = GltfLoader::load_memory(bytes.data(), bytes.size(), "flipped.glb");
        // Freed at once, so instances do not pile up and the node count afterwards shows whether
        // instancing left strays.
        if (r.ok()) tree.free_node(r.scene->instantiate(tree));
    }
    EXPECT_EQ(tree.node_count(), 1u);  // just the root
}

// Damage to one part costs that part, not the model. The second mesh's accessor asks for 9 vectors
// of 12 bytes, 108 in all, from a view of 36. The load still succeeds and both nodes keep a mesh,
// only without surfaces, so code that uses a loaded mesh must expect a surface count of 0.
TEST(GltfLoader, BrokenPartsAreSkippedWithAWarning) {
    // An index past the end of the positions and an accessor beyond its view.
    const std::string json =
        R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0,1]}],)"
        R"("nodes":[{"name":"Good","mesh":0},{"name":"Bad","mesh":1}],)"
        R"("buffers":[{"byteLength":44,"uri":"data:application/octet-stream;base64,)"
        R"(AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAAAQACAAMAAAA="}],)"
        R"("bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":36},{"buffer":0,"byteOffset":36,"byteLength":6}],)"
        R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3"},)"
        R"({"bufferView":1,"componentType":5123,"count":3,"type":"SCALAR"},)"
        R"({"bufferView":0,"componentType":5126,"count":9,"type":"VEC3"}],)"
        R"("meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":1}]},)"
        R"({"primitives":[{"attributes":{"POSITION":2}}]}]})";
    const GltfLoadResult r = load(text_bytes(json), "broken.gltf");
    ASSERT_TRUE(r.ok()) << r.message;
    SceneTree tree;
    Node3D* root = r.scene->instantiate(tree);
    EXPECT_EQ(root->name(), "broken");
    auto* good = dynamic_cast<MeshInstance3D*>(root->get_node("Good"));
    auto* bad = dynamic_cast<MeshInstance3D*>(root->get_node("Bad"));
    ASSERT_NE(good, nullptr);
    ASSERT_NE(bad, nullptr);
    // Index 3 of a three-vertex surface is refused; the oversized accessor too.
    EXPECT_EQ(good->mesh()->surface_count(), 0u);
    EXPECT_EQ(bad->mesh()->surface_count(), 0u);
    EXPECT_GE(r.warnings.size(), 2u);
}

TEST(GltfLoader, UnnamedAndRepeatedNamesStayDistinct) {
    const std::string json =
        R"({"asset":{"version":"2.0"},"scenes":[{"nodes":[0,1]}],"nodes":[{},{"name":"Prop"}],)"
        R"("animations":[{"name":"spin","channels":[],"samplers":[]},{"name":"spin","channels":[],"samplers":[]},)"
        R"({"channels":[],"samplers":[]}]})";
    const GltfLoadResult r = load(text_bytes(json), "/data/props/windmill.gltf");
    ASSERT_TRUE(r.ok()) << r.message;
    SceneTree tree;
    Node3D* root = r.scene->instantiate(tree);
    EXPECT_EQ(root->name(), "windmill");
    // An unnamed node is called after its index, and a player is added for the animations although
    // they have no channels.
    EXPECT_EQ(child_names(root), (std::vector<std::string>{"node_0", "Prop", "AnimationPlayer"}));
    // The second spin gets a suffix and the unnamed clip takes its index in the file, 2, so the
    // three can be told apart by name.
    EXPECT_EQ(r.scene->clip_names(), (std::vector<std::string>{"spin", "spin_2", "animation_2"}));
}

}  // namespace
}  // namespace qv::engine
