/*
 * Handles an account's data in two flows. For an export, build_export gathers the sections and
 * adds checksums, validate_export recomputes them, and write_export validates again before it
 * touches the disk. For a deletion, begin_deletion issues a ticket, authorize_deletion consumes it
 * once the typed phrase matches, and delete_local_files removes the files. The tickets in
 * _pending_deletions are the state shared between the first two deletion steps; the file removal
 * does not consult them, so the caller must keep the order. Expected refusals come back as JSON
 * with an error code.
 */
#include "meta/profile/account_data_service.hpp"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "core/atomic_file.hpp"
#include "core/clock.hpp"
#include "core/confined_path.hpp"
#include "core/dict.hpp"
#include "core/digest.hpp"
#include "core/plain_text.hpp"
#include "core/secure_random.hpp"
#include "core/user_data_dir.hpp"
#include "meta/profile/integrity_digest.hpp"

namespace qv {
namespace {

namespace fs = std::filesystem;

// Zero is a valid time; any negative value asks for the system clock.
std::int64_t time_or_now(std::int64_t unix_time) {
    return unix_time >= 0 ? unix_time : SystemClock::instance().unix_seconds();
}

// Accepts any letter case, such as "A.JSON". The length test must come first, because size() - 5
// would wrap around on a shorter path.
bool ends_with_json(const std::string& path) {
    return path.size() >= 5 && PlainText::lower_ascii(path.substr(path.size() - 5)) == ".json";
}

// The rewarded-ad records of one account: its requests (oldest first) and the
// results of those requests.
Json rewarded_ad_section(const RewardedAdService& ads, const std::string& account_id) {
    std::vector<Json> requests;
    for (const auto& [id, request] : ads.requests().items()) {
        if (Dict::get_string(request, "account_id") == account_id) requests.push_back(request);
    }
    // Requests with the same creation time keep the order in which the service lists them, and one
    // without a time sorts as 0, ahead of the dated ones.
    std::stable_sort(requests.begin(), requests.end(), [](const Json& a, const Json& b) {
        return Dict::get_int(a, "created_at_unix", 0) < Dict::get_int(b, "created_at_unix", 0);
    });
    Json request_list = Json::array();
    std::vector<std::string> ids;
    for (const Json& r : requests) {
        request_list.push_back(r);
        ids.push_back(Dict::get_string(r, "request_id"));
    }
    Json results = Json::array();
    for (const auto& [event_id, result] : ads.completed_events().items()) {
        // Results are tied to the account through their request id, so one whose request was not
        // collected above is left out.
        if (std::find(ids.begin(), ids.end(), Dict::get_string(result, "request_id")) != ids.end()) {
            results.push_back(result);
        }
    }
    return {{"consent_granted", ads.consent_granted()},
            {"underage", ads.underage()},
            {"requests", request_list},
            {"completed_events", results},
            {"completions_by_day", ads.completions_by_day()}};
}

Json written_error(std::string_view error) { return {{"written", false}, {"error", error}}; }

}  // namespace

AccountDataService::AccountDataService(std::string user_folder) : _user_folder(std::move(user_folder)) {}
AccountDataService::AccountDataService() : AccountDataService(UserDataDir::path()) {}

std::string AccountDataService::export_path(std::int64_t unix_seconds) const {
    // Only composes the path; no folder or file is created. The name depends on the second alone,
    // so two calls with the same time give the same path.
    return (fs::path(_user_folder) / EXPORT_FOLDER / ("quorv_velkane_account_" + std::to_string(unix_seconds) + ".json"))
        .string();
}

Json AccountDataService::_canonical(const Json& value) { return IntegrityDigest::canonical(value); }

std::string AccountDataService::_hash_value(const Json& value) { return IntegrityDigest::of(value); }

std::string AccountDataService::_document_hash(const Json& document) {
    Json copy = document;
    // A hash cannot cover itself, so the field is removed from a copy first. This lets the same
    // function serve both sides: while building, the field does not exist yet, and while
    // validating, it is ignored. The section hashes stay in and are covered.
    if (copy.contains("integrity") && copy["integrity"].is_object()) copy["integrity"].erase("document_hash");
    return _hash_value(copy);
}

// The profile is the one required source and must belong to the trimmed account id. The other
// sources are optional pointers, and a missing one leaves an empty section rather than failing the
// export.
Json AccountDataService::build_export(const std::string& account_id_in, const PlayerProgression* progression,
                                      const CommanderTrials* trial_ledger, AccountDataExporter* competitive_backend,
                                      const RewardedAdService* rewarded_ad_service, const AnalyticsSink* analytics,
                                      std::int64_t unix_time) const {
    const std::string account_id = PlainText::trimmed(account_id_in);
    if (account_id.empty() || progression == nullptr || progression->profile_id() != account_id) {
        return {{"valid", false}, {"error", "account_profile_mismatch"}};
    }
    const auto export_id = SecureRandom::id("account_export", 12);
    if (!export_id) return {{"valid", false}, {"error", "secure_random_unavailable"}};
    // These empty lists stay when there is no ledger or when it belongs to another profile, so the
    // section keeps its shape and no other profile's receipts get in.
    Json trials = {{"receipts", Json::array()}, {"cached_packets", Json::array()}};
    if (trial_ledger != nullptr && trial_ledger->profile_id == account_id) {
        trials = {{"receipts", Json(trial_ledger->receipts())}, {"cached_packets", Json(trial_ledger->cached_packets())}};
    }
    const Json sections = {
        {"profile", progression->export_data()},
        {"commander_trials", trials},
        {"competitive", competitive_backend != nullptr ? competitive_backend->account_data_export(account_id)
                                                       : Json::object()},
        {"rewarded_ads", rewarded_ad_service != nullptr ? rewarded_ad_section(*rewarded_ad_service, account_id)
                                                        : Json::object()},
        {"local_analytics",
         {{"privacy_note", "Events contain only allowlisted aggregate properties and no account identifier."},
          {"events", analytics != nullptr ? analytics->events() : Json::array()}}},
    };
    Json section_hashes = Json::object();
    // One hash per section lets validation name the damaged section instead of only reporting that
    // something changed.
    for (auto it = sections.begin(); it != sections.end(); ++it) section_hashes[it.key()] = _hash_value(it.value());
    Json document = {
        {"schema", EXPORT_SCHEMA},
        {"format", FORMAT_ID},
        {"export_id", *export_id},
        {"account_id", account_id},
        {"created_at_unix", time_or_now(unix_time)},
        {"sections", sections},
        {"integrity",
         {{"kind", CHECKSUM_KIND},
          {"section_hashes", section_hashes},
          {"trust_notice", "Checksums detect file damage; they are not a server signature."}}},
        {"excluded", {"local signing/test keys", "other players' account records", "platform authentication secrets"}},
    };
    // Must remain the last change to the document: the hash covers every other field, so anything
    // edited afterwards would make validation fail.
    document["integrity"]["document_hash"] = _document_hash(document);
    return {{"valid", true}, {"document", document}};
}

// Checks go from cheap to costly: schema, format, structure and checksum kind come before any
// hashing. The first failure decides the error code.
Json AccountDataService::validate_export(const Json& document) {
    auto refused = [](std::string_view error) { return Json{{"valid", false}, {"error", error}}; };
    if (!document.is_object() || Dict::get_int(document, "schema", 0) != EXPORT_SCHEMA) {
        return refused("export_schema_unsupported");
    }
    if (Dict::get_string(document, "format") != FORMAT_ID) return refused("export_format_invalid");
    const Json* sections = Dict::find(document, "sections");
    const Json* integrity = Dict::find(document, "integrity");
    // Rejects a field that is present with the wrong type. An absent one passes this test and is
    // left to the later checks.
    if ((sections != nullptr && !sections->is_object()) || (integrity != nullptr && !integrity->is_object())) {
        return refused("export_structure_invalid");
    }
    const Json& section_map = Dict::get_object(document, "sections");
    const Json& integrity_map = Dict::get_object(document, "integrity");
    if (Dict::get_string(integrity_map, "kind") != CHECKSUM_KIND) return refused("export_checksum_kind_invalid");
    const Json& recorded = Dict::get_object(integrity_map, "section_hashes");
    // Walks the sections that are present, so a section removed from the file is not noticed here.
    // The document hash below catches that, because it covers the whole set of sections.
    for (auto it = section_map.begin(); it != section_map.end(); ++it) {
        if (!Digest::constant_time_equal(Dict::get_string(recorded, it.key()), _hash_value(it.value()))) {
            return {{"valid", false}, {"error", "section_checksum_mismatch"}, {"section", it.key()}};
        }
    }
    if (!Digest::constant_time_equal(Dict::get_string(integrity_map, "document_hash"), _document_hash(document))) {
        return refused("document_checksum_mismatch");
    }
    return {{"valid", true}, {"account_id", Dict::get_string(document, "account_id")}};
}

Json AccountDataService::write_export(const std::string& path, const Json& document) const {
    // A damaged or altered document is refused before any folder is created, and its specific
    // validation error is passed on to the caller.
    const Json validation = validate_export(document);
    if (!validation["valid"].get<bool>()) {
        const std::string error = Dict::get_string(validation, "error");
        return written_error(error.empty() ? "invalid_export" : error);
    }
    // The path must resolve inside the per-user folder and end in .json; both failures share one
    // error code.
    const auto target = ConfinedPath::resolve(_user_folder, path);
    if (!target || !ends_with_json(*target)) return written_error("export_path_must_be_user_json");
    std::error_code ec;
    const fs::path parent = fs::path(*target).parent_path();
    fs::create_directories(parent, ec);
    // An error from creating the folders matters only if the folder is still not there afterwards.
    if (ec && !fs::is_directory(parent)) return written_error("cannot_create_export_directory");
    // The folder may have been a link out of the per-user folder.
    if (!ConfinedPath::resolve(_user_folder, *target)) return written_error("export_path_must_be_user_json");
    // The indentation does not affect the checksums, since they are computed from the JSON values
    // and not from the file's text.
    switch (AtomicFile::write_text_checked(*target, document.dump(2))) {
        case AtomicFile::WriteOutcome::WRITTEN:
            break;
        case AtomicFile::WriteOutcome::CANNOT_OPEN:
        case AtomicFile::WriteOutcome::CANNOT_WRITE:
            return written_error("cannot_open_export");
        case AtomicFile::WriteOutcome::CANNOT_FINALIZE:
            return written_error("cannot_finalize_export");
    }
    // Returns the path as the caller gave it beside the resolved absolute one. Indexing the hash
    // directly is allowed here because validation has already compared it.
    return {{"written", true},
            {"path", path},
            {"absolute_path", fs::absolute(*target, ec).string()},
            {"document_hash", document["integrity"]["document_hash"]}};
}

// Deletes nothing itself. It stores a ticket under a random token and returns the phrase that the
// player must type back before the expiry time.
Json AccountDataService::begin_deletion(const std::string& account_id_in, const std::string& display_name,
                                        std::int64_t unix_time) {
    const std::string account_id = PlainText::trimmed(account_id_in);
    if (account_id.empty()) return {{"started", false}, {"error", "missing_account"}};
    const auto token = SecureRandom::id("delete_ticket", 16);
    if (!token) return {{"started", false}, {"error", "secure_random_unavailable"}};
    // The phrase uses the last six characters in upper case: an id ending in "ab12cd" gives
    // "DELETE AB12CD". An id of six characters or fewer is used whole.
    std::string tail = account_id.size() > 6 ? account_id.substr(account_id.size() - 6) : account_id;
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    const std::int64_t now = time_or_now(unix_time);
    const Json ticket = {{"account_id", account_id},
                         {"account_fingerprint", Digest::sha256_hex(account_id).substr(0, 16)},
                         {"display_name", display_name},
                         {"confirmation_phrase", "DELETE " + tail},
                         {"created_at_unix", now},
                         {"expires_at_unix", now + DELETION_TOKEN_TTL_SECONDS},
                         {"consumed", false}};
    // Each call adds its own ticket; an earlier one for the same account is not withdrawn and runs
    // until its own expiry.
    _pending_deletions[*token] = ticket;
    return {{"started", true},
            {"token", *token},
            {"confirmation_phrase", ticket["confirmation_phrase"]},
            {"expires_at_unix", ticket["expires_at_unix"]},
            {"warning", "Deletion removes local progression, receipts, purchases, and analytics. Export first if wanted."}};
}

// Refusals leave the ticket unconsumed, so a mistyped phrase can be tried again until it expires.
// Success marks it consumed, and the same token is then refused.
Json AccountDataService::authorize_deletion(const std::string& token, const std::string& account_id,
                                            const std::string& typed_phrase, std::int64_t unix_time) {
    auto refused = [](std::string_view error) { return Json{{"authorized", false}, {"error", error}}; };
    const auto found = _pending_deletions.find(token);
    if (found == _pending_deletions.end()) return refused("deletion_ticket_unknown");
    // A reference into the map, not a copy, so setting the consumed flag below lasts beyond this
    // call.
    Json& ticket = found->second;
    if (ticket["consumed"].get<bool>()) return refused("deletion_ticket_consumed");
    // The expiry second itself is still accepted; refusal starts one second later.
    if (time_or_now(unix_time) > ticket["expires_at_unix"].get<std::int64_t>()) return refused("deletion_ticket_expired");
    // Compared as given, while begin_deletion stored the trimmed id, so the caller must pass it
    // without surrounding spaces.
    if (ticket["account_id"] != account_id) return refused("deletion_account_mismatch");
    // Spaces around the typed phrase are ignored, but its letter case must match.
    if (!Digest::constant_time_equal(PlainText::trimmed(typed_phrase), ticket["confirmation_phrase"].get<std::string>())) {
        return refused("deletion_confirmation_mismatch");
    }
    // Drawn before the ticket is consumed, so a failure of the random source does not use up the
    // player's confirmation.
    const auto request_id = SecureRandom::id("delete_request", 12);
    if (!request_id) return refused("secure_random_unavailable");
    ticket["consumed"] = true;
    return {{"authorized", true},
            {"request_id", *request_id},
            {"account_id", ticket["account_id"]},
            {"account_fingerprint", ticket["account_fingerprint"]}};
}

// Removes each listed file together with its temporary, backup and set-aside copies, since any of
// them may still hold the account's data. A failure is recorded and the remaining files are still
// tried.
Json AccountDataService::delete_local_files(const std::vector<std::string>& paths) const {
    Json removed = Json::array();
    Json failures = Json::array();
    auto remove_one = [&](const fs::path& file) {
        std::error_code ec;
        // Looks at the link itself rather than its target, so a dangling link is still found and
        // removed. A file that does not exist is neither a removal nor a failure.
        if (!fs::exists(fs::symlink_status(file, ec))) return;
        if (fs::remove(file, ec)) {
            removed.push_back(file.string());
        } else {
            // remove() can return false without an error code when the file vanished after the
            // check above; EIO then stands in, so the entry does not report error 0.
            failures.push_back({{"path", file.string()}, {"error", ec ? ec.value() : EIO}});
        }
    };
    for (const std::string& path : paths) {
        const auto target = ConfinedPath::resolve(_user_folder, path);
        if (!target) {
            failures.push_back({{"path", path}, {"error", "path_not_in_user_storage"}});
            continue;
        }
        const fs::path file(*target);
        remove_one(file);
        remove_one(file.string() + ".tmp");
        for (const std::string& left : AtomicFile::leftover_temporaries(file.string())) remove_one(left);
        remove_one(file.string() + ".bak");
        // Copies a service moved aside because it could not read them.
        const std::string aside_prefix = file.filename().string() + ".corrupt-";
        // Matching files are collected first and removed afterwards, because deleting entries
        // during a directory walk leaves it unspecified what the walk still sees. If the folder
        // cannot be opened, the error code keeps this from throwing and the list stays empty.
        std::error_code ec;
        std::vector<fs::path> aside;
        for (const auto& entry : fs::directory_iterator(file.parent_path(), ec)) {
            if (entry.path().filename().string().rfind(aside_prefix, 0) == 0) aside.push_back(entry.path());
        }
        // Directory order is unspecified; sorting gives the removals, and so the reported list, a
        // steady order.
        std::sort(aside.begin(), aside.end());
        for (const fs::path& copy : aside) remove_one(copy);
    }
    // Success means no failures, so a call that found nothing to remove also reports deleted as
    // true.
    return {{"deleted", failures.empty()}, {"removed", removed}, {"failures", failures}};
}

}  // namespace qv
