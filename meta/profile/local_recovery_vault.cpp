/*
 * Packs files as Base64 text, each with its own checksum, into one JSON document and later writes
 * them back. Creation adds a hash over the whole document just before writing it, and validation
 * recomputes that hash before it looks at the file records. A restore parses the document,
 * validates it, decodes each payload into a stage file, and only then starts to rename old files
 * aside and stages into place. It relies on validation for paths and payloads it does not test
 * again, so the two methods must change together. The object's only state is the user folder.
 */
#include "meta/profile/local_recovery_vault.hpp"

#include <filesystem>
#include <fstream>
#include <vector>

#include "core/atomic_file.hpp"
#include "core/base64_standard.hpp"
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

// The size test keeps the subtraction from wrapping below zero on short text. Case does not
// matter, so "A.JSON" passes.
bool ends_with_json(const std::string& path) {
    return path.size() >= 5 && PlainText::lower_ascii(path.substr(path.size() - 5)) == ".json";
}

// A string comes back raw, because its JSON form would carry quotes that would become part of the
// path.
std::string text_of(const Json& value) { return value.is_string() ? value.get<std::string>() : JsonText::plain(value); }

Json error_answer(const char* flag, std::string_view error, const std::string& name = {}) {
    Json answer = {{flag, false}, {"error", error}};
    if (!name.empty()) answer["name"] = name;
    return answer;
}

// Flushing before the state is read makes a write error that shows up late, such as a full disk,
// count as a failure.
bool write_bytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    return static_cast<bool>(out);
}

bool move(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::rename(from, to, ec);
    return !ec;
}

void remove_quietly(const fs::path& path) {
    std::error_code ec;
    fs::remove(path, ec);
}

}  // namespace

LocalRecoveryVault::LocalRecoveryVault(std::string user_folder) : _user_folder(std::move(user_folder)) {}
LocalRecoveryVault::LocalRecoveryVault() : LocalRecoveryVault(UserDataDir::path()) {}

// Drops the stored hash first, because a hash cannot cover itself. Creation calls this before the
// field exists and validation after, and both get the same result. IntegrityDigest lets whole
// numbers that came back as reals still match.
std::string LocalRecoveryVault::checkpoint_hash(const Json& document) {
    Json copy = document;
    if (copy.is_object()) copy.erase("checkpoint_hash");
    return IntegrityDigest::of(copy);
}

Json LocalRecoveryVault::create_checkpoint(const Json& paths_by_name, const std::string& checkpoint_path,
                                           const std::string& reason, std::int64_t unix_time) const {
    const auto target = ConfinedPath::resolve(_user_folder, checkpoint_path);
    if (!target || !ends_with_json(checkpoint_path)) return error_answer("created", "checkpoint_path_invalid");
    Json files = Json::object();
    for (auto it = paths_by_name.begin(); paths_by_name.is_object() && it != paths_by_name.end(); ++it) {
        // The trimmed name becomes the key in the document, so an allow-list must use that form.
        // Two keys that trim to the same name leave just the later record.
        const std::string name = PlainText::trimmed(it.key());
        const std::string path = text_of(it.value());
        const auto source = ConfinedPath::resolve(_user_folder, path);
        if (name.empty() || !source) return error_answer("created", "checkpoint_source_invalid", name);
        std::error_code ec;
        // A source that does not exist is skipped, while one that exists but is no regular file or
        // cannot be read stops the whole checkpoint.
        if (!fs::exists(*source, ec)) continue;
        const auto bytes = fs::is_regular_file(*source, ec) ? AtomicFile::read_text(*source) : std::nullopt;
        if (!bytes) return error_answer("created", "checkpoint_source_unreadable", name);
        // The size counts the raw bytes but the checksum covers the Base64 text, and validation
        // has to treat them the same way.
        const std::string payload = Base64Standard::encode(*bytes);
        files[name] = {{"path", path},
                       {"size", bytes->size()},
                       {"payload_base64", payload},
                       {"sha256", Digest::sha256_hex(payload)}};
    }
    if (files.empty()) return error_answer("created", "checkpoint_has_no_sources");
    const auto id = SecureRandom::id("local_recovery", 12);
    if (!id) return error_answer("created", "secure_random_unavailable");
    Json document = {{"schema", SCHEMA_VERSION},
                     {"checkpoint_id", *id},
                     {"created_at_unix", unix_time >= 0 ? unix_time : SystemClock::instance().unix_seconds()},
                     {"reason", PlainText::cut_chars(reason, MAX_REASON_LENGTH)},
                     {"integrity_kind", INTEGRITY_KIND},
                     {"security_notice", SECURITY_NOTICE},
                     {"files", files}};
    document["checkpoint_hash"] = checkpoint_hash(document);
    std::error_code ec;
    const fs::path parent = fs::path(*target).parent_path();
    fs::create_directories(parent, ec);
    if (ec && !fs::is_directory(parent)) return error_answer("created", "checkpoint_directory_failed");
    // Renamed over an older checkpoint, which stays whole until the new one is in place.
    switch (AtomicFile::write_text_checked(*target, JsonText::canonical(document))) {
        case AtomicFile::WriteOutcome::WRITTEN:
            break;
        case AtomicFile::WriteOutcome::CANNOT_OPEN:
        case AtomicFile::WriteOutcome::CANNOT_WRITE:
            return error_answer("created", "checkpoint_open_failed");
        case AtomicFile::WriteOutcome::CANNOT_FINALIZE:
            return error_answer("created", "checkpoint_finalize_failed");
    }
    return {{"created", true},
            {"checkpoint_id", *id},
            {"checkpoint_hash", document["checkpoint_hash"]},
            {"file_count", files.size()},
            {"path", checkpoint_path}};
}

