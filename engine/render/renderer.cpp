/*
 * Draws a scene tree with OpenGL. Each frame render() walks the nodes into item lists, sorts and
 * batches them, uploads bone poses and instance values, then runs the shadow, main and label
 * drawing and copies the picture to the target. Wide nodes are walked in parts beside each other:
 * each part collects into its own GatherPart, and _join_parts merges them in walk order. GPU
 * copies of meshes and textures are made on first request, stamped with _frame and evicted when
 * long unused. initialize() must succeed first, and the same context must be current for later GL
 * work.
 */
#include "engine/render/renderer.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <typeinfo>

#include "engine/render/gl_functions.hpp"
#ifdef __EMSCRIPTEN__
#include <emscripten/html5.h>
#endif
#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <stb_image_write.h>

#include "engine/anim/skeleton3d.hpp"
#include "engine/base/log.hpp"
#include "engine/render/builtin_shaders.hpp"
#include "engine/render/directional_light3d.hpp"
#include "engine/render/gl_shader.hpp"
#include "engine/render/label3d.hpp"
#include "engine/render/renderer_gl.hpp"
#include "engine/render/world_environment.hpp"
#include "engine/scene/camera3d.hpp"
#include "engine/scene/mesh_instance3d.hpp"
#include "engine/scene/scene_tree.hpp"

namespace qv::engine {
namespace {

using namespace render_gl;

// Binary mode keeps the bytes as stored. An empty file counts as success; when the file does not
// open, `out` is left as it was.
bool read_text(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// How each vertex array slot is read (positions, normals, colours, uvs,
// bone indices, bone weights): one table for every vertex array made over a
// surface's buffers.
struct VertexSlotLayout {
    GLint size;
    GLenum type;
    // True for bone indices: they go through glVertexAttribIPointer, so the shader reads whole
    // numbers instead of values converted to float.
    bool integer;
};
constexpr VertexSlotLayout VERTEX_SLOT_LAYOUTS[6] = {{3, GL_FLOAT, false}, {3, GL_FLOAT, false},
                                                     {4, GL_FLOAT, false}, {2, GL_FLOAT, false},
                                                     {4, GL_UNSIGNED_SHORT, true}, {4, GL_FLOAT, false}};

// Points the bound vertex array's `slot` at the buffer bound to GL_ARRAY_BUFFER.
void point_vertex_slot(GLuint slot) {
    // The slot indexes the table unchecked, so it must be 0 to 5.
    const VertexSlotLayout& l = VERTEX_SLOT_LAYOUTS[slot];
    glEnableVertexAttribArray(slot);
    if (l.integer) {
        // Stride 0 means tightly packed: each slot has a buffer of its own, with nothing
        // interleaved.
        glVertexAttribIPointer(slot, l.size, l.type, 0, nullptr);
    } else {
        glVertexAttribPointer(slot, l.size, l.type, GL_FALSE, 0, nullptr);
    }
}

// Fills `buffer` and points the bound vertex array's `slot` at it.
void upload_vertex_slot(GLuint buffer, GLuint slot, const void* data, std::size_t bytes) {
    // The bind has to come before point_vertex_slot, because the attribute pointer records
    // whichever buffer is bound to GL_ARRAY_BUFFER at that moment.
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), data, GL_STATIC_DRAW);
    point_vertex_slot(slot);
}

// The per-instance attributes of the bound vertex array advance once per instance.
void enable_instance_attributes() {
    // This sets the enable flag and the divisor but no pointer, so the instance attributes must
    // still be pointed at a buffer before a draw.
    for (GLuint k = FIRST_INSTANCE_ATTRIBUTE; k < FIRST_INSTANCE_ATTRIBUTE + INSTANCE_VEC4S; ++k) {
        glEnableVertexAttribArray(k);
        glVertexAttribDivisor(k, 1);
    }
}

// A node scaled or placed at NaN must not break the depth sorts' ordering.
float finite_depth(float d) { return std::isfinite(d) ? d : 0.0f; }

// Writes one 36-float record: 0 to 15 the model matrix by columns, 16 to 27 the normal matrix as
// three padded columns, 28 to 31 the instance colour and 32 to 35 the instance parameters. The
// vertex attributes read this same layout, so both sides must change together.
void write_instance(float* out, const DrawItem& item) {
    const glm::mat4& model = item.model;
    glm::mat3 basis(model);
    const float det = glm::determinant(basis);
    // The inverse transpose keeps normals upright under uneven scale. A flattened or non-finite
    // basis has no usable inverse, so it is used as it stands rather than filling the record with
    // infinities.
    const glm::mat3 normal = std::fabs(det) > 1e-20f && std::isfinite(det) ? glm::inverseTranspose(basis) : basis;
    std::memcpy(out, glm::value_ptr(model), 16 * sizeof(float));
    for (int c = 0; c < 3; ++c) {
        out[16 + c * 4 + 0] = normal[c][0];
        out[16 + c * 4 + 1] = normal[c][1];
        out[16 + c * 4 + 2] = normal[c][2];
        out[16 + c * 4 + 3] = 0.0f;
    }
    // The bone base rides in the padding of the first normal column, float 19, with -1 for an item
    // that is not skinned. It must be written after the loop, which puts 0 there.
    out[16 + 3] = static_cast<float>(item.skeleton != nullptr ? item.bone_base : -1);
    std::memcpy(out + 28, glm::value_ptr(item.instance_color), 4 * sizeof(float));
    std::memcpy(out + 32, glm::value_ptr(item.instance_params), 4 * sizeof(float));
}

}  // namespace

Renderer::Renderer() = default;

// Deletes GL names when there are any, so the context that made them must still be current here.
Renderer::~Renderer() { release(); }

// Builds the programs first, then reads the context's limits, then makes the shared buffers and
// textures. A second call after success returns true at once and ignores `gles`; a failed one
// releases what it had built, so it may be called again.
bool Renderer::initialize(bool gles, std::string* error) {
    if (_ready) return true;
    _gles = gles;
    std::string err;
    // The standard program with every map, so that a source that does not
    // build fails here rather than at a draw.
    const std::uint32_t every_map = STANDARD_ALBEDO_MAP | STANDARD_NORMAL_MAP | STANDARD_ROUGHNESS_MAP |
                                    STANDARD_METALLIC_MAP | STANDARD_AO_MAP | STANDARD_EMISSION_MAP |
                                    STANDARD_VERTEX_COLOR;
    Program standard;
    standard.id = build_program(shaders::MESH_VERTEX, shaders::STANDARD_FRAGMENT, gles, variant_defines(every_map),
                                &err, shaders::MATERIAL_PRELUDE);
    if (standard.id != 0) {
        _find_uniforms(standard);
        _standard_programs.emplace(every_map, std::move(standard));
    }
    // Each build runs only if the one before it worked. The check of _label.id below therefore
    // stands for the whole chain, and `err` still holds the message of the step that failed.
    if (standard.id != 0) _depth.id = build_program(shaders::MESH_VERTEX, shaders::DEPTH_FRAGMENT, gles, {}, &err);
    if (_depth.id != 0) {
        _depth_static.id = build_program(shaders::MESH_VERTEX, shaders::DEPTH_FRAGMENT, gles,
                                         variant_defines(VARIANT_STATIC_MESH), &err);
    }
    if (_depth_static.id != 0) _label.id = build_program(shaders::LABEL_VERTEX, shaders::LABEL_FRAGMENT, gles, {}, &err);
    if (_label.id == 0) {
        if (error != nullptr) *error = err;
        release();
        return false;
    }
    for (Program* p : {&_depth, &_depth_static, &_label}) _find_uniforms(*p);
    GLint v = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &v);
    _max_texture = std::max(1, static_cast<int>(v));
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &v);
    _max_renderbuffer = std::max(1, static_cast<int>(v));
    // Preset, since a failed glGetIntegerv leaves its argument unchanged; otherwise the value of
    // the previous query would be taken for the unit count.
    v = 16;
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &v);
    _max_texture_units = std::clamp(static_cast<int>(v), 4, 32);
    GLint combined = 32;
    glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &combined);
    // The shadow map is one of the fragment stage's samplers; the bone poses
    // are read by the vertex stage, on a unit past the fragment ones when
    // the context has one.
    _unit_shadow = _max_texture_units - 1;
    // With 16 fragment units and 32 combined, the shadow map takes unit 15, the bones unit 16, and
    // materials have units 0 to 14. With only 16 combined, the bones move down to unit 14 and
    // materials keep 0 to 13.
    _unit_bones = combined > _max_texture_units ? _max_texture_units : _max_texture_units - 2;
    _material_units = std::min(_unit_shadow, _unit_bones);
    v = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &v);
    _max_samples = std::max(0, static_cast<int>(v));
    _max_anisotropy = 1.0f;
#ifdef __EMSCRIPTEN__
    // WebGL offers the extension under its own name and only once asked for.
    const bool anisotropic = emscripten_webgl_enable_extension(emscripten_webgl_get_current_context(),
                                                               "EXT_texture_filter_anisotropic");
#else
    const bool anisotropic = epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") ||
                             epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic");
