// The player's data rights on the device: the portable export, and deletion
// in two steps (ticket, then typed confirmation) made safe against an
// interruption by a marker written before anything is erased; the next start
// finishes an erasure the marker still announces, before any profile loads.
#include <filesystem>

#include "core/atomic_file.hpp"
#include "core/dict.hpp"
#include "core/json_text.hpp"
#include "ui/app/app_state.hpp"

namespace qv {
namespace {

// The account export reads the local competitive service through this view.
class BackendExportView final : public AccountDataExporter {
public:
    // The view borrows the backend, so it may live no longer than the service behind it.
    // export_account_data builds one on the stack for a single build_export call.
    explicit BackendExportView(CompetitiveBackendMock& backend) : _backend(backend) {}
    Json account_data_export(const std::string& account_id) override { return _backend.account_data_export(account_id); }

private:
    CompetitiveBackendMock& _backend;
};

}  // namespace

// This one list serves both the confirmed deletion and the resume at the next start, so a personal
// file added here is covered by both. The deletion marker is not in it: it has to outlast these
// files and is removed by itself once they are gone.
std::vector<std::string> AppState::_personal_data_paths() const {
    return {user_file(SAVE_PATH),
            user_file(PROFILE_PATH),
            user_file(TRIAL_LEDGER_PATH),
            user_file(COMPETITIVE_BACKEND_PATH),
            user_file(REWARDED_AD_STATE_PATH),
            user_file(ANALYTICS_PATH)};
}

Json AppState::export_account_data() {
    PlayerProgression& profile = _ensure_progression();
    CompetitiveBackendMock& backend = _ensure_competitive_backend();
    _ensure_rewarded_ads();
    _ensure_analytics();
    _ensure_trial_ledger();
    if (!account_data_service) account_data_service = std::make_unique<AccountDataService>(_user_data_dir);

    // One time is used for the document and for the file name, so the two agree even if the clock
    // moves on in between.
    const std::int64_t now = _now();
    BackendExportView backend_view(backend);
    const Json built = account_data_service->build_export(profile.profile_id(), &profile, trial_ledger.get(),
                                                          &backend_view, rewarded_ad_service.get(), analytics.get(), now);
    if (!Dict::get_bool(built, "valid", false)) {
        return Json{{"written", false}, {"error", Dict::get_string(built, "error", "export_failed")}};
    }
    // Two exports within one second get their own files ("_2", "_3", ...), so
    // an earlier export is never replaced without a trace.
    std::string path = account_data_service->export_path(now);
    // Drops the five characters of ".json", which the loop puts back after the number: for a path
    // ending in "a.json" the stem ends in "a", and the next names tried are "a_2.json" and
    // "a_3.json".
    const std::string stem = path.substr(0, path.size() - 5);
    std::error_code ec;
    for (int copy = 2; std::filesystem::exists(path, ec) && copy < 1000; ++copy) {
        path = stem + "_" + std::to_string(copy) + ".json";
    }
    Json written = account_data_service->write_export(path, Dict::get_object(built, "document"));
    if (operational_telemetry) {
        operational_telemetry->record(
            "api_request", 1.0,
            Json{{"operation", "account_export"},
                 {"outcome", Dict::get_bool(written, "written", false) ? "success" : "failure"},
                 {"attempt", "local"}});
    }
    return written;
}

Json AppState::begin_local_account_deletion() {
    PlayerProgression& profile = _ensure_progression();
    CompetitiveBackendMock& backend = _ensure_competitive_backend();
    if (!account_data_service) account_data_service = std::make_unique<AccountDataService>(_user_data_dir);
    const Json& account = Dict::get_object(backend.accounts(), profile.profile_id());
    const std::string display_name = Dict::get_string(account, "display_name", "Local Commander");
    return account_data_service->begin_deletion(profile.profile_id(), display_name.empty() ? "Local Commander" : display_name,
                                                _now());
}

Json AppState::confirm_local_account_deletion(const std::string& token, const std::string& typed_phrase) {
    PlayerProgression& profile = _ensure_progression();
    CompetitiveBackendMock& backend = _ensure_competitive_backend();
    auto refused = [](std::string_view error) { return Json{{"deleted", false}, {"error", error}}; };
    // Unlike the first step, this one does not create the service: if no earlier call did, there
    // is no ticket that could be checked.
    if (!account_data_service) return refused("deletion_not_started");

    const std::string old_account_id = profile.profile_id();
    const Json authorization = account_data_service->authorize_deletion(token, old_account_id, typed_phrase, _now());
    if (!Dict::get_bool(authorization, "authorized", false)) {
        return refused(Dict::get_string(authorization, "error", "deletion_denied"));
    }
    // If the marker cannot be written, the deletion stops here with the account and its files
    // untouched. From the next line on, an interruption leaves a marker behind that makes the next
    // start erase the files.
    if (!_write_account_deletion_marker(authorization)) return refused("cannot_persist_deletion_marker");
    if (_options.after_deletion_marker_written) _options.after_deletion_marker_written();

    const Json deletion =
        backend.delete_account(old_account_id, Dict::get_string(authorization, "request_id"), _now());
    // An answer of "duplicate" is accepted like "applied", so a request the backend has already
    // carried out does not block the erasure of the files.
    if (!Dict::get_bool(deletion, "applied", false) && !Dict::get_bool(deletion, "duplicate", false)) {
        // The account is still in place, so the marker must go too, or the next start would erase
        // the files of an account whose deletion was refused.
        _remove_user_file(user_file(ACCOUNT_DELETION_MARKER_PATH));
        return refused(Dict::get_string(deletion, "error", "authority_deletion_failed"));
    }
    if (operational_telemetry) {
        operational_telemetry->record("deletion_request", 1.0,
                                      Json{{"outcome", "success"}, {"service", "local_authority"}});
    }
    // Nothing may write the personal files again once they are gone.
    progression.reset();
    // Once these resets are done, the references profile and backend taken at the top dangle, so
    // nothing below may use them.
    rewarded_ad_service.reset();
    trial_ledger.reset();
    competitive_backend.reset();
    analytics.reset();
    const Json erasure = account_data_service->delete_local_files(_personal_data_paths());
    if (!Dict::get_bool(erasure, "deleted", false)) {
        return Json{{"deleted", false},
                    {"error", "local_deletion_incomplete"},
                    {"details", erasure},
                    {"cleanup_will_resume_on_restart", true}};
    }
    _remove_user_file(user_file(ACCOUNT_DELETION_MARKER_PATH));

    pending_host.reset();
    pending_config.reset();
    pending_match_control_mode.clear();
    pending_trial_packet = Json::object();
    public_services_online = false;
    remote_profile_data = Json::object();
    remote_social_data = Json::object();
    // Runs after the old account's match, packet and remote data have been cleared. It has to
    // leave progression set again, because the answer below reads the new guest's id through it.
    _initialize_user_services();

    return Json{{"deleted", true},
                {"old_account_fingerprint", Dict::get_string(authorization, "account_fingerprint")},
                {"new_guest_profile_id", progression->profile_id()},
                {"authority_receipt", Dict::get_object(deletion, "receipt")},
                {"removed", Dict::get_array(erasure, "removed")}};
}

bool AppState::_write_account_deletion_marker(const Json& authorization) {
    // The marker holds the account's fingerprint, not its id. The resume step acts on the presence
    // of the file alone and reads none of these fields.
    const Json marker = Json{{"account_fingerprint", Dict::get_string(authorization, "account_fingerprint")},
                             {"created_at_unix", _now()},
                             {"request_id", Dict::get_string(authorization, "request_id")},
                             {"schema", 1},
                             {"state", MARKER_STATE}};
    return AtomicFile::write_text(user_file(ACCOUNT_DELETION_MARKER_PATH), JsonText::canonical(marker));
}

void AppState::_remove_user_file(const std::string& path) {
    // The error code is ignored: a file that is already missing is no failure, and the caller is
    // told nothing about the others.
    std::error_code ec;
    std::filesystem::remove(path, ec);
    std::filesystem::remove(path + ".tmp", ec);
    for (const std::string& left : AtomicFile::leftover_temporaries(path)) std::filesystem::remove(left, ec);
}

void AppState::_resume_pending_local_deletion() {
    const std::string marker = user_file(ACCOUNT_DELETION_MARKER_PATH);
    if (!AtomicFile::exists(marker)) return;
    // Uses a service object of its own, since account_data_service is created on demand and may
    // still be null at this point.
    const AccountDataService eraser(_user_data_dir);
    const Json erasure = eraser.delete_local_files(_personal_data_paths());
    // If something could not be erased, the marker stays and the following start tries again.
    if (Dict::get_bool(erasure, "deleted", false)) _remove_user_file(marker);
}

}  // namespace qv
