// While online, the three device queues (progression transactions, trial
// receipts, analytics events) go up in batches under keys derived from the ids
// they carry, one batch of each kind at a time; receipts the authority has not
// judged yet are polled once a second, at most 30 times each in a run.
#include <algorithm>

#include "core/dict.hpp"
#include "core/digest.hpp"
#include "net/online/competitive_api_client.hpp"
#include "ui/app/app_state.hpp"
#include "ui/app/remote_answers.hpp"

namespace qv {
namespace {

// Keeps the order of the items, one id for each. A value that is not an array gives an empty list.
std::vector<std::string> ids_of(const Json& items, std::string_view key) {
    std::vector<std::string> ids;
    if (!items.is_array()) return ids;
    for (const Json& item : items) ids.push_back(Dict::get_string(item, key));
    return ids;
}

// The state of a decision: its "verification_state", else its "state".
std::string decision_state(const Json& decision) {
    const std::string state = Dict::get_string(decision, "verification_state");
    return state.empty() ? Dict::get_string(decision, "state") : state;
}

}  // namespace

// Hashes the ids as a JSON array, which keeps their borders: "ab","c" and "a","bc" give different
// digests. Order counts as well, so an unchanged batch sent again gets the same key only if its
// ids come in the same order.
std::string AppState::_upload_key_digest(const std::vector<std::string>& ids) {
    Json list = Json::array();
    for (const std::string& id : ids) list.push_back(id);
    return Digest::sha256_hex(list.dump());
}

// Gives 0 both for a receipt that was never polled and for one already decided, as a decision
// erases its counter.
int AppState::remote_receipt_poll_attempts(const std::string& receipt_id) const {
    const auto it = _remote_receipt_poll_attempts.find(receipt_id);
    return it == _remote_receipt_poll_attempts.end() ? 0 : it->second;
}

// Pending progression goes first, so that the profile is fetched after the authority has seen it.
// In that case _on_upload_result asks for the snapshot once the queue is empty. The limit of 1
// only tests whether anything is waiting.
void AppState::_sync_progression_then_profile() {
    if (!public_services_online || !remote_service_client) return;
    if (progression && !progression->pending_cloud_transactions(1).empty()) {
        _upload_pending_progression_remote();
        return;
    }
    _dispatch_remote("profile_snapshot");
}

// Sends at most 32 transactions. Without a connection, with an empty queue or with a batch already
// under way it does nothing, so it may be called freely.
void AppState::_upload_pending_progression_remote() {
    if (!public_services_online || !remote_service_client || !progression || _remote_progression_in_flight) return;
    const Json transactions = progression->pending_cloud_transactions(32);
    if (!transactions.is_array() || transactions.empty()) return;
    const std::string key = "progression_batch_" + _upload_key_digest(ids_of(transactions, "tx_id"));
    const Json start =
        _dispatch_remote("progression_batch", Json{{"schema", 1}, {"transactions", transactions}}, key);
    // The flag follows the answer of the dispatch: a start that was refused leaves it false, and
    // the next call can try again. The error is only noted in the status; the service is not
    // marked offline.
    _remote_progression_in_flight = Dict::get_bool(start, "started", false);
    if (!_remote_progression_in_flight) {
        remote_service_status["progression_error"] = RemoteAnswers::error_or(start, "progression_upload_start_failed");
    }
}

// Unlike the other two queues this one has no size limit: all pending receipts go up together. The
// receipts stay in ledger order; only the ids used for the key are sorted.
void AppState::_upload_pending_trials_remote() {
    if (!public_services_online || !remote_service_client || _remote_batch_in_flight || !trial_ledger) return;
    Json receipts = Json::array();
    std::vector<std::string> ids;
    for (const Json& receipt : trial_ledger->receipts()) {
        if (Dict::get_string(receipt, "status") != "pending") continue;
        receipts.push_back(receipt);
        ids.push_back(Dict::get_string(receipt, "receipt_id"));
    }
    if (ids.empty()) return;
    // Sorted, so the key names the set of receipts whatever the ledger's order.
    std::sort(ids.begin(), ids.end());
    const std::string key = "receipt_batch_" + _upload_key_digest(ids);
    const Json start = _dispatch_remote("receipt_batch", Json{{"receipts", receipts}}, key);
    _remote_batch_in_flight = Dict::get_bool(start, "started", false);
    // A refused start takes the whole service offline here, where the progression and analytics
    // uploads only note an error.
    if (!_remote_batch_in_flight) _remote_service_offline(RemoteAnswers::error_or(start, "receipt_upload_start_failed"));
}

// Consent is checked again on each upload, so events still queued are not sent once analytics is
// switched off.
void AppState::_upload_pending_analytics_remote() {
    if (!anonymous_analytics_enabled || !public_services_online || !remote_service_client || !analytics ||
        _remote_analytics_in_flight) {
        return;
    }
    const Json events = analytics->pending_batch(32);
    if (!events.is_array() || events.empty()) return;
    const std::string key = "analytics_batch_" + _upload_key_digest(ids_of(events, "event_id"));
    const Json start = _dispatch_remote("analytics_batch", Json{{"events", events}}, key);
    _remote_analytics_in_flight = Dict::get_bool(start, "started", false);
    if (!_remote_analytics_in_flight) {
        remote_service_status["analytics_error"] = RemoteAnswers::error_or(start, "analytics_upload_start_failed");
    }
}

// The attempt is counted when the poll is scheduled, not when it is sent, so a poll dropped for
// lack of a connection has still used one up. The counter is created at 0 on first use.
void AppState::_schedule_remote_receipt_poll(const std::string& receipt_id) {
    if (receipt_id.empty() || !public_services_online) return;
    int& attempts = _remote_receipt_poll_attempts[receipt_id];
    if (attempts >= MAX_REMOTE_RECEIPT_POLLS) return;
    ++attempts;
    _frame.call_deferred([this, receipt_id] { _poll_remote_receipt_after_delay(receipt_id); });
}

void AppState::_poll_remote_receipt_after_delay(const std::string& receipt_id) {
    _timers.after(1000, [this, receipt_id] {
        // Checked again because the connection may have gone during the delay.
        if (!public_services_online || !remote_service_client) return;
        const Json start = _dispatch_remote("receipt_status", Json::object(), "", Json{{"id", receipt_id}});
        if (Dict::get_bool(start, "started", false)) {
            // The answer is matched by its request id, so the receipt is remembered under it;
            // _on_upload_result looks it up and removes it.
            _remote_request_receipts[Dict::get_string(start, "request_id")] = receipt_id;
        }
    });
}

// Serves two shapes of answer: a batch acknowledgement with "state" and a status answer with
// "verification_state", where details may sit in a nested "decision".
void AppState::_apply_remote_receipt_decision(const std::string& receipt_id, const Json& decision) {
    if (receipt_id.empty()) return;
    const Json& detail = Dict::get_object(decision, "decision");
    // Anything but "accepted" becomes a rejection, so callers must pass only final verdicts; both
    // callers below test for accepted or rejected first.
    const bool accepted = decision_state(decision) == "accepted";
    std::string reason = Dict::get_string(detail, "reason");
    if (reason.empty()) reason = Dict::get_string(decision, "reason");
    // The outer amount wins whenever the key is there, even at 0; the nested one is read only when
    // it is absent.
    const std::int64_t lp = Dict::has(decision, "lp_credited") ? Dict::get_int(decision, "lp_credited", 0)
                                                               : Dict::get_int(detail, "lp_credited", 0);
    const std::int64_t verified_at = Dict::get_int(detail, "verified_at_unix", _now());
    _ensure_trial_ledger();
    // The acknowledgement id is built from the receipt id alone, so the same verdict arriving
    // twice carries the same id.
    trial_ledger->apply_acknowledgement(Json{{"receipt_id", receipt_id},
                                             {"ack_id", "authority:" + receipt_id},
                                             {"accepted", accepted},
                                             {"reason", reason},
                                             {"lp_credited", lp},
                                             {"verified_at_unix", verified_at}});
    record_anonymous_analytics("commander_trial_reconciled",
                               Json{{"accepted_bucket", _analytics_amount_bucket(accepted ? 1 : 0)},
                                    {"rejected_bucket", _analytics_amount_bucket(accepted ? 0 : 1)},
                                    {"online", true}});
    _remote_receipt_poll_attempts.erase(receipt_id);
    // Asks for the profile again after the verdict, sending waiting progression first.
    _sync_progression_then_profile();
}

// Handles the answers to the uploads and polls by operation name; any other name is ignored. Each
// batch branch drops its in-flight flag before anything else, because the upload methods return
// early while it is set, and a failed batch would otherwise block its queue.
void AppState::_on_upload_result(const std::string& operation, const Json& result) {
    const bool ok = Dict::get_bool(result, "ok", false);
    const Json& data = Dict::get_object(result, "data");
    if (operation == "progression_batch") {
        _remote_progression_in_flight = false;
        if (!ok) {
            remote_service_status["progression_error"] = RemoteAnswers::error_or(result, "progression_upload_failed");
            return;
        }
        if (progression) {
            // Taken before the acknowledgement to see whether the answer moved the queue. With 40
            // waiting and 32 accepted, the second look shows the other 8, which differ, and they
            // are sent at once.
            const Json before = progression->pending_cloud_transactions(32);
            const Json* accepted = Dict::find(data, "accepted_transaction_ids");
            // A missing or malformed list counts as nothing accepted, so no transaction leaves the
            // queue by mistake.
            progression->acknowledge_cloud_transactions(accepted != nullptr && accepted->is_array() ? *accepted
                                                                                                    : Json::array());
            const Json after = progression->pending_cloud_transactions(32);
            if (!after.empty()) {
                // An answer that took nothing would send the same batch straight
                // back; the next reward, or a retry after a pause, sends it.
                if (after != before) {
                    _upload_pending_progression_remote();
                } else if (!_remote_progression_retry_armed) {
                    // The flag keeps a single retry timer running, however many answers take
                    // nothing. The timer clears it before uploading, so that the next such answer
                    // can arm it again.
                    _remote_progression_retry_armed = true;
                    _timers.after(PROGRESSION_RETRY_PAUSE_MS, [this] {
                        _remote_progression_retry_armed = false;
                        _upload_pending_progression_remote();
                    });
                }
                // The profile snapshot below waits until the queue is empty.
                return;
            }
        }
        remote_service_status.erase("progression_error");
        _dispatch_remote("profile_snapshot");
        return;
    }
    if (operation == "receipt_batch") {
        _remote_batch_in_flight = false;
        // The receipts are not touched on failure; they stay pending in the ledger and are picked
        // up by a later upload.
        if (!ok) return _remote_service_offline(RemoteAnswers::error_or(result, "receipt_upload_failed"));
        for (const Json& entry : Dict::get_array(data, "acknowledgements")) {
            if (!entry.is_object()) continue;
            const std::string receipt_id = Dict::get_string(entry, "receipt_id");
            const std::string state = Dict::get_string(entry, "state");
            // A final state is applied at once; any other state means the verdict is still to
            // come, and the receipt is polled if it has an id.
            if (state == "accepted" || state == "rejected") {
                _apply_remote_receipt_decision(receipt_id, entry);
            } else if (!receipt_id.empty()) {
                _schedule_remote_receipt_poll(receipt_id);
            }
        }
        return;
    }
    if (operation == "receipt_status") {
        const std::string request_id = Dict::get_string(Dict::get_object(result, "request"), "request_id");
        const auto it = _remote_request_receipts.find(request_id);
        // An answer that belongs to no remembered request is dropped.
        if (it == _remote_request_receipts.end()) return;
        // Copied before the erase, which makes the iterator invalid.
        const std::string receipt_id = it->second;
        _remote_request_receipts.erase(it);
        // A failed poll is tried again and counts towards the limit like any other.
        if (!ok) return _schedule_remote_receipt_poll(receipt_id);
        const std::string state = Dict::get_string(data, "verification_state");
        if (state == "accepted" || state == "rejected") {
            _apply_remote_receipt_decision(receipt_id, data);
        } else if (state != "verification_failed") {
            _schedule_remote_receipt_poll(receipt_id);
        }
        return;
    }
    if (operation == "analytics_batch") {
        _remote_analytics_in_flight = false;
        if (!ok) {
            remote_service_status["analytics_error"] = RemoteAnswers::error_or(result, "analytics_upload_failed");
            return;
        }
        if (analytics) {
            const Json* accepted = Dict::find(data, "accepted_event_ids");
            const Json acknowledged =
                analytics->acknowledge(accepted != nullptr && accepted->is_array() ? *accepted : Json::array());
            remote_service_status.erase("analytics_error");
            // An acknowledgement that removed nothing would send the same
            // batch straight back; the next recorded event retries instead.
            if (Dict::get_int(acknowledged, "removed", 1) > 0) _upload_pending_analytics_remote();
        }
        return;
    }
    if (operation == "retention_activity") {
        // Only the status entry changes here: an error is noted on failure and removed by the next
        // success.
        if (!ok) {
            remote_service_status["retention_error"] = RemoteAnswers::error_or(result, "retention_activity_failed");
        } else {
            remote_service_status.erase("retention_error");
        }
    }
}

}  // namespace qv
