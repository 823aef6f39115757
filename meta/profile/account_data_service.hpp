#pragma once
// The player's data rights on the device: a portable export of everything the
// device holds about one account, each section and the whole document sealed
// with a SHA-256 digest that detects damage (not a signature); and local
// deletion in two steps, a short-lived ticket with a typed confirmation phrase,
// then the erasure of the account's files. Every path stays inside the
// per-user folder.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_text.hpp"
#include "meta/competitive/commander_trials.hpp"
#include "meta/profile/account_data_exporter.hpp"
#include "meta/profile/analytics_sink.hpp"
#include "meta/profile/player_progression.hpp"
#include "meta/profile/rewarded_ad_service.hpp"

namespace qv {

class AccountDataService {
public:
    static constexpr int EXPORT_SCHEMA = 1;
    static constexpr std::int64_t DELETION_TOKEN_TTL_SECONDS = 300;
    static constexpr std::string_view CHECKSUM_KIND = "sha256_integrity_only";
    static constexpr std::string_view FORMAT_ID = "quorv_velkane_portable_account_json";
    static constexpr std::string_view EXPORT_FOLDER = "account_exports";

    // Exports and erasures stay inside `user_folder`.
    explicit AccountDataService(std::string user_folder);
    // Over the per-user data folder.
    AccountDataService();

    // The export file's path for a moment: "account_exports/quorv_velkane_account_<unix>.json".
    std::string export_path(std::int64_t unix_seconds) const;

    // Any service but the profile may be null; its section is then empty.
    Json build_export(const std::string& account_id, const PlayerProgression* progression,
                      const CommanderTrials* trial_ledger, AccountDataExporter* competitive_backend,
                      const RewardedAdService* rewarded_ad_service, const AnalyticsSink* analytics,
                      std::int64_t unix_time = -1) const;
    Json write_export(const std::string& path, const Json& document) const;
    static Json validate_export(const Json& document);

    Json begin_deletion(const std::string& account_id, const std::string& display_name, std::int64_t unix_time = -1);
    Json authorize_deletion(const std::string& token, const std::string& account_id, const std::string& typed_phrase,
                            std::int64_t unix_time = -1);
    // Each path, its ".tmp" and ".bak" companions and copies moved aside.
    Json delete_local_files(const std::vector<std::string>& paths) const;

    const std::string& user_folder() const { return _user_folder; }

    static Json _canonical(const Json& value);
    static std::string _hash_value(const Json& value);
    static std::string _document_hash(const Json& document);

private:
    std::string _user_folder;
    std::map<std::string, Json> _pending_deletions;
};

}  // namespace qv
