#pragma once
// The menu scene's controller: a full-window control that builds every menu
// screen once when it enters the tree, keeps them all as its children and
// shows exactly one at a time. It reaches services only through `MenuHub`
// and draws with `UiKit`; it stores nothing itself.
//
// Code is split by screen: main_menu.cpp (start-up, backdrop, screen switch,
// frames, signals), main_menu_home.cpp (the two homes), main_menu_motion.cpp
// (home button motion), main_menu_art.cpp (art atlas elements),
// main_menu_setup.cpp (match setup, faction carousel, row widgets),
// main_menu_roster.cpp (roster), main_menu_offline.cpp (start, resume,
// accessibility re-apply), main_menu_screens.cpp (the screens whose content
// comes later: online arena, settings, Velkane HQ, account, developer tools).
//
// Frame contract with the scene that holds it: `enter_tree` once, then per
// frame `process(delta)`, a layout pass, drawing, and `end_frame()`, which
// runs the calls deferred to the end of the frame; `exit_tree` when the scene
// is left.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "core/clock.hpp"
#include "core/json_text.hpp"
#include "ui/kit/sound_effects.hpp"
#include "sim/match_config.hpp"
#include "ui/kit/button.hpp"
#include "ui/kit/control.hpp"
#include "ui/kit/label.hpp"
#include "ui/frontend/menu_hub.hpp"
#include "ui/kit/style_box.hpp"
#include "ui/kit/ui_texture.hpp"
#include "ui/kit/ui_timers.hpp"

namespace qv {

class BoxContainer;
class LineEdit;
struct MenuStepper;
class EffectRect;
class ScrollContainer;
class SparkEmitter;
class TextureRect;

class MainMenu : public Control {
public:
    // The name of the platform this build runs on.
    static std::string host_platform_name();

    struct Services {
        MenuHub* hub = nullptr;          // required
        SoundEffects* sfx = nullptr;     // null: silent
        const Clock* clock = nullptr;    // null: the system clock
        // The window's size in pixels, used while the menu has no size yet.
        std::function<glm::vec2()> window_size;
        // Switches the scene at the end of the frame.
        std::function<void(std::string_view)> change_scene;
        // The engine's name and version, for the developer runtime label.
        std::string engine_version = "Quorv engine 1.0";
        // Seeds the match seed draw and the random faction; 0 draws one.
        std::uint64_t random_seed = 0;
        // The operating system's name ("Windows", "Linux", "macOS", "Android",
        // "iOS", "Web"); it decides whether the browser sign-in is offered.
        std::string platform_name = host_platform_name();
        // The package root the developer tools' inventory audit reads;
        // empty: the packaged files.
        std::string developer_package_root;
    };


    static constexpr std::string_view SCENE_NAME = "main_menu";
    static constexpr std::string_view MATCH_SCENE = "offline_match_3d";
    static constexpr std::string_view CASUAL_MODE_ID = "casual_ffa_v1";
    static constexpr float SETTINGS_TWO_TAB_COLUMNS_BELOW_PX = 660.0f;
    static constexpr float SETTINGS_COMPACT_BANNER_MAX_PX = 760.0f;
    static constexpr float ONLINE_COMPACT_MAX_PX = 720.0f;
    // Error codes from the online authority are shown after this cleaning.
    static constexpr std::size_t PEER_CODE_MAX_CHARS = 64;

    static constexpr std::int64_t MIN_LOBBY_PLAYERS = 2;
    static constexpr std::int64_t MAX_LOBBY_PLAYERS = 12;
    static constexpr float SCREEN_MARGIN_PX = 12.0f;
    static constexpr float PANEL_MARGIN_PX = 14.0f;
    static constexpr float COMPACT_HOME_BELOW_PX = 1000.0f;
    static constexpr float ROSTER_COMPACT_MAX_PX = 760.0f;
    static constexpr glm::vec2 HOME_DESIGN_SIZE{1280.0f, 720.0f};

    // Backdrop.
    static constexpr double BACKDROP_MOTION_STRENGTH = 0.0016;
    static constexpr double BACKDROP_EXPOSURE = 0.9;
    static constexpr double BACKDROP_SATURATION = 0.88;
    static constexpr int EMBER_AMOUNT = 34;
    static constexpr double EMBER_LIFETIME_S = 7.0;
    static constexpr double EMBER_PREPROCESS_S = 6.0;

