/*
 * Turns a glTF model, binary or JSON, into a GltfLoadResult that holds a scene of node records, or
 * an error with its message. `load_file` reads the bytes and hands them to `load_memory`, which
 * checks the container, has tinygltf parse it with file callbacks tied to the model's folder, and
 * runs a Builder over the parsed model. The Builder goes through hierarchy, skins, node records,
 * skinned meshes and animations in that order, as later stages read tables the earlier ones fill.
 * Records name one another by index into one flat list whose entry 0 is the root. A broken
 * container or hierarchy fails the load, while an unreadable image, skin or track becomes a
 * warning.
 */
#include "engine/gltf/gltf_loader.hpp"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include <glm/gtc/type_ptr.hpp>
#include <tiny_gltf.h>

#include "core/json_text.hpp"

#include "engine/resource/material.hpp"
#include "engine/resource/texture2d.hpp"

namespace qv::engine {
namespace {

// Both tags are compared with `read_u32` results, so the first letter sits in the lowest byte: 'g'
// is 0x67, the last two digits here.
constexpr std::uint32_t GLB_MAGIC = 0x46546C67u;       // "glTF"
constexpr std::uint32_t GLB_CHUNK_JSON = 0x4E4F534Au;  // "JSON"
// One GiB. It is checked before any buffer is allocated, and it keeps the casts of the size to
// `unsigned int` in `load_memory` from losing bits.
constexpr std::size_t MAX_MODEL_BYTES = std::size_t{1} << 30;
// An unset mode of -1 is accepted beside this one in `read_primitive`; strips, fans, lines and
// points are refused there.
constexpr int MODE_TRIANGLES = 4;

// Puts the number together byte by byte, so neither the machine's byte order nor the alignment of
// `p` matters: 0C 00 00 00 gives 12. The caller must have checked that four bytes are there.
std::uint32_t read_u32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

GltfLoadResult failure(GltfError error, std::string message) {
    GltfLoadResult r;
    r.error = error;
    r.message = std::move(message);
    return r;
}

// Embedded and external images stay encoded until the material asks for
// them, so the one decoder of Texture2D handles every image.
// Files a text model names beside it (buffers, images) are read only from
// the model's own folder or below it: a model read at run time must not
// reach any other file of the machine through "../" or an absolute path.
struct ConfinedFolder {
    std::filesystem::path root;  // absolute and normalised
};

// The full path with links and ".." resolved, or nothing when it lies outside the folder. The test
// compares path parts rather than text, so a folder "car" does not let "car2" through. With root
// /m/car, "/m/car/tex/a.png" is "tex/a.png" relative to it and passes, while "/m/car/../b.png"
// resolves to /m/b.png, whose relative form starts with ".." and is refused.
std::optional<std::filesystem::path> confined_path(const std::string& path, const ConfinedFolder& folder) {
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec);
    if (ec) return std::nullopt;
    const std::filesystem::path relative = full.lexically_relative(folder.root);
    // An empty relative path means the two have no common base, as with different drives. Only the
    // first part needs a look, because a normalised relative path carries its ".." parts in front.
    if (relative.empty() || relative.is_absolute() || *relative.begin() == "..") return std::nullopt;
    return full;
}

// Answers false for a file outside the folder, so the reader sees it as simply absent. `user_data`
// is the ConfinedFolder that `load_memory` registers.
bool confined_file_exists(const std::string& path, void* user_data) {
    const auto* folder = static_cast<const ConfinedFolder*>(user_data);
    const std::optional<std::filesystem::path> full = confined_path(path, *folder);
    std::error_code ec;
    return full.has_value() && std::filesystem::is_regular_file(*full, ec);
}

// The path stays as it was written: no home folder or environment name is expanded before
// `confined_path` judges it.
std::string keep_file_path(const std::string& path, void*) { return path; }

// Resolves the path again instead of relying on an earlier existence check, and opens the resolved
// path rather than the given one, so the file that was judged is the file that is read. Messages
// are appended because `err` may already hold others.
bool confined_read_whole_file(std::vector<unsigned char>* out, std::string* err, const std::string& path,
                              void* user_data) {
    const auto* folder = static_cast<const ConfinedFolder*>(user_data);
    const std::optional<std::filesystem::path> full = confined_path(path, *folder);
    if (!full.has_value()) {
        if (err != nullptr) *err += "file outside the model's folder: " + path + "\n";
        return false;
    }
    std::ifstream in(*full, std::ios::binary);
    if (!in) {
        if (err != nullptr) *err += "cannot open " + path + "\n";
        return false;
    }
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// The reader's callback set has a slot for writing; this fills it with a plain refusal.
bool refuse_write(std::string* err, const std::string&, const std::vector<unsigned char>&, void*) {
    if (err != nullptr) *err += "models are never written while loading\n";
    return false;
}

// Stores the encoded bytes (PNG, JPEG and so on) as they came and reports success without
// decoding. An image without bytes is no error here: it stays empty, and `Builder::texture` warns
// if it is used and gives no texture.
bool keep_image_bytes(tinygltf::Image* image, const int, std::string*, std::string*, int, int,
                      const unsigned char* bytes, int size, void*) {
    if (bytes != nullptr && size > 0) image->image.assign(bytes, bytes + size);
    image->as_is = true;
    return true;
}

// One accessor checked against its buffer view and buffer.
struct AccessorView {
    const std::uint8_t* base = nullptr;  // null: every element is zero
    // Bytes from the start of one element to the start of the next. It equals the element size for
    // packed data and is larger where several attributes are interleaved.
    std::size_t stride = 0;
    std::size_t count = 0;
    int components = 0;
    int component_type = 0;
    bool normalized = false;
};

// Reads component `c` of element `i` without a range check; `Builder::view` has already proved
// that all `count` elements lie inside the buffer. Multi-byte values are copied with memcpy
// because nothing guarantees that `p` is aligned for their type.
float component_as_float(const AccessorView& v, std::size_t i, int c) {
    if (v.base == nullptr) return 0.0f;
    const std::uint8_t* p =
        v.base + i * v.stride + static_cast<std::size_t>(c) * static_cast<std::size_t>(tinygltf::GetComponentSizeInBytes(
                                                                  static_cast<std::uint32_t>(v.component_type)));
    switch (v.component_type) {
        case TINYGLTF_COMPONENT_TYPE_FLOAT: {
            float f;
            std::memcpy(&f, p, sizeof f);
            return f;
        }
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
            // A normalized integer stands for a fraction of its range, so 255 becomes 1.0 and 51
            // becomes 0.2; otherwise the number itself is the value.
            return v.normalized ? static_cast<float>(p[0]) / 255.0f : static_cast<float>(p[0]);
        case TINYGLTF_COMPONENT_TYPE_BYTE: {
            const auto s = static_cast<std::int8_t>(p[0]);
            // Signed bytes reach one step further down than up: -128 / 127 is about -1.008, so the
            // result is held at -1.
            return v.normalized ? std::fmax(static_cast<float>(s) / 127.0f, -1.0f) : static_cast<float>(s);
        }
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
            std::uint16_t u;
            std::memcpy(&u, p, sizeof u);
            return v.normalized ? static_cast<float>(u) / 65535.0f : static_cast<float>(u);
        }
        case TINYGLTF_COMPONENT_TYPE_SHORT: {
            std::int16_t s;
            std::memcpy(&s, p, sizeof s);
            return v.normalized ? std::fmax(static_cast<float>(s) / 32767.0f, -1.0f) : static_cast<float>(s);
        }
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
            std::uint32_t u;
            std::memcpy(&u, p, sizeof u);
            // Never scaled, even when `normalized` is set. Values above 2^24 may be rounded, so
            // indices are read through `component_as_uint` instead.
            return static_cast<float>(u);
        }
        default:
            return 0.0f;
    }
}

