#pragma once
// Where a graphics preset lands: the defaults of views created later, the main
// view when it exists, and the directional shadow atlas. Multisample levels
// count 0 off, 1 two, 2 four and 3 eight samples; anisotropic levels likewise
// 0 off, 1 2x, 2 4x, 3 8x. The engine's renderer implements it.
#include <string_view>

namespace qv {

class RenderQualityTarget {
public:
    virtual ~RenderQualityTarget() = default;
    virtual void set_view_defaults(int msaa_2d, int msaa_3d, int anisotropic_level, int shadow_atlas_size) = 0;
    virtual bool has_main_view() const = 0;
    virtual void set_main_view_quality(int msaa_2d, int msaa_3d, int anisotropic_level) = 0;
    virtual void set_directional_shadow_atlas(int size, bool use_16_bit_depth) = 0;
    // Called last, with the id of the preset whose values were just set: a
    // target may choose more from it (the desktop's cheapest look for "low").
    virtual void set_preset(std::string_view /*id*/) {}
};

}  // namespace qv
