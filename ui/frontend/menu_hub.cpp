/*
 * Answers the menu's calls from memory, with no server or profile behind them. Setters normalise
 * or check their input where it can be wrong, then store it in a member that the header's getters
 * return. Requests that need an online authority or a profile come back through refused(), which
 * names the field the caller tests and an error code; some clan war requests check their arguments
 * before that. An offline match is opened here under a random id, while its config or host waits
 * in a pending slot until the match scene takes it.
 */
#include "ui/frontend/menu_hub.hpp"

#include <algorithm>
#include <array>
#include <filesystem>

#include "core/plain_text.hpp"
#include "core/secure_random.hpp"
#include "meta/competitive/clan_rules.hpp"
#include "meta/home/mobile_competitive_state.hpp"
#include "meta/profile/display_name.hpp"
#include "sim/content/content_catalog.hpp"
#include "sim/content/hero_catalog.hpp"
#include "sim/player_state.hpp"

namespace qv {


// Only the save path and the hero need setting here; the other members start from the defaults in
// the class.
MenuHub::MenuHub(std::string save_path)
    : _save_path(std::move(save_path)), _hero_id(std::string(HeroCatalog::DEFAULT_HERO_ID)) {}

namespace {

// The order here is the order the menu receives. The label and description functions test the
// first three ids and let "max" fall through, so a new id also needs a branch in both or it will
// read as the top preset.
constexpr std::array<std::string_view, 4> PRESET_IDS = {"low", "medium", "high", "max"};

}  // namespace

// The key is the field the caller tests, such as "started", "applied", "written" or "deleted". For
// example, refused("started", "missing_account") gives {"started": false, "error":
// "missing_account"}.
Json MenuHub::refused(std::string_view key, std::string_view error) {
    return Json{{std::string(key), false}, {"error", std::string(error)}};
}

std::string MenuHub::clean_display_name(std::string_view name) { return DisplayName::cleaned_input(name); }

bool MenuHub::set_large_text_enabled(bool enabled) {
    _large_text = enabled;
    return true;
}

bool MenuHub::set_reduced_motion_enabled(bool enabled) {
    _reduced_motion = enabled;
    return true;
}

// " Developer " is stored as "developer". A refused mode leaves the current one in place.
bool MenuHub::set_ui_mode(std::string_view mode) {
    const std::string id = PlainText::lower_ascii(PlainText::trimmed(mode));
    if (id != UI_MODE_PRODUCTION && id != UI_MODE_DEVELOPER) return false;
    _ui_mode = id;
    return true;
}

// 130 is stored as 100 and -5 as 0.
void MenuHub::set_master_volume(int value) { _master_volume = std::clamp(value, 0, 100); }

std::vector<std::string> MenuHub::graphics_quality_preset_ids() const {
    return {PRESET_IDS.begin(), PRESET_IDS.end()};
}

// The match is exact, without trimming or lower-casing, and any other id gets "MAX", so pass ids
// as graphics_quality_preset_ids returns them.
std::string MenuHub::graphics_quality_label(std::string_view preset_id) const {
    if (preset_id == "low") return "LOW";
    if (preset_id == "medium") return "MEDIUM";
    if (preset_id == "high") return "HIGH";
    return "MAX";
}

std::string MenuHub::graphics_quality_description(std::string_view preset_id) const {
    if (preset_id == "low") return "Lower samples and shadow detail for older or battery-sensitive devices.";
    if (preset_id == "medium") return "Balanced samples and shadow detail for everyday play.";
    if (preset_id == "high") return "Sharper edges and textures with richer shadow detail.";
    return "Highest supported preset for this renderer and device.";
}

bool MenuHub::set_graphics_quality(std::string_view preset_id) {
    const std::string id = PlainText::lower_ascii(PlainText::trimmed(preset_id));
    if (std::find(PRESET_IDS.begin(), PRESET_IDS.end(), id) == PRESET_IDS.end()) return false;
    // Stored before the apply hook runs: the hook takes no argument, so an override has to read
    // the new preset from the hub. Picking the current preset again runs the hook again.
    _graphics_quality = id;
    apply_graphics_quality();
    return true;
}

// Unlike the interface mode, the control mode is not trimmed or lower-cased, so " semi_auto"
// counts as unknown and falls back to full auto.
bool MenuHub::set_army_control_mode(std::string_view mode, std::string_view context) {
    std::string id(mode);
    if (std::find(PlayerState::CONTROL_MODES.begin(), PlayerState::CONTROL_MODES.end(), id) ==
        PlayerState::CONTROL_MODES.end()) {
        id = std::string(PlayerState::CONTROL_MODE_FULL_AUTO);
    }
    // This must follow the fallback: an unknown mode in a context such as "ranked_duel" has become
    // full auto by now and is refused too, with the stored mode unchanged. A context shorter than
    // six characters is fine, since substr stops at its end.
    if (context.substr(0, 6) == "ranked" && id == PlayerState::CONTROL_MODE_FULL_AUTO) return false;
    _army_control_mode = id;
    return true;
}

bool MenuHub::set_anonymous_analytics_enabled(bool enabled) {
    _analytics = enabled;
    return true;
}

// Replaces the whole privacy record, and marks the service as existing even when consent is
// declined. Consent from an underage profile is still recorded as granted, but "eligible" comes
// back false. "saved" is false because the choice stays in memory.
Json MenuHub::set_rewarded_ad_consent(bool enabled, bool underage_profile) {
    _ads = RewardedAdPrivacy{true, enabled, underage_profile};
    return Json{{"applied", true}, {"saved", false}, {"eligible", enabled && !underage_profile}};
}

// A null value removes the entry instead of storing a null; removing a key that is not there
// changes nothing.
void MenuHub::set_remote_service_status(std::string_view key, const Json& value) {
    if (value.is_null()) {
        _service_status.erase(std::string(key));
    } else {
        _service_status[std::string(key)] = value;
    }
}

// Withdrawing consent is refused just like granting it, since the flag is not looked at.
Json MenuHub::set_retention_analytics_consent(bool) { return refused("started", "profile_authority_offline"); }

Json MenuHub::request_remote_casual_queue(std::string_view, int, std::string_view, bool) {
    return refused("started", "casual_authority_unavailable");
}

Json MenuHub::cancel_remote_casual_queue() { return refused("started", "casual_authority_unavailable"); }

Json MenuHub::join_remote_casual_match(std::string_view) { return refused("started", "casual_match_unavailable"); }

Json MenuHub::refresh_remote_casual_state(std::string_view) {
    return refused("started", "casual_authority_unavailable");
}

Json MenuHub::begin_native_oidc_login() { return refused("started", "account_authority_offline"); }

Json MenuHub::set_remote_display_name(std::string_view) { return refused("started", "profile_authority_offline"); }

Json MenuHub::set_local_display_name(std::string_view) { return refused("applied", "missing_account"); }

Json MenuHub::export_account_data() { return refused("written", "account_export_unavailable"); }

// No device profile is held here, so there is no account to delete.
Json MenuHub::begin_local_account_deletion() { return refused("started", "missing_account"); }

// No deletion can have begun, because begin_local_account_deletion refuses, so the token and
// phrase are not examined.
Json MenuHub::confirm_local_account_deletion(std::string_view, std::string_view) {
    return refused("deleted", "deletion_not_started");
}

bool MenuHub::set_preferred_faction_id(std::string_view faction_id) {
    const std::string id = PlainText::lower_ascii(PlainText::trimmed(faction_id));
    const std::vector<std::string> playable = ContentCatalog::playable_race_ids();
    if (std::find(playable.begin(), playable.end(), id) == playable.end()) return false;
    _faction_id = id;
    return true;
}

// The hero id is compared as given, so unlike the faction id it must already have the catalog's
// exact spelling.
bool MenuHub::set_preferred_hero_id(std::string_view hero_id) {
    const std::vector<std::string> selectable = HeroCatalog::selectable_ids();
    if (std::find(selectable.begin(), selectable.end(), hero_id) == selectable.end()) return false;
    _hero_id = std::string(hero_id);
    return true;
}

// The error_code form reports a missing or unreadable path as false instead of throwing. A
// directory at that path does not count as a save.
bool MenuHub::has_save() const {
    std::error_code ec;
    return std::filesystem::is_regular_file(_save_path, ec);
}

std::string MenuHub::begin_offline_match(const Json& record) {
    // A newly opened match replaces a host left from an earlier hand-off.
    _pending_host.reset();
    _active_match = record;
    // Written after the copy, so a "match_id" already in the record is overwritten and each opened
    // match gets a fresh one.
    _active_match["match_id"] = "match_" + SecureRandom::hex(8);
    return _active_match["match_id"].get<std::string>();
}

Json MenuHub::ensure_offline_match(const Json& record) {
    // The active match starts out as null, which is not an object, so the first call opens one.
    // Once a match is active the record is ignored, and the pending host is left alone in either
    // case.
    if (!_active_match.is_object() || _active_match.empty()) {
        _active_match = record;
        _active_match["match_id"] = "match_" + SecureRandom::hex(8);
    }
    // The id is present on both paths, because the two functions that fill the active match each
    // write it.
    return Json{{"applied", true}, {"match_id", _active_match["match_id"]}};
}

std::optional<MatchConfig> MenuHub::take_pending_config() {
    std::optional<MatchConfig> out = std::move(_pending_config);
    // Moving from an optional leaves it engaged, so without this reset has_pending_config would
    // stay true and a second take would return a moved-from config.
    _pending_config.reset();
    return out;
}

std::shared_ptr<MatchHost> MenuHub::take_pending_host() {
    // The hub gives up its share of the host here, so the caller's pointer decides how long the
    // host lives from now on.
    std::shared_ptr<MatchHost> out = std::move(_pending_host);
    _pending_host.reset();
    return out;
}

// ---------------------------------------------------------------- Velkane HQ

Json MenuHub::daily_supply_state() {
    // The choices are listed even though none can be taken: the free supply is marked unavailable
    // and claim_daily_supply refuses.
    return Json{{"day_index", 0},
                {"free_available", false},
                {"choices", Json::array({Json{{"id", "coins"}, {"label", "80 Coins"}},
                                         Json{{"id", "diamonds"}, {"label", "5 Diamonds"}},
                                         Json{{"id", "cosmetic_trial"}, {"label", "Cosmetic Trial"}}})}};
}

// The viewport and the online override have no effect here. The snapshot comes through a virtual
// call, so a subclass that overrides only competitive_snapshot changes this view as well.
Json MenuHub::mobile_competitive_state(float, float, int) { return ranked_action_view(competitive_snapshot()); }

Json MenuHub::claim_daily_supply(std::string_view) { return refused("applied", "profile_unavailable"); }
Json MenuHub::claim_daily_mission(std::string_view) { return refused("applied", "profile_unavailable"); }
Json MenuHub::claim_weekly_mission(std::string_view) { return refused("applied", "profile_unavailable"); }
Json MenuHub::reroll_daily_mission(int, bool) { return refused("applied", "profile_unavailable"); }
Json MenuHub::claim_season_reward(int, std::string_view) { return refused("applied", "profile_unavailable"); }
Json MenuHub::equip_season_badge(std::string_view) { return refused("applied", "profile_unavailable"); }
Json MenuHub::claim_velkane_road_reward(int) { return refused("applied", "profile_unavailable"); }

// ---------------------------------------------------------------- COMPETE

Json MenuHub::start_commander_trial(const Json&, std::string_view) {
    return refused("started", "invalid_trial_packet_or_faction");
}
Json MenuHub::request_remote_ranked_queue(std::string_view, int, std::string_view) {
    return refused("started", "ranked_authority_unavailable");
}
Json MenuHub::cancel_remote_ranked_queue() { return refused("started", "ranked_authority_unavailable"); }
Json MenuHub::join_remote_ranked_match(std::string_view) { return refused("started", "ranked_authority_unavailable"); }
Json MenuHub::refresh_remote_ranked_state(std::string_view) { return refused("started", "ranked_authority_unavailable"); }
Json MenuHub::request_remote_leaderboard_refresh() { return refused("started", "leaderboard_authority_unavailable"); }
Json MenuHub::set_rival_state(std::string_view, std::string_view, bool) {
    return refused("applied", "rival_not_found");
}
Json MenuHub::send_rival_reaction(std::string_view, std::string_view) {
    return refused("applied", "rival_not_available");
}
Json MenuHub::create_and_start_rival_challenge(std::string_view) { return refused("started", "rival_not_available"); }
Json MenuHub::start_rival_challenge(std::string_view) { return refused("started", "rival_challenge_not_found"); }
Json MenuHub::share_rival_replay(std::string_view) { return refused("applied", "rival_challenge_not_found"); }
Json MenuHub::prepare_shared_rival_replay(std::string_view) { return refused("started", "rival_challenge_not_found"); }

Json MenuHub::ranked_action_view(const Json& competitive) {
    // The lookups below read a const object, which cannot create a missing key, so
    // ranked_presentation has to supply all four fields.
    const Json button = MobileCompetitiveState::ranked_presentation(competitive);
    return Json{{"ranked_action_id", button["action_id"]},
                {"ranked_action_text", button["action_text"]},
                {"ranked_action_enabled", button["enabled"]},
                {"ranked_action_tooltip", button["tooltip"]}};
}

// ---------------------------------------------------------------- CLAN

Json MenuHub::remote_clan_war_data() const {
    // The formats are written out here while rosters are checked by ClanRules, so the two need to
    // stay in step.
    return Json{{"wars", Json::array()},
                {"formats", Json::array({"2v2", "3v3", "4v4", "5v5", "6v6"})},
                {"bots_allowed", false}};
}

std::string MenuHub::clean_clan_invite_code(std::string_view code) { return ClanRules::clean_invite_code(code); }

std::string MenuHub::clean_clan_war_ref(std::string_view ref) { return ClanRules::clean_war_ref(ref); }

std::string MenuHub::clan_war_roster_error(std::string_view format_id, const std::vector<std::string>& refs) {
    return ClanRules::validated_roster(format_id, refs).error;
}

Json MenuHub::request_remote_clan_create(std::string_view, std::string_view) {
    return refused("started", "clan_authority_offline");
}
Json MenuHub::request_remote_clan_join(std::string_view) { return refused("started", "clan_authority_offline"); }
Json MenuHub::request_remote_clan_invite() { return refused("started", "clan_authority_offline"); }
Json MenuHub::request_remote_clan_leave() { return refused("started", "clan_authority_offline"); }
Json MenuHub::request_remote_clan_member_action(std::string_view, std::string_view, std::string_view) {
    return refused("started", "clan_authority_offline");
}
Json MenuHub::request_remote_clan_war_leaderboard(std::string_view) {
    return refused("started", "clan_authority_offline");
}
Json MenuHub::request_remote_clan_war_create(std::string_view format_id, const std::vector<std::string>& refs) {
    const std::string roster = clan_war_roster_error(format_id, refs);
    // A roster fault takes precedence over the offline code, so the player can learn of a bad
    // roster even with no authority to reach.
    return refused("started", roster.empty() ? "clan_authority_offline" : roster);
}
Json MenuHub::request_remote_clan_war_accept(std::string_view war_ref, std::string_view format_id,
                                             const std::vector<std::string>& refs) {
    // The reference is checked before the roster, so when both are bad the caller sees
    // "clan_war_ref_invalid".
    if (clean_clan_war_ref(war_ref).empty()) return refused("started", "clan_war_ref_invalid");
    const std::string roster = clan_war_roster_error(format_id, refs);
    return refused("started", roster.empty() ? "clan_authority_offline" : roster);
}
// The ready flag plays no part: setting and clearing it get the same answer.
Json MenuHub::request_remote_clan_war_ready(std::string_view war_ref, bool) {
    if (clean_clan_war_ref(war_ref).empty()) return refused("started", "clan_war_ref_invalid");
    return refused("started", "clan_authority_offline");
}
Json MenuHub::request_remote_clan_war_admit(std::string_view war_ref) {
    if (clean_clan_war_ref(war_ref).empty()) return refused("started", "clan_war_ref_invalid");
    return refused("started", "clan_authority_offline");
}
Json MenuHub::request_remote_clan_war_cancel(std::string_view war_ref) {
    if (clean_clan_war_ref(war_ref).empty()) return refused("started", "clan_war_ref_invalid");
    return refused("started", "clan_authority_offline");
}
Json MenuHub::join_remote_clan_war(std::string_view war_ref) {
    if (clean_clan_war_ref(war_ref).empty()) return refused("started", "clan_war_ref_invalid");
    // Joining has its own error code, unlike the other war requests, which answer
    // "clan_authority_offline".
    return refused("started", "clan_war_authority_unavailable");
}

}  // namespace qv