#endif
    if (anisotropic) {
        GLfloat a = 1.0f;
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &a);
        // A value of 1 means no anisotropic filtering; it also stays in place when the extension
        // is absent.
        _max_anisotropy = std::isfinite(a) ? a : 1.0f;
    }
    glGenBuffers(1, &_instance_buffer);
    glGenBuffers(1, &_shadow_instance_buffer);
    glGenVertexArrays(1, &_empty_vao);
    glGenTextures(1, &_bone_texture);
    // One opaque white texel, which _gpu_texture hands out in place of a texture whose data cannot
    // be uploaded. Multiplying by it changes nothing.
    _white = GpuTexture{};
    glGenTextures(1, &_white.id);
    const std::uint8_t white[4] = {255, 255, 255, 255};
    glBindTexture(GL_TEXTURE_2D, _white.id);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // The record has to match the filters just set on the GL object, because it describes that
    // object's current state.
    _white.params.min_filter = GL_NEAREST;
    _white.params.mag_filter = GL_NEAREST;
    glGenFramebuffers(1, &_shadow_fbo);
    glGenTextures(1, &_shadow_map);
    // The shadow map is only a name so far; size 0 records that it has no storage yet.
    _shadow_size = 0;
    _ready = true;
    return true;
}

// Frees the GPU objects and returns to the state before initialize(). The guard lets a
// half-finished initialize() through, as its standard program is already stored, while a second
// call finds nothing left and returns.
void Renderer::release() {
    if (!_ready && _standard_programs.empty() && _depth.id == 0) return;
    auto del_program = [](Program& p) {
        if (p.id != 0) glDeleteProgram(p.id);
        p = Program{};
    };
    for (auto& [variant, p] : _standard_programs) del_program(p);
    _standard_programs.clear();
    del_program(_depth);
    del_program(_depth_static);
    del_program(_label);
    for (auto& [path, p] : _shader_programs) del_program(p);
    _shader_programs.clear();
    _failed_shaders.clear();
    for (auto& [id, m] : _meshes) _free_gpu_mesh(m);
    _meshes.clear();
    for (auto& [id, t] : _textures) glDeleteTextures(1, &t.id);
    _textures.clear();
    for (auto& [key, l] : _label_images) glDeleteTextures(1, &l.texture);
    _label_images.clear();
    // These names are generated after the last step of initialize() that can fail, so _ready tells
    // whether they exist.
    if (_ready) {
        glDeleteBuffers(1, &_instance_buffer);
        glDeleteBuffers(1, &_shadow_instance_buffer);
        glDeleteVertexArrays(1, &_empty_vao);
        glDeleteTextures(1, &_bone_texture);
        glDeleteTextures(1, &_white.id);
        glDeleteFramebuffers(1, &_shadow_fbo);
        glDeleteTextures(1, &_shadow_map);
        glDeleteFramebuffers(1, &_targets.fbo);
        glDeleteRenderbuffers(1, &_targets.color);
        glDeleteRenderbuffers(1, &_targets.depth);
        glDeleteFramebuffers(1, &_targets.resolve_fbo);
        glDeleteRenderbuffers(1, &_targets.resolve_color);
    }
    _targets = Targets{};
    _instance_buffer = _empty_vao = _bone_texture = _shadow_fbo = _shadow_map = 0;
    _white = GpuTexture{};
    // Capacities and sizes go back to 0 with the names. If they stayed, the next initialize()
    // would make empty buffers that later code took to be large enough already, and no storage
    // would be allocated.
    _instance_capacity = 0;
    _shadow_instance_buffer = 0;
    _shadow_instance_capacity = 0;
    _main_regions.reset();
    _shadow_regions.reset();
    _material_units = 0;
    _bone_rows = 0;
    _shadow_size = 0;
    _ready = false;
}

// A text already in the list is dropped, so a problem met on every frame is logged once. The list
// stops at 64 entries; a new text beyond that is still logged but not kept.
void Renderer::_note_error(const std::string& error) {
    if (std::find(_errors.begin(), _errors.end(), error) != _errors.end()) return;
    if (_errors.size() < 64) _errors.push_back(error);
    Log::warning("renderer: " + error);
}

// ---- gather ----------------------------------------------------------------

namespace {

// A node with this many children has them walked in parts beside each other.
constexpr std::size_t WIDE_NODE_CHILDREN = 32;
// Children a part walks at least, parts a wide node splits into at most,
// and pool threads that help the calling one.
constexpr std::size_t CHILDREN_PER_PART = 16;
constexpr std::size_t MAX_PARTS_PER_NODE = 8;
constexpr std::size_t GATHER_HELPERS = 3;
// Items whose instance values one chunk writes.
constexpr std::size_t INSTANCE_CHUNK = 256;

// Highest bone index named by any vertex, or -1 for a surface without bones. All four indices
// count, even where the matching weight is 0, because the vertex stage may fetch them all the
// same.
int surface_max_bone(const Mesh& mesh, std::size_t surface) {
    int m = -1;
    for (const glm::u16vec4& b : mesh.surface(surface)->arrays.bones) {
        m = std::max({m, static_cast<int>(b.x), static_cast<int>(b.y), static_cast<int>(b.z), static_cast<int>(b.w)});
    }
    return m;
}

// A node counts as within itself. The walk goes up through the parents, so its cost is the node's
// depth and not the size of the subtree.
bool is_within(const Node3D* node, const Node3D* top) {
    for (const Node3D* n = node; n != nullptr; n = n->parent()) {
        if (n == top) return true;
    }
    return false;
}

}  // namespace

// Parts are reused from frame to frame: clear() keeps the vectors' memory, so a steady scene soon
// stops allocating. The `stack` and `node_items` lists are not reset here because their users
// clear them before filling them.
void Renderer::GatherPart::start(const Node3D* wide, std::size_t from, std::size_t to, bool walked_beside) {
    parent = wide;
    first = from;
    last = to;
    beside = walked_beside;
    opaque.clear();
    transparent.clear();
    labels.clear();
    lights.clear();
    environment = nullptr;
    bones.clear();
    first_skeleton = nullptr;
    first_bones = 0;
    last_skeleton = nullptr;
    last_base = -1;
    new_kinds.clear();
    new_bone_ranges.clear();
    walk_again = false;
    top = nullptr;
    checked_skeleton = nullptr;
}

Renderer::GatherPart& Renderer::_new_part(const Node3D* wide, std::size_t from, std::size_t to,
                                          bool walked_beside) {
    // _walk holds references to earlier parts, and to the stack inside the first, while this adds
    // more. Growing _parts must therefore not move the elements it already has.
    if (_part_count == _parts.size()) _parts.emplace_back();
    GatherPart& part = _parts[_part_count++];
    part.start(wide, from, to, walked_beside);
    return part;
}

// Returns the cached highest bone per surface, worked out again when the mesh's revision or
// surface count changes. It writes to the shared map, so it may run only while no parts are being
// walked beside each other.
Renderer::BoneRange& Renderer::_bone_range(const Mesh& mesh) {
    BoneRange& r = _bone_ranges[mesh.resource_id()];
    if (r.max_bone.size() != mesh.surface_count() || r.revision != mesh.revision()) {
        r.revision = mesh.revision();
        r.max_bone.assign(mesh.surface_count(), -1);
        for (std::size_t s = 0; s < mesh.surface_count(); ++s) r.max_bone[s] = surface_max_bone(mesh, s);
    }
    return r;
}

int Renderer::_max_bone(GatherPart& part, const Mesh& mesh, std::size_t surface) {
    if (!part.beside) return _bone_range(mesh).max_bone[surface];
    // Beside other parts the cache is only read; the join fills it.
    const auto it = _bone_ranges.find(mesh.resource_id());
    if (it != _bone_ranges.end() && it->second.max_bone.size() == mesh.surface_count() &&
        it->second.revision == mesh.revision()) {
        return it->second.max_bone[surface];
    }
    // The answer is worked out for this part alone, and the mesh is noted so that the join can
    // store it. A mesh noted twice is harmless: the second _bone_range call finds the entry up to
    // date.
    part.new_bone_ranges.push_back(&mesh);
    return surface_max_bone(mesh, surface);
}

// Returns the index of the skeleton's first bone in this part's pose list, adding the poses if
// needed, or -1 when they do not fit. The index is local to the part until _join_parts shifts it.
int Renderer::_bone_base(GatherPart& part, const Skeleton3D& skeleton) {
    // Surfaces of one body come one after another; they share its pose.
    if (&skeleton == part.last_skeleton) return part.last_base;
    // Only the latest skeleton is remembered, so surfaces met in the order A, B, A store the poses
    // of A twice.
    const int bones = skeleton.bone_count();
    const int base = static_cast<int>(part.bones.size() / 12);
    // A bone takes 12 floats, that is three RGBA texels, hence the factor of 3 against the
    // texture's size in texels.
    if ((base + bones) * 3 > BONE_TEXTURE_WIDTH * MAX_BONE_ROWS) {
        // Where the frame runs out of bone texels depends on every part before.
        part.walk_again = part.walk_again || part.beside || _part_count > 1;
        // In a walk with one part this answer is final, and the surface is drawn without its skin
        // at the mesh node's own transform.
        return -1;
    }
    part.bones.resize(part.bones.size() + static_cast<std::size_t>(bones) * 12);
    float* out = part.bones.data() + static_cast<std::size_t>(base) * 12;
    for (int b = 0; b < bones; ++b) {
        // The inverse rest pose takes a vertex from the body's rest position into the bone's own
        // space, and the current pose takes it back out to where the bone is now.
        const Transform3D skin = skeleton.bone_global_pose(b) * skeleton.bone_global_rest_inverse(b);
        for (int row = 0; row < 3; ++row) {
            // Stored by rows, with the origin as the fourth value of each. The basis is indexed by
            // column first, so the indices swap here.
            for (int col = 0; col < 3; ++col) out[row * 4 + col] = skin.basis[col][row];
            out[row * 4 + 3] = skin.origin[row];
        }
        out += 12;
    }
    if (part.first_skeleton == nullptr) {
        part.first_skeleton = &skeleton;
        part.first_bones = bones;
    }
    part.last_skeleton = &skeleton;
    part.last_base = base;
    return base;
}

