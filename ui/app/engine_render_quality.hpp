#pragma once
// Graphics presets over the engine's renderer settings. The 3D multisample
// level and the shadow atlas drive the renderer; the 2D multisample and
// anisotropic levels are kept for the canvases and textures made later,
// which read them here. The main view is the renderer's settings block, when
// a renderer exists.
#include <functional>
#include <string_view>
#include <utility>

#include "engine/render/renderer.hpp"
#include "ui/app/render_quality_target.hpp"

namespace qv {

class EngineRenderQuality final : public RenderQualityTarget {
public:
    // Samples of a multisample level: 0 off, 1 two, 2 four, 3 eight.
    static int samples_for_level(int level);

    explicit EngineRenderQuality(engine::RenderSettings* main_view = nullptr) : _main_view(main_view) {}
    void attach_main_view(engine::RenderSettings* main_view) { _main_view = main_view; }

    void set_view_defaults(int msaa_2d, int msaa_3d, int anisotropic_level, int shadow_atlas_size) override;
    bool has_main_view() const override { return _main_view != nullptr; }
    void set_main_view_quality(int msaa_2d, int msaa_3d, int anisotropic_level) override;
    void set_directional_shadow_atlas(int size, bool use_16_bit_depth) override;
    void set_preset(std::string_view id) override;
    // Told each preset id applied, after its values reached the main view.
    void set_preset_listener(std::function<void(std::string_view)> listener) { _preset_listener = std::move(listener); }

    // What a view created now starts with.
    engine::RenderSettings new_view_settings() const;
    int default_msaa_2d_level() const { return _msaa_2d; }
    int default_anisotropic_level() const { return _anisotropic; }
    int main_view_msaa_2d_level() const { return _main_msaa_2d; }
    int main_view_anisotropic_level() const { return _main_anisotropic; }

private:
    engine::RenderSettings* _main_view;
    int _msaa_2d = 0;
    int _msaa_3d = 0;
    int _anisotropic = 0;
    int _shadow_size = 2048;
    int _main_msaa_2d = 0;
    int _main_anisotropic = 0;
    std::function<void(std::string_view)> _preset_listener;
};

}  // namespace qv
