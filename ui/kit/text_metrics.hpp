#pragma once
// How wide and tall a text is, for layout. The game measures with FreeType
// and the packaged fonts (FreeTypeTextMetrics); headless tests use
// FixedAdvanceTextMetrics, so layout code runs the same in both. Drawing asks
// the metrics for the FreeType font of a role; without one no text is drawn.
#include <memory>
#include <string>
#include <string_view>

#include <glm/glm.hpp>

namespace qv {
namespace engine {
class Font;
}

// Which face a text is set in: the kit's display font, or the platform's
// plain user-interface font (body text and buttons).
enum class FontRole { display, body };

class TextMetrics {
public:
    virtual ~TextMetrics() = default;
    // Width of the widest line and height of all lines ("\n" breaks a line).
    virtual glm::vec2 measure(FontRole role, int pixel_size, std::string_view text) const = 0;
    // The font that draws this role, or null (text is then laid out but not drawn).
    virtual const engine::Font* font(FontRole role) const = 0;
};

// Every code point advances by `advance_ratio` times the size and a line is
// `line_ratio` times the size: predictable numbers for tests.
class FixedAdvanceTextMetrics final : public TextMetrics {
public:
    explicit FixedAdvanceTextMetrics(float advance_ratio = 0.5f, float line_ratio = 1.25f)
        : _advance(advance_ratio), _line(line_ratio) {}
    glm::vec2 measure(FontRole role, int pixel_size, std::string_view text) const override;
    const engine::Font* font(FontRole) const override { return nullptr; }

private:
    float _advance;
    float _line;
};

// Measures with the FreeType fonts of each role.
class FreeTypeTextMetrics final : public TextMetrics {
public:
    // Loads the kit's display font and the body font from their packaged
    // paths; null with the reason in `error` when either cannot be read.
    static std::unique_ptr<FreeTypeTextMetrics> load_default(std::string* error = nullptr);
    FreeTypeTextMetrics(std::shared_ptr<engine::Font> display, std::shared_ptr<engine::Font> body);

    glm::vec2 measure(FontRole role, int pixel_size, std::string_view text) const override;
    const engine::Font* font(FontRole role) const override;

private:
    std::shared_ptr<engine::Font> _display;
    std::shared_ptr<engine::Font> _body;
};

}  // namespace qv
