// Validates the packaged art with the loader the game uses: every GLB of the
// manifest loads and carries the node, bone, socket, clip and material names that
// the match scene binds by name, the committed files match their digests, and a
// copy with a required name removed is refused with a message naming it.
#include <gtest/gtest.h>
#include <tiny_gltf.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/digest.hpp"
#include "presentation/world/authored_arena_height.hpp"

namespace fs = std::filesystem;

namespace {

// Checks run from the manifest outwards: paths and digests are read from it, and check_glb loads a
// model and picks a contract from its packaged path. The contracts build a Scene, which resolves
// parents and world matrices once, then append readable messages to a shared Errors list instead
// of stopping at the first problem. An empty list means the model passes. The last test damages
// loaded models, writes them to a temporary folder and sends them through the same check_glb,
// comparing messages word for word, so the wording in the contracts is part of what is tested.
const std::string ROOT = QV_SOURCE_DIR;
const std::string MANIFEST = "assets/MANIFEST.sha256";
const std::array<const char*, 5> LAUNCH_FACTIONS = {"human", "dwarf", "elf", "orc", "devil"};
// Devil has a unit body but no entry here, so no devil structures are required.
const std::array<const char*, 4> STRUCTURE_FOLDERS = {"human", "dwarf", "elf", "orc"};
// "Interact" and "Cheer" are the clips the scene finds for building and for a victory.
const std::array<const char*, 9> CLIPS = {"Idle_Armed", "Walking_Armed", "Running_Armed", "1H_Melee_Attack_Chop",
                                          "Block", "Hit_A", "Death_A", "Interact", "Cheer"};
// These are looked up among the skin's joints; a plain node with the right name does not satisfy
// the check.
const std::array<const char*, 9> BODY_BONES = {"foot.l",           "toes.l",      "foot.r",
                                               "toes.r",           "socket_weapon_r", "socket_shield_forearm_l",
                                               "socket_helmet",    "socket_chest",    "socket_wings"};
const std::array<const char*, 11> PROPS = {"conifer_tree_a", "conifer_tree_b", "broadleaf_tree", "rock_cluster_a",
                                           "rock_cluster_b", "rock_cluster_c", "timber_pile",    "ore_pile",
                                           "barrel_prop",    "crate_prop",     "lantern_prop"};
const std::array<const char*, 6> PAINTERLY = {"forest_deep", "forest_light", "aged_timber",
                                              "timber_highlight", "dark_stone", "stone_edge"};
constexpr double BODY_HEIGHT = 1.574;
// A dwarf stands a head shorter than the other bodies.
constexpr double DWARF_HEIGHT = 1.24;

// Decided by the path alone, so heroes are held to the common height.
double body_height(const std::string& path) {
    return path.find("/dwarf/") != std::string::npos ? DWARF_HEIGHT : BODY_HEIGHT;
}

// Binary mode keeps the bytes as stored, which the digest comparison depends on. A file that
// cannot be opened reads as an empty string.
std::string read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string lower(std::string s) {
    // The cast to unsigned char matters: std::tolower is undefined for negative values other than
    // EOF, which a plain char may hold.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool ends_with(const std::string& s, const std::string& tail) {
    // The size test comes first because the subtraction is unsigned and would wrap for a string
    // shorter than the tail.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::map<std::string, std::string> read_manifest() {
    std::map<std::string, std::string> out;
    std::istringstream lines(read_bytes(ROOT + "/" + MANIFEST));
    std::string line;
    while (std::getline(lines, line)) {
        const auto gap = line.find("  ");
        // Keyed by path, with the digest as value. If a path is listed twice, the later digest
        // replaces the earlier one.
        if (gap != std::string::npos) out[line.substr(gap + 2)] = line.substr(0, gap);
    }
    return out;
}

// Every packaged file the scene loads by path.
std::vector<std::string> required_paths() {
    std::vector<std::string> out;
    for (const char* race : LAUNCH_FACTIONS) {
        out.push_back(std::string("assets/factions/") + race + "/units/recruit/unit_body.glb");
    }
    out.push_back("assets/factions/devil/units/recruit/devilteamcolor_cloth.png");
    out.push_back("assets/heroes/aegis_marshal/aegis_marshal.glb");
    out.push_back("assets/heroes/trailblazer/trailblazer.glb");
    // 4 folders x 3 assets x 3 states gives 36 structure files, the same 36 that the GLB count
    // further down adds in.
    for (const char* folder : STRUCTURE_FOLDERS) {
        for (const char* asset : {"kvx_garage", "low_barricade", "defense_tower"}) {
            for (const char* state : {"", "_damaged", "_critical"}) {
                out.push_back(std::string("assets/map_creator/kvx_2026_concept_v1/") + folder + "/" + asset + state +
                              ".glb");
            }
        }
    }
    for (const char* prop : PROPS) out.push_back(std::string("assets/map_creator/kvx_2026_concept_v1/shared/") + prop + ".glb");
    out.push_back("assets/map_creator/kvx_2026_concept_v1/shared/dirt_clearing.glb");
    out.push_back("assets/map_creator/authored_arena_v2/authored_foundry_arena_v2.glb");
    for (const char* family : {"grass", "dirt", "cliff", "moss"}) {
        for (const char* map : {"albedo", "normal", "roughness", "height", "ao"}) {
            out.push_back(std::string("assets/map_creator/authored_arena_v2/materials/") + family + "_" + map + ".png");
        }
    }
    for (const char* t : {"meadow_grass_ai_v2", "meadow_grass_ai_v2_normal", "packed_earth_ai_v2", "cliff_stone_ai_v2",
                          "grass_tile_v3", "mobile_grass_tile_v3", "packed_dirt_tile_v3", "foliage_tile_v3",
                          "foliage_normal_v3", "aged_timber_tile_v3", "aged_timber_normal_v3", "stone_tile_v3",
                          "stone_normal_v3"}) {
        out.push_back(std::string("assets/original/terrain/") + t + ".png");
    }
    for (const char* s : {"impactPunch_medium_000.ogg", "impactPunch_medium_001.ogg", "impactPunch_medium_002.ogg",
                          "impactPlate_heavy_002.ogg", "impactWood_heavy_003.ogg", "impactBell_heavy_002.ogg",
                          "click_002.ogg", "confirmation_001.ogg", "drop_003.ogg", "select_005.ogg",
                          "error_004.ogg", "generated/battlefield_ambience_loop.wav",
                          "music/determined_pursuit_loop.ogg", "generated/sword_swing_01.wav",
                          "generated/sword_swing_02.wav", "combat/sword_clash_short_04.ogg",
                          "generated/stone_structure_hit.wav"}) {
        out.push_back(std::string("assets/audio/") + s);
    }
    return out;
}

// ---- glTF reading --------------------------------------------------------------

using Mat4 = std::array<double, 16>;  // column-major, as glTF stores it

Mat4 identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

// Returns a * b, so b acts on a point first and a second. Element (row, c) lives at c * 4 + row;
// swapping the arguments would put a child's transform outside its parent's.
Mat4 mul(const Mat4& a, const Mat4& b) {
    Mat4 r{};
    for (int c = 0; c < 4; ++c) {
        for (int row = 0; row < 4; ++row) {
            double s = 0.0;
            for (int k = 0; k < 4; ++k) s += a[k * 4 + row] * b[c * 4 + k];
            r[c * 4 + row] = s;
        }
    }
    return r;
}

// An explicit matrix wins over translation, rotation and scale. Otherwise missing parts take the
// identity values, and the result scales first, then rotates, then translates.
Mat4 local_matrix(const tinygltf::Node& n) {
    if (n.matrix.size() == 16) {
        Mat4 m{};
        std::copy(n.matrix.begin(), n.matrix.end(), m.begin());
        return m;
    }
    const double tx = n.translation.size() == 3 ? n.translation[0] : 0.0;
    const double ty = n.translation.size() == 3 ? n.translation[1] : 0.0;
    const double tz = n.translation.size() == 3 ? n.translation[2] : 0.0;
    const double x = n.rotation.size() == 4 ? n.rotation[0] : 0.0;
    const double y = n.rotation.size() == 4 ? n.rotation[1] : 0.0;
    const double z = n.rotation.size() == 4 ? n.rotation[2] : 0.0;
    const double w = n.rotation.size() == 4 ? n.rotation[3] : 1.0;
    const double sx = n.scale.size() == 3 ? n.scale[0] : 1.0;
    const double sy = n.scale.size() == 3 ? n.scale[1] : 1.0;
    const double sz = n.scale.size() == 3 ? n.scale[2] : 1.0;
    // Written column by column from the quaternion, which must be of unit length. For a half turn
    // about y, (0, 1, 0, 0), the first column is (-1, 0, 0) and the third (0, 0, -1), so x and z
    // flip and y stays.
    return {(1 - 2 * (y * y + z * z)) * sx, (2 * (x * y + z * w)) * sx, (2 * (x * z - y * w)) * sx, 0,
            (2 * (x * y - z * w)) * sy, (1 - 2 * (x * x + z * z)) * sy, (2 * (y * z + x * w)) * sy, 0,
            (2 * (x * z + y * w)) * sz, (2 * (y * z - x * w)) * sz, (1 - 2 * (x * x + y * y)) * sz, 0,
            tx, ty, tz, 1};
}

// Treats the input as a point, so the translation column is added. The bottom row is ignored,
// which holds for the affine matrices built here.
std::array<double, 3> apply(const Mat4& m, double x, double y, double z) {
    return {m[0] * x + m[4] * y + m[8] * z + m[12], m[1] * x + m[5] * y + m[9] * z + m[13],
            m[2] * x + m[6] * y + m[10] * z + m[14]};
}

// Keeps a reference to the model, not a copy, so the model must outlive the Scene and its node
// list must not change meanwhile. parent and world run parallel to model.nodes; a parent of -1
// marks a root.
struct Scene {
    const tinygltf::Model& model;
    std::vector<int> parent;
    std::vector<Mat4> world;

