#pragma once
// The one application object: created before the first screen, it lives for
// the whole run and outlasts every scene. It starts the device services in a
// fixed order, keeps the settings, the connection state with the online
// authority and the slots that hand the next match to the match scene. The
// screens reach the services only through its operations and public fields;
// remote changes reach them through its ten signals, each carrying a copy.
//
// Headless: sound, rendering quality and the view size come in through small
// interfaces that the client fills from the engine. Everything runs on the
// main thread; `process_frame` runs the per-frame updates, the one-shot
// timers and the calls deferred to the end of the frame.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.hpp"
#include "core/json_text.hpp"
#include "core/signal.hpp"
#include "meta/competitive/commander_trials.hpp"
#include "meta/competitive/competitive_backend_mock.hpp"
#include "ui/app/profile_instance_lock.hpp"
#include "meta/competitive/season_manifest_store.hpp"
#include "meta/profile/account_data_service.hpp"
#include "meta/profile/analytics_sink.hpp"
#include "meta/profile/operational_telemetry.hpp"
#include "meta/profile/player_progression.hpp"
#include "meta/profile/rewarded_ad_service.hpp"
#include "net/hosts/match_host.hpp"
#include "net/online/runtime_platform.hpp"
#include "presentation/app_hub.hpp"
#include "sim/match_config.hpp"
#include "ui/app/clan_war_match_link.hpp"
#include "ui/app/frame_scheduler.hpp"
#include "ui/app/master_audio_bus.hpp"
#include "ui/app/render_quality_target.hpp"
#include "ui/app/view_size_source.hpp"
#include "ui/kit/ui_timers.hpp"

namespace qv {

class CompetitiveApiClient;
class DesktopOidcLogin;
class LocalMatchHost;
class MetricRecorder;
class NetContext;
class ProductionHttpTransport;
class RankedMatchTransport;
class RemoteMatchHost;
class ServerTrustStore;

class AppState : public AppHub {
public:
    // ---- files in the per-user data folder ----
    static constexpr std::string_view SAVE_PATH = "offline_save.json";
    static constexpr std::string_view PROFILE_PATH = "player_profile.json";
    static constexpr std::string_view TRIAL_LEDGER_PATH = "commander_trials.json";
    static constexpr std::string_view COMPETITIVE_BACKEND_PATH = "competitive_backend_mock.json";
    static constexpr std::string_view REWARDED_AD_STATE_PATH = "rewarded_ad_state.json";
    static constexpr std::string_view ANALYTICS_PATH = "analytics_events.json";
    static constexpr std::string_view SEASON_MANIFEST_PATH = "season_manifest.json";
    static constexpr std::string_view SETTINGS_PATH = "settings.cfg";
    static constexpr std::string_view ACCOUNT_DELETION_MARKER_PATH = "account_deletion_pending.json";
    static constexpr std::string_view ACCOUNT_EXPORT_PREFIX = "quorv_velkane_account_";

    static constexpr std::string_view ANDROID_E2E_FEATURE = "quorv_android_e2e";

    // ---- settings defaults ----
    static constexpr int DEFAULT_VOLUME = 80;
    static constexpr std::string_view DEFAULT_ARMY_CONTROL_MODE = "semi_auto";
    static constexpr std::string_view DEFAULT_PREFERRED_FACTION_ID = "human";
    static constexpr std::string_view UI_MODE_PRODUCTION = "production";
    static constexpr std::string_view UI_MODE_DEVELOPER = "developer";
    static constexpr std::string_view DEFAULT_UI_MODE = "production";
    static constexpr std::string_view DEFAULT_GRAPHICS_QUALITY = "max";
    static constexpr std::string_view SOFTWARE_RENDERER_GRAPHICS_QUALITY = "low";

