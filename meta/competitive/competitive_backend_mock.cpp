// The stored document: saving, loading with the backfills of older
// documents, the account merge that follows a provider link and the removal
// of an account's social records.
#include "meta/competitive/competitive_backend_mock.hpp"

#include <filesystem>
#include <system_error>
#include <algorithm>
#include <utility>

#include "core/atomic_file.hpp"
#include "core/dict.hpp"

namespace qv {

// Keeps the whole competitive state in memory and moves it to and from one JSON document. Loading
// checks a file, clears every member and refills it with backfills for older schemas, while saving
// serialises the same members in full. The two transaction indexes are not stored: they hold row
// positions and are rebuilt from the ledgers after each load. Merging repoints links,
// entitlements, recaps, rivals and wallet rows to the target account before the source account is
// erased; the deletion helper instead drops the social records that name an account.
CompetitiveBackendMock::CompetitiveBackendMock(std::string path, const Clock& clock)
    : storage_path(std::move(path)), active_season_id(SEASON_ID), _clock(&clock) {}

// Tries the stored document first, then handles one that exists but was refused, then a left-over
// ".tmp" file, and otherwise starts empty. With an empty path all three file steps are skipped and
// the service runs in memory.
CompetitiveBackendMock CompetitiveBackendMock::load_or_create(const std::string& path, const Clock& clock) {
    CompetitiveBackendMock service(path, clock);
    if (service._load()) return service;
    const std::string tmp = path + ".tmp";
    if (!path.empty() && AtomicFile::exists(path)) {
        // A refused document keeps its accounts and wallets on disk for
        // recovery; the empty document must not replace it.
        service._last_load_error = "competitive_backend_unreadable";
        service._last_kept_path =
            AtomicFile::keep_refused("competitive service", path, service._last_load_error, clock.unix_seconds());
        if (service._last_kept_path.empty()) {
            // It cannot be set aside: leave it untouched and serve this run
            // from memory rather than write over it.
            service._reset();
            // With no path, every later save() returns false before it touches the disk. It also
            // returns before changing _last_error, so the message set next stays readable.
            service.storage_path.clear();
            service._last_error = "cannot_move_aside_competitive_backend";
            return service;
        }
    } else if (!path.empty() && AtomicFile::exists(tmp)) {
        // An interrupted first save leaves only the ".tmp" file: it was
        // written whole before the rename, so it is the latest state.
        if (service._load_from(tmp)) {
            // Saved in its place, the left-over file has served.
            std::error_code ec;
            // The ".tmp" file is removed only after save() reports success, since until then it
            // may be the only copy. The error_code overload keeps a failed or needless removal
            // from throwing.
            if (service.save()) std::filesystem::remove(tmp, ec);
            return service;
        }
        service._last_load_error = "competitive_backend_unreadable";
        service._last_kept_path =
            AtomicFile::keep_refused("competitive service", tmp, service._last_load_error, clock.unix_seconds());
    }
    // The reset leaves _last_load_error and _last_kept_path alone, so a caller can still learn
    // that a document was refused and where it went.
    service._reset();
    service.save();
    return service;
}

// Each key written here is read back under the same name by _load_from, so a new stored member
// needs a line in both, and one in _reset.
Json CompetitiveBackendMock::document() const {
    Json doc = Json::object();
    // The current version is written whatever schema was loaded: a document read as schema 1 is
    // stored as 6 at its next save, with its backfilled fields.
    doc["schema"] = SCHEMA_VERSION;
    doc["active_season_id"] = active_season_id;
    doc["season_archive"] = season_archive;
    doc["season_rollovers"] = _season_rollovers;
    doc["season_recaps"] = _season_recaps;
    doc["accounts"] = _accounts;
    doc["device_guest_index"] = _device_guest_index;
    doc["provider_link_index"] = _provider_link_index;
    doc["wallet_ledger"] = _wallet_ledger;
    doc["entitlement_ledger"] = _entitlement_ledger;
    doc["season_profiles"] = season_profiles.to_json();
    doc["match_results"] = _match_results.to_json();
    doc["encounter_counts"] = _encounter_counts;
    doc["admin_actions"] = _admin_actions;
    doc["rival_relationships"] = _rival_relationships;
    doc["rival_challenges"] = _rival_challenges;
    doc["rival_challenge_requests"] = _rival_challenge_requests;
    doc["rival_reactions"] = _rival_reactions;
    doc["deletion_receipts"] = _deletion_receipts;
    doc["ranked_result_sequence"] = _ranked_result_sequence;
    return doc;
}

// Rewrites the full document each time. A false result with an empty path is the in-memory mode
// and leaves _last_error as it was; a failed write sets it, and the next successful write clears
// it.
bool CompetitiveBackendMock::save() {
    if (storage_path.empty()) return false;
    switch (AtomicFile::write_text_checked(storage_path, document().dump())) {
        case AtomicFile::WriteOutcome::WRITTEN:
            _last_error.clear();
            return true;
        case AtomicFile::WriteOutcome::CANNOT_OPEN:
        case AtomicFile::WriteOutcome::CANNOT_WRITE:
            _last_error = "cannot_open_competitive_backend";
            return false;
        case AtomicFile::WriteOutcome::CANNOT_FINALIZE:
            _last_error = "cannot_finalize_competitive_backend";
            return false;
    }
    return false;
}

// Clears the stored members together with both indexes, because an index left over would point at
// rows that no longer exist. The path, the clock and the error texts are not part of the document
// and survive.
void CompetitiveBackendMock::_reset() {
    active_season_id = std::string(SEASON_ID);
    season_archive = Json::object();
    season_profiles.clear();
    _accounts = Json::object();
    _account_order.clear();
    _season_rollovers = Json::object();
    _season_recaps = Json::object();
    _device_guest_index = Json::object();
    _provider_link_index = Json::object();
    _wallet_ledger = Json::array();
    _entitlement_ledger = Json::array();
    _match_results.clear();
    _encounter_counts = Json::object();
    _admin_actions = Json::object();
    _rival_relationships = Json::object();
    _rival_challenges = Json::object();
    _rival_challenge_requests = Json::object();
    _rival_reactions = Json::array();
    _deletion_receipts = Json::object();
    _ranked_result_sequence = 0;
    _wallet_index.clear();
    _entitlement_index.clear();
}

bool CompetitiveBackendMock::_load() { return !storage_path.empty() && _load_from(storage_path); }

namespace {

Json object_or_empty(const Json& doc, const char* key) {
    const Json& value = Dict::get_object(doc, key);
    return value.is_object() ? value : Json::object();
}

// Dropping a row that is not an object shifts the later ones: from [{a}, 5, {b}] the row b lands
// at position 1. Row positions may therefore be taken only after this filter has run.
Json objects_of_list(const Json& doc, const char* key) {
    Json out = Json::array();
    for (const Json& row : Dict::get_array(doc, key)) {
        if (row.is_object()) out.push_back(row);
    }
    return out;
}

// Every member of a map whose value is an object; others are dropped so that
// readers can rely on the kind.
Json object_members(const Json& map) {
    Json out = Json::object();
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (it.value().is_object()) out[it.key()] = it.value();
    }
    return out;
}

}  // namespace

