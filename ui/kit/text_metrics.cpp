/*
 * Measures text for layout either by plain arithmetic on code points or through loaded FreeType
 * fonts. The FreeType variant picks its face with font(), the same call drawing uses, so measured
 * and drawn text share one face.
 */
#include "ui/kit/text_metrics.hpp"

#include <algorithm>
#include <cstdint>

#include "core/utf8.hpp"
#include "engine/overlay/font.hpp"
#include "ui/kit/ui_kit.hpp"

namespace qv {

// With the default ratios, "ab\nc" at size 20 is 2 * 0.5 * 20 = 20 wide and 2 * 1.25 * 20 = 50
// tall. Empty text counts as one line.
glm::vec2 FixedAdvanceTextMetrics::measure(FontRole, int pixel_size, std::string_view text) const {
    const float size = static_cast<float>(std::max(1, pixel_size));
    float widest = 0.0f;
    float line = 0.0f;
    int lines = 1;
    Utf8::for_each_code_point(text, [&](std::uint32_t cp) {
        if (cp == '\n') {
            widest = std::max(widest, line);
            line = 0.0f;
            ++lines;
        } else {
            line += _advance * size;
        }
    });
    // The last line has no newline after it, so it is compared here.
    widest = std::max(widest, line);
    return {widest, _line * size * static_cast<float>(lines)};
}

std::unique_ptr<FreeTypeTextMetrics> FreeTypeTextMetrics::load_default(std::string* error) {
    auto display = engine::Font::load_packaged(std::string(UiKit::FONT), error);
    if (!display) return nullptr;
    auto body = engine::Font::load_file(std::string(UiKit::BODY_FONT), error);
    if (!body) body = engine::Font::load_packaged(std::string(UiKit::BODY_FONT), error);
    if (!body) return nullptr;
    return std::make_unique<FreeTypeTextMetrics>(std::move(display), std::move(body));
}

FreeTypeTextMetrics::FreeTypeTextMetrics(std::shared_ptr<engine::Font> display, std::shared_ptr<engine::Font> body)
    : _display(std::move(display)), _body(std::move(body)) {}

glm::vec2 FreeTypeTextMetrics::measure(FontRole role, int pixel_size, std::string_view text) const {
    const engine::Font* f = font(role);
    if (f == nullptr) return glm::vec2(0.0f);
    glm::vec2 size = f->measure(text, pixel_size);
    // Empty text keeps the height of one line, so a blank label does not collapse.
    if (text.empty()) size.y = f->metrics(pixel_size).line_height;
    return size;
}

const engine::Font* FreeTypeTextMetrics::font(FontRole role) const {
    // A missing display face falls back to the body face; the result is null only when the body
    // face is needed and missing.
    return role == FontRole::display ? (_display ? _display.get() : _body.get()) : _body.get();
}

}  // namespace qv
