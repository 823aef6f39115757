#pragma once
// GL helpers the renderer's passes share (renderer.cpp, main_pass.cpp,
// shadow_pass.cpp); internal to engine/render.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "engine/render/gl_functions.hpp"
#include "engine/render/gl_state.hpp"
#include "engine/render/texture_params.hpp"
#include "engine/render/uniform_values.hpp"

#include "engine/resource/material.hpp"

namespace qv::engine::render_gl {

// Per instance: the model matrix, the normal matrix (w of its first column
// holds the first bone), the instance colour and the four instance reals:
// nine vec4s at attribute locations 6 to 14.
constexpr int INSTANCE_FLOATS = 36;
constexpr int INSTANCE_VEC4S = INSTANCE_FLOATS / 4;
constexpr GLsizei INSTANCE_STRIDE = INSTANCE_FLOATS * sizeof(float);
constexpr GLuint FIRST_INSTANCE_ATTRIBUTE = 6;
constexpr int BONE_TEXTURE_WIDTH = 1024;
constexpr int MAX_LIGHTS = 4;
// Rows of bone poses a frame may hold (about 87,000 bones).
constexpr int MAX_BONE_ROWS = 256;
constexpr std::uint64_t EVICT_AFTER_FRAMES = 300;
// The standard material's maps and the labels' text take the first units.
constexpr GLint UNIT_ALBEDO = 0;

// Program variants: the parts a draw cannot use, left out of the program it
// draws with (a software rasteriser pays for both sides of a branch on a
// uniform). The first two apply to every mesh program, the rest are the
// standard material's maps and switches.
constexpr std::uint32_t VARIANT_NO_SHADOWS = 1u << 0;
constexpr std::uint32_t VARIANT_STATIC_MESH = 1u << 1;
constexpr std::uint32_t STANDARD_ALBEDO_MAP = 1u << 2;
constexpr std::uint32_t STANDARD_NORMAL_MAP = 1u << 3;
constexpr std::uint32_t STANDARD_ROUGHNESS_MAP = 1u << 4;
constexpr std::uint32_t STANDARD_METALLIC_MAP = 1u << 5;
constexpr std::uint32_t STANDARD_AO_MAP = 1u << 6;
constexpr std::uint32_t STANDARD_ORM_MAP = 1u << 7;
constexpr std::uint32_t STANDARD_EMISSION_MAP = 1u << 8;
constexpr std::uint32_t STANDARD_VERTEX_COLOR = 1u << 9;
constexpr std::uint32_t STANDARD_UNSHADED = 1u << 10;
constexpr std::uint32_t MESH_VARIANTS = VARIANT_NO_SHADOWS | VARIANT_STATIC_MESH;

// The define lines that build a variant.
inline std::string variant_defines(std::uint32_t variant) {
    static constexpr std::pair<std::uint32_t, const char*> NAMES[] = {
        {VARIANT_NO_SHADOWS, "QV_NO_SHADOWS"},       {VARIANT_STATIC_MESH, "QV_STATIC_MESH"},
        {STANDARD_ALBEDO_MAP, "QV_ALBEDO_MAP"},       {STANDARD_NORMAL_MAP, "QV_NORMAL_MAP"},
        {STANDARD_ROUGHNESS_MAP, "QV_ROUGHNESS_MAP"}, {STANDARD_METALLIC_MAP, "QV_METALLIC_MAP"},
        {STANDARD_AO_MAP, "QV_AO_MAP"},               {STANDARD_ORM_MAP, "QV_ORM_MAP"},
        {STANDARD_EMISSION_MAP, "QV_EMISSION_MAP"},   {STANDARD_VERTEX_COLOR, "QV_VERTEX_COLOR"},
        {STANDARD_UNSHADED, "QV_UNSHADED"},
    };
    std::string out;
    for (const auto& [bit, name] : NAMES) {
        if ((variant & bit) == 0) continue;
        out += "#define ";
        out += name;
        out += '\n';
    }
    return out;
}

inline bool is_transparent(const Material* m) {
    if (m == nullptr) return false;
    if (m->kind() == MaterialKind::standard) return static_cast<const StandardMaterial*>(m)->is_transparent();
    return static_cast<const ShaderMaterial*>(m)->transparency == Transparency::alpha;
}

inline std::uint64_t material_key(const Material* m) { return m != nullptr ? m->resource_id() : 0; }

// The material that changes what a depth-only draw writes: an alpha-scissored
// standard material cuts holes; every other surface shadows the same way.
inline const StandardMaterial* hole_material(const Material* m) {
    if (m == nullptr || m->kind() != MaterialKind::standard) return nullptr;
    const auto* sm = static_cast<const StandardMaterial*>(m);
    return sm->transparency == Transparency::alpha_scissor ? sm : nullptr;
}

// Sets the parameters of the texture bound on the active unit, whose
// parameters `held` are, where they differ.
inline void set_texture_params(TextureParams& held, GLint min_f, GLint mag_f, GLint wrap_s, GLint wrap_t) {
    const struct {
        std::int32_t* kept;
        GLenum name;
        GLint value;
    } params[] = {{&held.min_filter, GL_TEXTURE_MIN_FILTER, min_f},
                  {&held.mag_filter, GL_TEXTURE_MAG_FILTER, mag_f},
                  {&held.wrap_s, GL_TEXTURE_WRAP_S, wrap_s},
                  {&held.wrap_t, GL_TEXTURE_WRAP_T, wrap_t}};
    for (const auto& p : params) {
        if (*p.kept == p.value) continue;
        *p.kept = p.value;
        glTexParameteri(GL_TEXTURE_2D, p.name, p.value);
    }
}

// The standard material's sampling of the texture bound on the active unit
// (`held`: its parameters). `max_anisotropy` is the driver's limit (1: no
// anisotropic filtering at all), `wanted` the most the settings allow.
inline void set_filter(TextureParams& held, const StandardMaterial& m, float max_anisotropy, float wanted) {
    GLint min_f = GL_LINEAR_MIPMAP_LINEAR, mag_f = GL_LINEAR;
    switch (m.texture_filter) {
        case TextureFilter::nearest: min_f = GL_NEAREST; mag_f = GL_NEAREST; break;
        case TextureFilter::linear: min_f = GL_LINEAR; mag_f = GL_LINEAR; break;
        case TextureFilter::nearest_mipmap:
        case TextureFilter::nearest_mipmap_anisotropic: min_f = GL_NEAREST_MIPMAP_LINEAR; mag_f = GL_NEAREST; break;
        case TextureFilter::linear_mipmap:
        case TextureFilter::linear_mipmap_anisotropic: min_f = GL_LINEAR_MIPMAP_LINEAR; mag_f = GL_LINEAR; break;
    }
    const GLint wrap = m.texture_repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    set_texture_params(held, min_f, mag_f, wrap, wrap);
    if (max_anisotropy > 1.0f) {
        const bool aniso = m.texture_filter == TextureFilter::nearest_mipmap_anisotropic ||
                           m.texture_filter == TextureFilter::linear_mipmap_anisotropic;
        const float limit = std::max(1.0f, std::min({16.0f, max_anisotropy, wanted}));
        const float value = aniso ? limit : 1.0f;
        if (std::memcmp(&held.anisotropy, &value, sizeof value) != 0) {
            held.anisotropy = value;
            glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, value);
        }
    }
}