    // Home button motion roles and their stored keys.
    static constexpr std::string_view HOME_MOTION_ROLE_PLAY = "play";
    static constexpr std::string_view HOME_MOTION_ROLE_PRACTICE = "practice";
    static constexpr std::string_view HOME_MOTION_ROLE_DAILY = "daily";
    static constexpr std::string_view HOME_MOTION_ROLE_NAV = "nav";
    static constexpr std::string_view HOME_MOTION_SURFACE_META = "home_motion_surface";
    static constexpr std::string_view HOME_MOTION_SHEEN_META = "home_motion_sheen";
    static constexpr std::string_view HOME_MOTION_ICON_META = "home_motion_icon";
    static constexpr std::string_view HOME_MOTION_TWEEN_META = "home_motion_tween";
    static constexpr std::string_view HOME_MOTION_SHEEN_TWEEN_META = "home_motion_sheen_tween";

    struct MotionPreset {
        double hover_scale;
        double press_scale;
        double hover_glow;
        double focus_glow;
        double press_glow;
        double duration_s;
    };
    static MotionPreset _home_motion_preset(std::string_view role);

    explicit MainMenu(Services services);
    ~MainMenu() override;
    std::string_view kind() const override { return "MainMenu"; }

    // ---- scene life
    void enter_tree();
    // Disconnects every hub signal, stops the animations and drops the
    // deferred calls: nothing of a left menu runs again.
    void exit_tree();
    bool in_tree() const { return _in_tree; }
    void process(double delta_s);
    void end_frame();
    void call_deferred(std::function<void()> call);
    // A key the focused text field did not take: Escape (and the system's
    // back button) goes back. Answers whether the menu used it.
    bool key_input(const engine::InputEvent& event);
    // Closes the topmost pop-up if one is open, else presses the shown
    // screen's BACK; answers false when there is neither.
    bool go_back();
    UiTimers& timers() { return _timers; }
    MenuHub& hub() { return *_services.hub; }

    // ---- screen handles (replaced when a screen is rebuilt)
    Control* _main_screen = nullptr;
    Control* _setup_screen = nullptr;
    Control* _online_screen = nullptr;
    Control* _race_screen = nullptr;
    Control* _settings_screen = nullptr;
    Control* _velkane_screen = nullptr;
    Control* _roster_screen = nullptr;
    Control* _account_screen = nullptr;
    Control* _developer_screen = nullptr;
    std::vector<Control*> screens() const;

    // ---- control references kept by the builders
    Button* _resume_button = nullptr;
    Button* _race_button = nullptr;
    Label* _progress_level_label = nullptr;
    Label* _progress_xp_label = nullptr;
    Control* _progress_xp_bar = nullptr;
    Label* _progress_diamond_label = nullptr;
    Label* _progress_orders_label = nullptr;
    Control* _home_rally_banner = nullptr;
    Label* _velkane_summary_label = nullptr;
    Label* _competitive_identity_label = nullptr;
    Label* _competitive_pending_label = nullptr;
    Label* _competitive_ad_label = nullptr;
    Label* _competitive_season_label = nullptr;
    Control* _velkane_page_host = nullptr;
    std::map<std::string, Button*> _velkane_tab_buttons;
    std::map<std::int64_t, Button*> _velkane_reward_controls;
    Label* _account_data_status_label = nullptr;
    Button* _account_delete_button = nullptr;
    Button* _account_link_button = nullptr;
    Json _pending_account_deletion = Json::object();
    EffectRect* _menu_backdrop = nullptr;
    SparkEmitter* _embers = nullptr;

