#pragma once
// What a ranked service needs of the local competitive authority: its
// accounts, season profiles and the recording and voiding of ranked
// placements. The authority implements it; tests give an in-memory one.
#include <string>
#include <vector>

#include "core/json_text.hpp"

namespace qv {

class CompetitiveBackend {
public:
    virtual ~CompetitiveBackend() = default;

    // Account id -> account record ("velkane_level", "moderation_state", ...).
    virtual const Json& accounts() const = 0;
    // A copy of the account's season profile in the mode's rating pool
    // ("hidden_mmr", "uncertainty"), made with defaults on first use; {} for
    // a mode without a rating pool.
    virtual Json season_profile(const std::string& account_id, const std::string& mode_id) = 0;
    // Applies one finished ranked match once per match id; placements are
    // account ids, winner first. {"applied", "saved"|"duplicate"|"error", "result"}.
    virtual Json record_ranked_placement(const std::string& match_id, const std::string& mode_id,
                                         const std::vector<std::string>& placements) = 0;
    // Restores the participants' profiles from before the match.
    // {"applied", "saved"|"duplicate"|"error", "action"}.
    virtual Json void_latest_ranked_match(const std::string& match_id, const std::string& action_id,
                                          const std::string& reason) = 0;
};

}  // namespace qv
