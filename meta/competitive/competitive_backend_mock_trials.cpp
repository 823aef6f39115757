// Commander-trial receipts judged on the device: each receipt is replayed
// against its trial packet, accepted at most once per account and trial, and
// credits its claimed League Points to the ranked duel profile within the
// weekly cap. Every judged receipt is kept under "trial:<receipt id>" with its
// acknowledgement, so a repeat is answered from the record.
#include <algorithm>
#include <unordered_map>

#include "core/dict.hpp"
#include "meta/competitive/commander_trials.hpp"
#include "meta/competitive/competitive_backend_mock.hpp"

namespace qv {

namespace {

constexpr std::string_view TRIAL_RECORD_KIND = "commander_trial_receipt";

Json acknowledgement(const std::string& receipt_id, bool accepted, const std::string& reason,
                     std::int64_t lp_credited, std::int64_t verified_at) {
    Json ack = Json::object();
    ack["ack_id"] = "server_ack:" + receipt_id;
    ack["receipt_id"] = receipt_id;
    ack["accepted"] = accepted;
    ack["reason"] = reason;
    ack["lp_credited"] = lp_credited;
    ack["verified_at_unix"] = verified_at;
    return ack;
}

}  // namespace

// Finds the account's accepted record for a trial, or gives an empty object. Refused records are
// passed over, so a rejected attempt does not use up the trial and another receipt may still be
// judged.
Json CompetitiveBackendMock::_trial_result_for_challenge(const std::string& account_id,
                                                         const std::string& challenge_id) const {
    // Without a trial id nothing can have been accepted before, so records with an empty id do not
    // match one another.
    if (challenge_id.empty()) return Json::object();
    for (const auto& [key, record] : _match_results.entries()) {
        if (Dict::get_string(record, "kind") != TRIAL_RECORD_KIND) continue;
        if (Dict::get_string(record, "account_id") != account_id) continue;
        if (Dict::get_string(record, "challenge_id") != challenge_id) continue;
        if (Dict::get_bool(Dict::get_object(record, "acknowledgement"), "accepted", false)) return record;
    }
    return Json::object();
}

// Returns the points actually credited. On 0 the profile has not been written and no weekly credit
// has been used.
std::int64_t CompetitiveBackendMock::_credit_trial_receipt(const std::string& account_id, const Json& receipt,
                                                           const Json& packet) {
    Json profile = season_profile(account_id, std::string(DUEL_MODE_ID));
    // The week comes from the packet's day, not from the time of sending, so a late receipt counts
    // towards the week of its trial. Whole division puts day 13 in week 1 and day 14 in week 2.
    const std::int64_t week = Dict::get_int(packet, "active_day_index", 0) / 7;
    const std::string week_key = std::to_string(week);
    Json credits = Dict::get_object(profile, "trial_credits_by_week");
    if (!credits.is_object()) credits = Json::object();
    const std::int64_t credited_this_week = Dict::get_int(credits, week_key, 0);
    const std::int64_t claim = Dict::get_int(Dict::get_object(receipt, "claimed_rewards"), "pending_lp", 0);
    // The division held before the credit decides, and the top division itself still qualifies. A
    // credit may therefore lift a player above it, after which further ones are refused.
    const bool within_rank = division_index(Dict::get_string(profile, "division")) <= division_index(TRIAL_CREDIT_TOP_DIVISION);
    // The weekly cap counts credited receipts, not points, so a small claim uses as much of it as
    // a large one.
    if (!within_rank || credited_this_week >= TRIAL_CREDITS_PER_WEEK || claim <= 0) return 0;

    credits[week_key] = credited_this_week + 1;
    const std::int64_t lp = Dict::get_int(profile, "league_points", 0) + claim;
    const std::string division = division_for_lp(lp);
    profile["trial_credits_by_week"] = credits;
    profile["league_points"] = lp;
    profile["division"] = division;
    // The peak division only moves up. An unchanged or lower division leaves it alone.
    if (division_index(division) > division_index(Dict::get_string(profile, "peak_division"))) {
        profile["peak_division"] = division;
    }
    season_profiles.set(_profile_key(std::string(DUEL_RATING_POOL), account_id), std::move(profile));
    return claim;
}

// Gives each receipt object one acknowledgement, in the order received; entries that are not
// objects are skipped without one. Receipts are handled one after another, so an earlier one in
// the same call can use up the trial or the weekly cap for a later one.
Json CompetitiveBackendMock::ingest_trial_receipts(const std::string& account_id, const Json& receipts,
                                                   const Json& packets) {
    if (!_is_account(account_id)) return Json{{"applied", false}, {"error", "unknown_account"}};

    // The later of two packets with one challenge id wins.
    std::unordered_map<std::string, const Json*> packet_by_challenge;
    if (packets.is_array()) {
        for (const Json& packet : packets) {
            // Points into the caller's packets without copying them, which holds because the map
            // lives no longer than this call.
            if (packet.is_object()) packet_by_challenge[Dict::get_string(packet, "challenge_id")] = &packet;
        }
    }

    Json acknowledgements = Json::array();
    std::int64_t counted = 0;
    const Json no_receipts = Json::array();
    // Both choices are named constants of one type, so the loop runs over the caller's array
    // without copying it.
    for (const Json& receipt : receipts.is_array() ? receipts : no_receipts) {
        if (!receipt.is_object()) continue;
        const std::string receipt_id = Dict::get_string(receipt, "receipt_id");
        const std::string key = "trial:" + receipt_id;
        if (const Json* held = _match_results.find(key)) {
            // A copy is marked as a duplicate, so the stored acknowledgement stays as first given.
            // Nothing is judged, credited or counted again.
            Json repeat = Dict::get_object(*held, "acknowledgement");
            if (!repeat.is_object()) repeat = Json::object();
            repeat["duplicate"] = true;
            acknowledgements.push_back(std::move(repeat));
            continue;
        }
        const std::string challenge_id = Dict::get_string(receipt, "challenge_id");
        const std::int64_t now = _now();
        // A receipt sent under another account, or without its packet, is
        // answered but not recorded: its owner must still be able to have it
        // judged, with the packet, under the same id.
        if (Dict::get_string(receipt, "account_or_guest_id") != account_id) {
            acknowledgements.push_back(acknowledgement(receipt_id, false, "receipt_account_mismatch", 0, now));
            continue;
        }
        // Looked up before the packet is required, so a second receipt for an accepted trial gets
        // its proper answer even when no packet came with it.
        const bool trial_accepted_before = !_trial_result_for_challenge(account_id, challenge_id).empty();
        const auto packet_it = packet_by_challenge.find(challenge_id);
        if (packet_it == packet_by_challenge.end() && !trial_accepted_before) {
            acknowledgements.push_back(acknowledgement(receipt_id, false, "challenge_packet_missing", 0, now));
            continue;
        }
        // Kept with a refusal and without score or season, so the recap's trial figures pass over
        // it. It counts as applied because a new record has to be saved.
        if (trial_accepted_before) {
            Json ack = acknowledgement(receipt_id, false, "challenge_already_submitted", 0, now);
            Json record = Json::object();
            record["kind"] = TRIAL_RECORD_KIND;
            record["account_id"] = account_id;
            record["challenge_id"] = challenge_id;
            record["acknowledgement"] = ack;
            _match_results.set(key, std::move(record));
            acknowledgements.push_back(std::move(ack));
            ++counted;
            continue;
        }

        const TrialReceiptVerifier verify =
            trial_receipt_verifier != nullptr ? trial_receipt_verifier : &CommanderTrials::verify_receipt;
        // The packet iterator is valid here: a missing packet was let through only for a trial
        // accepted before, and that case has just left the loop.
        const Json verdict = verify(receipt, *packet_it->second);
        bool accepted = Dict::get_bool(verdict, "accepted", false);
        std::string reason = Dict::get_string(verdict, "reason");
        std::int64_t lp_credited = 0;
        if (accepted) {
            // A receipt can be accepted with 0 points, because of the cap, the rank or an empty
            // claim. The trial is then used up all the same. For a refused receipt the verifier's
            // own reason is kept.
            lp_credited = _credit_trial_receipt(account_id, receipt, *packet_it->second);
            reason = lp_credited > 0 ? "accepted_trial_entry_lp" : "accepted_without_lp_cap_or_rank";
        }

        Json ack = acknowledgement(receipt_id, accepted, reason, lp_credited, now);
        Json record = Json::object();
        record["kind"] = TRIAL_RECORD_KIND;
        record["account_id"] = account_id;
        record["challenge_id"] = challenge_id;
        // The season, score and duration are what _season_recaps_for reads to find the best trial.
        // Negative figures are stored as 0.
        record["season_id"] = active_season_id;
        record["score_total"] = std::max<std::int64_t>(0, Dict::get_int(Dict::get_object(receipt, "score"), "total", 0));
        record["duration_ticks"] = std::max<std::int64_t>(0, Dict::get_int(receipt, "duration_ticks", 0));
        record["faction_id"] = Dict::get_string(receipt, "faction_id");
        record["acknowledgement"] = ack;
        _match_results.set(key, std::move(record));
        acknowledgements.push_back(std::move(ack));
        ++counted;
    }

    // A credit is given only on the path that also counts the receipt, so with a count of 0
    // nothing has changed. The save is then skipped and "saved" reads true.
    const bool saved = counted > 0 ? save() : true;
    return Json{{"applied", counted > 0},
                {"applied_count", counted},
                {"acknowledgements", std::move(acknowledgements)},
                {"saved", saved}};
}

}  // namespace qv
