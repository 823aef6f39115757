#pragma once
// The device's queue of anonymous gameplay analytics: only allow-listed event
// names with allow-listed flat properties, personal data refused by key, at
// most 512 events in "analytics_events.json", handed out oldest first in
// batches of at most 32 and removed when the authority acknowledges them.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/clock.hpp"
#include "core/json_text.hpp"

namespace qv {

class AnalyticsSink {
public:
    static constexpr int SCHEMA_VERSION = 2;
    static constexpr std::size_t MAX_PENDING_EVENTS = 512;
    static constexpr std::int64_t MAX_BATCH_SIZE = 32;
    static constexpr std::int64_t MAX_EVENT_AGE_SECONDS = 31 * 86400;
    static constexpr std::int64_t FUTURE_TOLERANCE_SECONDS = 300;
    static constexpr std::size_t MAX_TEXT_LENGTH = 64;
    static constexpr std::int64_t MAX_MAGNITUDE = 2147483647;

    static constexpr std::array<std::string_view, 18> ALLOWED_EVENTS = {
        "app_open",
        "match_started",
        "match_completed",
        "velkane_road_claimed",
        "daily_supply_claimed",
        "daily_mission_claimed",
        "weekly_mission_claimed",
        "season_reward_claimed",
        "commander_trial_started",
        "commander_trial_submitted",
        "commander_trial_reconciled",
        "ranked_action",
        "rival_action",
        "rewarded_ad_offer_viewed",
        "rewarded_ad_started",
        "rewarded_ad_completed",
        "rewarded_ad_failed",
        "control_mode_changed",
    };
    static constexpr std::array<std::string_view, 11> FORBIDDEN_PROPERTY_KEYS = {
        "account_id", "profile_id", "device_id", "advertising_id", "email", "display_name",
        "provider_subject", "ip", "latitude", "longitude", "free_text",
    };
    static constexpr std::array<std::string_view, 19> ALLOWED_PROPERTY_KEYS = {
        "source",      "reason_code",     "mode_id",           "control_mode",    "day_slot",
        "reward_id",   "currency",        "amount_bucket",     "faction_id",      "result",
        "duration_bucket", "online",      "mission_type",      "journey_level",   "action_id",
        "pending_lp_bucket", "accepted_bucket", "rejected_bucket", "challenge_kind",
    };

    // The sink over the path, loaded from a readable file; a file that cannot
    // be used is moved aside. The clock stamps events and ages them.
    static AnalyticsSink load_or_create(const std::string& path, const Clock& clock = SystemClock::instance());

    Json record(const std::string& event_name, const Json& properties = Json::object());
    Json pending_batch(std::int64_t limit = MAX_BATCH_SIZE);
    Json acknowledge(const Json& event_ids);
    Json snapshot() const;
    Json clear();
    bool save();

    const std::string& storage_path() const { return _storage_path; }
    const Json& events() const { return _events; }

    static Json _validate_event(const Json& event_name, const Json& properties);

    // Why the stored queue was last refused ("" when it was not) and where it
    // was kept ("" when nothing was moved).
    const std::string& last_load_error() const { return _last_load_error; }
    const std::string& last_kept_path() const { return _last_kept_path; }

private:
    std::string _last_load_error;
    std::string _last_kept_path;
    AnalyticsSink(std::string path, const Clock& clock) : _storage_path(std::move(path)), _clock(&clock) {}
    void _load();
    void _prune_unuploadable_timestamps();

    std::string _storage_path;
    const Clock* _clock;
    Json _events = Json::array();
};

}  // namespace qv