    struct GraphicsPreset {
        std::string_view id;
        std::string_view label;
        int msaa_2d;
        int msaa_3d;
        int anisotropic_filtering;  // samples
        int directional_shadow_size;
        std::string_view description;
    };
    static constexpr std::array<std::string_view, 4> GRAPHICS_QUALITY_PRESETS = {"low", "medium", "high", "max"};
    static constexpr std::array<GraphicsPreset, 4> GRAPHICS_QUALITY_PRESET_TABLE = {{
        {"low", "LOW", 0, 0, 0, 512, "Lower samples and shadow detail for older or battery-sensitive devices."},
        {"medium", "MEDIUM", 1, 1, 2, 1024, "Balanced samples and shadow detail for everyday play."},
        {"high", "HIGH", 2, 2, 4, 2048, "Sharper edges and textures with richer shadow detail."},
        {"max", "MAX", 3, 3, 8, 4096, "Highest supported preset for this renderer and device."},
    }};

    // ---- limits of the online parts ----
    static constexpr int MAX_REMOTE_RECEIPT_POLLS = 30;
    // A progression batch the authority took nothing of is sent again after
    // this pause (the one of a repeated receipt poll) unless a reward comes first.
    static constexpr std::int64_t PROGRESSION_RETRY_PAUSE_MS = 1000;
    static constexpr int MAX_REMOTE_MATCH_RESULT_POLLS = 12;
    static constexpr int MAX_REMOTE_RECONNECT_TOMBSTONES = 64;
    static constexpr double CASUAL_QUEUE_POLL_SECONDS = 1.0;

    static constexpr std::string_view ANDROID_E2E_NETWORK_OWNER = "android_live_e2e_runner";
    static constexpr std::string_view MARKER_STATE = "finish_local_erasure_before_loading_profile";

    // What the platform hands in. Every member may stay empty: a null
    // interface is simply not driven, an empty folder means `UserDataDir`.
    struct Options {
        std::string user_data_dir;
        const Clock* clock = nullptr;
        MasterAudioBus* audio_bus = nullptr;
        RenderQualityTarget* render_target = nullptr;
        const ViewSizeSource* view_size = nullptr;
        // The feature tags the platform reports for this run.
        std::function<std::vector<std::string>()> feature_probe;
        // Called right after the deletion marker is in place (tests stop a
        // deletion there to check that the next start finishes it).
        std::function<void()> after_deletion_marker_written;
        // What the online boundary reads of the running program (environment,
        // settings, packaged data); `RuntimePlatform::current()` when empty.
        std::function<RuntimePlatform()> runtime_platform;
        // The I/O context the online requests run on; the object keeps its own
        // (polled in `process_frame`) when none is given.
        NetContext* net_context = nullptr;
        // Whether the graphics driver draws in software (no graphics card):
        // then a first start, with no quality chosen yet, takes "low".
        bool software_renderer = false;
    };

    AppState();
    explicit AppState(Options options);
    ~AppState() override;
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;

    // Runs once, when the object enters the running program.
    void start();
    bool started() const { return _started; }
    // Once a frame on the main thread.
    void process_frame(double delta_seconds);
    FrameScheduler& frame_scheduler() { return _frame; }
    UiTimers& timers() { return _timers; }
    const Clock& clock() const { return *_clock; }
    const std::string& user_data_dir() const { return _user_data_dir; }
    // True when another running copy of the game held this profile's
    // instance lock at start: both would write the same documents.
    bool another_instance_running() const { return _another_instance_running; }
    // A file name inside the per-user folder.
    std::string user_file(std::string_view name) const;

    // ---- signals (each carries a deep copy) ----
    Signal<Json> remote_ranked_state_changed;
    Signal<Json> remote_social_state_changed;
    Signal<Json> remote_leaderboard_state_changed;
    Signal<Json> remote_profile_state_changed;
    Signal<> remote_rival_match_ready;
    Signal<> remote_rival_replay_ready;
    Signal<std::string> remote_rival_replay_failed;
    Signal<Json> remote_identity_state_changed;
    Signal<Json> remote_clan_state_changed;
    Signal<Json> remote_clan_war_state_changed;

