#pragma once
// The in-match heads-up display: one full-screen overlay control that the
// match scene lays over the battlefield for every match (offline, replay and
// online). It shows the local player's resources, base health, clock,
// standings, battle alerts, the minimap, a context panel that holds the
// upgrade shop, a thumb cluster of commands and the status banners, and turns
// every tap on its controls into one of fourteen request signals. It never
// talks to a match host and changes no match state.
//
// Use from the match scene (main thread only):
//   MatchHud::Services s{&app, &sfx, &clock, &viewport, &metrics};
//   auto hud = std::make_unique<MatchHud>(s);
//   hud->mobile_compact_mode = ...; hud->set_map_size_mu(...);
//   hud->build();                         // "enters the tree": builds and lays out
//   hud->buy_requested.connect(...);      // ... all fourteen signals
//   per snapshot:  hud->update_snapshot(fog_copy, human_id); hud->update_selected_units(ids);
//   per frame:     hud->update_camera_view(c, s); hud->process(); hud->draw(list);
//   input:         if (hud->blocks_gameplay_screen_pos(p)) drop it;
//                  on a battlefield tap: if (hud->consume_battlefield_tap()) stop;
//   at the end:    hud->show_result(won, winner, host_snapshot, rewards);
// Pointer events reach its controls through a UiRoot over the scene's
// "HUDLayer" (the HUD is placed by its anchors and offsets inside it) or
// directly through Button::press in tests. The viewport, the clock and the
// services must outlive the HUD; timers die with it.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "core/clock.hpp"
#include "core/json_text.hpp"
#include "core/signal.hpp"
#include "engine/overlay/draw_list.hpp"
#include "ui/kit/sound_effects.hpp"
#include "ui/hud/app_services.hpp"
#include "ui/kit/box_container.hpp"
#include "ui/kit/button.hpp"
#include "ui/kit/control.hpp"
#include "ui/kit/grid_container.hpp"
#include "ui/hud/hud_viewport.hpp"
#include "ui/kit/label.hpp"
#include "ui/hud/minimap_panel.hpp"
#include "ui/kit/panel_container.hpp"
#include "ui/kit/scroll_container.hpp"
#include "ui/hud/shop_panel.hpp"
#include "ui/kit/style_rect.hpp"
#include "ui/kit/text_metrics.hpp"
#include "ui/kit/texture_rect.hpp"
#include "ui/kit/ui_timers.hpp"

namespace qv {

class MatchHud : public Control {
public:
    // Everything may be null: no app (no large text, full motion, every mode
    // allowed), no sounds, the system clock, a fixed 1280 x 720 desktop
    // viewport, fixed-advance text metrics.
    struct Services {
        AppServices* app = nullptr;
        SoundEffects* sfx = nullptr;
        const Clock* clock = nullptr;
        HudViewport* viewport = nullptr;
        const TextMetrics* metrics = nullptr;
    };

    // ---- layout constants (logical pixels)
    static constexpr float MOBILE_MIN_TOUCH_TARGET_PX = 48.0f;
    static constexpr float MOBILE_CHROME_TOUCH_MARGIN_PX = 8.0f;
    static constexpr float MOBILE_COMPACT_SAFE_INSET_FLOOR_PX = 16.0f;
    static constexpr float MOBILE_STANDARD_SAFE_INSET_FLOOR_PX = 24.0f;
    static constexpr float MOBILE_MINIMAP_SIZE_PX = 104.0f;
    static constexpr float ARMY_CONTROL_BUTTON_WIDTH_PX = 68.0f;
    static constexpr float MOBILE_COMMAND_GAP_SHIELD_PX = 40.0f;
    static constexpr float COMMAND_PANEL_HEIGHT_PX = 236.0f;
    static constexpr float CONTEXT_PANEL_COMPACT_WIDTH_PX = 480.0f;
    static constexpr float CONTEXT_PANEL_DESKTOP_WIDTH_PX = 540.0f;
    static constexpr float CONTEXT_PANEL_HEIGHT_PX = 116.0f;
    // The least height of the result overlay's scrolled body on a short view.
    static constexpr float RESULT_SCROLL_MIN_HEIGHT_PX = 96.0f;
    // The lowest edge of the top row's chrome (the base vitals pill).
    static constexpr float TOP_CHROME_BOTTOM_PX = 54.0f;
    static constexpr int STANDINGS_MAX_PLAYERS = 12;
    static constexpr float STANDINGS_ROW_HEIGHT_PX = 32.0f;
    static constexpr float STANDINGS_ROW_GAP_PX = 1.0f;
    static constexpr float STANDINGS_TOGGLE_HEIGHT_PX = 48.0f;
    static constexpr std::string_view STANDINGS_TOGGLE_TEXT = "RANK";
    static constexpr float STANDINGS_TOGGLE_GAP_PX = 4.0f;
    static constexpr float COMPACT_LAYOUT_MAX_SIDE_PX = 540.0f;