// Adds one DrawItem for each valid surface of the node's mesh, then marks them as one depth caster
// if they qualify. It runs on helper threads for parts walked beside others, so it writes to the
// part and to nothing shared.
void Renderer::_add_mesh_instance(GatherPart& part, const MeshInstance3D& mi) {
    const Mesh* mesh = mi.mesh().get();
    // A node that exists only for its shadow has nothing to contribute while shadows are off.
    if (mesh == nullptr || (mi.cast_shadow == ShadowCasting::shadows_only && !settings.shadows_enabled)) return;
    // The node's materials go by surface index, so a copy must keep the surfaces.
    if (settings.low_detail_meshes && mesh->low_detail != nullptr &&
        mesh->low_detail->surface_count() == mesh->surface_count()) {
        mesh = mesh->low_detail.get();
    }
    const Skeleton3D* skeleton =
        mi.skeleton.is_null() || mi.tree() == nullptr ? nullptr : mi.tree()->get_as<Skeleton3D>(mi.skeleton);
    // A skeleton that passed the check is remembered, so the surfaces and nodes of one body climb
    // the parents once and not each time.
    if (skeleton != nullptr && part.beside && skeleton != part.checked_skeleton) {
        // Poses and placements are worked out on first use: beside other
        // parts only those of the child being walked may be.
        if (!is_within(skeleton, part.top)) {
            // The rest of this part is pointless now: one part marked like this makes _collect
            // drop the result and walk the tree again in a single part.
            part.walk_again = true;
            return;
        }
        part.checked_skeleton = skeleton;
    }
    const glm::mat4 node_model = mi.global_transform().to_mat4();
    // Where the node's items went (transparent or not, index), so that its
    // surfaces can be marked as one depth caster once all are known.
    part.node_items.clear();
    // Starts as a candidate and is struck out below by an invalid surface, by a material for which
    // hole_material gives a result, or by a mix of skinned and unskinned surfaces. One merged
    // depth draw has a single placement and a single material, so it could not serve those.
    bool whole = settings.instancing && mi.cast_shadow != ShadowCasting::off && mesh->surface_count() > 1;
    for (std::size_t s = 0; s < mesh->surface_count(); ++s) {
        const MeshSurface* surf = mesh->surface(s);
        if (surf == nullptr || !surf->valid) {
            whole = false;
            continue;
        }
        DrawItem item;
        item.mesh = mesh;
        item.mesh_id = mesh->resource_id();
        item.surface = static_cast<std::uint32_t>(s);
        item.material = mi.active_material(s).get();
        item.model = node_model;
        // A skin follows its skeleton: the bones carry the body, the mesh
        // node's own transform does not (as in glTF).
        if (skeleton != nullptr && !surf->arrays.bones.empty() && !surf->arrays.weights.empty() &&
            _max_bone(part, *mesh, s) < skeleton->bone_count()) {
            const int base = _bone_base(part, *skeleton);
            if (base >= 0) {
                item.skeleton = skeleton;
                item.bone_base = base;
                item.model = skeleton->global_transform().to_mat4();
            }
        }
        item.casts_shadow = mi.cast_shadow != ShadowCasting::off;
        item.shadow_only = mi.cast_shadow == ShadowCasting::shadows_only;
        item.instance_color = mi.instance_color;
        item.instance_params = mi.instance_params;
        const glm::vec3 center = glm::vec3(item.model * glm::vec4(surf->aabb.center(), 1.0f));
        const float stretch = std::max({glm::length(glm::vec3(item.model[0])), glm::length(glm::vec3(item.model[1])),
                                        glm::length(glm::vec3(item.model[2]))});
        // Half the box diagonal, scaled by the longest axis of the model matrix: a box of 2 by 2
        // by 1 has a diagonal of 3, so at scale 2 the radius is 3, and 6 when skinned.
        float radius = 0.5f * glm::length(surf->aabb.size) * stretch * (item.skeleton != nullptr ? 2.0f : 1.0f);
        // A huge finite radius stands in for NaN or infinity, so that later arithmetic on the
        // bounds does not start from a non-finite size.
        if (!std::isfinite(radius)) radius = 3.0e38f;
        item.bounds = glm::vec4(center, radius);
        if (item.skeleton != nullptr) {
            // Bones move the skin anywhere within its doubled sphere.
            item.box_min = center - glm::vec3(radius);
            item.box_max = center + glm::vec3(radius);
        } else {
            Frustum::transform_box(item.model, surf->aabb.position, surf->aabb.end(), &item.box_min, &item.box_max);
        }
        // Without a camera there is no frustum to test, so each item counts as in view. Items out
        // of view stay in the lists, as they may still throw shadows into the picture.
        item.in_view = _camera == nullptr || _frustum.intersects_box(item.box_min, item.box_max);
        // View space looks along -z, so the sign is turned to make depth grow away from the
        // camera.
        item.view_depth = finite_depth(-(_view * glm::vec4(center, 1.0f)).z);
        // Numbered within the part; the join adds the items before it.
        item.order = static_cast<std::uint32_t>(part.opaque.size() + part.transparent.size());
        item.caster_min = item.box_min;
        item.caster_max = item.box_max;
        if (hole_material(item.material) != nullptr ||
            (!part.node_items.empty() &&
             (part.node_item(part.node_items.front()).skeleton != nullptr) != (item.skeleton != nullptr))) {
            whole = false;
        }
        if (is_transparent(item.material)) {
            part.node_items.emplace_back(true, part.transparent.size());
            part.transparent.push_back(item);
        } else {
            part.node_items.emplace_back(false, part.opaque.size());
            part.opaque.push_back(item);
        }
    }
    if (!whole || part.node_items.size() < 2) return;
    // Taken only now, when the lists have stopped growing; a reference held during the loop above
    // could be left dangling by a push_back.
    DrawItem& head = part.node_item(part.node_items.front());
    for (const auto& at : part.node_items) {
        DrawItem& it = part.node_item(at);
        it.whole_mesh_caster = true;
        // The head's caster box grows to hold all the surfaces, so a shadow test of the head
        // answers for the whole mesh. The other items keep their own boxes and are marked as
        // covered by whole_mesh_caster.
        head.caster_min = glm::min(head.caster_min, it.box_min);
        head.caster_max = glm::max(head.caster_max, it.box_max);
    }
    head.caster_head = true;
}

Renderer::NodeKind Renderer::_node_kind(GatherPart& part, const Node3D& node) {
    // Most nodes of a scene are plain ones (bodies, bone attachments,
    // helpers): their kind goes by their class, asked once per class rather
    // than through a chain of casts per node and frame.
    const std::type_info* type = &typeid(node);
    // Compares addresses, not names. A class that showed up under two type_info objects would cost
    // one more entry and still get the right kind.
    for (const auto& [known, kind] : _node_kinds) {
        if (known == type) return kind;
    }
    // Classes this part met for the first time. The shared list cannot be written while parts run
    // beside each other, so they wait here for the join.
    for (const auto& [known, kind] : part.new_kinds) {
        if (known == type) return kind;
    }
    NodeKind kind = NodeKind::other;
    // The casts accept derived classes too, and the mesh test comes first, so a class derived from
    // MeshInstance3D is treated as a mesh.
    if (dynamic_cast<const MeshInstance3D*>(&node) != nullptr) {
        kind = NodeKind::mesh;
    } else if (dynamic_cast<const DirectionalLight3D*>(&node) != nullptr ||
               dynamic_cast<const WorldEnvironment*>(&node) != nullptr ||
               dynamic_cast<const Label3D*>(&node) != nullptr) {
        kind = NodeKind::special;
    }
    (part.beside ? part.new_kinds : _node_kinds).emplace_back(type, kind);
    return kind;
}

void Renderer::_visit(GatherPart& part, const Node3D& node) {
    const NodeKind kind = _node_kind(part, node);
    // The static_cast holds because this kind is given only after a dynamic_cast to MeshInstance3D
    // has succeeded for the same class.
    if (kind == NodeKind::mesh) {
        _add_mesh_instance(part, static_cast<const MeshInstance3D&>(node));
    } else if (kind == NodeKind::other) {
        // Walked for its children only.
    } else if (const auto* light = dynamic_cast<const DirectionalLight3D*>(&node)) {
        part.lights.push_back(light);
    } else if (const auto* env = dynamic_cast<const WorldEnvironment*>(&node)) {
        // The first environment in walk order wins within the part, and the join applies the same
        // rule across parts.
        if (part.environment == nullptr) part.environment = env;
    } else if (const auto* label = dynamic_cast<const Label3D*>(&node)) {
        const glm::vec4 c = _view * glm::vec4(label->global_position(), 1.0f);
        // The order number counts within this part; _join_parts numbers the labels again over the
        // whole frame.
        part.labels.push_back(LabelItem{label, finite_depth(-c.z), static_cast<std::uint32_t>(part.labels.size())});
    }
}