    // ---- match hand-off slots ----
    std::shared_ptr<MatchHost> pending_host;
    std::optional<MatchConfig> pending_config;
    std::string pending_match_control_mode;
    Json pending_rival_replay = Json::object();
    Json pending_trial_packet = Json::object();

    // ---- settings ----
    int master_volume = DEFAULT_VOLUME;
    std::string graphics_quality{DEFAULT_GRAPHICS_QUALITY};
    std::string army_control_mode_setting{DEFAULT_ARMY_CONTROL_MODE};
    std::string preferred_faction_id{DEFAULT_PREFERRED_FACTION_ID};
    std::string preferred_hero_id;
    bool identity_preference_dirty = false;
    bool anonymous_analytics_enabled = true;
    bool large_text_enabled = false;
    bool reduced_motion_enabled_setting = false;
    std::string ui_mode{DEFAULT_UI_MODE};
    std::string settings_storage_path;
    // False while the last write of "settings.cfg" failed: the change holds
    // for this run only, and the settings screen says so.
    bool settings_saved = true;
    // Why "settings.cfg" was refused at start ("" when it was not) and where
    // it was kept ("" when nothing was moved).
    std::string settings_load_error;
    std::string settings_kept_path;

    // ---- device services (filled by start-up) ----
    std::unique_ptr<PlayerProgression> progression;
    std::unique_ptr<CommanderTrials> trial_ledger;
    std::unique_ptr<CompetitiveBackendMock> competitive_backend;
    std::unique_ptr<RewardedAdService> rewarded_ad_service;
    std::unique_ptr<AnalyticsSink> analytics;
    std::unique_ptr<AccountDataService> account_data_service;
    std::unique_ptr<SeasonManifestStore> season_manifest_store;
    // Created by the remote boundary set-up.
    std::unique_ptr<OperationalTelemetry> operational_telemetry;
    Json runtime_environment = Json::object();
    std::unique_ptr<ServerTrustStore> remote_server_trust;
    std::unique_ptr<ProductionHttpTransport> remote_http_transport;
    std::unique_ptr<CompetitiveApiClient> remote_service_client;
    // Exists only while a browser sign-in runs.
    std::unique_ptr<DesktopOidcLogin> desktop_oidc_login;
    // The sign-in's token exchange runs on a transport of its own, kept for
    // the run: its finished sessions are still being wound down on the I/O
    // context after the sign-in object is released.
    std::unique_ptr<ProductionHttpTransport> oidc_token_transport;
    bool remote_service_client_present() const { return remote_service_client != nullptr; }
    bool remote_ranked_match_transport_present() const { return remote_ranked_match_transport != nullptr; }
    NetContext& net_context();

    // ---- remote state ----
    bool public_services_online = false;
    Json remote_service_status = Json{{"ready", false}, {"error", "not_initialized"}};
    Json remote_profile_data = Json::object();
    Json remote_social_data = Json::object();
    Json remote_clan_data = Json{{"clan", nullptr}, {"membership", nullptr}};
    Json remote_clan_war_data = Json{
        {"wars", Json::array()}, {"formats", {"2v2", "3v3", "4v4", "5v5", "6v6"}}, {"bots_allowed", false}};
    Json remote_clan_war_connection = Json{{"state", "idle"}};
    Json remote_clan_war_leaderboards = Json::object();
    Json remote_leaderboard_states = Json{{"global", {{"status", "not_requested"}}},
                                          {"faction", {{"status", "not_requested"}}},
                                          {"near_me", {{"status", "not_requested"}}},
                                          {"region", {{"status", "not_requested"}}}};
    Json remote_ranked_state = Json{{"state", "offline"}};
    std::optional<bool> qa_home_attention_has_save_override;

    // ---- start-up ----
    static bool should_skip_automatic_remote_service_boundary(const std::vector<std::string>& feature_tags);
    std::vector<std::string> _runtime_feature_probe() const;
    void _initialize_user_services();
    void _ensure_season_manifest();

