// The screens whose content comes later (developer tools): each is a
// titled one-screen panel with BACK, so every way through the menu leads
// somewhere and back.
#include "ui/box_container.hpp"
#include "ui/main_menu.hpp"
#include "ui/ui_kit.hpp"

namespace qv {

Control* MainMenu::_placeholder_screen(const std::string& title, const std::string& note) {
    BoxContainer* column = _one_screen_box(620.0f, 300.0f);
    Control* root = _screen_root(column);
    column->add_child(UiKit::make_title(title, 32, UiKit::GOLD));
    auto body = UiKit::make_body_label(note, 14, UiKit::TEXT_DIM);
    body->horizontal_alignment = HAlign::center;
    body->wrap_width = 520.0f;
    body->v_size = SizeFlag::expand_fill;
    column->add_child(std::move(body));
    auto back = UiKit::make_button("BACK", "dark", {0.0f, 50.0f}, 18);
    back->name = "ScreenBack";
    Button* raw = column->add_child(std::move(back));
    raw->pressed.connect([this] {
        _click();
        _show_screen(_main_screen);
    });
    return root;
}

Control* MainMenu::_build_developer_tools_screen() {
    Control* s = _placeholder_screen("DEVELOPER TOOLS", "Local QA tools.");
    s->meta["menu_screen"] = "developer";
    return s;
}

}  // namespace qv