// Exact reading for joint numbers and vertex indices, which ignores `normalized`. The same
// precondition holds as for `component_as_float`.
std::uint32_t component_as_uint(const AccessorView& v, std::size_t i, int c) {
    if (v.base == nullptr) return 0;
    const std::uint8_t* p =
        v.base + i * v.stride + static_cast<std::size_t>(c) * static_cast<std::size_t>(tinygltf::GetComponentSizeInBytes(
                                                                  static_cast<std::uint32_t>(v.component_type)));
    switch (v.component_type) {
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
            return p[0];
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
            std::uint16_t u;
            std::memcpy(&u, p, sizeof u);
            return u;
        }
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
            std::uint32_t u;
            std::memcpy(&u, p, sizeof u);
            return u;
        }
        default:
            // Signed and float types are no index types. The largest number lies beyond any skin's
            // joint list, so `read_primitive` drops such an influence.
            return 0xffffffffu;
    }
}

// The small tolerance lets rounding left over from multiplied transforms still count as no
// transform, which spares `read_primitive` a pass over the vertices.
bool is_identity(const Transform3D& t) { return t.is_equal_approx(Transform3D{}, 1e-6f); }

// "models/car.glb" gives "car". The fallback serves a model loaded from memory without a source
// path.
std::string file_stem(const std::string& path) {
    std::string stem = std::filesystem::path(path).stem().string();
    return stem.empty() ? std::string("GltfSceneWrapper") : stem;
}

// Builds one scene from one parsed model and is used once, as `build` moves the records out at the
// end. It keeps references to the model and to the warning list, so both must outlive it. Nodes,
// skins, meshes and records are all named by index, with -1 for none.
class Builder {
public:
    Builder(const tinygltf::Model& model, std::string source, std::vector<std::string>& warnings)
        : _m(model), _source(std::move(source)), _warnings(warnings) {}

    GltfLoadResult build();

private:
    // One skeleton, shared by every skin whose joints are exactly covered by it. `build_group`
    // fills it, and `emit_group` later writes its record.
    struct Group {
        int parent_node = -1;  // the node the skeleton hangs under (-1: the root)
        // World transform of `parent_node` in the rest scene. Inverse bind matrices and skinned
        // vertices are given in scene space, and its inverse takes them into the skeleton's space.
        Transform3D parent_world;
        std::vector<int> bones;  // node indices, parents first
        // Index of the skeleton's record, -1 until `emit_group` has run; that is also how a second
        // emission is noticed.
        int record = -1;
    };

    void warn(std::string text) { _warnings.push_back(std::move(text)); }
    bool view(int accessor, int components, AccessorView* out, const char* what);
    bool read_floats(int accessor, int components, std::vector<float>* out, const char* what);
    Transform3D local_transform(int node) const;
    std::string node_name(int node) const;

    bool build_hierarchy(std::string* error);
    void build_skins();
    void build_group(int skin);

    std::shared_ptr<Texture2D> texture(int index);
    std::shared_ptr<Material> material(int index, bool vertex_colors);
    std::shared_ptr<Mesh> mesh(int index, int skin);
    bool read_primitive(const tinygltf::Primitive& prim, int skin, SurfaceArrays* out, std::string* why);

    int add_record(GltfNodeRecord record, int parent);
    void emit_node(int node, int parent_record);
    void emit_group(int group, int parent_record);
    void emit_player();

    const tinygltf::Model& _m;
    std::string _source;
    std::vector<std::string>& _warnings;

    std::vector<int> _parent;
    std::vector<int> _order;  // scene nodes, parents first
    // One flag per node, set when the chosen scene reaches it. Joints outside the scene make their
    // skin unusable.
    std::vector<char> _in_scene;
    std::vector<int> _roots;
    std::vector<Transform3D> _world;

    std::vector<Group> _groups;
    // For each node, the group it is a bone of and its bone number in that group; both are -1 for
    // ordinary nodes and are set together.
    std::vector<int> _node_group;
    std::vector<int> _node_bone;
    // For each skin, its group, or -1 when the skin was refused; a mesh that uses a refused skin
    // is built as a rigid one.
    std::vector<int> _skin_group;
    // For each skin, the bone number of each of its joints, in the skin's own joint order. Vertex
    // data counts in that order, not in bone order.
    std::vector<std::vector<int>> _skin_joint_bones;
    // Filled by `emit_node` and `emit_group` with a mesh node and the index of its skin; `build`
    // finds the group through `_skin_group`.
    std::vector<std::pair<int, int>> _pending_skinned;  // (node, group)

    // The three caches keep failures as well, so a texture that does not decode or a mesh whose
    // primitives were refused is tried and warned about once per key.
    std::map<int, std::shared_ptr<Texture2D>> _textures;
    std::map<std::pair<int, bool>, std::shared_ptr<Material>> _materials;
    // The key is mesh and skin, with skin -1 for rigid use. The same mesh under two skins needs
    // two copies, since bone numbers and vertex space depend on the skeleton.
    std::map<std::pair<int, int>, std::shared_ptr<Mesh>> _meshes;

    std::vector<GltfNodeRecord> _records;
};

// Gate between the file's numbers and raw memory: every index, offset, length and stride is
// checked here, so the component readers need no checks of their own. `components` of 0 accepts
// any element type, which vertex colours need. `out` is written only on success, and `what` names
// the data in the warning.
bool Builder::view(int accessor, int components, AccessorView* out, const char* what) {
    if (accessor < 0 || static_cast<std::size_t>(accessor) >= _m.accessors.size()) {
        warn(std::string("missing accessor for ") + what);
        return false;
    }
    const tinygltf::Accessor& a = _m.accessors[static_cast<std::size_t>(accessor)];
    const int comps = tinygltf::GetNumComponentsInType(static_cast<std::uint32_t>(a.type));
    const int csize = tinygltf::GetComponentSizeInBytes(static_cast<std::uint32_t>(a.componentType));
    if (comps <= 0 || csize <= 0 || (components > 0 && comps != components)) {
        warn(std::string("accessor of the wrong type for ") + what);
        return false;
    }
    // Sparse accessors replace single elements of a base array. Reading only the base would give
    // wrong data, so the whole accessor is refused.
    if (a.sparse.isSparse) {
        warn(std::string("sparse accessor not read for ") + what);
        return false;
    }
    AccessorView v;
    v.count = a.count;
    v.components = comps;
    v.component_type = a.componentType;
    v.normalized = a.normalized;
    const std::size_t element = static_cast<std::size_t>(comps) * static_cast<std::size_t>(csize);
    v.stride = element;
    // Without a buffer view `base` stays null, and glTF defines such an accessor as all zeros,
    // which the component readers return.
    if (a.bufferView >= 0) {
        if (static_cast<std::size_t>(a.bufferView) >= _m.bufferViews.size()) {
            warn(std::string("accessor buffer view out of range for ") + what);
            return false;
        }
        const tinygltf::BufferView& bv = _m.bufferViews[static_cast<std::size_t>(a.bufferView)];
        if (bv.buffer < 0 || static_cast<std::size_t>(bv.buffer) >= _m.buffers.size()) {
            warn(std::string("buffer out of range for ") + what);
            return false;
        }
        const std::vector<unsigned char>& data = _m.buffers[static_cast<std::size_t>(bv.buffer)].data;
        // The offset is tested first, so the subtraction cannot wrap, and the sum of offset and
        // length is never formed. With 100 bytes, offset 90 and length 20, the test is 20 > 10 and
        // the view is refused.
        if (bv.byteOffset > data.size() || bv.byteLength > data.size() - bv.byteOffset) {
            warn(std::string("buffer view outside its buffer for ") + what);
            return false;
        }
        // A stride of zero in the file means tightly packed, which is the element size already
        // set.
        if (bv.byteStride != 0) v.stride = bv.byteStride;
        if (v.stride < element) {
            warn(std::string("buffer view stride too small for ") + what);
            return false;
        }
        if (v.count > 0) {
            // End of the last element, which needs only its own bytes and not a full stride.
            // Offset 4, ten elements of 12 bytes and stride 16 give 4 + 9 * 16 + 12 = 160, so a
            // view of 160 bytes is just enough. The sum may wrap for absurd counts, but then one
            // of the first two tests on the next line has already refused the accessor.
            const std::size_t last = a.byteOffset + (v.count - 1) * v.stride + element;
            if (a.byteOffset > bv.byteLength || (v.count - 1) > (bv.byteLength / v.stride) || last > bv.byteLength) {
                warn(std::string("accessor outside its buffer view for ") + what);
                return false;
            }
        }
        v.base = data.data() + bv.byteOffset + a.byteOffset;
    }
    *out = v;
    return true;
}