    // ---- HQ navigation state, kept across rebuilds of the HQ
    std::string _velkane_tab_id = "today";
    std::string _velkane_compete_subpage = "trial";
    std::string _velkane_rivals_subpage = "rivals";
    std::string _velkane_clan_subpage = "overview";
    std::string _velkane_season_subpage = "objectives";
    int _velkane_rival_page = 0;
    int _velkane_season_objective_page = 0;
    int _velkane_season_reward_page = 0;
    int _velkane_season_history_page = 0;
    int _velkane_clan_member_page = 0;
    int _velkane_clan_war_page = 0;
    std::string _clan_war_format_id = "2v2";
    std::vector<std::string> _clan_war_selected_member_refs;
    std::string _leaderboard_view_id = "global";
    bool _online_identity_refresh_pending = false;

    // ---- match-setup selection
    std::string _map_id;
    std::int64_t _player_count = 12;
    std::string _ruleset_id;
    std::string _human_race_id = "human";
    std::string _human_hero_id;
    std::int64_t _difficulty = MatchConfig::DIFFICULTY_NORMAL;

    // ---- shell
    void _show_screen(Control* screen);
    BoxContainer* _screen_box(float panel_width = 0.0f);
    BoxContainer* _one_screen_box(float panel_width, float panel_height = 0.0f);
    static Control* _screen_root(Control* box);
    Control* _build_main_screen();
    void _on_menu_resized();
    static void _allow_touch_scroll(Control* scroll);
    static void _pass_touch_to_parent(Control* node);
    void _pop_in(Control* screen);
    // Ends a running pop-in at its end state; a rebuild calls it before it
    // frees a screen.
    void _cancel_pop_in();
    void _build_background();
    void _build_embers();
    void _fit_embers();
    // The frames' fit rules, as pure functions of the asked and available sizes.
    static float _scroll_panel_width(float panel_width, float available_width);
    static glm::vec2 _one_screen_panel_size(float panel_width, float panel_height, glm::vec2 available);
    // The home canvas scale and the bars it leaves (x left/right, y top/bottom).
    static float _home_canvas_scale(glm::vec2 available);
    glm::vec2 _available_size(const Control* root) const;

    // ---- the hub's signals (their reactions come with the screens they rebuild)
    void _connect_hub_signals();
    void _disconnect_hub_signals();
    std::size_t hub_connection_count() const;
    void _on_remote_ranked_state_changed(const Json& state);
    void _on_remote_social_state_changed(const Json& state);
    void _on_remote_leaderboard_state_changed(const Json& state);
    void _on_remote_profile_state_changed(const Json& state);
    void _on_remote_identity_state_changed(const Json& state);
    void _on_remote_clan_state_changed(const Json& state);
    void _on_remote_clan_war_state_changed(const Json& state);
    void _on_remote_rival_match_ready();
    void _on_remote_rival_replay_ready();
    void _on_remote_rival_replay_failed(const std::string& error);
    // Reactions run per signal name, for the later screens' hooks.
    std::map<std::string, int> signal_reactions;

    // ---- progression refresh (its texts come with the Velkane pages)
    void _refresh_progression_ui();
    int progression_refresh_count = 0;

    // ---- home
    Control* _build_landscape_main_screen();
    Control* _build_compact_main_screen();
    void _on_home_attention_action(std::string_view action_id, std::string_view attention_id = {});
    // Where the attention item leads, and the line that says so on its card.
    struct HomeAttentionRoute {
        std::string screen;  // "resume", "velkane", "account", "setup" or "online"
        std::string velkane_tab;
        std::string compete_subpage;
        std::string caption;
    };
    HomeAttentionRoute _home_attention_route(std::string_view action_id, std::string_view attention_id) const;
    Button* _menu_tile(const std::string& text, std::string_view glyph, glm::vec2 min_size,
                       std::function<void()> action);
    Button* _home_nav_tile(const std::string& text, glm::vec2 min_size, std::function<void()> action);
    static void _apply_transparent_button_chrome(Button& button);
    Button* _play_mode_card(const std::string& title, const std::string& subtitle, const std::string& status,
                            std::string_view glyph, std::string_view tone, std::function<void()> action);
    void _pulse_play_button(Button* button);
    void _animate_rally_banner();
    bool _online_ready() const;
    std::string _runtime_text() const;
    // Builders of tiles hold the new tile here until `_adopt_tile` puts it
    // under its parent with its node name.
    std::unique_ptr<Button> _pending_tile;
    Button* _adopt_tile(Control& parent, std::string name);
    // A press plays the click sound, then runs the action.
    void _click_then(Button& button, std::function<void()> action);
    bool _home_is_compact = false;
    bool home_is_compact() const { return _home_is_compact; }
    // The banner's sway, running while the compact home sways.
    bool rally_banner_swaying() const { return _rally_sway_timer != 0; }