    explicit Scene(const tinygltf::Model& m) : model(m), parent(m.nodes.size(), -1), world(m.nodes.size(), identity()) {
        // glTF stores children, not parents, so the links are inverted here. The upward walk from
        // the weapon socket relies on them.
        for (std::size_t i = 0; i < m.nodes.size(); ++i) {
            for (int c : m.nodes[i].children) {
                if (c >= 0 && static_cast<std::size_t>(c) < parent.size()) parent[c] = static_cast<int>(i);
            }
        }
        std::function<void(int, const Mat4&)> walk = [&](int n, const Mat4& above) {
            // A node's world matrix is finished before its children are visited, as they multiply
            // onto it.
            world[n] = mul(above, local_matrix(m.nodes[n]));
            for (int c : m.nodes[n].children) walk(c, world[n]);
        };
        // Roots are found by having no parent, not through the scene lists, so nodes outside any
        // scene get a world matrix as well.
        for (std::size_t i = 0; i < m.nodes.size(); ++i) {
            if (parent[i] < 0) walk(static_cast<int>(i), identity());
        }
    }

    // Exact, case-sensitive match; the lowest node index wins when names repeat, and -1 means
    // none. Callers must test for -1 before indexing.
    int find(const std::string& name) const {
        for (std::size_t i = 0; i < model.nodes.size(); ++i) {
            if (model.nodes[i].name == name) return static_cast<int>(i);
        }
        return -1;
    }

