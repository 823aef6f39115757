#include "presentation/graphics_quality.hpp"

namespace qv {

std::string GraphicsQuality::from_args(const std::vector<std::string>& args) {
    std::string level(STANDARD);
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] != SWITCH) continue;
        if (i + 1 >= args.size() || (args[i + 1] != STANDARD && args[i + 1] != LOW)) return {};
        level = args[i + 1];
    }
    return level;
}

void GraphicsQuality::apply(std::string_view level, engine::RenderSettings& settings) {
    settings.shadows_enabled = level != LOW;
    settings.simple_shaders = level == LOW;
    settings.render_scale = render_scale(level);
}

float GraphicsQuality::render_scale(std::string_view level) { return level == LOW ? LOW_RENDER_SCALE : 1.0f; }

}  // namespace qv
