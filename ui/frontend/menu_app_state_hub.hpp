/*
 * Gives the menu's screens one interface over a single AppState. Calls run straight through to
 * that object and its answers come back unchanged, apart from a few methods that test for a
 * missing service, reshape an answer or remember that a notice was taken. The hub keeps no copy of
 * settings or remote data, so a read shows what AppState holds at that moment. News travels the
 * other way, through signal links made in the constructor and cut in the destructor.
 */
#pragma once
// The menu's hub over the application object: settings, preferences, the
// profile snapshot, the saved match and the offline hand-off go to
// `AppState`, and its ten signals are passed on to the menu's. The match
// scene then takes the prepared match from `AppState` itself (it is the
// scene's hub).
#include <vector>

#include "ui/app/app_state.hpp"
#include "ui/frontend/menu_hub.hpp"

namespace qv {

// Its own state is the notice flag and the disconnect list; the rest belongs to the AppState it
// refers to. A new menu call has to be declared in MenuHub as well, since `override` makes the
// compiler reject a signature that has no match there.
class MenuAppStateHub final : public MenuHub {
public:
    // The app is held by reference and not owned: it must outlive the hub, whose destructor still
    // reaches into the app's signals.
    explicit MenuAppStateHub(AppState& app);
    // Overrides a virtual destructor, so deleting the hub through a MenuHub pointer also cuts the
    // signal links.
    ~MenuAppStateHub() override;

    // ---- settings: each setter saves "settings.cfg" at once
    bool large_text_enabled() const override { return _app.large_text_enabled; }
    // Some settings are read as plain fields and others through methods, but changes go through
    // AppState's setters and not to the fields.
    bool reduced_motion_enabled() const override { return _app.reduced_motion_enabled(); }
    bool set_large_text_enabled(bool enabled) override { return _app.set_large_text_enabled(enabled); }
    bool set_reduced_motion_enabled(bool enabled) override { return _app.set_reduced_motion_enabled(enabled); }
    std::string ui_mode() const override { return _app.ui_mode; }
    bool developer_ui_enabled() const override { return _app.developer_ui_enabled(); }
    bool set_ui_mode(std::string_view mode) override { return _app.set_ui_mode(mode); }
    int master_volume() const override { return _app.master_volume; }
    // No range is checked here and nothing is returned, so a caller that needs the stored value
    // reads master_volume() afterwards.
    void set_master_volume(int value) override { _app.set_master_volume(value); }
    void apply_graphics_quality() override { _app.apply_graphics_quality(); }
    std::string graphics_quality() const override { return _app.get_graphics_quality(); }
    std::vector<std::string> graphics_quality_preset_ids() const override {
        // A static call: the list does not depend on which AppState object the hub refers to.
        return AppState::graphics_quality_preset_ids();
    }
    std::string graphics_quality_label(std::string_view preset_id) const override {
        return _app.graphics_quality_label(preset_id);
    }
    std::string graphics_quality_description(std::string_view preset_id) const override {
        return _app.graphics_quality_description(preset_id);
    }
    bool set_graphics_quality(std::string_view preset_id) override { return _app.set_graphics_quality(preset_id); }
    std::string army_control_mode() const override { return _app.army_control_mode(); }
    // Mode first, context second; both are string views, so a swap would still compile.
    bool set_army_control_mode(std::string_view mode, std::string_view context) override {
        return _app.set_army_control_mode(mode, context);
    }
    bool anonymous_analytics_enabled() const override { return _app.anonymous_analytics_enabled; }
    bool set_anonymous_analytics_enabled(bool enabled) override {
        return _app.set_anonymous_analytics_enabled(enabled);
    }
    // Defined in the .cpp, where the service pointer is tested for null before it is used.
    RewardedAdPrivacy rewarded_ad_privacy() const override;
    // Consent first, underage second, the same order as the last two fields of RewardedAdPrivacy.
    Json set_rewarded_ad_consent(bool enabled, bool underage_profile) override {
        return _app.set_rewarded_ad_consent(enabled, underage_profile);
    }