// Unpacks an accessor into a dense float array, with strides removed and integers converted.
// Element `i` starts at `i * components`. Old contents of `out` are overwritten, and on failure it
// is left untouched.
bool Builder::read_floats(int accessor, int components, std::vector<float>* out, const char* what) {
    AccessorView v;
    if (!view(accessor, components, &v, what)) return false;
    out->resize(v.count * static_cast<std::size_t>(v.components));
    for (std::size_t i = 0; i < v.count; ++i) {
        for (int c = 0; c < v.components; ++c) {
            (*out)[i * static_cast<std::size_t>(v.components) + static_cast<std::size_t>(c)] = component_as_float(v, i, c);
        }
    }
    return true;
}

// The node's transform relative to its parent. A matrix wins over separate parts; a part that is
// missing or has the wrong length keeps its neutral value.
Transform3D Builder::local_transform(int node) const {
    const tinygltf::Node& n = _m.nodes[static_cast<std::size_t>(node)];
    if (n.matrix.size() == 16) {
        // glTF stores matrices column by column, which is also what `make_mat4` expects, so the
        // values are only narrowed to float and not transposed.
        float m[16];
        for (int i = 0; i < 16; ++i) m[i] = static_cast<float>(n.matrix[static_cast<std::size_t>(i)]);
        return Transform3D::from_mat4(glm::make_mat4(m));
    }
    glm::vec3 t(0.0f);
    glm::quat r(1.0f, 0.0f, 0.0f, 0.0f);
    glm::vec3 s(1.0f);
    if (n.translation.size() == 3) {
        t = glm::vec3(static_cast<float>(n.translation[0]), static_cast<float>(n.translation[1]),
                      static_cast<float>(n.translation[2]));
    }
    if (n.rotation.size() == 4) {
        // glTF writes x, y, z, w, while this constructor takes w first. The file's [0, 0.7071, 0,
        // 0.7071] becomes w 0.7071 and y 0.7071, a quarter turn about the y axis.
        const glm::quat q(static_cast<float>(n.rotation[3]), static_cast<float>(n.rotation[0]),
                          static_cast<float>(n.rotation[1]), static_cast<float>(n.rotation[2]));
        const float len = glm::length(q);
        // Exporters may round a rotation, so it is brought back to unit length. One that is zero
        // or not finite has no direction to keep and stays the identity.
        if (std::isfinite(len) && len > 1e-6f) r = q / len;
    }
    if (n.scale.size() == 3) {
        s = glm::vec3(static_cast<float>(n.scale[0]), static_cast<float>(n.scale[1]), static_cast<float>(n.scale[2]));
    }
    return Transform3D::from_trs(t, r, s);
}

// Unnamed nodes get a name from their index, such as "node_7". Names taken from the file may
// repeat; `emit_group` makes them unique where bones need it.
std::string Builder::node_name(int node) const {
    const std::string& name = _m.nodes[static_cast<std::size_t>(node)].name;
    return name.empty() ? "node_" + std::to_string(node) : name;
}

// Fills the parent table, roots, visiting order and world transforms, and fails the load when the
// nodes do not form a tree. All later walks up `_parent` rely on this to come to an end.
bool Builder::build_hierarchy(std::string* error) {
    const std::size_t count = _m.nodes.size();
    _parent.assign(count, -1);
    for (std::size_t i = 0; i < count; ++i) {
        for (int c : _m.nodes[i].children) {
            if (c < 0 || static_cast<std::size_t>(c) >= count || static_cast<std::size_t>(c) == i) {
                *error = "node " + std::to_string(i) + " has an invalid child";
                return false;
            }
            // Also catches one parent that lists the same child twice.
            if (_parent[static_cast<std::size_t>(c)] != -1) {
                *error = "node " + std::to_string(c) + " has two parents";
                return false;
            }
            _parent[static_cast<std::size_t>(c)] = static_cast<int>(i);
        }
    }
    if (!_m.scenes.empty()) {
        // A default scene that is missing or out of range falls back to the first; `build` picks
        // the name of the root by the same rule.
        const int scene = _m.defaultScene >= 0 && static_cast<std::size_t>(_m.defaultScene) < _m.scenes.size()
                              ? _m.defaultScene
                              : 0;
        for (int r : _m.scenes[static_cast<std::size_t>(scene)].nodes) {
            if (r < 0 || static_cast<std::size_t>(r) >= count || _parent[static_cast<std::size_t>(r)] != -1) {
                *error = "scene lists an invalid root node";
                return false;
            }
            _roots.push_back(r);
        }
    } else {
        // Without any scene, every node that has no parent counts as a root.
        for (std::size_t i = 0; i < count; ++i) {
            if (_parent[i] == -1) _roots.push_back(static_cast<int>(i));
        }
    }
    _in_scene.assign(count, 0);
    _world.assign(count, Transform3D{});
    // Depth first, children in order; a node met twice means a cycle.
    std::vector<int> stack(_roots.rbegin(), _roots.rend());
    while (!stack.empty()) {
        const int n = stack.back();
        stack.pop_back();
        // A root that the scene lists twice also ends here.
        if (_in_scene[static_cast<std::size_t>(n)]) {
            *error = "node hierarchy has a cycle";
            return false;
        }
        _in_scene[static_cast<std::size_t>(n)] = 1;
        _order.push_back(n);
        const int p = _parent[static_cast<std::size_t>(n)];
        // A parent is popped before its children are pushed, so its world transform is ready. With
        // the parent at (0, 2, 0) and a local offset of (0, 1, 0), the node lands at (0, 3, 0).
        _world[static_cast<std::size_t>(n)] =
            p >= 0 ? _world[static_cast<std::size_t>(p)] * local_transform(n) : local_transform(n);
        const std::vector<int>& ch = _m.nodes[static_cast<std::size_t>(n)].children;
        for (auto it = ch.rbegin(); it != ch.rend(); ++it) stack.push_back(*it);
    }
    // A cycle that no root reaches leaves nodes with parents unvisited; they
    // are simply not part of the scene.
    return true;
}

// Needs `_parent`, `_order`, `_in_scene` and `_world` from `build_hierarchy`. Skins are taken in
// file order, so a later skin can join a group made by an earlier one.
void Builder::build_skins() {
    _node_group.assign(_m.nodes.size(), -1);
    _node_bone.assign(_m.nodes.size(), -1);
    _skin_group.assign(_m.skins.size(), -1);
    _skin_joint_bones.assign(_m.skins.size(), {});
    for (std::size_t s = 0; s < _m.skins.size(); ++s) build_group(static_cast<int>(s));
}