inline void apply_cull(GlState& gl, CullMode mode) {
    if (mode == CullMode::disabled) {
        gl.set_enabled(GL_CULL_FACE, false);
        return;
    }
    gl.set_enabled(GL_CULL_FACE, true);
    gl.cull_face(mode == CullMode::front ? GL_FRONT : GL_BACK);
}

// Uniform setters over the values a program last had set (`held`): a value
// the program holds already, bit for bit, is not set again, and a uniform
// the program lacks (location -1) is not set at all.
inline void uniform_1i(UniformValues& held, GLint loc, GLint x) {
    if (loc >= 0 && held.differs(loc, &x, sizeof x)) glUniform1i(loc, x);
}
inline void uniform_1f(UniformValues& held, GLint loc, GLfloat x) {
    if (loc >= 0 && held.differs(loc, &x, sizeof x)) glUniform1f(loc, x);
}
inline void uniform_2f(UniformValues& held, GLint loc, GLfloat x, GLfloat y) {
    const GLfloat v[2] = {x, y};
    if (loc >= 0 && held.differs(loc, v, sizeof v)) glUniform2f(loc, x, y);
}
inline void uniform_3f(UniformValues& held, GLint loc, GLfloat x, GLfloat y, GLfloat z) {
    const GLfloat v[3] = {x, y, z};
    if (loc >= 0 && held.differs(loc, v, sizeof v)) glUniform3f(loc, x, y, z);
}
inline void uniform_4f(UniformValues& held, GLint loc, GLfloat x, GLfloat y, GLfloat z, GLfloat w) {
    const GLfloat v[4] = {x, y, z, w};
    if (loc >= 0 && held.differs(loc, v, sizeof v)) glUniform4f(loc, x, y, z, w);
}
inline void uniform_1fv(UniformValues& held, GLint loc, GLsizei n, const GLfloat* v) {
    if (loc >= 0 && held.differs(loc, v, sizeof(GLfloat) * static_cast<std::size_t>(n))) glUniform1fv(loc, n, v);
}
inline void uniform_2fv(UniformValues& held, GLint loc, GLsizei n, const GLfloat* v) {
    if (loc >= 0 && held.differs(loc, v, 2 * sizeof(GLfloat) * static_cast<std::size_t>(n))) glUniform2fv(loc, n, v);
}
inline void uniform_3fv(UniformValues& held, GLint loc, GLsizei n, const GLfloat* v) {
    if (loc >= 0 && held.differs(loc, v, 3 * sizeof(GLfloat) * static_cast<std::size_t>(n))) glUniform3fv(loc, n, v);
}
inline void uniform_4fv(UniformValues& held, GLint loc, GLsizei n, const GLfloat* v) {
    if (loc >= 0 && held.differs(loc, v, 4 * sizeof(GLfloat) * static_cast<std::size_t>(n))) glUniform4fv(loc, n, v);
}
inline void uniform_matrix4fv(UniformValues& held, GLint loc, GLsizei n, const GLfloat* v) {
    if (loc >= 0 && held.differs(loc, v, 16 * sizeof(GLfloat) * static_cast<std::size_t>(n))) {
        glUniformMatrix4fv(loc, n, GL_FALSE, v);
    }
}

}  // namespace qv::engine::render_gl
