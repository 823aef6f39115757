#pragma once
// The text layout as a player reads it, measured with the metrics the UI
// laid out with: every visible text inside everything that holds it, clear
// of every other visible text and of the troughs of bars.
#include <algorithm>
#include <string>
#include <vector>

#include "engine/overlay/draw_list.hpp"
#include "ui/kit/button.hpp"
#include "ui/kit/control.hpp"
#include "ui/kit/label.hpp"
#include "ui/kit/text_metrics.hpp"

namespace qv::test {

using engine::OverlayRect;

// Half a pixel of rounding either way is not an overlap.
constexpr float SLACK = 0.5f;

inline bool overlaps(const OverlayRect& a, const OverlayRect& b) {
    const float w = std::min(a.right(), b.right()) - std::max(a.x, b.x);
    const float h = std::min(a.bottom(), b.bottom()) - std::max(a.y, b.y);
    return w > SLACK && h > SLACK;
}

inline bool inside(const OverlayRect& inner, const OverlayRect& outer) {
    return inner.x >= outer.x - SLACK && inner.y >= outer.y - SLACK && inner.right() <= outer.right() + SLACK &&
           inner.bottom() <= outer.bottom() + SLACK;
}

inline std::string path_of(const Control* c) {
    std::string path;
    for (; c != nullptr; c = c->parent()) {
        std::string part = c->name.empty() ? std::string(c->kind()) : c->name;
        if (const auto* l = dynamic_cast<const Label*>(c)) part += "\"" + l->text + "\"";
        if (const auto* b = dynamic_cast<const Button*>(c); b != nullptr && !b->text.empty()) part += "\"" + b->text + "\"";
        path = path.empty() ? part : part + "/" + path;
    }
    return path;
}

struct TextBox {
    const Control* owner;
    OverlayRect rect;
};

// Where a label's or a button's text is drawn: its measured size placed in
// the control's rectangle by the control's alignment.
inline void collect_texts(const Control& c, const TextMetrics& metrics, std::vector<TextBox>& out) {
    if (!c.visible || c.modulate.a <= 0.01f) return;
    const OverlayRect& r = c.rect();
    if (const auto* l = dynamic_cast<const Label*>(&c); l != nullptr && !l->text.empty()) {
        const glm::vec2 need = metrics.measure(l->theme_font(), l->theme_font_size(), l->shown_text(metrics));
        glm::vec2 at{r.x, r.y};
        if (l->horizontal_alignment == HAlign::center) at.x += (r.w - need.x) * 0.5f;
        if (l->horizontal_alignment == HAlign::right) at.x += r.w - need.x;
        if (l->vertical_alignment == VAlign::center) at.y += (r.h - need.y) * 0.5f;
        if (l->vertical_alignment == VAlign::bottom) at.y += r.h - need.y;
        out.push_back({&c, {at.x, at.y, need.x, need.y}});
    }
    if (const auto* b = dynamic_cast<const Button*>(&c); b != nullptr && !b->text.empty()) {
        const glm::vec2 need = metrics.measure(b->theme_font(), b->theme_font_size(), b->text);
        out.push_back({&c, {r.x + (r.w - need.x) * 0.5f, r.y + (r.h - need.y) * 0.5f, need.x, need.y}});
    }
    for (const auto& child : c.children()) collect_texts(*child, metrics, out);
}

// The troughs of the HUD's bars (their fill carries "full_length").
inline void collect_bars(const Control& c, std::vector<const Control*>& out) {
    if (!c.visible) return;
    for (const auto& child : c.children()) {
        if (child->has_meta("full_length")) {
            out.push_back(&c);
            break;
        }
    }
    for (const auto& child : c.children()) collect_bars(*child, out);
}

// Every fault of the text layout under `root`, one line each.
inline std::vector<std::string> text_faults(const Control& root, const TextMetrics& metrics) {
    std::vector<TextBox> texts;
    collect_texts(root, metrics, texts);
    std::vector<std::string> faults;
    for (const TextBox& t : texts) {
        for (const Control* up = t.owner->parent(); up != nullptr; up = up->parent()) {
            if (up->rect().w <= 0.0f && up->rect().h <= 0.0f) continue;  // a bare anchor point
            if (!inside(t.rect, up->rect())) {
                faults.push_back(path_of(t.owner) + " leaves " + path_of(up));
                break;
            }
        }
    }
    std::vector<const Control*> bars;
    collect_bars(root, bars);
    for (const TextBox& t : texts) {
        for (const Control* bar : bars) {
            if (overlaps(t.rect, bar->rect())) faults.push_back(path_of(t.owner) + " covers a bar in " + path_of(bar->parent()));
        }
    }
    for (std::size_t i = 0; i < texts.size(); ++i) {
        for (std::size_t j = i + 1; j < texts.size(); ++j) {
            if (overlaps(texts[i].rect, texts[j].rect)) {
                faults.push_back(path_of(texts[i].owner) + " overlaps " + path_of(texts[j].owner));
            }
        }
    }
    return faults;
}

inline std::string joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += "  " + l + "\n";
    return s;
}

}  // namespace qv::test
