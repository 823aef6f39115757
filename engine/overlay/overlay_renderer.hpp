#pragma once
// Draws a DrawList over whatever framebuffer is bound, in one pass: one
// vertex and index upload, one draw call per command, scissor for clipping,
// straight alpha blending, no depth. The shader is GLSL ES 3.00; on a desktop
// GL 3.3 core context its "#version 300 es" line is swapped for
// "#version 330 core" (3.30 accepts the ES precision qualifiers), so both
// contexts run the same source. Needs a current context for every call.
// It sets the viewport, blend function, buffer and texture bindings it needs
// and restores only the depth, cull, blend and scissor switches.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/overlay/draw_list.hpp"

namespace qv::engine {

class GlyphAtlas;
class Texture2D;

class OverlayRenderer {
public:
    OverlayRenderer() = default;
    ~OverlayRenderer();
    OverlayRenderer(const OverlayRenderer&) = delete;
    OverlayRenderer& operator=(const OverlayRenderer&) = delete;

    // Compiles the shader and makes the buffers; false with the reason in
    // `error` (the renderer then draws nothing).
    bool init(bool gles, std::string* error = nullptr);
    // Frees the GL objects; the context that made them must be current.
    void shutdown();
    bool ready() const { return _program != 0; }

    // Framebuffer size in pixels; `pixel_scale` maps list pixels to
    // framebuffer pixels (a high-density screen has more than one per point).
    void render(const DrawList& list, const glm::ivec2& framebuffer_size, float pixel_scale = 1.0f);

    // GPU copies of pictures, kept while the picture lives.
    std::size_t cached_texture_count() const { return _textures.size(); }
    int last_draw_calls() const { return _draw_calls; }

private:
    struct CachedTexture {
        unsigned int name = 0;
        std::weak_ptr<Texture2D> owner;
    };
    void _upload_pinned(const DrawList& list);
    unsigned int _texture_for(const Texture2D* texture) const;
    void _sync_atlas(GlyphAtlas& atlas);
    void _drop_dead_textures();

    unsigned int _program = 0;
    unsigned int _vao = 0;
    unsigned int _vbo = 0;
    unsigned int _ebo = 0;
    unsigned int _white = 0;
    unsigned int _atlas_texture = 0;
    std::uint64_t _atlas_id = 0;
    glm::ivec2 _atlas_size{0};
    int _u_viewport = -1;
    int _u_texture = -1;
    int _u_coverage = -1;
    int _draw_calls = 0;
    std::map<std::uint64_t, CachedTexture> _textures;  // by resource id
};

}  // namespace qv::engine
