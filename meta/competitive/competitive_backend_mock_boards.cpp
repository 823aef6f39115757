// Leaderboards of one rating pool in five views, and the row in which one
// stored result appears in an account's data export.
#include <algorithm>

#include "core/dict.hpp"
#include "meta/competitive/competitive_backend_mock.hpp"

namespace qv {

namespace {

// The four sort keys of a row, read once per row rather than once per
// comparison: a board of every account sorts thousands of rows.
struct BoardKeys {
    std::int64_t league_points;
    // Second key, higher first; it is read only when the league points are equal.
    double highest_defeated_mmr;
    double win_rate;
    // Last key, and the one where the smaller value wins: of two otherwise equal players, the one
    // who reached the score earlier stands higher.
    std::int64_t reached_score_at_unix;
};

// Reads a finished row, so win_rate must already be in it; a missing key counts as zero.
// leaderboard() fills the keys itself, because it works the rate out from the profile.
BoardKeys keys_of(const Json& row) {
    return {Dict::get_int(row, "league_points", 0), Dict::get_real(row, "highest_defeated_mmr", 0.0),
            Dict::get_real(row, "win_rate", 0.0), Dict::get_int(row, "reached_score_at_unix", 0)};
}

// The first key that differs decides: 120 points beat 100 whatever the win rates are. Fully equal
// keys give false both ways, which the sort requires of its comparison.
bool keys_before(const BoardKeys& a, const BoardKeys& b) {
    if (a.league_points != b.league_points) return a.league_points > b.league_points;
    if (a.highest_defeated_mmr != b.highest_defeated_mmr) return a.highest_defeated_mmr > b.highest_defeated_mmr;
    if (a.win_rate != b.win_rate) return a.win_rate > b.win_rate;
    return a.reached_score_at_unix < b.reached_score_at_unix;
}

}  // namespace

// Uses the same comparison as leaderboard(), so an order built from rows agrees with the board.
bool CompetitiveBackendMock::_leaderboard_before(const Json& a, const Json& b) {
    return keys_before(keys_of(a), keys_of(b));
}

// Filters the accounts that have a profile in the mode's pool, sorts them, then cuts out a window.
// A view name that is not tested below gets the unfiltered top of the pool. Modes with the same
// rating_pool would share one board.
Json CompetitiveBackendMock::leaderboard(const std::string& mode_id, const std::string& view,
                                         const std::string& requester_account_id, const std::string& faction_id) {
    const std::string pool = Dict::get_string(mode_definition(mode_id), "rating_pool");
    if (pool.empty()) return Json::array();
    const std::string& requester = requester_account_id;
    std::string region;
    if (view == "region") {
        const Json* account = _account(requester);
        // Regions are shown only among players who opted in, the requester included; one who did
        // not gets an empty board.
        if (account == nullptr || !Dict::get_bool(*account, "region_opt_in", false)) return Json::array();
        region = Dict::get_string(*account, "region");
    }

    // Rows are made only for the window answered; the ranking reads the keys.
    struct Candidate {
        BoardKeys keys;
        // The three pointers refer to entries of the stores and own nothing, so accounts, their
        // order and season profiles must not change while the board is in use.
        const std::string* id;
        const Json* account;
        const Json* profile;
    };
    std::vector<Candidate> board;
    for (const std::string& id : _account_order) {
        const Json* held = _account(id);
        if (held == nullptr) continue;
        const Json& account = *held;
        const Json* profile = season_profiles.find(_profile_key(pool, id));
        // No profile in this pool means no place on the board, not a row of zeros.
        if (profile == nullptr) continue;
        if (view == "faction" && Dict::get_string(account, "faction_id", "human") != faction_id) continue;
        // The requester stays on their own board. Others need to be followed by the requester,
        // asked in that direction only, and the pair must not be blocked.
        if (view == "friends" && id != requester &&
            (!_relationship_flag(requester, id, "followed") || _rival_pair_blocked(requester, id))) {
            continue;
        }
        if (view == "region" &&
            (!Dict::get_bool(account, "region_opt_in", false) || Dict::get_string(account, "region") != region)) {
            continue;
        }
        const std::int64_t wins = Dict::get_int(*profile, "wins", 0);
        // Draws count as games played, so 3 wins, 1 loss and 2 draws give 0.5. The divisor is at
        // least 1: without that, a profile with no games would divide 0 by 0, and the resulting
        // NaN would upset the sort.
        const std::int64_t played = wins + Dict::get_int(*profile, "losses", 0) + Dict::get_int(*profile, "draws", 0);
        const BoardKeys keys = {Dict::get_int(*profile, "league_points", 0),
                                Dict::get_real(*profile, "highest_defeated_mmr", 0.0),
                                static_cast<double>(wins) / static_cast<double>(std::max<std::int64_t>(1, played)),
                                Dict::get_int(*profile, "reached_score_at_unix", 0)};
        board.push_back({keys, &id, &account, profile});
    }
    // A stable sort leaves full ties in the order of _account_order, so repeated calls answer the
    // same ranking.
    std::stable_sort(board.begin(), board.end(),
                     [](const Candidate& a, const Candidate& b) { return keys_before(a.keys, b.keys); });

    std::size_t start = 0;
    std::size_t count = BOARD_ROWS;
    if (view == "near_me" && !requester.empty()) {
        const auto mine =
            std::find_if(board.begin(), board.end(), [&](const Candidate& c) { return *c.id == requester; });
        if (mine == board.end()) return Json::array();
        const auto position = static_cast<std::size_t>(mine - board.begin());
        // The comparison comes before the subtraction because the numbers are unsigned. With 5
        // rows above, position 9 starts at 4, while position 2 starts at 0 instead of wrapping.
        start = position > NEAR_ME_ROWS_ABOVE ? position - NEAR_ME_ROWS_ABOVE : 0;
        count = NEAR_ME_ROWS;
    }
    Json out = Json::array();
    for (std::size_t i = start; i < board.size() && i < start + count; ++i) {
        const Candidate& c = board[i];
        Json row = Json::object();
        row["account_id"] = *c.id;
        row["display_name"] = Dict::get_string(*c.account, "display_name", "Commander");
        row["faction_id"] = Dict::get_string(*c.account, "faction_id", "human");
        row["league_points"] = c.keys.league_points;
        row["division"] = Dict::get_string(*c.profile, "division", "recruit");
        row["highest_defeated_mmr"] = c.keys.highest_defeated_mmr;
        row["win_rate"] = c.keys.win_rate;
        row["reached_score_at_unix"] = c.keys.reached_score_at_unix;
        // Counted from 1 over the filtered board, not within the window: a window starting at 4
        // opens with rank 5. In the faction, friends and region views it is the rank among the
        // accounts kept.
        row["rank"] = static_cast<std::int64_t>(i + 1);
        out.push_back(std::move(row));
    }
    return out;
}

// Reduces a stored result to what concerns one account. Trial receipts have their own short shape
// and leave early; everything else is exported as a ranked result.
Json CompetitiveBackendMock::_account_result_export(const std::string& record_id, const Json& result,
                                                    const std::string& account_id) {
    Json row = Json::object();
    row["record_id"] = record_id;
    if (Dict::get_string(result, "kind") == "commander_trial_receipt") {
        row["kind"] = "commander_trial_receipt";
        row["challenge_id"] = Dict::get_string(result, "challenge_id");
        row["acknowledgement"] = Dict::get_object(result, "acknowledgement");
        return row;
    }
    const std::vector<std::string> placements = Dict::get_string_list(result, "placements");
    // Places count from 1, so 0 remains free to mean that the account is not among the placements.
    std::int64_t placement = 0;
    for (std::size_t i = 0; i < placements.size(); ++i) {
        if (placements[i] == account_id) {
            placement = static_cast<std::int64_t>(i + 1);
            break;
        }
    }
    Json change = Json::object();
    for (const Json& entry : Dict::get_array(result, "changes")) {
        if (Dict::get_string(entry, "account_id") == account_id) {
            change = entry;
            // The entry is a copy, so dropping the id leaves the stored result unchanged. Without
            // an entry for the account, requester_change stays an empty object.
            change.erase("account_id");
            break;
        }
    }
    row["kind"] = "ranked_result";
    row["season_id"] = Dict::get_string(result, "season_id");
    row["mode_id"] = Dict::get_string(result, "mode_id");
    row["rating_pool"] = Dict::get_string(result, "rating_pool");
    row["created_at_unix"] = Dict::get_int(result, "created_at_unix", 0);
    // Gives the number of participants in place of their ids, which belong to other players.
    row["participant_count"] = static_cast<std::int64_t>(Dict::get_array(result, "placements").size());
    row["requester_placement"] = placement;
    row["requester_change"] = change;
    // A voided result is still exported, with this flag to tell it from one that counts.
    row["voided"] = Dict::get_bool(result, "voided", false);
    return row;
}

}  // namespace qv