    // ---- feedback constants
    static constexpr std::int64_t BOUNTY_FLASH_INTERVAL_MSEC = 600;
    static constexpr std::int64_t REASON_TOAST_MSEC = 2200;
    static constexpr std::int64_t REASON_FADE_MSEC = 300;
    static constexpr std::int64_t ALERT_LIFETIME_MSEC = 4500;
    static constexpr std::int64_t FLYING_TEXT_MSEC = 900;
    // The battle alerts stand below the lane the resource popups fall
    // through under the resource strip, and clear of the window's edge.
    static constexpr float ALERT_FEED_TOP_PX = 104.0f;
    static constexpr float ALERT_FEED_RIGHT_PX = 16.0f;
    static constexpr std::size_t MAX_ALERTS = 3;
    static const std::vector<std::pair<std::string_view, std::string_view>>& REASON_TEXT();
    static constexpr std::array<std::string_view, 4> RESULT_TAB_IDS = {"overview", "units", "heroes", "resources"};
    static std::string_view result_tab_title(std::string_view tab_id);

    explicit MatchHud(const Services& services);
    ~MatchHud() override;
    std::string_view kind() const override { return "MatchHud"; }

    // ---- the fourteen requests
    Signal<std::string> buy_requested;
    Signal<> trade_requested;
    Signal<> buy_peon_requested;
    Signal<> select_all_requested;
    Signal<> barricade_requested;
    Signal<> tower_requested;
    Signal<> super_requested;
    Signal<> hero_upgrade_requested;
    Signal<bool> pause_toggled;
    Signal<> save_quit_requested;
    Signal<> menu_requested;
    Signal<std::int64_t, std::int64_t> minimap_jump_requested;
    Signal<std::string> army_control_mode_requested;
    Signal<> reconnect_requested;

    // ---- set before build()
    // Forces the compact layout; read at build and at each resize.
    bool mobile_compact_mode = false;
    void set_map_size_mu(const glm::dvec2& size);
    const glm::dvec2& map_size_mu() const { return _map_size_mu; }

    // Builds every widget once and lays the HUD out; later calls do nothing.
    void build();
    bool built() const { return _built; }

    // ---- per snapshot, per frame
    void update_snapshot(const Json& snapshot, std::int64_t human_player_id);
    void update_snapshot(std::shared_ptr<const Json> snapshot, std::int64_t human_player_id);
    void update_camera_view(const glm::dvec2& center_mu, const glm::dvec2& size_mu);
    void update_selected_units(const std::vector<std::uint32_t>& unit_ids);
    void update_selected_count(std::int64_t count);
    // Fires due timers and steps animations from the clock; once a frame.
    void process();
    // Lays out when needed and draws the whole HUD into the overlay list.
    void draw_into(engine::DrawList& list);
    // Lays the HUD out in its fitted rectangle (draws and the queries below do it too).
    void layout_now();

    // ---- feedback
    void flash_reason(std::string_view reason);
    void flash_purchase(std::int64_t gold_cost, std::int64_t lumber_cost);
    void flash_trade(std::int64_t gold_gain, std::int64_t lumber_cost);
    void show_result(bool human_won, std::int64_t winner_player_id, const Json& snapshot = Json::object(),
                     const Json& meta_rewards = Json::object());
    void set_army_control_mode_display(std::string_view mode);
    void set_online_connection_state(const Json& state);

