#pragma once
// The sampling parameters last set on one texture (-1: not yet): a texture
// keeps them, so a value it already holds is not set again. Internal to
// engine/render; the values are GL's enums.
#include <cstdint>

namespace qv::engine::render_gl {

struct TextureParams {
    std::int32_t min_filter = -1;
    std::int32_t mag_filter = -1;
    std::int32_t wrap_s = -1;
    std::int32_t wrap_t = -1;
    float anisotropy = -1.0f;
};

}  // namespace qv::engine::render_gl
