#pragma once
// The retained control tree of the UI: every screen, the HUD, the shop and
// the minimap are trees of Controls. A control has a name, a rectangle in
// window pixels (set by the layout pass), a minimum size, anchors and
// offsets within its parent, visibility, modulate colours, theme overrides,
// metadata, a tooltip, an accessibility name, a pointer filter and children.
//
// Layout: `layout(rect, metrics)` places a control and then its children; a
// plain control places each child by its anchors and offsets (grown to the
// child's minimum size), containers place them their own way. Minimum sizes
// come bottom-up from `minimum_size(metrics)`: the larger of
// `custom_minimum_size` and what the control's content needs.
//
// Theme lookup: an override on the control itself, else the nearest
// ancestor's theme that has the item for this control's kind, else the
// theme's default font and size, else the platform defaults.
//
// Everything here is plain C++ with no GL: drawing goes into a DrawList,
// input arrives as engine InputEvents through UiRoot and the hit tester.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "core/json_text.hpp"
#include "engine/input/input_event.hpp"
#include "engine/overlay/draw_list.hpp"
#include "ui/kit/style_box.hpp"
#include "ui/kit/text_metrics.hpp"
#include "ui/kit/theme.hpp"
#include "ui/kit/ui_canvas.hpp"

namespace qv {

// Whether a control takes pointer events: `stop` takes every event over it,
// `pass` takes those it handles and lets the rest reach what lies below,
// `ignore` is never asked (labels and icons inside buttons).
enum class MouseFilter { stop, pass, ignore };

// How a child of a container uses the room it is given along one axis.
enum class SizeFlag { fill, expand_fill, shrink_begin, shrink_center, shrink_end };

// Which way a control placed by anchors grows when its minimum size is larger
// than its anchored rectangle: toward the end (right, down), the beginning
// (left, up) or both ways about the middle.
enum class GrowDirection { end, begin, both };

class Control {
public:
    // Text size of the platform's controls when no theme names one.
    static constexpr int PLATFORM_FONT_SIZE = 16;

    explicit Control(std::string name = {});
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    // The theme kind: "Control", "Label", "Button", ...
    virtual std::string_view kind() const { return "Control"; }

    // ---- tree
    template <class T>
    T* add_child(std::unique_ptr<T> child) {
        T* raw = child.get();
        _adopt(std::unique_ptr<Control>(std::move(child)));
        return raw;
    }
    // Removes and returns the child (null when it is not a child).
    std::unique_ptr<Control> remove_child(Control* child);
    const std::vector<std::unique_ptr<Control>>& children() const { return _children; }
    std::size_t child_count() const { return _children.size(); }
    Control* child(std::size_t i) const { return i < _children.size() ? _children[i].get() : nullptr; }
    Control* parent() const { return _parent; }
    // The first control named so, this one or a descendant, depth first.
    Control* find(std::string_view name);
    const Control* find(std::string_view name) const;

    // ---- identity and state
    std::string name;
    std::string tooltip;
    std::string accessibility_name;
    MouseFilter mouse_filter = MouseFilter::stop;
    bool visible = true;
    // Multiplies this control and everything below it.
    glm::vec4 modulate{1.0f};
    // Multiplies this control's own drawing only (not its children).
    glm::vec4 self_modulate{1.0f};
    // Free metadata; the kit marks labels and buttons with "ui_base_font_size".
    std::map<std::string, Json, std::less<>> meta;
    bool has_meta(std::string_view key) const { return meta.find(key) != meta.end(); }
    Json get_meta(std::string_view key, const Json& fallback = nullptr) const;

    // True when it and all its ancestors are visible.
    bool is_visible_in_tree() const;

