/*
 * Turns a DrawList into GL draw calls. init builds the program, a vertex array with its two
 * buffers and a 1x1 white texture, and render reuses them. A render call first brings textures up
 * to date (dead pictures freed, new ones uploaded, the glyph atlas synced), then uploads the
 * geometry and walks the commands in list order, so later commands cover earlier ones. init must
 * succeed before render draws anything, and a non-zero _program marks that. The picture cache and
 * the atlas texture persist between frames until shutdown, which init also calls first.
 */
#include "engine/overlay/overlay_renderer.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "engine/render/gl_functions.hpp"

#include "engine/overlay/glyph_atlas.hpp"
#include "engine/resource/texture2d.hpp"

namespace qv::engine {
namespace {

// Positions count from the top-left corner, while clip space has y up, hence the sign flip. With
// an 800x600 viewport the point (400, 150) gives ndc (0, -0.5) and lands at (0, 0.5), halfway
// between the centre and the top.
const char* const VERTEX_SOURCE = R"(#version 300 es
precision highp float;
layout(location = 0) in vec2 a_position;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
uniform vec2 u_viewport;
out vec2 v_uv;
out vec4 v_color;
void main() {
    // Overlay pixels, y down, to clip space.
    vec2 ndc = a_position / u_viewport * 2.0 - 1.0;
    gl_Position = vec4(ndc.x, -ndc.y, 0.0, 1.0);
    v_uv = a_uv;
    v_color = a_color;
}
)";

const char* const FRAGMENT_SOURCE = R"(#version 300 es
precision mediump float;
in vec2 v_uv;
in vec4 v_color;
uniform sampler2D u_texture;
uniform int u_coverage;
out vec4 o_color;
void main() {
    vec4 t = texture(u_texture, v_uv);
    // The glyph atlas holds coverage in red; pictures are plain RGBA.
    if (u_coverage != 0) t = vec4(1.0, 1.0, 1.0, t.r);
    o_color = v_color * t;
}
)";

// The swap happens only when the version line is the very start of the text, so both sources must
// open with it, with no newline before it.
std::string for_context(const char* source, bool gles) {
    std::string s(source);
    if (!gles) {
        const std::string es_line = "#version 300 es";
        if (s.compare(0, es_line.size(), es_line) == 0) s.replace(0, es_line.size(), "#version 330 core");
    }
    return s;
}

// Answers 0 on failure with the shader object already deleted, so a caller cleans up only what it
// made earlier. The log is cut to what fits in 1024 bytes, and error may be null.
GLuint compile(GLenum type, const std::string& source, std::string* error) {
    GLuint shader = glCreateShader(type);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok == 0) {
        char log[1024] = {};
        glGetShaderInfoLog(shader, sizeof(log), nullptr, log);
        if (error != nullptr) *error = std::string("overlay_shader_compile_failed: ") + log;
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// Acts on whichever texture is bound to GL_TEXTURE_2D, so bind first. The minifying filter has to
// be set: GL's default expects mipmaps, and these textures have only level 0. Clamping keeps
// linear filtering at an edge from mixing in texels of the opposite edge.
void texture_params(GLint filter) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

}  // namespace

OverlayRenderer::~OverlayRenderer() {
    // GL objects need their context; an owner that outlives it calls shutdown
    // first. Without a current context the names are simply abandoned.
}

bool OverlayRenderer::init(bool gles, std::string* error) {
    // Frees the objects of an earlier init, so calling init again does not leak. It also zeroes
    // _program, which is set again only after a good link, so every failure path leaves ready()
    // false.
    shutdown();
    GLuint vs = compile(GL_VERTEX_SHADER, for_context(VERTEX_SOURCE, gles), error);
    if (vs == 0) return false;
    GLuint fs = compile(GL_FRAGMENT_SHADER, for_context(FRAGMENT_SOURCE, gles), error);
    if (fs == 0) {
        glDeleteShader(vs);
        return false;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    // The shaders are still attached, so these calls only flag them; GL frees them when the
    // program goes, whether or not the link worked.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok == 0) {
        char log[1024] = {};
        glGetProgramInfoLog(program, sizeof(log), nullptr, log);
        if (error != nullptr) *error = std::string("overlay_shader_link_failed: ") + log;
        glDeleteProgram(program);
        return false;
    }
    _program = program;
    _u_viewport = glGetUniformLocation(program, "u_viewport");
    _u_texture = glGetUniformLocation(program, "u_texture");
    _u_coverage = glGetUniformLocation(program, "u_coverage");

    glGenVertexArrays(1, &_vao);
    glGenBuffers(1, &_vbo);
    glGenBuffers(1, &_ebo);
    // The buffers are bound while the vertex array is: it records the element buffer binding, and
    // each glVertexAttribPointer call records the array buffer bound at that moment.
    glBindVertexArray(_vao);
    glBindBuffer(GL_ARRAY_BUFFER, _vbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _ebo);
    const GLsizei stride = sizeof(OverlayVertex);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(OverlayVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsetof(OverlayVertex, uv)));
    glEnableVertexAttribArray(2);
    // The colour bytes are normalised, so 255 reaches the shader as 1.0 and 128 as about 0.502.
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          reinterpret_cast<const void*>(offsetof(OverlayVertex, color)));
    glBindVertexArray(0);

    const unsigned char white[4] = {255, 255, 255, 255};
    glGenTextures(1, &_white);
    glBindTexture(GL_TEXTURE_2D, _white);
    texture_params(GL_NEAREST);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    glBindTexture(GL_TEXTURE_2D, 0);
    return true;
}

