#pragma once
// The GL state the renderer's passes set (switches, cull face, depth and
// blend functions, viewport, program, active unit and the texture bound on
// each unit), as last set: a call that would set what is already set is
// left out, as a driver checks every state call it gets. Forgotten at the
// start and the end of each frame, as other code draws between frames; a
// state not known is always set. Internal to engine/render; the values are
// GL's enums and names.
#include <array>
#include <cstdint>

namespace qv::engine::render_gl {

class GlState {
public:
    GlState() { forget(); }

    // Every state unknown: the next call of each is made.
    void forget();

    // GL_CULL_FACE, GL_DEPTH_TEST, GL_BLEND, GL_POLYGON_OFFSET_FILL or
    // GL_SCISSOR_TEST; any other switch is set every time.
    void set_enabled(std::uint32_t cap, bool on);
    void cull_face(std::uint32_t face);
    void depth_mask(bool on);
    void depth_func(std::uint32_t func);
    void blend_func(std::uint32_t src_rgb, std::uint32_t dst_rgb, std::uint32_t src_alpha, std::uint32_t dst_alpha);
    void viewport(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);
    void use_program(std::uint32_t program);
    void active_texture(int unit);
    // Binds `texture` on `unit` (which becomes the active one).
    void bind_texture(int unit, std::uint32_t texture);
    // Binds `texture` on whichever unit is active.
    void bind_on_active(std::uint32_t texture);

private:
    static constexpr int UNKNOWN = -1;
    static constexpr int SWITCHES = 5;
    static constexpr int UNITS = 64;
    std::array<int, SWITCHES> _enabled{};
    std::int64_t _cull_face = UNKNOWN;
    int _depth_mask = UNKNOWN;
    std::int64_t _depth_func = UNKNOWN;
    std::array<std::int64_t, 4> _blend{};
    std::array<std::int32_t, 4> _viewport{};
    bool _viewport_known = false;
    std::int64_t _program = UNKNOWN;
    int _active_unit = UNKNOWN;
    std::array<std::int64_t, UNITS> _textures{};
};

}  // namespace qv::engine::render_gl
