#pragma once
// What the HUD and the ranked transport read of the application object, over
// `AppState`: the accessibility settings, the control-mode rule and context,
// and the fresh-ticket reconnect of an online match.
#include "ui/app/app_state.hpp"
#include "ui/hud/app_services.hpp"

namespace qv {

class AppStateServices final : public AppServices {
public:
    explicit AppStateServices(AppState& app) : _app(app) {}

    bool large_text_enabled() const override { return _app.large_text_enabled; }
    bool reduced_motion_enabled() const override { return _app.reduced_motion_enabled(); }
    Json control_mode_access(std::string_view mode, std::string_view context) const override {
        return _app.control_mode_access(mode, context);
    }
    std::string active_control_context() const override { return _app.active_control_context(); }
    bool _remote_ranked_reconnect_capability(const Json& request) const override;
    Json _request_remote_ranked_reconnect_ticket(const Json& request) override;

private:
    AppState& _app;
};

}  // namespace qv