    // First node in depth-first order of the scene whose name contains the text.
    int find_containing(const std::string& text) const {
        // Tests a node before its children, so a parent wins over a descendant that also matches.
        // Unlike find, this starts from the scene lists, and a node no scene reaches is not found.
        std::function<int(int)> walk = [&](int n) {
            if (model.nodes[n].name.find(text) != std::string::npos) return n;
            for (int c : model.nodes[n].children) {
                const int hit = walk(c);
                if (hit >= 0) return hit;
            }
            return -1;
        };
        for (const auto& scene : model.scenes) {
            for (int n : scene.nodes) {
                const int hit = walk(n);
                if (hit >= 0) return hit;
            }
        }
        return -1;
    }

    // The node itself counts, so an assembly may hold its mesh directly or at any depth beneath
    // it.
    bool has_mesh_below(int n) const {
        if (model.nodes[n].mesh >= 0) return true;
        return std::any_of(model.nodes[n].children.begin(), model.nodes[n].children.end(),
                           [&](int c) { return has_mesh_below(c); });
    }

    // The translation column is where the node's local (0, 0, 0) ends up in the world.
    std::array<double, 3> origin(int n) const { return {world[n][12], world[n][13], world[n][14]}; }
};

// Returns an empty list for a missing accessor, for anything but float triples, and for data that
// would run past the buffer; check_terrain reports all of these as missing positions.
std::vector<std::array<float, 3>> read_vec3(const tinygltf::Model& m, int accessor_index) {
    std::vector<std::array<float, 3>> out;
    if (accessor_index < 0) return out;
    const auto& acc = m.accessors[accessor_index];
    if (acc.componentType != TINYGLTF_COMPONENT_TYPE_FLOAT || acc.type != TINYGLTF_TYPE_VEC3 || acc.bufferView < 0) {
        return out;
    }
    const auto& view = m.bufferViews[acc.bufferView];
    const auto& data = m.buffers[view.buffer].data;
    // A stride of 0 means tightly packed, and three floats take 12 bytes.
    const std::size_t stride = view.byteStride ? view.byteStride : 12;
    const std::size_t start = view.byteOffset + acc.byteOffset;
    // The last vertex needs just its own 12 bytes, not a full stride. Three vertices at stride 16
    // need 2 * 16 + 12 = 44 bytes, so demanding 48 would reject a valid interleaved buffer.
    if (start + stride * (acc.count ? acc.count - 1 : 0) + 12 > data.size()) return out;
    out.resize(acc.count);
    // Copying bytes avoids reading floats through a pointer that may not be aligned.
    for (std::size_t i = 0; i < acc.count; ++i) std::memcpy(out[i].data(), &data[start + i * stride], 12);
    return out;
}

struct Bounds {
    // Starts inside out, lo at plus infinity and hi at minus infinity, so the first point sets
    // both and an untouched box reports empty. hi is initialised from lo, so lo must stay declared
    // first.
    std::array<double, 3> lo{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::infinity()};
    std::array<double, 3> hi{-lo[0], -lo[1], -lo[2]};
    bool empty() const { return lo[0] > hi[0]; }
    double size(int axis) const { return hi[axis] - lo[axis]; }
};

// World bounds of the mesh primitives (all, or those whose material name holds
// `material`), from the accessor bounds, in the rest pose.
Bounds mesh_bounds(const Scene& s, const std::string& material = "") {
    Bounds b;
    for (std::size_t n = 0; n < s.model.nodes.size(); ++n) {
        const int mesh = s.model.nodes[n].mesh;
        if (mesh < 0) continue;
        // Skinned meshes are placed by their joints; the exporter leaves the node
        // itself at the armature's origin, so its world transform stands.
        for (const auto& prim : s.model.meshes[mesh].primitives) {
            // With a filter set, a primitive without a material is left out, and the match is
            // case-sensitive. An unmatched filter therefore gives an empty box, which the beard
            // checks use.
            if (!material.empty() && (prim.material < 0 ||
                                      s.model.materials[prim.material].name.find(material) == std::string::npos)) {
                continue;
            }
            const auto it = prim.attributes.find("POSITION");
            if (it == prim.attributes.end()) continue;
            const auto& acc = s.model.accessors[it->second];
            // Primitives without three-component bounds are skipped, since their vertices are not
            // read here.
            if (acc.minValues.size() != 3 || acc.maxValues.size() != 3) continue;
            // The three low bits of corner choose max or min per axis: corner 5 is max x, min y,
            // max z. All eight are transformed because a rotation can turn any of them into the
            // new extreme. On a rotated node the result may be larger than the mesh itself.
            for (int corner = 0; corner < 8; ++corner) {
                const auto p = apply(s.world[n], (corner & 1) ? acc.maxValues[0] : acc.minValues[0],
                                     (corner & 2) ? acc.maxValues[1] : acc.minValues[1],
                                     (corner & 4) ? acc.maxValues[2] : acc.minValues[2]);
                for (int a = 0; a < 3; ++a) {
                    b.lo[a] = std::min(b.lo[a], p[a]);
                    b.hi[a] = std::max(b.hi[a], p[a]);
                }
            }
        }
    }
    return b;
}

// Lowest and highest world y of every mesh in the scene.
std::pair<double, double> vertical_extent(const Scene& s) {
    const Bounds b = mesh_bounds(s);
    return {b.lo[1], b.hi[1]};
}

std::set<std::string> material_names(const tinygltf::Model& m) {
    std::set<std::string> out;
    for (const auto& mat : m.materials) out.insert(mat.name);
    return out;
}

// ---- contracts -----------------------------------------------------------------

using Errors = std::vector<std::string>;

// Problems are collected, not thrown, so one run lists everything wrong with a body.
// BrokenCopiesAreRefusedWithTheMissingName compares several of these messages in full; change the
// wording in both places.
void check_body(const std::string& path, const tinygltf::Model& m, const std::string& glb_file, Errors& e) {
    const Scene s(m);
    if (m.skins.size() != 1) e.push_back(path + ": expected one skin, found " + std::to_string(m.skins.size()));
    std::set<std::string> joints;
    for (const auto& skin : m.skins) {
        for (int j : skin.joints) joints.insert(m.nodes[j].name);
    }
    for (const char* bone : BODY_BONES) {
        if (!joints.count(bone)) e.push_back(path + ": missing bone \"" + bone + "\"");
    }
    const int socket = s.find("KvxGearSocket__weapon");
    if (socket < 0) {
        e.push_back(path + ": missing weapon socket \"KvxGearSocket__weapon\"");
    } else {
        bool under_hand = false;
        // Climbs from the socket to the root, so the hand bone may be any ancestor and need not be
        // the direct parent. The dot in the prefix keeps names such as "handle" from matching.
        for (int p = s.parent[socket]; p >= 0; p = s.parent[p]) {
            if (m.nodes[p].name.rfind("hand.", 0) == 0) under_hand = true;
        }
        if (!under_hand) e.push_back(path + ": \"KvxGearSocket__weapon\" does not hang under a hand bone");
    }
    std::set<std::string> clips;
    for (const auto& a : m.animations) {
        // An animation without channels moves nothing, so its name alone does not count as having
        // the clip.
        if (!a.channels.empty()) clips.insert(a.name);
    }
    for (const char* clip : CLIPS) {
        if (!clips.count(clip)) e.push_back(path + ": missing clip \"" + clip + "\"");
    }
    const auto [lo, hi] = vertical_extent(s);
    const double height = body_height(path);
    // Feet may be 0.02 off the ground and the height 0.05 off target. A human from 0.01 to 1.60 is
    // 1.59 tall, 0.016 over 1.574, and passes. A body without measurable meshes has infinite
    // bounds and fails here too.
    if (std::fabs(lo) > 0.02 || std::fabs(hi - lo - height) > 0.05) {
        char tall[16];
        std::snprintf(tall, sizeof tall, "%.3f", height);
        e.push_back(path + ": body is not about " + tall + " units tall standing on y = 0 (from " +
                    std::to_string(lo) + " to " + std::to_string(hi) + ")");
    }
    for (const char* side : {"l", "r"}) {
        const int foot = s.find(std::string("foot.") + side);
        const int toes = s.find(std::string("toes.") + side);
        // Toes must lie more than 0.01 ahead of the foot towards -Z, which catches a body exported
        // facing the wrong way. A missing foot or toe was already reported as a missing bone, so
        // it is passed over here.
        if (foot >= 0 && toes >= 0 && !(s.origin(toes)[2] < s.origin(foot)[2] - 0.01)) {
            e.push_back(path + ": toes." + side + " does not point along -Z");
        }
    }
    const std::string dir = fs::path(glb_file).parent_path().string();
    if (path.find("/devil/") != std::string::npos) {
        bool accent = false;
        for (const auto& mat : m.materials) {
            // The accent pass matches this name as written, in lower case.
            if (mat.name.find("devilteamcolor_cloth") == std::string::npos) continue;
            const int tex = mat.pbrMetallicRoughness.baseColorTexture.index;
            // An index or source below 0 means the material has no base colour image.
            if (tex < 0 || m.textures[tex].source < 0) continue;
            const auto& image = m.images[m.textures[tex].source];
            // The image path is relative to the GLB on disk, so it is resolved from the file's own
            // folder. Normalising removes ".." steps first, so the folder test sees where the file
            // really is.
            const std::string file = (fs::path(dir) / image.uri).lexically_normal().generic_string();
            // An image embedded in the GLB has no uri and does not count; the texture must be a
            // separate file in the recruit folder.
            accent = !image.uri.empty() && fs::exists(file) &&
                     file.find("/assets/factions/devil/units/recruit/") != std::string::npos;
        }
        if (!accent) {
            e.push_back(path + ": missing material \"devilteamcolor_cloth\" with its albedo texture in the recruit "
                               "folder");
        }
    }
    if (path.rfind("assets/heroes/", 0) == 0) {
        bool crest = false;
        // Compared in lower case, so "Crest" and "crest" both pass, unlike the devil cloth name.
        for (const auto& name : material_names(m)) crest = crest || lower(name).find("crest") != std::string::npos;
        if (!crest) e.push_back(path + ": missing a crest material");
    }
}

// The name alone is not enough: an assembly that is an empty node gets its own message, distinct
// from a missing one.
void require_assembly(const std::string& path, const Scene& s, const char* name, Errors& e) {
    const int n = s.find(name);
    if (n < 0) {
        e.push_back(path + ": missing assembly \"" + name + "\"");
    } else if (!s.has_mesh_below(n)) {
        e.push_back(path + ": assembly \"" + name + "\" has no geometry");
    }
}

// Each stage returns on failure because the next depends on it: without positions there is no box,
// and without a full grid the height comparison would index or measure nonsense.
void check_terrain(const std::string& path, const tinygltf::Model& m, const Scene& s, Errors& e) {
    const int n = s.find_containing("AuthoredArenaV2ContinuousTerrain");
    if (n < 0 || m.nodes[n].mesh < 0 || m.meshes[m.nodes[n].mesh].primitives.empty()) {
        e.push_back(path + ": missing terrain mesh \"AuthoredArenaV2ContinuousTerrain\"");
        return;
    }
    const auto& prim = m.meshes[m.nodes[n].mesh].primitives[0];
    const auto it = prim.attributes.find("POSITION");
    // Index -1 makes read_vec3 return an empty list, so a missing attribute and unreadable data
    // share one message.
    const auto verts = read_vec3(m, it == prim.attributes.end() ? -1 : it->second);
    if (verts.empty()) {
        e.push_back(path + ": terrain has no vertex positions");
        return;
    }
    // The scene's grid cache: one vertex per 0.32 grid point of the mesh's box.
    float lo_x = verts[0][0], hi_x = lo_x, lo_z = verts[0][2], hi_z = lo_z;
    for (const auto& v : verts) {
        lo_x = std::min(lo_x, v[0]);
        hi_x = std::max(hi_x, v[0]);
        lo_z = std::min(lo_z, v[2]);
        hi_z = std::max(hi_z, v[2]);
    }
    // Points are one more than steps: a side of 192 gives 600 steps and 601 columns, and 136 gives
    // 426 rows. The minimum of 2 keeps the divisors cols - 1 and rows - 1 from being zero.
    const long cols = std::max(2L, std::lround((hi_x - lo_x) / 0.32) + 1);
    const long rows = std::max(2L, std::lround((hi_z - lo_z) / 0.32) + 1);
    if (static_cast<long>(verts.size()) != cols * rows) {
        e.push_back(path + ": terrain is not a complete 0.32 height grid (" + std::to_string(verts.size()) +
                    " vertices for " + std::to_string(cols) + " x " + std::to_string(rows) + ")");
        return;
    }
    const double step_x = (hi_x - lo_x) / static_cast<double>(cols - 1);
    const double step_z = (hi_z - lo_z) / static_cast<double>(rows - 1);
    // Only this node's own transform is applied to the vertices, not those of its ancestors.
    const Mat4 local = local_matrix(m.nodes[n]);
    // NaN marks a cell no vertex has filled. As vertices and cells are equal in number, two
    // vertices sharing a cell must leave another one empty, so the hole count also exposes
    // duplicates.
    std::vector<float> heights(static_cast<std::size_t>(cols * rows), std::numeric_limits<float>::quiet_NaN());
    for (const auto& v : verts) {
        const auto p = apply(local, v[0], v[1], v[2]);
        // Rounds to the nearest grid line, so vertex order does not matter: a vertex 0.64 from
        // lo_x with a step of 0.32 goes to column 2. The clamp keeps rounding at the edges inside
        // the array.
        const long c = std::clamp(std::lround((p[0] - lo_x) / step_x), 0L, cols - 1);
        const long r = std::clamp(std::lround((p[2] - lo_z) / step_z), 0L, rows - 1);
        heights[static_cast<std::size_t>(r * cols + c)] = static_cast<float>(p[1]);
    }
    long holes = 0;
    for (float h : heights) holes += std::isfinite(h) ? 0 : 1;
    if (holes) {
        e.push_back(path + ": terrain height grid has " + std::to_string(holes) + " holes");
        return;
    }
    // The grid is sampled from the analytic arena height at every point.
    double worst = 0.0;
    // A sample is enough: for 426 rows and 601 columns this visits 61 x 121 = 7381 points. The
    // strides 7 and 5 start at the first row and column.
    for (long r = 0; r < rows; r += 7) {
        for (long c = 0; c < cols; c += 5) {
            // Turns a grid point back into the units height_world takes; world x = 0, z = 0
            // corresponds to 48000, 34000.
            const double x_mu = (lo_x + c * step_x) / qv::AuthoredArenaHeight::MU_TO_WORLD + 48000.0;
            const double y_mu = (lo_z + r * step_z) / qv::AuthoredArenaHeight::MU_TO_WORLD + 34000.0;
            worst = std::max(worst, std::fabs(heights[static_cast<std::size_t>(r * cols + c)] -
                                              qv::AuthoredArenaHeight::height_world(x_mu, y_mu)));
        }
    }
    if (worst > 1e-4) e.push_back(path + ": terrain departs from the analytic arena height by " + std::to_string(worst));
}

// A terrain failure does not end the arena check; the grass and cliff problems are still reported
// beside it.
void check_arena(const std::string& path, const tinygltf::Model& m, Errors& e) {
    const Scene s(m);
    check_terrain(path, m, s, e);
    if (s.find_containing("ReferenceGrassAndFlowers") < 0) {
        e.push_back(path + ": missing mesh \"ReferenceGrassAndFlowers\"");
    }
    bool cliff = false;
    for (const auto& name : material_names(m)) cliff = cliff || lower(name).find("cliff") != std::string::npos;
    if (!cliff) e.push_back(path + ": missing a cliff material");
}

void check_prop(const std::string& path, const std::string& id, const tinygltf::Model& m, Errors& e) {
    const Scene s(m);
    const auto names = material_names(m);
    // One exact name from the list is enough; other materials may be present. The tree and rock
    // rules below are stricter, since a tree made of timber alone would pass this one.
    const bool painterly = std::any_of(PAINTERLY.begin(), PAINTERLY.end(), [&](const char* p) { return names.count(p); });
    if (!painterly) e.push_back(path + ": no painterly material (forest_*, *timber*, dark_stone, stone_edge)");
    if (id == "dirt_clearing") {
        const int surface = s.find("OrganicDirtSurface");
        if (surface < 0 || m.nodes[surface].mesh < 0) e.push_back(path + ": missing mesh \"OrganicDirtSurface\"");
    }
    // Covers the two conifers and the broadleaf tree by name; either of the two forest materials
    // will do.
    const bool tree = id.find("tree") != std::string::npos;
    if (tree && !names.count("forest_deep") && !names.count("forest_light")) {
        e.push_back(path + ": tree without a forest material");
    }
    if (id.rfind("rock_cluster", 0) == 0 && !names.count("dark_stone")) {
        e.push_back(path + ": rock without the dark_stone material");
    }
}

// The contract of one packaged GLB, chosen by its path; empty when it holds.
Errors check_glb(const std::string& path, const std::string& file) {
    tinygltf::Model model;
    tinygltf::TinyGLTF loader;
    std::string err;
    std::string warn;
    // Without a model no contract can run, so the load error is the sole message.
    if (!loader.LoadBinaryFromFile(&model, &err, &warn, file)) return {path + ": does not load: " + err};
    Errors e;
    if (model.scenes.empty() || model.nodes.empty()) e.push_back(path + ": holds no scene");
    const std::string name = fs::path(path).stem().string();
    if (ends_with(path, "/units/recruit/unit_body.glb") || path.rfind("assets/heroes/", 0) == 0) {
        check_body(path, model, file, e);
    } else if (path.rfind("assets/map_creator/authored_arena_v2/", 0) == 0) {
        check_arena(path, model, e);
    } else if (path.find("/kvx_2026_concept_v1/shared/") != std::string::npos) {
        check_prop(path, name, model, e);
    } else {
        // Takes whatever the earlier branches did not, including structures and gear. Prefix
        // matching on the stem applies one rule to the intact, damaged and critical models, while
        // barricades and gear need just a mesh on some node.
        const Scene s(model);
        if (name.rfind("kvx_garage", 0) == 0) {
            require_assembly(path, s, "GarageCraneAssembly", e);
            require_assembly(path, s, "GarageDriveGearAssembly", e);
        } else if (name.rfind("defense_tower", 0) == 0) {
            require_assembly(path, s, "TowerTurretAssembly", e);
        }
        bool geometry = false;
        for (std::size_t n = 0; n < model.nodes.size(); ++n) geometry = geometry || model.nodes[n].mesh >= 0;
        if (!geometry) e.push_back(path + ": has no geometry");
    }
    return e;
}

std::string joined(const Errors& e) {
    std::string s;
    for (const auto& x : e) s += x + "\n";
    return s;
}

}  // namespace

