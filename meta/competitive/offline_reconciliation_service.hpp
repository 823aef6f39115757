#pragma once
// The authority's intake for commander-trial receipts played while the device
// was offline and uploaded later in a batch. The authority fills the context
// (its own trusted time, the uploading device, an integrity signal); a batch
// is refused whole when the account, the time, the device binding or the daily
// budgets do not allow it. Otherwise each receipt, in creation order, is
// rejected, held in quarantine for an operator, or handed to the competitive
// service's trial ingestion, which replays it and credits League Points.
// Every receipt gets a signed acknowledgement and every decision is kept, so
// a receipt is decided once. The whole state is one stored document.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/clock.hpp"
#include "core/json_text.hpp"

namespace qv {

class CompetitiveBackendMock;

class OfflineReconciliationService {
public:
    static constexpr std::int64_t SCHEMA_VERSION = 1;
    static constexpr std::size_t MAX_BATCH_RECEIPTS = 64;
    static constexpr std::int64_t MAX_ACCOUNT_RECEIPTS_PER_TRUSTED_DAY = 96;
    static constexpr std::int64_t MAX_DEVICE_RECEIPTS_PER_TRUSTED_DAY = 128;
    static constexpr std::int64_t RECEIPT_UPLOAD_GRACE_DAYS = 7;
    static constexpr std::int64_t MAX_FUTURE_CLOCK_SKEW_SECONDS = 6 * 60 * 60;
    static constexpr std::string_view SIGNATURE_KIND = "local_authority_mock";

    // The setting that carries the acknowledgement signing key, and the key
    // as shipped. The signer and every checker read `signing_key()`; the key
    // is never logged or stored.
    static constexpr const char* SIGNING_KEY_ENV = "QUORV_VELKANE_RECONCILIATION_KEY";
    static constexpr std::string_view DEFAULT_SIGNING_KEY = "velkane_offline_reconciled_acks";
    static std::string signing_key();

    // Where the store lives; empty keeps the service in memory only.
    std::string storage_path;
    // Receipt id (trimmed) -> decision.
    Json decisions = Json::object();
    // Receipt id -> quarantine entry (account, receipt and packet copies).
    Json quarantine_queue = Json::object();
    // Action id -> operator review.
    Json admin_actions = Json::object();
    // "account:<id>:<day>" / "device:<id>:<day>" -> receipts charged.
    Json rate_counters = Json::object();
    // Code of the last failed save or refused store; empty after a good save.
    std::string last_error;
    // Why the stored store was refused at load ("" when it was not) and where
    // it was kept ("" when nothing was moved).
    std::string last_load_error;
    std::string last_kept_path;

    explicit OfflineReconciliationService(std::string path = "", const Clock& clock = SystemClock::instance());
    // The service of the store at `path`. A store that cannot be loaded is
    // moved aside and a fresh one saved in its place; one that cannot be moved
    // aside stays untouched and the service runs in memory.
    static OfflineReconciliationService load_or_create(const std::string& path,
                                                       const Clock& clock = SystemClock::instance());

    // Context: "trusted_server_unix", "trusted_server_day_index",
    // "device_install_id", "integrity_risk". {"applied", counts,
    // "ordered_receipt_ids", "acknowledgements", "saved"} or {"applied": false,
    // "error"} for a batch refused whole (nothing changes).
    Json reconcile_batch(CompetitiveBackendMock* backend, const std::string& account_id, const Json& receipt_batch,
                         const Json& packet_batch, const Json& context);
    // An operator's decision on a quarantined receipt: "accept" (replayed by
    // the backend's ingestion), "accept_without_competitive_reward" or
    // "reject". The backend is needed only for "accept".
    Json review_quarantine(CompetitiveBackendMock* backend, const std::string& receipt_id, const std::string& action_id,
                           const std::string& disposition, std::int64_t trusted_server_unix);
    Json audit_snapshot() const;
    // Whether the signature covers the acknowledgement as it stands; the
    // "duplicate" mark of a repeat is outside the signed text.
    static bool acknowledgement_is_valid(const Json& acknowledgement);
    // The stored form: "schema" and the four maps.
    Json document() const;
    bool save();

private:
    struct Preflight {
        std::string disposition;  // "verified", "rejected" or "quarantined"
        std::string reason;
    };

    Preflight _preflight(const std::string& account_id, const Json& receipt, const Json* packet,
                         std::int64_t trusted_unix, std::int64_t trusted_day, const Json& context) const;
    // Charges the batch to both daily budgets; the refusal code, or "" when charged.
    std::string _consume_rate_budget(const std::string& account_id, const std::string& device_id,
                                     std::int64_t trusted_day, std::int64_t batch_size);
    void _store_decision(const std::string& receipt_id, const std::string& account_id, const Json& receipt,
                         const Json* packet, const Json& acknowledgement, std::int64_t decided_at);
    static Json _acknowledgement(const std::string& receipt_id, const std::string& disposition,
                                 const std::string& reason, std::int64_t lp_credited, std::int64_t verified_at);
    static std::string _sign_ack(const Json& acknowledgement);
    bool _load();

    const Clock* _clock;
};

}  // namespace qv
