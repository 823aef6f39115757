// Commander trials for the screens: the packet list with its local fallback,
// starting a trial as an offline match, recording its receipt, and
// reconciliation (by the authority when a client exists, else locally).
#include "core/dict.hpp"
#include "meta/competitive/commander_trials.hpp"
#include "net/hosts/local_match_host.hpp"
#include "ui/app/app_state.hpp"

namespace qv {

// Cached packets are served while at least one is current and valid; the local pack is built only
// when none is left, and is cached so that the next call can find it.
Json AppState::commander_trial_packets() {
    _ensure_trial_ledger();
    const std::int64_t today = PlayerProgression::day_index(_now());
    Json packets = Json::array();
    for (const Json& packet : trial_ledger->cached_packets()) {
        // The expiry day itself is already too late: a packet expiring on day 100 is last listed
        // on day 99. A packet without the field reads as -1 and is dropped.
        if (!packet.is_object() || Dict::get_int(packet, "expires_day_index", -1) <= today) continue;
        if (!Dict::get_bool(CommanderTrials::packet_is_valid(packet), "valid", false)) continue;
        packets.push_back(packet);
    }
    if (!packets.empty()) return packets;
    const Json pack = CommanderTrials::local_seven_day_pack(progression->profile_id(), today);
    trial_ledger->cache_packets(pack);
    return pack;
}

Json AppState::commander_trial_snapshot() {
    _ensure_trial_ledger();
    return trial_ledger->snapshot();
}

// Both refusals return before the ledger, the pending packet or the match is touched, so a failed
// start leaves the earlier state in place.
Json AppState::start_commander_trial(const Json& packet, const std::string& race_id) {
    _ensure_trial_ledger();
    const Json active = CommanderTrials::packet_is_active(packet, PlayerProgression::day_index(_now()));
    if (!Dict::get_bool(active, "valid", false)) {
        const std::string reason = Dict::get_string(active, "reason");
        return Json{{"started", false}, {"error", reason.empty() ? "trial_not_active" : reason}};
    }
    const std::optional<MatchConfig> config = CommanderTrials::config_for_packet(packet, race_id);
    if (!config) return Json{{"started", false}, {"error", "invalid_trial_packet_or_faction"}};
    // Local reconciliation hands the cached packets to the backend beside the receipts, so the
    // packet being played is put in the cache before the match begins.
    trial_ledger->cache_packets(Json::array({packet}));
    // Must be set before begin_offline_match, whose metadata copies it. That copy is what
    // record_active_commander_trial falls back on when this member is empty.
    pending_trial_packet = packet;
    const Json config_dict = config->to_dict();
    begin_offline_match(Json{{"trial", true},
                             {"trial_packet", pending_trial_packet},
                             {"challenge_id", Dict::get_string(packet, "challenge_id")},
                             {"rng_seed", config_dict.value("rng_seed", Json(0))},
                             {"map_id", config_dict.value("map_id", Json(""))},
                             {"ruleset_id", config_dict.value("ruleset_id", Json(""))},
                             {"player_count", config_dict.value("player_count", Json(0))},
                             {"race_id", race_id}});
    // Assigned after begin_offline_match, so the config built from the packet is the one that
    // stands, whatever that call did to the member.
    pending_config = config;
    const std::string format = Dict::get_string(packet, "format_id");
    record_anonymous_analytics("commander_trial_started", Json{{"challenge_kind", format.empty() ? "seeded_trial" : format},
                                                               {"faction_id", race_id},
                                                               {"mode_id", "commander_trial"}});
    return Json{{"started", true}, {"challenge_id", Dict::get_string(packet, "challenge_id")}};
}

// Takes the packet from the pending member, else from the metadata of the active match; with
// neither, the match was no trial and nothing is recorded.
Json AppState::record_active_commander_trial(const LocalMatchHost* host) {
    _ensure_trial_ledger();
    Json packet = pending_trial_packet;
    if (!packet.is_object() || packet.empty()) {
        packet = Dict::get_object(progression->active_match_metadata(), "trial_packet");
    }
    if (!packet.is_object() || packet.empty()) return Json{{"applied", false}, {"error", "not_a_commander_trial"}};
    const Json receipt = CommanderTrials::build_receipt(packet, host, progression->profile_id(), *_clock);
    // A receipt that cannot be built leaves the pending packet in place, so a later call can try
    // again with it.
    if (Dict::has(receipt, "error")) return Json{{"applied", false}, {"error", receipt["error"]}};
    Json appended = trial_ledger->append_receipt(receipt);
    // Cleared whether or not the ledger applied the receipt; only an applied one leads to the
    // event and the upload below.
    pending_trial_packet = Json::object();
    appended["trial_snapshot"] = trial_ledger->snapshot();
    if (Dict::get_bool(appended, "applied", false)) {
        const std::string result = Dict::get_string(receipt, "result");
        const std::int64_t pending_lp = Dict::get_int(Dict::get_object(receipt, "claimed_rewards"), "pending_lp", 0);
        record_anonymous_analytics("commander_trial_submitted",
                                   Json{{"result", result.empty() ? "unknown" : result},
                                        {"pending_lp_bucket", _analytics_amount_bucket(pending_lp)}});
        // Deferred, so the caller gets its answer before the upload begins. The upload checks the
        // connection again when it runs.
        if (public_services_online) _frame.call_deferred([this] { _upload_pending_trials_remote(); });
    }
    return appended;
}

// With a client the verdicts arrive later through _on_upload_result, so this call can only report
// that a sync was started. Without one the local backend judges the receipts at once and the
// counts are final.
Json AppState::reconcile_pending_trials() {
    _ensure_trial_ledger();
    if (remote_service_client) {
        if (public_services_online) _upload_pending_trials_remote();
        const Json snapshot = trial_ledger->snapshot();
        // Accepted and rejected are 0 because nothing has been judged yet; all pending receipts
        // count as unchanged, and offline "sync_started" is false.
        return Json{{"accepted", 0},
                    {"rejected", 0},
                    {"unchanged", Dict::get_int(snapshot, "pending_receipts", 0)},
                    {"sync_started", public_services_online},
                    {"snapshot", snapshot},
                    {"competitive", _competitive_snapshot_for_trials()}};
    }
    CompetitiveBackendMock& backend = _ensure_competitive_backend();
    Json pending = Json::array();
    for (const Json& receipt : trial_ledger->receipts()) {
        // Receipts that already have a verdict stay out, so they are not judged a second time.
        if (Dict::get_string(receipt, "status") == "pending") pending.push_back(receipt);
    }
    Json packets = Json::array();
    for (const Json& packet : trial_ledger->cached_packets()) packets.push_back(packet);
    const Json answer = backend.ingest_trial_receipts(progression->profile_id(), pending, packets);
    std::int64_t accepted = 0;
    std::int64_t rejected = 0;
    for (const Json& ack : Dict::get_array(answer, "acknowledgements")) {
        // Only acknowledgements the ledger really applied are counted; one it turns down leaves
        // its receipt among the unchanged.
        if (!Dict::get_bool(trial_ledger->apply_acknowledgement(ack), "applied", false)) continue;
        if (Dict::get_bool(ack, "accepted", false)) {
            ++accepted;
        } else {
            ++rejected;
        }
    }
    record_anonymous_analytics("commander_trial_reconciled", Json{{"accepted_bucket", _analytics_amount_bucket(accepted)},
                                                                  {"rejected_bucket", _analytics_amount_bucket(rejected)},
                                                                  {"online", false}});
    // Unchanged is what remains of the batch: with 5 pending, 3 accepted and 1 rejected it is 1.
    return Json{{"accepted", accepted},
                {"rejected", rejected},
                {"unchanged", static_cast<std::int64_t>(pending.size()) - accepted - rejected},
                {"snapshot", trial_ledger->snapshot()},
                {"competitive", _competitive_snapshot_for_trials()}};
}

}  // namespace qv
