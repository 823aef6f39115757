#pragma once
// Copies named per-user files into one self-checking checkpoint document,
// checks such a document, and puts its files back in a staged restore that
// either replaces every file or undoes what it replaced. Checksums detect
// damage, not a hostile reader. Files are written only to the paths of the
// caller's allow-list, never to a path taken from the document alone.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/json_text.hpp"

namespace qv {

class LocalRecoveryVault {
public:
    static constexpr int SCHEMA_VERSION = 1;
    static constexpr std::string_view INTEGRITY_KIND = "sha256_integrity_only";
    static constexpr std::string_view SECURITY_NOTICE =
        "Local recovery payload; production storage must be platform protected.";
    static constexpr std::size_t MAX_REASON_LENGTH = 64;

    // Every source, target and checkpoint stays inside `user_folder`.
    explicit LocalRecoveryVault(std::string user_folder);
    // Over the per-user data folder.
    LocalRecoveryVault();

    Json create_checkpoint(const Json& paths_by_name, const std::string& checkpoint_path, const std::string& reason,
                           std::int64_t unix_time = -1) const;
    Json validate_checkpoint(const Json& document, const Json& allowed_paths = Json::object()) const;
    Json restore_checkpoint(const std::string& checkpoint_path, const Json& allowed_paths) const;

    static std::string checkpoint_hash(const Json& document);

private:
    std::string _user_folder;
};

}  // namespace qv
