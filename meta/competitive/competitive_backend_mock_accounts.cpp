// Accounts, identity links, profile sync, the public profile, the
// competitive export, account deletion, the wallet and entitlement ledgers
// and the table of competitive modes.
#include <algorithm>

#include "core/dict.hpp"
#include "core/plain_text.hpp"
#include "core/secure_random.hpp"
#include "core/string_hash.hpp"
#include "core/text_format.hpp"
#include "meta/competitive/competitive_backend_mock.hpp"
#include "sim/content/content_catalog.hpp"

namespace qv {

namespace {

// Shared refusal shape: the flag named by the caller is false and error holds a fixed code. The
// flag differs by method, "valid" for account_link_preview and "applied" for the methods that
// write, so a caller must test the one its method uses.
Json error_answer(const char* flag, const std::string& error) { return Json{{flag, false}, {"error", error}}; }

// Builds the key of _provider_link_index. The provider is matched without regard to ASCII case,
// but the subject keeps its case: " Prov " with " Ab7 " gives "prov:Ab7". The preview and the link
// must both build the key here, or a subject already held by another account would not be found.
std::string link_key(const std::string& provider, const std::string& subject) {
    return PlainText::lower_ascii(PlainText::trimmed(provider)) + ":" + PlainText::trimmed(subject);
}

// Changes only the bytes a to z, so multi-byte characters pass through untouched and the result
// does not depend on the locale.
std::string upper_ascii(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

// Builds one object per mode id. The teams field lists seat numbers from 0, one inner array per
// team, and player_count must equal the number of seats listed: two teams of two are [0,1] and
// [2,3] with a count of 4. Fields differ between modes, so a reader has to cope with a missing
// key.
Json make_mode_table() {
    // Carried by the three modes whose ranked flag is true and left out of the others.
    const Json ranked_standard = "ranked_standard_v1";
    Json table = Json::object();
    // The braces hold pairs of a string and a value, which the JSON library turns into an object.
    // The explicit Json::array calls keep the inner lists arrays whatever they contain. This is
    // the one row with a map_pool and a control_policy.
    table["ranked_duel_v1"] = Json{{"display_name", "Ranked Duel"},
                                   {"player_count", 2},
                                   {"teams", Json::array({Json::array({0}), Json::array({1})})},
                                   {"ranked", true},
                                   {"rating_pool", "duel_s0"},
                                   {"ruleset", "fast_mobile_ranked_v1"},
                                   {"map_pool", Json::array({"kvx_arena_12:duel_nw_se", "kvx_arena_12:duel_ne_sw"})},
                                   {"equipment_normalization", ranked_standard},
                                   {"control_policy", "manual_and_semi_auto_only"},
                                   {"result_policy", "garage_duel_v1"}};
    // Unranked, yet it names a rating pool. leaderboard() looks at the pool and not at the ranked
    // flag, so this mode can still have a board.
    table["commander_trial_v1"] = Json{{"display_name", "Commander Trial"},
                                       {"player_count", 1},
                                       {"teams", Json::array({Json::array({0})})},
                                       {"ranked", false},
                                       {"rating_pool", "trial_s0"},
                                       {"ruleset", "signed_scenario_v1"},
                                       {"result_policy", "trial_score_v1"}};
    // Free for all is expressed as teams of one: four seats give [[0],[1],[2],[3]].
    Json four_alone = Json::array();
    for (int seat = 0; seat < 4; ++seat) four_alone.push_back(Json::array({seat}));
    table["arena_cup_ffa4_v1"] = Json{{"display_name", "Arena Cup"},
                                      {"player_count", 4},
                                      {"teams", four_alone},
                                      {"ranked", true},
                                      {"rating_pool", "ffa_s0"},
                                      {"ruleset", "fast_mobile_ranked_v1"},
                                      {"equipment_normalization", ranked_standard},
                                      {"result_policy", "placement_ffa_v1"}};
    table["team_league_2v2_v1"] = Json{{"display_name", "Team League"},
                                       {"player_count", 4},
                                       {"teams", Json::array({Json::array({0, 1}), Json::array({2, 3})})},
                                       {"ranked", true},
                                       {"rating_pool", "team_s0"},
                                       {"ruleset", "fast_mobile_ranked_v1"},
                                       {"equipment_normalization", ranked_standard},
                                       {"result_policy", "team_elimination_v1"}};
    Json eight_alone = Json::array();
    for (int seat = 0; seat < 8; ++seat) eight_alone.push_back(Json::array({seat}));
    // An empty rating_pool means the mode has no board: leaderboard() answers an empty array for
    // it.
    table["grand_melee_8_v1"] = Json{{"display_name", "Grand Melee"},
                                     {"player_count", 8},
                                     {"teams", eight_alone},
                                     {"ranked", false},
                                     {"rating_pool", ""},
                                     {"ruleset", "fast_mobile_casual_v1"},
                                     {"result_policy", "placement_ffa_v1"}};
    // Zero players and no teams stand here in place of a fixed seating, so code that divides by
    // player_count or indexes teams must check for this row first.
    table["custom_battle_v1"] = Json{{"display_name", "Custom Battle"},
                                     {"player_count", 0},
                                     {"teams", Json::array()},
                                     {"ranked", false},
                                     {"rating_pool", ""},
                                     {"ruleset", "custom"},
                                     {"result_policy", "custom"}};
    return table;
}

}  // namespace

// Answers a copy, so a caller may change what it gets without touching the table. An unknown mode
// id gives an empty object rather than an error.
Json CompetitiveBackendMock::mode_definition(const std::string& mode_id) {
    // Built on the first call and kept for the life of the program; the language guarantees that a
    // local static is initialised once, even with several threads.
    static const Json TABLE = make_mode_table();
    const Json* row = Dict::find(TABLE, mode_id);
    return row == nullptr ? Json::object() : *row;
}

// Creates at most one guest per bound device. A device already in _device_guest_index gets its
// existing account back, marked as duplicate and not applied, so a client can repeat the call
// after a lost answer. The requested id is not looked at in that case.
Json CompetitiveBackendMock::create_guest(const std::string& device_install_id,
                                          const std::string& requested_account_id) {
    const std::string device = PlainText::trimmed(device_install_id);
    if (device.empty()) return error_answer("applied", "missing_device_install_id");
    if (const Json* bound = Dict::find(_device_guest_index, device); bound != nullptr && bound->is_string()) {
        const Json* account = _account(bound->get<std::string>());
        // The account is an empty object when the index names an id that _account does not find.
        return Json{{"applied", false}, {"duplicate", true}, {"account", account ? *account : Json::object()}};
    }
    std::string account_id = PlainText::trimmed(requested_account_id);
    if (account_id.empty()) account_id = "account_" + SecureRandom::hex(ACCOUNT_ID_RANDOM_BYTES);
    // Checked for requested and generated ids alike, before anything is written, so an existing
    // account cannot be overwritten.
    if (_is_account(account_id)) return error_answer("applied", "account_id_already_exists");

    // The remainder lies between 0 and 9999 and is printed with four digits, so 42 becomes
    // "Velkane 0042". Different accounts can share a suffix; the display name is no key, the
    // account_id is. The cast matches the width that %lld expects.
    const auto suffix = static_cast<long long>(StringHash::hash(account_id) % 10000U);
    Json account = Json::object();
    account["account_id"] = account_id;
    account["created_at_unix"] = _now();
    account["guest_links"] = Json::array({device});
    account["provider_links"] = Json::array();
    account["display_name"] = TextFormat::printf("Velkane %04lld", suffix);
    account["region"] = "";
    account["region_opt_in"] = false;
    account["faction_id"] = "human";
    account["command_xp"] = 0;
    account["velkane_level"] = 1;
    account["moderation_state"] = "clear";
    account["linked"] = false;
    account["equipped_season_badge_id"] = "";
    // Three structures change together: the account itself, the creation order that leaderboard()
    // walks, and the device index. An account missing from _account_order would not appear on a
    // board.
    _accounts[account_id] = account;
    _account_order.push_back(account_id);
    _device_guest_index[device] = account_id;
    save();
    return Json{{"applied", true}, {"account", account}};
}

// Works out what a link would do without changing anything; link_account acts on this answer. If
// another existing account already holds the provider key, that account becomes the target and a
// merge is required. Otherwise the target is the asking account itself.
Json CompetitiveBackendMock::account_link_preview(const std::string& account_id, const std::string& provider,
                                                  const std::string& provider_subject) const {
    if (!_is_account(account_id)) return error_answer("valid", "unknown_account");
    const std::string key = link_key(provider, provider_subject);
    // link_key always writes a colon, so back() has a character to read. A key ending in the colon
    // means an empty subject, which would bind unrelated players to one key; a subject that itself
    // ends in a colon is refused as well.
    if (key.back() == ':') return error_answer("valid", "invalid_provider_link");
    std::string target_id = account_id;
    // A key whose holder no longer exists counts as free. This check also guards the lookup of the
    // target below, because reading a missing key from a const JSON object is undefined.
    if (const Json* holder = Dict::find(_provider_link_index, key); holder != nullptr && holder->is_string() &&
                                                                     _is_account(holder->get<std::string>())) {
        target_id = holder->get<std::string>();
    }
    const Json& source = _accounts[account_id];
    const Json& target = _accounts[target_id];
    Json items = Json::array();
    for (const std::string& item : _merged_entitlement_ids(account_id, target_id)) items.push_back(item);
    // Experience is the larger of the two values and not their sum: 300 and 500 give 500. Without
    // a merge both sides are the same account, so the value stays as it is.
    return Json{{"valid", true},
                {"source_account_id", account_id},
                {"target_account_id", target_id},
                {"command_xp_after",
                 std::max(Dict::get_int(source, "command_xp", 0), Dict::get_int(target, "command_xp", 0))},
                {"wallet_policy", std::string(WALLET_POLICY)},
                {"entitlements_after", items},
                {"requires_merge", target_id != account_id}};
}

// Binds a provider subject without any proof of it. That is sound only on the
// device, whose player signs in through the platform: no network endpoint may
// reach this call (the online road links through the authority, which checks
// the provider's token).
Json CompetitiveBackendMock::link_account(const std::string& account_id, const std::string& provider,
                                          const std::string& provider_subject) {
    // The preview is taken before the merge, while both accounts can still be read. The experience
    // written further down comes from it and not from the merged row.
    const Json preview = account_link_preview(account_id, provider, provider_subject);
    if (!Dict::get_bool(preview, "valid", false)) {
        return error_answer("applied", Dict::get_string(preview, "error", "invalid_link"));
    }
    const std::string target_id = Dict::get_string(preview, "target_account_id");
    // The direction matters: the asking account goes into the one that already holds the provider
    // key, and the caller continues with the target's id. The answer carries that account.
    if (Dict::get_bool(preview, "requires_merge", false)) _merge_account_into(account_id, target_id);
    const std::string key = link_key(provider, provider_subject);
    // Taken only after the merge, so that the changes below land on the row the merge left behind.
    Json& target = _accounts[target_id];
    Json& links = target["provider_links"];
    // Replaces a missing or damaged value, since appending to a JSON value of another type, such
    // as a string, throws.
    if (!links.is_array()) links = Json::array();
    // Linking the same subject again finds the key present, so the list keeps one entry for it.
    if (std::find(links.begin(), links.end(), Json(key)) == links.end()) links.push_back(key);
    target["linked"] = true;
    const std::int64_t xp = Dict::get_int(preview, "command_xp_after", 0);
    target["command_xp"] = xp;
    // The level is derived from the experience and must be written with it, or the two fields
    // would disagree.
    target["velkane_level"] = PlayerProgression::level_for_total_xp(xp);
    _provider_link_index[key] = target_id;
    save();
    return Json{{"applied", true}, {"account", target}, {"merge", preview}};
}

// Merges a snapshot upwards only: experience can rise but not fall, and items are added but not
// removed. With 500 stored, an offer of 300 leaves 500 and an offer of 800 gives 800.
Json CompetitiveBackendMock::sync_permanent_profile(const std::string& account_id, const Json& profile_snapshot) {
    if (!_is_account(account_id)) return error_answer("applied", "unknown_account");
    Json& account = _accounts[account_id];
    const std::int64_t stored = Dict::get_int(account, "command_xp", 0);
    const std::int64_t offered = Dict::get_int(profile_snapshot, "command_xp", 0);
    // This becomes the applied flag of the answer, so the flag speaks of experience alone. Items
    // may have been granted even when it is false.
    const bool rose = offered > stored;
    const std::int64_t xp = std::max(stored, offered);
    account["command_xp"] = xp;
    account["velkane_level"] = PlayerProgression::level_for_total_xp(xp);
    for (const std::string& item : Dict::get_string_list(profile_snapshot, "entitlement_ids")) {
        // The transaction id is built from the account and the item, so the same snapshot sent
        // twice produces the same ids and the second pass adds no rows. The answers are ignored
        // because a duplicate is the normal case here.
        grant_entitlement("profile_sync:" + account_id + ":" + item, account_id, item, "profile_sync");
    }
    // An applied grant saves by itself, but a snapshot without new items would otherwise leave the
    // new experience unsaved.
    save();
    return Json{{"applied", rose}, {"account", _accounts[account_id]}};
}

// Both refusals come before the first write, so a refused call leaves the profile as it was. An
// empty display name is no error: the old name stays while the other fields are still updated.
Json CompetitiveBackendMock::update_public_profile(const std::string& account_id, const std::string& display_name,
                                                   const std::string& faction_id, const std::string& region,
                                                   bool region_opt_in) {
    if (!_is_account(account_id)) return error_answer("applied", "unknown_account");
    const std::vector<std::string> playable = ContentCatalog::playable_race_ids();
    if (std::find(playable.begin(), playable.end(), faction_id) == playable.end()) {
        return error_answer("applied", "unknown_faction");
    }
    Json& account = _accounts[account_id];
    const std::string name = PlainText::trimmed(display_name);
    if (!name.empty()) account["display_name"] = PlainText::cut_chars(name, DISPLAY_NAME_CHARS);
    account["faction_id"] = faction_id;
    account["region_opt_in"] = region_opt_in;
    // Opting out also blanks the stored region. Upper case matters because the region board
    // compares the text exactly: "eu" and "EU" must end up as one region.
    account["region"] = region_opt_in ? upper_ascii(PlainText::cut_chars(region, REGION_CHARS)) : std::string();
    // The saved flag is reported apart from applied: the change in memory stands even when save()
    // returns false.
    const bool saved = save();
    return Json{{"applied", true}, {"saved", saved}, {"account", account}};
}

// Gathers what the stores hold on one account and changes none of them. Ledger rows and season
// profiles are matched by their account_id field, not by their key, so an account with profiles in
// several pools gets them all.
Json CompetitiveBackendMock::account_data_export(const std::string& account_id) {
    if (!_is_account(account_id)) return Json{{"available", false}, {"error", "unknown_account"}};
    Json wallet = Json::array();
    for (const Json& row : _wallet_ledger) {
        if (Dict::get_string(row, "account_id") == account_id) wallet.push_back(row);
    }
    Json entitlements = Json::array();
    for (const Json& row : _entitlement_ledger) {
        if (Dict::get_string(row, "account_id") == account_id) entitlements.push_back(row);
    }
    Json profiles = Json::array();
    for (const auto& [key, profile] : season_profiles.entries()) {
        if (Dict::get_string(profile, "account_id") == account_id) profiles.push_back(profile);
    }
    Json archived = Json::array();
    for (const auto& archive : season_archive) {
        const Json& closed = Dict::get_object(archive, "profiles");
        for (auto it = closed.begin(); it != closed.end(); ++it) {
            if (Dict::get_string(it.value(), "account_id") == account_id) archived.push_back(it.value());
        }
    }
    Json results = Json::array();
    for (const auto& [id, result] : _match_results.entries()) {
        // A match result also concerns the other participants, so it is not copied whole;
        // _account_result_export reduces it to the requester's own part.
        if (_value_contains_account(result, account_id)) results.push_back(_account_result_export(id, result, account_id));
    }
    Json out = Json::object();
    out["available"] = true;
    out["account"] = _accounts[account_id];
    out["wallet_ledger"] = wallet;
    out["entitlement_ledger"] = entitlements;
    out["season_profiles"] = profiles;
    out["archived_season_profiles"] = archived;
    out["season_recaps"] = season_recap_history(account_id);
    out["match_results"] = results;
    out["rivals"] = rival_snapshot(account_id);
    out["blocked_rivals"] = blocked_rival_snapshot(account_id);
    out["rival_challenges"] = rival_challenge_inbox(account_id);
    return out;
}

// Removes the account from each store in turn and leaves a receipt under the request id. A store
// added to the class that holds account ids needs its own step here, and usually one in
// account_data_export.
Json CompetitiveBackendMock::delete_account(const std::string& account_id, const std::string& request_id,
                                            std::int64_t unix_time) {
    const std::string request = PlainText::trimmed(request_id);
    if (request.empty()) return error_answer("applied", "missing_deletion_request_id");
    // Looked up before the account is checked: after a successful deletion the account is gone,
    // and a repeated request must get its receipt back instead of unknown_account.
    if (const Json* receipt = Dict::find(_deletion_receipts, request)) {
        return Json{{"applied", false}, {"duplicate", true}, {"receipt", *receipt}};
    }
    if (!_is_account(account_id)) return error_answer("applied", "unknown_account");

    // Every index entry that names the account, its own links among them.
    for (Json* index : {&_device_guest_index, &_provider_link_index}) {
        for (auto it = index->begin(); it != index->end();) {
            if (it.value().is_string() && it.value().get<std::string>() == account_id) {
                // erase returns the next entry, so the iterator advances only in the other branch;
                // advancing in both would skip the entry after each removal.
                it = index->erase(it);
            } else {
                ++it;
            }
        }
    }
    _remove_account(account_id);
    for (Json* ledger : {&_wallet_ledger, &_entitlement_ledger}) {
        Json kept = Json::array();
        for (const Json& row : *ledger) {
            if (Dict::get_string(row, "account_id") != account_id) kept.push_back(row);
        }
        *ledger = std::move(kept);
    }
    // The indexes hold row positions, which shift when rows are dropped. If row 1 of rows 0, 1 and
    // 2 goes, the old row 2 is now row 1, and a stale index would point past the end.
    _rebuild_wallet_index();
    _rebuild_entitlement_index();

    season_profiles.erase_if(
        [&](const std::string&, const Json& profile) { return Dict::get_string(profile, "account_id") == account_id; });
    for (auto& archive : season_archive) {
        if (archive.contains("profiles") && archive["profiles"].is_object()) {
            Json& closed = archive["profiles"];
            for (auto it = closed.begin(); it != closed.end();) {
                if (Dict::get_string(it.value(), "account_id") == account_id) {
                    it = closed.erase(it);
                } else {
                    ++it;
                }
            }
        }
        // Recaps are keyed by account id, so one erase by key is enough, and a missing key does
        // nothing. Archived profiles need the walk above because they are matched by a field.
        if (archive.contains("recaps") && archive["recaps"].is_object()) archive["recaps"].erase(account_id);
    }
    _season_recaps.erase(account_id);

    // The whole record goes as soon as it names the account anywhere, so it also disappears from
    // the other participants' exports.
    _match_results.erase_if(
        [&](const std::string&, const Json& result) { return _value_contains_account(result, account_id); });
    for (auto it = _admin_actions.begin(); it != _admin_actions.end();) {
        if (_value_contains_account(it.value(), account_id)) {
            it = _admin_actions.erase(it);
        } else {
            ++it;
        }
    }
    // An encounter key joins two ids with a bar, and the account may stand on either side. Keeping
    // the bar in the pattern stops "a1" from matching "a10|b2".
    const std::string first = account_id + "|";
    const std::string second = "|" + account_id;
    for (auto it = _encounter_counts.begin(); it != _encounter_counts.end();) {
        const std::string& key = it.key();
        const bool names = key.compare(0, first.size(), first) == 0 ||
                           (key.size() >= second.size() && key.compare(key.size() - second.size(), second.size(), second) == 0);
        if (names) {
            it = _encounter_counts.erase(it);
        } else {
            ++it;
        }
    }
    _delete_social_account(account_id);

    // Holds the request id, the time and the status, but not the account id, since the receipt
    // outlives the account.
    Json receipt = Json::object();
    receipt["request_id"] = request;
    // A negative time asks for the current clock; zero counts as a real time and is kept.
    receipt["completed_at_unix"] = unix_time >= 0 ? unix_time : _now();
    receipt["status"] = "deleted";
    _deletion_receipts[request] = receipt;
    const bool saved = save();
    return Json{{"applied", true}, {"saved", saved}, {"receipt", receipt}};
}

// Books one signed row, a positive delta as a credit and a negative one as a debit. A transaction
// id counts once across all accounts, and a repeat gets the row first booked, even if its other
// arguments differ.
Json CompetitiveBackendMock::grant_currency(const std::string& transaction_id, const std::string& account_id,
                                            const std::string& currency, std::int64_t delta,
                                            const std::string& reason, const std::string& source_receipt_id) {
    if (!_is_account(account_id)) return error_answer("applied", "unknown_account");
    const std::string id = PlainText::trimmed(transaction_id);
    if (id.empty()) return error_answer("applied", "missing_transaction_id");
    if (const auto held = _wallet_index.find(id); held != _wallet_index.end()) {
        return Json{{"applied", false}, {"duplicate", true}, {"transaction", _wallet_ledger[held->second]}};
    }
    if (currency != "coins" && currency != "diamonds") return error_answer("applied", "unknown_currency");
    if (delta == 0) return error_answer("applied", "zero_delta");
    const std::int64_t before = wallet_balance(account_id, currency);
    // A debit may empty the wallet but not overdraw it: with 50 held, -50 is booked and leaves 0,
    // while -80 is refused and answers the balance of 50.
    if (before + delta < 0) {
        return Json{{"applied", false}, {"error", "insufficient_balance"}, {"balance", before}};
    }
    Json row = Json::object();
    row["transaction_id"] = id;
    row["account_id"] = account_id;
    row["currency"] = currency;
    row["delta"] = delta;
    row["reason"] = reason;
    row["source_receipt_id"] = source_receipt_id;
    row["created_at_unix"] = _now();
    // The size before the append is the position the new row will take: with three rows held, the
    // index gets 3. Swapping these two lines would make it point one past the row.
    _wallet_index[id] = _wallet_ledger.size();
    _wallet_ledger.push_back(row);
    const bool saved = save();
    return Json{{"applied", true},
                {"saved", saved},
                {"balance_before", before},
                {"balance_after", before + delta},
                {"transaction", row}};
}

// No balance is stored anywhere; it is the sum of the ledger rows, so it cannot drift from them.
// An account without rows has 0. Each call walks the whole ledger.
std::int64_t CompetitiveBackendMock::wallet_balance(const std::string& account_id, const std::string& currency) const {
    std::int64_t total = 0;
    for (const Json& row : _wallet_ledger) {
        if (Dict::get_string(row, "account_id") == account_id && Dict::get_string(row, "currency") == currency) {
            total += Dict::get_int(row, "delta", 0);
        }
    }
    return total;
}

bool CompetitiveBackendMock::_owns(const std::string& account_id, const std::string& item_id) const {
    for (const Json& row : _entitlement_ledger) {
        if (Dict::get_string(row, "account_id") == account_id && Dict::get_string(row, "item_id") == item_id) {
            return true;
        }
    }
    return false;
}

// Two guards prevent a double grant. The index catches a repeated transaction id and answers the
// earlier record; _owns catches the same item under a new transaction id and answers an error code
// without a record.
Json CompetitiveBackendMock::grant_entitlement(const std::string& transaction_id, const std::string& account_id,
                                               const std::string& item_id, const std::string& source) {
    if (!_is_account(account_id)) return error_answer("applied", "unknown_account");
    if (const auto held = _entitlement_index.find(transaction_id); held != _entitlement_index.end()) {
        return Json{{"applied", false}, {"duplicate", true}, {"record", _entitlement_ledger[held->second]}};
    }
    if (_owns(account_id, item_id)) {
        return Json{{"applied", false}, {"duplicate", true}, {"error", "entitlement_already_owned"}};
    }
    Json record = Json::object();
    record["transaction_id"] = transaction_id;
    record["account_id"] = account_id;
    record["item_id"] = item_id;
    record["acquired_at_unix"] = _now();
    record["source"] = source;
    record["action"] = "grant";
    // Set before the append, as in grant_currency, so that it holds the position of the new row.
    _entitlement_index[transaction_id] = _entitlement_ledger.size();
    _entitlement_ledger.push_back(record);
    const bool saved = save();
    return Json{{"applied", true}, {"saved", saved}, {"record", record}};
}

std::vector<std::string> CompetitiveBackendMock::entitlement_ids(const std::string& account_id) const {
    std::vector<std::string> out;
    for (const Json& row : _entitlement_ledger) {
        if (Dict::get_string(row, "account_id") == account_id) out.push_back(Dict::get_string(row, "item_id"));
    }
    // Sorting comes first because unique only drops neighbours that are equal: b, a, b becomes a,
    // b, b and then a, b. It also makes the order independent of when the items were granted.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

}  // namespace qv