// Visits a subtree parents first, using an explicit stack. With `split` set, the children of a
// wide node are not walked here but cut into parts that _collect runs later.
void Renderer::_walk(GatherPart& start, const Node3D* root, bool split) {
    // The walk from the root goes on in a new part after each wide node;
    // the stack stays with the part it started in.
    GatherPart* part = &start;
    std::vector<const Node3D*>& stack = start.stack;
    stack.clear();
    stack.push_back(root);
    while (!stack.empty()) {
        const Node3D* node = stack.back();
        stack.pop_back();
        // Skipping before the children are pushed drops the whole subtree. The visibility range on
        // the next line works the same way.
        if (!node->visible()) continue;
        if (_camera != nullptr && node->has_visibility_range() && !node->in_visibility_range(_camera_position)) continue;
        _visit(*part, *node);
        // The lists of this part will be thrown away, so there is no use in going on.
        if (part->walk_again) return;
        const auto& kids = node->children();
        if (split && kids.size() >= WIDE_NODE_CHILDREN) {
            // Its children are placed from its own placement: worked out
            // here, before they are walked beside each other.
            node->global_transform();
            // 100 children give min(8, 100 / 16) = 6 parts with the bounds 0, 16, 33, 50, 66, 83
            // and 100. The smallest wide node, with 32 children, gives 2 parts of 16.
            const std::size_t parts = std::min(MAX_PARTS_PER_NODE, kids.size() / CHILDREN_PER_PART);
            for (std::size_t p = 0; p < parts; ++p) {
                _new_part(node, kids.size() * p / parts, kids.size() * (p + 1) / parts, true);
            }
            // Nodes still on the stack come after the wide node's children in walk order, so they
            // need a part that stands after the children's parts. Writing on into the old one
            // would change the draw order.
            part = &_new_part(nullptr, 0, 0, false);
            continue;
        }
        // Pushed last to first, so that the first child is popped first and the order matches the
        // tree.
        for (std::size_t i = kids.size(); i > 0; --i) stack.push_back(kids[i - 1]);
    }
}

void Renderer::_walk_children(GatherPart& part) {
    const auto& kids = part.parent->children();
    for (std::size_t i = part.first; i < part.last && !part.walk_again; ++i) {
        // Must be set before the walk: _add_mesh_instance accepts only skeletons inside `top`
        // while parts run beside each other.
        part.top = kids[i];
        _walk(part, kids[i], false);
    }
}

// Appends the parts to the frame's lists in walk order and shifts their bone bases and order
// numbers. It returns false when a part asked for another walk or the poses together exceed the
// bone texture; the lists may then be half filled, and the caller has to clear them.
bool Renderer::_join_parts() {
    for (std::size_t p = 0; p < _part_count; ++p) {
        if (_parts[p].walk_again) return false;
    }
    const Skeleton3D* last_skeleton = nullptr;
    int last_base = -1;
    for (std::size_t p = 0; p < _part_count; ++p) {
        GatherPart& part = _parts[p];
        for (const auto& entry : part.new_kinds) {
            if (std::find(_node_kinds.begin(), _node_kinds.end(), entry) == _node_kinds.end()) {
                _node_kinds.push_back(entry);
            }
        }
        for (const Mesh* mesh : part.new_bone_ranges) _bone_range(*mesh);
        // A part that starts with the body the previous one ended with
        // shares its pose, as one walk would.
        const int offset = static_cast<int>(_bone_data.size() / 12);
        // Number of bones at the start of this part that are already stored, or 0 if it begins
        // with a different body.
        const int skip = part.first_skeleton != nullptr && part.first_skeleton == last_skeleton ? part.first_bones : 0;
        const int part_bones = static_cast<int>(part.bones.size() / 12);
        // Each part kept to the limit by itself, but their sum may not. The walk in one part then
        // decides which bodies go without a skin.
        if ((offset + part_bones - skip) * 3 > BONE_TEXTURE_WIDTH * MAX_BONE_ROWS) return false;
        _bone_data.insert(_bone_data.end(), part.bones.begin() + static_cast<std::ptrdiff_t>(skip) * 12,
                          part.bones.end());
        // Say the last body has 20 bones at base 30, so offset is 50, and this part starts with
        // it. Then skip is 20, base 0 becomes 30, and the next body at base 20 becomes 20 - 20 +
        // 50 = 50.
        auto base_of = [&](int base) { return skip > 0 && base < skip ? last_base : base - skip + offset; };
        // Read before either list is placed. Both opaque and transparent items of this part are
        // shifted by the same amount, and placing the opaque ones changes the sizes.
        const auto before = static_cast<std::uint32_t>(_opaque.size() + _transparent.size());
        const bool renumber = before > 0 || skip > 0 || offset > 0;
        auto place = [&](std::vector<DrawItem>& from, std::vector<DrawItem>& into) {
            // The first items need no new numbers, so the vectors are exchanged instead of copying
            // large items. The part gets the empty one, whose memory it can fill next time.
            if (into.empty() && !renumber) {
                into.swap(from);
                return;
            }
            const std::size_t at = into.size();
            into.insert(into.end(), from.begin(), from.end());
            for (std::size_t i = at; i < into.size(); ++i) {
                DrawItem& it = into[i];
                it.order += before;
                if (it.skeleton != nullptr) it.bone_base = base_of(it.bone_base);
            }
        };
        place(part.opaque, _opaque);
        place(part.transparent, _transparent);
        // A part without skeletons leaves these values alone, so a body can still be shared across
        // it.
        if (part.last_skeleton != nullptr) {
            last_skeleton = part.last_skeleton;
            last_base = base_of(part.last_base);
        }
        for (const DirectionalLight3D* light : part.lights) {
            // Lights past MAX_LIGHTS are dropped in walk order. The break leaves just this loop,
            // so the part's environment and labels are still taken.
            if (_lights.size() >= MAX_LIGHTS) break;
            // The first kept light with shadows enabled casts them. Its index is the list's size
            // before the push that follows.
            if (_shadow_light < 0 && light->shadow_enabled) _shadow_light = static_cast<int>(_lights.size());
            _lights.push_back(light);
        }
        if (!_has_env && part.environment != nullptr) {
            _env = part.environment->environment;
            _has_env = true;
        }
        for (LabelItem label : part.labels) {
            label.order = static_cast<std::uint32_t>(_label_items.size());
            _label_items.push_back(label);
        }
    }
    return true;
}

// Fills the frame's lists from the tree: one walk from the root, then the parts of wide nodes on
// the pool, then the join. When splitting could change the result, it all happens again in one
// part, so the outcome does not depend on how the tree was cut.
void Renderer::_collect(const Node3D* root) {
    _part_count = 0;
    _walk(_new_part(nullptr, 0, 0, false), root, true);
    if (!_parts[0].walk_again && _part_count > 1) {
        // The parts of wide nodes, beside each other, once the walk from the
        // root has worked out every placement above them.
        _beside_parts.clear();
        // Parts that are not walked beside others were filled by the walk from the root, so only
        // the rest are handed to the runner.
        for (std::size_t p = 0; p < _part_count; ++p) {
            if (_parts[p].beside) _beside_parts.push_back(p);
        }
        _gather_runner.run(_beside_parts.size(), GATHER_HELPERS,
                           [this](std::size_t i) { _walk_children(_parts[_beside_parts[i]]); });
    }
    if (_join_parts()) return;
    // Walked again from the root in one part.
    _clear_frame_lists();
    _part_count = 0;
    _walk(_new_part(nullptr, 0, 0, false), root, false);
    // This join cannot fail: a single part that is not walked beside others never asks for another
    // walk, and _bone_base has already held its poses to the limit.
    _join_parts();
}

void Renderer::_place_opaque_items() {
    // The gather numbers its items as it goes, so the sort by key with the
    // gather order breaking ties is a stable placement by key.
    _opaque_placement.start(_opaque.size());
    for (std::size_t i = 0; i < _opaque.size(); ++i) {
        const DrawItem& it = _opaque[i];
        // The key has everything a batch is grouped by, plus in_view. Items with equal keys keep
        // the order in which they are added here.
        const OpaqueGroup key{material_key(it.material), it.mesh_id, it.surface, it.shadow_only, it.skeleton != nullptr,
                              it.in_view};
        _opaque_placement.add(static_cast<std::uint32_t>(i), key, key.hash());
    }
    const std::vector<std::uint32_t>& placed = _opaque_placement.place([](const OpaqueGroup& x, const OpaqueGroup& y) {
        // Returning y's flag puts false before true: items that are drawn come first, and those
        // that only cast shadows go to the end. The skinned test below works the same way.
        if (x.shadow_only != y.shadow_only) return y.shadow_only;
        if (x.material != y.material) return x.material < y.material;
        if (x.mesh != y.mesh) return x.mesh < y.mesh;
        if (x.surface != y.surface) return x.surface < y.surface;
        if (x.skinned != y.skinned) return y.skinned;
        // Items in view first, so that they draw as one run.
        return x.in_view && !y.in_view;
    });
    _sorted_items.clear();
    _sorted_items.reserve(_opaque.size());
    // Copies the items in their placed order; the swap then makes that list current and keeps the
    // old one's memory for the next frame.
    for (const std::uint32_t i : placed) _sorted_items.push_back(_opaque[i]);
    _opaque.swap(_sorted_items);
}

