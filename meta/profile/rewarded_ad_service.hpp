#pragma once
// Optional rewarded ads that pay a small Daily Supply extra: offered only to
// consenting adults, opened only by the player's own request, credited only
// for a completion that carries the trusted QA provider's signature and
// matches an open request, at most twice per day of the request, through the
// profile's single credit path. State lives in "rewarded_ad_state.json".
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/json_text.hpp"
#include "meta/profile/player_progression.hpp"

namespace qv {

class RewardedAdService {
public:
    static constexpr int SCHEMA_VERSION = 1;
    static constexpr int MAX_COMPLETIONS_PER_DAY = 2;
    static constexpr std::string_view TEST_PROVIDER = "local_rewarded_ad_qa";
    // Environment setting that replaces the shipped QA signing key (37
    // upper-case letters and underscores).
    static constexpr const char* QA_SIGNING_KEY_SETTING = "QUORV_VELKANE_AD_QA_KEY";
    static constexpr std::size_t QA_SIGNING_KEY_LENGTH = 37;

    struct Reward {
        std::string_view id;
        std::string_view display_name;
        int coins;
        int cosmetic_trial_matches;
    };
    static constexpr std::array<Reward, 2> REWARDS = {{
        {"daily_supply_coins", "25 Coins", 25, 0},
        {"daily_supply_cosmetic_trial", "1 Cosmetic Trial", 0, 1},
    }};

    // The service over the path, loaded from a valid file; a file that cannot
    // be used is moved aside. The profile must outlive the service.
    static RewardedAdService load_or_create(const std::string& path, PlayerProgression& progression);

    Json set_privacy_state(bool has_consent, bool is_underage);
    Json eligibility_state(bool online, std::int64_t unix_time = -1) const;
    Json request_reward(const std::string& account_id, const std::string& reward_id, bool user_initiated,
                        bool online, std::int64_t unix_time = -1);
    Json apply_completion(const Json& completion, std::int64_t unix_time = -1);
    static Json make_test_completion(const std::string& request_id, const std::string& account_id,
                                     const std::string& reward_id, const std::string& event_id);
    bool save();

    // The QA signing key in force (the setting, else the shipped value).
    static std::string qa_signing_key();

    const std::string& storage_path() const { return _storage_path; }
    bool consent_granted() const { return _consent_granted; }
    bool underage() const { return _underage; }
    const Json& requests() const { return _requests; }
    const Json& completed_events() const { return _completed_events; }
    const Json& completions_by_day() const { return _completions_by_day; }

    static std::string _sign_completion(const Json& completion);
    static std::string _validate_completion(const Json& completion);

    // Why the stored state was last refused ("" when it was not) and where it
    // was kept ("" when nothing was moved).
    const std::string& last_load_error() const { return _last_load_error; }
    const std::string& last_kept_path() const { return _last_kept_path; }

private:
    std::string _last_load_error;
    std::string _last_kept_path;
    RewardedAdService(std::string path, PlayerProgression& progression)
        : _storage_path(std::move(path)), _progression(&progression) {}
    void _load();
    std::int64_t _used_on(std::int64_t day) const;

    std::string _storage_path;
    PlayerProgression* _progression;
    bool _consent_granted = false;
    bool _underage = false;
    Json _requests = Json::object();
    Json _completed_events = Json::object();
    Json _completions_by_day = Json::object();
};

}  // namespace qv
