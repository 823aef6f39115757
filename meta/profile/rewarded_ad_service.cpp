/*
 * Turns a signed report of a watched ad into one profile reward, at most a fixed number of times
 * per day. A request is checked for consent, age, connection and the daily cap, then stored under
 * a random id; a completion must later match that stored request and carry a valid signature. The
 * reward is credited through the player's progression first, and only then are the request, event
 * and day count updated. These records live in the service's own file, apart from the profile, so
 * a completion involves two saves.
 */
#include "meta/profile/rewarded_ad_service.hpp"

#include "core/atomic_file.hpp"
#include "core/clock.hpp"
#include "core/dict.hpp"
#include "core/digest.hpp"
#include "core/plain_text.hpp"
#include "core/secure_random.hpp"
#include "meta/profile/local_signing_key.hpp"

namespace qv {
namespace {

constexpr std::string_view SHIPPED_QA_SIGNING_KEY = "QUORV_VELKANE_REWARDED_AD_QA_SIGN_KEY";
// Stops the build if the fallback's length differs from the one qa_signing_key passes along with
// it.
static_assert(SHIPPED_QA_SIGNING_KEY.size() == RewardedAdService::QA_SIGNING_KEY_LENGTH);

// Any negative time means "use the clock". Zero is taken as a real time, the start of the Unix
// epoch.
std::int64_t time_or_now(std::int64_t unix_time) {
    return unix_time >= 0 ? unix_time : SystemClock::instance().unix_seconds();
}

// Integer division drops the time of day, so all times within one day share a number. No time zone
// is applied.
std::int64_t day_of(std::int64_t unix_time) { return time_or_now(unix_time) / PlayerProgression::SECONDS_PER_DAY; }

// Null means the id is not in the reward table. It is asked both when a request starts and again
// when it completes, since a stored request may come from an earlier run.
const RewardedAdService::Reward* find_reward(std::string_view id) {
    for (const auto& reward : RewardedAdService::REWARDS) {
        if (reward.id == id) return &reward;
    }
    return nullptr;
}

// A missing key and a null both read as empty text, so validation treats them alike. Other
// non-string values are turned into text and can still be signed and compared.
std::string field_text(const Json& record, std::string_view key) {
    const Json* value = Dict::find(record, key);
    if (value == nullptr || value->is_null()) return {};
    return value->is_string() ? value->get<std::string>() : JsonText::plain(*value);
}

Json refused(std::string_view error) { return {{"applied", false}, {"error", error}}; }

}  // namespace

std::string RewardedAdService::qa_signing_key() {
    return LocalSigningKey::setting(QA_SIGNING_KEY_SETTING, QA_SIGNING_KEY_LENGTH, SHIPPED_QA_SIGNING_KEY);
}

// Always returns a usable service: a file that can't be loaded leaves the default state and an
// error text. The progression must outlive the service, because completions are credited through
// it.
RewardedAdService RewardedAdService::load_or_create(const std::string& path, PlayerProgression& progression) {
    RewardedAdService service(path, progression);
    service._load();
    return service;
}

void RewardedAdService::_load() {
    if (_storage_path.empty() || !AtomicFile::exists(_storage_path)) return;
    const auto text = AtomicFile::read_text(_storage_path);
    const auto doc = text ? JsonText::parse(*text) : std::nullopt;
    // A missing schema counts as 0. A JSON object with the wrong schema is reported as
    // unsupported; a failed read, bad JSON or a non-object is reported as unreadable.
    if (!doc || !doc->is_object() || Dict::get_int(*doc, "schema", 0) != SCHEMA_VERSION) {
        // Kept aside for inspection; the next save starts a fresh file.
        _last_load_error = doc && doc->is_object() ? "rewarded_ad_state_schema_unsupported" : "rewarded_ad_state_unreadable";
        _last_kept_path = AtomicFile::keep_refused("rewarded ads", _storage_path, _last_load_error,
                                                   SystemClock::instance().unix_seconds());
        return;
    }
    // Missing consent reads as not given, so requests stay refused until set_privacy_state grants
    // it.
    _consent_granted = Dict::get_bool(*doc, "consent_granted", false);
    _underage = Dict::get_bool(*doc, "underage", false);
    _requests = Dict::get_object(*doc, "requests");
    _completed_events = Dict::get_object(*doc, "completed_events");
    _completions_by_day = Dict::get_object(*doc, "completions_by_day");
}

// Writes the full state each time. Without a path it returns false, so callers report "saved" as
// false while the service goes on working in memory.
bool RewardedAdService::save() {
    if (_storage_path.empty()) return false;
    const Json doc = {{"schema", SCHEMA_VERSION},
                      {"consent_granted", _consent_granted},
                      {"underage", _underage},
                      {"requests", _requests},
                      {"completed_events", _completed_events},
                      {"completions_by_day", _completions_by_day}};
    return AtomicFile::write_text(_storage_path, JsonText::canonical(doc));
}

// Days are keyed by their number as text, and a day without an entry has zero completions.
std::int64_t RewardedAdService::_used_on(std::int64_t day) const {
    return Dict::get_int(_completions_by_day, std::to_string(day), 0);
}

// The new state holds in memory even if the save fails. "eligible" here weighs consent and age
// alone, leaving connection and daily cap to eligibility_state.
Json RewardedAdService::set_privacy_state(bool has_consent, bool is_underage) {
    _consent_granted = has_consent;
    _underage = is_underage;
    const bool saved = save();
    return {{"applied", true}, {"saved", saved}, {"eligible", has_consent && !is_underage}};
}

Json RewardedAdService::eligibility_state(bool online, std::int64_t unix_time) const {
    const std::int64_t used = _used_on(day_of(unix_time));
    std::string reason;
    // The first reason that applies wins, so a player without consent who is also offline is told
    // about consent. An empty reason is what makes the player eligible.
    if (!_consent_granted) {
        reason = "consent_required";
    } else if (_underage) {
        reason = "underage_ads_disabled";
    } else if (!online) {
        reason = "offline";
    } else if (used >= MAX_COMPLETIONS_PER_DAY) {
        reason = "daily_cap_reached";
    }
    // Goes negative if the stored count is above the cap, so the result below shows 0 instead.
    const std::int64_t remaining = MAX_COMPLETIONS_PER_DAY - used;
    return {{"eligible", reason.empty()},
            {"reason", reason},
            {"completed_today", used},
            {"remaining_today", remaining < 0 ? 0 : remaining},
            {"forced_ads", false},
            {"player_initiated_only", true}};
}

Json RewardedAdService::request_reward(const std::string& account_id, const std::string& reward_id,
                                       bool user_initiated, bool online, std::int64_t unix_time) {
    const Json eligibility = eligibility_state(online, unix_time);
    std::string error;
    // Player initiation outranks every other error. An account id that is blank once trimmed is
    // refused, but an accepted one is stored untrimmed, and the completion must repeat it exactly.
    if (!user_initiated) {
        error = "not_player_initiated";
    } else if (!eligibility["eligible"].get<bool>()) {
        error = eligibility["reason"].get<std::string>();
    } else if (find_reward(reward_id) == nullptr) {
        error = "unknown_reward";
    } else if (PlainText::trimmed(account_id).empty()) {
        error = "missing_account";
    }
    if (!error.empty()) return {{"started", false}, {"error", error}};
    const auto id = SecureRandom::id("ad_request", 12);
    // Gives up before anything is stored, so a failed id leaves no half-made request.
    if (!id) return {{"started", false}, {"error", "secure_random_unavailable"}};
    const std::int64_t now = time_or_now(unix_time);
    const Json request = {{"request_id", *id},
                          {"account_id", account_id},
                          {"reward_id", reward_id},
                          {"day_index", now / PlayerProgression::SECONDS_PER_DAY},
                          {"status", "awaiting_verified_completion"},
                          {"created_at_unix", now}};
    // Kept in memory before the save, so the request can still be completed in this session when
    // "saved" is false.
    _requests[*id] = request;
    const bool saved = save();
    return {{"started", true}, {"request", request}, {"saved", saved}};
}

// Each field is followed by "|" and the key comes last, as in
// "provider|event|request|account|reward|state|key". Making and checking a completion both rely on
// this field order. The signature is not among the fields, so adding it to the completion
// afterwards doesn't change the digest.
std::string RewardedAdService::_sign_completion(const Json& completion) {
    std::string text;
    for (const char* key : {"provider", "event_id", "request_id", "account_id", "reward_id", "state"}) {
        text += field_text(completion, key);
        text += '|';
    }
    text += qa_signing_key();
    return Digest::sha256_hex(text);
}

// Empty text means accepted. A missing event id gives "missing_event_id", while a missing provider
// falls through to "untrusted_provider" because it isn't in the list of required fields.
std::string RewardedAdService::_validate_completion(const Json& completion) {
    for (const char* key : {"event_id", "request_id", "account_id", "reward_id", "state"}) {
        if (field_text(completion, key).empty()) return std::string("missing_") + key;
    }
    if (field_text(completion, "provider") != TEST_PROVIDER) return "untrusted_provider";
    if (field_text(completion, "state") != "completed") return "completion_not_verified";
    // Compared in constant time, so the duration doesn't show where the two texts first differ.
    if (!Digest::constant_time_equal(field_text(completion, "signature"), _sign_completion(completion))) {
        return "invalid_signature";
    }
    return {};
}

Json RewardedAdService::make_test_completion(const std::string& request_id, const std::string& account_id,
                                             const std::string& reward_id, const std::string& event_id) {
    Json completion = {{"provider", TEST_PROVIDER}, {"event_id", event_id},   {"request_id", request_id},
                       {"account_id", account_id},  {"reward_id", reward_id}, {"state", "completed"}};
    // Signed last, once all six signed fields are in place. An empty id still gets a signature,
    // but validation then refuses it as missing.
    completion["signature"] = _sign_completion(completion);
    return completion;
}

Json RewardedAdService::apply_completion(const Json& completion, std::int64_t unix_time) {
    const std::string error = _validate_completion(completion);
    if (!error.empty()) return refused(error);
    const std::string event_id = field_text(completion, "event_id");
    // Looked up before the request, so a repeated event gets its first result back instead of the
    // plainer "request_already_completed". Nothing is credited again.
    if (const Json* earlier = Dict::find(_completed_events, event_id)) {
        return {{"applied", false}, {"duplicate", true}, {"result", *earlier}};
    }
    const std::string request_id = field_text(completion, "request_id");
    // Tested first because operator[] would insert a null entry for an unknown id. The pointer
    // leads into _requests itself, so the status written through it below is what gets saved; no
    // request may be added or removed while it is in use.
    Json* request = _requests.contains(request_id) ? &_requests[request_id] : nullptr;
    if (request == nullptr) return refused("unknown_request");
    // Catches a second event with a new id for a request that has already paid out.
    if (Dict::get_string(*request, "status") == "completed") {
        return {{"applied", false}, {"duplicate", true}, {"error", "request_already_completed"}};
    }
    const std::string reward_id = Dict::get_string(*request, "reward_id");
    if (field_text(completion, "account_id") != Dict::get_string(*request, "account_id") ||
        field_text(completion, "reward_id") != reward_id) {
        return refused("completion_request_mismatch");
    }
    // The cap counts against the day the player asked, not the day the
    // provider answered.
    const std::int64_t day =
        Dict::has(*request, "day_index") ? Dict::get_int(*request, "day_index", 0) : day_of(unix_time);
    const std::int64_t used = _used_on(day);
    // Checked again because request_reward counts completions, not open requests: several can be
    // started while one place is left, and only the first to complete fits under the cap.
    if (used >= MAX_COMPLETIONS_PER_DAY) return refused("daily_cap_reached");
    const Reward* reward = find_reward(reward_id);
    if (reward == nullptr) return refused("reward_rejected");
    const Json credit = _progression->_apply_reward(
        "rewarded_ad:" + event_id, 0, reward->coins, "verified_rewarded_ad",
        {{"reward_id", reward_id}, {"day_index", day}}, 0, 0, {}, reward->cosmetic_trial_matches);
    // Leaves before any count or status changes, so the request still awaits completion and uses
    // up none of the day's allowance.
    if (!credit.value("applied", false)) {
        const std::string credit_error = Dict::get_string(credit, "error");
        return refused(credit_error.empty() ? "reward_rejected" : credit_error);
    }
    const bool profile_saved = _progression->save();
    // With two completions already on that day, 3 is stored here and the result reports the cap
    // minus 3 as remaining.
    _completions_by_day[std::to_string(day)] = used + 1;
    (*request)["status"] = "completed";
    (*request)["completion_event_id"] = event_id;
    const Json result = {{"event_id", event_id},
                         {"request_id", request_id},
                         {"reward_id", reward_id},
                         {"day_index", day},
                         {"completed_today", used + 1},
                         {"remaining_today", MAX_COMPLETIONS_PER_DAY - used - 1},
                         {"reward", credit}};
    // Stored under the event id so that a repeat can be answered with this same result.
    _completed_events[event_id] = result;
    const bool saved = save();
    // "saved" needs both files written. A failed write is only reported: the reward stays applied
    // in memory.
    return {{"applied", true}, {"result", result}, {"saved", saved && profile_saved}};
}

}  // namespace qv
