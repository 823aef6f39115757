#pragma once
// What the menu asks of the application object: the accessibility and
// interface settings, the preferred faction and hero, the home's snapshots,
// online readiness, the saved match, the offline match hand-off to the match
// scene, and the ten signals the menu follows. This base answers as an
// offline device with nothing online: preferences live in memory, the
// snapshots are empty (the menu's defaults apply), nothing is online, a save
// exists when the save file does, and the pending config or host waits here
// until the match scene takes it. The online calls refuse the way the
// application object refuses them while the online authority is out of
// reach. The application object overrides it.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_text.hpp"
#include "core/signal.hpp"
#include "sim/match_config.hpp"

namespace qv {

class MatchHost;

class MenuHub {
public:
    static constexpr std::string_view SAVE_FILE_NAME = "offline_save.json";

    explicit MenuHub(std::string save_path = std::string(SAVE_FILE_NAME));
    virtual ~MenuHub() = default;
    MenuHub(const MenuHub&) = delete;
    MenuHub& operator=(const MenuHub&) = delete;

    static constexpr std::string_view UI_MODE_PRODUCTION = "production";
    static constexpr std::string_view UI_MODE_DEVELOPER = "developer";

    // ---- settings
    virtual bool large_text_enabled() const { return _large_text; }
    virtual bool reduced_motion_enabled() const { return _reduced_motion; }
    virtual bool set_large_text_enabled(bool enabled);
    virtual bool set_reduced_motion_enabled(bool enabled);
    virtual std::string ui_mode() const { return _ui_mode; }
    virtual bool developer_ui_enabled() const { return ui_mode() == UI_MODE_DEVELOPER; }
    // Trimmed and lower-cased; false for anything but the two modes.
    virtual bool set_ui_mode(std::string_view mode);
    virtual int master_volume() const { return _master_volume; }
    // Clamped to 0..100.
    virtual void set_master_volume(int value);
    virtual void apply_graphics_quality() {}
    virtual std::string graphics_quality() const { return _graphics_quality; }
    virtual std::vector<std::string> graphics_quality_preset_ids() const;
    virtual std::string graphics_quality_label(std::string_view preset_id) const;
    virtual std::string graphics_quality_description(std::string_view preset_id) const;
    // Trimmed and lower-cased; false for an id outside the presets.
    virtual bool set_graphics_quality(std::string_view preset_id);
    virtual std::string army_control_mode() const { return _army_control_mode; }
    // A mode outside the control modes counts as full auto; a ranked context
    // refuses full auto.
    virtual bool set_army_control_mode(std::string_view mode, std::string_view context = "offline_standard");
    virtual bool anonymous_analytics_enabled() const { return _analytics; }
    virtual bool set_anonymous_analytics_enabled(bool enabled);

    // ---- rewarded-ad consent
    struct RewardedAdPrivacy {
        bool service = false;  // the rewarded-ad service exists
        bool consent_granted = false;
        bool underage = false;
    };
    virtual RewardedAdPrivacy rewarded_ad_privacy() const { return _ads; }
    // Makes the service when there is none; answers {"applied", "saved", "eligible"}.
    virtual Json set_rewarded_ad_consent(bool enabled, bool underage_profile = false);
    virtual std::string preferred_faction_id() const { return _faction_id; }
    virtual std::string preferred_hero_id() const { return _hero_id; }
    // Trimmed and lower-cased; false for a faction that is not playable.
    virtual bool set_preferred_faction_id(std::string_view faction_id);
    // False for a hero that is not selectable.
    virtual bool set_preferred_hero_id(std::string_view hero_id);

    // ---- what the home reads
    virtual Json home_attention_snapshot() const { return Json::object(); }
    virtual Json profile_snapshot() const { return Json::object(); }
    virtual bool remote_ranked_authority_ready() const { return false; }
    virtual bool remote_ranked_play_transport_ready() const { return false; }

