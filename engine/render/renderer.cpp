#include "engine/render/renderer.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include <epoxy/gl.h>
#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <stb_image_write.h>

#include "engine/anim/skeleton3d.hpp"
#include "engine/app/log.hpp"
#include "engine/render/builtin_shaders.hpp"
#include "engine/render/directional_light3d.hpp"
#include "engine/render/gl_shader.hpp"
#include "engine/render/label3d.hpp"
#include "engine/render/world_environment.hpp"
#include "engine/scene/camera3d.hpp"
#include "engine/scene/mesh_instance3d.hpp"
#include "engine/scene/scene_tree.hpp"

namespace qv::engine {
namespace {

// Per instance: the model matrix and the normal matrix (w of its first column
// holds the first bone), seven vec4s.
constexpr int INSTANCE_FLOATS = 28;
constexpr GLsizei INSTANCE_STRIDE = INSTANCE_FLOATS * sizeof(float);
constexpr int BONE_TEXTURE_WIDTH = 1024;
constexpr int MAX_LIGHTS = 4;
// Bytes of bone poses a frame may hold (about 87,000 bones).
constexpr int MAX_BONE_ROWS = 256;
constexpr std::uint64_t EVICT_AFTER_FRAMES = 300;

enum Unit : GLint { UNIT_ALBEDO = 0, UNIT_BONES = 1, UNIT_SHADOW = 2 };

bool is_transparent(const Material* m) {
    if (m == nullptr) return false;
    if (m->kind() == MaterialKind::standard) return static_cast<const StandardMaterial*>(m)->is_transparent();
    return static_cast<const ShaderMaterial*>(m)->transparency == Transparency::alpha;
}

std::uint64_t material_key(const Material* m) { return m != nullptr ? m->resource_id() : 0; }

void set_filter(const StandardMaterial& m, float max_anisotropy) {
    GLint min_f = GL_LINEAR_MIPMAP_LINEAR, mag_f = GL_LINEAR;
    switch (m.texture_filter) {
        case TextureFilter::nearest: min_f = GL_NEAREST; mag_f = GL_NEAREST; break;
        case TextureFilter::linear: min_f = GL_LINEAR; mag_f = GL_LINEAR; break;
        case TextureFilter::nearest_mipmap:
        case TextureFilter::nearest_mipmap_anisotropic: min_f = GL_NEAREST_MIPMAP_LINEAR; mag_f = GL_NEAREST; break;
        case TextureFilter::linear_mipmap:
        case TextureFilter::linear_mipmap_anisotropic: min_f = GL_LINEAR_MIPMAP_LINEAR; mag_f = GL_LINEAR; break;
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min_f);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag_f);
    const GLint wrap = m.texture_repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    if (max_anisotropy > 1.0f) {
        const bool aniso = m.texture_filter == TextureFilter::nearest_mipmap_anisotropic ||
                           m.texture_filter == TextureFilter::linear_mipmap_anisotropic;
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, aniso ? std::min(16.0f, max_anisotropy) : 1.0f);
    }
}

void apply_cull(CullMode mode) {
    if (mode == CullMode::disabled) {
        glDisable(GL_CULL_FACE);
        return;
    }
    glEnable(GL_CULL_FACE);
    glCullFace(mode == CullMode::front ? GL_FRONT : GL_BACK);
}

bool read_text(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// A node scaled or placed at NaN must not break the depth sorts' ordering.
float finite_depth(float d) { return std::isfinite(d) ? d : 0.0f; }

// Planes of a view-projection (inside: dot(plane, (p, 1)) >= 0), normalised
// so that sphere tests read distances.
std::array<glm::vec4, 6> frustum_planes(const glm::mat4& m) {
    const glm::vec4 r0(m[0][0], m[1][0], m[2][0], m[3][0]);
    const glm::vec4 r1(m[0][1], m[1][1], m[2][1], m[3][1]);
    const glm::vec4 r2(m[0][2], m[1][2], m[2][2], m[3][2]);
    const glm::vec4 r3(m[0][3], m[1][3], m[2][3], m[3][3]);
    std::array<glm::vec4, 6> planes = {r3 + r0, r3 - r0, r3 + r1, r3 - r1, r3 + r2, r3 - r2};
    for (glm::vec4& p : planes) {
        const float len = glm::length(glm::vec3(p));
        if (len > 1e-20f) p /= len;
    }
    return planes;
}

bool sphere_inside(const std::array<glm::vec4, 6>& planes, const glm::vec4& sphere) {
    for (const glm::vec4& p : planes) {
        if (glm::dot(glm::vec3(p), glm::vec3(sphere)) + p.w < -sphere.w) return false;
    }
    return true;
}

void write_instance(float* out, const glm::mat4& model, int bone_base) {
    glm::mat3 basis(model);
    const float det = glm::determinant(basis);
    const glm::mat3 normal = std::fabs(det) > 1e-20f && std::isfinite(det) ? glm::inverseTranspose(basis) : basis;
    std::memcpy(out, glm::value_ptr(model), 16 * sizeof(float));
    for (int c = 0; c < 3; ++c) {
        out[16 + c * 4 + 0] = normal[c][0];
        out[16 + c * 4 + 1] = normal[c][1];
        out[16 + c * 4 + 2] = normal[c][2];
        out[16 + c * 4 + 3] = 0.0f;
    }
    out[16 + 3] = static_cast<float>(bone_base);
}

}  // namespace

Renderer::Renderer() = default;

Renderer::~Renderer() { release(); }

bool Renderer::initialize(bool gles, std::string* error) {
    if (_ready) return true;
    _gles = gles;
    std::string err;
    _standard.id = build_program(shaders::MESH_VERTEX, shaders::STANDARD_FRAGMENT, gles, {}, &err,
                                shaders::MATERIAL_PRELUDE);
    if (_standard.id != 0) _depth.id = build_program(shaders::MESH_VERTEX, shaders::DEPTH_FRAGMENT, gles, {}, &err);
    if (_depth.id != 0) _label.id = build_program(shaders::LABEL_VERTEX, shaders::LABEL_FRAGMENT, gles, {}, &err);
    if (_label.id == 0) {
        if (error != nullptr) *error = err;
        release();
        return false;
    }
    GLint v = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &v);
    _max_texture = std::max(1, static_cast<int>(v));
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &v);
    _max_renderbuffer = std::max(1, static_cast<int>(v));
    v = 16;
    glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &v);
    _max_texture_units = std::clamp(static_cast<int>(v), 3, 32);
    v = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &v);
    _max_samples = std::max(0, static_cast<int>(v));
    _max_anisotropy = 1.0f;
    if (epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") ||
        epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic")) {
        GLfloat a = 1.0f;
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &a);
        _max_anisotropy = std::isfinite(a) ? a : 1.0f;
    }
    glGenBuffers(1, &_instance_buffer);
    glGenVertexArrays(1, &_empty_vao);
    glGenTextures(1, &_bone_texture);
    glGenTextures(1, &_white_texture);
    const std::uint8_t white[4] = {255, 255, 255, 255};
    glBindTexture(GL_TEXTURE_2D, _white_texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glGenFramebuffers(1, &_shadow_fbo);
    glGenTextures(1, &_shadow_map);
    _shadow_size = 0;
    _ready = true;
    return true;
}