    // ---- home button motion
    void _wire_home_button_motion(Button* button, std::string_view role);
    void _set_home_button_motion_state(Button* button, std::string_view flag, bool on);
    void _animate_home_button_motion(Button* button, bool immediate = false);
    void _play_home_button_sheen(Button* button);
    void _kill_home_button_sheen(Button* button);
    void _kill_home_motion_tween(Button* button);
    void _resize_home_motion_targets(Button* button, Control* surface, Control* icon);
    void _refresh_home_motion_states();

    // ---- art atlases
    static UiTexture _roster_art_texture(std::string_view slot);
    std::unique_ptr<TextureRect> _roster_art(std::string_view slot, glm::vec2 min_size = {152.0f, 184.0f},
                                             std::string node_name = {});
    static UiTexture _system_art_texture(std::string_view slot);
    std::unique_ptr<TextureRect> _system_art(std::string_view slot, glm::vec2 min_size = {96.0f, 96.0f},
                                             std::string node_name = {});
    void _decorate_icon_tab(Button& button, const std::string& label, std::unique_ptr<Control> art);
    void _add_system_section_banner(Control& section, std::string_view slot, const std::string& headline,
                                    const std::string& detail, bool compact = false);

    // ---- match setup and pickers
    Control* _build_setup_screen();
    Control* _build_setup_screen_compact();
    Control* _build_race_screen();
    std::unique_ptr<BoxContainer> _stepper_row(const std::string& label_text, std::vector<std::string> ids,
                                               std::function<std::string(const std::string&)> label_provider,
                                               const std::string& default_id,
                                               std::function<void(const std::string&)> on_pick);
    // `on_pick` answers false to refuse a pick; nullopt counts as yes.
    std::unique_ptr<BoxContainer> _choice_row(const std::string& label_text, std::vector<std::string> options,
                                              int default_index,
                                              std::function<std::optional<bool>(int)> on_pick);
    void _decorate_labeled_row(BoxContainer& row, std::string_view art_slot, const std::string& art_name);
    static std::unique_ptr<Control> _gap(float px);
    static std::string _map_label(const std::string& id);
    static std::vector<std::string> _player_count_ids();
    static std::string _player_count_label(const std::string& id);
    static std::string _ruleset_label(const std::string& id);
    static std::string _race_label(const std::string& id);
    static std::string _hero_label(const std::string& id);
    static std::string _race_branch_summary(std::string_view race_id);
    static std::string _race_tag_summary(std::string_view race_id);
    static glm::vec4 _race_palette_color(std::string_view race_id, std::string_view key, const glm::vec4& fallback);
    static std::string _hero_detailed_summary(const std::string& id);
    static bool _is_launch_race(const std::string& race_id);
    void _set_human_race_id(const std::string& race_id);
    void _set_human_hero_id(const std::string& hero_id);
    void _refresh_race_button();
    std::unique_ptr<BoxContainer> _race_picker_row();
    std::unique_ptr<BoxContainer> _hero_picker_row();

    // The screens' refresh actions, found by the screen switch through the
    // keys "roster_refresh", "hero_picker_refresh" and "race_carousel_refresh".
    std::function<void()> _roster_refresh;
    std::function<void()> _hero_picker_refresh;
    std::function<void()> _race_carousel_refresh;
    // The state of the stepper row built last.
    std::shared_ptr<MenuStepper> _last_stepper;

    // ---- roster
    Control* _build_roster_screen();
    bool _roster_is_compact = false;

    // ---- offline start and resume
    void _on_start_match();
    MatchConfig _create_selected_match_config(std::int64_t seed) const;
    static Json _offline_match_record(const MatchConfig& config, const std::string& race_id,
                                      const std::string& hero_id);
    void _on_resume();
    void _apply_accessibility_preferences();
    std::int64_t _draw_match_seed();

