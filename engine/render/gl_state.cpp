/*
 * Filters redundant GL state calls by remembering what was last sent. Tracked setters compare the
 * wanted value with the record, return on a match, and otherwise update the record before calling
 * GL. The record holds only while these states change through the same object, so forget() must
 * run after code that calls GL directly. Texture binds depend on the active unit, which is why
 * bind_texture() goes through active_texture() first.
 */
#include "engine/render/gl_state.hpp"

#include "engine/render/gl_functions.hpp"

namespace qv::engine::render_gl {
namespace {

// Slot of a switch in _enabled, or -1 for one that is not tracked. A new case needs SWITCHES
// raised with it.
int switch_index(std::uint32_t cap) {
    switch (cap) {
        case GL_CULL_FACE: return 0;
        case GL_DEPTH_TEST: return 1;
        case GL_BLEND: return 2;
        case GL_POLYGON_OFFSET_FILL: return 3;
        case GL_SCISSOR_TEST: return 4;
        default: return -1;
    }
}

}  // namespace

// The viewport needs a flag because -1 is a valid corner coordinate. GL's unsigned values are
// widened to 64 bits, so even 0xFFFFFFFF cannot equal UNKNOWN.
void GlState::forget() {
    _enabled.fill(UNKNOWN);
    _cull_face = UNKNOWN;
    _depth_mask = UNKNOWN;
    _depth_func = UNKNOWN;
    _blend.fill(UNKNOWN);
    _viewport_known = false;
    _program = UNKNOWN;
    _active_unit = UNKNOWN;
    _textures.fill(UNKNOWN);
}

void GlState::set_enabled(std::uint32_t cap, bool on) {
    const int k = switch_index(cap);
    if (k >= 0) {
        if (_enabled[static_cast<std::size_t>(k)] == (on ? 1 : 0)) return;
        _enabled[static_cast<std::size_t>(k)] = on ? 1 : 0;
    }
    if (on) {
        glEnable(cap);
    } else {
        glDisable(cap);
    }
}

void GlState::cull_face(std::uint32_t face) {
    if (_cull_face == static_cast<std::int64_t>(face)) return;
    _cull_face = face;
    glCullFace(face);
}

void GlState::depth_mask(bool on) {
    if (_depth_mask == (on ? 1 : 0)) return;
    _depth_mask = on ? 1 : 0;
    glDepthMask(on ? GL_TRUE : GL_FALSE);
}

void GlState::depth_func(std::uint32_t func) {
    if (_depth_func == static_cast<std::int64_t>(func)) return;
    _depth_func = func;
    glDepthFunc(func);
}

void GlState::blend_func(std::uint32_t src_rgb, std::uint32_t dst_rgb, std::uint32_t src_alpha,
                         std::uint32_t dst_alpha) {
    const std::array<std::int64_t, 4> wanted{src_rgb, dst_rgb, src_alpha, dst_alpha};
    if (_blend == wanted) return;
    _blend = wanted;
    glBlendFuncSeparate(src_rgb, dst_rgb, src_alpha, dst_alpha);
}

void GlState::viewport(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
    const std::array<std::int32_t, 4> wanted{x, y, width, height};
    if (_viewport_known && _viewport == wanted) return;
    _viewport = wanted;
    _viewport_known = true;
    glViewport(x, y, width, height);
}

void GlState::use_program(std::uint32_t program) {
    if (_program == static_cast<std::int64_t>(program)) return;
    _program = program;
    glUseProgram(program);
}

void GlState::active_texture(int unit) {
    if (_active_unit == unit) return;
    _active_unit = unit;
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
}

void GlState::bind_texture(int unit, std::uint32_t texture) {
    // Made active even if the texture is already bound there, so the caller can go on to set its
    // parameters.
    active_texture(unit);
    if (unit >= 0 && unit < UNITS) {
        if (_textures[static_cast<std::size_t>(unit)] == static_cast<std::int64_t>(texture)) return;
        _textures[static_cast<std::size_t>(unit)] = texture;
    }
    glBindTexture(GL_TEXTURE_2D, texture);
}

void GlState::bind_on_active(std::uint32_t texture) {
    if (_active_unit >= 0 && _active_unit < UNITS) {
        _textures[static_cast<std::size_t>(_active_unit)] = texture;
    } else {
        // The bind may land on any unit, so no record can be kept.
        _textures.fill(UNKNOWN);
    }
    glBindTexture(GL_TEXTURE_2D, texture);
}

}  // namespace qv::engine::render_gl