Json LocalRecoveryVault::validate_checkpoint(const Json& document, const Json& allowed_paths) const {
    if (!document.is_object() || Dict::get_int(document, "schema", 0) != SCHEMA_VERSION) {
        return error_answer("valid", "checkpoint_schema_unsupported");
    }
    if (Dict::get_string(document, "integrity_kind") != INTEGRITY_KIND) {
        return error_answer("valid", "checkpoint_integrity_kind_invalid");
    }
    if (!Digest::constant_time_equal(Dict::get_string(document, "checkpoint_hash"), checkpoint_hash(document))) {
        return error_answer("valid", "checkpoint_manifest_checksum_mismatch");
    }
    const Json* files = Dict::find(document, "files");
    if (files == nullptr || !files->is_object() || files->empty()) return error_answer("valid", "checkpoint_files_missing");
    // An empty allow-list turns the path comparison off here, which leaves a plain integrity
    // check; restore_checkpoint refuses that case itself.
    const bool check_allow_list = allowed_paths.is_object() && !allowed_paths.empty();
    for (auto it = files->begin(); it != files->end(); ++it) {
        const std::string& name = it.key();
        const Json& record = it.value();
        // A record that is not a dictionary has no per-user path.
        const auto path = record.is_object() ? ConfinedPath::resolve(_user_folder, Dict::get_string(record, "path"))
                                             : std::nullopt;
        if (!path) return error_answer("valid", "checkpoint_path_outside_user", name);
        if (check_allow_list) {
            const Json* allowed = Dict::find(allowed_paths, name);
            const auto allowed_path =
                allowed != nullptr ? ConfinedPath::resolve(_user_folder, text_of(*allowed)) : std::nullopt;
            // Resolved paths are compared, not their text, and the document's path must equal the
            // one allowed for this very name.
            if (!allowed_path || *allowed_path != *path) {
                return error_answer("valid", "checkpoint_path_not_allowlisted", name);
            }
        }
        const std::string payload = Dict::get_string(record, "payload_base64");
        if (!Digest::constant_time_equal(Dict::get_string(record, "sha256"), Digest::sha256_hex(payload))) {
            return error_answer("valid", "checkpoint_file_checksum_mismatch", name);
        }
        const auto bytes = Base64Standard::decode_strict(payload);
        // The default of -1 can never equal a byte count, so a record without a size fails.
        if (!bytes || static_cast<std::int64_t>(bytes->size()) != Dict::get_int(record, "size", -1)) {
            return error_answer("valid", "checkpoint_file_size_mismatch", name);
        }
    }
    return {{"valid", true}, {"file_count", files->size()}};
}

