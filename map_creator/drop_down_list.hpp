#pragma once
// A drop-down list: a button naming the selected entry; pressing it shows
// the entries in a popup, and picking one selects it and closes the popup.
// The popup is a control of its own, which the owner puts where it is drawn
// over everything else.
#include <string>
#include <utility>
#include <vector>

#include "core/signal.hpp"
#include "ui/kit/button.hpp"
#include "ui/kit/grid_container.hpp"

namespace qv {

class DropDownList : public Button {
public:
    struct Entry {
        std::string text;
        std::string id;
    };
    DropDownList(std::string name, int popup_columns);
    std::string_view kind() const override { return "OptionButton"; }

    // Replaces the entries; `selected_id` is selected when an entry has it
    // (none otherwise). The popup's buttons are rebuilt.
    void set_entries(std::vector<Entry> entries, const std::string& selected_id);
    const std::vector<Entry>& entries() const { return _entries; }
    int selected_index() const { return _selected; }
    // Selects an entry as a pick does: closes the popup and emits `item_selected`.
    void pick(int index);

    // The popup to place in the overlay; hidden until the list is pressed.
    std::unique_ptr<GridContainer> take_popup() { return std::move(_popup_owner); }
    GridContainer* popup() const { return _popup; }

    Signal<const std::string&> item_selected;

protected:
    void _draw_self(const UiCanvas& canvas, const glm::vec4& tint) const override;

private:
    std::vector<Entry> _entries;
    int _selected = -1;
    std::unique_ptr<GridContainer> _popup_owner;
    GridContainer* _popup = nullptr;
};

}  // namespace qv