    // ---- input and QA
    bool blocks_gameplay_screen_pos(const glm::vec2& screen_pos);
    // The band of the view, in viewport pixels, that the chrome leaves open
    // across the whole width: below the top rows and above the bottom panels
    // (as last laid out). The whole view before the HUD is laid out.
    engine::OverlayRect open_view_rect() const;
    bool consume_battlefield_tap();
    Json mobile_hud_report();

    // ---- read access (scene, tests, tools)
    bool compact_layout() const { return _compact_phone_layout; }
    std::int64_t layout_revision() const { return _layout_revision; }
    const std::vector<Control*>& touch_target_controls() const { return _touch_target_controls; }
    const Json& last_snapshot() const { return *_last_snapshot; }
    const std::string& army_control_mode() const { return _army_control_mode; }
    const std::string& context_mode() const { return _context_mode; }
    bool shop_open() const;
    bool result_shown() const { return _result_shown; }
    const std::string& result_active_tab() const { return _result_active_tab; }
    int player_base_hp_percent() const { return _player_base_hp_percent; }
    struct AlertEntry {
        std::int64_t id;
        std::string message;
        glm::vec4 color;
    };
    const std::vector<AlertEntry>& alert_entries() const { return _alert_entries; }
    std::vector<Label*> flying_texts() const;
    struct RailRow {
        Control* row;
        Label* name;
        StyleRect* hp_fill;
        Label* hp_label;
        Label* kills;
    };
    const std::vector<RailRow>& rail_rows() const { return _rail_rows; }
    // The inset rectangle the HUD occupies in the viewport (left, top, right, bottom insets).
    glm::vec4 safe_area_insets() const { return _safe_area_insets(); }
    const TextMetrics& metrics() const { return *_metrics; }
    const Clock& clock() const { return _clock; }

    // The widgets, for the scene, the QA harness and tests.
    BoxContainer* _top_left_box = nullptr;
    Button* _pause_button = nullptr;
    Button* _menu_button = nullptr;
    PanelContainer* _timer_pill = nullptr;
    Label* _garage_hp_label = nullptr;
    StyleRect* _garage_hp_trough = nullptr;
    StyleRect* _garage_hp_fill = nullptr;
    Label* _timer_label = nullptr;
    BoxContainer* _resource_box = nullptr;
    Label* _gold_label = nullptr;
    Label* _gold_income_label = nullptr;
    Label* _wood_label = nullptr;
    Label* _wood_income_label = nullptr;
    Label* _food_label = nullptr;
    PanelContainer* _player_stats_panel = nullptr;
    Button* _player_stats_toggle = nullptr;
    Control* _player_stats_scroll = nullptr;
    BoxContainer* _rail_box = nullptr;
    Control* _alerts_panel = nullptr;
    BoxContainer* _alerts_box = nullptr;
    Button* _army_control_button = nullptr;
    PanelContainer* _minimap_frame = nullptr;
    MinimapPanel* _minimap = nullptr;
    PanelContainer* _selection_chip = nullptr;
    BoxContainer* _context_content = nullptr;
    TextureRect* _context_icon = nullptr;
    Label* _context_title_label = nullptr;
    Label* _context_hp_label = nullptr;
    StyleRect* _selected_hp_trough = nullptr;
    StyleRect* _selected_hp_fill = nullptr;
    std::vector<TextureRect*> _context_badge_icons;
    std::vector<Label*> _context_badge_labels;
    std::vector<Control*> _context_badges;
    Label* _hero_status_label = nullptr;
    StyleRect* _hero_status_fill = nullptr;
    BoxContainer* _base_actions = nullptr;
    BoxContainer* _army_actions = nullptr;
    Button* _buy_peon_button = nullptr;
    Button* _barricade_button = nullptr;
    Button* _tower_button = nullptr;
    Button* _shop_toggle_button = nullptr;
    Button* _gear_quick_button = nullptr;
    Button* _skills_quick_button = nullptr;
    Button* _base_quick_button = nullptr;
    Button* _hero_button = nullptr;
    PanelContainer* _command_frame = nullptr;
    Button* _base_context_button = nullptr;
    Button* _select_all_button = nullptr;
    Button* _super_button = nullptr;
    Button* _trade_action_button = nullptr;
    PanelContainer* _shop_frame = nullptr;
    ShopPanel* _shop = nullptr;
    StyleRect* _reason_toast = nullptr;
    StyleBoxPtr _refusal_toast_style;
    StyleBoxPtr _info_toast_style;
    Label* _reason_label = nullptr;
    StyleRect* _pause_pill = nullptr;
    StyleRect* _spectator_pill = nullptr;
    Label* _spectator_label = nullptr;
    StyleRect* _connection_pill = nullptr;
    Label* _connection_label = nullptr;
    Button* _reconnect_button = nullptr;
    Control* _result_panel = nullptr;
    PanelContainer* _result_card = nullptr;
    Label* _result_title = nullptr;
    Label* _result_sub = nullptr;
    Label* _result_reward = nullptr;
    GridContainer* _result_tab_grid = nullptr;
    ScrollContainer* _result_scroll = nullptr;
    Label* _result_body = nullptr;
    std::map<std::string, Button*, std::less<>> _result_tab_buttons;

