#pragma once
// The menu's hub over the application object: settings, preferences, the
// profile snapshot, the saved match and the offline hand-off go to
// `AppState`, and its ten signals are passed on to the menu's. The match
// scene then takes the prepared match from `AppState` itself (it is the
// scene's hub).
#include <vector>

#include "ui/app_state.hpp"
#include "ui/menu_hub.hpp"

namespace qv {

class MenuAppStateHub final : public MenuHub {
public:
    explicit MenuAppStateHub(AppState& app);
    ~MenuAppStateHub() override;

    bool large_text_enabled() const override { return _app.large_text_enabled; }
    bool reduced_motion_enabled() const override { return _app.reduced_motion_enabled(); }
    bool developer_ui_enabled() const override { return _app.developer_ui_enabled(); }
    void apply_graphics_quality() override { _app.apply_graphics_quality(); }
    std::string preferred_faction_id() const override { return _app.preferred_faction_id; }
    std::string preferred_hero_id() const override { return _app.preferred_hero_id; }
    bool set_preferred_faction_id(std::string_view faction_id) override {
        return _app.set_preferred_faction_id(faction_id);
    }
    bool set_preferred_hero_id(std::string_view hero_id) override { return _app.set_preferred_hero_id(hero_id); }

    Json profile_snapshot() const override { return _app.profile_snapshot(); }
    bool remote_ranked_authority_ready() const override { return _app.public_services_online; }

    const std::string& save_path() const override { return _app.save_path(); }
    bool has_save() const override { return _app.has_save(); }
    std::string begin_offline_match(const Json& record) override { return _app.begin_offline_match(record); }
    Json ensure_offline_match(const Json& record) override;
    void set_pending_config(const MatchConfig& config) override { _app.pending_config = config; }
    void set_pending_host(std::shared_ptr<MatchHost> host) override { _app.pending_host = std::move(host); }

private:
    AppState& _app;
    std::vector<std::function<void()>> _disconnects;
};

}  // namespace qv
