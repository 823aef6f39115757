/*
 * Owns one framebuffer with an RGBA8 colour texture and a depth-stencil renderbuffer. ensure()
 * builds them or keeps a matching set, and a failure leaves the target empty with all names at 0.
 * A pass is wrapped in a Scope, whose destructor puts back the bindings and viewport its
 * constructor read; read_rgba() goes through Renderer::read_pixels.
 */
#include "engine/render/render_target.hpp"

#include "engine/render/gl_functions.hpp"

#include "engine/render/renderer.hpp"

namespace qv::engine {

RenderTarget::Scope::Scope() {
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &_draw);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &_read);
    glGetIntegerv(GL_VIEWPORT, _viewport);
}

RenderTarget::Scope::~Scope() {
    // Draw and read bindings are put back separately since they may have been different
    // framebuffers.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(_draw));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(_read));
    glViewport(_viewport[0], _viewport[1], _viewport[2], _viewport[3]);
}

RenderTarget::~RenderTarget() {
    // Owners free their targets while their context is current.
    if (_fbo != 0) release();
}

void RenderTarget::release() {
    if (_fbo != 0) glDeleteFramebuffers(1, &_fbo);
    if (_color != 0) glDeleteTextures(1, &_color);
    if (_depth != 0) glDeleteRenderbuffers(1, &_depth);
    _fbo = _color = _depth = 0;
    _size = glm::ivec2(0);
}

bool RenderTarget::ensure(const glm::ivec2& size, std::string* error) {
    if (_fbo != 0 && size == _size) return true;
    // The old target goes before the size is checked, so a refused size leaves no target rather
    // than the previous one.
    release();
    if (size.x <= 0 || size.y <= 0 || size.x > 16384 || size.y > 16384) {
        if (error != nullptr) *error = "render target size out of range";
        return false;
    }
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    glGenTextures(1, &_color);
    glBindTexture(GL_TEXTURE_2D, _color);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size.x, size.y, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenRenderbuffers(1, &_depth);
    glBindRenderbuffer(GL_RENDERBUFFER, _depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, size.x, size.y);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glGenFramebuffers(1, &_fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, _fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, _color, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, _depth);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        release();
        if (error != nullptr) *error = "render target is incomplete";
        return false;
    }
    // Set last: release() has zeroed the size, so a failed build reports 0 by 0 and the next call
    // tries again.
    _size = size;
    return true;
}

bool RenderTarget::read_rgba(std::vector<std::uint8_t>& rgba) const {
    if (_fbo == 0) return false;
    GLint previous = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
    const bool ok = Renderer::read_pixels(_size, rgba, _fbo);
    // read_pixels leaves its framebuffer bound for reading, so the caller's binding is put back
    // whether or not the read worked.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previous));
    return ok;
}

}  // namespace qv::engine