    // ---- offline match hand-off ----
    std::string begin_offline_match(const Json& metadata = Json::object());
    void discard_pending_match_host(std::string_view reason = "pending_match_discarded");
    std::string ensure_offline_match(const Json& metadata = Json::object());
    Json complete_offline_match(bool human_won, const Json& metadata) override;
    std::optional<MatchConfig> take_pending_config() override;
    std::shared_ptr<MatchHost> take_pending_host() override;
    std::string take_pending_match_control_mode() override;
    Json take_pending_rival_replay() override;
    void set_next_match_control_mode(std::string_view mode);
    std::string active_control_context() const override;
    Json control_mode_access(std::string_view mode, std::string_view context) const override;
    Json control_mode_access(std::string_view mode) const { return control_mode_access(mode, "offline_standard"); }
    static std::string _analytics_amount_bucket(std::int64_t amount);
    static std::string _analytics_duration_bucket(std::int64_t duration_ticks);
    void _queue_progression_sync();
    bool has_save() const;
    void delete_save() override;
    // The match mode of a match's metadata ("mode_id" of the analytics events).
    static std::string match_mode_of(const Json& metadata);

    // ---- analytics ----
    Json record_anonymous_analytics(const std::string& event_name, const Json& properties = Json::object());

    // ---- remote session and result dispatch ----
    void _initialize_remote_service_boundary();
    void _on_remote_service_result(const std::string& operation, const Json& result);
    void _remote_service_offline(const std::string& error);
    Json production_service_snapshot() const;

    // ---- uploads and receipt polls ----
    void _sync_progression_then_profile();
    void _upload_pending_progression_remote();
    void _upload_pending_trials_remote();
    void _upload_pending_analytics_remote();
    void _schedule_remote_receipt_poll(const std::string& receipt_id);
    void _poll_remote_receipt_after_delay(const std::string& receipt_id);
    void _apply_remote_receipt_decision(const std::string& receipt_id, const Json& decision);
    // Lower-case SHA-256 of the compact JSON list of the ids.
    static std::string _upload_key_digest(const std::vector<std::string>& ids);
    int remote_receipt_poll_attempts(const std::string& receipt_id) const;

    // ---- commander trials ----
    Json commander_trial_packets();
    Json commander_trial_snapshot();
    Json start_commander_trial(const Json& packet, const std::string& race_id);
    Json record_active_commander_trial(const LocalMatchHost* host);
    // The match scene's end-of-match call.
    Json record_active_commander_trial(LocalMatchHost& host) override {
        return record_active_commander_trial(static_cast<const LocalMatchHost*>(&host));
    }
    Json reconcile_pending_trials();
    // The competitive view the trial answers carry.
    Json _competitive_snapshot_for_trials();

    // ---- account link and sign-in ----
    Json link_remote_account(const std::string& provider, const std::string& provider_subject,
                             const std::string& provider_proof);
    Json link_remote_oidc_account(const std::string& id_token, const std::string& nonce);
    Json begin_native_oidc_login();
    Json begin_desktop_oidc_login() { return begin_native_oidc_login(); }
    void _on_desktop_oidc_completed(Json& token_result);
    void _on_desktop_oidc_failed(const std::string& error);
    // Called on every new sign-in object before it starts (tests hand it a
    // browser, a platform name or a transport of their own).
    std::function<void(DesktopOidcLogin&)> oidc_login_configurator;