    // ---- replaced screens: hidden and detached at once, freed at the end of the frame
    void _release_screen(Control* root);
    // Releases `old`, builds its successor, and gives it the old one's visibility.
    Control* _replace_screen(Control* old, const std::function<Control*()>& build);
    std::size_t released_screen_count() const { return _released_screens.size(); }
    // Set, still in the menu, and the one being shown.
    bool _screen_visible(const Control* screen) const;

    // ---- settings
    Control* _build_settings_screen();
    void _rebuild_ui_mode_surfaces();
    int ui_mode_rebuild_count = 0;

    // ---- online arena and casual queue
    Control* _build_online_screen();
    void _refresh_online_screen_state();
    void _rebuild_online_screen();
    static std::string _online_service_detail_text(bool services_ready, bool online_ready);
    Json _casual_online_action_view(bool online_ready) const;
    static std::string _casual_action_button_text(const Json& view, bool compact);
    void _on_casual_action_pressed(Button* button);
    void _on_casual_action(const std::string& action_id);
    Json _request_casual_action(const std::string& action_id);
    std::string _remote_ranked_match_id() const;
    // The "mode_id" of the state, its ticket, match or session, first found.
    static std::string _remote_queue_mode_id(const Json& state);
    bool _online_is_compact() const;
    int online_rebuild_count = 0;
    int online_refresh_count = 0;

    // ---- reactions to the hub's signals
    void _refresh_online_after_identity();
    // Replaces the Velkane HQ; its builder comes with the HQ pages.
    void _rebuild_progression_screen();
    int progression_rebuild_count = 0;

    // ---- commander account
    Control* _build_account_screen();
    void _rebuild_account_screen();
    static std::string _account_identity_status_text(std::string_view state);
    void _refresh_account_link_button();
    bool _account_is_linked() const;
    void _on_save_display_name(LineEdit* editor);
    void _on_begin_oidc_login();
    void _on_export_account_data();
    void _on_delete_local_account();
    int account_rebuild_count = 0;
    // An error code from the online authority, cleaned: only [a-z0-9_]
    // (letters lower-cased first), at most 64 characters, "unknown_error"
    // when nothing is left or the value is not text.
    static std::string _peer_error_code(const Json& code);
    // The cleaned code upper-cased, underscores shown as spaces.
    static std::string _shown_error_code(const Json& code);

    // ---- Velkane HQ: frame, shared pieces, TODAY (main_menu_hq.cpp)
    Control* _build_velkane_screen();
    Control* _build_velkane_screen_compact();
    void _on_velkane_tab_selected(const std::string& tab_id);
    // "<what> AFTER <n> MORE BATTLE(S)" for a feature revealed after `needed` completed battles.
    static std::string _battles_to_unlock_text(std::string_view what, std::int64_t matches, std::int64_t needed);
    struct SubTab {
        std::string id;
        std::string label;
        std::string name;
    };
    void _velkane_subtabs(Control& parent, const std::vector<SubTab>& entries, const std::string& selected_id,
                          const std::function<void(const std::string&)>& callback, const std::string& name_prefix);
    std::unique_ptr<Control> _build_velkane_page(const std::string& page_id);
    std::unique_ptr<Control> _build_velkane_today_page();
    std::unique_ptr<Control> _build_velkane_daily_supply();
    std::unique_ptr<Control> _build_velkane_daily_missions();
    std::unique_ptr<Control> _build_competitive_state_strip();
    static std::unique_ptr<Label> _competitive_state_label(const std::string& node_name);
    static engine::OverlayRect _velkane_art_region(std::string_view slot);
    static UiTexture _velkane_art_texture(std::string_view slot);
    static std::unique_ptr<TextureRect> _velkane_art_icon(std::string_view slot, glm::vec2 icon_size = {34.0f, 34.0f},
                                                          std::string icon_name = {});
    static Button* _velkane_art_button(Button* button, std::string_view slot, float icon_width = 28.0f);
    static std::string _velkane_supply_art_slot(std::string_view choice_id);
    static std::string _velkane_mission_art_slot(int slot_index);
    static std::string _velkane_reward_art_slot(const Json& entry);
    static std::string _velkane_road_art_slot(const Json& entry);
    static StyleBoxPtr _velkane_command_card_style(float alpha = 0.96f);
    // The menu's visible size, as the header view is asked for it.
    glm::vec2 _visible_menu_size() const;
    // Resets any HQ id outside its set to its default.
    void _check_velkane_ids();
    // A tab or sub-tab press: an id outside `allowed` is ignored; otherwise it
    // is stored, the select sound plays and the HQ is rebuilt at the end of
    // the frame.
    void _select_velkane_id(std::string& field, const std::string& id, std::initializer_list<std::string_view> allowed);