    // ---- online services (offline here: every request is refused)
    virtual bool public_services_online() const { return false; }
    // True once (for the first menu shown) when another running copy of
    // the game holds this profile.
    virtual bool take_another_instance_notice() { return false; }
    virtual Json remote_ranked_state() const { return Json{{"state", "offline"}}; }
    virtual Json remote_profile_data() const { return Json::object(); }
    virtual Json remote_service_status() const { return _service_status; }
    // The menu notes a request it refused before sending it.
    virtual void set_remote_service_status(std::string_view key, const Json& value);
    virtual Json runtime_environment() const { return Json::object(); }
    virtual Json competitive_snapshot() const { return Json::object(); }
    virtual Json set_retention_analytics_consent(bool enabled);
    virtual Json request_remote_casual_queue(std::string_view faction_id, int latency_ms, std::string_view hero_id,
                                             bool bot_fallback = false);
    virtual Json cancel_remote_casual_queue();
    virtual Json join_remote_casual_match(std::string_view match_id);
    virtual Json refresh_remote_casual_state(std::string_view match_id = {});
    virtual Json begin_native_oidc_login();
    virtual Json set_remote_display_name(std::string_view name);
    virtual Json set_local_display_name(std::string_view name);

    // ---- account data
    virtual Json export_account_data();
    virtual Json begin_local_account_deletion();
    virtual Json confirm_local_account_deletion(std::string_view token, std::string_view confirmation_phrase);

    // ---- Velkane HQ: daily supply, orders, season, road and the header view.
    // Offline with no profile behind it: the lists are empty, the supply is
    // taken, and every claim is refused with "profile_unavailable".
    virtual Json daily_supply_state();
    virtual Json daily_mission_entries() { return Json::array(); }
    virtual Json weekly_mission_entries() { return Json::array(); }
    virtual Json season_journey_entries() { return Json::array(); }
    virtual Json season_recap_history() { return Json::array(); }
    virtual Json velkane_road_entries() { return Json::array(); }
    // The header view for a viewport (the visible size when zero); an
    // online override of -1 reports the real state.
    virtual Json mobile_competitive_state(float viewport_width, float viewport_height, int online_override);
    virtual Json claim_daily_supply(std::string_view choice_id);
    virtual Json claim_daily_mission(std::string_view mission_id);
    virtual Json claim_weekly_mission(std::string_view mission_id);
    virtual Json reroll_daily_mission(int slot_index, bool use_coins);
    // An empty choice id claims a level without a choice.
    virtual Json claim_season_reward(int level, std::string_view choice_id);
    virtual Json equip_season_badge(std::string_view badge_id);
    virtual Json claim_velkane_road_reward(int level);

    // ---- COMPETE: commander trial, ranked duel, leaderboards and rivals.
    // Offline with no device services behind it: no trial packets, an empty
    // social view, and every request refused.
    virtual Json commander_trial_snapshot() { return Json::object(); }
    virtual Json commander_trial_packets() { return Json::array(); }
    virtual Json start_commander_trial(const Json& packet, std::string_view race_id);
    virtual Json reconcile_pending_trials() { return Json{{"accepted", 0}}; }
    virtual Json request_remote_ranked_queue(std::string_view faction_id, int latency_ms, std::string_view hero_id);
    virtual Json cancel_remote_ranked_queue();
    virtual Json join_remote_ranked_match(std::string_view match_id);
    virtual Json refresh_remote_ranked_state(std::string_view match_id);
    virtual Json request_remote_leaderboard_refresh();
    virtual Json rival_social_snapshot() { return Json::object(); }
    virtual Json set_rival_state(std::string_view rival_ref, std::string_view field, bool enabled);
    virtual Json send_rival_reaction(std::string_view rival_ref, std::string_view reaction_id);
    virtual Json create_and_start_rival_challenge(std::string_view rival_ref);
    virtual Json start_rival_challenge(std::string_view challenge_id);
    virtual Json share_rival_replay(std::string_view challenge_id);
    virtual Json prepare_shared_rival_replay(std::string_view challenge_id);
    // The ranked duel's action for a competitive view: "ranked_action_id",
    // "ranked_action_text", "ranked_action_enabled", "ranked_action_tooltip".
    static Json ranked_action_view(const Json& competitive);