// Gives a skin its skeleton: an existing group when all its joints are already in that one, or a
// new group when none is in any. Everything else is refused with a warning. The tables are written
// only after the last check, so a refused skin leaves no half-made group behind.
void Builder::build_group(int skin) {
    const tinygltf::Skin& sk = _m.skins[static_cast<std::size_t>(skin)];
    const std::string label = "skin " + std::to_string(skin);
    if (sk.joints.empty()) {
        warn(label + " has no joints");
        return;
    }
    // -2 means no joint seen yet, -1 that no joint so far has a group, 0 or more the group they
    // all share, and -3 a mixture. Joints with groups -1, -1, 0 end at -3.
    int shared = -2;
    for (int j : sk.joints) {
        if (j < 0 || static_cast<std::size_t>(j) >= _m.nodes.size() || !_in_scene[static_cast<std::size_t>(j)]) {
            warn(label + " names a joint outside the scene");
            return;
        }
        const int g = _node_group[static_cast<std::size_t>(j)];
        if (shared == -2) shared = g;
        if (g != shared) shared = -3;
    }
    if (shared == -3) {
        warn(label + " shares only some joints with another skin");
        return;
    }
    auto joint_bones = [&] {
        std::vector<int> bones;
        for (int j : sk.joints) bones.push_back(_node_bone[static_cast<std::size_t>(j)]);
        return bones;
    };
    // The skin reuses the bones and only needs its own joint order translated. The group's bind
    // poses stay those of its first skin.
    if (shared >= 0) {
        _skin_group[static_cast<std::size_t>(skin)] = shared;
        _skin_joint_bones[static_cast<std::size_t>(skin)] = joint_bones();
        return;
    }
    auto is_ancestor_or_self = [&](int a, int n) {
        for (int x = n; x >= 0; x = _parent[static_cast<std::size_t>(x)]) {
            if (x == a) return true;
        }
        return false;
    };
    // Climbs from the first joint until it reaches a node that is above, or equal to, every joint.
    // It becomes -1 when the joints stand under different roots.
    int common = sk.joints[0];
    for (int j : sk.joints) {
        while (common >= 0 && !is_ancestor_or_self(common, j)) common = _parent[static_cast<std::size_t>(common)];
    }
    std::set<int> joints(sk.joints.begin(), sk.joints.end());
    // The skeleton hangs under `top`. A common ancestor that is itself a joint must become a bone,
    // so its parent is taken instead. With the chain 0, 1 and children 2 and 3 below 1, the joints
    // {2, 3} give top 1 and two bones, while {1, 2} give top 0 and the bones 1 and 2.
    const int top = common >= 0 && joints.count(common) ? _parent[static_cast<std::size_t>(common)] : common;
    // Nodes between a joint and the skeleton's parent become bones too, so
    // every bone's parent bone is its parent node.
    std::set<int> members;
    for (int j : sk.joints) {
        for (int x = j; x >= 0 && x != top; x = _parent[static_cast<std::size_t>(x)]) {
            if (_node_group[static_cast<std::size_t>(x)] >= 0) {
                warn(label + " overlaps another skeleton");
                return;
            }
            members.insert(x);
        }
    }
    Group group;
    group.parent_node = top;
    group.parent_world = top >= 0 ? _world[static_cast<std::size_t>(top)] : Transform3D{};
    const int gi = static_cast<int>(_groups.size());
    // Walking `_order` rather than the set numbers the bones parents first, whatever the node
    // indices are. `emit_group` needs this to find a parent's rest before its child's.
    for (int n : _order) {
        if (!members.count(n)) continue;
        _node_group[static_cast<std::size_t>(n)] = gi;
        _node_bone[static_cast<std::size_t>(n)] = static_cast<int>(group.bones.size());
        group.bones.push_back(n);
    }
    _groups.push_back(std::move(group));
    _skin_group[static_cast<std::size_t>(skin)] = gi;
    _skin_joint_bones[static_cast<std::size_t>(skin)] = joint_bones();
}

// Null stands for no texture, a missing image or one that does not decode, and callers treat them
// alike.
std::shared_ptr<Texture2D> Builder::texture(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= _m.textures.size()) return nullptr;
    auto found = _textures.find(index);
    if (found != _textures.end()) return found->second;
    std::shared_ptr<Texture2D> tex;
    const int source = _m.textures[static_cast<std::size_t>(index)].source;
    if (source >= 0 && static_cast<std::size_t>(source) < _m.images.size()) {
        const tinygltf::Image& img = _m.images[static_cast<std::size_t>(source)];
        // An embedded image gets a made-up name such as "a.glb::image0", while an external one
        // gets its path beside the model: "cars/a.gltf" with "skin.png" gives "cars/skin.png". A
        // "data:" URI counts as embedded.
        std::string hint = _source + "::image" + std::to_string(source);
        if (!img.uri.empty() && img.uri.rfind("data:", 0) != 0) {
            hint = (std::filesystem::path(_source).parent_path() / img.uri).generic_string();
        }
        tex = Texture2D::load_memory(img.image.data(), img.image.size(), hint);
        if (!tex) warn("image " + std::to_string(source) + " does not decode");
    } else {
        warn("texture " + std::to_string(index) + " has no image");
    }
    _textures.emplace(index, tex);
    return tex;
}

// Vertex colours are part of the key because the material must say whether they tint the albedo;
// one glTF material used with and without them yields two.
std::shared_ptr<Material> Builder::material(int index, bool vertex_colors) {
    if (index < 0 || static_cast<std::size_t>(index) >= _m.materials.size()) {
        if (!vertex_colors) return nullptr;
        // Every index without a material shares the key -1. A coloured primitive still needs a
        // material to show its colours, so a default one is made; without colours null is
        // returned.
        index = -1;
    }
    const auto key = std::make_pair(index, vertex_colors);
    auto found = _materials.find(key);
    if (found != _materials.end()) return found->second;
    auto mat = std::make_shared<StandardMaterial>();
    mat->vertex_color_use_as_albedo = vertex_colors;
    if (index >= 0) {
        const tinygltf::Material& src = _m.materials[static_cast<std::size_t>(index)];
        const tinygltf::PbrMetallicRoughness& pbr = src.pbrMetallicRoughness;
        mat->resource_name = src.name;
        if (pbr.baseColorFactor.size() == 4) {
            mat->albedo_color = glm::vec4(static_cast<float>(pbr.baseColorFactor[0]), static_cast<float>(pbr.baseColorFactor[1]),
                                          static_cast<float>(pbr.baseColorFactor[2]), static_cast<float>(pbr.baseColorFactor[3]));
        }
        mat->albedo_texture = texture(pbr.baseColorTexture.index);
        mat->metallic = static_cast<float>(pbr.metallicFactor);
        mat->roughness = static_cast<float>(pbr.roughnessFactor);
        // glTF packs roughness and metallic into different channels of one image, so both slots
        // get the same texture.
        if (auto orm = texture(pbr.metallicRoughnessTexture.index)) {
            mat->roughness_texture = orm;
            mat->metallic_texture = orm;
        }
        if (src.emissiveFactor.size() == 3) {
            mat->emission = glm::vec3(static_cast<float>(src.emissiveFactor[0]), static_cast<float>(src.emissiveFactor[1]),
                                      static_cast<float>(src.emissiveFactor[2]));
        }
        mat->emission_texture = texture(src.emissiveTexture.index);
        // Emission turns on for a colour other than black or for a texture, so ordinary materials
        // with a black factor leave it off.
        mat->emission_enabled = mat->emission != glm::vec3(0.0f) || mat->emission_texture != nullptr;
        auto strength = src.extensions.find("KHR_materials_emissive_strength");
        if (strength != src.extensions.end() && strength->second.Has("emissiveStrength")) {
            const tinygltf::Value& v = strength->second.Get("emissiveStrength");
            if (v.IsNumber()) mat->emission_energy_multiplier = static_cast<float>(v.GetNumberAsDouble());
        }
        if (auto normal = texture(src.normalTexture.index)) {
            mat->normal_enabled = true;
            mat->normal_texture = normal;
            mat->normal_scale = static_cast<float>(src.normalTexture.scale);
        }
        if (auto ao = texture(src.occlusionTexture.index)) {
            mat->ao_enabled = true;
            mat->ao_texture = ao;
            mat->ao_light_affect = static_cast<float>(src.occlusionTexture.strength);
        }
        if (src.alphaMode == "BLEND") {
            mat->transparency = Transparency::alpha;
        } else if (src.alphaMode == "MASK") {
            mat->transparency = Transparency::alpha_scissor;
            mat->alpha_scissor_threshold = static_cast<float>(src.alphaCutoff);
        }
        if (src.doubleSided) mat->cull_mode = CullMode::disabled;
        if (src.extensions.count("KHR_materials_unlit")) mat->shading_mode = ShadingMode::unshaded;
        const int tex_index = pbr.baseColorTexture.index;
        // Filter and repeat come from the sampler of the base colour texture alone. Without a
        // sampler the material's defaults stay.
        if (tex_index >= 0 && static_cast<std::size_t>(tex_index) < _m.textures.size()) {
            const int sampler = _m.textures[static_cast<std::size_t>(tex_index)].sampler;
            if (sampler >= 0 && static_cast<std::size_t>(sampler) < _m.samplers.size()) {
                const tinygltf::Sampler& smp = _m.samplers[static_cast<std::size_t>(sampler)];
                // An unset minification filter (negative) counts as one with mipmaps. The
                // magnification filter alone then chooses between nearest and linear.
                const bool mips = smp.minFilter == TINYGLTF_TEXTURE_FILTER_NEAREST_MIPMAP_NEAREST ||
                                  smp.minFilter == TINYGLTF_TEXTURE_FILTER_NEAREST_MIPMAP_LINEAR ||
                                  smp.minFilter == TINYGLTF_TEXTURE_FILTER_LINEAR_MIPMAP_NEAREST ||
                                  smp.minFilter == TINYGLTF_TEXTURE_FILTER_LINEAR_MIPMAP_LINEAR || smp.minFilter < 0;
                const bool nearest = smp.magFilter == TINYGLTF_TEXTURE_FILTER_NEAREST;
                mat->texture_filter = nearest ? (mips ? TextureFilter::nearest_mipmap : TextureFilter::nearest)
                                              : (mips ? TextureFilter::linear_mipmap : TextureFilter::linear);
                mat->texture_repeat = smp.wrapS == TINYGLTF_TEXTURE_WRAP_REPEAT;
            }
        }
    }
    _materials.emplace(key, mat);
    return mat;
}

