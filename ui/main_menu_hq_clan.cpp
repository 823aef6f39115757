// CLAN: the clan overview, roster and management, and clan wars.
#include "ui/main_menu.hpp"
#include "ui/main_menu_hq_parts.hpp"
#include "ui/ui_kit.hpp"

namespace qv {

std::unique_ptr<Control> MainMenu::_build_velkane_clan_page() {
    auto page = hq::column("VelkanePageClan", 4);
    page->add_child(hq::line("CLAN", "VelkaneClanTitle", 16, UiKit::GOLD));
    page->add_child(hq::dim_line("CLANS NEED THE ONLINE AUTHORITY.", "VelkaneClanOffline", 12));
    return page;
}

}  // namespace qv