    // ---- CLAN and clan wars: the online authority's, so offline every
    // request is refused; the war requests test their ref and roster first.
    virtual Json remote_clan_data() const { return Json{{"clan", nullptr}, {"membership", nullptr}}; }
    virtual Json remote_clan_war_data() const;
    virtual Json remote_clan_war_connection() const { return Json{{"state", "idle"}}; }
    virtual Json request_remote_clan_create(std::string_view name, std::string_view tag);
    virtual Json request_remote_clan_join(std::string_view invite_code);
    virtual Json request_remote_clan_invite();
    virtual Json request_remote_clan_leave();
    virtual Json request_remote_clan_member_action(std::string_view member_ref, std::string_view action,
                                                   std::string_view role);
    virtual Json request_remote_clan_war_leaderboard(std::string_view format_id);
    virtual Json request_remote_clan_war_create(std::string_view format_id, const std::vector<std::string>& refs);
    virtual Json request_remote_clan_war_accept(std::string_view war_ref, std::string_view format_id,
                                                const std::vector<std::string>& refs);
    virtual Json request_remote_clan_war_ready(std::string_view war_ref, bool ready);
    virtual Json request_remote_clan_war_admit(std::string_view war_ref);
    virtual Json request_remote_clan_war_cancel(std::string_view war_ref);
    virtual Json join_remote_clan_war(std::string_view war_ref);
    // Trimmed and upper-cased; empty unless "QV-" and eight more characters.
    static std::string clean_clan_invite_code(std::string_view code);
    // Trimmed and lower-cased; empty unless "clanwar_" and sixteen more characters.
    static std::string clean_clan_war_ref(std::string_view ref);
    // Empty when the roster fits the format, else the refusal code.
    static std::string clan_war_roster_error(std::string_view format_id, const std::vector<std::string>& refs);

    // ---- offline matches
    virtual const std::string& save_path() const { return _save_path; }
    virtual bool has_save() const;
    // Opens the active match with the record; answers its match id.
    virtual std::string begin_offline_match(const Json& record);
    // Keeps an active match, or opens one with the record.
    virtual Json ensure_offline_match(const Json& record);
    virtual void set_pending_config(const MatchConfig& config) { _pending_config = config; }
    virtual void set_pending_host(std::shared_ptr<MatchHost> host) { _pending_host = std::move(host); }
    // The match scene's side: each hands its item over once.
    std::optional<MatchConfig> take_pending_config();
    std::shared_ptr<MatchHost> take_pending_host();
    bool has_pending_config() const { return _pending_config.has_value(); }
    bool has_pending_host() const { return _pending_host != nullptr; }

    // ---- signals
    Signal<const Json&> remote_ranked_state_changed;
    Signal<const Json&> remote_social_state_changed;
    Signal<const Json&> remote_leaderboard_state_changed;
    Signal<const Json&> remote_profile_state_changed;
    Signal<const Json&> remote_identity_state_changed;
    Signal<const Json&> remote_clan_state_changed;
    Signal<const Json&> remote_clan_war_state_changed;
    Signal<> remote_rival_match_ready;
    Signal<> remote_rival_replay_ready;
    Signal<const std::string&> remote_rival_replay_failed;

    // Refusal results.
    static Json refused(std::string_view key, std::string_view error);
    // Trims and collapses runs of spaces; empty when outside 3..24 characters
    // or holding anything but letters, digits, spaces, "_" and "-".
    static std::string clean_display_name(std::string_view name);

private:
    bool _large_text = false;
    bool _reduced_motion = false;
    std::string _ui_mode{UI_MODE_PRODUCTION};
    int _master_volume = 80;
    std::string _graphics_quality = "max";
    std::string _army_control_mode = "semi_auto";
    bool _analytics = true;
    RewardedAdPrivacy _ads;
    Json _service_status = Json::object();
    std::string _save_path;
    std::string _faction_id = "human";
    std::string _hero_id;
    std::optional<MatchConfig> _pending_config;
    std::shared_ptr<MatchHost> _pending_host;
    Json _active_match;
};

}  // namespace qv
