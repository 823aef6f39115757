#pragma once
// The match scene's side of the menu's hub: the match scene takes the
// configuration or host the menu left in the `MenuHub`, and reads its
// reduced-motion setting, through the scene's own hub interface.
#include "presentation/app_hub.hpp"
#include "ui/frontend/menu_hub.hpp"

namespace qv {

class MenuAppHub final : public AppHub {
public:
    explicit MenuAppHub(MenuHub& menu) : AppHub(menu.save_path()), _menu(menu) {}

    std::shared_ptr<MatchHost> take_pending_host() override { return _menu.take_pending_host(); }
    std::optional<MatchConfig> take_pending_config() override { return _menu.take_pending_config(); }
    bool reduced_motion_enabled() const override { return _menu.reduced_motion_enabled(); }

private:
    MenuHub& _menu;
};

}  // namespace qv