// Fills `out` with one surface, its vertices in mesh space for skin -1 and in skeleton space
// otherwise. Only missing positions, bad indices or a foreign mode refuse the primitive; any other
// broken attribute is left out with a warning. `skin` must be -1 or a skin that has a group.
bool Builder::read_primitive(const tinygltf::Primitive& prim, int skin, SurfaceArrays* out, std::string* why) {
    if (prim.mode != MODE_TRIANGLES && prim.mode != -1) {
        *why = "is not a triangle list";
        return false;
    }
    auto attr = [&](const char* name) {
        auto it = prim.attributes.find(name);
        return it != prim.attributes.end() ? it->second : -1;
    };
    std::vector<float> f;
    if (!read_floats(attr("POSITION"), 3, &f, "POSITION")) {
        *why = "has no readable positions";
        return false;
    }
    // The vertex count is fixed here, as `f` is reused for each attribute below and the others are
    // measured against it.
    const std::size_t n = f.size() / 3;
    out->positions.resize(n);
    for (std::size_t i = 0; i < n; ++i) out->positions[i] = glm::vec3(f[i * 3], f[i * 3 + 1], f[i * 3 + 2]);
    // Looks at whatever `f` holds now, so it must be called after `read_floats` for the same
    // attribute. The && chains below keep that order.
    auto sized = [&](const char* name, std::size_t components) {
        return f.size() == n * components ? true : (warn(std::string(name) + " count differs from POSITION"), false);
    };
    if (attr("NORMAL") >= 0 && read_floats(attr("NORMAL"), 3, &f, "NORMAL") && sized("NORMAL", 3)) {
        out->normals.resize(n);
        for (std::size_t i = 0; i < n; ++i) out->normals[i] = glm::vec3(f[i * 3], f[i * 3 + 1], f[i * 3 + 2]);
    }
    // Zero components lets both RGB and RGBA through `view`; a missing alpha becomes 1.
    if (attr("COLOR_0") >= 0 && read_floats(attr("COLOR_0"), 0, &f, "COLOR_0")) {
        const std::size_t comps = n > 0 ? f.size() / n : 0;
        if ((comps == 3 || comps == 4) && f.size() == n * comps) {
            out->colors.resize(n);
            for (std::size_t i = 0; i < n; ++i) {
                out->colors[i] = glm::vec4(f[i * comps], f[i * comps + 1], f[i * comps + 2], comps == 4 ? f[i * comps + 3] : 1.0f);
            }
        } else {
            warn("COLOR_0 is neither three nor four components per vertex");
        }
    }
    if (attr("TEXCOORD_0") >= 0 && read_floats(attr("TEXCOORD_0"), 2, &f, "TEXCOORD_0") && sized("TEXCOORD_0", 2)) {
        out->uvs.resize(n);
        for (std::size_t i = 0; i < n; ++i) out->uvs[i] = glm::vec2(f[i * 2], f[i * 2 + 1]);
    }
    // Rigid use skips the joint data, because bone numbers mean nothing without a skeleton.
    if (skin >= 0 && attr("JOINTS_0") >= 0 && attr("WEIGHTS_0") >= 0) {
        AccessorView jv;
        std::vector<float> w;
        if (view(attr("JOINTS_0"), 4, &jv, "JOINTS_0") && jv.count == n &&
            read_floats(attr("WEIGHTS_0"), 4, &w, "WEIGHTS_0") && w.size() == n * 4) {
            const std::vector<int>& joint_bones = _skin_joint_bones[static_cast<std::size_t>(skin)];
            out->bones.resize(n);
            out->weights.resize(n);
            for (std::size_t i = 0; i < n; ++i) {
                for (int c = 0; c < 4; ++c) {
                    // The file numbers joints by their place in the skin, so they are translated
                    // to bone numbers. If a skin lists nodes 5 and 3, and 3 is the parent, the
                    // bones are 3 = 0 and 5 = 1; joint 0 of a vertex then becomes bone 1.
                    const std::uint32_t joint = component_as_uint(jv, i, c);
                    float weight = w[i * 4 + static_cast<std::size_t>(c)];
                    int bone = 0;
                    // A joint index outside the skin keeps the vertex valid
                    // but gives that influence no weight.
                    if (joint < joint_bones.size() && joint_bones[joint] >= 0) {
                        bone = joint_bones[joint];
                    } else {
                        weight = 0.0f;
                    }
                    out->bones[i][c] = static_cast<std::uint16_t>(bone);
                    out->weights[i][c] = weight;
                }
            }
        } else {
            warn("skin weights of a primitive are unreadable; it is drawn unskinned");
        }
    }
    // Without an index accessor the index list stays empty.
    if (prim.indices >= 0) {
        AccessorView iv;
        if (!view(prim.indices, 1, &iv, "indices")) {
            *why = "has unreadable indices";
            return false;
        }
        out->indices.resize(iv.count);
        for (std::size_t i = 0; i < iv.count; ++i) out->indices[i] = component_as_uint(iv, i, 0);
    }
    if (skin >= 0) {
        // glTF ignores the skinned mesh node's own transform: its vertices
        // are placed by the joints, so they go into the skeleton's space.
        const Group& g = _groups[static_cast<std::size_t>(_skin_group[static_cast<std::size_t>(skin)])];
        if (!is_identity(g.parent_world)) {
            const Transform3D to_skeleton = g.parent_world.affine_inverse();
            // Normals need the inverse transpose of the matrix that moves the points. That matrix
            // is already the inverse of the parent's basis, so the two inverses cancel and the
            // transpose is left.
            const glm::mat3 normal_basis = glm::transpose(g.parent_world.basis);
            for (glm::vec3& p : out->positions) p = to_skeleton.xform(p);
            for (glm::vec3& nn : out->normals) {
                const glm::vec3 t = normal_basis * nn;
                const float len = glm::length(t);
                // A scaled basis changes the length, so normals are made unit length again; one
                // that collapsed to zero points up instead of dividing by zero.
                nn = len > 0.0f ? t / len : glm::vec3(0.0f, 1.0f, 0.0f);
            }
        }
    }
    // Done last, so the generated normals come from positions already moved into the skeleton's
    // space.
    if (out->normals.empty()) out->generate_normals();
    return true;
}

// Builds or reuses a mesh for one skin. `index` must be valid, which the callers check. A
// primitive that cannot be read or is refused is skipped with a warning, so the mesh may have
// fewer surfaces than the file, or none.
std::shared_ptr<Mesh> Builder::mesh(int index, int skin) {
    const auto key = std::make_pair(index, skin);
    auto found = _meshes.find(key);
    if (found != _meshes.end()) return found->second;
    const tinygltf::Mesh& src = _m.meshes[static_cast<std::size_t>(index)];
    auto out = std::make_shared<Mesh>();
    out->resource_name = src.name;
    for (std::size_t p = 0; p < src.primitives.size(); ++p) {
        const tinygltf::Primitive& prim = src.primitives[p];
        const std::string label = "mesh " + std::to_string(index) + " primitive " + std::to_string(p);
        SurfaceArrays arrays;
        std::string why;
        if (!read_primitive(prim, skin, &arrays, &why)) {
            warn(label + " " + why);
            continue;
        }
        // Noted before `arrays` is moved away. It tells whether colours were really read, not just
        // whether the file names them.
        const bool colors = !arrays.colors.empty();
        std::string error;
        if (out->add_surface(std::move(arrays), material(prim.material, colors), src.name, &error) < 0) {
            warn(label + " refused: " + error);
        }
    }
    _meshes.emplace(key, out);
    return out;
}