void Renderer::_sort_and_batch() {
    // Batches group the same surface of the same mesh with the same material;
    // the gather order breaks ties, so a frame always draws in the same order.
    // Placed by key, then the items moved into that order once: the items
    // are large, and swapping them inside a sort cost more than the keys.
    _place_opaque_items();
    // Lower render priority draws first, and within one priority the farthest item first, so that
    // nearer surfaces blend over those behind. Depths went through finite_depth, without which a
    // NaN would break the strict ordering std::sort relies on.
    std::sort(_transparent.begin(), _transparent.end(), [](const DrawItem& a, const DrawItem& b) {
        const int pa = a.material != nullptr ? a.material->render_priority : 0;
        const int pb = b.material != nullptr ? b.material->render_priority : 0;
        if (pa != pb) return pa < pb;
        if (a.view_depth != b.view_depth) return a.view_depth > b.view_depth;
        return a.order < b.order;
    });
    std::sort(_label_items.begin(), _label_items.end(), [](const LabelItem& a, const LabelItem& b) {
        if (a.view_depth != b.view_depth) return a.view_depth > b.view_depth;
        return a.order < b.order;
    });
    _batches.clear();
    for (std::size_t i = 0; i < _opaque.size(); ++i) {
        const DrawItem& it = _opaque[i];
        if (settings.instancing && !_batches.empty()) {
            const DrawItem& head = _opaque[_batches.back().first];
            // in_view is left out on purpose: a batch may hold both kinds, with the items in view
            // at its front. The two halves then share one batch, and a pass for the camera can
            // draw the front run alone.
            if (head.mesh_id == it.mesh_id && head.surface == it.surface && head.material == it.material &&
                head.shadow_only == it.shadow_only && (head.skeleton != nullptr) == (it.skeleton != nullptr)) {
                ++_batches.back().count;
                continue;
            }
        }
        _batches.push_back(DrawBatch{static_cast<std::uint32_t>(i), 1});
    }
    if (settings.opaque_front_to_back) _order_batches_front_to_back();
}

void Renderer::_order_batches_front_to_back() {
    // A batch goes by the far side of its nearest item in view: small things
    // near the camera first, a ground that spans the view after everything on
    // it, and a wider skirt under the ground last. Batches out of view keep
    // their place at the end; ties keep the material order.
    _batch_keys.clear();
    _batch_keys.reserve(_batches.size());
    for (std::size_t b = 0; b < _batches.size(); ++b) {
        const DrawBatch& batch = _batches[b];
        float key = std::numeric_limits<float>::infinity();
        for (std::uint32_t k = 0; k < batch.count; ++k) {
            const DrawItem& it = _opaque[batch.first + k];
            // A crate at depth 5 with radius 1 gets the key 6, and a ground at depth 20 with
            // radius 100 gets 120, so the crate is drawn first and hides the ground behind it from
            // shading.
            if (it.in_view && !it.shadow_only) key = std::min(key, it.view_depth + it.bounds.w);
        }
        // The pair compares the key first and the batch index second, which is what makes ties
        // keep their previous order under an unstable sort.
        _batch_keys.emplace_back(std::isfinite(key) ? key : std::numeric_limits<float>::max(),
                                 static_cast<std::uint32_t>(b));
    }
    std::sort(_batch_keys.begin(), _batch_keys.end());
    _sorted_batches.clear();
    for (const auto& [key, b] : _batch_keys) _sorted_batches.push_back(_batches[b]);
    _batches.swap(_sorted_batches);
}

// Also runs in the middle of _collect, when a split walk is dropped, so a new per-frame list that
// the join fills has to be cleared here as well.
void Renderer::_clear_frame_lists() {
    _opaque.clear();
    _transparent.clear();
    _label_items.clear();
    _lights.clear();
    _bone_data.clear();
    _shadow_light = -1;
    _has_env = false;
    _env = Environment{};
}

// Works out what a frame would draw, without making a GL call itself. With a null camera the view
// is the identity and nothing is culled.
void Renderer::build_draw_list(const SceneTree& tree, const Camera3D* camera, float aspect) {
    _clear_frame_lists();
    _camera = camera;
    _view = camera != nullptr ? camera->view_matrix() : glm::mat4(1.0f);
    _view_projection = camera != nullptr ? camera->projection_matrix(aspect) * _view : glm::mat4(1.0f);
    // The view, frustum and camera position must be in place before _collect, as each item is
    // tested and given its depth while the tree is walked.
    _frustum = Frustum(_view_projection);
    _camera_position = camera != nullptr ? camera->global_position() : glm::vec3(0.0f);
    if (tree.root() != nullptr) _collect(tree.root());
    _sort_and_batch();
}

// ---- GPU resources ---------------------------------------------------------

Renderer::GpuMesh* Renderer::_gpu_mesh(const Mesh& mesh) {
    // Returns the uploaded copy of a mesh, keyed by resource id. It is built again when the
    // revision or the surface count differs, and each call stamps it with the current frame so
    // that _evict leaves it alone.
    auto it = _meshes.find(mesh.resource_id());
    if (it != _meshes.end() && it->second.revision == mesh.revision() &&
        it->second.surfaces.size() == mesh.surface_count()) {
        it->second.last_used = _frame;
        return &it->second;
    }
    if (it == _meshes.end()) it = _meshes.emplace(mesh.resource_id(), GpuMesh{}).first;
    GpuMesh& gm = it->second;
    // Frees the outdated buffers together with the merged surface derived from them. For a new
    // entry the names are 0, which the GL delete calls ignore.
    _free_gpu_mesh(gm);
    gm.surfaces.assign(mesh.surface_count(), GpuSurface{});
    gm.revision = mesh.revision();
    gm.last_used = _frame;
    for (std::size_t i = 0; i < mesh.surface_count(); ++i) {
        const MeshSurface* surf = mesh.surface(i);
        // A surface that cannot be used keeps its place in the list with vao 0. Indices still
        // match those of the mesh, and users such as _whole_mesh_surface test for the 0.
        if (surf == nullptr || !surf->valid || !surf->arrays.validate().empty()) continue;
        const SurfaceArrays& a = surf->arrays;
        GpuSurface& gs = gm.surfaces[i];
        glGenVertexArrays(1, &gs.vao);
        glBindVertexArray(gs.vao);
        // Buffers 0 to 5 belong to the vertex slots of the same number, and buffer 6 to the
        // indices. A name without data stays unused.
        glGenBuffers(7, gs.buffers);
        auto upload = [&](GLuint slot, const void* data, std::size_t bytes) {
            upload_vertex_slot(gs.buffers[slot], slot, data, bytes);
            // One bit per filled slot: positions and uvs alone give 1 + 8 = 9. _instance_arrays
            // reads this to rebuild the same set of pointers in another vertex array.
            gs.attributes |= 1u << slot;
        };
        upload(0, a.positions.data(), a.positions.size() * sizeof(glm::vec3));
        if (!a.normals.empty()) upload(1, a.normals.data(), a.normals.size() * sizeof(glm::vec3));
        if (!a.colors.empty()) upload(2, a.colors.data(), a.colors.size() * sizeof(glm::vec4));
        if (!a.uvs.empty()) upload(3, a.uvs.data(), a.uvs.size() * sizeof(glm::vec2));
        // Indices without weights, or weights without indices, cannot pose a vertex, so the pair
        // goes up together or not at all.
        if (!a.bones.empty() && !a.weights.empty()) {
            upload(4, a.bones.data(), a.bones.size() * sizeof(glm::u16vec4));
            upload(5, a.weights.data(), a.weights.size() * sizeof(glm::vec4));
            gs.has_bones = true;
        }
        enable_instance_attributes();
        if (!a.indices.empty()) {
            // The element buffer binding is part of the vertex array's state, so it must be made
            // while this vertex array is bound. With no indices, index_count stays 0, which marks
            // a surface drawn by vertex count.
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gs.buffers[6]);
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(a.indices.size() * sizeof(std::uint32_t)),
                         a.indices.data(), GL_STATIC_DRAW);
            gs.index_count = static_cast<std::int32_t>(a.indices.size());
        }
        gs.vertex_count = static_cast<std::int32_t>(a.positions.size());
        glBindVertexArray(0);
    }
    return &gm;
}