    // ---- SEASON and ROAD (main_menu_hq_season.cpp)
    std::unique_ptr<Control> _build_velkane_season_page();
    void _on_velkane_season_subpage_selected(const std::string& subpage);
    std::unique_ptr<Control> _build_velkane_season_objectives();
    void _on_velkane_season_objective_page(int delta);
    std::unique_ptr<Control> _build_velkane_season_rewards();
    void _on_velkane_season_reward_page(int delta);
    std::unique_ptr<Control> _build_velkane_season_history();
    void _on_velkane_season_history_page(int delta);
    std::unique_ptr<Control> _build_velkane_road_page();
    // Moves a stored page by delta, never below 0, and rebuilds the HQ at the
    // end of the frame.
    void _step_velkane_page(int& page, int delta);

    // ---- progression claims (main_menu_hq_claims.cpp)
    void _on_claim_daily_supply(const std::string& choice_id);
    void _on_claim_daily_mission(const std::string& mission_id);
    void _on_claim_weekly_mission(const std::string& mission_id);
    void _on_reroll_daily_mission(int slot_index, bool use_coins = false);
    void _on_claim_season_reward(int level, const Json& reward);
    void _show_season_choice_popup(int level, const Json& choices);
    void _on_equip_season_badge(const std::string& badge_id);
    void _on_claim_velkane_reward(int level);
    // The outcome sound of a claim: confirm on success, else the click.
    void _claim_sound(bool success);
    Control* _season_choice_popup = nullptr;

    // ---- COMPETE: trial and ranked duel (main_menu_hq_compete.cpp)
    std::unique_ptr<Control> _build_velkane_compete_page();
    void _on_velkane_compete_subpage_selected(const std::string& subpage);
    std::unique_ptr<Control> _build_velkane_trial_page();
    std::unique_ptr<Control> _build_commander_trial_section();
    void _on_start_commander_trial(const Json& packet);
    void _on_reconcile_commander_trials();
    std::unique_ptr<Control> _build_velkane_ranked_page();
    // The ranked card's action: the hub's view, except while a casual queue
    // or match holds the shared queue state.
    Json _ranked_action_view(const Json& header) const;
    void _on_ranked_action(const std::string& action_id);

    // ---- leaderboards and rivals (main_menu_hq_rivals.cpp)
    std::unique_ptr<Control> _build_velkane_leaderboard_page(const Json& competitive);
    void _on_leaderboard_view_selected(const std::string& view_id);
    std::unique_ptr<Control> _build_leaderboard_fetch_state(const Json& state);
    void _on_retry_leaderboards();
    std::unique_ptr<Control> _build_velkane_rivals_page();
    void _on_velkane_rivals_subpage_selected(const std::string& subpage);
    std::unique_ptr<Control> _build_velkane_rival_list(const Json& social);
    std::unique_ptr<Control> _build_velkane_rival_challenges(const Json& social);
    std::unique_ptr<Control> _build_velkane_rival_replays(const Json& social);
    void _on_velkane_rival_page(int delta);
    std::unique_ptr<Control> _build_rival_row(const Json& rival, int index);
    void _on_rival_state(const std::string& rival_ref, const std::string& field, bool enabled);
    void _on_rival_reaction(const std::string& rival_ref, const std::string& reaction_id);
    void _on_create_rival_challenge(const std::string& rival_ref);
    void _on_play_rival_challenge(const std::string& challenge_id);
    void _on_share_rival_replay(const std::string& challenge_id);
    void _on_watch_rival_replay(const std::string& challenge_id);
    // A rematch or challenge start: confirm and the match scene when ready,
    // else reject and a rebuild.
    void _after_rival_start(const Json& result);

