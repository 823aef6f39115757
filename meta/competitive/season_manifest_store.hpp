#pragma once
// The season manifest the client acts on: the active one, the one before it
// (the last known good) and the journal of operator rollbacks, stored in
// "season_manifest.json". A manifest becomes active only once it verifies, and
// the active one is verified again on every use.
//
// Ordering: within one signature kind a manifest must carry a newer revision.
// A verified authority manifest replaces an active local one whatever its
// revision (a device renews its local manifest weekly, so local revisions run
// ahead of the authority's), and a local manifest never replaces an authority
// manifest that is still usable: the forgeable local seal must not override
// the authority's kill switches.
#include <cstdint>
#include <string>

#include "core/json_text.hpp"
#include "net/online/server_trust_store.hpp"

namespace qv {

class SeasonManifestStore {
public:
    static constexpr std::int64_t SCHEMA_VERSION = 1;
    static constexpr std::size_t MAX_REASON_LENGTH = 120;

    // A store for the path, filled from its file when that can be read; a file
    // that cannot be read is moved aside, never overwritten.
    static SeasonManifestStore load_or_create(const std::string& path);

    // Not owned; must outlive the store (or be replaced).
    void set_authority_verifier(const ServerTrustStore* verifier) { _authority_verifier = verifier; }
    Json apply_signed(const Json& manifest, std::int64_t unix_time = -1);
    Json apply_authority_signed(const Json& manifest, std::int64_t unix_time = -1);
    Json rollback(const std::string& action_id, const std::string& reason, std::int64_t unix_time = -1);
    // A copy of the active manifest when it verifies at that time, else {}.
    Json usable_manifest(std::int64_t unix_time = -1) const;
    bool save();

    const std::string& storage_path() const { return _storage_path; }
    const Json& active_manifest() const { return _active_manifest; }
    const Json& previous_manifest() const { return _previous_manifest; }
    const Json& rollback_journal() const { return _rollback_journal; }
    // Why the stored document was last refused ("" when it was not) and where
    // it was kept ("" when nothing was moved).
    const std::string& last_load_error() const { return _last_load_error; }
    const std::string& last_kept_path() const { return _last_kept_path; }

private:
    Json _apply(const Json& manifest, const Json& verification, bool authority, std::int64_t unix_time);
    Json _verify_active(std::int64_t unix_time) const;

    std::string _storage_path;
    Json _active_manifest = Json::object();
    Json _previous_manifest = Json::object();
    Json _rollback_journal = Json::array();
    const ServerTrustStore* _authority_verifier = nullptr;
    std::string _last_load_error;
    std::string _last_kept_path;
};

}  // namespace qv