// Frees the surfaces, the merged surface and every extra vertex array made over their buffers,
// then resets the record so that the mesh can be built again.
void Renderer::_free_gpu_mesh(GpuMesh& gm) {
    auto free_arrays = [](GpuSurface& s) {
        glDeleteVertexArrays(1, &s.vao);
        for (GpuSurface::PassArrays& pass : s.passes) {
            // These vertex arrays point into the buffers deleted below, so they cannot outlive
            // them.
            for (InstanceArrays& a : pass.draws) glDeleteVertexArrays(1, &a.vao);
        }
        glDeleteBuffers(7, s.buffers);
    };
    for (GpuSurface& s : gm.surfaces) free_arrays(s);
    gm.surfaces.clear();
    free_arrays(gm.whole);
    gm.whole = GpuSurface{};
    gm.whole_built = false;
}

// Returns one surface that holds the positions, and the skin if shared by all, of every uploaded
// surface, so that a mesh can be drawn in a single call where only its shape matters. It is built
// on first request; `gm` must be the current upload of `mesh`.
Renderer::GpuSurface& Renderer::_whole_mesh_surface(GpuMesh& gm, const Mesh& mesh) {
    if (gm.whole_built) return gm.whole;
    // Set before the work, so a mesh with nothing to merge is not examined again; its result is
    // then a surface with vao 0. _free_gpu_mesh clears the flag when the mesh changes.
    gm.whole_built = true;
    // The surfaces the main pass draws (the same test as their upload), one
    // after another; the skin comes along only when every one has it.
    std::vector<const SurfaceArrays*> parts;
    bool skinned = true;
    for (std::size_t i = 0; i < mesh.surface_count() && i < gm.surfaces.size(); ++i) {
        if (gm.surfaces[i].vao == 0 || gm.surfaces[i].vertex_count == 0 || !mesh.surface(i)->valid) continue;
        const SurfaceArrays& a = mesh.surface(i)->arrays;
        parts.push_back(&a);
        skinned = skinned && !a.bones.empty() && !a.weights.empty();
    }
    if (parts.empty()) return gm.whole;
    std::vector<glm::vec3> positions;
    std::vector<glm::u16vec4> bones;
    std::vector<glm::vec4> weights;
    std::vector<std::uint32_t> indices;
    for (const SurfaceArrays* a : parts) {
        // Indices count from the start of their own surface, so they are shifted by the vertices
        // already merged: after a first surface of 100 vertices, index 3 of the second becomes
        // 103.
        const auto base = static_cast<std::uint32_t>(positions.size());
        positions.insert(positions.end(), a->positions.begin(), a->positions.end());
        if (skinned) {
            bones.insert(bones.end(), a->bones.begin(), a->bones.end());
            weights.insert(weights.end(), a->weights.begin(), a->weights.end());
        }
        if (a->indices.empty()) {
            // A surface without indices gets running ones, so that a single indexed draw can cover
            // all the parts.
            for (std::uint32_t v = 0; v < a->positions.size(); ++v) indices.push_back(base + v);
        } else {
            for (std::uint32_t v : a->indices) indices.push_back(base + v);
        }
    }
    GpuSurface& gs = gm.whole;
    glGenVertexArrays(1, &gs.vao);
    glBindVertexArray(gs.vao);
    glGenBuffers(7, gs.buffers);
    upload_vertex_slot(gs.buffers[0], 0, positions.data(), positions.size() * sizeof(glm::vec3));
    // Bit 0 for positions. Normals, colours and uvs are left out, so those slots read the generic
    // values set in render().
    gs.attributes = 1u;
    if (skinned) {
        upload_vertex_slot(gs.buffers[4], 4, bones.data(), bones.size() * sizeof(glm::u16vec4));
        upload_vertex_slot(gs.buffers[5], 5, weights.data(), weights.size() * sizeof(glm::vec4));
        gs.attributes |= (1u << 4) | (1u << 5);
        gs.has_bones = true;
    }
    enable_instance_attributes();
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gs.buffers[6]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint32_t)),
                 indices.data(), GL_STATIC_DRAW);
    gs.index_count = static_cast<std::int32_t>(indices.size());
    gs.vertex_count = static_cast<std::int32_t>(positions.size());
    glBindVertexArray(0);
    return gs;
}

// Hands out the next draw number for this surface in one pass of this frame and makes room for its
// vertex array. The first call in a new frame starts again at 0, so arrays made in earlier frames
// are used again in the same order.
std::size_t Renderer::_count_draw(GpuSurface& gs, int cascade) const {
    // Shifted by one so that a cascade of -1 has entry 0 and cascade 0 has entry 1.
    GpuSurface::PassArrays& pass = gs.passes[static_cast<std::size_t>(cascade + 1)];
    if (pass.frame != _frame) {
        pass.frame = _frame;
        pass.used = 0;
    }
    const std::size_t use = pass.used++;
    if (pass.draws.size() < pass.used) pass.draws.resize(pass.used);
    return use;
}

// Returns the vertex array for a draw number that _count_draw has already given out for the same
// surface and pass; it indexes the list without checking. A new array is left bound, while one
// that exists is returned without a bind, so the caller cannot rely on the binding.
Renderer::InstanceArrays& Renderer::_instance_arrays(GpuSurface& gs, int cascade, std::size_t use) {
    InstanceArrays& arrays = gs.passes[static_cast<std::size_t>(cascade + 1)].draws[use];
    if (arrays.vao != 0) return arrays;
    // The surface's own vertex arrays, as its upload set them up.
    glGenVertexArrays(1, &arrays.vao);
    glBindVertexArray(arrays.vao);
    for (GLuint slot = 0; slot < 6; ++slot) {
        // A slot left disabled takes the context's generic attribute value instead of a buffer.
        if ((gs.attributes & (1u << slot)) == 0) continue;
        glBindBuffer(GL_ARRAY_BUFFER, gs.buffers[slot]);
        point_vertex_slot(slot);
    }
    enable_instance_attributes();
    // A new vertex array starts without an element buffer, so the surface's own must be bound into
    // it too.
    if (gs.index_count > 0) glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gs.buffers[6]);
    return arrays;
}

// Returns the uploaded copy of a texture, found by resource id, or makes it with a full set of
// mipmaps. Each hit renews its stamp for _evict.
Renderer::GpuTexture& Renderer::_gpu_texture(const Texture2D& texture) {
    auto it = _textures.find(texture.resource_id());
    if (it != _textures.end()) {
        it->second.last_used = _frame;
        return it->second;
    }
    // glTexImage2D reads width * height * 4 bytes whatever the vector holds, so a size that does
    // not match must not reach it. The white texture takes its place and nothing is cached under
    // this id.
    if (texture.width() <= 0 || texture.height() <= 0 ||
        texture.rgba().size() != static_cast<std::size_t>(texture.width()) * static_cast<std::size_t>(texture.height()) * 4) {
        return _white;
    }
    GpuTexture gt;
    gt.last_used = _frame;
    glGenTextures(1, &gt.id);
    _gl.bind_on_active(gt.id);
    // Rows are tightly packed, so the unpack alignment is set to 1 rather than left to whatever
    // other code chose.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, texture.width(), texture.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 texture.rgba().data());
    glGenerateMipmap(GL_TEXTURE_2D);
    return _textures.emplace(texture.resource_id(), gt).first->second;
}

// Returns the standard program built with the defines of this variant, compiling it on first use.
// It is null when the build fails, so the caller has to check before drawing.
Renderer::Program* Renderer::_standard_program(std::uint32_t variant) {
    auto it = _standard_programs.find(variant);
    if (it != _standard_programs.end()) return &it->second;
    std::string err;
    const std::uint32_t id = build_program(shaders::MESH_VERTEX, shaders::STANDARD_FRAGMENT, _gles,
                                           variant_defines(variant), &err, shaders::MATERIAL_PRELUDE);
    if (id == 0) {
        _note_error("standard_variant_failed: " + std::to_string(variant) + ": " + err);
        return nullptr;
    }
    Program p;
    p.id = id;
    _find_uniforms(p);
    return &_standard_programs.emplace(variant, std::move(p)).first->second;
}

// Reads _cascades, which render() sets to 0 ahead of the shadow step, so the result is right only
// once that step is over for the frame.
std::uint32_t Renderer::_mesh_variant(const DrawItem& item) const {
    std::uint32_t variant = 0;
    if (_cascades == 0) variant |= VARIANT_NO_SHADOWS;
    // The gather step gives an item its skeleton only when its surface has bones and weights.
    if (item.skeleton == nullptr) variant |= VARIANT_STATIC_MESH;
    return variant;
}

