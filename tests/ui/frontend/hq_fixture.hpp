#pragma once
// The menu with the Velkane HQ shown on a chosen tab, and short ways to
// read and press its named controls.
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "tests/ui/frontend/menu_fixture.hpp"
#include "ui/frontend/menu_ellipsis_label.hpp"

namespace qv::test {

struct HqFixture : MenuFixture {
    using MenuFixture::MenuFixture;
    // Shows the HQ on a tab, built afresh.
    Control* open(const std::string& tab = "today") {
        if (menu == nullptr) enter();
        menu->_velkane_tab_id = tab;
        menu->_rebuild_progression_screen();
        frame();
        return menu->_velkane_screen;
    }
    void rebuild() {
        menu->_rebuild_progression_screen();
        frame();
    }
    template <class T = Control>
    T* part(std::string_view name) {
        return in<T>(menu->_velkane_screen, name);
    }
    Button* button(std::string_view name) { return part<Button>(name); }
    std::string text(std::string_view name) {
        if (auto* b = button(name)) return b->text;
        if (auto* cut = part<MenuEllipsisLabel>(name)) return cut->full_text;
        auto* l = part<Label>(name);
        return l != nullptr ? l->text : std::string("<missing>");
    }
    void press(std::string_view name) {
        Button* b = button(name);
        ASSERT_NE(b, nullptr) << name;
        b->press();
        frame();
    }
};

}  // namespace qv::test
