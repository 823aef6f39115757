#pragma once
// The state of one stepper row of the menu: its value list, the current
// index, the field that shows the value and the pick action.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "ui/kit/label.hpp"

namespace qv {

struct MenuStepper {
    std::vector<std::string> ids;
    int index = 0;
    std::function<std::string(const std::string&)> label_provider;
    std::function<void(const std::string&)> on_pick;
    Label* field = nullptr;

    // "-" for an empty list.
    void show() const {
        if (field == nullptr) return;
        field->text = ids.empty() ? "-" : (label_provider ? label_provider(current()) : current());
    }
    const std::string& current() const { return ids[static_cast<std::size_t>(index)]; }
    // Moves to the id (when listed) without calling the pick action.
    void move_to(const std::string& id) {
        auto it = std::find(ids.begin(), ids.end(), id);
        if (it != ids.end()) index = static_cast<int>(it - ids.begin());
        show();
    }
};

}  // namespace qv