TEST(PackagedAssets, ManifestListsEveryRequiredFileWithItsDigest) {
    const auto manifest = read_manifest();
    ASSERT_FALSE(manifest.empty()) << "no " << MANIFEST << " (tools/art/generate writes it)";
    for (const auto& path : required_paths()) EXPECT_TRUE(manifest.count(path)) << path << " is not packaged";
    for (const auto& [path, digest] : manifest) {
        const std::string file = ROOT + "/" + path;
        ASSERT_TRUE(fs::is_regular_file(file)) << path << " is listed but missing";
        // Digests are compared as text, so the manifest must spell them exactly as sha256_hex
        // does.
        EXPECT_EQ(qv::Digest::sha256_hex(read_bytes(file)), digest) << path << " differs from its manifest digest";
    }
}

TEST(PackagedAssets, EveryGlbLoadsAndCarriesTheNamesTheSceneBindsTo) {
    int glbs = 0;
    for (const auto& entry : read_manifest()) {
        const std::string& path = entry.first;
        if (!ends_with(path, ".glb")) continue;
        ++glbs;
        const Errors e = check_glb(path, ROOT + "/" + path);
        EXPECT_TRUE(e.empty()) << joined(e);
    }
    // Bodies, heroes, structures, props, the arena and the published gear.
    EXPECT_EQ(glbs, 5 + 2 + 36 + 12 + 1 + 226);
}