// Parents hold child indices and not pointers, because the record list moves its contents as it
// grows. For the same reason callers keep the returned index.
int Builder::add_record(GltfNodeRecord record, int parent) {
    const int index = static_cast<int>(_records.size());
    _records.push_back(std::move(record));
    if (parent >= 0) _records[static_cast<std::size_t>(parent)].children.push_back(index);
    return index;
}

// Writes the record for an ordinary node and then its subtree. Bones never come through here as
// nodes: where a child belongs to a group, the whole skeleton is written in its place.
void Builder::emit_node(int node, int parent_record) {
    const tinygltf::Node& n = _m.nodes[static_cast<std::size_t>(node)];
    const bool has_mesh = n.mesh >= 0 && static_cast<std::size_t>(n.mesh) < _m.meshes.size();
    const int skin = has_mesh && n.skin >= 0 && static_cast<std::size_t>(n.skin) < _m.skins.size() &&
                             _skin_group[static_cast<std::size_t>(n.skin)] >= 0
                         ? n.skin
                         : -1;
    int record = -1;
    if (skin >= 0) {
        // The mesh must hang below the skeleton, whose record may not exist yet, so it is set
        // aside for `build`.
        _pending_skinned.emplace_back(node, skin);
        // The node's children keep their place under a plain node.
        if (!n.children.empty()) {
            GltfNodeRecord r;
            r.name = node_name(node);
            r.transform = local_transform(node);
            record = add_record(std::move(r), parent_record);
        }
    } else {
        GltfNodeRecord r;
        r.kind = has_mesh ? GltfNodeKind::mesh_instance : GltfNodeKind::node;
        r.name = node_name(node);
        r.transform = local_transform(node);
        if (has_mesh) r.mesh = mesh(n.mesh, -1);
        record = add_record(std::move(r), parent_record);
    }
    std::set<int> groups_here;
    for (int c : n.children) {
        const int g = _node_group[static_cast<std::size_t>(c)];
        if (g >= 0) {
            // Several children may be top bones of one skeleton; the set makes it appear once
            // under this node.
            if (groups_here.insert(g).second) emit_group(g, record);
        } else {
            emit_node(c, record);
        }
    }
}

// Writes the skeleton record with its bones, then what hangs on them. Ordinary children of a bone
// become bone attachments, as a bone has no record of its own to hold children.
void Builder::emit_group(int gi, int parent_record) {
    Group& g = _groups[static_cast<std::size_t>(gi)];
    if (g.record >= 0) return;
    // The first skin of the group gives the bind poses.
    int first_skin = -1;
    for (std::size_t s = 0; s < _skin_group.size() && first_skin < 0; ++s) {
        if (_skin_group[s] == gi) first_skin = static_cast<int>(s);
    }
    const tinygltf::Skin& sk = _m.skins[static_cast<std::size_t>(first_skin)];
    std::vector<float> ibm;
    if (sk.inverseBindMatrices >= 0) {
        if (!read_floats(sk.inverseBindMatrices, 16, &ibm, "inverseBindMatrices") || ibm.size() < sk.joints.size() * 16) {
            warn("skin " + std::to_string(first_skin) + " inverse bind matrices unreadable; rest from the nodes");
            ibm.clear();
        }
    }
    // From a joint's node to its place in the matrix list. Bones that only fill the gap between
    // joints have no entry and take their rest from the node.
    std::map<int, std::size_t> joint_slot;
    for (std::size_t k = 0; k < sk.joints.size(); ++k) joint_slot.emplace(sk.joints[k], k);

    GltfNodeRecord r;
    r.kind = GltfNodeKind::skeleton;
    r.name = "Skeleton3D";
    const Transform3D from_parent_world = g.parent_world.affine_inverse();
    std::vector<Transform3D> global_rest(g.bones.size());
    std::set<std::string> used;
    for (std::size_t b = 0; b < g.bones.size(); ++b) {
        const int node = g.bones[b];
        const int pnode = _parent[static_cast<std::size_t>(node)];
        // The parent bone is the parent node if that is in this group, else -1 for a top bone. Its
        // number is lower than `b`, so its `global_rest` is already filled.
        const int pb = pnode >= 0 && _node_group[static_cast<std::size_t>(pnode)] == gi ? _node_bone[static_cast<std::size_t>(pnode)] : -1;
        const Transform3D parent_rest = pb >= 0 ? global_rest[static_cast<std::size_t>(pb)] : Transform3D{};
        Transform3D global = parent_rest * local_transform(node);
        auto slot = joint_slot.find(node);
        if (!ibm.empty() && slot != joint_slot.end()) {
            const glm::mat4 inv_bind = glm::make_mat4(&ibm[slot->second * 16]);
            // A matrix that cannot be inverted would spread infinities through the skeleton, so
            // that bone keeps the rest computed from its node.
            if (std::fabs(glm::determinant(inv_bind)) > 1e-12f) {
                // The bind pose is the rest: a bone at rest leaves the mesh
                // exactly as it was authored.
                global = from_parent_world * Transform3D::from_mat4(glm::inverse(inv_bind));
            }
        }
        global_rest[b] = global;
        GltfBoneRecord bone;
        bone.name = node_name(node);
        // Attachments and animation tracks find bones by name, so a repeated name gets a number: a
        // second "arm" becomes "arm_2".
        for (int k = 2; used.count(bone.name); ++k) bone.name = node_name(node) + "_" + std::to_string(k);
        used.insert(bone.name);
        bone.parent = pb;
        // `global` is in skeleton space, while a bone stores its rest relative to its parent: with
        // the parent at (0, 1, 0) and the bone at (0, 3, 0), the rest is (0, 2, 0).
        bone.rest = pb >= 0 ? parent_rest.affine_inverse() * global : global;
        r.bones.push_back(std::move(bone));
    }
    // Must come before the loop below, which adds its records as children of this one.
    g.record = add_record(std::move(r), parent_record);
    // What hangs on a bone follows it through a bone attachment.
    for (std::size_t b = 0; b < g.bones.size(); ++b) {
        const int node = g.bones[b];
        const tinygltf::Node& n = _m.nodes[static_cast<std::size_t>(node)];
        const std::string& bone_name = _records[static_cast<std::size_t>(g.record)].bones[b].name;
        const bool rigid_mesh = n.mesh >= 0 && static_cast<std::size_t>(n.mesh) < _m.meshes.size() &&
                                !(n.skin >= 0 && static_cast<std::size_t>(n.skin) < _m.skins.size() &&
                                  _skin_group[static_cast<std::size_t>(n.skin)] >= 0);
        // A mesh on the bone's node without a usable skin moves rigidly with the bone. Its records
        // carry no offset, as the bone's own transform is the node's.
        if (rigid_mesh) {
            GltfNodeRecord a;
            a.kind = GltfNodeKind::bone_attachment;
            a.name = bone_name + "_attachment";
            a.bone_name = bone_name;
            const int ar = add_record(std::move(a), g.record);
            GltfNodeRecord m;
            m.kind = GltfNodeKind::mesh_instance;
            m.name = bone_name;
            m.mesh = mesh(n.mesh, -1);
            add_record(std::move(m), ar);
        } else if (n.mesh >= 0 && static_cast<std::size_t>(n.mesh) < _m.meshes.size()) {
            _pending_skinned.emplace_back(node, n.skin);
        }
        for (int c : n.children) {
            // Children in the same group are bones and already part of the skeleton.
            if (_node_group[static_cast<std::size_t>(c)] == gi) continue;
            const tinygltf::Node& socket = _m.nodes[static_cast<std::size_t>(c)];
            GltfNodeRecord a;
            a.kind = GltfNodeKind::bone_attachment;
            a.name = node_name(c);
            a.bone_name = bone_name;
            const int ar = add_record(std::move(a), g.record);
            // The child's local transform becomes the attachment's offset from the bone, so the
            // records below it need no correction.
            _records[static_cast<std::size_t>(ar)].bone_offset = local_transform(c);
            // The socket's own mesh and children sit in the socket's space.
            if (socket.mesh >= 0 && static_cast<std::size_t>(socket.mesh) < _m.meshes.size()) {
                const bool skinned = socket.skin >= 0 && static_cast<std::size_t>(socket.skin) < _m.skins.size() &&
                                     _skin_group[static_cast<std::size_t>(socket.skin)] >= 0;
                if (skinned) {
                    _pending_skinned.emplace_back(c, socket.skin);
                } else {
                    GltfNodeRecord m;
                    m.kind = GltfNodeKind::mesh_instance;
                    m.name = node_name(c) + "_mesh";
                    m.mesh = mesh(socket.mesh, -1);
                    add_record(std::move(m), ar);
                }
            }
            for (int cc : socket.children) {
                if (_node_group[static_cast<std::size_t>(cc)] >= 0) {
                    warn("bone " + node_name(cc) + " below a socket is not read");
                    continue;
                }
                emit_node(cc, ar);
            }
        }
    }
}