    // ---- what the online screens read (offline until the remote boundary runs)
    bool public_services_online() const override { return _app.public_services_online; }
    // These getters return copies. Changing a returned Json does not change the application's
    // state, and a screen that keeps one has to read again to see later changes.
    Json remote_ranked_state() const override { return _app.remote_ranked_state; }
    Json remote_profile_data() const override { return _app.remote_profile_data; }
    Json remote_service_status() const override { return _app.remote_service_status; }
    Json runtime_environment() const override { return _app.runtime_environment; }

    // ---- COMPETE: leaderboards, the competitive view, season badges and rivals
    Json competitive_snapshot() const override { return _app.competitive_snapshot(); }
    Json request_remote_leaderboard_refresh() override { return _app.request_remote_leaderboard_refresh(); }
    Json set_retention_analytics_consent(bool enabled) override { return _app.set_retention_analytics_consent(enabled); }
    Json season_recap_history() override { return _app.season_recap_history(); }
    // The view is copied into a std::string here and in the calls below that do the same, so the
    // caller's text has to last only for the call and need not end in a null character.
    Json equip_season_badge(std::string_view badge_id) override { return _app.equip_season_badge(std::string(badge_id)); }
    Json rival_social_snapshot() override { return _app.rival_social_snapshot(); }
    Json set_rival_state(std::string_view rival_ref, std::string_view field, bool enabled) override {
        return _app.set_rival_state(std::string(rival_ref), std::string(field), enabled);
    }
    Json send_rival_reaction(std::string_view rival_ref, std::string_view reaction_id) override {
        return _app.send_rival_reaction(std::string(rival_ref), std::string(reaction_id));
    }
    // Takes a rival's reference, while the three calls after it take a challenge id. Both are
    // plain text, so the compiler will not catch one passed for the other.
    Json create_and_start_rival_challenge(std::string_view rival_ref) override {
        return _app.create_and_start_rival_challenge(std::string(rival_ref));
    }
    Json start_rival_challenge(std::string_view challenge_id) override {
        return _app.start_rival_challenge(std::string(challenge_id));
    }
    Json share_rival_replay(std::string_view challenge_id) override {
        return _app.share_rival_replay(std::string(challenge_id));
    }
    Json prepare_shared_rival_replay(std::string_view challenge_id) override {
        return _app.prepare_shared_rival_replay(std::string(challenge_id));
    }

    // ---- Velkane HQ: the device profile's entries and claims
    Json daily_supply_state() override { return _app.daily_supply_state(); }
    Json daily_mission_entries() override { return _app.daily_mission_entries(); }
    Json weekly_mission_entries() override { return _app.weekly_mission_entries(); }
    Json season_journey_entries() override { return _app.season_journey_entries(); }
    Json velkane_road_entries() override { return _app.velkane_road_entries(); }
    // The claim calls test neither ids nor levels here, and hand back the application's Json as it
    // is.
    Json claim_daily_supply(std::string_view choice_id) override {
        return _app.claim_daily_supply(std::string(choice_id));
    }
    Json claim_daily_mission(std::string_view mission_id) override {
        return _app.claim_daily_mission(std::string(mission_id));
    }
    Json claim_weekly_mission(std::string_view mission_id) override {
        return _app.claim_weekly_mission(std::string(mission_id));
    }
    // The slot index is not range-checked here; a negative or too large one reaches AppState
    // unchanged.
    Json reroll_daily_mission(int slot_index, bool use_coins) override {
        return _app.reroll_daily_mission(slot_index, use_coins);
    }
    Json claim_season_reward(int level, std::string_view choice_id) override {
        return _app.claim_season_reward(level, std::string(choice_id));
    }
    // Needs a level alone, unlike claim_season_reward, which also takes a choice.
    Json claim_velkane_road_reward(int level) override { return _app.claim_velkane_road_reward(level); }