void Renderer::release() {
    if (!_ready && _standard.id == 0 && _depth.id == 0) return;
    auto del_program = [](Program& p) {
        if (p.id != 0) glDeleteProgram(p.id);
        p = Program{};
    };
    del_program(_standard);
    del_program(_depth);
    del_program(_label);
    for (auto& [path, p] : _shader_programs) del_program(p);
    _shader_programs.clear();
    _failed_shaders.clear();
    for (auto& [id, m] : _meshes) {
        for (GpuSurface& s : m.surfaces) {
            glDeleteVertexArrays(1, &s.vao);
            glDeleteBuffers(7, s.buffers);
        }
    }
    _meshes.clear();
    for (auto& [id, t] : _textures) glDeleteTextures(1, &t.id);
    _textures.clear();
    for (auto& [key, l] : _label_images) glDeleteTextures(1, &l.texture);
    _label_images.clear();
    if (_ready) {
        glDeleteBuffers(1, &_instance_buffer);
        glDeleteVertexArrays(1, &_empty_vao);
        glDeleteTextures(1, &_bone_texture);
        glDeleteTextures(1, &_white_texture);
        glDeleteFramebuffers(1, &_shadow_fbo);
        glDeleteTextures(1, &_shadow_map);
        glDeleteFramebuffers(1, &_targets.fbo);
        glDeleteRenderbuffers(1, &_targets.color);
        glDeleteRenderbuffers(1, &_targets.depth);
        glDeleteFramebuffers(1, &_targets.resolve_fbo);
        glDeleteRenderbuffers(1, &_targets.resolve_color);
    }
    _targets = Targets{};
    _instance_buffer = _empty_vao = _bone_texture = _white_texture = _shadow_fbo = _shadow_map = 0;
    _instance_capacity = 0;
    _bone_rows = 0;
    _shadow_size = 0;
    _ready = false;
}

void Renderer::_note_error(const std::string& error) {
    if (std::find(_errors.begin(), _errors.end(), error) != _errors.end()) return;
    if (_errors.size() < 64) _errors.push_back(error);
    Log::warning("renderer: " + error);
}

// ---- gather ----------------------------------------------------------------

int Renderer::_max_bone(const Mesh& mesh, std::size_t surface) {
    BoneRange& r = _bone_ranges[mesh.resource_id()];
    if (r.max_bone.size() != mesh.surface_count() || r.revision != mesh.revision()) {
        r.revision = mesh.revision();
        r.max_bone.assign(mesh.surface_count(), -1);
        for (std::size_t s = 0; s < mesh.surface_count(); ++s) {
            int m = -1;
            for (const glm::u16vec4& b : mesh.surface(s)->arrays.bones) {
                m = std::max({m, static_cast<int>(b.x), static_cast<int>(b.y), static_cast<int>(b.z),
                              static_cast<int>(b.w)});
            }
            r.max_bone[s] = m;
        }
    }
    return r.max_bone[surface];
}

int Renderer::_bone_base(const Skeleton3D& skeleton) {
    // Surfaces of one body come one after another; they share its pose.
    if (&skeleton == _last_skeleton) return _last_bone_base;
    const int bones = skeleton.bone_count();
    const int base = static_cast<int>(_bone_data.size() / 12);
    if ((base + bones) * 3 > BONE_TEXTURE_WIDTH * MAX_BONE_ROWS) return -1;
    _bone_data.resize(_bone_data.size() + static_cast<std::size_t>(bones) * 12);
    float* out = _bone_data.data() + static_cast<std::size_t>(base) * 12;
    for (int b = 0; b < bones; ++b) {
        const Transform3D skin = skeleton.bone_global_pose(b) * skeleton.bone_global_rest(b).affine_inverse();
        for (int row = 0; row < 3; ++row) {
            for (int col = 0; col < 3; ++col) out[row * 4 + col] = skin.basis[col][row];
            out[row * 4 + 3] = skin.origin[row];
        }
        out += 12;
    }
    _last_skeleton = &skeleton;
    _last_bone_base = base;
    return base;
}

void Renderer::_add_mesh_instance(const MeshInstance3D& mi, const glm::mat4& view) {
    const Mesh* mesh = mi.mesh().get();
    if (mesh == nullptr || (mi.cast_shadow == ShadowCasting::shadows_only && !settings.shadows_enabled)) return;
    const Skeleton3D* skeleton =
        mi.skeleton.is_null() || mi.tree() == nullptr ? nullptr : mi.tree()->get_as<Skeleton3D>(mi.skeleton);
    const glm::mat4 node_model = mi.global_transform().to_mat4();
    for (std::size_t s = 0; s < mesh->surface_count(); ++s) {
        const MeshSurface* surf = mesh->surface(s);
        if (surf == nullptr || !surf->valid) continue;
        DrawItem item;
        item.mesh = mesh;
        item.mesh_id = mesh->resource_id();
        item.surface = static_cast<std::uint32_t>(s);
        item.material = mi.active_material(s).get();
        item.model = node_model;
        // A skin follows its skeleton: the bones carry the body, the mesh
        // node's own transform does not (as in glTF).
        if (skeleton != nullptr && !surf->arrays.bones.empty() && !surf->arrays.weights.empty() &&
            _max_bone(*mesh, s) < skeleton->bone_count()) {
            const int base = _bone_base(*skeleton);
            if (base >= 0) {
                item.skeleton = skeleton;
                item.bone_base = base;
                item.model = skeleton->global_transform().to_mat4();
            }
        }
        item.casts_shadow = mi.cast_shadow != ShadowCasting::off;
        item.shadow_only = mi.cast_shadow == ShadowCasting::shadows_only;
        const glm::vec3 center = glm::vec3(item.model * glm::vec4(surf->aabb.center(), 1.0f));
        const float stretch = std::max({glm::length(glm::vec3(item.model[0])), glm::length(glm::vec3(item.model[1])),
                                        glm::length(glm::vec3(item.model[2]))});
        float radius = 0.5f * glm::length(surf->aabb.size) * stretch * (item.skeleton != nullptr ? 2.0f : 1.0f);
        if (!std::isfinite(radius)) radius = 3.0e38f;
        item.bounds = glm::vec4(center, radius);
        item.in_view = _camera == nullptr || sphere_inside(_frustum, item.bounds);
        item.view_depth = finite_depth(-(view * glm::vec4(center, 1.0f)).z);
        item.order = static_cast<std::uint32_t>(_opaque.size() + _transparent.size());
        if (is_transparent(item.material)) {
            _transparent.push_back(item);
        } else {
            _opaque.push_back(item);
        }
    }
}

