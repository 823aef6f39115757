/*
 * Builds the application object, brings the device services up at start, runs the per-frame work
 * and takes everything down again. The constructor only settles the folder, the clock and a few
 * defaults; `start` then loads the documents and sets up the online parts. The services share the
 * profile: its id goes into the trial ledger and the competitive backend, so progression is loaded
 * before them. The `_ensure_*` methods create a service that is absent when it is needed, from the
 * same files.
 */
#include "ui/app/app_state.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "core/atomic_file.hpp"
#include "core/dict.hpp"
#include "core/user_data_dir.hpp"
#include "meta/competitive/season_manifest.hpp"
#include "net/online/competitive_api_client.hpp"
#include "net/online/desktop_oidc_login.hpp"
#include "net/online/metric_recorder.hpp"
#include "net/online/production_http_transport.hpp"
#include "net/online/server_trust_store.hpp"
#include "net/transport/net_context.hpp"
#include "net/transport/ranked_match_transport.hpp"
#include "sim/content/hero_catalog.hpp"

namespace qv {
namespace {

// A given folder is created with its parents and returned even if the creation failed, since the
// error code is dropped here. An empty option falls back to the `UserDataDir` path.
std::string resolved_user_folder(const AppState::Options& options) {
    if (!options.user_data_dir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(options.user_data_dir, ec);
        return options.user_data_dir;
    }
    return UserDataDir::path();
}

// Only the address of the result is kept, so a clock handed in through the options must outlive
// the `AppState`.
const Clock& resolved_clock(const AppState::Options& options) {
    return options.clock != nullptr ? *options.clock : SystemClock::instance();
}

}  // namespace

// The base class reads `options` before it is moved; from then on the initializers read
// `_options`, because `options` is left moved-from. They run in the order the members are
// declared, so `_options` must stay ahead of `_clock` and `_user_data_dir`, and `_clock` ahead of
// `_timers`.
AppState::AppState(Options options)
    : AppHub((std::filesystem::path(resolved_user_folder(options)) / SAVE_PATH).string()),
      _options(std::move(options)),
      _clock(&resolved_clock(_options)),
      _user_data_dir(resolved_user_folder(_options)),
      _timers(*_clock) {
    preferred_hero_id = std::string(HeroCatalog::DEFAULT_HERO_ID);
    settings_storage_path = user_file(SETTINGS_PATH);
}

AppState::AppState() : AppState(Options{}) {}

// The online objects go before the I/O context they run on.
AppState::~AppState() {
    // A pending remote host lets go of the transport before the transport goes.
    pending_host.reset();
    // The transport is shared, so another owner may keep it alive past this point; without the
    // disconnect its signal could still call into a destroyed object.
    if (remote_ranked_match_transport) {
        remote_ranked_match_transport->session_state_changed.disconnect(_ranked_transport_link);
    }
    remote_ranked_match_transport.reset();
    _retired_ranked_transports.clear();
    desktop_oidc_login.reset();
    remote_service_client.reset();
    remote_http_transport.reset();
    oidc_token_transport.reset();
    // The manifest store is a member and outlives this body, so its verifier is cleared before the
    // trust store is released.
    if (season_manifest_store) season_manifest_store->set_authority_verifier(nullptr);
    remote_server_trust.reset();
    _own_net_context.reset();
}

// The name must be relative: joining a path with an absolute one drops the folder.
std::string AppState::user_file(std::string_view name) const {
    return (std::filesystem::path(_user_data_dir) / std::string(name)).string();
}

// The flag is set before any work, so a second call does nothing.
void AppState::start() {
    if (_started) return;
    _started = true;
    // Failing to get the lock does not stop the start, it only sets the flag. With an empty folder
    // no lock is tried and the flag stays false.
    if (!_user_data_dir.empty()) _another_instance_running = !_instance_lock.acquire(_user_data_dir);
    // An interrupted deletion is finished before the services load, otherwise they would open
    // documents that are due to be erased.
    _resume_pending_local_deletion();
    _initialize_user_services();
    if (should_skip_automatic_remote_service_boundary(_runtime_feature_probe())) {
        remote_service_status = Json{{"ready", false},
                                     {"error", "android_e2e_remote_boundary_isolated"},
                                     {"environment", "staging"},
                                     {"public_services_online", false},
                                     {"network_owner", ANDROID_E2E_NETWORK_OWNER}};
    } else {
        _setup_remote_service_boundary();
    }
    // Runs in both cases above, also when the remote boundary was skipped.
    _setup_ranked_match_transport();
    _load_settings();
    // Comes after the settings because recording checks `anonymous_analytics_enabled`, which is
    // true until something changes it.
    record_anonymous_analytics("app_open", Json{{"online", false}});
    _apply_volume();
}

void AppState::process_frame(double delta_seconds) {
    _process_remote_io();
    _frame.run_frame(delta_seconds);
    _process_remote_frame_end();
    _timers.process();
}

bool AppState::should_skip_automatic_remote_service_boundary(const std::vector<std::string>& feature_tags) {
    return std::find(feature_tags.begin(), feature_tags.end(), ANDROID_E2E_FEATURE) != feature_tags.end();
}

// Passes on at most one tag: a report of {"a", "quorv_android_e2e"} gives {"quorv_android_e2e"},
// and one without it gives an empty list. The probe is tested first because calling an empty
// `std::function` throws.
std::vector<std::string> AppState::_runtime_feature_probe() const {
    std::vector<std::string> reported;
    if (_options.feature_probe) reported = _options.feature_probe();
    std::vector<std::string> tags;
    if (std::find(reported.begin(), reported.end(), ANDROID_E2E_FEATURE) != reported.end()) {
        tags.emplace_back(ANDROID_E2E_FEATURE);
    }
    return tags;
}

void AppState::_setup_remote_service_boundary() { _initialize_remote_service_boundary(); }

void AppState::_setup_ranked_match_transport() { _initialize_remote_ranked_match_transport(); }

void AppState::_initialize_user_services() {
    progression = std::make_unique<PlayerProgression>(PlayerProgression::load_or_create(user_file(PROFILE_PATH), *_clock));
    const std::string profile_id = progression->profile_id();

    trial_ledger = CommanderTrials::load_or_create(user_file(TRIAL_LEDGER_PATH), profile_id, *_clock);
    // The local seven-day pack only fills an empty cache; packets already in the ledger are kept.
    if (trial_ledger->cached_packets().empty()) {
        trial_ledger->cache_packets(
            CommanderTrials::local_seven_day_pack(profile_id, PlayerProgression::day_index(_now())));
    }

    competitive_backend = std::make_unique<CompetitiveBackendMock>(
        CompetitiveBackendMock::load_or_create(user_file(COMPETITIVE_BACKEND_PATH), *_clock));
    competitive_backend->create_guest("local_install:" + profile_id, profile_id);
    Json entitlement_ids = Json::array();
    for (const std::string& id : progression->entitlements()) entitlement_ids.push_back(id);
    // Repeated at each start, so the backend is handed the experience and entitlements the profile
    // holds now.
    competitive_backend->sync_permanent_profile(
        profile_id, Json{{"command_xp", progression->command_xp()}, {"entitlement_ids", entitlement_ids}});

    // A first start stores every service's document, so the device holds a
    // complete set from the start (the export and the deletion list them).
    const bool ads_stored = AtomicFile::exists(user_file(REWARDED_AD_STATE_PATH));
    rewarded_ad_service = std::make_unique<RewardedAdService>(
        RewardedAdService::load_or_create(user_file(REWARDED_AD_STATE_PATH), *progression));
    if (!ads_stored) rewarded_ad_service->save();
    const bool analytics_stored = AtomicFile::exists(user_file(ANALYTICS_PATH));
    analytics = std::make_unique<AnalyticsSink>(AnalyticsSink::load_or_create(user_file(ANALYTICS_PATH), *_clock));
    if (!analytics_stored) analytics->save();
    account_data_service = std::make_unique<AccountDataService>(_user_data_dir);
    // Dropping the store makes the next call read it from its file again, even if this method runs
    // a second time.
    season_manifest_store.reset();
    _ensure_season_manifest();
}

void AppState::_ensure_season_manifest() {
    if (!season_manifest_store) {
        season_manifest_store =
            std::make_unique<SeasonManifestStore>(SeasonManifestStore::load_or_create(user_file(SEASON_MANIFEST_PATH)));
    }
    const std::int64_t now = _now();
    if (!season_manifest_store->usable_manifest(now).empty()) return;
    const Json& active = season_manifest_store->active_manifest();
    // An authority-signed manifest is never replaced by a local one here, even when it is not
    // usable at this time.
    if (Dict::get_string(active, "signature_kind") == SeasonManifest::AUTHORITY_SIGNATURE_KIND) return;
    // One above the active revision and at least 1: revision 4 gives 5, a missing revision counts
    // as 0 and gives 1, and -3 gives 1 as well.
    const std::int64_t revision = std::max<std::int64_t>(1, Dict::get_int(active, "revision", 0) + 1);
    season_manifest_store->apply_signed(SeasonManifest::local_qa_manifest(revision, now), now);
}

PlayerProgression& AppState::_ensure_progression() {
    if (!progression) {
        progression =
            std::make_unique<PlayerProgression>(PlayerProgression::load_or_create(user_file(PROFILE_PATH), *_clock));
    }
    return *progression;
}

// A ledger whose profile id differs from the current profile is loaded again for the current one,
// so trials are not booked on a replaced profile.
void AppState::_ensure_trial_ledger() {
    const std::string& profile_id = _ensure_progression().profile_id();
    if (!trial_ledger || trial_ledger->profile_id != profile_id) {
        trial_ledger = CommanderTrials::load_or_create(user_file(TRIAL_LEDGER_PATH), profile_id, *_clock);
    }
}

// Checks the account apart from the backend: a backend that exists but lacks this profile still
// gets its guest account.
CompetitiveBackendMock& AppState::_ensure_competitive_backend() {
    const std::string profile_id = _ensure_progression().profile_id();
    if (!competitive_backend) {
        competitive_backend = std::make_unique<CompetitiveBackendMock>(
            CompetitiveBackendMock::load_or_create(user_file(COMPETITIVE_BACKEND_PATH), *_clock));
    }
    if (!competitive_backend->accounts().contains(profile_id)) {
        competitive_backend->create_guest("local_install:" + profile_id, profile_id);
    }
    return *competitive_backend;
}

// The profile is ensured first because the service is built on it.
void AppState::_ensure_rewarded_ads() {
    PlayerProgression& profile = _ensure_progression();
    if (!rewarded_ad_service) {
        rewarded_ad_service = std::make_unique<RewardedAdService>(
            RewardedAdService::load_or_create(user_file(REWARDED_AD_STATE_PATH), profile));
    }
}

// Unlike the start-up path, this does not save a newly created document.
void AppState::_ensure_analytics() {
    if (!analytics) {
        analytics = std::make_unique<AnalyticsSink>(AnalyticsSink::load_or_create(user_file(ANALYTICS_PATH), *_clock));
    }
}

// A missing sink gives the same answer as a switched-off setting, and no sink is created here. An
// upload is tried only after the sink reports the event as recorded, so a refused event starts
// none.
Json AppState::record_anonymous_analytics(const std::string& event_name, const Json& properties) {
    if (!anonymous_analytics_enabled || !analytics) {
        return Json{{"recorded", false}, {"error", "anonymous_analytics_disabled"}};
    }
    Json result = analytics->record(event_name, properties);
    if (Dict::get_bool(result, "recorded", false)) _upload_pending_analytics_remote();
    return result;
}

}  // namespace qv