    // ---- commander trials
    Json commander_trial_snapshot() override { return _app.commander_trial_snapshot(); }
    Json commander_trial_packets() override { return _app.commander_trial_packets(); }
    // The packet goes on whole by reference, neither checked nor altered on the way; only
    // `race_id` is copied.
    Json start_commander_trial(const Json& packet, std::string_view race_id) override {
        return _app.start_commander_trial(packet, std::string(race_id));
    }
    Json reconcile_pending_trials() override { return _app.reconcile_pending_trials(); }

    // ---- sign-in
    Json begin_native_oidc_login() override { return _app.begin_native_oidc_login(); }

    // ---- account data
    Json export_account_data() override { return _app.export_account_data(); }
    Json begin_local_account_deletion() override { return _app.begin_local_account_deletion(); }
    // Token first, phrase second. The hub compares neither; the decision is left to AppState.
    Json confirm_local_account_deletion(std::string_view token, std::string_view confirmation_phrase) override {
        return _app.confirm_local_account_deletion(std::string(token), std::string(confirmation_phrase));
    }

    // ---- clans, clan wars and the display name
    Json remote_clan_data() const override { return _app.remote_clan_data; }
    Json remote_clan_war_data() const override { return _app.remote_clan_war_data; }
    Json remote_clan_war_connection() const override { return _app.remote_clan_war_connection; }
    // From here to the display names, views go on without a copy, so the text behind them must
    // stay valid until the call returns.
    Json request_remote_clan_create(std::string_view name, std::string_view tag) override {
        return _app.request_remote_clan_create(name, tag);
    }
    Json request_remote_clan_join(std::string_view invite_code) override {
        return _app.request_remote_clan_join(invite_code);
    }
    Json request_remote_clan_invite() override { return _app.request_remote_clan_invite(); }
    Json request_remote_clan_leave() override { return _app.request_remote_clan_leave(); }
    Json request_remote_clan_member_action(std::string_view member_ref, std::string_view action,
                                           std::string_view role) override {
        return _app.request_remote_clan_member_action(member_ref, action, role);
    }
    Json request_remote_clan_war_leaderboard(std::string_view format_id) override {
        return _app.request_remote_clan_war_leaderboard(format_id);
    }
    // The list keeps the caller's order; duplicates or an empty list are passed on as they are.
    Json request_remote_clan_war_create(std::string_view format_id, const std::vector<std::string>& refs) override {
        return _app.request_remote_clan_war_create(format_id, refs);
    }
    Json request_remote_clan_war_accept(std::string_view war_ref, std::string_view format_id,
                                        const std::vector<std::string>& refs) override {
        return _app.request_remote_clan_war_accept(war_ref, format_id, refs);
    }
    Json request_remote_clan_war_ready(std::string_view war_ref, bool ready) override {
        return _app.request_remote_clan_war_ready(war_ref, ready);
    }
    Json request_remote_clan_war_admit(std::string_view war_ref) override {
        return _app.request_remote_clan_war_admit(war_ref);
    }
    Json request_remote_clan_war_cancel(std::string_view war_ref) override {
        return _app.request_remote_clan_war_cancel(war_ref);
    }
    Json join_remote_clan_war(std::string_view war_ref) override { return _app.join_remote_clan_war(war_ref); }
    Json set_remote_display_name(std::string_view name) override { return _app.set_remote_display_name(name); }
    Json set_local_display_name(std::string_view name) override { return _app.set_local_display_name(name); }
    // Gives true at most once in the hub's life. The first call sets the flag whatever the answer,
    // so it settles the matter: with another instance running it gives true and the next call
    // false; with none running, it and the later calls give false.
    bool take_another_instance_notice() override {
        const bool first = _app.another_instance_running() && !_instance_notice_taken;
        _instance_notice_taken = true;
        return first;
    }
    // The screens note a refused request where they read the status back.
    void set_remote_service_status(std::string_view key, const Json& value) override;

