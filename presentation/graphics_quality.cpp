/*
 * Turns arguments or a preset into a level name and writes that level into the render settings.
 * Any level other than LOW is applied as the standard one.
 */
#include "presentation/graphics_quality.hpp"

#include <cctype>

namespace qv {

// The last switch wins, but one bad value anywhere empties the answer, even after a valid one.
std::string GraphicsQuality::from_args(const std::vector<std::string>& args) {
    std::string level(STANDARD);
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] != SWITCH) continue;
        if (i + 1 >= args.size() || (args[i + 1] != STANDARD && args[i + 1] != LOW)) return {};
        level = args[i + 1];
    }
    return level;
}

bool GraphicsQuality::switch_given(const std::vector<std::string>& args) {
    for (const std::string& a : args) {
        if (a == SWITCH) return true;
    }
    return false;
}

std::string GraphicsQuality::for_preset(std::string_view preset) {
    return std::string(preset == "low" ? LOW : STANDARD);
}

bool GraphicsQuality::is_software_renderer(std::string_view gl_renderer) {
    std::string lowered(gl_renderer);
    // The cast to unsigned char is needed because std::tolower is undefined for negative values
    // other than EOF.
    for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (std::string_view name : {"llvmpipe", "softpipe", "swiftshader", "software rasterizer"}) {
        if (lowered.find(name) != std::string::npos) return true;
    }
    return false;
}

void GraphicsQuality::apply(std::string_view level, engine::RenderSettings& settings) {
    settings.shadows_enabled = level != LOW;
    settings.simple_shaders = level == LOW;
    settings.render_scale = render_scale(level);
    settings.low_detail_meshes = level == LOW;
    settings.opaque_front_to_back = level == LOW;
    // The standard level takes the default from fresh settings, so leaving the low level restores
    // filtering; the sample count is not restored here.
    settings.max_anisotropy = level == LOW ? 1.0f : engine::RenderSettings{}.max_anisotropy;
    if (level == LOW) settings.msaa_samples = 0;
}

float GraphicsQuality::render_scale(std::string_view level) { return level == LOW ? LOW_RENDER_SCALE : 1.0f; }

}  // namespace qv