// Collects the animations into one player under the root. It runs last because tracks name bones
// by the final names that `emit_group` chose.
void Builder::emit_player() {
    if (_m.animations.empty()) return;
    GltfNodeRecord r;
    r.kind = GltfNodeKind::animation_player;
    r.name = "AnimationPlayer";
    r.skeleton = _groups.empty() ? -1 : _groups[0].record;
    std::set<std::string> used;
    for (std::size_t ai = 0; ai < _m.animations.size(); ++ai) {
        const tinygltf::Animation& anim = _m.animations[ai];
        const std::string base = anim.name.empty() ? "animation_" + std::to_string(ai) : anim.name;
        std::string name = base;
        for (int k = 2; used.count(name); ++k) name = base + "_" + std::to_string(k);
        used.insert(name);
        float length = 0.0f;
        struct Pending {
            std::string bone;
            TrackKind kind;
            TrackInterpolation interp;
            std::vector<float> times;
            std::vector<float> values;
            std::size_t stride;
        };
        // The clip is created with its length, which is known only after all channels are read, so
        // the tracks wait here until then.
        std::vector<Pending> pending;
        for (const tinygltf::AnimationChannel& ch : anim.channels) {
            if (ch.sampler < 0 || static_cast<std::size_t>(ch.sampler) >= anim.samplers.size()) continue;
            const tinygltf::AnimationSampler& smp = anim.samplers[static_cast<std::size_t>(ch.sampler)];
            std::vector<float> times;
            if (!read_floats(smp.input, 1, &times, "animation input")) continue;
            // Measured before the channel's target is checked, so a channel that is skipped below
            // still counts towards the length of the clip. Times that are not finite are passed
            // over.
            for (float t : times) {
                if (std::isfinite(t) && t > length) length = t;
            }
            const int node = ch.target_node;
            if (node < 0 || static_cast<std::size_t>(node) >= _m.nodes.size() || _groups.empty() ||
                _node_group[static_cast<std::size_t>(node)] != 0) {
                continue;  // only the first skeleton's bones are animated
            }
            Pending p;
            if (ch.target_path == "translation") {
                p.kind = TrackKind::position;
            } else if (ch.target_path == "scale") {
                p.kind = TrackKind::scale;
            } else if (ch.target_path == "rotation") {
                p.kind = TrackKind::rotation;
            } else {
                continue;  // morph weights are not supported
            }
            p.stride = p.kind == TrackKind::rotation ? 4 : 3;
            const bool cubic = smp.interpolation == "CUBICSPLINE";
            p.interp = smp.interpolation == "STEP" ? TrackInterpolation::step : TrackInterpolation::linear;
            std::vector<float> raw;
            if (!read_floats(smp.output, static_cast<int>(p.stride), &raw, "animation output")) continue;
            // With cubic keys the output holds three entries per time: two rotation keys need 2 *
            // 4 * 3 = 24 floats instead of 8. Any other size would shift the values against their
            // times, so the channel is dropped.
            const std::size_t per_key = cubic ? 3 : 1;
            if (raw.size() != times.size() * p.stride * per_key) {
                warn("animation " + name + " has a sampler whose key counts differ");
                continue;
            }
            // A cubic spline key is (in-tangent, value, out-tangent): the values are kept.
            p.values.resize(times.size() * p.stride);
            for (std::size_t k = 0; k < times.size(); ++k) {
                for (std::size_t c = 0; c < p.stride; ++c) {
                    // For a cubic rotation, key 1 starts at float (1 * 3 + 1) * 4 = 16, just past
                    // its in-tangent. The kept values are then played with linear interpolation.
                    p.values[k * p.stride + c] = raw[(k * per_key + (cubic ? 1 : 0)) * p.stride + c];
                }
            }
            p.bone = _records[static_cast<std::size_t>(_groups[0].record)]
                         .bones[static_cast<std::size_t>(_node_bone[static_cast<std::size_t>(node)])]
                         .name;
            p.times = std::move(times);
            pending.push_back(std::move(p));
        }
        auto clip = std::make_shared<AnimationClip>(name, length);
        for (Pending& p : pending) {
            bool added = false;
            if (p.kind == TrackKind::rotation) {
                std::vector<glm::quat> q(p.times.size());
                for (std::size_t k = 0; k < q.size(); ++k) {
                    // Same reordering from x, y, z, w to w first as in `local_transform`, with the
                    // same fallback to the identity for keys without a usable length.
                    const glm::quat v(p.values[k * 4 + 3], p.values[k * 4], p.values[k * 4 + 1], p.values[k * 4 + 2]);
                    const float len = glm::length(v);
                    q[k] = std::isfinite(len) && len > 1e-6f ? v / len : glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
                }
                added = clip->add_rotation_track(p.bone, std::move(p.times), std::move(q), p.interp);
            } else {
                std::vector<glm::vec3> v(p.times.size());
                for (std::size_t k = 0; k < v.size(); ++k) {
                    v[k] = glm::vec3(p.values[k * 3], p.values[k * 3 + 1], p.values[k * 3 + 2]);
                }
                added = clip->add_vector_track(p.bone, p.kind, std::move(p.times), std::move(v), p.interp);
            }
            if (!added) warn("animation " + name + " has a track with unusable keys for " + p.bone);
        }
        r.clips.push_back(std::move(clip));
    }
    // Parent 0 is the root record that `build` adds first.
    add_record(std::move(r), 0);
}

// Runs the stages in the one order that works and returns the scene or the first fatal error. A
// file with meshes but no nodes is not refused; its scene is the bare root.
GltfLoadResult Builder::build() {
    std::string error;
    if (_m.nodes.empty() && _m.scenes.empty() && _m.meshes.empty()) {
        return failure(GltfError::no_scene, "the file holds no scene");
    }
    if (!build_hierarchy(&error)) return failure(GltfError::bad_hierarchy, error);
    build_skins();

    GltfNodeRecord root;
    root.name = file_stem(_source);
    if (!_m.scenes.empty()) {
        const int scene = _m.defaultScene >= 0 && static_cast<std::size_t>(_m.defaultScene) < _m.scenes.size() ? _m.defaultScene : 0;
        if (!_m.scenes[static_cast<std::size_t>(scene)].name.empty()) root.name = _m.scenes[static_cast<std::size_t>(scene)].name;
    }
    // Must be the first record, since skeletons, nodes and the player below are attached to index
    // 0.
    add_record(std::move(root), -1);
    std::set<int> groups_at_root;
    for (int r : _roots) {
        const int g = _node_group[static_cast<std::size_t>(r)];
        if (g >= 0) {
            if (groups_at_root.insert(g).second) emit_group(g, 0);
        } else {
            emit_node(r, 0);
        }
    }
    // Only now has every skeleton that can be reached been written, wherever it stands in relation
    // to its meshes.
    for (const auto& [node, skin] : _pending_skinned) {
        const Group& g = _groups[static_cast<std::size_t>(_skin_group[static_cast<std::size_t>(skin)])];
        // Bones below a socket are skipped with a warning, so their group may never get a record;
        // its meshes are then left out.
        if (g.record < 0) {
            warn("skinned mesh " + node_name(node) + " has no skeleton in the scene");
            continue;
        }
        GltfNodeRecord m;
        m.kind = GltfNodeKind::mesh_instance;
        m.name = node_name(node);
        m.mesh = mesh(_m.nodes[static_cast<std::size_t>(node)].mesh, skin);
        // The mesh is a child of the skeleton and carries no transform of its own, because its
        // vertices are already in skeleton space.
        m.skeleton = g.record;
        add_record(std::move(m), g.record);
    }
    emit_player();
    GltfLoadResult result;
    result.scene = std::make_shared<const GltfScene>(_source, std::move(_records));
    return result;
}