    // ---- CLAN and clan wars (main_menu_hq_clan.cpp)
    std::unique_ptr<Control> _build_velkane_clan_page();
    void _on_velkane_clan_subpage_selected(const std::string& subpage);
    std::unique_ptr<Control> _build_velkane_clan_overview(const Json& clan);
    std::unique_ptr<Control> _build_velkane_clan_members(const Json& clan);
    void _on_velkane_clan_member_page(int delta);
    static bool _can_manage_clan_member(const std::string& actor_role, const std::string& target_role, bool target_is_self);
    void _open_clan_member_management(const Json& member, const std::string& actor_role);
    void _open_clan_member_confirmation(Control* management, const std::string& member_ref, const std::string& action,
                                        const std::string& new_role, const std::string& display_name);
    void _on_clan_member_action(const std::string& member_ref, const std::string& action,
                                const std::string& new_role = {});
    void _on_clan_create(LineEdit* name_input, LineEdit* tag_input);
    void _on_clan_join(LineEdit* invite_input);
    void _on_clan_invite();
    void _on_clan_leave();
    void _handle_clan_request(const Json& result);
    std::unique_ptr<Control> _build_velkane_clan_war(const Json& clan);
    void _on_velkane_clan_war_page(int delta);
    std::unique_ptr<Control> _build_velkane_clan_war_status(const Json& war, bool leader);
    int _clan_war_team_size() const;
    void _on_clan_war_format_selected(const std::string& format_id);
    void _on_clan_war_member_toggled(const std::string& member_ref);
    void _on_clan_war_create();
    void _on_clan_war_accept(LineEdit* ref_input);
    void _open_clan_war_cancel_confirmation(const std::string& war_ref);
    void _on_clan_war_ready(const std::string& war_ref, bool ready);
    void _on_clan_war_admit(const std::string& war_ref);
    void _on_clan_war_join(const std::string& war_ref);
    void _handle_clan_war_request(const Json& result);
    // A centred pop-up panel over the menu, kept across HQ rebuilds; closed
    // (and freed at the end of the frame) by `_close_menu_popup`.
    BoxContainer* _open_menu_popup(const std::string& name, const std::string& title, const std::string& note);
    void _close_menu_popup(Control* popup);
    // Said once when another copy of the game holds this profile.
    void _show_another_instance_notice();


    // ---- developer tools (main_menu_developer.cpp)
    static constexpr std::string_view GALLERY_SCENE = "production_model_gallery";
    static constexpr std::string_view MAP_CREATOR_SCENE = "map_creator";
    Control* _build_developer_tools_screen();
    // Runs the audit and shows it on the inventory card.
    void _refresh_developer_inventory();
    // The detail lines of one audit report.
    static std::string _developer_inventory_text(const Json& report);
    Control* _developer_inventory_card = nullptr;
    Label* _developer_inventory_status = nullptr;
    Label* _developer_inventory_details = nullptr;

    // Sounds.
    void _click();
    void _confirm();
    void _reject();
    void _change_scene(std::string_view name);

protected:
    void _layout_children(const TextMetrics& metrics) override;

private:
    void _sway_step(bool positive);

    Services _services;
    UiTimers _timers;
    std::mt19937_64 _random;
    bool _in_tree = false;
    bool _started = false;
    std::vector<std::function<void()>> _deferred;
    std::vector<std::pair<int, std::uint64_t>> _hub_connections;  // (signal index, connection id)
    glm::vec2 _last_size{-1.0f};
    double _clock_s = 0.0;
    UiTimers::Id _rally_sway_timer = 0;
    Control* _pop_in_target = nullptr;
    UiTimers::Id _pop_in_tweens[2] = {0, 0};
    // Per wired control: its running motion tween and sweep.
    std::map<const Button*, UiTimers::Id> _motion_tweens;
    std::map<const Button*, UiTimers::Id> _sheen_tweens;
    std::vector<Button*> _wired_buttons;
    std::vector<std::unique_ptr<Control>> _released_screens;
    // Drops the home motion state of controls below a released screen.
    void _forget_motion_below(const Control* root);
};

}  // namespace qv