// All checks come before the reset, so a false result leaves the members unchanged and the caller
// can try another file. storage_path is not touched either, which is why a document read from the
// ".tmp" file is then saved under the main path.
bool CompetitiveBackendMock::_load_from(const std::string& path) {
    const auto text = AtomicFile::read_text(path);
    if (!text) return false;
    const auto parsed = JsonText::parse(*text);
    if (!parsed || !parsed->is_object()) return false;
    const Json& doc = *parsed;
    // A missing schema reads as 0 and is refused, as is 7 or above. Rewriting a newer document
    // here would lose any key this version does not know.
    const std::int64_t schema = Dict::get_int(doc, "schema", 0);
    if (schema < OLDEST_SCHEMA || schema > SCHEMA_VERSION) return false;

    _reset();
    const Json* season = Dict::find(doc, "active_season_id");
    active_season_id = season != nullptr && season->is_string() ? season->get<std::string>() : std::string(SEASON_ID);
    season_archive = object_members(object_or_empty(doc, "season_archive"));
    _season_rollovers = object_or_empty(doc, "season_rollovers");
    _season_recaps = object_or_empty(doc, "season_recaps");
    _accounts = object_members(object_or_empty(doc, "accounts"));
    // The order of accounts is not stored separately, so it is rebuilt from the keys. The reset
    // above has emptied the list, which keeps ids from appearing twice.
    for (auto it = _accounts.begin(); it != _accounts.end(); ++it) _account_order.push_back(it.key());
    // The values of this index are account ids, not objects, so object_members would drop them
    // all. The same holds for the provider index and for the challenge requests, whose values are
    // challenge ids.
    _device_guest_index = object_or_empty(doc, "device_guest_index");
    _provider_link_index = object_or_empty(doc, "provider_link_index");
    _wallet_ledger = objects_of_list(doc, "wallet_ledger");
    _entitlement_ledger = objects_of_list(doc, "entitlement_ledger");
    season_profiles = RecordMap::from_json(object_members(object_or_empty(doc, "season_profiles")));
    _match_results = RecordMap::from_json(object_members(object_or_empty(doc, "match_results")));
    _encounter_counts = object_or_empty(doc, "encounter_counts");
    _admin_actions = object_or_empty(doc, "admin_actions");
    _rival_relationships = object_or_empty(doc, "rival_relationships");
    _rival_challenges = object_members(object_or_empty(doc, "rival_challenges"));
    _rival_challenge_requests = object_or_empty(doc, "rival_challenge_requests");
    _rival_reactions = objects_of_list(doc, "rival_reactions");
    _deletion_receipts = object_or_empty(doc, "deletion_receipts");
    _ranked_result_sequence = Dict::get_int(doc, "ranked_result_sequence", 0);

    // Gives each wallet row a delta, 0 where it was missing. Writing by key is possible because
    // objects_of_list kept only objects.
    for (Json& row : _wallet_ledger) row["delta"] = Dict::get_int(row, "delta", 0);
    _rebuild_wallet_index();
    _rebuild_entitlement_index();
    // Older profiles have no recorded peak, so the current points stand in for it: a profile with
    // 1200 league points and no peak gets a peak of 1200. A stored peak is left as it is.
    for (auto& [key, profile] : season_profiles.entries()) {
        if (!Dict::has(profile, "peak_league_points")) {
            profile["peak_league_points"] = Dict::get_int(profile, "league_points", 0);
        }
    }
    for (auto& account : _accounts) {
        if (!Dict::has(account, "equipped_season_badge_id")) account["equipped_season_badge_id"] = "";
    }
    // A missing or non-positive counter is recovered from the results: sequences 3, 7 and 5 give
    // 7, and no results give 0. Zeroing it first keeps a negative stored value out of the
    // comparison.
    if (_ranked_result_sequence <= 0) {
        _ranked_result_sequence = 0;
        for (const auto& [id, result] : _match_results.entries()) {
            _ranked_result_sequence = std::max(_ranked_result_sequence, Dict::get_int(result, "result_sequence", 0));
        }
    }
    return true;
}

