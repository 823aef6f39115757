#pragma once
// The desktop's graphics level, chosen with the client's --graphics switch
// (and, once the game has a settings screen, by its quality preset):
// "standard" as the game was made, or "low", the cheapest look for machines
// without a graphics card (Mesa's software renderer): no shadow splits, the
// arena's ground drawn with its simple shaders (one texture read a layer)
// and the 3D view drawn at half the window's size, then scaled up.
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
    // Sets the renderer's shadows, shaders and 3D view scale for the level.
    static void apply(std::string_view level, engine::RenderSettings& settings);
    // The share of the window's pixels the level draws the 3D view at, which
    // multiplies any scale the match scene asks for.
    static float render_scale(std::string_view level);
};

}  // namespace qv
