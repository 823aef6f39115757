/*
 * Stores graphics quality levels and writes 3D sample counts and shadow atlas sizes into renderer
 * settings, either the attached main view's block or a fresh one for a new view.
 */
#include "ui/app/engine_render_quality.hpp"

#include <algorithm>

namespace qv {

int EngineRenderQuality::samples_for_level(int level) {
    // Out-of-range levels are clamped, so 5 gives 1 << 3 = 8 samples and -1 gives 0. Level 0 is
    // its own case because 1 << 0 would be 1.
    const int clamped = std::clamp(level, 0, 3);
    return clamped == 0 ? 0 : 1 << clamped;
}

void EngineRenderQuality::set_view_defaults(int msaa_2d, int msaa_3d, int anisotropic_level, int shadow_atlas_size) {
    _msaa_2d = msaa_2d;
    _msaa_3d = msaa_3d;
    _anisotropic = anisotropic_level;
    _shadow_size = shadow_atlas_size;
}

void EngineRenderQuality::set_main_view_quality(int msaa_2d, int msaa_3d, int anisotropic_level) {
    _main_msaa_2d = msaa_2d;
    _main_anisotropic = anisotropic_level;
    // The 3D level goes only into the attached block; without one, this call keeps just the other
    // two levels.
    if (_main_view != nullptr) _main_view->msaa_samples = samples_for_level(msaa_3d);
}

// The renderer's shadow depth is always full precision.
void EngineRenderQuality::set_directional_shadow_atlas(int size, bool /*use_16_bit_depth*/) {
    // Shared with set_view_defaults: whichever ran last decides the atlas size of new views.
    _shadow_size = size;
    if (_main_view != nullptr) _main_view->shadow_atlas_size = size;
}

void EngineRenderQuality::set_preset(std::string_view id) {
    if (_preset_listener) _preset_listener(id);
}

engine::RenderSettings EngineRenderQuality::new_view_settings() const {
    engine::RenderSettings settings;
    settings.msaa_samples = samples_for_level(_msaa_3d);
    settings.shadow_atlas_size = _shadow_size;
    return settings;
}

}  // namespace qv
