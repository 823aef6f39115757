// Rivals made by close ranked duels, the owner's flags on each, rival cards,
// and preset reactions with their inbox.
#include <algorithm>
#include <cmath>

#include "core/dict.hpp"
#include "core/plain_text.hpp"
#include "core/secure_random.hpp"
#include "meta/competitive/competitive_backend_mock.hpp"

namespace qv {

namespace {

Json error_answer(const std::string& error) { return Json{{"applied", false}, {"error", error}}; }

bool starts_with(const std::string& text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// Newest encounter first. Equal times compare false both ways, so a stable sort leaves such cards
// in the order they came in. A missing time counts as 0 and sorts last.
bool later_encounter_first(const Json& a, const Json& b) {
    return Dict::get_int(a, "last_encounter_unix", 0) > Dict::get_int(b, "last_encounter_unix", 0);
}

}  // namespace

// Looks at each pair in the placements once, for duel results only. Three placements would give
// the pairs 0-1, 0-2 and 1-2.
void CompetitiveBackendMock::_update_rivals_from_verified_result(const std::vector<std::string>& placements,
                                                                 const std::string& mode_id,
                                                                 std::int64_t result_time) {
    if (mode_id != DUEL_MODE_ID) return;
    for (std::size_t i = 0; i < placements.size(); ++i) {
        for (std::size_t j = i + 1; j < placements.size(); ++j) {
            // The ratings are read at the moment of this call, so it matters whether the caller
            // stores the new profiles before or after it. A profile without a rating counts as
            // DEFAULT_MMR.
            const double a = Dict::get_real(season_profile(placements[i], mode_id), "hidden_mmr", DEFAULT_MMR);
            const double b = Dict::get_real(season_profile(placements[j], mode_id), "hidden_mmr", DEFAULT_MMR);
            // A gap of exactly RIVAL_MMR_WINDOW still makes rivals; only a larger one is passed
            // over.
            if (std::fabs(a - b) > RIVAL_MMR_WINDOW) continue;
            // Each player gets a record of their own on the other, with its own ref and flags.
            // What one side later sets leaves the other side's record alone.
            _ensure_rival_relationship(placements[i], placements[j], result_time);
            _ensure_rival_relationship(placements[j], placements[i], result_time);
        }
    }
}

void CompetitiveBackendMock::_ensure_rival_relationship(const std::string& owner_id, const std::string& target_id,
                                                        std::int64_t encounter_time) {
    // This must come before the lookups below, because operator[] would create an entry for an id
    // that is not an account, or a rival record of a player with themselves.
    if (owner_id == target_id || !_is_account(owner_id) || !_is_account(target_id)) return;
    Json& map = _rival_relationships[owner_id];
    if (!map.is_object()) map = Json::object();
    Json& relationship = map[target_id];
    // Only a new or empty record is filled in. On later meetings the ref and the owner's flags
    // stay as they are, so refs already handed out keep working.
    if (!relationship.is_object() || relationship.empty()) {
        relationship = Json::object();
        // The ref is random instead of being built from the account id, so a card can point at a
        // rival without giving the id away.
        relationship["public_ref"] = "rival_ref_" + SecureRandom::hex(RIVAL_REF_RANDOM_BYTES);
        relationship["followed"] = false;
        relationship["muted"] = false;
        relationship["blocked"] = false;
        relationship["created_at_unix"] = encounter_time;
    }
    // The time never moves back when results arrive out of order: with 500 held, an encounter at
    // 300 leaves 500.
    relationship["last_encounter_unix"] =
        std::max(Dict::get_int(relationship, "last_encounter_unix", 0), encounter_time);
}

// Searches the owner's own map only, so a ref means something just for the owner it was made for.
// An empty result means not found, and callers must test for it before using it as an id.
std::string CompetitiveBackendMock::_resolve_rival_ref(const std::string& owner_id, const std::string& ref) const {
    // An empty ref is turned away first, since a record lacking its ref could otherwise match it.
    if (ref.empty()) return "";
    const Json& map = Dict::get_object(_rival_relationships, owner_id);
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (Dict::get_string(it.value(), "public_ref") == ref) return it.key();
    }
    return "";
}

// The way back from _resolve_rival_ref: the ref under which the owner knows the target.
std::string CompetitiveBackendMock::_relationship_ref(const std::string& owner_id, const std::string& target_id) const {
    return Dict::get_string(Dict::get_object(Dict::get_object(_rival_relationships, owner_id), target_id), "public_ref");
}

// Flags have a direction: this reads what the owner set on the target, not the reverse. A missing
// record or flag reads as false.
bool CompetitiveBackendMock::_relationship_flag(const std::string& owner_id, const std::string& target_id,
                                                const std::string& flag) const {
    return Dict::get_bool(Dict::get_object(Dict::get_object(_rival_relationships, owner_id), target_id), flag, false);
}

// A block by either side counts, so the order of the two ids does not matter.
bool CompetitiveBackendMock::_rival_pair_blocked(const std::string& first_id, const std::string& second_id) const {
    return _relationship_flag(first_id, second_id, "blocked") || _relationship_flag(second_id, first_id, "blocked");
}

// Public figures come from the target's account, profile and results, while the ref and flags come
// from the relationship passed in. That must be the owner's record on the target, or the card
// would mix two players' settings.
Json CompetitiveBackendMock::_rival_card(const std::string& owner_id, const std::string& target_id,
                                         const std::string& mode_id, const Json& relationship) {
    const Json* account = _account(target_id);
    const Json profile = season_profile(target_id, mode_id);

    // These are pointers, not copies, so the results must stay in place until the trend has been
    // read from them.
    std::vector<const Json*> played;
    for (const auto& [id, result] : _match_results.entries()) {
        // Results are not filtered by season, so the trend can reach back past a rollover. Trial
        // records share this map but hold no mode_id, so asking for a named mode leaves them out.
        if (Dict::get_string(result, "mode_id") != mode_id || Dict::get_bool(result, "voided", false)) continue;
        const std::vector<std::string> placements = Dict::get_string_list(result, "placements");
        if (std::find(placements.begin(), placements.end(), target_id) != placements.end()) played.push_back(&result);
    }
    std::stable_sort(played.begin(), played.end(), [](const Json* a, const Json* b) {
        return Dict::get_int(*a, "created_at_unix", 0) > Dict::get_int(*b, "created_at_unix", 0);
    });
    Json trend = Json::array();
    for (std::size_t i = 0; i < played.size() && i < RIVAL_TREND_ROWS; ++i) {
        const std::vector<std::string> placements = Dict::get_string_list(*played[i], "placements");
        // Only first place is a win; every other place is a loss. For target b, the placements [b,
        // a] give W and [a, b] give L.
        trend.push_back(!placements.empty() && placements.front() == target_id ? "W" : "L");
    }
    Json cosmetics = Json::array();
    for (const std::string& item : entitlement_ids(target_id)) {
        // The cap counts items already accepted, not items looked at, so owned items of other
        // kinds do not use up rows.
        if (cosmetics.size() >= PUBLIC_COSMETIC_ROWS) break;
        // Only these prefixes are shown to others. A season badge, whose id begins with
        // "season_badge_", stays off the card.
        if (starts_with(item, "banner_") || starts_with(item, "shield_") || starts_with(item, "profile_") ||
            starts_with(item, "victory_")) {
            cosmetics.push_back(item);
        }
    }
    Json card = Json::object();
    card["rival_ref"] = Dict::get_string(relationship, "public_ref");
    card["display_name"] = account ? Dict::get_string(*account, "display_name", "Commander") : "Commander";
    card["faction_id"] = account ? Dict::get_string(*account, "faction_id", "human") : "human";
    card["division"] = Dict::get_string(profile, "division", "recruit");
    card["league_points"] = Dict::get_int(profile, "league_points", 0);
    card["recent_trend"] = trend;
    card["public_cosmetics"] = cosmetics;
    card["followed"] = Dict::get_bool(relationship, "followed", false);
    card["muted"] = Dict::get_bool(relationship, "muted", false);
    card["blocked"] = Dict::get_bool(relationship, "blocked", false);
    card["last_encounter_unix"] = Dict::get_int(relationship, "last_encounter_unix", 0);
    // False when either side has blocked, whereas "blocked" above shows only the owner's own flag.
    card["can_challenge"] = !_rival_pair_blocked(owner_id, target_id);
    return card;
}

Json CompetitiveBackendMock::rival_snapshot(const std::string& account_id, const std::string& mode_id) {
    if (!_is_account(account_id)) return Json::array();
    // A copy, so the loop walks a fixed picture of the map while the non-const _rival_card runs.
    const Json map = Dict::get_object(_rival_relationships, account_id);
    std::vector<Json> cards;
    for (auto it = map.begin(); it != map.end(); ++it) {
        // Pairs blocked from either side are left out. Those the owner blocked show up in
        // blocked_rival_snapshot; those where only the rival blocked appear in neither list.
        if (!_is_account(it.key()) || _rival_pair_blocked(account_id, it.key())) continue;
        cards.push_back(_rival_card(account_id, it.key(), mode_id, it.value()));
    }
    // Followed rivals come before the rest whatever their times: one followed and last met at 100
    // stands ahead of one not followed and met at 900.
    std::stable_sort(cards.begin(), cards.end(), [](const Json& a, const Json& b) {
        const bool fa = Dict::get_bool(a, "followed", false);
        const bool fb = Dict::get_bool(b, "followed", false);
        if (fa != fb) return fa;
        return later_encounter_first(a, b);
    });
    Json out = Json::array();
    // Cutting after the sort means that the rivals dropped are the unfollowed ones met longest
    // ago, before any followed one.
    for (std::size_t i = 0; i < cards.size() && i < RIVAL_CARD_ROWS; ++i) out.push_back(std::move(cards[i]));
    return out;
}

Json CompetitiveBackendMock::blocked_rival_snapshot(const std::string& account_id, const std::string& mode_id) {
    if (!_is_account(account_id)) return Json::array();
    const Json map = Dict::get_object(_rival_relationships, account_id);
    std::vector<Json> cards;
    for (auto it = map.begin(); it != map.end(); ++it) {
        // Only the owner's own block counts here, so a rival who blocked the owner is not revealed
        // by this list.
        if (!_is_account(it.key()) || !Dict::get_bool(it.value(), "blocked", false)) continue;
        Json card = _rival_card(account_id, it.key(), mode_id, it.value());
        card["blocked"] = true;
        card["can_challenge"] = false;
        cards.push_back(std::move(card));
    }
    std::stable_sort(cards.begin(), cards.end(), later_encounter_first);
    Json out = Json::array();
    for (std::size_t i = 0; i < cards.size() && i < RIVAL_CARD_ROWS; ++i) out.push_back(std::move(cards[i]));
    return out;
}

Json CompetitiveBackendMock::set_rival_state(const std::string& account_id, const std::string& rival_ref,
                                             const std::string& field, bool enabled) {
    const std::string rival = _resolve_rival_ref(account_id, rival_ref);
    if (rival.empty()) return error_answer("rival_not_found");
    // The field name is used as a key below, so this check also keeps a caller from overwriting
    // other entries such as public_ref.
    if (field != "followed" && field != "muted" && field != "blocked") return error_answer("rival_state_invalid");
    Json& map = _rival_relationships[account_id];
    // The limit is tested only when a follow goes from off to on. Following again someone already
    // followed succeeds even with the list full.
    if (field == "followed" && enabled && !Dict::get_bool(map[rival], "followed", false)) {
        std::int64_t followed = 0;
        for (const auto& relationship : map) {
            if (Dict::get_bool(relationship, "followed", false)) ++followed;
        }
        if (followed >= MAX_FOLLOWED_RIVALS) return error_answer("rival_follow_limit_reached");
    }
    Json& relationship = map[rival];
    relationship[field] = enabled;
    // Blocking also ends the follow, which frees a place under the limit, mutes the rival and
    // cancels the pair's challenges. Lifting the block clears only "blocked": the mute stays on
    // and the follow stays off until set again.
    if (field == "blocked" && enabled) {
        relationship["followed"] = false;
        relationship["muted"] = true;
        _cancel_pair_challenges(account_id, rival, "rival_blocked");
    }
    const bool saved = save();
    // Read again after the side effects and the save, so the card shows the state now held. The
    // card is built for the duel mode whatever list the caller came from.
    const Json held = _rival_relationships[account_id][rival];
    return Json{{"applied", true}, {"saved", saved}, {"rival", _rival_card(account_id, rival, std::string(DUEL_MODE_ID), held)}};
}

Json CompetitiveBackendMock::send_rival_reaction(const std::string& account_id, const std::string& rival_ref,
                                                 const std::string& reaction_id, const std::string& request_id) {
    const std::string rival = _resolve_rival_ref(account_id, rival_ref);
    // An unknown ref and a blocked pair get the same answer, so the sender cannot tell from it
    // that the rival blocked them. A mute is not reported either: the reaction is stored and then
    // left out of the inbox.
    if (rival.empty() || _rival_pair_blocked(account_id, rival)) return error_answer("rival_not_available");
    if (std::find(RIVAL_REACTIONS.begin(), RIVAL_REACTIONS.end(), reaction_id) == RIVAL_REACTIONS.end()) {
        return error_answer("reaction_not_allowlisted");
    }
    const std::string request = PlainText::trimmed(request_id);
    if (request.empty()) return error_answer("reaction_request_id_required");
    // The id is compared with the reactions of all senders that are still kept, so it has to be
    // unique across accounts.
    for (const Json& stored : _rival_reactions) {
        if (Dict::get_string(stored, "request_id") == request) return Json{{"applied", false}, {"duplicate", true}};
    }
    Json record = Json::object();
    record["request_id"] = request;
    record["sender_account_id"] = account_id;
    record["target_account_id"] = rival;
    record["reaction_id"] = reaction_id;
    record["created_at_unix"] = _now();
    _rival_reactions.push_back(std::move(record));
    // New reactions go to the back, so the oldest are cut from the front. With a limit of 100 and
    // 101 held, one is dropped.
    if (_rival_reactions.size() > MAX_STORED_REACTIONS) {
        const auto drop = static_cast<std::ptrdiff_t>(_rival_reactions.size() - MAX_STORED_REACTIONS);
        _rival_reactions.erase(_rival_reactions.begin(), _rival_reactions.begin() + drop);
    }
    // A failed save does not undo the change in memory: "applied" stays true and "saved" tells the
    // caller about the storage.
    const bool saved = save();
    return Json{{"applied", true}, {"saved", saved}, {"reaction_id", reaction_id}};
}

Json CompetitiveBackendMock::rival_reaction_inbox(const std::string& account_id) const {
    std::vector<Json> rows;
    for (const Json& reaction : _rival_reactions) {
        if (Dict::get_string(reaction, "target_account_id") != account_id) continue;
        const std::string sender = Dict::get_string(reaction, "sender_account_id");
        // Blocks and mutes are applied on reading, not on storing. Lifting them brings back
        // reactions that are still kept.
        if (_rival_pair_blocked(account_id, sender) || _relationship_flag(account_id, sender, "muted")) continue;
        const Json* account = _account(sender);
        Json row = Json::object();
        row["reaction_id"] = Dict::get_string(reaction, "reaction_id");
        row["rival_ref"] = _relationship_ref(account_id, sender);
        row["display_name"] = account ? Dict::get_string(*account, "display_name", "Commander") : "Commander";
        row["created_at_unix"] = Dict::get_int(reaction, "created_at_unix", 0);
        rows.push_back(std::move(row));
    }
    Json out = Json::array();
    // Rows are in stored order, oldest first, and the last ones are kept: 25 rows with a cap of 20
    // start at 5. The size test keeps the unsigned subtraction from wrapping when there are fewer
    // rows than the cap.
    const std::size_t start = rows.size() > REACTION_INBOX_ROWS ? rows.size() - REACTION_INBOX_ROWS : 0;
    for (std::size_t i = start; i < rows.size(); ++i) out.push_back(std::move(rows[i]));
    return out;
}

}  // namespace qv