// The glTF reader recurses once per level of its JSON, so a file nested
// deeper than any real model is refused before the reader sees it.
constexpr int MAX_JSON_DEPTH = 256;

// Works on the raw text. Running out of stack is not an exception, so the catch blocks of
// `load_memory` could not turn it into an error result.
GltfError check_json_depth(std::string_view json, std::string* message) {
    if (!JsonText::nesting_exceeds(json, MAX_JSON_DEPTH)) return GltfError::none;
    *message = "the glTF JSON nests deeper than " + std::to_string(MAX_JSON_DEPTH) + " levels";
    return GltfError::parse_failed;
}

// The container checks that tell a cut-off file from a foreign one.
GltfError check_container(const std::uint8_t* data, std::size_t size, bool* binary, std::string* message) {
    *binary = false;
    // Comes first: `data` may be null when the size is 0, and a comparison of zero bytes would
    // match the magic.
    if (size == 0) {
        *message = "the file is empty";
        return GltfError::truncated;
    }
    static const char MAGIC[4] = {'g', 'l', 'T', 'F'};
    // Too short for a full magic. "gl" is the start of a cut-off GLB, while "{}" does not match
    // and goes on to the text test.
    if (size < 4) {
        if (std::memcmp(data, MAGIC, size) == 0) {
            *message = "the GLB header is cut off";
            return GltfError::truncated;
        }
    } else if (read_u32(data) == GLB_MAGIC) {
        *binary = true;
        if (size < 12) {
            *message = "the GLB header is cut off";
            return GltfError::truncated;
        }
        if (read_u32(data + 4) != 2) {
            *message = "GLB version " + std::to_string(read_u32(data + 4)) + " is not 2";
            return GltfError::unsupported_version;
        }
        // The file header takes 12 bytes and the first chunk's header 8, so at least 20 are
        // needed. Bytes after the declared length are ignored by these checks.
        const std::size_t declared = read_u32(data + 8);
        // The declared length bounds every chunk read below: one shorter
        // than the two headers would wrap `declared - 20`.
        if (declared > size || declared < 20) {
            *message = "the GLB is shorter than its header says";
            return GltfError::truncated;
        }
        const std::size_t json_length = read_u32(data + 12);
        if (read_u32(data + 16) != GLB_CHUNK_JSON) {
            *message = "the first GLB chunk is not JSON";
            return GltfError::parse_failed;
        }
        if (json_length > declared - 20) {
            *message = "the GLB JSON chunk is cut off";
            return GltfError::truncated;
        }
        // Bytes left after the JSON chunk. Nothing is fine, otherwise a chunk header of 8 must fit
        // together with its data: declared 100 and JSON 60 leave 20, so the binary chunk may hold
        // up to 12.
        const std::size_t rest = declared - 20 - json_length;
        if (rest > 0 && (rest < 8 || read_u32(data + 20 + json_length) > rest - 8)) {
            *message = "the GLB binary chunk is cut off";
            return GltfError::truncated;
        }
        return check_json_depth(std::string_view(reinterpret_cast<const char*>(data) + 20, json_length), message);
    }
    std::size_t i = 0;
    while (i < size && (data[i] == ' ' || data[i] == '\t' || data[i] == '\r' || data[i] == '\n')) ++i;
    // Steps over a UTF-8 byte order mark, which some editors put before the first brace.
    if (i + 3 <= size && data[i] == 0xEF && data[i + 1] == 0xBB && data[i + 2] == 0xBF) i += 3;
    if (i < size && data[i] == '{') {
        return check_json_depth(std::string_view(reinterpret_cast<const char*>(data), size), message);
    }
    *message = "neither a GLB nor a glTF JSON file";
    return GltfError::bad_magic;
}

}  // namespace

// A fixed text id for each error, with an empty string for success. The switch has no default, so
// a compiler can point out an enumerator that is not handled; the last return serves values
// outside the enum.
const char* gltf_error_id(GltfError error) {
    switch (error) {
        case GltfError::none: return "";
        case GltfError::file_missing: return "file_missing";
        case GltfError::read_failed: return "read_failed";
        case GltfError::bad_magic: return "bad_magic";
        case GltfError::truncated: return "truncated";
        case GltfError::unsupported_version: return "unsupported_version";
        case GltfError::parse_failed: return "parse_failed";
        case GltfError::no_scene: return "no_scene";
        case GltfError::bad_hierarchy: return "bad_hierarchy";
    }
    return "parse_failed";
}

GltfLoadResult GltfLoader::load_file(const std::string& path) {
    std::error_code ec;
    // A folder or another special file also counts as missing.
    if (path.empty() || !std::filesystem::is_regular_file(path, ec)) {
        return failure(GltfError::file_missing, "no file at " + path);
    }
    const auto size = std::filesystem::file_size(path, ec);
    if (ec || size > MAX_MODEL_BYTES) return failure(GltfError::read_failed, "cannot read " + path);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    std::ifstream in(path, std::ios::binary);
    if (!in) return failure(GltfError::read_failed, "cannot open " + path);
    if (!bytes.empty()) in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Compares the bytes read with the size asked for, so a file that shrank in between is an
    // error rather than a model padded with zeros. An empty file passes and is reported by
    // `check_container`.
    if (!in || static_cast<std::size_t>(in.gcount()) != bytes.size()) {
        return failure(GltfError::read_failed, "cannot read " + path);
    }
    return load_memory(bytes.data(), bytes.size(), path);
}

// Never lets an exception out: whatever the reader or the Builder throws becomes `parse_failed`.
// `source_path` names the scene and gives the folder for external files; it need not exist if the
// model is self-contained.
GltfLoadResult GltfLoader::load_memory(const std::uint8_t* data, std::size_t size, const std::string& source_path) {
    // A null pointer is treated as an empty file, which `check_container` refuses before reading
    // anything.
    if (data == nullptr) size = 0;
    if (size > MAX_MODEL_BYTES) return failure(GltfError::read_failed, "the model is too large");
    bool binary = false;
    std::string message;
    const GltfError container = check_container(data, size, &binary, &message);
    if (container != GltfError::none) return failure(container, message);
    try {
        tinygltf::TinyGLTF reader;
        reader.SetImageLoader(keep_image_bytes, nullptr);
        tinygltf::Model model;
        std::string err, warn;
        std::string base = std::filesystem::path(source_path).parent_path().string();
        // A bare file name or an empty source path has no folder part, so external files are then
        // looked up in the working directory.
        if (base.empty()) base = ".";
        ConfinedFolder folder;
        std::error_code ec;
        folder.root = std::filesystem::weakly_canonical(std::filesystem::absolute(base, ec), ec);
        tinygltf::FsCallbacks callbacks{};
        callbacks.FileExists = confined_file_exists;
        callbacks.ExpandFilePath = keep_file_path;
        callbacks.ReadWholeFile = confined_read_whole_file;
        callbacks.WriteWholeFile = refuse_write;
        // The callbacks receive this pointer during the parse below, so `folder` must live at
        // least as long as that call.
        callbacks.user_data = &folder;
        reader.SetFsCallbacks(callbacks);
        const bool ok = binary ? reader.LoadBinaryFromMemory(&model, &err, &warn, data, static_cast<unsigned int>(size), base)
                               : reader.LoadASCIIFromString(&model, &err, &warn, reinterpret_cast<const char*>(data),
                                                            static_cast<unsigned int>(size), base);
        if (!ok) return failure(GltfError::parse_failed, err.empty() ? "the glTF reader refused the file" : err);
        std::vector<std::string> warnings;
        if (!warn.empty()) warnings.push_back(warn);
        Builder builder(model, source_path, warnings);
        GltfLoadResult result = builder.build();
        // The Builder writes into `warnings` through a reference, so the list is moved only after
        // `build` has returned. A failed build keeps its warnings too.
        result.warnings = std::move(warnings);
        return result;
    } catch (const std::exception& e) {
        return failure(GltfError::parse_failed, e.what());
    } catch (...) {
        return failure(GltfError::parse_failed, "the glTF reader failed");
    }
}

}  // namespace qv::engine
