// The profile and rewards the screens read and claim: the profile snapshot
// (with the authority's totals over the device's when they are at hand) and
// the reward tracks of the device profile, each successful claim recorded
// and queued for upload.
#include <algorithm>
#include <array>

#include "core/dict.hpp"
#include "core/plain_text.hpp"
#include "ui/app/app_state.hpp"

namespace qv {

Json AppState::profile_snapshot() {
    PlayerProgression& profile = _ensure_progression();
    // Comes before the snapshot is taken, so the rested orders due by now are already in it.
    profile.refresh_rested_orders(true, _now());
    Json snapshot = profile.snapshot();
    // The device's label is set first. Each early return below leaves with purely local numbers
    // under this label.
    snapshot["economy_trust_domain"] = "device_local";
    if (!public_services_online || !remote_profile_data.is_object() || remote_profile_data.empty()) return snapshot;
    const Json& authority = Dict::get_object(remote_profile_data, "progression");
    if (authority.empty()) return snapshot;

    static constexpr std::array<std::string_view, 7> TOTALS = {
        "command_xp", "coins", "diamonds", "season_xp", "matches_completed", "wins", "cosmetic_trial_matches"};
    for (const std::string_view key : TOTALS) {
        const Json* value = Dict::find(authority, key);
        // Each total is replaced on its own. A missing or non-integer value keeps the device's
        // number, and a negative one becomes 0.
        if (value != nullptr && value->is_number_integer()) {
            snapshot[std::string(key)] = std::max<std::int64_t>(0, value->get<std::int64_t>());
        }
    }
    const std::int64_t command_xp = Dict::get_int(snapshot, "command_xp", 0);
    // Worked out again from the overlaid total, since the device's level fields may belong to a
    // different XP. If the level began at 500 XP in total and command_xp is 620, level_xp is 120.
    const int level = PlayerProgression::level_for_total_xp(command_xp);
    snapshot["command_level"] = level;
    snapshot["level_xp"] = command_xp - PlayerProgression::total_xp_for_level(level);
    snapshot["level_xp_required"] = PlayerProgression::xp_to_next_level(level);
    const std::int64_t season_xp = Dict::get_int(snapshot, "season_xp", 0);
    // Whole levels are the quotient, held at SEASON_LEVEL_COUNT, and the remainder is the
    // progress. With N points a level, 2N + 5 points give level 2 and 5 points.
    snapshot["season_level"] = std::clamp<std::int64_t>(season_xp / PlayerProgression::SEASON_XP_PER_LEVEL, 0,
                                                        PlayerProgression::SEASON_LEVEL_COUNT);
    snapshot["season_level_xp"] = season_xp % PlayerProgression::SEASON_XP_PER_LEVEL;

    // Starts empty, so the authority's list replaces the device's entitlements instead of adding
    // to them. Repeated ids fall on the same key, and blank or non-text ids are left out.
    Json entitlements = Json::object();
    for (const Json& id : Dict::get_array(authority, "entitlement_ids")) {
        if (!id.is_string()) continue;
        const std::string trimmed = PlainText::trimmed(id.get<std::string>());
        if (!trimmed.empty()) entitlements[trimmed] = true;
    }
    snapshot["entitlements"] = entitlements;
    // Changed only here, after the overlay is complete, so this label does not appear on a
    // snapshot without the authority's data.
    snapshot["economy_trust_domain"] = "server_authoritative";
    return snapshot;
}

// The common end of every claim. A result that was not applied goes back unchanged, with no event
// and no upload. An empty event name skips the event but still queues the upload.
Json AppState::_after_claim(const Json& result, const std::string& event_name, const Json& properties) {
    if (!Dict::get_bool(result, "applied", false)) return result;
    if (!event_name.empty()) record_anonymous_analytics(event_name, properties);
    _queue_progression_sync();
    return result;
}

Json AppState::velkane_road_entries() { return _ensure_progression().velkane_road_entries(); }

Json AppState::claim_velkane_road_reward(std::int64_t level) {
    return _after_claim(_ensure_progression().claim_velkane_road_reward(level), "velkane_road_claimed",
                        Json{{"journey_level", level}, {"source", "velkane_road"}});
}

// The clock is read on each call, so the state follows the current time rather than the time of
// loading.
Json AppState::daily_supply_state() { return _ensure_progression().daily_supply_state(_now()); }

Json AppState::claim_daily_supply(const std::string& choice_id) {
    return _after_claim(_ensure_progression().claim_daily_supply(choice_id, _now()), "daily_supply_claimed",
                        Json{{"reward_id", choice_id}, {"source", "free_daily_supply"}});
}

Json AppState::daily_mission_entries() { return _ensure_progression().daily_mission_entries(_now()); }

Json AppState::reroll_daily_mission(std::int64_t slot_index, bool use_coins) {
    // A reroll changes the profile without being a claim, so it passes no event name and is only
    // queued for upload.
    return _after_claim(_ensure_progression().reroll_daily_mission(slot_index, _now(), use_coins), "", Json::object());
}

Json AppState::claim_daily_mission(const std::string& mission_id) {
    const Json result = _ensure_progression().claim_daily_mission(mission_id);
    // The mission's template is known only from the claim's result, so the claim has to run first.
    // "daily" stands in when the result carries no mission.
    const std::string type = Dict::get_string(Dict::get_object(result, "mission"), "template_id", "daily");
    return _after_claim(result, "daily_mission_claimed", Json{{"mission_type", type}});
}

Json AppState::weekly_mission_entries() { return _ensure_progression().weekly_mission_entries(_now()); }

Json AppState::claim_weekly_mission(const std::string& mission_id) {
    const Json result = _ensure_progression().claim_weekly_mission(mission_id);
    const std::string type = Dict::get_string(Dict::get_object(result, "mission"), "template_id", "weekly");
    return _after_claim(result, "weekly_mission_claimed", Json{{"mission_type", type}});
}

Json AppState::season_journey_entries() { return _ensure_progression().season_journey_entries(); }

Json AppState::claim_season_reward(std::int64_t level, const std::string& choice_id) {
    // Reports "fixed" when the reward offers no choice; the claim itself still receives the empty
    // choice_id.
    return _after_claim(_ensure_progression().claim_season_reward(level, choice_id), "season_reward_claimed",
                        Json{{"journey_level", level}, {"reward_id", choice_id.empty() ? "fixed" : choice_id}});
}

Json AppState::rewarded_ad_snapshot(bool online) {
    // Must run before the pointer below is used, because the service is created on demand.
    _ensure_rewarded_ads();
    _ensure_analytics();
    return rewarded_ad_service->eligibility_state(online, _now());
}

Json AppState::set_rewarded_ad_consent(bool enabled, bool underage_profile) {
    _ensure_rewarded_ads();
    _ensure_analytics();
    return rewarded_ad_service->set_privacy_state(enabled, underage_profile);
}

}  // namespace qv