// Maps each transaction id to its row position, and a later row overwrites an earlier one: ids A,
// B, A give A at 2 and B at 1. Removing a ledger row shifts those behind it, so the index must
// then be rebuilt.
void CompetitiveBackendMock::_rebuild_wallet_index() {
    _wallet_index.clear();
    for (std::size_t i = 0; i < _wallet_ledger.size(); ++i) {
        _wallet_index[Dict::get_string(_wallet_ledger[i], "transaction_id")] = i;
    }
}

void CompetitiveBackendMock::_rebuild_entitlement_index() {
    _entitlement_index.clear();
    for (std::size_t i = 0; i < _entitlement_ledger.size(); ++i) {
        _entitlement_index[Dict::get_string(_entitlement_ledger[i], "transaction_id")] = i;
    }
}

bool CompetitiveBackendMock::_is_account(const std::string& account_id) const {
    return _accounts.contains(account_id);
}

const Json* CompetitiveBackendMock::_account(const std::string& account_id) const {
    return Dict::find(_accounts, account_id);
}

namespace {

// A key just created by operator[] holds null, which becomes an array here, as does a value of any
// other kind. Entries that are not strings stay in the list but never count as a match.
void append_absent(Json& list, const std::string& text) {
    if (!list.is_array()) list = Json::array();
    for (const Json& held : list) {
        if (held.is_string() && held.get<std::string>() == text) return;
    }
    list.push_back(text);
}

}  // namespace