void Renderer::_collect(const Node3D* root, const glm::mat4& view) {
    _stack.clear();
    _stack.push_back(root);
    while (!_stack.empty()) {
        const Node3D* node = _stack.back();
        _stack.pop_back();
        if (!node->visible()) continue;
        if (const auto* mi = dynamic_cast<const MeshInstance3D*>(node)) {
            _add_mesh_instance(*mi, view);
        } else if (const auto* light = dynamic_cast<const DirectionalLight3D*>(node)) {
            if (_lights.size() < MAX_LIGHTS) {
                if (_shadow_light < 0 && light->shadow_enabled) _shadow_light = static_cast<int>(_lights.size());
                _lights.push_back(light);
            }
        } else if (const auto* env = dynamic_cast<const WorldEnvironment*>(node)) {
            if (!_has_env) {
                _env = env->environment;
                _has_env = true;
            }
        } else if (const auto* label = dynamic_cast<const Label3D*>(node)) {
            const glm::vec4 c = view * glm::vec4(label->global_position(), 1.0f);
            _label_items.push_back(LabelItem{label, finite_depth(-c.z), static_cast<std::uint32_t>(_label_items.size())});
        }
        const auto& kids = node->children();
        for (std::size_t i = kids.size(); i > 0; --i) _stack.push_back(kids[i - 1]);
    }
}

void Renderer::_sort_and_batch() {
    // Batches group the same surface of the same mesh with the same material;
    // the gather order breaks ties, so a frame always draws in the same order
    // (and the in-place sort needs no buffer).
    std::sort(_opaque.begin(), _opaque.end(), [](const DrawItem& a, const DrawItem& b) {
        if (a.shadow_only != b.shadow_only) return b.shadow_only;
        const std::uint64_t ma = material_key(a.material), mb = material_key(b.material);
        if (ma != mb) return ma < mb;
        if (a.mesh_id != b.mesh_id) return a.mesh_id < b.mesh_id;
        if (a.surface != b.surface) return a.surface < b.surface;
        if ((a.skeleton != nullptr) != (b.skeleton != nullptr)) return b.skeleton != nullptr;
        // Items in view first, so that they draw as one run.
        if (a.in_view != b.in_view) return a.in_view;
        return a.order < b.order;
    });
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
            if (head.mesh_id == it.mesh_id && head.surface == it.surface && head.material == it.material &&
                head.shadow_only == it.shadow_only && (head.skeleton != nullptr) == (it.skeleton != nullptr)) {
                ++_batches.back().count;
                continue;
            }
        }
        _batches.push_back(DrawBatch{static_cast<std::uint32_t>(i), 1});
    }
}

void Renderer::build_draw_list(const SceneTree& tree, const Camera3D* camera, float aspect) {
    _opaque.clear();
    _transparent.clear();
    _label_items.clear();
    _lights.clear();
    _bone_data.clear();
    _last_skeleton = nullptr;
    _last_bone_base = -1;
    _shadow_light = -1;
    _has_env = false;
    _env = Environment{};
    _camera = camera;
    _view = camera != nullptr ? camera->view_matrix() : glm::mat4(1.0f);
    _view_projection = camera != nullptr ? camera->projection_matrix(aspect) * _view : glm::mat4(1.0f);
    _frustum = frustum_planes(_view_projection);
    if (tree.root() != nullptr) _collect(tree.root(), _view);
    _sort_and_batch();
}

// ---- GPU resources ---------------------------------------------------------