    // ---- settings ----
    void set_master_volume(int value);
    static std::vector<std::string> graphics_quality_preset_ids();
    static std::string normalize_graphics_quality(std::string_view value);
    std::string graphics_quality_label(std::optional<std::string_view> value = std::nullopt) const;
    std::string graphics_quality_description(std::optional<std::string_view> value = std::nullopt) const;
    static Json graphics_quality_preset_values(std::string_view value);
    std::string get_graphics_quality() const { return normalize_graphics_quality(graphics_quality); }
    // True for the run in which the quality was set to LOW because no
    // quality had been chosen and the driver draws in software.
    bool graphics_quality_lowered_for_software() const { return _graphics_lowered_for_software; }
    bool set_graphics_quality(std::string_view value);
    void apply_graphics_quality() { _apply_graphics_quality(); }
    bool set_anonymous_analytics_enabled(bool enabled);
    bool set_large_text_enabled(bool enabled);
    bool set_reduced_motion_enabled(bool enabled);
    bool set_ui_mode(std::string_view mode);
    bool developer_ui_enabled() const { return ui_mode == UI_MODE_DEVELOPER; }
    bool set_army_control_mode(std::string_view mode, std::string_view context) override;
    bool set_army_control_mode(std::string_view mode) { return set_army_control_mode(mode, "offline_standard"); }
    bool set_preferred_faction_id(std::string_view faction_id, bool sync_remote = true);
    bool set_preferred_hero_id(std::string_view hero_id, bool sync_remote = true);
    void _reconcile_remote_identity_preferences(const Json& preferences);
    void _adopt_identity_preferences(const Json& preferences);
    void _load_settings();
    void _load_progression();
    // True when the text reached the file.
    bool _save_settings();
    // Once per run: what the player would miss of the documents refused and
    // kept aside at start (profile, settings, trials, competitive record), in
    // their words; "" when nothing was refused or it was already told.
    std::string take_refused_documents_notice();
    void _apply_volume();
    void _apply_graphics_quality();
    bool _graphics_lowered_for_software = false;
    void _sync_identity_preferences_remote();
    // The exact text `_save_settings` writes for the current fields.
    std::string settings_text() const;

    // ---- what the match scene reads ----
    std::string army_control_mode() const override { return army_control_mode_setting; }
    bool reduced_motion_enabled() const override { return reduced_motion_enabled_setting; }

    // ---- profile and rewards ----
    Json profile_snapshot();
    Json velkane_road_entries();
    Json claim_velkane_road_reward(std::int64_t level);
    Json daily_supply_state();
    Json claim_daily_supply(const std::string& choice_id);
    Json daily_mission_entries();
    Json reroll_daily_mission(std::int64_t slot_index, bool use_coins = false);
    Json claim_daily_mission(const std::string& mission_id);
    Json weekly_mission_entries();
    Json claim_weekly_mission(const std::string& mission_id);
    Json season_journey_entries();
    Json claim_season_reward(std::int64_t level, const std::string& choice_id = "");
    Json rewarded_ad_snapshot(bool online);

    // ---- home card and header views ----
    // unix_time -1 means now.
    Json home_attention_snapshot(std::int64_t unix_time = -1);
    // A zero-by-zero size means the visible size of the main view; an online
    // override of -1 reports the real state, 0 offline, above 0 online.
    Json mobile_competitive_state(double viewport_width = 0.0, double viewport_height = 0.0,
                                  int online_override = -1);
    Json set_rewarded_ad_consent(bool enabled, bool underage_profile = false);

    // ---- account data ----
    Json export_account_data();
    Json begin_local_account_deletion();
    Json confirm_local_account_deletion(const std::string& token, const std::string& typed_phrase);
    void _resume_pending_local_deletion();
    std::vector<std::string> _personal_data_paths() const;
    bool _write_account_deletion_marker(const Json& authorization);
    void _remove_user_file(const std::string& path);

    // ---- services made on demand ----
    PlayerProgression& _ensure_progression();
    void _ensure_trial_ledger();
    CompetitiveBackendMock& _ensure_competitive_backend();
    void _ensure_rewarded_ads();
    void _ensure_analytics();

