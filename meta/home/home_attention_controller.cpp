/*
 * Turns the snapshots into clamped numbers, derives a table of reveal flags from them, then walks
 * one if/else chain to pick a single card. The flags gate several of the cards, so a page that is
 * still hidden is not advertised by its card. The chain's order is the priority: the first
 * condition that holds wins. The result carries both the flags and the card, so the caller gets
 * them from the same inputs.
 */
#include "meta/home/home_attention_controller.hpp"

#include <algorithm>
#include <chrono>
#include <string>

#include "core/dict.hpp"

namespace qv {

namespace {

Json card(const char* id, const char* title, const char* body, const char* action_id, const char* tone) {
    return Json{{"id", id}, {"title", title}, {"body", body}, {"action_id", action_id}, {"tone", tone}};
}

}  // namespace

Json HomeAttentionController::build(const Json& profile, const Json& trial, const Json& competitive,
                                    const Json& service_status, bool has_resumable_match, std::int64_t unix_time) {
    // Any negative time, not just -1, reads the system clock; zero is taken as a real time.
    const std::int64_t now =
        unix_time >= 0 ? unix_time
                       : std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
    // A profile without a creation time counts as created now, so its age is 0 days and the
    // age-gated flags stay off.
    const std::int64_t created = Dict::get_int(profile, "created_at_unix", now);
    // Counts whole elapsed days, not calendar days: 90000 seconds after creation gives 90000 /
    // 86400 = 1. The clamp covers a creation time ahead of the clock.
    const std::int64_t age_days = std::max<std::int64_t>(0, (now - created) / SECONDS_PER_DAY);
    const std::int64_t raw_matches = Dict::get_int(profile, "matches_completed", 0);
    const std::int64_t matches = std::max<std::int64_t>(0, raw_matches);
    const std::int64_t level = std::max<std::int64_t>(1, Dict::get_int(profile, "command_level", 1));
    const bool online = Dict::get_bool(service_status, "public_services_online", false);
    const bool linked = Dict::get_bool(Dict::get_object(competitive, "account"), "linked", false);
    const std::string ranked_state = Dict::get_string(Dict::get_object(competitive, "ranked_state"), "state");

    // The thresholds build on each other. With 3 matches, level 2 and an age of 1 day, missions
    // and commander_trial are on, while faction_trial (level 3) and season_journey (3 days) are
    // still off.
    const Json reveals{
        {"core_battle", true},
        {"velkane_road", matches >= 1},
        {"missions", matches >= 2},
        {"faction_trial", level >= 3},
        {"daily_supply", matches >= 1 && age_days >= 1},
        {"commander_trial", matches >= 3},
        {"arena_league", level >= 5},
        {"account_link", matches >= 1 && online && !linked},
        {"season_journey", matches >= 3 && age_days >= 3},
        {"rewarded_ads", matches >= 1 && age_days >= 1},
    };
    // A flag name that is not in the table makes at() throw, so names used in the chain below must
    // match the keys above.
    const auto on = [&reveals](const char* flag) { return reveals.at(flag).get<bool>(); };

    Json primary;
    // Time-bound and unfinished battles come before rewards, and neither is gated by a reveal
    // flag. Rewards follow, then account linking, and a plain battle is the fallback.
    if (ranked_state == "match") {
        primary = card("ranked_match_ready", "RANKED MATCH READY", "Your verified opponent is waiting.",
                       "competition", "gold");
    } else if (has_resumable_match) {
        primary = card("resume_match", "RESUME BATTLE", "Continue your saved offline battle.", "resume", "gold");
    } else if (on("daily_supply") && Dict::get_bool(profile, "daily_supply_available", false)) {
        primary = card("daily_supply", "FREE DAILY SUPPLY", "Choose one free reward. No ad required.", "progress",
                       "green");
    } else if (on("commander_trial") && Dict::get_int(trial, "receipt_count", 0) <= 0) {
        primary = card("commander_trial", "TODAY'S COMMANDER TRIAL", "One deterministic mastery battle is ready.",
                       "progress", "gold");
    } else if (on("season_journey") && Dict::get_int(profile, "season_claimable_rewards", 0) > 0) {
        primary = card("season_reward", "SEASON REWARD READY", "Claim an earned Rarariz Uruvuvad reward.", "progress",
                       "green");
    } else if (on("missions") && (Dict::get_int(profile, "daily_missions_claimable", 0) > 0 ||
                                  Dict::get_int(profile, "weekly_missions_claimable", 0) > 0)) {
        primary = card("mission_reward", "ORDER COMPLETE", "A completed order reward is waiting.", "progress", "green");
    } else if (on("account_link")) {
        // Outranks the next-battle card for an online, unlinked player with at least one match. It
        // cannot hide the first-battle card, because its flag needs a completed match.
        primary = card("account_link", "PROTECT YOUR VELKANE",
                       "Link after your first sync to restore progress on another device.", "account", "dark");
    } else if (raw_matches <= 0) {
        primary = card("first_battle", "FIRST BATTLE",
                       "Learn one command, finish a short bot match, and reach Velkane Level 2.", "play", "gold");
    } else {
        primary = card("next_battle", "NEXT BATTLE", "Play at your pace; no streak or ad is required.", "play", "dark");
    }

    // The clamped values are returned, not the raw profile ones, so they agree with the flags
    // computed from them.
    return Json{{"schema", REVEAL_SCHEMA},     {"account_age_days", age_days}, {"matches_completed", matches},
                {"command_level", level},      {"reveals", reveals},           {"primary", primary},
                {"primary_count", 1}};
}

}  // namespace qv