    // ---- pure helpers (static, tested directly)
    static std::string reason_text(std::string_view reason);
    // Reasons that inform (a mode changed) rather than refuse an action.
    static bool reason_is_information(std::string_view reason);
    // The ticks between two income payments of the player record `me`, and
    // an income paid once a cycle as the rate it amounts to ("+0.6/s").
    static std::int64_t spawn_cycle_ticks(const Json& me);
    static std::string income_rate_text(std::int64_t per_cycle, std::int64_t cycle_ticks);
    static std::string clock_text(std::int64_t tick);
    static std::int64_t ticks_to_seconds_up(std::int64_t ticks);
    static std::int64_t round_percent(double ratio);
    // Ratio shown by a bar: shown / total with a zero or negative total read
    // as 1, clamped to 0..1 (never NaN).
    static double bar_ratio(double shown, double total);
    static glm::vec4 band_color(double ratio);
    static std::int64_t _live_owned_barricade_count(const Json& snapshot, std::int64_t human_player_id);
    static std::string _result_text_for_tab(const Json& rows, std::string_view tab_id, std::int64_t human_id);
    std::string _result_text_for_tab(std::string_view tab_id) const;
    Json _result_rows() const;
    static void _set_command_text(Button& tile, std::string_view title, std::string_view sub);
    void _set_button_pulse(Button* button, bool active) const;
    bool _viewport_needs_compact_layout() const;
    glm::vec4 _safe_area_insets() const;
    bool _control_blocks_screen_pos(const Control& control, const glm::vec2& point) const;
    Json _safe_chrome_gap_report();
    double _visible_chrome_coverage_ratio() const;
    void _set_result_tab(std::string_view tab_id);
    void _set_player_stats_expanded(bool expanded);
    bool player_stats_expanded() const { return _player_stats_expanded; }

private:
    // building
    void _build_top_left();
    void _build_top_center();
    void _build_top_right();
    void _build_player_stats();
    void _build_alert_feed();
    void _build_army_control_button();
    void _build_minimap();
    void _build_selection_chip();
    void _build_command_cluster();
    void _build_shop_sheet();
    void _build_reason_toast();
    void _build_pause_banner();
    void _build_connection_banner();
    void _build_spectator_banner();
    void _build_result_panel();
    std::unique_ptr<Button> _command_button(std::string title, std::string_view kind, glm::vec2 tile_size,
                                            int title_font = 15, std::string_view icon_id = {});
    std::unique_ptr<Button> _top_button(std::string text, std::string accessibility = {});
    struct ResourceChip {
        PanelContainer* root;
        Label* label;
        Label* income;
    };
    ResourceChip _make_top_resource_chip(std::string_view icon, const glm::vec4& color, std::string_view name);
    std::unique_ptr<StyleRect> _make_bar(glm::vec2 size, glm::vec2 fill_at, glm::vec2 fill_size, StyleRect** fill);
    std::unique_ptr<StyleRect> _make_banner(std::string_view name, float half_width, float top, float bottom,
                                            StyleBoxPtr style);
    void _register_touch_target(Control* control) { _touch_target_controls.push_back(control); }