Renderer::GpuMesh* Renderer::_gpu_mesh(const Mesh& mesh) {
    auto it = _meshes.find(mesh.resource_id());
    if (it != _meshes.end() && it->second.revision == mesh.revision() &&
        it->second.surfaces.size() == mesh.surface_count()) {
        it->second.last_used = _frame;
        return &it->second;
    }
    if (it == _meshes.end()) it = _meshes.emplace(mesh.resource_id(), GpuMesh{}).first;
    GpuMesh& gm = it->second;
    for (GpuSurface& s : gm.surfaces) {
        glDeleteVertexArrays(1, &s.vao);
        glDeleteBuffers(7, s.buffers);
    }
    gm.surfaces.assign(mesh.surface_count(), GpuSurface{});
    gm.revision = mesh.revision();
    gm.last_used = _frame;
    for (std::size_t i = 0; i < mesh.surface_count(); ++i) {
        const MeshSurface* surf = mesh.surface(i);
        if (surf == nullptr || !surf->valid || !surf->arrays.validate().empty()) continue;
        const SurfaceArrays& a = surf->arrays;
        GpuSurface& gs = gm.surfaces[i];
        glGenVertexArrays(1, &gs.vao);
        glBindVertexArray(gs.vao);
        glGenBuffers(7, gs.buffers);
        auto upload = [&](int slot, const void* data, std::size_t bytes) {
            glBindBuffer(GL_ARRAY_BUFFER, gs.buffers[slot]);
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), data, GL_STATIC_DRAW);
            glEnableVertexAttribArray(static_cast<GLuint>(slot));
        };
        upload(0, a.positions.data(), a.positions.size() * sizeof(glm::vec3));
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
        if (!a.normals.empty()) {
            upload(1, a.normals.data(), a.normals.size() * sizeof(glm::vec3));
            glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
        }
        if (!a.colors.empty()) {
            upload(2, a.colors.data(), a.colors.size() * sizeof(glm::vec4));
            glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
        }
        if (!a.uvs.empty()) {
            upload(3, a.uvs.data(), a.uvs.size() * sizeof(glm::vec2));
            glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        }
        if (!a.bones.empty() && !a.weights.empty()) {
            upload(4, a.bones.data(), a.bones.size() * sizeof(glm::u16vec4));
            glVertexAttribIPointer(4, 4, GL_UNSIGNED_SHORT, 0, nullptr);
            upload(5, a.weights.data(), a.weights.size() * sizeof(glm::vec4));
            glVertexAttribPointer(5, 4, GL_FLOAT, GL_FALSE, 0, nullptr);
            gs.has_bones = true;
        }
        for (GLuint k = 6; k <= 12; ++k) {
            glEnableVertexAttribArray(k);
            glVertexAttribDivisor(k, 1);
        }
        if (!a.indices.empty()) {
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

std::uint32_t Renderer::_gpu_texture(const Texture2D& texture) {
    auto it = _textures.find(texture.resource_id());
    if (it != _textures.end()) {
        it->second.last_used = _frame;
        return it->second.id;
    }
    if (texture.width() <= 0 || texture.height() <= 0 ||
        texture.rgba().size() != static_cast<std::size_t>(texture.width()) * static_cast<std::size_t>(texture.height()) * 4) {
        return _white_texture;
    }
    GpuTexture gt;
    gt.last_used = _frame;
    glGenTextures(1, &gt.id);
    glBindTexture(GL_TEXTURE_2D, gt.id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, texture.width(), texture.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 texture.rgba().data());
    glGenerateMipmap(GL_TEXTURE_2D);
    _textures.emplace(texture.resource_id(), gt);
    return gt.id;
}

Renderer::Program* Renderer::_shader_program(const std::string& path) {
    auto it = _shader_programs.find(path);
    if (it != _shader_programs.end()) return &it->second;
    if (_failed_shaders.count(path) != 0) return nullptr;
    const std::string base = settings.data_root.empty() ? path : settings.data_root + "/" + path;
    std::string vert, frag, err;
    const bool has_vert = read_text(base + ".vert", vert);
    if (!read_text(base + ".frag", frag)) {
        err = "shader_missing: " + path;
    } else {
        // A packaged program may bring only its fragment stage.
        const std::string vertex = has_vert ? vert : std::string(shaders::MESH_VERTEX);
        const std::uint32_t id = build_program(vertex, frag, _gles, {}, &err, shaders::MATERIAL_PRELUDE);
        if (id != 0) {
            Program p;
            p.id = id;
            return &_shader_programs.emplace(path, std::move(p)).first->second;
        }
        err = "shader_failed: " + path + ": " + err;
    }
    _failed_shaders.emplace(path, err);
    _note_error(err);
    return nullptr;
}

std::int32_t Renderer::_loc(Program& p, const char* name) {
    auto it = p.locations.find(name);
    if (it != p.locations.end()) return it->second;
    const GLint loc = glGetUniformLocation(p.id, name);
    p.locations.emplace(name, loc);
    return loc;
}

void Renderer::_upload_bones() {
    const int texels = static_cast<int>(_bone_data.size() / 4);
    const int rows = std::max(1, (texels + BONE_TEXTURE_WIDTH - 1) / BONE_TEXTURE_WIDTH);
    glActiveTexture(GL_TEXTURE0 + UNIT_BONES);
    glBindTexture(GL_TEXTURE_2D, _bone_texture);
    if (rows > _bone_rows) {
        int cap = std::max(1, _bone_rows);
        while (cap < rows) cap *= 2;
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, BONE_TEXTURE_WIDTH, cap, 0, GL_RGBA, GL_FLOAT, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        _bone_rows = cap;
    }
    if (texels == 0) return;
    // Whole rows first, then the partial last one.
    const int full = texels / BONE_TEXTURE_WIDTH;
    if (full > 0) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, BONE_TEXTURE_WIDTH, full, GL_RGBA, GL_FLOAT, _bone_data.data());
    }
    const int rest = texels - full * BONE_TEXTURE_WIDTH;
    if (rest > 0) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, full, rest, 1, GL_RGBA, GL_FLOAT,
                        _bone_data.data() + static_cast<std::size_t>(full) * BONE_TEXTURE_WIDTH * 4);
    }
}

void Renderer::_fill_instances() {
    const std::size_t total = _opaque.size() + _transparent.size();
    _instance_data.resize(std::max<std::size_t>(1, total) * INSTANCE_FLOATS);
    float* out = _instance_data.data();
    for (const DrawItem& it : _opaque) {
        write_instance(out, it.model, it.skeleton != nullptr ? it.bone_base : -1);
        out += INSTANCE_FLOATS;
    }
    for (const DrawItem& it : _transparent) {
        write_instance(out, it.model, it.skeleton != nullptr ? it.bone_base : -1);
        out += INSTANCE_FLOATS;
    }
    glBindBuffer(GL_ARRAY_BUFFER, _instance_buffer);
    const std::size_t bytes = _instance_data.size() * sizeof(float);
    if (bytes > _instance_capacity) {
        _instance_capacity = std::max(bytes, _instance_capacity * 2);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(_instance_capacity), nullptr, GL_DYNAMIC_DRAW);
    }
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), _instance_data.data());
}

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

// ---- drawing ---------------------------------------------------------------

