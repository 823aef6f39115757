/*
 * Holds the active manifest, its predecessor and the rollback journal, and writes all three as one
 * document. Both apply methods verify first and pass the verdict to _apply, which settles
 * precedence and moves the old manifest back one step. Loading does not verify what it reads;
 * usable_manifest does that at the time of use. A change stays in memory even when writing fails,
 * and the "saved" member of the answer tells the caller so.
 */
#include "meta/competitive/season_manifest_store.hpp"

#include <chrono>

#include "core/atomic_file.hpp"
#include "core/dict.hpp"
#include "core/plain_text.hpp"
#include "meta/competitive/season_manifest.hpp"

namespace qv {
namespace {

std::int64_t now_or(std::int64_t unix_time) {
    if (unix_time >= 0) return unix_time;
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool is_authority(const Json& manifest) {
    return Dict::get_string(manifest, "signature_kind") == SeasonManifest::AUTHORITY_SIGNATURE_KIND;
}

std::string id_of(const Json& manifest) { return Dict::get_string(manifest, "manifest_id"); }

}  // namespace

SeasonManifestStore SeasonManifestStore::load_or_create(const std::string& path) {
    SeasonManifestStore store;
    store._storage_path = path;
    // A missing file is no error: the store starts empty with its path set, so the first save
    // creates the file.
    if (path.empty() || !AtomicFile::exists(path)) return store;
    const auto text = AtomicFile::read_text(path);
    const auto doc = text ? JsonText::parse(*text) : std::nullopt;
    // A document without a "schema" reads as 0 and is refused as unsupported, not as unreadable.
    if (!doc || !doc->is_object() || Dict::get_int(*doc, "schema", 0) != SCHEMA_VERSION) {
        store._last_load_error = !doc || !doc->is_object() ? "season_manifest_store_unreadable"
                                                           : "season_manifest_store_schema_unsupported";
        // Has to happen before the store is handed out, since the next save() writes to this same
        // path.
        store._last_kept_path = AtomicFile::keep_refused("season manifest store", path, store._last_load_error, now_or(-1));
        return store;
    }
    // A manifest slot holding anything but a dictionary loads as empty.
    store._active_manifest = Dict::get_object(*doc, "active_manifest");
    store._previous_manifest = Dict::get_object(*doc, "previous_manifest");
    // Entries that are not dictionaries are dropped; the rest keep their order.
    for (const Json& action : Dict::get_array(*doc, "rollback_journal")) {
        if (action.is_object()) store._rollback_journal.push_back(action);
    }
    return store;
}

Json SeasonManifestStore::apply_signed(const Json& manifest, std::int64_t unix_time) {
    return _apply(manifest, SeasonManifest::verify(manifest, unix_time), false, unix_time);
}

// Until set_authority_verifier supplies a trust store, the pointer is null and an authority
// manifest is refused.
Json SeasonManifestStore::apply_authority_signed(const Json& manifest, std::int64_t unix_time) {
    return _apply(manifest, SeasonManifest::verify_authority(manifest, _authority_verifier, unix_time), true,
                  unix_time);
}

Json SeasonManifestStore::_apply(const Json& manifest, const Json& verification, bool authority,
                                 std::int64_t unix_time) {
    if (!verification.value("valid", false)) {
        const std::string reason = Dict::get_string(verification, "reason");
        return {{"applied", false}, {"error", reason.empty() ? "manifest_invalid" : reason}};
    }
    if (!_active_manifest.empty()) {
        // Compares the whole document and must precede the revision test, which would refuse a
        // repeat for carrying an equal revision. A repeat leaves the previous manifest alone, so
        // rollback still has its target.
        if (manifest == _active_manifest) {
            return {{"applied", true}, {"duplicate", true}, {"saved", true}, {"manifest_id", id_of(manifest)}};
        }
        const bool active_authority = is_authority(_active_manifest);
        // An authority manifest that no longer verifies at this time stops blocking local ones
        // here, but the revision test below still applies to them.
        if (!authority && active_authority && _verify_active(unix_time).value("valid", false)) {
            return {{"applied", false}, {"error", "local_manifest_cannot_replace_authority"}};
        }
        // Revisions order manifests of one kind; an authority manifest
        // outranks a local one whatever the numbers say.
        const bool ordered = !(authority && !active_authority);
        // Authority revision 3 replaces local revision 40 because the test is skipped; over an
        // active authority revision 3, a different manifest also numbered 3 is refused.
        if (ordered && Dict::get_int(manifest, "revision", 0) <= Dict::get_int(_active_manifest, "revision", 0)) {
            return {{"applied", false}, {"error", "manifest_revision_not_newer"}};
        }
        // Only one step of history is kept. The first manifest ever applied leaves this slot
        // empty, and rollback then has nothing to restore.
        _previous_manifest = _active_manifest;
    }
    _active_manifest = manifest;
    const bool saved = save();
    return {{"applied", true}, {"saved", saved}, {"manifest_id", id_of(manifest)}};
}

Json SeasonManifestStore::rollback(const std::string& action_id, const std::string& reason, std::int64_t unix_time) {
    if (PlainText::trimmed(action_id).empty()) return {{"applied", false}, {"error", "missing_rollback_action_id"}};
    // A repeated action id returns the recorded action without swapping again; a second swap would
    // undo the first rollback.
    for (const Json& action : _rollback_journal) {
        if (Dict::get_string(action, "action_id") == action_id) {
            return {{"applied", false}, {"duplicate", true}, {"action", action}};
        }
    }
    if (_previous_manifest.empty()) return {{"applied", false}, {"error", "no_previous_known_good_manifest"}};
    // The replaced manifest becomes the previous one, so a rollback under a new id brings it back.
    // The action below reads both ids after the swap: active is the restored one, previous the
    // replaced one.
    std::swap(_active_manifest, _previous_manifest);
    const Json action = {
        {"action_id", action_id},
        {"reason", PlainText::cut_chars(reason, MAX_REASON_LENGTH)},
        {"restored_manifest_id", id_of(_active_manifest)},
        {"replaced_manifest_id", id_of(_previous_manifest)},
        {"created_at_unix", now_or(unix_time)},
    };
    _rollback_journal.push_back(action);
    const bool saved = save();
    return {{"applied", true}, {"saved", saved}, {"action", action}};
}

// The manifest's own kind selects the check. An empty manifest names no kind, goes to the local
// check and fails on its schema, which is how usable_manifest gives {} for a new store.
Json SeasonManifestStore::_verify_active(std::int64_t unix_time) const {
    if (is_authority(_active_manifest)) {
        return SeasonManifest::verify_authority(_active_manifest, _authority_verifier, unix_time);
    }
    return SeasonManifest::verify(_active_manifest, unix_time);
}

Json SeasonManifestStore::usable_manifest(std::int64_t unix_time) const {
    if (_verify_active(unix_time).value("valid", false)) return _active_manifest;
    return Json::object();
}

bool SeasonManifestStore::save() {
    // A store without a path works in memory only and reports "saved" as false.
    if (_storage_path.empty()) return false;
    const Json doc = {{"schema", SCHEMA_VERSION},
                      {"active_manifest", _active_manifest},
                      {"previous_manifest", _previous_manifest},
                      {"rollback_journal", _rollback_journal}};
    return AtomicFile::write_text(_storage_path, JsonText::canonical(doc));
}

}  // namespace qv