    // ---- geometry
    glm::vec2 custom_minimum_size{0.0f};
    // Fractions of the parent's rectangle, then pixel offsets from them.
    float anchor_left = 0.0f, anchor_top = 0.0f, anchor_right = 0.0f, anchor_bottom = 0.0f;
    float offset_left = 0.0f, offset_top = 0.0f, offset_right = 0.0f, offset_bottom = 0.0f;
    SizeFlag h_size = SizeFlag::fill;
    SizeFlag v_size = SizeFlag::fill;
    // Share of a container's spare room among expanding siblings.
    float stretch_ratio = 1.0f;
    GrowDirection grow_horizontal = GrowDirection::end;
    GrowDirection grow_vertical = GrowDirection::end;
    // Children are drawn cut to this control's rectangle.
    bool clip_contents = false;
    // Drawing (this control and its children) scaled about `rect() + pivot_offset`;
    // layout and hit areas keep the unscaled rectangle.
    float draw_scale = 1.0f;
    glm::vec2 pivot_offset{0.0f};

    // Anchors 0..1 on both axes with the given inset on every side.
    void set_full_rect(float inset = 0.0f);

    // Window rectangle from the last layout pass.
    const engine::OverlayRect& rect() const { return _rect; }
    glm::vec2 size() const { return {_rect.w, _rect.h}; }

    glm::vec2 minimum_size(const TextMetrics& metrics) const;
    // Places this control at `rect` and lays out its children.
    void layout(const engine::OverlayRect& rect, const TextMetrics& metrics);

    // ---- theme
    ThemePtr theme;  // applies to this control and everything below it
    // Overrides of single items on this control alone.
    std::optional<FontRole> font_override;
    std::optional<int> font_size_override;
    std::map<std::string, glm::vec4, std::less<>> color_overrides;
    std::map<std::string, int, std::less<>> constant_overrides;
    std::map<std::string, StyleBoxPtr, std::less<>> style_overrides;

    void add_color_override(std::string_view item, const glm::vec4& color) {
        color_overrides[std::string(item)] = color;
    }
    void add_constant_override(std::string_view item, int value) { constant_overrides[std::string(item)] = value; }
    void add_style_override(std::string_view item, StyleBoxPtr style) {
        style_overrides[std::string(item)] = std::move(style);
    }

    glm::vec4 theme_color(std::string_view item, const glm::vec4& fallback) const;
    int theme_constant(std::string_view item, int fallback) const;
    // Null when neither an override nor a theme has it.
    StyleBoxPtr theme_style(std::string_view item) const;
    FontRole theme_font() const;
    int theme_font_size() const;
    // The nearest theme set on this control or an ancestor.
    const Theme* effective_theme() const;

    // ---- drawing and input
    // Draws this control (when visible) and then its children, in child order.
    void draw(const UiCanvas& canvas, const glm::vec4& inherited = glm::vec4(1.0f)) const;
    // An event over this control (or captured by it); answers whether it used
    // it. Called by UiRoot for controls whose filter is not `ignore`.
    virtual bool gui_input(const engine::InputEvent& event);
    // UiRoot tells a control when the pointer enters or leaves it.
    virtual void set_hovered(bool hovered) { _hovered = hovered; }
    bool hovered() const { return _hovered; }
    // A control that takes the keyboard focus when pressed (text fields);
    // UiRoot then hands it the keys and the typed text.
    virtual bool focusable() const { return false; }
    virtual void set_focused(bool focused) { _focused = focused; }
    bool focused() const { return _focused; }

protected:
    // What the content needs, before `custom_minimum_size` is applied.
    virtual glm::vec2 _content_minimum_size(const TextMetrics& metrics) const;
    // Places the children inside `rect()`; the default uses anchors and offsets.
    virtual void _layout_children(const TextMetrics& metrics);
    // Draws this control's own picture; `tint` is its modulate times self_modulate.
    virtual void _draw_self(const UiCanvas& canvas, const glm::vec4& tint) const;

    // Places `child` in `area` by its size flags, at least at its minimum size.
    static void _fit_child(Control& child, const engine::OverlayRect& area, const TextMetrics& metrics);
    // The largest minimum size over the visible children.
    glm::vec2 _children_minimum_size(const TextMetrics& metrics) const;

private:
    void _adopt(std::unique_ptr<Control> child);

    std::vector<std::unique_ptr<Control>> _children;
    Control* _parent = nullptr;
    engine::OverlayRect _rect;
    bool _hovered = false;
    bool _focused = false;
};

}  // namespace qv