void Renderer::_setup_frame_uniforms(Program& p) {
    glUseProgram(p.id);
    if (p.frame_set == _frame) return;
    p.frame_set = _frame;
    glUniformMatrix4fv(_loc(p, "u_view_projection"), 1, GL_FALSE, glm::value_ptr(_view_projection));
    glUniformMatrix4fv(_loc(p, "u_view"), 1, GL_FALSE, glm::value_ptr(_view));
    const glm::vec3 cam = _camera != nullptr ? _camera->global_position() : glm::vec3(0.0f);
    glUniform3fv(_loc(p, "u_camera_position"), 1, glm::value_ptr(cam));
    const Environment& e = _env;
    glUniform4f(_loc(p, "u_fog"), e.fog_enabled ? 1.0f : 0.0f, e.fog_depth_begin, e.fog_depth_end, e.fog_depth_curve);
    const glm::vec3 fog = srgb_to_linear(e.fog_light_color) * std::max(0.0f, e.fog_light_energy);
    glUniform4f(_loc(p, "u_fog_color"), fog.x, fog.y, fog.z, e.fog_density);
    glUniform2f(_loc(p, "u_tonemap"), e.tonemap_mode == ToneMapper::filmic ? 1.0f : 0.0f,
                std::max(0.0f, e.tonemap_exposure));
    glUniform1f(_loc(p, "u_time"), settings.time);
    const glm::vec3 ambient = srgb_to_linear(e.ambient_light_color) * std::max(0.0f, e.ambient_light_energy);
    glUniform3fv(_loc(p, "u_ambient"), 1, glm::value_ptr(ambient));
    glm::vec3 dirs[MAX_LIGHTS], colors[MAX_LIGHTS];
    for (std::size_t i = 0; i < _lights.size(); ++i) {
        dirs[i] = _lights[i]->light_direction();
        colors[i] = srgb_to_linear(_lights[i]->light_color) * std::max(0.0f, _lights[i]->light_energy);
    }
    const GLsizei n = static_cast<GLsizei>(_lights.size());
    glUniform1i(_loc(p, "u_light_count"), n);
    if (n > 0) {
        glUniform3fv(_loc(p, "u_light_direction"), n, glm::value_ptr(dirs[0]));
        glUniform3fv(_loc(p, "u_light_color"), n, glm::value_ptr(colors[0]));
    }
    glUniform1i(_loc(p, "u_shadow_light"), _cascades > 0 ? _shadow_light : -1);
    glUniform1i(_loc(p, "u_albedo_texture"), UNIT_ALBEDO);
    glUniform1i(_loc(p, "u_bone_texture"), UNIT_BONES);
    glUniform1i(_loc(p, "u_shadow_map"), UNIT_SHADOW);
    glUniform1i(_loc(p, "u_cascade_count"), _cascades);
    if (_cascades > 0) {
        const DirectionalLight3D& l = *_lights[static_cast<std::size_t>(_shadow_light)];
        glUniformMatrix4fv(_loc(p, "u_shadow_matrix"), _cascades, GL_FALSE, glm::value_ptr(_cascade_matrix[0]));
        glUniform1fv(_loc(p, "u_cascade_end"), _cascades, _cascade_end.data());
        glUniform1fv(_loc(p, "u_cascade_texel"), _cascades, _cascade_texel.data());
        glUniform4f(_loc(p, "u_shadow_params"), l.shadow_bias, l.shadow_normal_bias, l.shadow_blur, l.shadow_opacity);
        const float range = _cascade_end[static_cast<std::size_t>(_cascades - 1)];
        glUniform3f(_loc(p, "u_shadow_fade"), std::clamp(l.shadow_fade_start, 0.0f, 1.0f) * range, range,
                    l.shadow_blend_splits ? 1.0f : 0.0f);
        glUniform1f(_loc(p, "u_shadow_atlas_texel"), 1.0f / static_cast<float>(std::max(1, _shadow_size)));
    }
}

Renderer::Program* Renderer::_bind_material(const DrawItem& item) {
    const Material* m = item.material;
    if (m != nullptr && m->kind() == MaterialKind::shader) {
        const auto* sm = static_cast<const ShaderMaterial*>(m);
        Program* p = _shader_program(sm->shader_path);
        if (p == nullptr) return nullptr;
        _setup_frame_uniforms(*p);
        apply_cull(sm->cull_mode);
        glEnable(GL_DEPTH_TEST);
        glUniform3f(_loc(*p, "u_uv_scale"), 1.0f, 1.0f, 1.0f);
        glUniform3f(_loc(*p, "u_uv_offset"), 0.0f, 0.0f, 0.0f);
        // A shader material's samplers take every unit but the bones' one
        // (terrain materials bind fifteen maps).
        GLint unit = 0;
        for (const auto& [name, value] : sm->params()) {
            const GLint loc = _loc(*p, name.c_str());
            if (loc < 0) continue;
            if (const auto* b = std::get_if<bool>(&value)) {
                glUniform1i(loc, *b ? 1 : 0);
            } else if (const auto* i = std::get_if<int>(&value)) {
                glUniform1i(loc, *i);
            } else if (const auto* f = std::get_if<float>(&value)) {
                glUniform1f(loc, *f);
            } else if (const auto* v2 = std::get_if<glm::vec2>(&value)) {
                glUniform2fv(loc, 1, glm::value_ptr(*v2));
            } else if (const auto* v3 = std::get_if<glm::vec3>(&value)) {
                glUniform3fv(loc, 1, glm::value_ptr(*v3));
            } else if (const auto* v4 = std::get_if<glm::vec4>(&value)) {
                glUniform4fv(loc, 1, glm::value_ptr(*v4));
            } else if (const auto* m4 = std::get_if<glm::mat4>(&value)) {
                glUniformMatrix4fv(loc, 1, GL_FALSE, glm::value_ptr(*m4));
            } else if (const auto* t = std::get_if<std::shared_ptr<Texture2D>>(&value)) {
                if (unit == UNIT_BONES) ++unit;
                if (unit >= _max_texture_units) {
                    _note_error("shader_too_many_textures: " + sm->shader_path);
                    continue;
                }
                if (unit == UNIT_SHADOW) _shadow_unit_taken = true;
                glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
                glBindTexture(GL_TEXTURE_2D, *t ? _gpu_texture(**t) : _white_texture);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
                glUniform1i(loc, unit);
                ++unit;
            }
        }
        return p;
    }
    Program& p = _standard;
    _setup_frame_uniforms(p);
    if (_shadow_unit_taken) {
        glActiveTexture(GL_TEXTURE0 + UNIT_SHADOW);
        glBindTexture(GL_TEXTURE_2D, _shadow_map);
        _shadow_unit_taken = false;
    }
    static const StandardMaterial default_material;
    const StandardMaterial& sm = m != nullptr ? *static_cast<const StandardMaterial*>(m) : default_material;
    const glm::vec3 albedo = srgb_to_linear(glm::vec3(sm.albedo_color));
    glUniform4f(_loc(p, "u_albedo"), albedo.x, albedo.y, albedo.z, sm.albedo_color.a);
    glActiveTexture(GL_TEXTURE0 + UNIT_ALBEDO);
    if (sm.albedo_texture) {
        glBindTexture(GL_TEXTURE_2D, _gpu_texture(*sm.albedo_texture));
        set_filter(sm, _max_anisotropy);
    } else {
        glBindTexture(GL_TEXTURE_2D, _white_texture);
    }
    glUniform1i(_loc(p, "u_use_albedo_texture"), sm.albedo_texture ? 1 : 0);
    glUniform1i(_loc(p, "u_vertex_color"), sm.vertex_color_use_as_albedo ? 1 : 0);
    glUniform1i(_loc(p, "u_unshaded"), sm.shading_mode == ShadingMode::unshaded ? 1 : 0);
    glUniform1f(_loc(p, "u_roughness"), sm.roughness);
    const glm::vec3 emission = sm.emission_enabled ? srgb_to_linear(sm.emission) *
                                                         std::max(0.0f, sm.emission_energy_multiplier)
                                                   : glm::vec3(0.0f);
    glUniform3fv(_loc(p, "u_emission"), 1, glm::value_ptr(emission));
    glUniform1f(_loc(p, "u_alpha_scissor"),
                sm.transparency == Transparency::alpha_scissor ? sm.alpha_scissor_threshold : -1.0f);
    glUniform1i(_loc(p, "u_transparent"), sm.is_transparent() ? 1 : 0);
    glUniform3fv(_loc(p, "u_uv_scale"), 1, glm::value_ptr(sm.uv1_scale));
    glUniform3fv(_loc(p, "u_uv_offset"), 1, glm::value_ptr(sm.uv1_offset));
    apply_cull(sm.cull_mode);
    if (sm.no_depth_test) {
        glDisable(GL_DEPTH_TEST);
    } else {
        glEnable(GL_DEPTH_TEST);
    }
    return &p;
}

