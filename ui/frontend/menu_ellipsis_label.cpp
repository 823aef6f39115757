/*
 * Shortens a label's text to its laid-out width but keeps the full text, so a wider layout can
 * show more again.
 */
#include "ui/frontend/menu_ellipsis_label.hpp"

namespace qv {

// Label copies `full` before the member moves it, as the base is initialised first.
MenuEllipsisLabel::MenuEllipsisLabel(std::string full, std::string name)
    : Label(full, std::move(name)), full_text(std::move(full)) {}

std::string MenuEllipsisLabel::fitted(const std::string& text, float width, const TextMetrics& metrics,
                                      FontRole role, int size) {
    if (metrics.measure(role, size, text).x <= width) return text;
    static const std::string ELLIPSIS = "\xE2\x80\xA6";
    std::size_t cut = text.size();
    while (cut > 0) {
        // Step back over one whole UTF-8 character.
        do {
            // Continuation bytes match 10xxxxxx, so a three-byte character is dropped whole.
            --cut;
        } while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80);
        std::string candidate = text.substr(0, cut);
        while (!candidate.empty() && candidate.back() == ' ') candidate.pop_back();
        candidate += ELLIPSIS;
        if (metrics.measure(role, size, candidate).x <= width) return candidate;
    }
    // Reached when even the bare ellipsis is too wide.
    return ELLIPSIS;
}

glm::vec2 MenuEllipsisLabel::_content_minimum_size(const TextMetrics& metrics) const {
    // Zero width lets a parent make the label narrower than its text.
    return {0.0f, Label::_content_minimum_size(metrics).y};
}

void MenuEllipsisLabel::_layout_children(const TextMetrics& metrics) {
    // Overwrites `text` at each layout, so lasting changes belong in `full_text`.
    text = fitted(full_text, rect().w, metrics, theme_font(), theme_font_size());
    Label::_layout_children(metrics);
}

}  // namespace qv
