#pragma once
// An off-screen colour target with depth: a framebuffer that a renderer pass
// draws into instead of the window, and whose picture can be read back as
// top-first RGBA rows (for an overlay texture or a saved picture). Needs a
// current GL context for every call but the size getters.
#include <cstdint>
#include <string>
#include <vector>

#include <glm/glm.hpp>

namespace qv::engine {

class RenderTarget {
public:
    // Keeps the framebuffer bindings and the viewport of its birth and puts
    // them back when it ends, so a pass into a target leaves the window's
    // drawing as it was.
    class Scope {
    public:
        Scope();
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        int _draw = 0, _read = 0;
        int _viewport[4] = {0, 0, 0, 0};
    };

    RenderTarget() = default;
    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;
    ~RenderTarget();

    // (Re)creates the target at `size` when it differs; false with a reason
    // when the driver refuses it.
    bool ensure(const glm::ivec2& size, std::string* error = nullptr);
    std::uint32_t framebuffer() const { return _fbo; }
    const glm::ivec2& size() const { return _size; }
    bool ready() const { return _fbo != 0; }
    // The picture, top row first; false when there is nothing to read.
    bool read_rgba(std::vector<std::uint8_t>& rgba) const;
    void release();

private:
    std::uint32_t _fbo = 0;
    std::uint32_t _color = 0;
    std::uint32_t _depth = 0;
    glm::ivec2 _size{0};
};

}  // namespace qv::engine
