// The device's trial ledger of one profile: cached packets, receipts and
// their judgements, stored in one document.
#include <algorithm>
#include <cstdio>

#include "core/atomic_file.hpp"
#include "core/dict.hpp"
#include "core/plain_text.hpp"
#include "meta/competitive/commander_trials.hpp"

namespace qv {

namespace {

// A receipt without a score total reads as 0, so best_receipt and snapshot can rank it without a
// separate check.
std::int64_t score_total(const Json& receipt) {
    return Dict::get_int(Dict::get_object(receipt, "score"), "total", 0);
}

// This is the amount the receipt claims, not one worked out here. The receipt's status decides
// which of the two LP totals it counts towards.
std::int64_t claimed_lp(const Json& receipt) {
    return Dict::get_int(Dict::get_object(receipt, "claimed_rewards"), "pending_lp", 0);
}

}  // namespace

CommanderTrials::CommanderTrials(std::string path, std::string account_profile_id, const Clock& clock)
    : storage_path(std::move(path)), profile_id(std::move(account_profile_id)), _clock(clock) {}

// Hands back a ledger even when _load refuses. It is then empty, and a new document is written at
// the path. A refusal shows in last_error, last_load_error and last_kept_path, not in a null
// pointer.
std::unique_ptr<CommanderTrials> CommanderTrials::load_or_create(const std::string& path,
                                                                 const std::string& account_profile_id,
                                                                 const Clock& clock) {
    auto ledger = std::make_unique<CommanderTrials>(path, account_profile_id, clock);
    if (!ledger->_load()) {
        // A file that was there but refused (unreadable, another schema,
        // another profile's) is kept aside, never overwritten.
        if (!path.empty() && AtomicFile::exists(path)) {
            // _load sets no error when the text could not be read, so an existing file in that
            // state gets the general code here.
            ledger->last_load_error = ledger->last_error.empty() ? "trial_ledger_unreadable" : ledger->last_error;
            // Has to run before save() below, which writes to this same path.
            ledger->last_kept_path =
                AtomicFile::keep_refused("commander trials", path, ledger->last_load_error, clock.unix_seconds());
        }
        // save() clears last_error when it succeeds, so the refusal from loading is held here and
        // put back afterwards. If save() fails with a code of its own, that code stays.
        const std::string refused = ledger->last_error;
        ledger->save();
        if (ledger->last_error.empty()) ledger->last_error = refused;
    }
    return ledger;
}

// Reads the owner of a stored document without building a ledger. An empty path, an unreadable or
// unparsable file and another schema give the same empty answer, so the caller cannot tell these
// apart.
std::string CommanderTrials::stored_profile_id(const std::string& path) {
    if (path.empty()) return {};
    const std::optional<std::string> text = AtomicFile::read_text(path);
    const std::optional<Json> doc = text ? JsonText::parse(*text) : std::nullopt;
    if (!doc || !doc->is_object() || Dict::get_int(*doc, "schema", 0) != LEDGER_SCHEMA) return {};
    return PlainText::trimmed(Dict::get_string(*doc, "profile_id"));
}

// The refusals come before the first receipt is stored, so a false return leaves the ledger empty.
// With an empty path or no readable text no error is set, because a profile's first start looks
// like that too.
bool CommanderTrials::_load() {
    if (storage_path.empty()) return false;
    const std::optional<std::string> text = AtomicFile::read_text(storage_path);
    if (!text) return false;
    const std::optional<Json> doc = JsonText::parse(*text);
    if (!doc || !doc->is_object() || Dict::get_int(*doc, "schema", 0) != LEDGER_SCHEMA) {
        last_error = "trial_ledger_unreadable";
        return false;
    }
    if (Dict::get_string(*doc, "profile_id") != profile_id) {
        last_error = "trial_ledger_profile_mismatch";
        return false;
    }
    for (const Json& receipt : Dict::get_array(*doc, "receipts")) {
        if (!receipt.is_object()) continue;
        const std::string id = PlainText::trimmed(Dict::get_string(receipt, "receipt_id"));
        // The first receipt with an id wins, and a later one with the same trimmed id is skipped.
        // For the ids a, b, a the index ends with a at 0 and b at 1.
        if (id.empty() || _receipt_index.contains(id)) continue;
        _receipt_index[id] = _receipts.size();
        _receipts.push_back(receipt);
    }
    // Packets are judged again at each load, so those stored under another ruleset, content
    // version or signing key drop out here and leave the document at the next successful save.
    // Their receipts stay, but replay_receipt then finds no packet for them.
    for (const Json& packet : Dict::get_array(*doc, "cached_packets")) {
        if (packet.is_object() && packet_is_valid(packet)["valid"].get<bool>()) _cached_packets.push_back(packet);
    }
    last_error.clear();
    return true;
}

// Writes the whole ledger, not a difference. A failure does not undo the change in memory, which
// is why the callers report "saved" apart from "applied"; the next save that succeeds also writes
// what this one could not.
bool CommanderTrials::save() {
    if (storage_path.empty()) return false;
    Json receipts = Json::array();
    for (const Json& r : _receipts) receipts.push_back(r);
    Json packets = Json::array();
    for (const Json& p : _cached_packets) packets.push_back(p);
    const Json doc = {{"schema", LEDGER_SCHEMA}, {"profile_id", profile_id}, {"receipts", receipts},
                      {"cached_packets", packets}};
    switch (AtomicFile::write_text_checked(storage_path, JsonText::plain(doc))) {
        case AtomicFile::WriteOutcome::WRITTEN:
            last_error.clear();
            return true;
        case AtomicFile::WriteOutcome::CANNOT_OPEN:
            last_error = "cannot_open_trial_ledger";
            return false;
        case AtomicFile::WriteOutcome::CANNOT_WRITE:
            last_error = "cannot_open_trial_ledger";
            return false;
        case AtomicFile::WriteOutcome::CANNOT_FINALIZE:
            last_error = "cannot_finalize_trial_ledger";
            return false;
    }
    return false;
}

// The index holds positions, not pointers, so it stays right while _receipts grows at its end.
// Removing or reordering receipts would need a rebuilt index. The id is looked up as given, so
// trimming is left to the caller.
Json* CommanderTrials::_find_receipt(std::string_view receipt_id) {
    const auto it = _receipt_index.find(std::string(receipt_id));
    return it == _receipt_index.end() ? nullptr : &_receipts[it->second];
}

const Json* CommanderTrials::_find_receipt(std::string_view receipt_id) const {
    const auto it = _receipt_index.find(std::string(receipt_id));
    return it == _receipt_index.end() ? nullptr : &_receipts[it->second];
}

// Merges packets into the cache by challenge_id. The cached ones enter the map first, so a valid
// incoming packet replaces the stored one with its id. Invalid packets are skipped without failing
// the rest. The accepted count includes repeats and packets that the size limit then drops.
Json CommanderTrials::cache_packets(const Json& packets) {
    std::map<std::string, Json> by_id;
    for (const Json& packet : _cached_packets) by_id[Dict::get_string(packet, "challenge_id")] = packet;
    std::int64_t accepted = 0;
    if (packets.is_array()) {
        for (const Json& packet : packets) {
            if (!packet.is_object() || !packet_is_valid(packet)["valid"].get<bool>()) continue;
            by_id[Dict::get_string(packet, "challenge_id")] = packet;
            ++accepted;
        }
    }
    std::vector<Json> ordered;
    for (auto& [id, packet] : by_id) ordered.push_back(std::move(packet));
    // The map yields packets in challenge_id order, and the stable sort keeps that order among
    // packets of the same day.
    std::stable_sort(ordered.begin(), ordered.end(), [](const Json& a, const Json& b) {
        return Dict::get_int(a, "active_day_index", 0) < Dict::get_int(b, "active_day_index", 0);
    });
    // The lowest days stand in front, so cutting there keeps the latest ones. With one packet over
    // the limit, just the first is dropped.
    if (ordered.size() > MAX_CACHED_PACKETS) ordered.erase(ordered.begin(), ordered.end() - MAX_CACHED_PACKETS);
    _cached_packets = std::move(ordered);
    const bool saved = save();
    return {{"applied", accepted > 0}, {"accepted", accepted}, {"saved", saved}};
}

// An empty object means not found; replay_receipt tests for it with empty().
Json CommanderTrials::packet_for_challenge(std::string_view challenge_id) const {
    for (const Json& packet : _cached_packets) {
        if (Dict::get_string(packet, "challenge_id") == challenge_id) return packet;
    }
    return Json::object();
}

// Stores the receipt as given, its status included, without verifying it; that is left to
// reconcile_receipt. A known id returns the stored receipt and ignores the new one, so sending a
// receipt twice cannot overwrite one that has been judged.
Json CommanderTrials::append_receipt(const Json& receipt) {
    const std::string id = PlainText::trimmed(Dict::get_string(receipt, "receipt_id"));
    if (id.empty()) return {{"applied", false}, {"error", "missing_receipt_id"}};
    if (Dict::get_string(receipt, "account_or_guest_id") != profile_id) {
        return {{"applied", false}, {"error", "receipt_profile_mismatch"}};
    }
    if (const Json* stored = _find_receipt(id)) return {{"applied", false}, {"duplicate", true}, {"receipt", *stored}};
    // The size before the push is the position the receipt is about to take, so this line must
    // stay ahead of push_back.
    _receipt_index[id] = _receipts.size();
    _receipts.push_back(receipt);
    const bool saved = save();
    return {{"applied", true}, {"saved", saved}, {"receipt", _receipts.back()}};
}

// The first acknowledgement settles a receipt, and later ones change nothing. After ack_id x1 has
// been applied, x1 again answers duplicate and x2 answers conflicting_acknowledgement.
Json CommanderTrials::apply_acknowledgement(const Json& acknowledgement) {
    Json* receipt = _find_receipt(Dict::get_string(acknowledgement, "receipt_id"));
    if (receipt == nullptr) return {{"applied", false}, {"error", "unknown_receipt"}};
    if (receipt->contains("acknowledgement")) {
        if (Dict::get_string((*receipt)["acknowledgement"], "ack_id") == Dict::get_string(acknowledgement, "ack_id")) {
            return {{"applied", false}, {"duplicate", true}, {"receipt", *receipt}};
        }
        return {{"applied", false}, {"error", "conflicting_acknowledgement"}};
    }
    // An acknowledgement that does not say whether it accepts counts as a rejection.
    const bool accepted = Dict::get_bool(acknowledgement, "accepted", false);
    (*receipt)["status"] = accepted ? "accepted" : "rejected";
    (*receipt)["acknowledgement"] = acknowledgement;
    const bool saved = save();
    return {{"applied", true}, {"accepted", accepted}, {"saved", saved}, {"receipt", *receipt}};
}

// Judges a receipt on the device by having verify_receipt play it again on the given packet.
// Accepted or rejected receipts are returned unchanged, while pending and local_only ones go on.
// The verdict is stored as an acknowledgement, so a later apply_acknowledgement with another
// ack_id is refused as a conflict.
Json CommanderTrials::reconcile_receipt(std::string_view receipt_id, const Json& packet) {
    const std::string id = PlainText::trimmed(receipt_id);
    Json* receipt = _find_receipt(id);
    if (receipt == nullptr) return {{"applied", false}, {"error", "unknown_receipt"}};
    const std::string status = Dict::get_string(*receipt, "status");
    if (status == "accepted" || status == "rejected") {
        return {{"applied", false}, {"duplicate", true}, {"status", status}, {"receipt", *receipt}};
    }
    const Json verdict = verify_receipt(*receipt, packet);
    const bool accepted = verdict["accepted"].get<bool>();
    (*receipt)["status"] = accepted ? "accepted" : "rejected";
    (*receipt)["acknowledgement"] = {{"kind", "local_mock"}, {"accepted", accepted}, {"reason", verdict["reason"]},
                                     {"verified_at_unix", _clock.unix_seconds()}, {"ack_id", "ack:" + id}};
    const bool saved = save();
    return {{"applied", true}, {"accepted", accepted}, {"status", (*receipt)["status"]}, {"reason", verdict["reason"]},
            {"saved", saved}, {"receipt", *receipt}};
}

// Verifies first, so a receipt whose claims do not hold gives the reason and no replay. An
// accepted receipt is therefore simulated twice. The ledger itself does not change.
Json CommanderTrials::replay_receipt(std::string_view receipt_id) const {
    const Json* receipt = _find_receipt(PlainText::trimmed(receipt_id));
    if (receipt == nullptr) return {{"completed", false}, {"reason", "unknown_receipt"}};
    const Json packet = packet_for_challenge(Dict::get_string(*receipt, "challenge_id"));
    if (packet.empty()) return {{"completed", false}, {"reason", "challenge_packet_not_cached"}};
    const Json verdict = verify_receipt(*receipt, packet);
    if (!verdict["accepted"].get<bool>()) return {{"completed", false}, {"reason", verdict["reason"]}};
    // Slot 0 is the player's, so the receipt's faction takes the place of the packet's race there.
    // Working on a copy keeps the cached packet in line with its signature.
    Json played = packet;
    Json& races = played["config"]["race_assignments"];
    if (races.is_array() && !races.empty()) races[0] = Dict::get_string(*receipt, "faction_id");
    return replay_packet(played, Dict::get_array(*receipt, "command_stream"), Dict::get_int(*receipt, "duration_ticks", 0));
}

Json CommanderTrials::best_receipt() const {
    const Json* best = nullptr;
    for (const Json& receipt : _receipts) {
        // The strict comparison keeps the earliest receipt when totals are equal. The status is
        // not consulted.
        if (best == nullptr || score_total(receipt) > score_total(*best)) best = &receipt;
    }
    return best ? *best : Json::object();
}

// A receipt leaves this sum once it is judged: accepted, it counts in verified_lp_total; rejected,
// it counts in neither.
std::int64_t CommanderTrials::pending_lp_total() const {
    std::int64_t total = 0;
    for (const Json& r : _receipts) {
        if (Dict::get_string(r, "status") == "pending") total += claimed_lp(r);
    }
    return total;
}

std::int64_t CommanderTrials::verified_lp_total() const {
    std::int64_t total = 0;
    for (const Json& r : _receipts) {
        if (Dict::get_string(r, "status") == "accepted") total += claimed_lp(r);
    }
    return total;
}

Json CommanderTrials::snapshot() const {
    std::int64_t pending = 0, accepted = 0, rejected = 0, best = 0;
    for (const Json& r : _receipts) {
        const std::string status = Dict::get_string(r, "status");
        // Each comparison adds 0 or 1. A local_only receipt matches none of the three, so one
        // pending and one local_only receipt give pending_receipts 1 and receipt_count 2.
        pending += status == "pending";
        accepted += status == "accepted";
        rejected += status == "rejected";
        best = std::max(best, score_total(r));
    }
    return {{"pending_receipts", pending}, {"accepted_receipts", accepted}, {"rejected_receipts", rejected},
            {"pending_lp", pending_lp_total()}, {"verified_lp", verified_lp_total()}, {"best_trial_score", best},
            {"receipt_count", static_cast<std::int64_t>(_receipts.size())}};
}

}  // namespace qv