// Loads a program from `path`.vert and `path`.frag, keeps it per path and variant, and returns
// null if it cannot be had. Failures are kept too, so a broken or absent shader is read and
// compiled once and not at every draw.
Renderer::Program* Renderer::_shader_program(const std::string& path, bool missing_is_normal, std::uint32_t variant) {
    // The variant is part of the key: "fx/water" with variant 4 is stored as "fx/water#4", and
    // variant 0 under the plain path.
    std::string key = path;
    if (variant != 0) {
        key += '#';
        key += std::to_string(variant);
    }
    auto it = _shader_programs.find(key);
    if (it != _shader_programs.end()) return &it->second;
    if (_failed_shaders.count(key) != 0) return nullptr;
    const std::string base = settings.data_root.empty() ? path : settings.data_root + "/" + path;
    std::string vert, frag, err;
    const bool has_vert = read_text(base + ".vert", vert);
    if (!read_text(base + ".frag", frag)) {
        err = "shader_missing: " + path;
        // Some callers merely ask whether a file exists. The answer is remembered, but no error is
        // noted for it.
        if (missing_is_normal) {
            _failed_shaders.emplace(key, err);
            return nullptr;
        }
    } else {
        // A packaged program may bring only its fragment stage.
        const std::string vertex = has_vert ? vert : std::string(shaders::MESH_VERTEX);
        const std::uint32_t id =
            build_program(vertex, frag, _gles, variant_defines(variant & MESH_VARIANTS), &err, shaders::MATERIAL_PRELUDE);
        if (id != 0) {
            Program p;
            p.id = id;
            _find_uniforms(p);
            return &_shader_programs.emplace(key, std::move(p)).first->second;
        }
        err = "shader_failed: " + path + ": " + err;
    }
    _failed_shaders.emplace(key, err);
    _note_error(err);
    return nullptr;
}

void Renderer::_find_uniforms(Program& p) {
    for (int u = 0; u < UNIFORM_COUNT; ++u) {
        // Locations are stored in the order of UNIFORM_NAMES. A uniform the program does not use
        // gets -1, which the glUniform calls silently ignore.
        p.at[static_cast<std::size_t>(u)] = glGetUniformLocation(p.id, UNIFORM_NAMES[u]);
    }
}

std::int32_t Renderer::_loc(Program& p, const char* name) {
    auto it = p.locations.find(name);
    if (it != p.locations.end()) return it->second;
    const GLint loc = glGetUniformLocation(p.id, name);
    // A location of -1 is stored as well, so a name the program lacks is asked of the driver only
    // once.
    p.locations.emplace(name, loc);
    return loc;
}

// Copies the frame's poses into the bone texture and leaves it bound on its unit. The texture
// grows when needed and does not shrink before release().
void Renderer::_upload_bones() {
    const int texels = static_cast<int>(_bone_data.size() / 4);
    // Rounded up to whole rows, and at least one, so that the texture has storage even in a frame
    // without skeletons.
    const int rows = std::max(1, (texels + BONE_TEXTURE_WIDTH - 1) / BONE_TEXTURE_WIDTH);
    _gl.bind_texture(_unit_bones, _bone_texture);
    if (rows > _bone_rows) {
        // Doubling keeps growth rare: with room for 4 rows and 9 needed, the capacity goes to 8
        // and then to 16.
        int cap = std::max(1, _bone_rows);
        while (cap < rows) cap *= 2;
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, BONE_TEXTURE_WIDTH, cap, 0, GL_RGBA, GL_FLOAT, nullptr);
        // Neighbouring texels are unrelated matrix rows and must not be blended. The texture also
        // has no mipmaps, so the default minifying filter would leave it incomplete.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        _bone_rows = cap;
    }
    if (texels == 0) return;
    // Whole rows first, then the partial last one.
    const int full = texels / BONE_TEXTURE_WIDTH;
    if (full > 0) {
        // A 2D upload covers a rectangle, and a full-width one over the last row would read past
        // the end of the pose data when that row is only partly filled.
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, BONE_TEXTURE_WIDTH, full, GL_RGBA, GL_FLOAT, _bone_data.data());
    }
    const int rest = texels - full * BONE_TEXTURE_WIDTH;
    if (rest > 0) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, full, rest, 1, GL_RGBA, GL_FLOAT,
                        _bone_data.data() + static_cast<std::size_t>(full) * BONE_TEXTURE_WIDTH * 4);
    }
}

// Writes each item's record to the place given by _instance_place, with opaque items counted first
// and transparent ones after them, then uploads the records of the main pass.
void Renderer::_fill_instances() {
    const std::size_t total = _opaque.size() + _transparent.size();
    // Room for the main draws' records and one more for each item, and never empty, so that there
    // is a valid pointer to upload from.
    _instance_data.resize(std::max<std::size_t>(1, _main_instances + total) * INSTANCE_FLOATS);
    // Every item's values have their own place: written in chunks beside each other.
    float* out = _instance_data.data();
    // Rounded up: 600 items make 3 chunks of 256, 256 and 88. No two items may share a place, as
    // the chunks write without locks.
    const std::size_t chunks = (total + INSTANCE_CHUNK - 1) / INSTANCE_CHUNK;
    _gather_runner.run(chunks, GATHER_HELPERS, [&](std::size_t c) {
        const std::size_t end = std::min(total, (c + 1) * INSTANCE_CHUNK);
        for (std::size_t k = c * INSTANCE_CHUNK; k < end; ++k) {
            write_instance(out + _instance_place[k] * INSTANCE_FLOATS,
                           k < _opaque.size() ? _opaque[k] : _transparent[k - _opaque.size()]);
        }
    });
    glBindBuffer(GL_ARRAY_BUFFER, _instance_buffer);
    // Only the first _main_instances records go into this buffer; any placed after them stay in
    // _instance_data.
    const std::size_t bytes = std::max<std::size_t>(1, _main_instances) * INSTANCE_STRIDE;
    if (bytes > _instance_capacity) {
        // Grows to at least twice its size, so a slowly growing scene does not reallocate on each
        // frame.
        _instance_capacity = std::max(bytes, _instance_capacity * 2);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(_instance_capacity), nullptr, GL_DYNAMIC_DRAW);
    }
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), _instance_data.data());
}

// Makes the framebuffer that is used when the picture cannot go straight to the target, and keeps
// it while the size and sample count stay the same. It may leave the resolve framebuffer bound, so
// the caller binds the one it wants and checks that it is complete.
void Renderer::_ensure_targets(const glm::ivec2& size, int samples) {
    if (_targets.fbo != 0 && _targets.size == size && _targets.samples == samples) return;
    glDeleteFramebuffers(1, &_targets.fbo);
    glDeleteRenderbuffers(1, &_targets.color);
    glDeleteRenderbuffers(1, &_targets.depth);
    glDeleteFramebuffers(1, &_targets.resolve_fbo);
    glDeleteRenderbuffers(1, &_targets.resolve_color);
    _targets = Targets{};
    _targets.size = size;
    _targets.samples = samples;
    glGenFramebuffers(1, &_targets.fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, _targets.fbo);
    glGenRenderbuffers(1, &_targets.color);
    glBindRenderbuffer(GL_RENDERBUFFER, _targets.color);
    // With 0 samples this makes ordinary single-sampled storage, so one path serves both cases.
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, size.x, size.y);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, _targets.color);
    glGenRenderbuffers(1, &_targets.depth);
    glBindRenderbuffer(GL_RENDERBUFFER, _targets.depth);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH24_STENCIL8, size.x, size.y);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, _targets.depth);
    if (samples > 0) {
        // Multisampled pixels resolve at the same size before any scaling.
        glGenFramebuffers(1, &_targets.resolve_fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, _targets.resolve_fbo);
        glGenRenderbuffers(1, &_targets.resolve_color);
        glBindRenderbuffer(GL_RENDERBUFFER, _targets.resolve_color);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, size.x, size.y);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, _targets.resolve_color);
    }
}