    std::string preferred_faction_id() const override { return _app.preferred_faction_id; }
    std::string preferred_hero_id() const override { return _app.preferred_hero_id; }
    bool set_preferred_faction_id(std::string_view faction_id) override {
        return _app.set_preferred_faction_id(faction_id);
    }
    bool set_preferred_hero_id(std::string_view hero_id) override { return _app.set_preferred_hero_id(hero_id); }

    // Snapshots are asked of AppState at each call and not cached here, so a screen that needs
    // several values from one should call once and keep the result.
    Json profile_snapshot() const override { return _app.profile_snapshot(); }
    Json home_attention_snapshot() const override { return _app.home_attention_snapshot(); }
    Json mobile_competitive_state(float viewport_width, float viewport_height, int online_override) override {
        return _app.mobile_competitive_state(viewport_width, viewport_height, online_override);
    }
    // Neither this answer nor the next is derived from the other here, so a screen that depends on
    // both must ask both.
    bool remote_ranked_authority_ready() const override { return _app.remote_ranked_authority_ready(); }
    bool remote_ranked_play_transport_ready() const override { return _app.remote_ranked_play_transport_ready(); }

    // ---- online queues and match entry
    Json request_remote_ranked_queue(std::string_view faction_id, int latency_ms, std::string_view hero_id) override {
        return _app.request_remote_ranked_queue(std::string(faction_id), latency_ms, std::string(hero_id));
    }
    Json cancel_remote_ranked_queue() override { return _app.cancel_remote_ranked_queue(); }
    Json join_remote_ranked_match(std::string_view match_id) override {
        return _app.join_remote_ranked_match(std::string(match_id));
    }
    Json refresh_remote_ranked_state(std::string_view match_id) override {
        return _app.refresh_remote_ranked_state(std::string(match_id));
    }
    // The default of `bot_fallback` is picked by the static type at the call: through a MenuHub
    // reference, the default declared in MenuHub counts and not this one.
    Json request_remote_casual_queue(std::string_view faction_id, int latency_ms, std::string_view hero_id,
                                     bool bot_fallback = false) override {
        return _app.request_remote_casual_queue(std::string(faction_id), latency_ms, std::string(hero_id),
                                                bot_fallback);
    }
    Json cancel_remote_casual_queue() override { return _app.cancel_remote_casual_queue(); }
    Json join_remote_casual_match(std::string_view match_id) override {
        return _app.join_remote_casual_match(std::string(match_id));
    }
    // Called without an argument, this passes an empty string to AppState as the match id.
    Json refresh_remote_casual_state(std::string_view match_id = {}) override {
        return _app.refresh_remote_casual_state(std::string(match_id));
    }

    // A reference and not a copy, so it should not be kept longer than the AppState.
    const std::string& save_path() const override { return _app.save_path(); }
    bool has_save() const override { return _app.has_save(); }
    std::string begin_offline_match(const Json& record) override { return _app.begin_offline_match(record); }
    // begin_offline_match returns the application's string as it is; this one wraps the id in Json
    // with an `applied` flag.
    Json ensure_offline_match(const Json& record) override;
    // Copies over any config left earlier, so the last call wins. A pending host is not cleared by
    // it.
    void set_pending_config(const MatchConfig& config) override { _app.pending_config = config; }
    // The pointer is moved on, so the hub keeps no share in the host. A null pointer clears one
    // left earlier.
    void set_pending_host(std::shared_ptr<MatchHost> host) override { _app.pending_host = std::move(host); }

private:
    // Constness does not pass through a reference, so even the const methods here could change the
    // application.
    AppState& _app;
    // Belongs to this hub and not to AppState, so a newly made hub can give the notice again.
    bool _instance_notice_taken = false;
    // Filled in the constructor and run in the destructor, in the same order.
    std::vector<std::function<void()>> _disconnects;
};

}  // namespace qv