    // layout
    void _fit_to_viewport();
    void _fit_result_card();
    void _on_viewport_size_changed();
    void _apply_responsive_layout();
    void _layout_shop_sheet();
    void _set_command_panel_shop_geometry();
    void _place_context_panel(const engine::OverlayRect& hud, float w);
    void _layout_player_stats();
    void _refresh_player_stats_toggle_text();
    engine::OverlayRect _fitted_rect() const;

    // top row
    void _on_army_control_pressed();
    void _refresh_army_control_button();
    void _on_pause_toggled(bool pressed);

    // snapshot update
    void _apply_snapshot(std::shared_ptr<const Json> snapshot, std::int64_t human_player_id);
    void _update_actions(const Json& me);
    void _update_clock_and_vitals(const Json& snapshot, const Json& me);
    void _refresh_context_mode();
    void _refresh_selected_summary();
    void _open_shop_group(std::string_view group);
    void _set_shop_open(bool open);

    // feedback
    void _flash_resource_text(const std::string& text, const glm::vec4& color);
    void _flash_kill_bounty(const Json& me);
    void _update_battle_alerts(const Json& previous, const Json& snapshot, std::int64_t human_player_id);
    void _push_battle_alert(const std::string& message, const glm::vec4& color);
    void _refresh_battle_alerts();
    void _update_spectator_banner(bool visible);
    void _refresh_status_banners();
    void _update_player_rail(const Json& players, const Json& bases, std::int64_t human_player_id);
    void _refresh_result_tabs();

    void _click() const;
    // The button plays the click and then emits the request.
    void _click_then(Button* button, Signal<>& request);
    bool _reduced_motion() const;
    void _set_bar_fill(StyleRect* fill, float full_length, double ratio) const;

    AppServices* _app;
    SoundEffects* _sfx;
    const Clock& _clock;
    std::unique_ptr<HudViewport> _own_viewport;
    HudViewport* _viewport;
    std::unique_ptr<TextMetrics> _own_metrics;
    const TextMetrics* _metrics;
    UiTimers _timers;
    Signal<>::ConnectionId _viewport_connection = 0;
    bool _resize_bound = false;

    bool _built = false;
    glm::dvec2 _map_size_mu;
    bool _compact_phone_layout = false;
    std::int64_t _layout_revision = 0;
    std::vector<Control*> _touch_target_controls;
    bool _player_stats_expanded = false;
    std::int64_t _player_count = 0;

    std::shared_ptr<const Json> _last_snapshot;
    std::int64_t _last_human_player_id = 0;
    bool _has_snapshot = false;
    std::string _army_control_mode{"full_auto"};
    int _player_base_hp_percent = 100;
    std::vector<std::uint32_t> _selected_unit_ids;
    std::string _context_mode{"army"};
    bool _context_pinned_base = false;
    UiTimers::Id _shop_tween = 0;

    std::int64_t _reason_seq = 0;
    UiTimers::Id _reason_fade = 0;
    std::vector<AlertEntry> _alert_entries;
    std::int64_t _alert_seq = 0;
    std::int64_t _previous_own_barricade_count = -1;
    int _garage_alert_stage = 0;
    bool _paused_state = false;
    bool _ghost_spectator_state = false;
    std::int64_t _last_kills_seen = -1;
    std::int64_t _pending_bounty_gold = 0;
    std::int64_t _pending_bounty_lumber = 0;
    std::int64_t _last_bounty_flash_msec = 0;
    std::vector<RailRow> _rail_rows;
    std::vector<Control*> _flying_texts;

    bool _result_shown = false;
    std::string _result_active_tab{"overview"};
};

}  // namespace qv