// At match zoom a dwarf must not pass for a human soldier: a head shorter,
// broader for its height, and bearded down the front of its chest.
TEST(PackagedAssets, TheDwarfIsShortBroadAndBeardedBesideTheHuman) {
    // Declared outside the loop because the Scenes below keep references to them.
    tinygltf::Model human_model;
    tinygltf::Model dwarf_model;
    for (auto [race, model] : {std::pair{"human", &human_model}, std::pair{"dwarf", &dwarf_model}}) {
        tinygltf::TinyGLTF loader;
        std::string err;
        std::string warn;
        const std::string file = ROOT + "/assets/factions/" + race + "/units/recruit/unit_body.glb";
        ASSERT_TRUE(loader.LoadBinaryFromFile(model, &err, &warn, file)) << err;
    }
    const Scene human(human_model);
    const Scene dwarf(dwarf_model);
    const Bounds h = mesh_bounds(human);
    const Bounds d = mesh_bounds(dwarf);
    std::printf("height human %.3f dwarf %.3f; width/height human %.3f dwarf %.3f\n", h.size(1), d.size(1),
                h.size(0) / h.size(1), d.size(0) / d.size(1));
    // With the nominal heights the limit is 0.85 * 1.574 = 1.338, which 1.24 clears.
    EXPECT_LT(d.size(1), 0.85 * h.size(1));
    // Being short is not enough: at equal width the ratio would grow by only 1.574 / 1.24 = 1.27.
    // At the nominal heights the dwarf must be about 1.18 times as wide as the human.
    EXPECT_GT(d.size(0) / d.size(1), 1.5 * (h.size(0) / h.size(1)));
    EXPECT_TRUE(mesh_bounds(human, "Beard").empty());
    const Bounds beard = mesh_bounds(dwarf, "Beard");
    ASSERT_FALSE(beard.empty()) << "the dwarf has no beard material";
    const int chest = dwarf.find("socket_chest");
    // Must stop here on -1, as origin indexes with the result unchecked.
    ASSERT_GE(chest, 0);
    // Bodies face glTF -Z: the beard stands out in front of the chest socket and
    // falls below it.
    EXPECT_LT(beard.lo[2], dwarf.origin(chest)[2]);
    EXPECT_LT(beard.lo[1], dwarf.origin(chest)[1]);
}