namespace {

// Drops the entries of a GPU cache not drawn for `after` frames, releasing each first.
template <class Cache, class Release>
void evict_unused(Cache& cache, std::uint64_t frame, std::uint64_t after, Release release) {
    for (auto it = cache.begin(); it != cache.end();) {
        if (frame - it->second.last_used > after) {
            release(*it);
            // erase() returns the following entry, so the loop goes on without touching the
            // removed one. The GL names live inside the entry and have to be released before it
            // goes.
            it = cache.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace

// Looks through the caches on every 60th frame only, so an entry may live up to 59 frames past its
// limit.
void Renderer::_evict() {
    if (_frame % 60 != 0) return;
    evict_unused(_meshes, _frame, EVICT_AFTER_FRAMES, [this](auto& entry) {
        _free_gpu_mesh(entry.second);
        // The highest bone indices are kept under the same resource id, so they leave along with
        // the mesh and are worked out again if it returns.
        _bone_ranges.erase(entry.first);
    });
    evict_unused(_textures, _frame, EVICT_AFTER_FRAMES, [](auto& entry) { glDeleteTextures(1, &entry.second.id); });
    evict_unused(_label_images, _frame, EVICT_AFTER_FRAMES,
                 [](auto& entry) { glDeleteTextures(1, &entry.second.texture); });
}

void Renderer::render(const SceneTree& tree, const glm::ivec2& viewport, std::uint32_t target) {
    render(tree, tree.current_camera(), viewport, target);
}

// Draws one frame of the tree as `camera` sees it into the framebuffer `target`. With a null
// camera it only clears to the background. It does nothing but reset the statistics when the
// renderer is not ready or the viewport is empty.
void Renderer::render(const SceneTree& tree, const Camera3D* camera, const glm::ivec2& viewport,
                      std::uint32_t target) {
    _stats = RenderStats{};
    if (!_ready || viewport.x <= 0 || viewport.y <= 0) return;
    // Advanced before any drawing: the cache stamps and the draw numbers of _count_draw both
    // compare against this value to tell frames apart.
    ++_frame;
    // Other code may have drawn since the last frame.
    _gl.forget();
    const float aspect = static_cast<float>(viewport.x) / static_cast<float>(viewport.y);
    build_draw_list(tree, camera, aspect);
    for (const DrawItem& it : _opaque) _stats.visible_surfaces += it.in_view && !it.shadow_only ? 1 : 0;
    for (const DrawItem& it : _opaque) _stats.culled_surfaces += !it.in_view && !it.shadow_only ? 1 : 0;
    for (const DrawItem& it : _transparent) _stats.culled_surfaces += !it.in_view && !it.shadow_only ? 1 : 0;
    for (const DrawItem& it : _transparent) _stats.visible_surfaces += it.in_view && !it.shadow_only ? 1 : 0;
    // Counts each skinned surface, including those out of view, since their poses are uploaded as
    // well.
    for (const DrawItem& it : _opaque) _stats.skinned_instances += it.skeleton != nullptr ? 1 : 0;
    for (const DrawItem& it : _transparent) _stats.skinned_instances += it.skeleton != nullptr ? 1 : 0;

    // A 1920 by 1080 viewport at scale 0.5 is drawn at 960 by 540. The limits below keep each side
    // at 1 or more and within what a renderbuffer can hold.
    const float scale = std::isfinite(settings.render_scale) ? std::clamp(settings.render_scale, 0.1f, 2.0f) : 1.0f;
    const int limit = std::max(1, _max_renderbuffer);
    const glm::ivec2 inner(
        std::clamp(static_cast<int>(std::lround(static_cast<float>(viewport.x) * scale)), 1, limit),
        std::clamp(static_cast<int>(std::lround(static_cast<float>(viewport.y) * scale)), 1, limit));
    int samples = 0;
    if (settings.msaa_samples > 0) {
        samples = std::min(settings.msaa_samples, _max_samples);
        // Rounded down to a power of two: 6 becomes 4, 3 becomes 2, and 1 turns multisampling off.
        samples = samples >= 8 ? 8 : samples >= 4 ? 4 : samples >= 2 ? 2 : 0;
    }
    // Same size and no multisampling: the scene goes straight into the target and the copy at the
    // end is saved.
    bool direct = inner == viewport && samples == 0;

    // Generic values stand in for the arrays a surface does not have.
    glVertexAttrib3f(1, 0.0f, 1.0f, 0.0f);
    glVertexAttrib4f(2, 1.0f, 1.0f, 1.0f, 1.0f);
    glVertexAttrib2f(3, 0.0f, 0.0f);
    // Slot 4 is read as integers, so its generic value needs the integer form of the call too.
    glVertexAttribI4ui(4, 0, 0, 0, 0);
    glVertexAttrib4f(5, 0.0f, 0.0f, 0.0f, 0.0f);

    // Starts at 0 so that a frame without a shadow step picks the programs without shadows,
    // whatever the previous frame used.
    _cascades = 0;
    if (camera != nullptr) {
        _upload_bones();
        // _fill_instances reads each item's place and the number of main instances, so the draws
        // are placed first. Shadows come last in this block because they bind a framebuffer of
        // their own, ahead of the one for the main pass.
        _place_main_draws();
        _fill_instances();
        if (settings.shadows_enabled && _shadow_light >= 0) _render_shadows(*camera, aspect);
    }
    glm::ivec2 size = inner;
    if (!direct) {
        _ensure_targets(inner, samples);
        glBindFramebuffer(GL_FRAMEBUFFER, _targets.fbo);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            // Draw straight into the target rather than into nothing.
            _note_error("view_target_incomplete");
            // With `direct` set again, the later steps skip the copy and the late labels as well.
            // The render scale is lost for this frame, but there is still a picture.
            direct = true;
            samples = 0;
            size = viewport;
        }
    }
    _stats.render_size = size;
    _stats.msaa_samples = samples;
    glBindFramebuffer(GL_FRAMEBUFFER, direct ? target : _targets.fbo);
    _gl.viewport(0, 0, size.x, size.y);
    // glClear obeys the scissor box and the depth and colour masks, so whatever earlier drawing
    // left there has to be undone before the clear.
    _gl.set_enabled(GL_SCISSOR_TEST, false);
    _gl.depth_mask(true);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glm::vec3 bg = srgb_to_linear(_env.background_color);
    if (_env.fog_enabled) {
        // A density of 0.5 with a sky effect of 0.4 moves the background 20 percent of the way to
        // the fog colour.
        const float f = std::clamp(_env.fog_density, 0.0f, 1.0f) * std::clamp(_env.fog_sky_affect, 0.0f, 1.0f);
        bg = glm::mix(bg, srgb_to_linear(_env.fog_light_color) * std::max(0.0f, _env.fog_light_energy), f);
    }
    // The clear colour skips the shaders, so it gets the same exposure, curve and encoding here.
    // Otherwise the background would not match geometry of the same colour.
    const glm::vec3 clear = tonemap_to_srgb(_env, bg);
    glClearColor(clear.x, clear.y, clear.z, 1.0f);
    // glClearDepthf is core only from GL 4.1; a 3.3 context has the double form.
#ifdef __EMSCRIPTEN__
    glClearDepthf(1.0f);  // OpenGL ES has no double form
#else
    if (_gles) {
        glClearDepthf(1.0f);
    } else {
        glClearDepth(1.0);
    }
#endif
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    // When the picture will be scaled, labels wait for the copy and are drawn at the viewport's
    // own size, so that their text is not resampled.
    _labels_after_blit = !direct && inner != viewport;
    if (camera != nullptr) _render_main_pass(*camera);

    if (!direct) {
        GLuint src = _targets.fbo;
        if (samples > 0) {
            glBindFramebuffer(GL_READ_FRAMEBUFFER, _targets.fbo);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, _targets.resolve_fbo);
            // GL does not allow a blit from a multisampled framebuffer to change the size, so the
            // samples are resolved one to one first and the second blit does the scaling.
            glBlitFramebuffer(0, 0, inner.x, inner.y, 0, 0, inner.x, inner.y, GL_COLOR_BUFFER_BIT, GL_NEAREST);
            src = _targets.resolve_fbo;
        }
        glBindFramebuffer(GL_READ_FRAMEBUFFER, src);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target);
        // Only colour is copied, so the target's own depth buffer is left as it was. Filtering is
        // used just when the sizes differ; an equal size is copied texel for texel.
        glBlitFramebuffer(0, 0, inner.x, inner.y, 0, 0, viewport.x, viewport.y, GL_COLOR_BUFFER_BIT,
                          inner == viewport ? GL_NEAREST : GL_LINEAR);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, target);
    _gl.viewport(0, 0, viewport.x, viewport.y);
    if (_labels_after_blit && camera != nullptr) {
        _draw_labels(*camera);
        _gl.set_enabled(GL_BLEND, false);
        _gl.set_enabled(GL_DEPTH_TEST, true);
        glBindVertexArray(0);
    }
    _labels_after_blit = false;
    // Leave plain state for whatever draws next (the 2D overlay).
    _gl.set_enabled(GL_CULL_FACE, false);
    _gl.use_program(0);
    _gl.active_texture(0);
    _gl.forget();
    // Runs after the drawing, when everything used in this frame carries its stamp and cannot be
    // taken for old.
    _evict();
}

// ---- screenshots -----------------------------------------------------------

bool Renderer::read_pixels(const glm::ivec2& size, std::vector<std::uint8_t>& rgba, std::uint32_t framebuffer) {
    // Reads a framebuffer as RGBA rows, top row first. It leaves that framebuffer bound for
    // reading, so callers who care save and restore the binding, as RenderTarget::read_rgba does.
    if (size.x <= 0 || size.y <= 0 || size.x > 16384 || size.y > 16384) return false;
    const std::size_t row = static_cast<std::size_t>(size.x) * 4;
    std::vector<std::uint8_t> raw(row * static_cast<std::size_t>(size.y));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Clears errors raised by earlier calls, so that the check after glReadPixels tells about that
    // call alone.
    while (glGetError() != GL_NO_ERROR) {
    }
    glReadPixels(0, 0, size.x, size.y, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    if (glGetError() != GL_NO_ERROR) return false;
    // The output is touched only now, so a failed read leaves the caller's vector unchanged.
    rgba.resize(raw.size());
    for (int y = 0; y < size.y; ++y) {
        // GL delivers the bottom row first. For a height of 4, output row 0 comes from raw row 3
        // and output row 3 from raw row 0.
        std::memcpy(rgba.data() + static_cast<std::size_t>(y) * row,
                    raw.data() + static_cast<std::size_t>(size.y - 1 - y) * row, row);
    }
    return true;
}

bool Renderer::save_png(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgba) {
    // The writer trusts width and height and does not know the vector's length, so a mismatch
    // would make it read past the end.
    if (width <= 0 || height <= 0 ||
        rgba.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {
        return false;
    }
    return stbi_write_png(path.c_str(), width, height, 4, rgba.data(), width * 4) != 0;
}

bool Renderer::save_screenshot(const std::string& path, const glm::ivec2& size, std::uint32_t framebuffer) {
    std::vector<std::uint8_t> rgba;
    // A failed read stops here, so no file is written from missing pixels.
    return read_pixels(size, rgba, framebuffer) && save_png(path, size.x, size.y, rgba);
}

}  // namespace qv::engine
