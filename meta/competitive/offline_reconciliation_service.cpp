// Offline receipt reconciliation on the authority's side: whole-batch checks
// (account, trusted time, device binding, daily budgets), then per receipt a
// preflight, a quarantine for an operator or the backend's trial ingestion,
// and a signed acknowledgement remembered under the receipt id.
#include "meta/competitive/offline_reconciliation_service.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

#include "core/atomic_file.hpp"
#include "core/dict.hpp"
#include "core/digest.hpp"
#include "core/plain_text.hpp"
#include "core/saturating.hpp"
#include "meta/competitive/commander_trials.hpp"
#include "meta/competitive/competitive_backend_mock.hpp"
#include "meta/profile/player_progression.hpp"

namespace qv {

namespace {

// The same day length turns the trusted time and a receipt's creation time into day indexes, so
// the two can be compared with each other and with a packet's day window.
constexpr std::int64_t SECONDS_PER_DAY = PlayerProgression::SECONDS_PER_DAY;

// The answer for a call that is turned down as a whole. It has no counts, acknowledgements or
// "saved" member, so callers must look at "error" before reading those.
Json refusal(std::string_view code) { return {{"applied", false}, {"error", std::string(code)}}; }

// Links are trimmed here but `device_id` is not: the caller passes it trimmed and non-empty. The
// empty case matters, because a blank link trims to "" and would match an empty device id.
bool is_bound_device(const Json& account, const std::string& device_id) {
    for (const std::string& linked : Dict::get_string_list(account, "guest_links")) {
        if (PlainText::trimmed(linked) == device_id) return true;
    }
    return false;
}

// The first acknowledgement of an ingestion answer, or the stand-in for none.
Json first_ingestion_ack(const Json& answer) {
    // An answer with no usable acknowledgement turns into a refusal worth 0 points, so the batch
    // loop records it as a rejection instead of failing on a missing element.
    const Json& acks = Dict::get_array(answer, "acknowledgements");
    if (acks.is_array() && !acks.empty() && acks[0].is_object()) return acks[0];
    return {{"accepted", false}, {"reason", "backend_ack_missing"}, {"lp_credited", 0}};
}

// The signed text leaves out the signature itself and the "duplicate" mark,
// which a repeat adds to a copy of an acknowledgement already sent.
Json signed_members(const Json& acknowledgement) {
    // Erasing by key needs an object, so any other type is replaced by an empty one first. Signer
    // and checker both come through here; a member dropped for one is dropped for the other.
    Json copy = acknowledgement.is_object() ? acknowledgement : Json::object();
    copy.erase("server_signature");
    copy.erase("duplicate");
    return copy;
}

}  // namespace

// The environment is read on each call, and a variable set to an empty string counts as unset. An
// acknowledgement verifies only while this returns the value it was signed with.
std::string OfflineReconciliationService::signing_key() {
    const char* configured = std::getenv(SIGNING_KEY_ENV);
    return configured != nullptr && *configured != '\0' ? std::string(configured) : std::string(DEFAULT_SIGNING_KEY);
}

// Only the address of the clock is kept, so the clock must outlive the service. Nothing is read
// from disk here; `load_or_create` does that.
OfflineReconciliationService::OfflineReconciliationService(std::string path, const Clock& clock)
    : storage_path(std::move(path)), _clock(&clock) {}

OfflineReconciliationService OfflineReconciliationService::load_or_create(const std::string& path,
                                                                          const Clock& clock) {
    OfflineReconciliationService service(path, clock);
    // A failed load leaves the four maps empty, since `_load` assigns them only after its last
    // check. The service can therefore go on from here as a fresh one.
    if (service._load()) return service;
    // Tells a store that is present but unusable from one that does not exist yet. The second case
    // goes straight to the first save.
    if (!path.empty() && AtomicFile::exists(path)) {
        // A refused store still holds decided receipts: keep it for recovery.
        service.last_load_error = "reconciliation_store_unreadable";
        const std::string aside =
            AtomicFile::keep_refused("offline reconciliation", path, service.last_load_error, clock.unix_seconds());
        service.last_kept_path = aside;
        // The old store is still at `path`. Clearing the path makes every later `save` return
        // early, so the file cannot be overwritten, and `last_error` keeps this code because only
        // a successful write clears it.
        if (aside.empty()) {
            service.storage_path.clear();
            service.last_error = "cannot_move_aside_reconciliation_store";
            return service;
        }
    }
    // A good save clears `last_error` but not `last_load_error` or `last_kept_path`, so the caller
    // can still learn that an older store was set aside. With an empty path this call does
    // nothing.
    service.save();
    return service;
}

// Returns true only for a complete, well-typed document of the current schema. A missing file and
// a damaged one both give false; `load_or_create` tells them apart.
bool OfflineReconciliationService::_load() {
    if (storage_path.empty()) return false;
    const std::optional<std::string> text = AtomicFile::read_text(storage_path);
    if (!text) return false;
    const std::optional<Json> doc = JsonText::parse(*text);
    if (!doc || !doc->is_object()) return false;
    const Json* schema = Dict::find(*doc, "schema");
    // A schema that is missing or cannot be read as a number ends up refused like a different
    // version: the fallback 0 never equals the current version, 1.
    if (schema == nullptr || Dict::to_int64(*schema).value_or(0) != SCHEMA_VERSION) return false;
    Json* maps[] = {&decisions, &quarantine_queue, &admin_actions, &rate_counters};
    const char* names[] = {"decisions", "quarantine_queue", "admin_actions", "rate_counters"};
    // The maps are staged here and moved into the service only once all four have passed. If the
    // third were damaged, assigning directly would leave the first two loaded beside empty ones.
    Json loaded[4];
    for (std::size_t i = 0; i < 4; ++i) {
        const Json* member = Dict::find(*doc, names[i]);
        // A map of another type is a damaged store, not an empty one.
        if (member != nullptr && !member->is_object()) return false;
        // An absent map is accepted as empty, unlike one of the wrong type.
        loaded[i] = member != nullptr ? *member : Json::object();
    }
    for (std::size_t i = 0; i < 4; ++i) *maps[i] = std::move(loaded[i]);
    return true;
}

// The member names must match the list in `_load`. A map added here but not there would be written
// and then silently dropped at the next start.
Json OfflineReconciliationService::document() const {
    return {{"schema", SCHEMA_VERSION},
            {"decisions", decisions},
            {"quarantine_queue", quarantine_queue},
            {"admin_actions", admin_actions},
            {"rate_counters", rate_counters}};
}

bool OfflineReconciliationService::save() {
    // A service in memory reports false without touching `last_error`, so a false result with an
    // empty code means there is nowhere to save, not that a write failed.
    if (storage_path.empty()) return false;
    // Full-precision text: quarantined receipts are replayed from these copies.
    switch (AtomicFile::write_text_checked(storage_path, JsonText::canonical(document()))) {
        case AtomicFile::WriteOutcome::WRITTEN:
            last_error.clear();
            return true;
        case AtomicFile::WriteOutcome::CANNOT_OPEN:
        case AtomicFile::WriteOutcome::CANNOT_WRITE:
            last_error = "cannot_open_reconciliation_store";
            return false;
        case AtomicFile::WriteOutcome::CANNOT_FINALIZE:
            last_error = "cannot_finalize_reconciliation_store";
            return false;
    }
    return false;
}

// The signature is a digest over the acknowledgement together with the key, so changing either
// gives another value. The key goes into the envelope only and is not part of the returned
// acknowledgement.
std::string OfflineReconciliationService::_sign_ack(const Json& acknowledgement) {
    const Json envelope = {{"ack", signed_members(acknowledgement)}, {"local_mock_key", signing_key()}};
    return Digest::plain_digest(envelope);
}

// Recomputes the signature from the members as they stand and compares. Any edited, added or
// removed member makes it fail, apart from the two that `signed_members` strips. The comparison
// takes the same time wherever the texts differ.
bool OfflineReconciliationService::acknowledgement_is_valid(const Json& acknowledgement) {
    if (!acknowledgement.is_object()) return false;
    return Digest::constant_time_equal(Dict::get_string(acknowledgement, "server_signature"),
                                       _sign_ack(acknowledgement));
}

Json OfflineReconciliationService::_acknowledgement(const std::string& receipt_id, const std::string& disposition,
                                                    const std::string& reason, std::int64_t lp_credited,
                                                    std::int64_t verified_at) {
    Json ack = Json::object();
    ack["schema"] = SCHEMA_VERSION;
    ack["ack_id"] = "reconcile_ack:" + receipt_id;
    ack["receipt_id"] = receipt_id;
    // True for the exact text "accepted" only. A review that ends in
    // "accepted_without_competitive_reward" therefore carries false here, and readers must look at
    // "disposition" to tell it from a rejection.
    ack["accepted"] = disposition == "accepted";
    ack["disposition"] = disposition;
    ack["reason"] = reason;
    ack["lp_credited"] = lp_credited;
    ack["local_progress_preserved"] = true;
    ack["verified_at_unix"] = verified_at;
    ack["signature_kind"] = SIGNATURE_KIND;
    // Signing comes last because it covers every member set above. A member added after this line
    // would invalidate the acknowledgement, except "duplicate", which is left out of the signed
    // text.
    ack["server_signature"] = _sign_ack(ack);
    return ack;
}

// Checks both budgets before writing either, so a batch refused for its device does not use up the
// account's share. The day is part of each key, so a new trusted day starts from zero without a
// reset.
std::string OfflineReconciliationService::_consume_rate_budget(const std::string& account_id,
                                                               const std::string& device_id, std::int64_t trusted_day,
                                                               std::int64_t batch_size) {
    const std::string account_key = "account:" + account_id + ":" + std::to_string(trusted_day);
    const std::string device_key = "device:" + device_id + ":" + std::to_string(trusted_day);
    const std::int64_t account_count = Dict::get_int(rate_counters, account_key, 0);
    const std::int64_t device_count = Dict::get_int(rate_counters, device_key, 0);
    // Reaching the limit exactly is allowed: with 90 charged, a batch of 6 gives 96 and passes,
    // while 7 gives 97 and is refused whole. The account is checked first, so its code is the one
    // reported when both budgets are exceeded.
    if (Saturating::add(account_count, batch_size) > MAX_ACCOUNT_RECEIPTS_PER_TRUSTED_DAY) {
        return "account_receipt_rate_limited";
    }
    // The device budget is shared by the accounts that upload from it. If one account has charged
    // 96 today, a second one on the same device has 32 left before 128.
    if (Saturating::add(device_count, batch_size) > MAX_DEVICE_RECEIPTS_PER_TRUSTED_DAY) {
        return "device_receipt_rate_limited";
    }
    // Plain addition cannot overflow here, because both sums were just found to be within their
    // limits.
    rate_counters[account_key] = account_count + batch_size;
    rate_counters[device_key] = device_count + batch_size;
    return "";
}

// Changes nothing and returns at the first failed check, so the order decides which reason is
// recorded. The checks that reject come first and those that quarantine follow, so a receipt that
// fails one of each is rejected, not queued for an operator.
OfflineReconciliationService::Preflight OfflineReconciliationService::_preflight(
    const std::string& account_id, const Json& receipt, const Json* packet, std::int64_t trusted_unix,
    std::int64_t trusted_day, const Json& context) const {
    if (Dict::get_string(receipt, "account_or_guest_id") != account_id) return {"rejected", "receipt_account_mismatch"};
    // Must stay ahead of the checks below, which dereference the packet. It also means that a
    // "verified" result guarantees the caller a packet.
    if (packet == nullptr) return {"rejected", "challenge_packet_missing"};
    const Json validity = CommanderTrials::packet_is_valid(*packet);
    if (!Dict::get_bool(validity, "valid", false)) return {"rejected", Dict::get_string(validity, "reason")};
    const std::int64_t expires_day = Dict::get_int(*packet, "expires_day_index", -1);
    // The grace counts from the expiry day and includes its last day: with expiry on day 20, an
    // upload on day 27 passes and one on day 28 is obsolete. This tests when the receipt arrives;
    // the test of when it was made comes further down.
    if (trusted_day > Saturating::add(expires_day, RECEIPT_UPLOAD_GRACE_DAYS)) {
        return {"rejected", "challenge_receipt_obsolete"};
    }
    const std::int64_t created = Dict::get_int(receipt, "created_at_unix", 0);
    if (created <= 0) return {"quarantined", "device_time_missing"};
    // Six hours are 21600 seconds: at trusted time 1000000, a creation time of 1021600 passes and
    // 1021601 is quarantined.
    if (created > Saturating::add(trusted_unix, MAX_FUTURE_CLOCK_SKEW_SECONDS)) {
        return {"quarantined", "device_time_ahead_of_trusted_server"};
    }
    const std::int64_t created_day = created / SECONDS_PER_DAY;
    // The window includes the active day and excludes the expiry day. With active day 19 and
    // expiry day 20, only receipts created on day 19 pass.
    if (created_day < Dict::get_int(*packet, "active_day_index", -1) || created_day >= expires_day) {
        return {"quarantined", "device_time_outside_challenge_window"};
    }
    // Only the exact value "high" holds a receipt back. An absent signal reads as "normal".
    if (Dict::get_string(context, "integrity_risk", "normal") == "high") {
        return {"quarantined", "integrity_signal_high_risk"};
    }
    return {"verified", ""};
}

// Writes the decision and, for a quarantined receipt, the queue entry under the same id.
// `review_quarantine` relies on that pairing: it finds the receipt in the queue and then updates
// the decision.
void OfflineReconciliationService::_store_decision(const std::string& receipt_id, const std::string& account_id,
                                                   const Json& receipt, const Json* packet,
                                                   const Json& acknowledgement, std::int64_t decided_at) {
    // The first decision stands. Only an operator's review replaces one, and it writes to
    // `decisions` directly.
    if (decisions.contains(receipt_id)) return;
    const std::string disposition = Dict::get_string(acknowledgement, "disposition", "rejected");
    decisions[receipt_id] = {{"receipt_id", receipt_id},
                             {"account_id", account_id},
                             {"challenge_id", Dict::get_string(receipt, "challenge_id")},
                             {"disposition", disposition},
                             {"reason", Dict::get_string(acknowledgement, "reason")},
                             {"acknowledgement", acknowledgement},
                             {"decided_at_unix", decided_at}};
    if (disposition == "quarantined") {
        // Full copies are kept because the caller's batch is gone by the time an operator reviews,
        // and an "accept" has to send both receipt and packet to the backend.
        quarantine_queue[receipt_id] = {{"account_id", account_id},
                                        {"receipt", receipt},
                                        {"packet", packet != nullptr ? *packet : Json::object()},
                                        {"reason", Dict::get_string(acknowledgement, "reason")},
                                        {"queued_at_unix", decided_at}};
    }
}

Json OfflineReconciliationService::reconcile_batch(CompetitiveBackendMock* backend, const std::string& account_id,
                                                   const Json& receipt_batch, const Json& packet_batch,
                                                   const Json& context) {
    if (backend == nullptr) return refusal("unknown_account");
    const Json* account = Dict::find(backend->accounts(), account_id);
    if (account == nullptr) return refusal("unknown_account");
    const Json no_entries = Json::array();
    // Both operands are const Json objects, so this binds to one of them without copying.
    // `no_entries` must live as long as `receipts`, since pointers into the chosen array are kept
    // below.
    const Json& receipts = receipt_batch.is_array() ? receipt_batch : no_entries;
    // The limit counts raw entries before malformed ones are dropped. It is tested ahead of the
    // budget, so an oversized batch costs nothing.
    if (receipts.size() > MAX_BATCH_RECEIPTS) return refusal("receipt_batch_too_large");

    const std::int64_t trusted_unix = Dict::get_int(context, "trusted_server_unix", 0);
    // A day index given in the context takes precedence over the one derived from the trusted
    // time. A negative one is refused below, not replaced by the derived day.
    const std::int64_t trusted_day = Dict::has(context, "trusted_server_day_index")
                                         ? Dict::get_int(context, "trusted_server_day_index", -1)
                                         : (trusted_unix > 0 ? trusted_unix / SECONDS_PER_DAY : -1);
    if (trusted_unix <= 0 || trusted_day < 0) return refusal("trusted_server_time_required");

    const std::string device_id = PlainText::trimmed(Dict::get_string(context, "device_install_id"));
    if (device_id.empty() || !is_bound_device(*account, device_id)) {
        return refusal("device_session_not_bound_to_account");
    }
    // Every entry is charged, repeats and malformed ones included, so that
    // junk cannot be sent for free.
    const std::string limited =
        _consume_rate_budget(account_id, device_id, trusted_day, static_cast<std::int64_t>(receipts.size()));
    if (!limited.empty()) return refusal(limited);

    // The later of two packets with one challenge id wins.
    std::map<std::string, const Json*> packet_by_challenge;
    // The map holds pointers into `packet_batch`, not copies, so the packets must stay in place
    // until the loop over the receipts is done.
    for (const Json& packet : packet_batch.is_array() ? packet_batch : no_entries) {
        if (packet.is_object()) packet_by_challenge[Dict::get_string(packet, "challenge_id")] = &packet;
    }

    // Creation time, then receipt id as text; entries that are not records drop out.
    struct Ordered {
        std::int64_t created;
        std::string id;
        const Json* receipt;
    };
    std::vector<Ordered> ordered;
    for (const Json& receipt : receipts) {
        if (receipt.is_object()) {
            // A receipt without a creation time sorts as 0, ahead of those with an ordinary one.
            // It still gets its turn and is judged in `_preflight`.
            ordered.push_back({Dict::get_int(receipt, "created_at_unix", 0), Dict::get_string(receipt, "receipt_id"),
                               &receipt});
        }
    }
    // Receipts with equal time and id keep their upload order. If an id occurs twice in one batch,
    // the first in this order is decided and the other is answered as its repeat.
    std::stable_sort(ordered.begin(), ordered.end(), [](const Ordered& a, const Ordered& b) {
        return a.created != b.created ? a.created < b.created : a.id < b.id;
    });

    Json acknowledgements = Json::array();
    Json ordered_ids = Json::array();
    std::int64_t applied = 0, accepted = 0, quarantined = 0, rejected = 0;
    for (std::size_t n = 0; n < ordered.size(); ++n) {
        const Json& receipt = *ordered[n].receipt;
        const std::string receipt_id = PlainText::trimmed(ordered[n].id);
        ordered_ids.push_back(receipt_id);
        if (receipt_id.empty()) {
            // The number is the position after sorting, not the one in the upload. No decision is
            // stored, as there is no id to store it under, so sending the entry again gets a new
            // rejection.
            acknowledgements.push_back(
                _acknowledgement("invalid:" + std::to_string(n), "rejected", "missing_receipt_id", 0, trusted_unix));
            ++rejected;
            continue;
        }
        // Looked up before the preflight, so a repeat is neither judged nor ingested again. It
        // gets the acknowledgement now on record: for a quarantined receipt that is the quarantine
        // answer until a review, and the reviewed answer afterwards.
        if (const Json* decided = Dict::find(decisions, receipt_id)) {
            Json repeat = Dict::get_object(*decided, "acknowledgement");
            if (!repeat.is_object()) repeat = Json::object();
            repeat["duplicate"] = true;
            acknowledgements.push_back(std::move(repeat));
            continue;
        }
        const auto found = packet_by_challenge.find(Dict::get_string(receipt, "challenge_id"));
        const Json* packet = found != packet_by_challenge.end() ? found->second : nullptr;
        const Preflight preflight = _preflight(account_id, receipt, packet, trusted_unix, trusted_day, context);
        Json ack;
        if (preflight.disposition != "verified") {
            ack = _acknowledgement(receipt_id, preflight.disposition, preflight.reason, 0, trusted_unix);
            ++(preflight.disposition == "quarantined" ? quarantined : rejected);
        } else {
            const Json answer =
                backend->ingest_trial_receipts(account_id, Json::array({receipt}), Json::array({*packet}));
            const Json judged = first_ingestion_ack(answer);
            const bool ok = Dict::get_bool(judged, "accepted", false);
            ack = _acknowledgement(receipt_id, ok ? "accepted" : "rejected", Dict::get_string(judged, "reason"),
                                   Dict::get_int(judged, "lp_credited", 0), trusted_unix);
            // Set after signing, which keeps the signature valid. It passes on that the backend
            // reported the receipt as a duplicate, though this service had no decision for it.
            if (Dict::get_bool(judged, "duplicate", false)) ack["duplicate"] = true;
            ++(ok ? accepted : rejected);
        }
        // Must come before the move on the next line, which empties `ack`.
        _store_decision(receipt_id, account_id, receipt, packet, ack, trusted_unix);
        acknowledgements.push_back(std::move(ack));
        ++applied;
    }

    // Saved whatever was decided: the budgets were charged.
    const bool saved = save();
    // The counts need not add up to the number of acknowledgements. A batch with one receipt
    // lacking an id, one repeat and one accepted receipt gives three acknowledgements, but applied
    // 1, accepted 1 and rejected 1. A batch of repeats alone reports "applied" as false.
    return {{"applied", applied > 0},
            {"applied_count", applied},
            {"accepted_count", accepted},
            {"quarantined_count", quarantined},
            {"rejected_count", rejected},
            {"ordered_receipt_ids", std::move(ordered_ids)},
            {"acknowledgements", std::move(acknowledgements)},
            {"saved", saved}};
}

Json OfflineReconciliationService::review_quarantine(CompetitiveBackendMock* backend, const std::string& receipt_id,
                                                     const std::string& action_id, const std::string& disposition,
                                                     std::int64_t trusted_server_unix) {
    const std::string action_key = PlainText::trimmed(action_id);
    if (action_key.empty()) return refusal("missing_admin_action_id");
    // Tested before the queue, because a finished review has already removed its receipt. A
    // retried action thus gets its recorded result instead of "receipt_not_quarantined", and
    // points are not requested twice.
    if (const Json* done = Dict::find(admin_actions, action_key)) {
        return {{"applied", false}, {"duplicate", true}, {"action", *done}};
    }
    const std::string id = PlainText::trimmed(receipt_id);
    const Json* held = Dict::find(quarantine_queue, id);
    if (held == nullptr) return refusal("receipt_not_quarantined");
    if (disposition != "accept" && disposition != "accept_without_competitive_reward" && disposition != "reject") {
        return refusal("invalid_review_disposition");
    }
    // Without the backend an "accept" cannot be judged; refusing keeps the
    // receipt in quarantine instead of rejecting it for the caller's slip.
    if (disposition == "accept" && backend == nullptr) return refusal("backend_required");

    // Copied because `held` points into the queue, and the entry is erased further down.
    const Json entry = *held;
    std::string final_disposition = "rejected";
    std::string reason = "operator_rejected";
    std::int64_t lp = 0;
    if (disposition == "accept") {
        // The receipt goes straight to ingestion without another `_preflight`, so the time or
        // integrity doubt that held it is settled by the operator. The backend still has the last
        // word on whether it is accepted.
        const Json answer = backend->ingest_trial_receipts(Dict::get_string(entry, "account_id"),
                                                           Json::array({Dict::get_object(entry, "receipt")}),
                                                           Json::array({Dict::get_object(entry, "packet")}));
        const Json& acks = Dict::get_array(answer, "acknowledgements");
        const Json judged = acks.is_array() && !acks.empty() && acks[0].is_object() ? acks[0] : Json::object();
        if (Dict::get_bool(judged, "accepted", false)) {
            final_disposition = "accepted";
            reason = "operator_verified";
            lp = Dict::get_int(judged, "lp_credited", 0);
        } else {
            // The backend's refusal is final for the queue too: the receipt leaves quarantine as
            // rejected, with the backend's reason when it gives one.
            reason = Dict::get_string(judged, "reason");
            if (reason.empty()) reason = "operator_verification_failed";
        }
    } else if (disposition == "accept_without_competitive_reward") {
        final_disposition = "accepted_without_competitive_reward";
        reason = "operator_local_progress_only";
    }

    const Json ack = _acknowledgement(id, final_disposition, reason, lp, trusted_server_unix);
    // Indexing creates a null entry when the id is absent, which the next check then fills in.
    Json& decision = decisions[id];
    if (!decision.is_object()) {
        // A store edited by hand may hold the entry without its decision.
        decision = {{"receipt_id", id},
                    {"account_id", Dict::get_string(entry, "account_id")},
                    {"challenge_id", Dict::get_string(Dict::get_object(entry, "receipt"), "challenge_id")},
                    {"decided_at_unix", trusted_server_unix}};
    }
    // An existing decision keeps its original "decided_at_unix". The time of the review is found
    // in the new acknowledgement and in the action record.
    decision["acknowledgement"] = ack;
    decision["disposition"] = final_disposition;
    decision["reason"] = reason;
    decision["reviewed"] = true;
    decision["review_action_id"] = action_key;
    quarantine_queue.erase(id);
    const Json action = {{"action_id", action_key},
                         {"receipt_id", id},
                         {"requested_disposition", disposition},
                         {"final_disposition", final_disposition},
                         {"created_at_unix", trusted_server_unix}};
    admin_actions[action_key] = action;
    const bool saved = save();
    return {{"applied", true}, {"action", action}, {"acknowledgement", ack}, {"saved", saved}};
}

// The tallies under "dispositions" add up to "decision_count": two accepted decisions and one
// rejected give accepted 2, rejected 1 and a count of 3.
Json OfflineReconciliationService::audit_snapshot() const {
    Json dispositions = Json::object();
    for (auto it = decisions.begin(); it != decisions.end(); ++it) {
        const std::string disposition = Dict::get_string(it.value(), "disposition", "unknown");
        dispositions[disposition] = Dict::get_int(dispositions, disposition, 0) + 1;
    }
    // The quarantine count covers receipts still waiting, as a review removes its entry. Rate
    // buckets are counted per key: one account using one device on two days makes four.
    return {{"decision_count", decisions.size()},
            {"quarantine_count", quarantine_queue.size()},
            {"admin_action_count", admin_actions.size()},
            {"rate_bucket_count", rate_counters.size()},
            {"dispositions", std::move(dispositions)}};
}

}  // namespace qv