    // ---- online queues, match entry, match session and fresh-ticket reconnect ----
    // The one ranked match transport (none in the offline environment); the
    // remote hosts of online matches attach to it.
    std::shared_ptr<RankedMatchTransport> remote_ranked_match_transport;
    // Switches the program to the match scene (the client sets it).
    std::function<void()> open_match_scene;
    bool remote_ranked_authority_ready() const;
    bool remote_ranked_play_transport_ready() const;
    Json request_remote_ranked_queue(const std::string& faction_id, std::int64_t latency_ms = -1,
                                     const std::string& hero_id = "");
    Json request_remote_casual_queue(const std::string& faction_id, std::int64_t latency_ms = -1,
                                     const std::string& hero_id = "", bool allow_bot_fallback = false);
    Json cancel_remote_ranked_queue();
    Json cancel_remote_casual_queue();
    Json accept_remote_casual_bot();
    Json refresh_remote_ranked_state(const std::string& match_id = "");
    Json refresh_remote_casual_state(const std::string& match_id = "");
    Json join_remote_ranked_match(const std::string& match_id);
    Json join_remote_casual_match(const std::string& match_id);
    Json _start_remote_queue_join(const std::string& operation, const Json& joining, Json payload,
                                  std::int64_t latency_ms, std::string_view key_prefix, std::string_view start_error);
    void _set_remote_ranked_state(const Json& state);
    bool _apply_remote_queue_status(const Json& incoming);
    static int _remote_queue_state_priority(const Json& state);
    static std::string _remote_queue_state_mode(const Json& state);
    static Json _public_ranked_session(const Json& session);
    void _schedule_remote_casual_queue_poll();
    void _auto_join_allocated_casual_match();
    void _begin_remote_match_scene(const std::shared_ptr<RemoteMatchHost>& host, const Json& session);
    bool _on_queue_result(const std::string& operation, const Json& result);
    bool _remote_casual_queue_poll_scheduled = false;
    std::string _auto_joined_casual_match_id;

    void _initialize_remote_ranked_match_transport();
    Json configure_remote_ranked_match_transport(std::shared_ptr<RankedMatchTransport> transport);
    void _on_remote_ranked_transport_state_changed(const Json& snapshot);
    Json leave_remote_match(std::string_view match_id, std::string_view mode_id, bool surrender = false) override;
    Json leave_remote_ranked_match(const std::string& match_id, bool surrender = false);
    Json leave_remote_casual_match(const std::string& match_id, bool surrender = false);
    void complete_remote_match(std::string_view match_id, std::string_view mode_id, bool human_won) override;
    void _poll_remote_match_result(const std::string& match_id);
    void _poll_remote_match_result_after_delay(const std::string& match_id);
    bool _on_match_session_result(const std::string& operation, const Json& result);
    // Result polls sent per match id (at most `MAX_REMOTE_MATCH_RESULT_POLLS`).
    std::map<std::string, int> _remote_match_result_polls;

    bool _remote_ranked_reconnect_capability(const Json& request) const;
    Json _request_remote_ranked_reconnect_ticket(const Json& request);
    bool _handle_remote_reconnect_result(const std::string& operation, const Json& result);
    void cancel_remote_match_reconnect(std::string_view reason = "remote_match_scene_exit") override;
    void _cancel_remote_reconnect(std::string_view reason = "remote_reconnect_cancelled");
    void _fail_remote_ranked_reconnect(const std::string& error);
    void _retire_remote_reconnect_attempt();
    void _remember_remote_reconnect_request(const Json& start, const std::string& operation);
    void _remember_remote_reconnect_tombstone(const std::string& request_id, const std::string& operation);
    std::string _remote_ranked_state_match_id() const;
    bool remote_reconnect_running() const { return !_remote_reconnect_attempt.empty(); }
    Json _remote_reconnect_attempt = Json::object();
    std::map<std::string, std::string> _remote_reconnect_tombstones;
    std::vector<std::string> _remote_reconnect_tombstone_order;
    // Replaced transports stay alive (and polled) for the run: a remote host
    // taken by the match scene may still play on one.
    std::vector<std::shared_ptr<RankedMatchTransport>> _retired_ranked_transports;
    std::uint64_t _ranked_transport_link = 0;
    bool _ranked_transport_polled = false;

