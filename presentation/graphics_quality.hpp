#pragma once
// The desktop's graphics level, chosen by the settings' quality preset
// ("low" picks the cheapest level, every other preset the standard one) or,
// ahead of the preset, by the client's --graphics switch: "standard" as the
// game was made, or "low", the cheapest look for machines without a
// graphics card (Mesa's software renderer): no shadow splits and no
// multisampling, the arena's ground drawn with its simple shaders (one
// texture read a layer) from a coarser grid, surfaces drawn nearest first,
// no anisotropic filtering, and the 3D view drawn at half the window's size,
// then scaled up.
#include <string>
#include <string_view>
#include <vector>

#include "engine/render/renderer.hpp"

namespace qv {

class GraphicsQuality {
public:
    static constexpr std::string_view STANDARD = "standard";
    static constexpr std::string_view LOW = "low";
    static constexpr std::string_view SWITCH = "--graphics";
    static constexpr float LOW_RENDER_SCALE = 0.5f;

    // The level the arguments name: STANDARD without the switch; empty when
    // the switch has no value or an unknown one.
    static std::string from_args(const std::vector<std::string>& args);
    // Whether the arguments carry the switch at all (then it wins over the preset).
    static bool switch_given(const std::vector<std::string>& args);
    // The level a settings preset id picks: LOW for "low", else STANDARD.
    static std::string for_preset(std::string_view preset);
    // Whether the driver's renderer name (GL_RENDERER) is one that draws on
    // the processor: Mesa's llvmpipe and softpipe, SwiftShader.
    static bool is_software_renderer(std::string_view gl_renderer);
    // Sets the renderer's shadows, shaders, detail, draw order, filtering and
    // 3D view scale for the level; the low level also turns multisampling
    // off, the standard one leaves it to the preset.
    static void apply(std::string_view level, engine::RenderSettings& settings);
    // The share of the window's pixels the level draws the 3D view at, which
    // multiplies any scale the match scene asks for.
    static float render_scale(std::string_view level);
};

}  // namespace qv
