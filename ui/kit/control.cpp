/*
 * Keeps a tree of owned controls and gives it sizing, layout, theme lookup and drawing. Minimum
 * sizes are worked out on demand from the leaves up; `layout` then hands rectangles down, and
 * drawing uses those stored rectangles, so a layout has to come first. Containers change the
 * arrangement by overriding `_content_minimum_size` and `_layout_children`. Theme lookups climb
 * the parent chain on each call and cache nothing, so moving a control to another parent takes
 * effect at once.
 */
#include "ui/kit/control.hpp"

#include <algorithm>

namespace qv {

Control::Control(std::string control_name) : name(std::move(control_name)) {}

Control::~Control() = default;

// The parent owns the child, while `_parent` is a plain pointer back. Children are appended, and
// that order is also the drawing order, so later ones lie on top.
void Control::_adopt(std::unique_ptr<Control> child) {
    if (!child) return;
    child->_parent = this;
    _children.push_back(std::move(child));
}

// Searches direct children only. Ownership passes to the caller, so dropping the result destroys
// the child with its whole subtree; null means it was not found here.
std::unique_ptr<Control> Control::remove_child(Control* child) {
    for (auto it = _children.begin(); it != _children.end(); ++it) {
        if (it->get() == child) {
            std::unique_ptr<Control> out = std::move(*it);
            _children.erase(it);
            out->_parent = nullptr;
            return out;
        }
    }
    return nullptr;
}

Control* Control::find(std::string_view wanted) {
    return const_cast<Control*>(static_cast<const Control*>(this)->find(wanted));
}

// Depth first, starting with this control, so with duplicate names the first in child order wins.
// Hidden controls are found too.
const Control* Control::find(std::string_view wanted) const {
    if (name == wanted) return this;
    for (const auto& c : _children) {
        if (const Control* hit = c->find(wanted)) return hit;
    }
    return nullptr;
}

Json Control::get_meta(std::string_view key, const Json& fallback) const {
    auto it = meta.find(key);
    return it == meta.end() ? fallback : it->second;
}

bool Control::is_visible_in_tree() const {
    for (const Control* c = this; c != nullptr; c = c->_parent) {
        if (!c->visible) return false;
    }
    return true;
}

void Control::set_full_rect(float inset) {
    anchor_left = anchor_top = 0.0f;
    anchor_right = anchor_bottom = 1.0f;
    offset_left = offset_top = inset;
    // Offsets are added to the anchored edge, so the far sides need a negative inset: 8 in a
    // parent 200 wide spans 8 to 192.
    offset_right = offset_bottom = -inset;
}

glm::vec2 Control::minimum_size(const TextMetrics& metrics) const {
    // The custom size is a floor on each axis; it cannot make a control smaller than its content.
    return glm::max(custom_minimum_size, _content_minimum_size(metrics));
}

glm::vec2 Control::_content_minimum_size(const TextMetrics&) const { return glm::vec2(0.0f); }

glm::vec2 Control::_children_minimum_size(const TextMetrics& metrics) const {
    glm::vec2 m(0.0f);
    for (const auto& c : _children) {
        if (c->visible) m = glm::max(m, c->minimum_size(metrics));
    }
    return m;
}

void Control::layout(const engine::OverlayRect& area, const TextMetrics& metrics) {
    // Stored first because `_layout_children` places the children relative to it.
    _rect = area;
    _layout_children(metrics);
}

void Control::_layout_children(const TextMetrics& metrics) {
    for (const auto& c : _children) {
        if (!c->visible) continue;
        const glm::vec2 min = c->minimum_size(metrics);
        const float x0 = _rect.x + c->anchor_left * _rect.w + c->offset_left;
        const float y0 = _rect.y + c->anchor_top * _rect.h + c->offset_top;
        const float x1 = _rect.x + c->anchor_right * _rect.w + c->offset_right;
        const float y1 = _rect.y + c->anchor_bottom * _rect.h + c->offset_bottom;
        // An anchored span below the minimum, even a negative one, is widened to it. With edges
        // 100 and 120 and a minimum of 50, growing to `begin` gives 70 to 120, `both` gives 85 to
        // 135, and otherwise the span is 100 to 150.
        const float w = std::max(x1 - x0, min.x);
        const float h = std::max(y1 - y0, min.y);
        auto start = [](GrowDirection grow, float a, float b, float len) {
            if (grow == GrowDirection::begin) return b - len;
            if (grow == GrowDirection::both) return (a + b - len) * 0.5f;
            return a;
        };
        c->layout({start(c->grow_horizontal, x0, x1, w), start(c->grow_vertical, y0, y1, h), w, h}, metrics);
    }
}

// Places a child in a slot by its two size flags. Here `expand_fill` acts like `fill`; sharing
// spare room is left to the container.
void Control::_fit_child(Control& child, const engine::OverlayRect& area, const TextMetrics& metrics) {
    const glm::vec2 min = child.minimum_size(metrics);
    auto place = [](SizeFlag flag, float start, float room, float need, float& out_start, float& out_len) {
        switch (flag) {
            case SizeFlag::fill:
            case SizeFlag::expand_fill:
                out_start = start;
                out_len = std::max(room, need);
                return;
            case SizeFlag::shrink_begin:
                out_start = start;
                break;
            case SizeFlag::shrink_center:
                // With room 100 and need 40 the child starts 30 in. The floor of 0 keeps an
                // oversized child from starting before the slot, so it overhangs at the far end
                // only.
                out_start = start + std::max(0.0f, (room - need) * 0.5f);
                break;
            case SizeFlag::shrink_end:
                out_start = start + std::max(0.0f, room - need);
                break;
        }
        out_len = need;
    };
    engine::OverlayRect r;
    place(child.h_size, area.x, area.w, min.x, r.x, r.w);
    place(child.v_size, area.y, area.h, min.y, r.y, r.h);
    child.layout(r, metrics);
}

const Theme* Control::effective_theme() const {
    for (const Control* c = this; c != nullptr; c = c->_parent) {
        if (c->theme) return c->theme.get();
    }
    return nullptr;
}

// The control's own override wins, then the nearest theme that has the item. A theme without it
// does not end the climb, unlike in `effective_theme`, which stops at the first theme of any
// content.
glm::vec4 Control::theme_color(std::string_view item, const glm::vec4& fallback) const {
    if (auto it = color_overrides.find(item); it != color_overrides.end()) return it->second;
    for (const Control* c = this; c != nullptr; c = c->_parent) {
        if (c->theme) {
            if (auto v = c->theme->color(kind(), item)) return *v;
        }
    }
    return fallback;
}

int Control::theme_constant(std::string_view item, int fallback) const {
    if (auto it = constant_overrides.find(item); it != constant_overrides.end()) return it->second;
    for (const Control* c = this; c != nullptr; c = c->_parent) {
        if (c->theme) {
            if (auto v = c->theme->constant(kind(), item)) return *v;
        }
    }
    return fallback;
}

StyleBoxPtr Control::theme_style(std::string_view item) const {
    // An override holding null still ends the search, which hides a style that a theme would
    // supply.
    if (auto it = style_overrides.find(item); it != style_overrides.end()) return it->second;
    for (const Control* c = this; c != nullptr; c = c->_parent) {
        if (c->theme) {
            if (auto v = c->theme->style(kind(), item)) return v;
        }
    }
    return nullptr;
}

FontRole Control::theme_font() const {
    if (font_override) return *font_override;
    for (const Control* c = this; c != nullptr; c = c->_parent) {
        if (c->theme) {
            if (auto v = c->theme->font(kind(), "font")) return *v;
            // Each theme's default is tried before climbing on, so a near theme's default font
            // beats a specific entry in a theme further up.
            if (c->theme->default_font) return *c->theme->default_font;
        }
    }
    return FontRole::body;
}

int Control::theme_font_size() const {
    if (font_size_override) return *font_size_override;
    for (const Control* c = this; c != nullptr; c = c->_parent) {
        if (c->theme) {
            if (auto v = c->theme->font_size(kind(), "font_size")) return *v;
            // A default size of 0 or less counts as unset and lets the climb go on.
            if (c->theme->default_font_size > 0) return c->theme->default_font_size;
        }
    }
    return PLATFORM_FONT_SIZE;
}

void Control::draw(const UiCanvas& canvas, const glm::vec4& inherited) const {
    if (!visible) return;
    // `modulate` reaches the whole subtree, while `self_modulate` is applied to this control's own
    // drawing only.
    const glm::vec4 tint = inherited * modulate;
    // Remembers where this subtree's vertices begin, so the scaling at the end covers the control
    // and its descendants but nothing drawn earlier.
    const std::size_t first_vertex = canvas.list.vertices().size();
    _draw_self(canvas, tint * self_modulate);
    // Pushed after the control's own drawing, so only its children are clipped to the rectangle.
    if (clip_contents) canvas.list.push_clip_rect(_rect);
    for (const auto& c : _children) c->draw(canvas, tint);
    if (clip_contents) canvas.list.pop_clip_rect();
    if (draw_scale != 1.0f) {
        // Scales the finished vertices around a pivot measured from the top left corner; `_rect`
        // stays unscaled, so layout does not notice.
        canvas.list.scale_vertices_since(first_vertex, glm::vec2(_rect.x, _rect.y) + pivot_offset, draw_scale);
    }
}

void Control::_draw_self(const UiCanvas&, const glm::vec4&) const {}

bool Control::gui_input(const engine::InputEvent&) { return false; }

}  // namespace qv