void Renderer::_draw(Program& p, const DrawItem& item, std::uint32_t instance_offset, std::uint32_t count,
                     bool depth_only) {
    GpuMesh* gm = _gpu_mesh(*item.mesh);
    if (gm == nullptr || item.surface >= gm->surfaces.size()) return;
    const GpuSurface& gs = gm->surfaces[item.surface];
    if (gs.vao == 0 || gs.vertex_count == 0) return;
    glBindVertexArray(gs.vao);
    glBindBuffer(GL_ARRAY_BUFFER, _instance_buffer);
    const std::size_t base = static_cast<std::size_t>(instance_offset) * INSTANCE_STRIDE;
    for (GLuint k = 0; k < 7; ++k) {
        glVertexAttribPointer(6 + k, 4, GL_FLOAT, GL_FALSE, INSTANCE_STRIDE,
                              reinterpret_cast<const void*>(base + k * 4 * sizeof(float)));
    }
    glUniform1i(_loc(p, "u_skinned"), item.skeleton != nullptr && gs.has_bones ? 1 : 0);
    const auto n = static_cast<GLsizei>(count);
    if (gs.index_count > 0) {
        glDrawElementsInstanced(GL_TRIANGLES, gs.index_count, GL_UNSIGNED_INT, nullptr, n);
    } else {
        glDrawArraysInstanced(GL_TRIANGLES, 0, gs.vertex_count, n);
    }
    if (depth_only) {
        ++_stats.shadow_draw_calls;
        return;
    }
    ++_stats.draw_calls;
    if (count > 1) ++_stats.instanced_draws;
    _stats.triangles += static_cast<std::int64_t>((gs.index_count > 0 ? gs.index_count : gs.vertex_count) / 3) *
                        static_cast<std::int64_t>(count);
}

void Renderer::_bind_depth_material(const DrawItem& item) {
    Program& p = _depth;
    const Material* m = item.material;
    const auto* sm = m != nullptr && m->kind() == MaterialKind::standard ? static_cast<const StandardMaterial*>(m)
                                                                         : nullptr;
    if (sm == nullptr || sm->transparency != Transparency::alpha_scissor) {
        glUniform1f(_loc(p, "u_alpha_scissor"), -1.0f);
        return;
    }
    glUniform1f(_loc(p, "u_alpha_scissor"), sm->alpha_scissor_threshold);
    glUniform1f(_loc(p, "u_albedo_alpha"), sm->albedo_color.a);
    glUniform1i(_loc(p, "u_use_albedo_texture"), sm->albedo_texture ? 1 : 0);
    glUniform3fv(_loc(p, "u_uv_scale"), 1, glm::value_ptr(sm->uv1_scale));
    glUniform3fv(_loc(p, "u_uv_offset"), 1, glm::value_ptr(sm->uv1_offset));
    glActiveTexture(GL_TEXTURE0 + UNIT_ALBEDO);
    if (sm->albedo_texture) {
        glBindTexture(GL_TEXTURE_2D, _gpu_texture(*sm->albedo_texture));
        set_filter(*sm, _max_anisotropy);
    } else {
        glBindTexture(GL_TEXTURE_2D, _white_texture);
    }
}

template <class Keep>
void Renderer::_draw_runs(Program& p, const DrawBatch& batch, bool depth_only, Keep keep) {
    std::uint32_t run = 0;
    for (std::uint32_t k = 0; k <= batch.count; ++k) {
        if (k < batch.count && keep(_opaque[batch.first + k])) {
            ++run;
            continue;
        }
        if (run > 0) _draw(p, _opaque[batch.first + k - run], batch.first + k - run, run, depth_only);
        run = 0;
    }
}

void Renderer::_render_shadows(const Camera3D& camera, float aspect) {
    _cascades = 0;
    const DirectionalLight3D& light = *_lights[static_cast<std::size_t>(_shadow_light)];
    const int size = std::clamp(settings.shadow_atlas_size, 256, std::max(256, std::min(8192, _max_texture)));
    glActiveTexture(GL_TEXTURE0 + UNIT_SHADOW);
    glBindTexture(GL_TEXTURE_2D, _shadow_map);
    if (size != _shadow_size) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT,
                     nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        glBindFramebuffer(GL_FRAMEBUFFER, _shadow_fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, _shadow_map, 0);
        const GLenum none = GL_NONE;
        glDrawBuffers(1, &none);
        glReadBuffer(GL_NONE);
        _shadow_size = size;
    }
    glBindTexture(GL_TEXTURE_2D, 0);  // not sampled while drawn into
    glBindFramebuffer(GL_FRAMEBUFFER, _shadow_fbo);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        _note_error("shadow_target_incomplete");
        return;
    }
    const int count = cascade_count(light.shadow_mode);
    const auto splits = cascade_split_distances(light, camera.z_near, camera.z_far);
    const glm::mat4 cam_world = camera.global_transform().orthonormalized().to_mat4();
    const int half = size / 2;
    glViewport(0, 0, size, size);
    glDepthMask(GL_TRUE);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.5f, 2.0f);
    Program& p = _depth;
    glUseProgram(p.id);
    glUniform1i(_loc(p, "u_bone_texture"), UNIT_BONES);
    glUniform1i(_loc(p, "u_albedo_texture"), UNIT_ALBEDO);
    const glm::vec3 dir = light.light_direction();
    for (int c = 0; c < count; ++c) {
        float texel = 0.0f;
        _cascade_matrix[static_cast<std::size_t>(c)] =
            fit_cascade(cam_world, camera.fov_degrees, aspect, splits[static_cast<std::size_t>(c)],
                        splits[static_cast<std::size_t>(c) + 1], dir, half, std::max(50.0f, light.shadow_max_distance),
                        &texel);
        _cascade_end[static_cast<std::size_t>(c)] = splits[static_cast<std::size_t>(c) + 1];
        _cascade_texel[static_cast<std::size_t>(c)] = texel;
        glViewport((c % 2) * half, (c / 2) * half, half, half);
        glUniformMatrix4fv(_loc(p, "u_view_projection"), 1, GL_FALSE,
                           glm::value_ptr(_cascade_matrix[static_cast<std::size_t>(c)]));
        // A caster counts when its sphere reaches the cascade's box (the
        // box already reaches back toward the light for casters behind).
        const glm::mat4& m = _cascade_matrix[static_cast<std::size_t>(c)];
        const std::array<glm::vec4, 6> planes = frustum_planes(m);
        auto caster = [&planes](const DrawItem& it) { return it.casts_shadow && sphere_inside(planes, it.bounds); };
        for (const DrawBatch& b : _batches) {
            _bind_depth_material(_opaque[b.first]);
            _draw_runs(p, b, true, caster);
        }
        for (std::size_t t = 0; t < _transparent.size(); ++t) {
            if (caster(_transparent[t])) {
                _bind_depth_material(_transparent[t]);
                _draw(p, _transparent[t], static_cast<std::uint32_t>(_opaque.size() + t), 1, true);
            }
        }
    }
    glDisable(GL_POLYGON_OFFSET_FILL);
    _cascades = count;
    _stats.cascades = count;
}

