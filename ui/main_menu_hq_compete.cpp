// COMPETE: the commander trial, the ranked duel card and the rivals.
#include "ui/main_menu.hpp"
#include "ui/main_menu_hq_parts.hpp"
#include "ui/ui_kit.hpp"

namespace qv {

std::unique_ptr<Control> MainMenu::_build_velkane_compete_page() {
    auto page = hq::column("VelkanePageCompete", 4);
    return page;
}

}  // namespace qv