// A copy of a packaged GLB with one required name taken away must be refused,
// and the message must name what is missing.
TEST(PackagedAssets, BrokenCopiesAreRefusedWithTheMissingName) {
    // path points into the strings declared below, which must outlive the case list. message is
    // the text after the path, matched in full.
    struct Case {
        const char* path;
        std::function<void(tinygltf::Model&)> breakage;
        const char* message;
    };
    const auto rename_node = [](const char* from, const char* to) {
        // Captures the two pointers by value, which works because they refer to string literals. A
        // name that matches no node changes nothing, and the case then fails for want of its
        // message.
        return [from, to](tinygltf::Model& m) {
            for (auto& n : m.nodes) {
                if (n.name == from) n.name = to;
            }
        };
    };
    const std::string human = "assets/factions/human/units/recruit/unit_body.glb";
    const std::string garage = "assets/map_creator/kvx_2026_concept_v1/orc/kvx_garage_damaged.glb";
    const std::string tower = "assets/map_creator/kvx_2026_concept_v1/elf/defense_tower_critical.glb";
    const std::string hero = "assets/heroes/aegis_marshal/aegis_marshal.glb";
    const std::string clearing = "assets/map_creator/kvx_2026_concept_v1/shared/dirt_clearing.glb";
    const std::string devil = "assets/factions/devil/units/recruit/unit_body.glb";
    const std::string arena = "assets/map_creator/authored_arena_v2/authored_foundry_arena_v2.glb";
    const std::vector<Case> cases = {
        {human.c_str(), rename_node("toes.l", "toe_left"), ": missing bone \"toes.l\""},
        {human.c_str(), rename_node("KvxGearSocket__weapon", "WeaponSocket"),
         ": missing weapon socket \"KvxGearSocket__weapon\""},
        {human.c_str(),
         [](tinygltf::Model& m) {
             // Removes the whole animation; remove_if only moves the kept ones forward, and erase
             // drops the rest.
             m.animations.erase(std::remove_if(m.animations.begin(), m.animations.end(),
                                               [](const tinygltf::Animation& a) { return a.name == "Death_A"; }),
                                m.animations.end());
         },
         ": missing clip \"Death_A\""},
        {garage.c_str(), rename_node("GarageCraneAssembly", "Crane"), ": missing assembly \"GarageCraneAssembly\""},
        {tower.c_str(), rename_node("TowerTurretAssembly", "Turret"), ": missing assembly \"TowerTurretAssembly\""},
        {hero.c_str(),
         [](tinygltf::Model& m) {
             for (auto& mat : m.materials) mat.name = "Plain";
         },
         ": missing a crest material"},
        {devil.c_str(),
         [](tinygltf::Model& m) {
             for (auto& mat : m.materials) {
                 if (mat.name == "devilteamcolor_cloth") mat.name = "DevilCloth";
             }
         },
         ": missing material \"devilteamcolor_cloth\" with its albedo texture in the recruit folder"},
        {clearing.c_str(), rename_node("OrganicDirtSurface", "Ground"), ": missing mesh \"OrganicDirtSurface\""},
        {arena.c_str(),
         [](tinygltf::Model& m) {
             // One grid point short: the scene would fall back to the analytic height.
             for (const auto& n : m.nodes) {
                 if (n.name != "AuthoredArenaV2ContinuousTerrain") continue;
                 // Lowers the declared count and leaves the buffer alone. 601 x 426 = 256026
                 // becomes 256025, while the remaining edge vertices still span the same box, so
                 // the expected grid size is unchanged.
                 m.accessors[m.meshes[n.mesh].primitives[0].attributes.at("POSITION")].count -= 1;
             }
         },
         ": terrain is not a complete 0.32 height grid (256025 vertices for 601 x 426)"},
    };
    // The process id keeps test processes running at the same time out of each other's folder.
    const fs::path dir = fs::temp_directory_path() / ("qv_broken_assets_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    int k = 0;
    for (const auto& c : cases) {
        tinygltf::Model model;
        tinygltf::TinyGLTF loader;
        std::string err;
        std::string warn;
        ASSERT_TRUE(loader.LoadBinaryFromFile(&model, &err, &warn, ROOT + "/" + c.path)) << err;
        // The untouched original must pass first, so that an error on the copy can be put down to
        // the breakage.
        ASSERT_TRUE(check_glb(c.path, ROOT + "/" + c.path).empty()) << c.path;
        c.breakage(model);
        const std::string copy = (dir / ("broken_" + std::to_string(k++) + ".glb")).string();
        // The flags embed images and buffers, turn pretty printing off and write binary. Binary is
        // required because check_glb loads with LoadBinaryFromFile.
        ASSERT_TRUE(loader.WriteGltfSceneToFile(&model, copy, true, true, false, true));
        const Errors e = check_glb(c.path, copy);
        // Looks for the expected message anywhere in the list, since a copy may raise further
        // errors as a side effect of the change or the move to another folder.
        EXPECT_NE(std::find(e.begin(), e.end(), std::string(c.path) + c.message), e.end())
            << "expected \"" << c.path << c.message << "\", got:\n"
            << joined(e);
    }
    fs::remove_all(dir);
}
