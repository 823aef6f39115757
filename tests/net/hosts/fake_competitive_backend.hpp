/*
 * Stands in for a ranking store with plain public maps and lists, which a test can fill beforehand
 * and inspect afterwards. add_account seeds an account record and its profile under one id, while
 * reading a profile can create one. A placement is stored under its match id, and voiding looks up
 * that same entry, so a void needs a placement recorded first. Refusals come back as Json with
 * "applied" false, not as exceptions.
 */
#pragma once
// An in-memory competitive backend for the ranked duel service tests: fixed
// accounts, default season profiles, and a log of recorded placements.
#include <map>
#include <string>
#include <vector>

#include "net/hosts/competitive_backend.hpp"

namespace qv::test {

class FakeCompetitiveBackend final : public CompetitiveBackend {
public:
    Json account_records = Json::object();
    std::map<std::string, Json> profiles;  // account id -> season profile
    std::vector<std::vector<std::string>> placements;
    std::map<std::string, Json> recorded;  // match id -> result
    std::vector<std::string> voided;

    void add_account(const std::string& id, std::int64_t level = 10, double mmr = 1500.0,
                     const std::string& moderation = "clear") {
        account_records[id] = Json{{"velkane_level", level}, {"moderation_state", moderation}};
        profiles[id] = Json{{"hidden_mmr", mmr}, {"uncertainty", 350.0}};
    }

    const Json& accounts() const override { return account_records; }
    Json season_profile(const std::string& account_id, const std::string& mode_id) override {
        if (mode_id != "ranked_duel_v1") return Json::object();
        auto it = profiles.find(account_id);
        // Reading an unknown id stores a default profile for it, so profiles can grow by asking;
        // account_records stays as it was.
        if (it == profiles.end()) it = profiles.emplace(account_id, Json{{"hidden_mmr", 1500.0}, {"uncertainty", 350.0}}).first;
        return it->second;
    }
    Json record_ranked_placement(const std::string& match_id, const std::string& mode_id,
                                 const std::vector<std::string>& order) override {
        if (mode_id != "ranked_duel_v1") return Json{{"applied", false}, {"error", "mode_not_ranked"}};
        // A repeated match id answers the first result and adds nothing to placements, whatever
        // order comes with it.
        if (recorded.count(match_id)) return Json{{"applied", false}, {"duplicate", true}, {"result", recorded[match_id]}};
        placements.push_back(order);
        // The first id is the winner, so order must not be empty. The delta is 16 whatever the
        // profiles say, and they are not changed.
        recorded[match_id] = Json{{"match_id", match_id}, {"winner", order.front()}, {"delta", 16}};
        return Json{{"applied", true}, {"saved", true}, {"result", recorded[match_id]}};
    }
    Json void_latest_ranked_match(const std::string& match_id, const std::string& action_id,
                                  const std::string& reason) override {
        if (action_id.empty()) return Json{{"applied", false}, {"error", "missing_admin_action_id"}};
        if (!recorded.count(match_id)) return Json{{"applied", false}, {"error", "unknown_match"}};
        voided.push_back(match_id);
        return Json{{"applied", true}, {"saved", true}, {"action", {{"action_id", action_id}, {"reason", reason}}}};
    }
};

}  // namespace qv::test