// Does nothing when the ids are equal or either account is missing, so the steps below can index
// both accounts without creating one by accident.
void CompetitiveBackendMock::_merge_account_into(const std::string& source_id, const std::string& target_id) {
    if (source_id == target_id || !_is_account(source_id) || !_is_account(target_id)) return;
    // A copy, because the target is written while the source's lists are being walked.
    const Json source = _accounts[source_id];

    for (const std::string& device : Dict::get_string_list(source, "guest_links")) {
        append_absent(_accounts[target_id]["guest_links"], device);
        // The index is repointed even when the target already listed the device; otherwise the
        // device would still lead to an account that is about to be erased.
        _device_guest_index[device] = target_id;
    }
    for (const std::string& link : Dict::get_string_list(source, "provider_links")) {
        append_absent(_accounts[target_id]["provider_links"], link);
        _provider_link_index[link] = target_id;
    }
    // The binary search below needs this list sorted. It is taken before the grants, so it shows
    // what the target held on its own.
    const std::vector<std::string> target_items = entitlement_ids(target_id);
    for (const std::string& item : entitlement_ids(source_id)) {
        if (std::binary_search(target_items.begin(), target_items.end(), item)) continue;
        // The transaction id is built from both accounts and the item, so the same merge always
        // yields the same id for the same item.
        grant_entitlement("account_merge:" + source_id + ":" + target_id + ":" + item, target_id, item,
                          "account_merge");
    }

    // The target's recaps go first and win for a season both accounts have: s1 and s2 merged with
    // the source's s2 and s3 give s1, the target's s2, then s3.
    Json merged = Json::array();
    std::vector<std::string> seasons;
    for (const Json& recap : Dict::get_array(_season_recaps, target_id)) {
        merged.push_back(recap);
        seasons.push_back(Dict::get_string(recap, "season_id"));
    }
    for (const Json& recap : Dict::get_array(_season_recaps, source_id)) {
        const std::string season = Dict::get_string(recap, "season_id");
        if (std::find(seasons.begin(), seasons.end(), season) != seasons.end()) continue;
        merged.push_back(recap);
        seasons.push_back(season);
    }
    if (!merged.empty()) _season_recaps[target_id] = merged;
    _season_recaps.erase(source_id);

    Json& target = _accounts[target_id];
    // The higher value is kept rather than the sum: 900 and 400 give 900.
    target["command_xp"] = std::max(Dict::get_int(target, "command_xp", 0), Dict::get_int(source, "command_xp", 0));

    _merge_social_account(source_id, target_id);
    _rehome_wallet_transactions(source_id, target_id);
    // The source account goes last, once its links, items, recaps, rivals and wallet rows have
    // been dealt with.
    _remove_account(source_id);
}

// The map and the order list must lose the id together, since boards walk the list and would
// otherwise meet an id without an account.
void CompetitiveBackendMock::_remove_account(const std::string& account_id) {
    _accounts.erase(account_id);
    _account_order.erase(std::remove(_account_order.begin(), _account_order.end(), account_id), _account_order.end());
}

void CompetitiveBackendMock::_rehome_wallet_transactions(const std::string& source_id, const std::string& target_id) {
    // The link preview promises the target keeps its own ledger plus every
    // transaction of the source it does not hold yet; left behind, the
    // source's coins and diamonds would vanish with the source account.
    std::unordered_map<std::string, bool> target_ids;
    // The target's ids are collected before any row moves, so rows arriving from the source do not
    // affect which others may follow.
    for (const Json& row : _wallet_ledger) {
        if (Dict::get_string(row, "account_id") == target_id) target_ids[Dict::get_string(row, "transaction_id")] = true;
    }
    for (Json& row : _wallet_ledger) {
        if (Dict::get_string(row, "account_id") != source_id) continue;
        if (target_ids.count(Dict::get_string(row, "transaction_id")) > 0) continue;
        // Only the owner changes and the row keeps its position, so _wallet_index stays valid. If
        // the target holds t1 and the source t1 and t2, t2 moves while the source's t1 stays under
        // the old id and is not credited twice.
        row["account_id"] = target_id;
    }
}

