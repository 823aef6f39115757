/*
 * Keeps a list of entries in step with a popup holding one button per entry. A press on the list
 * toggles the popup, and a press on an entry button goes through pick, which updates the selection
 * and then tells the listeners.
 */
#include "map_creator/drop_down_list.hpp"

#include "ui/kit/ui_kit.hpp"

namespace qv {

// The popup is created here, but take_popup hands its ownership away. The raw pointer goes on
// being used afterwards, so the popup must stay alive as long as the list is used.
DropDownList::DropDownList(std::string name, int popup_columns) : Button({}, std::move(name)) {
    _popup_owner = std::make_unique<GridContainer>(popup_columns, this->name + "Popup");
    _popup = _popup_owner.get();
    _popup->visible = false;
    pressed.connect([this] { _popup->visible = !_popup->visible; });
}

// Does not emit item_selected, unlike pick. When several entries share the selected id, the first
// one wins.
void DropDownList::set_entries(std::vector<Entry> entries, const std::string& selected_id) {
    _entries = std::move(entries);
    _selected = -1;
    while (_popup->child_count() > 0) _popup->remove_child(_popup->child(_popup->child_count() - 1));
    for (std::size_t i = 0; i < _entries.size(); ++i) {
        if (_entries[i].id == selected_id && _selected < 0) _selected = static_cast<int>(i);
        auto item = UiKit::make_button(_entries[i].text, "blue", glm::vec2(200.0f, 30.0f), 13);
        item->name = "Entry_" + _entries[i].id;
        // The button remembers a position, which stays right because entries and buttons are
        // always replaced together.
        const int index = static_cast<int>(i);
        item->pressed.connect([this, index] { pick(index); });
        _popup->add_child(std::move(item));
    }
    text = _selected >= 0 ? _entries[static_cast<std::size_t>(_selected)].text : std::string();
}

void DropDownList::pick(int index) {
    if (index < 0 || index >= static_cast<int>(_entries.size())) return;
    _selected = index;
    text = _entries[static_cast<std::size_t>(index)].text;
    _popup->visible = false;
    // Emitted last, so listeners find the new selection and caption in place and the popup closed.
    item_selected.emit(_entries[static_cast<std::size_t>(index)].id);
}

void DropDownList::_draw_self(const UiCanvas& canvas, const glm::vec4& tint) const {
    Button::_draw_self(canvas, tint);
    // The arrow at the right end says the button opens a list.
    const engine::OverlayRect& r = rect();
    const float cx = r.x + r.w - 14.0f;
    const float cy = r.y + r.h * 0.5f;
    canvas.list.add_polygon_filled({{cx - 5.0f, cy - 3.0f}, {cx + 5.0f, cy - 3.0f}, {cx, cy + 4.0f}}, font_color() * tint);
}

}  // namespace qv
