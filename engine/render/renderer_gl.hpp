#pragma once
// GL helpers the renderer's passes share (renderer.cpp, main_pass.cpp,
// shadow_pass.cpp); internal to engine/render.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include <epoxy/gl.h>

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

// `max_anisotropy` is the driver's limit (1: no anisotropic filtering at
// all), `wanted` the most the settings allow.
inline void set_filter(const StandardMaterial& m, float max_anisotropy, float wanted) {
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
        // Written every time: a texture keeps the last value set on it.
        const float limit = std::max(1.0f, std::min({16.0f, max_anisotropy, wanted}));
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, aniso ? limit : 1.0f);
    }
}

inline void apply_cull(CullMode mode) {
    if (mode == CullMode::disabled) {
        glDisable(GL_CULL_FACE);
        return;
    }
    glEnable(GL_CULL_FACE);
    glCullFace(mode == CullMode::front ? GL_FRONT : GL_BACK);
}

}  // namespace qv::engine::render_gl
