#pragma once
// What a control draws with: the overlay's draw list, the text metrics (and
// through them the fonts), and the modulate colour inherited from above.
#include <string_view>

#include <glm/glm.hpp>

#include "engine/overlay/draw_list.hpp"
#include "ui/kit/text_metrics.hpp"

namespace qv {

struct UiCanvas {
    engine::DrawList& list;
    const TextMetrics& metrics;

    // Text from its top-left corner; nothing when the metrics have no font
    // for the role (headless layout).
    void draw_text(FontRole role, int pixel_size, const glm::vec2& top_left, std::string_view text,
                   const glm::vec4& color, const engine::TextStyle& style = {}) const;
};

}  // namespace qv