// Can be called repeatedly or before init: zero names are skipped, and every name is zeroed
// afterwards. The atlas id and size are reset with the texture they describe.
void OverlayRenderer::shutdown() {
    for (auto& entry : _textures) glDeleteTextures(1, &entry.second.name);
    _textures.clear();
    if (_atlas_texture != 0) glDeleteTextures(1, &_atlas_texture);
    if (_white != 0) glDeleteTextures(1, &_white);
    if (_ebo != 0) glDeleteBuffers(1, &_ebo);
    if (_vbo != 0) glDeleteBuffers(1, &_vbo);
    if (_vao != 0) glDeleteVertexArrays(1, &_vao);
    if (_program != 0) glDeleteProgram(_program);
    _atlas_texture = _white = _ebo = _vbo = _vao = _program = 0;
    _atlas_id = 0;
    _atlas_size = glm::ivec2(0);
}

void OverlayRenderer::_drop_dead_textures() {
    for (auto it = _textures.begin(); it != _textures.end();) {
        if (it->second.owner.expired()) {
            glDeleteTextures(1, &it->second.name);
            // erase answers the next entry, because the iterator to the erased one is no longer
            // valid.
            it = _textures.erase(it);
        } else {
            ++it;
        }
    }
}

// A picture is uploaded the first time its resource id is seen, and later frames find the entry
// and skip it. The entry holds a weak pointer, so the cache does not keep the picture alive;
// _drop_dead_textures frees the GL copy after its owner is gone.
void OverlayRenderer::_upload_pinned(const DrawList& list) {
    for (const std::shared_ptr<Texture2D>& texture : list.textures()) {
        if (!texture || _textures.count(texture->resource_id()) != 0) continue;
        CachedTexture cached;
        cached.owner = texture;
        glGenTextures(1, &cached.name);
        glBindTexture(GL_TEXTURE_2D, cached.name);
        texture_params(GL_LINEAR);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, texture->width(), texture->height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     texture->rgba().data());
        _textures.emplace(texture->resource_id(), cached);
    }
}

// Relies on _upload_pinned having run for the same list. A picture that is not in the cache falls
// back to white, so its quad shows in plain vertex colours.
unsigned int OverlayRenderer::_texture_for(const Texture2D* texture) const {
    if (texture == nullptr) return _white;
    auto it = _textures.find(texture->resource_id());
    return it == _textures.end() ? _white : it->second.name;
}

void OverlayRenderer::_sync_atlas(GlyphAtlas& atlas) {
    // Atlas rows are one byte per pixel without padding. Under GL's default alignment of 4, a
    // 510-wide atlas would be read as if its rows were 512 bytes long.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const glm::ivec2 size(atlas.width(), atlas.height());
    // The id is compared as well as the size, because a different atlas of equal size would
    // otherwise go on showing the previous one's glyphs.
    if (_atlas_texture == 0 || _atlas_id != atlas.id() || _atlas_size != size) {
        if (_atlas_texture == 0) glGenTextures(1, &_atlas_texture);
        glBindTexture(GL_TEXTURE_2D, _atlas_texture);
        texture_params(GL_LINEAR);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, size.x, size.y, 0, GL_RED, GL_UNSIGNED_BYTE, atlas.pixels().data());
        _atlas_id = atlas.id();
        _atlas_size = size;
        atlas.mark_uploaded();
        return;
    }
    int y0 = 0, y1 = 0;
    if (!atlas.dirty_rows(y0, y1)) return;
    glBindTexture(GL_TEXTURE_2D, _atlas_texture);
    // The end row y1 is exclusive. For a 512-wide atlas with y0 = 10 and y1 = 14, the upload
    // starts at byte 5120 and covers four full rows.
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, y0, size.x, y1 - y0, GL_RED, GL_UNSIGNED_BYTE,
                    atlas.pixels().data() + static_cast<std::size_t>(y0) * static_cast<std::size_t>(size.x));
    atlas.mark_uploaded();
}