// Computes the union without granting anything, so it can run on a const service. The final sort
// is needed because the source's extra items are appended behind the target's.
std::vector<std::string> CompetitiveBackendMock::_merged_entitlement_ids(const std::string& source_id,
                                                                         const std::string& target_id) const {
    std::vector<std::string> out = entitlement_ids(target_id);
    for (const std::string& item : entitlement_ids(source_id)) {
        if (std::find(out.begin(), out.end(), item) == out.end()) out.push_back(item);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Walks the value with an explicit stack instead of recursion, so deep nesting does not use up the
// call stack. Object keys count as well as text values, and both must match in full: "p10" does
// not match "p1", nor does a longer key that merely includes the id.
bool CompetitiveBackendMock::_value_contains_account(const Json& value, const std::string& account_id) {
    if (account_id.empty()) return false;
    std::vector<const Json*> pending = {&value};
    while (!pending.empty()) {
        const Json* node = pending.back();
        pending.pop_back();
        if (node->is_string()) {
            if (node->get_ref<const std::string&>() == account_id) return true;
        } else if (node->is_object()) {
            for (auto it = node->begin(); it != node->end(); ++it) {
                if (it.key() == account_id) return true;
                pending.push_back(&it.value());
            }
        } else if (node->is_array()) {
            for (const Json& element : *node) pending.push_back(&element);
        }
    }
    return false;
}

// Removes the account's own rival map, its entry in everyone else's, and each challenge or
// reaction it took part in.
void CompetitiveBackendMock::_delete_social_account(const std::string& account_id) {
    _rival_relationships.erase(account_id);
    for (auto& map : _rival_relationships) {
        if (map.is_object()) map.erase(account_id);
    }
    for (auto it = _rival_challenges.begin(); it != _rival_challenges.end();) {
        if (_challenge_has_participant(it.value(), account_id)) {
            // Erasing invalidates the iterator, so the loop continues from the one erase returns
            // and advances by itself only past a kept entry.
            it = _rival_challenges.erase(it);
        } else {
            ++it;
        }
    }
    // Must run after the challenges are erased, because a request is dropped when its challenge id
    // no longer exists.
    for (auto it = _rival_challenge_requests.begin(); it != _rival_challenge_requests.end();) {
        const Json& challenge_id = it.value();
        if (!challenge_id.is_string() || !_rival_challenges.contains(challenge_id.get<std::string>())) {
            it = _rival_challenge_requests.erase(it);
        } else {
            ++it;
        }
    }
    Json kept = Json::array();
    for (const Json& reaction : _rival_reactions) {
        if (Dict::get_string(reaction, "sender_account_id") == account_id ||
            Dict::get_string(reaction, "target_account_id") == account_id) {
            continue;
        }
        kept.push_back(reaction);
    }
    _rival_reactions = std::move(kept);
}

void CompetitiveBackendMock::_merge_social_account(const std::string& source_id, const std::string& target_id) {
    // A copy, because the loop adds records to _rival_relationships, which could invalidate a
    // reference into it.
    const Json source_map = Dict::get_object(_rival_relationships, source_id);
    for (auto it = source_map.begin(); it != source_map.end(); ++it) {
        const std::string& rival = it.key();
        // Skipping the target keeps it from becoming its own rival, and rivals whose accounts are
        // gone are not carried over.
        if (rival == target_id || !_is_account(rival) || !it.value().is_object()) continue;
        _ensure_rival_relationship(target_id, rival, Dict::get_int(it.value(), "last_encounter_unix", 0));
        Json& merged = _rival_relationships[target_id][rival];
        for (const char* flag : {"followed", "muted", "blocked"}) {
            // A flag set on either account stays set: a rival muted only by the source is muted
            // for the merged account too.
            merged[flag] = Dict::get_bool(merged, flag, false) || Dict::get_bool(it.value(), flag, false);
        }
    }
    for (auto it = _rival_relationships.begin(); it != _rival_relationships.end(); ++it) {
        Json& map = it.value();
        if (!map.is_object() || !map.contains(source_id)) continue;
        // The record is copied out before the erase that would destroy it. It is then filed under
        // the target's id, unless the owner already has a record there or is the target itself.
        Json record = map[source_id];
        map.erase(source_id);
        if (it.key() != target_id && !map.contains(target_id)) map[target_id] = std::move(record);
    }
    _rival_relationships.erase(source_id);

    for (auto& challenge : _rival_challenges) {
        for (const char* field : {"sender_account_id", "target_account_id"}) {
            if (Dict::get_string(challenge, field) == source_id) challenge[field] = target_id;
        }
        // Both maps are keyed by account id, so the source's entry has to move with the renamed
        // participant. Where the target already has an entry, that one is kept and the source's is
        // dropped.
        for (const char* map_name : {"starts", "results"}) {
            if (!challenge.contains(map_name) || !challenge[map_name].is_object()) continue;
            Json& map = challenge[map_name];
            if (!map.contains(source_id)) continue;
            if (!map.contains(target_id)) map[target_id] = map[source_id];
            map.erase(source_id);
        }
    }
    // Reactions stay in place and in order; only the ids that named the source change.
    for (auto& reaction : _rival_reactions) {
        for (const char* field : {"sender_account_id", "target_account_id"}) {
            if (Dict::get_string(reaction, field) == source_id) reaction[field] = target_id;
        }
    }
}

}  // namespace qv