void Renderer::_draw_labels(const Camera3D& camera) {
    if (_label_items.empty()) return;
    const Transform3D cam = camera.global_transform().orthonormalized();
    const glm::vec3 right = cam.basis[0];
    const glm::vec3 up = cam.basis[1];
    Program& p = _label;
    glUseProgram(p.id);
    glUniformMatrix4fv(_loc(p, "u_view_projection"), 1, GL_FALSE, glm::value_ptr(_view_projection));
    glUniform1i(_loc(p, "u_text"), UNIT_ALBEDO);
    glBindVertexArray(_empty_vao);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    glActiveTexture(GL_TEXTURE0 + UNIT_ALBEDO);
    for (const LabelItem& li : _label_items) {
        const Label3D& label = *li.label;
        if (label.text.empty() || li.view_depth <= camera.z_near) continue;
        const std::string& font = label.font_path.empty() ? settings.default_font_path : label.font_path;
        std::string key = font;
        key += '\n';
        key += std::to_string(label.font_size);
        key += ':';
        key += std::to_string(label.outline_size);
        key += '\n';
        key += label.text;
        auto it = _label_images.find(key);
        if (it == _label_images.end()) {
            const TextImage img = _fonts.rasterize(font, label.text, label.font_size, label.outline_size);
            LabelImage li_img;
            if (img.width > 0) {
                glGenTextures(1, &li_img.texture);
                glBindTexture(GL_TEXTURE_2D, li_img.texture);
                glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
                glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, img.width, img.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                             img.rgba.data());
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
                li_img.width = img.width;
                li_img.height = img.height;
            } else {
                _note_error("label_font_unavailable: " + font);
            }
            it = _label_images.emplace(std::move(key), li_img).first;
        }
        LabelImage& img = it->second;
        img.last_used = _frame;
        if (img.texture == 0) continue;
        const glm::vec3 scale = glm::abs(label.global_transform().scale());
        const float px = std::max(0.0f, label.pixel_size);
        glUniform3fv(_loc(p, "u_center"), 1, glm::value_ptr(label.global_position()));
        const glm::vec3 r = right * (0.5f * px * static_cast<float>(img.width) * scale.x);
        const glm::vec3 u = up * (0.5f * px * static_cast<float>(img.height) * scale.y);
        glUniform3fv(_loc(p, "u_right"), 1, glm::value_ptr(r));
        glUniform3fv(_loc(p, "u_up"), 1, glm::value_ptr(u));
        glUniform4fv(_loc(p, "u_modulate"), 1, glm::value_ptr(label.modulate));
        glUniform4fv(_loc(p, "u_outline_modulate"), 1, glm::value_ptr(label.outline_modulate));
        if (label.no_depth_test) {
            glDisable(GL_DEPTH_TEST);
        } else {
            glEnable(GL_DEPTH_TEST);
        }
        glBindTexture(GL_TEXTURE_2D, img.texture);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        ++_stats.labels;
        ++_stats.draw_calls;
    }
    glDepthMask(GL_TRUE);
}