    // ---- clans, clan wars and the display name ----
    Json request_remote_clan_create(std::string_view clan_name, std::string_view clan_tag);
    Json request_remote_clan_join(std::string_view invite_code);
    Json request_remote_clan_invite();
    Json request_remote_clan_leave();
    Json request_remote_clan_member_action(std::string_view member_ref, std::string_view action,
                                           std::string_view role = {});
    Json request_remote_clan_war_refresh();
    Json request_remote_clan_war_leaderboard(std::string_view format_id);
    Json request_remote_clan_war_create(std::string_view format_id, const std::vector<std::string>& roster_member_refs);
    Json request_remote_clan_war_accept(std::string_view war_ref, std::string_view format_id,
                                        const std::vector<std::string>& roster_member_refs);
    Json request_remote_clan_war_cancel(std::string_view war_ref);
    Json request_remote_clan_war_ready(std::string_view war_ref, bool ready);
    Json request_remote_clan_war_admit(std::string_view war_ref);
    Json join_remote_clan_war(std::string_view war_ref);
    Json disconnect_remote_clan_war(std::string_view war_ref);
    // Called with the transport's session snapshot for every state of a clan war's match.
    void _on_remote_clan_war_transport_state_changed(const Json& session_snapshot);
    void _report_remote_clan_war_socket_loss(std::string_view war_ref);
    void _connect_remote_clan_war_session(const Json& session);
    void _upsert_remote_clan_war(const Json& war);
    static bool _is_clan_war_mode(std::string_view mode_id);
    static bool _clan_war_ref_is_valid(std::string_view war_ref);
    const std::string& active_remote_clan_war_ref() const { return _active_remote_clan_war_ref; }
    const std::string& clan_war_disconnect_reported_for() const { return _clan_war_disconnect_reported_for; }
    // Handed in by the online match road or a test; this object answers when empty.
    std::unique_ptr<ClanWarMatchLink> clan_war_match_link;
    ClanWarMatchLink& _clan_war_link();
    Json set_remote_display_name(std::string_view display_name);
    // Renames the guest profile on this device (offline, or before any sync):
    // the same name rules as online; answers {"applied", "display_name"} or
    // {"applied": false, "error"}.
    Json set_local_display_name(std::string_view display_name);
    // The answers of the clan, clan-war and display-name requests; false for any other operation.
    bool _on_clan_result(const std::string& operation, const Json& result);

    // ---- leaderboards and profile preferences, remote rivals, competitive and rival facade ----
    static constexpr std::array<std::string_view, 4> LEADERBOARD_BOARDS = {"global", "faction", "near_me", "region"};
    static constexpr std::string_view LEADERBOARD_ID = "ranked_duel_v1";
    static constexpr std::int64_t MAX_RIVAL_CHALLENGE_DURATION_TICKS = 36000;
    Json request_remote_leaderboard_refresh();
    Json leaderboard_status_snapshot() const;
    void _set_remote_leaderboard_board_state(const std::string& board, const std::string& status,
                                             const std::string& error = "", std::int64_t entries_received = -1);
    // retention_analytics_opt_in: -1 leaves it out, 0 sends off, 1 or more on.
    Json set_remote_profile_preferences(const std::string& faction_id, bool region_opt_in,
                                        const std::string& region_code = "", const std::string& hero_id = "",
                                        int retention_analytics_opt_in = -1);
    Json set_retention_analytics_consent(bool enabled);
    bool _on_leaderboard_result(const std::string& operation, const Json& result);

