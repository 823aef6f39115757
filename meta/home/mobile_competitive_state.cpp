/*
 * Flattens several snapshots into one JSON object of display values, so a view can show them
 * without knowing the rules behind them. The build method clamps counts, picks singular or plural
 * wording and merges in two helpers' results: the ad texts and the ranked button. The ranked part
 * maps each known queue state to one fixed presentation, with a refresh action for unknown states.
 * Missing fields fall back to defaults chosen here, so a partial snapshot still yields a full set
 * of keys.
 */
#include "meta/home/mobile_competitive_state.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "core/dict.hpp"
#include "core/text_format.hpp"

namespace qv {

namespace {

// "waiting_for_players" -> "WAITING FOR PLAYERS"
std::string shout(std::string text) {
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char can hold for non-ASCII bytes.
    for (char& c : text) {
        c = c == '_' ? ' ' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return text;
}

// Sets the same six keys for each ranked state. The build method indexes them on a const Json,
// where a missing key is not allowed, so a key dropped here must also be dropped there.
Json presentation(const std::string& state, const std::string& status, const char* action_id,
                  const char* action_text, bool enabled, const char* tooltip) {
    return Json{{"state", state},        {"status_text", status},   {"action_id", action_id},
                {"action_text", action_text}, {"enabled", enabled}, {"tooltip", tooltip}};
}

struct AdText {
    std::string text;
    std::string tooltip;
};

// Eligibility is tested first, so a reason sent along with an eligible snapshot has no effect on
// the texts. Otherwise the reason selects the wording, and an unknown reason gets the general
// unavailable text.
AdText ad_texts(const Json& rewarded_ad) {
    if (Dict::get_bool(rewarded_ad, "eligible", false)) {
        const std::int64_t remaining = Dict::get_int(rewarded_ad, "remaining_today", 0);
        // A negative allowance is shown as 0. The plural test can use the unclamped value, since
        // only exactly 1 is singular: 1 gives "reward", while 0 and -2 both give "rewards".
        const std::int64_t shown = std::max<std::int64_t>(0, remaining);
        return {TextFormat::printf("ADS %lld LEFT", TextFormat::lld(shown)),
                TextFormat::printf("%lld optional player-requested reward%s remain today. No forced ads.",
                                   TextFormat::lld(shown), remaining == 1 ? "" : "s")};
    }
    const std::string reason = Dict::get_string(rewarded_ad, "reason", "unavailable");
    if (reason == "offline") {
        return {"ADS OFFLINE", "Optional rewarded ads need a connection. Offline play is unaffected."};
    }
    if (reason == "consent_required") {
        return {"ADS OFF", "Optional rewarded ads are disabled until the player opts in."};
    }
    if (reason == "underage_ads_disabled") return {"ADS SAFE", "Rewarded ads are disabled for this profile."};
    if (reason == "daily_cap_reached") return {"ADS USED", "Today's two optional rewarded ads are complete."};
    return {"ADS UNAVAILABLE", "Optional rewarded ads are currently unavailable."};
}

}  // namespace

// Picks a unit by magnitude, divides, keeps one decimal and drops it when it is zero. The sign
// comes from the original value, so -12345 becomes "-12.3K".
std::string MobileCompetitiveState::compact_number(std::int64_t value) {
    // The magnitude as unsigned, so the most negative value has one too.
    const std::uint64_t magnitude =
        value < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    // Values up to four digits are printed exactly; shortening starts at 10000, which becomes
    // "10K".
    if (magnitude < 10000) return std::to_string(value);
    // Billions are the starting choice and the smaller units override it, so there is no larger
    // suffix: a trillion prints as "1000B".
    double divisor = 1e9;
    const char* suffix = "B";
    if (magnitude < 1000000) {
        divisor = 1e3;
        suffix = "K";
    } else if (magnitude < 1000000000) {
        divisor = 1e6;
        suffix = "M";
    }
    // printf's fixed conversion rounds the stored real to the nearest text,
    // a value exactly halfway to the even digit.
    char buffer[64];
    // The largest 64-bit magnitude divided by 1e9 has ten digits before the point, so the text
    // fits the buffer with plenty of room.
    std::snprintf(buffer, sizeof buffer, "%.1f", static_cast<double>(value) / divisor);
    std::string text = buffer;
    // Drops a zero decimal: 2000000 gives "2.0", then "2", then "2M". The size test keeps size() -
    // 2 from wrapping around on a shorter text.
    if (text.size() >= 2 && text.compare(text.size() - 2, 2, ".0") == 0) text.resize(text.size() - 2);
    return text + suffix;
}

// The transport flag is checked before the state, so without it the button stays disabled whatever
// the queue state says. A missing flag counts as off.
Json MobileCompetitiveState::ranked_presentation(const Json& competitive) {
    if (!Dict::get_bool(competitive, "public_ranked_transport_enabled", false)) {
        return presentation("unavailable", "PUBLIC MATCHMAKING NOT CONNECTED", "unavailable",
                            "RANKED QUEUE - NOT CONNECTED", false,
                            "Requires signed matchmaking authority and a verified live match transport.");
    }
    const Json& ranked = Dict::get_object(competitive, "ranked_state");
    // With the transport enabled but no state given, the player is treated as idle and can join
    // the queue.
    const std::string state = Dict::get_string(ranked, "state", "idle");
    if (state == "idle") {
        return presentation(state, "READY FOR RANKED DUEL", "join_queue", "JOIN RANKED QUEUE", true,
                            "Find an opponent using the selected faction.");
    }
    if (state == "joining_queue") {
        return presentation(state, "CONTACTING MATCHMAKER", "none", "JOINING QUEUE...", false,
                            "The signed queue request is in progress.");
    }
    if (state == "queued") {
        // A negative wait is shown as 0; 75 seconds reads "SEARCHING FOR OPPONENT - 75S", with no
        // conversion to minutes.
        const std::int64_t seconds =
            std::max<std::int64_t>(0, Dict::get_int(Dict::get_object(ranked, "ticket"), "queued_seconds", 0));
        return presentation(state, TextFormat::printf("SEARCHING FOR OPPONENT - %lldS", TextFormat::lld(seconds)), "cancel_queue",
                            "CANCEL QUEUE", true, "Leave the Ranked matchmaking queue.");
    }
    // Uses the same action as the idle state, so a retry is an ordinary queue join rather than a
    // separate request.
    if (state == "allocation_failed") {
        return presentation(state, "RANKED MATCH PREPARATION FAILED", "join_queue", "RETRY RANKED", true,
                            "The server could not prepare this match. Retry starts a new safe queue entry.");
    }
    if (state == "match") {
        // The match has a status of its own inside the "match" state. A completed one must not
        // offer to join, so it is handled first; any other status goes into the text, such as
        // "MATCH FOUND - WAITING FOR PLAYERS" when none is given.
        const std::string status =
            Dict::get_string(Dict::get_object(ranked, "match"), "status", "waiting_for_players");
        if (status == "completed") {
            return presentation(state, "RANKED RESULT READY", "refresh", "REFRESH RANKED STATUS", true,
                                "Refresh rating and queue state.");
        }
        return presentation(state, "MATCH FOUND - " + shout(status), "join_match", "JOIN RANKED MATCH", true,
                            "Connect to the assigned trusted match host.");
    }
    if (state == "connecting") {
        return presentation(state, "CONNECTING TO MATCH HOST", "none", "CONNECTING...", false,
                            "Opening the verified live match session.");
    }
    if (state == "connected") {
        return presentation(state, "RANKED MATCH CONNECTED", "none", "MATCH IN PROGRESS", false,
                            "The authoritative live match session is active.");
    }
    if (state == "disconnected") {
        return presentation(state, "MATCH CONNECTION LOST", "refresh", "RECONNECT", true,
                            "Refresh the match invitation and reconnect within the grace period.");
    }
    if (state == "completed") {
        return presentation(state, "RANKED MATCH COMPLETE", "refresh", "REFRESH RANKED STATUS", true,
                            "Refresh rating and queue state.");
    }
    if (state == "error") {
        // The error code itself becomes the visible text, with underscores turned into spaces:
        // "ranked_request_failed" shows as "RANKED ERROR - RANKED REQUEST FAILED".
        return presentation(state, "RANKED ERROR - " + shout(Dict::get_string(ranked, "error", "ranked_request_failed")),
                            "refresh", "RETRY RANKED STATUS", true, "Retry the signed Ranked status request.");
    }
    // An unrecognized state is passed on unchanged in the result, but the button can only refresh,
    // which gives the player a way out of it.
    return presentation(state, "CHECKING RANKED STATUS", "refresh", "REFRESH RANKED STATUS", true,
                        "Refresh the authoritative Ranked state.");
}

Json MobileCompetitiveState::build(const Json& profile, const Json& trial, const Json& competitive,
                                   const Json& rewarded_ad, bool online, double viewport_width,
                                   double viewport_height) {
    const bool linked = Dict::get_bool(Dict::get_object(competitive, "account"), "linked", false);
    const std::string identity_text = linked ? "LINKED" : "GUEST";
    const std::string network_text = online ? "ONLINE" : "OFFLINE";
    const std::string identity_sentence = linked ? "Account linked for restore and cross-device recovery."
                                                 : "Guest progress remains playable offline and can be linked later.";
    const std::string network_sentence =
        online ? "Online services reachable." : "Offline mode: core progression and cached activities remain available.";

    const std::int64_t pending = std::max<std::int64_t>(0, Dict::get_int(trial, "pending_lp", 0));
    const std::int64_t days = std::max<std::int64_t>(0, Dict::get_int(profile, "season_days_remaining", 0));
    // The profile's own flag wins over the day count. Only when it is absent do 3 days or fewer
    // count as ending soon, which includes a missing day count, since that becomes 0.
    const bool ending_soon = Dict::get_bool(profile, "season_ending_soon", days <= 3);
    const std::string season_name = Dict::get_string(profile, "season_name", "Current season");
    const AdText ad = ad_texts(rewarded_ad);
    const Json ranked = ranked_presentation(competitive);

    // Exactly 720 by 540 is both compact and supported, because both tests include the limit. 800
    // by 600 is supported and not compact; 700 by 600 is compact and not supported. The ad policy
    // flags default to forced ads and not player-initiated, so a snapshot without them does not
    // claim the friendlier policy.
    return Json{
        {"identity", linked ? "linked" : "guest"},
        {"identity_text", identity_text},
        {"online", online},
        {"network_text", network_text},
        {"identity_network_text", identity_text + " / " + network_text},
        {"identity_network_tooltip", identity_sentence + " " + network_sentence},
        {"pending_lp", pending},
        {"pending_text", pending > 0 ? TextFormat::printf("PENDING %lld LP", TextFormat::lld(pending)) : std::string("LP SYNCED")},
        {"pending_tooltip", pending > 0
                                ? TextFormat::printf("%lld LP is stored locally and awaits verified reconciliation.",
                                                   TextFormat::lld(pending))
                                : std::string("No Commander Trial LP is waiting for reconciliation.")},
        {"ad_eligible", Dict::get_bool(rewarded_ad, "eligible", false)},
        {"ad_reason", Dict::get_string(rewarded_ad, "reason", "unavailable")},
        {"ad_text", ad.text},
        {"ad_tooltip", ad.tooltip},
        {"season_days_remaining", days},
        {"season_ending_soon", ending_soon},
        {"season_text", days == 0 ? std::string("SEASON ENDED") : TextFormat::printf("SEASON %lldD", TextFormat::lld(days))},
        {"season_tooltip",
         TextFormat::printf("%s has %lld day%s remaining.", season_name.c_str(), TextFormat::lld(days),
                            days == 1 ? "" : "s")},
        {"coins_text", compact_number(Dict::get_int(profile, "coins", 0))},
        {"diamonds_text", compact_number(Dict::get_int(profile, "diamonds", 0))},
        {"compact", viewport_width <= MIN_SUPPORTED_VIEWPORT_WIDTH || viewport_height <= MIN_SUPPORTED_VIEWPORT_HEIGHT},
        {"viewport_supported",
         viewport_width >= MIN_SUPPORTED_VIEWPORT_WIDTH && viewport_height >= MIN_SUPPORTED_VIEWPORT_HEIGHT},
        {"viewport_size", Json::array({viewport_width, viewport_height})},
        {"ranked_transport_enabled", Dict::get_bool(competitive, "public_ranked_transport_enabled", false)},
        {"ranked_state", ranked["state"]},
        {"ranked_status_text", ranked["status_text"]},
        {"ranked_action_id", ranked["action_id"]},
        {"ranked_action_text", ranked["action_text"]},
        {"ranked_action_enabled", ranked["enabled"]},
        {"ranked_action_tooltip", ranked["tooltip"]},
        {"forced_ads", Dict::get_bool(rewarded_ad, "forced_ads", true)},
        {"player_initiated_ads_only", Dict::get_bool(rewarded_ad, "player_initiated_only", false)},
    };
}

}  // namespace qv