void OverlayRenderer::render(const DrawList& list, const glm::ivec2& framebuffer_size, float pixel_scale) {
    _draw_calls = 0;
    if (!ready() || framebuffer_size.x <= 0 || framebuffer_size.y <= 0) return;
    // Done ahead of the empty-list return, so dead pictures are freed even in frames that draw
    // nothing.
    _drop_dead_textures();
    if (list.commands().empty() || list.indices().empty()) return;
    const float scale = pixel_scale > 0.0f ? pixel_scale : 1.0f;

    const GLboolean had_depth = glIsEnabled(GL_DEPTH_TEST);
    const GLboolean had_cull = glIsEnabled(GL_CULL_FACE);
    const GLboolean had_blend = glIsEnabled(GL_BLEND);
    const GLboolean had_scissor = glIsEnabled(GL_SCISSOR_TEST);

    _upload_pinned(list);
    if (list.atlas() != nullptr) _sync_atlas(*list.atlas());

    glViewport(0, 0, framebuffer_size.x, framebuffer_size.y);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    // Alpha has its own factors so that the framebuffer's alpha builds up as coverage: 0.5 over
    // 0.5 gives 0.5 + 0.5 * 0.5 = 0.75, where the colour factors would give 0.5.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_SCISSOR_TEST);

    glUseProgram(_program);
    // The list is in overlay pixels: the viewport uniform is the framebuffer in those pixels.
    glUniform2f(_u_viewport, static_cast<float>(framebuffer_size.x) / scale,
                static_cast<float>(framebuffer_size.y) / scale);
    glUniform1i(_u_texture, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(_vao);
    glBindBuffer(GL_ARRAY_BUFFER, _vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(list.vertices().size() * sizeof(OverlayVertex)),
                 list.vertices().data(), GL_STREAM_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, _ebo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(list.indices().size() * sizeof(std::uint32_t)),
                 list.indices().data(), GL_STREAM_DRAW);

    // -1 matches neither mode, so the first drawn command sets the uniform, which otherwise keeps
    // its value from the previous render call.
    int coverage = -1;
    for (const OverlayCommand& cmd : list.commands()) {
        if (cmd.index_count == 0) continue;
        // Scissor boxes count from the bottom-left in framebuffer pixels.
        const float fx0 = std::max(cmd.clip.x * scale, 0.0f);
        const float fy0 = std::max(cmd.clip.y * scale, 0.0f);
        const float fx1 = std::min(cmd.clip.right() * scale, static_cast<float>(framebuffer_size.x));
        const float fy1 = std::min(cmd.clip.bottom() * scale, static_cast<float>(framebuffer_size.y));
        // Edges round outward, so a fractional clip keeps its partly covered pixels. A clip at
        // (10, 20) sized 100 by 30 at scale 1.5 spans x 15 to 165 and y 30 to 75; in a 600-high
        // framebuffer that becomes glScissor(15, 525, 150, 45).
        const int x0 = static_cast<int>(std::floor(fx0));
        const int y0 = static_cast<int>(std::floor(fy0));
        const int x1 = static_cast<int>(std::ceil(fx1));
        const int y1 = static_cast<int>(std::ceil(fy1));
        // Clips that are empty or wholly outside the framebuffer end here; glScissor rejects
        // negative sizes.
        if (x1 <= x0 || y1 <= y0) continue;
        glScissor(x0, framebuffer_size.y - y1, x1 - x0, y1 - y0);

        // Starting from white with coverage off means that solid fills, and atlas commands whose
        // list has no atlas, draw in vertex colours.
        GLuint texture = _white;
        int wants_coverage = 0;
        if (cmd.kind == OverlayTextureKind::atlas && _atlas_texture != 0 && list.atlas() != nullptr) {
            texture = _atlas_texture;
            wants_coverage = 1;
        } else if (cmd.kind == OverlayTextureKind::image) {
            texture = _texture_for(cmd.texture);
        }
        if (wants_coverage != coverage) {
            glUniform1i(_u_coverage, wants_coverage);
            coverage = wants_coverage;
        }
        glBindTexture(GL_TEXTURE_2D, texture);
        // With an element buffer bound, the pointer argument is a byte offset: first_index 6
        // becomes 24.
        const std::uintptr_t offset = static_cast<std::uintptr_t>(cmd.first_index) * sizeof(std::uint32_t);
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(cmd.index_count), GL_UNSIGNED_INT,
                       reinterpret_cast<const void*>(offset));
        ++_draw_calls;
    }

    glBindVertexArray(0);
    glUseProgram(0);
    glBindTexture(GL_TEXTURE_2D, 0);
    // Depth and cull were switched off above, blend and scissor on, so a switch is touched only
    // when its saved state was the opposite.
    if (had_depth == GL_TRUE) glEnable(GL_DEPTH_TEST);
    if (had_cull == GL_TRUE) glEnable(GL_CULL_FACE);
    if (had_blend != GL_TRUE) glDisable(GL_BLEND);
    if (had_scissor != GL_TRUE) glDisable(GL_SCISSOR_TEST);
}

}  // namespace qv::engine