Json LocalRecoveryVault::restore_checkpoint(const std::string& checkpoint_path, const Json& allowed_paths) const {
    const auto source = ConfinedPath::resolve(_user_folder, checkpoint_path);
    if (!source || !AtomicFile::exists(*source)) return error_answer("restored", "checkpoint_missing");
    const auto text = AtomicFile::read_text(*source);
    if (!text) return error_answer("restored", "checkpoint_unreadable");
    const auto document = JsonText::parse(*text);
    if (!document || !document->is_object()) return error_answer("restored", "checkpoint_json_invalid");
    const Json validation = validate_checkpoint(*document, allowed_paths);
    if (!validation["valid"].get<bool>()) {
        Json answer = error_answer("restored", validation["error"].get<std::string>(), Dict::get_string(validation, "name"));
        answer["details"] = validation;
        return answer;
    }
    const Json& files = (*document)["files"];
    // Without an allow-list there is no path to write any file to.
    if (!allowed_paths.is_object() || allowed_paths.empty()) {
        return error_answer("restored", "checkpoint_path_not_allowlisted", files.begin().key());
    }

    // One file's way through the restore: its bytes go to stage, the present target moves to
    // backup, then stage takes the target's name. had_backup is set only after the move succeeded,
    // so an undo does not look for a backup this run never made.
    struct Staged {
        std::string name;
        fs::path target;
        fs::path stage;
        fs::path backup;
        bool had_backup = false;
    };
    std::vector<Staged> staged;
    auto drop_stages = [&](std::size_t from) {
        for (std::size_t i = from; i < staged.size(); ++i) remove_quietly(staged[i].stage);
    };
    for (auto it = files.begin(); it != files.end(); ++it) {
        Staged s;
        s.name = it.key();
        // Both dereferences in this loop rely on the validation above: each name has an allowed
        // path that resolves and a payload that decodes.
        s.target = *ConfinedPath::resolve(_user_folder, text_of(allowed_paths[it.key()]));
        // Stage and backup sit in the target's own folder, so the later renames need not cross
        // file systems: a/b.json uses a/b.json.restore_tmp and a/b.json.pre_restore.
        s.stage = s.target.string() + ".restore_tmp";
        s.backup = s.target.string() + ".pre_restore";
        remove_quietly(s.stage);
        const std::string bytes = *Base64Standard::decode_strict(Dict::get_string(it.value(), "payload_base64"));
        if (!write_bytes(s.stage, bytes)) {
            // This entry is not in staged yet, so drop_stages would miss its partly written file.
            // No target has been touched at this point.
            remove_quietly(s.stage);
            drop_stages(0);
            return error_answer("restored", "restore_stage_open_failed", s.name);
        }
        staged.push_back(s);
    }

    // Holds pointers into staged, which must not grow from here on, since a reallocation would
    // leave them dangling.
    std::vector<Staged*> committed;
    // Undoes the newest commit first. A target without a backup was not there before, so removing
    // it is the whole undo.
    auto roll_back = [&]() {
        for (auto it = committed.rbegin(); it != committed.rend(); ++it) {
            remove_quietly((*it)->target);
            if ((*it)->had_backup) move((*it)->backup, (*it)->target);
        }
    };
    Json paths = Json::array();
    for (std::size_t i = 0; i < staged.size(); ++i) {
        Staged& s = staged[i];
        // Clears the backup left by an earlier restore; after a success the new one stays on disk
        // as well.
        remove_quietly(s.backup);
        std::error_code ec;
        // symlink_status looks at a link itself, so a dangling link counts as present and is moved
        // aside too.
        if (fs::exists(fs::symlink_status(s.target, ec))) {
            if (!move(s.target, s.backup)) {
                roll_back();
                drop_stages(i);
                return error_answer("restored", "restore_backup_failed", s.name);
            }
            s.had_backup = true;
        }
        if (!move(s.stage, s.target)) {
            // The current entry is not in committed yet, so its backup goes back here. If the
            // third of three files fails, its old file returns first, then the second and the
            // first are undone, and drop_stages(2) removes the one stage left.
            if (s.had_backup) move(s.backup, s.target);
            roll_back();
            drop_stages(i);
            return error_answer("restored", "restore_commit_failed", s.name);
        }
        committed.push_back(&s);
        paths.push_back(text_of(allowed_paths[s.name]));
    }
    return {{"restored", true},
            {"checkpoint_id", Dict::get_string(*document, "checkpoint_id")},
            {"file_count", committed.size()},
            {"paths", paths}};
}

}  // namespace qv