    Json request_remote_social_refresh();
    Json request_remote_rival_state(const std::string& rival_ref, const std::string& field, bool enabled);
    Json request_remote_rival_reaction(const std::string& rival_ref, const std::string& reaction_id);
    Json request_remote_rival_challenge_create(const std::string& rival_ref);
    Json request_remote_rival_challenge_start(const std::string& challenge_id);
    Json request_remote_rival_challenge_complete(const std::string& challenge_id, bool won,
                                                 std::int64_t duration_ticks,
                                                 const Json& replay_artifact = Json::object());
    Json request_remote_rival_replay_share(const std::string& challenge_id);
    Json request_remote_shared_rival_replay(const std::string& challenge_id);
    Json _prepare_remote_rival_match(const Json& data);
    bool _on_rival_result(const std::string& operation, const Json& result);
    // Shared-replay fetches still waiting for their answer.
    std::size_t remote_rival_replay_fetches_in_flight() const { return _remote_rival_replay_fetches.size(); }

    Json competitive_snapshot();
    Json season_recap_history();
    Json equip_season_badge(const std::string& badge_id);
    Json rival_social_snapshot();
    Json set_rival_state(const std::string& rival_ref, const std::string& field, bool enabled);
    Json send_rival_reaction(const std::string& rival_ref, const std::string& reaction_id);
    Json create_rival_challenge(const std::string& rival_ref);
    Json start_rival_challenge(const std::string& challenge_id);
    Json create_and_start_rival_challenge(const std::string& rival_ref);
    Json capture_active_rival_replay(LocalMatchHost& host) override;
    Json share_rival_replay(const std::string& challenge_id);
    Json prepare_shared_rival_replay(const std::string& challenge_id);

private:
    // {"started": false, "error"}, and a result's error or the fallback.
    Json _begin_rival_match(const Json& config, const Json& challenge, bool remote);
    // Request id of each shared-replay fetch in flight -> its trimmed challenge id;
    // only the latest fetch may fill the pending replay.
    std::map<std::string, std::string> _remote_rival_replay_fetches;
    std::string _latest_remote_rival_replay_fetch;

private:
    void _setup_remote_service_boundary();
    void _setup_ranked_match_transport();
    Json _dispatch_remote(const std::string& operation, const Json& payload = Json::object(),
                          const std::string& idempotency_key = "", const Json& path_params = Json::object());
    void _process_remote_io();
    void _process_remote_frame_end();
    void _on_boot_result(const std::string& operation, const Json& result);
    void _on_upload_result(const std::string& operation, const Json& result);
    void _on_account_link_result(const std::string& operation, const Json& result);
    void _after_profile_snapshot();
    void _release_oidc_login();

    void _cancel_remote_match_reconnect(std::string_view reason);
    std::int64_t _now() const { return _clock->unix_seconds(); }
    Json _after_claim(const Json& result, const std::string& event_name, const Json& properties);

    Options _options;
    const Clock* _clock;
    std::string _user_data_dir;
    ProfileInstanceLock _instance_lock;
    bool _another_instance_running = false;
    FrameScheduler _frame;
    UiTimers _timers;
    bool _started = false;
    bool _refused_documents_told = false;
    std::unique_ptr<NetContext> _own_net_context;
    std::unique_ptr<MetricRecorder> _telemetry_recorder;
    bool _remote_progression_in_flight = false;
    bool _remote_progression_retry_armed = false;
    bool _remote_batch_in_flight = false;
    bool _remote_analytics_in_flight = false;
    std::map<std::string, int> _remote_receipt_poll_attempts;
    std::map<std::string, std::string> _remote_request_receipts;
    // ---- clans, clan wars and the display name ----
    bool _clan_requests_offline() const;
    Json _dispatch_clan(const std::string& operation, const Json& payload, std::string_view key_prefix,
                        const Json& path_params = Json::object());
    void _on_clan_answer(const std::string& operation, const Json& result);
    void _on_clan_war_answer(const std::string& operation, const Json& result);
    void _on_display_name_answer(const Json& result);
    void _set_clan_war_error(const std::string& error);
    std::unique_ptr<ClanWarMatchLink> _own_clan_war_link;
    std::string _active_remote_clan_war_ref;
    std::string _clan_war_disconnect_reported_for;
};

}  // namespace qv