namespace {

// Drops the entries of a GPU cache not drawn for `after` frames, releasing each first.
template <class Cache, class Release>
void evict_unused(Cache& cache, std::uint64_t frame, std::uint64_t after, Release release) {
    for (auto it = cache.begin(); it != cache.end();) {
        if (frame - it->second.last_used > after) {
            release(*it);
            it = cache.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace

void Renderer::_evict() {
    if (_frame % 60 != 0) return;
    evict_unused(_meshes, _frame, EVICT_AFTER_FRAMES, [this](auto& entry) {
        for (GpuSurface& s : entry.second.surfaces) {
            glDeleteVertexArrays(1, &s.vao);
            glDeleteBuffers(7, s.buffers);
        }
        _bone_ranges.erase(entry.first);
    });
    evict_unused(_textures, _frame, EVICT_AFTER_FRAMES, [](auto& entry) { glDeleteTextures(1, &entry.second.id); });
    evict_unused(_label_images, _frame, EVICT_AFTER_FRAMES,
                 [](auto& entry) { glDeleteTextures(1, &entry.second.texture); });
}

void Renderer::render(const SceneTree& tree, const glm::ivec2& viewport, std::uint32_t target) {
    render(tree, tree.current_camera(), viewport, target);
}

void Renderer::render(const SceneTree& tree, const Camera3D* camera, const glm::ivec2& viewport,
                      std::uint32_t target) {
    _stats = RenderStats{};
    if (!_ready || viewport.x <= 0 || viewport.y <= 0) return;
    ++_frame;
    const float aspect = static_cast<float>(viewport.x) / static_cast<float>(viewport.y);
    build_draw_list(tree, camera, aspect);
    for (const DrawItem& it : _opaque) _stats.visible_surfaces += it.in_view && !it.shadow_only ? 1 : 0;
    for (const DrawItem& it : _transparent) _stats.visible_surfaces += it.in_view && !it.shadow_only ? 1 : 0;
    for (const DrawItem& it : _opaque) _stats.skinned_instances += it.skeleton != nullptr ? 1 : 0;
    for (const DrawItem& it : _transparent) _stats.skinned_instances += it.skeleton != nullptr ? 1 : 0;

    const float scale = std::isfinite(settings.render_scale) ? std::clamp(settings.render_scale, 0.1f, 2.0f) : 1.0f;
    const int limit = std::max(1, _max_renderbuffer);
    const glm::ivec2 inner(
        std::clamp(static_cast<int>(std::lround(static_cast<float>(viewport.x) * scale)), 1, limit),
        std::clamp(static_cast<int>(std::lround(static_cast<float>(viewport.y) * scale)), 1, limit));
    int samples = 0;
    if (settings.msaa_samples > 0) {
        samples = std::min(settings.msaa_samples, _max_samples);
        samples = samples >= 8 ? 8 : samples >= 4 ? 4 : samples >= 2 ? 2 : 0;
    }
    bool direct = inner == viewport && samples == 0;

    // Generic values stand in for the arrays a surface does not have.
    glVertexAttrib3f(1, 0.0f, 1.0f, 0.0f);
    glVertexAttrib4f(2, 1.0f, 1.0f, 1.0f, 1.0f);
    glVertexAttrib2f(3, 0.0f, 0.0f);
    glVertexAttribI4ui(4, 0, 0, 0, 0);
    glVertexAttrib4f(5, 0.0f, 0.0f, 0.0f, 0.0f);

    _cascades = 0;
    if (camera != nullptr) {
        _upload_bones();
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
            direct = true;
            samples = 0;
            size = viewport;
        }
    }
    _stats.render_size = size;
    _stats.msaa_samples = samples;
    glBindFramebuffer(GL_FRAMEBUFFER, direct ? target : _targets.fbo);
    glViewport(0, 0, size.x, size.y);
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glm::vec3 bg = srgb_to_linear(_env.background_color);
    if (_env.fog_enabled) {
        const float f = std::clamp(_env.fog_density, 0.0f, 1.0f) * std::clamp(_env.fog_sky_affect, 0.0f, 1.0f);
        bg = glm::mix(bg, srgb_to_linear(_env.fog_light_color) * std::max(0.0f, _env.fog_light_energy), f);
    }
    const glm::vec3 clear = tonemap_to_srgb(_env, bg);
    glClearColor(clear.x, clear.y, clear.z, 1.0f);
    // glClearDepthf is core only from GL 4.1; a 3.3 context has the double form.
    if (_gles) {
        glClearDepthf(1.0f);
    } else {
        glClearDepth(1.0);
    }
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    if (camera != nullptr) {
        glActiveTexture(GL_TEXTURE0 + UNIT_SHADOW);
        glBindTexture(GL_TEXTURE_2D, _shadow_map);
        _shadow_unit_taken = false;
        glActiveTexture(GL_TEXTURE0 + UNIT_BONES);
        glBindTexture(GL_TEXTURE_2D, _bone_texture);
        glDepthFunc(GL_LESS);
        glDisable(GL_BLEND);
        for (const DrawBatch& b : _batches) {
            const DrawItem& head = _opaque[b.first];
            if (head.shadow_only || !head.in_view) continue;
            Program* p = _bind_material(head);
            if (p != nullptr) _draw_runs(*p, b, false, [](const DrawItem& it) { return it.in_view; });
        }
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glDepthMask(GL_FALSE);
        for (std::size_t t = 0; t < _transparent.size(); ++t) {
            const DrawItem& it = _transparent[t];
            if (it.shadow_only || !it.in_view) continue;
            Program* p = _bind_material(it);
            if (p != nullptr) _draw(*p, it, static_cast<std::uint32_t>(_opaque.size() + t), 1, false);
        }
        glDepthMask(GL_TRUE);
        _draw_labels(*camera);
        glDisable(GL_BLEND);
        glEnable(GL_DEPTH_TEST);
        glBindVertexArray(0);
    }

    if (!direct) {
        GLuint src = _targets.fbo;
        if (samples > 0) {
            glBindFramebuffer(GL_READ_FRAMEBUFFER, _targets.fbo);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, _targets.resolve_fbo);
            glBlitFramebuffer(0, 0, inner.x, inner.y, 0, 0, inner.x, inner.y, GL_COLOR_BUFFER_BIT, GL_NEAREST);
            src = _targets.resolve_fbo;
        }
        glBindFramebuffer(GL_READ_FRAMEBUFFER, src);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target);
        glBlitFramebuffer(0, 0, inner.x, inner.y, 0, 0, viewport.x, viewport.y, GL_COLOR_BUFFER_BIT,
                          inner == viewport ? GL_NEAREST : GL_LINEAR);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, target);
    glViewport(0, 0, viewport.x, viewport.y);
    // Leave plain state for whatever draws next (the 2D overlay).
    glDisable(GL_CULL_FACE);
    glUseProgram(0);
    glActiveTexture(GL_TEXTURE0);
    _evict();
}

// ---- screenshots -----------------------------------------------------------

bool Renderer::read_pixels(const glm::ivec2& size, std::vector<std::uint8_t>& rgba, std::uint32_t framebuffer) {
    if (size.x <= 0 || size.y <= 0 || size.x > 16384 || size.y > 16384) return false;
    const std::size_t row = static_cast<std::size_t>(size.x) * 4;
    std::vector<std::uint8_t> raw(row * static_cast<std::size_t>(size.y));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    while (glGetError() != GL_NO_ERROR) {
    }
    glReadPixels(0, 0, size.x, size.y, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    if (glGetError() != GL_NO_ERROR) return false;
    rgba.resize(raw.size());
    for (int y = 0; y < size.y; ++y) {
        std::memcpy(rgba.data() + static_cast<std::size_t>(y) * row,
                    raw.data() + static_cast<std::size_t>(size.y - 1 - y) * row, row);
    }
    return true;
}

bool Renderer::save_png(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgba) {
    if (width <= 0 || height <= 0 ||
        rgba.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {
        return false;
    }
    return stbi_write_png(path.c_str(), width, height, 4, rgba.data(), width * 4) != 0;
}

bool Renderer::save_screenshot(const std::string& path, const glm::ivec2& size, std::uint32_t framebuffer) {
    std::vector<std::uint8_t> rgba;
    return read_pixels(size, rgba, framebuffer) && save_png(path, size.x, size.y, rgba);
}

}  // namespace qv::engine
