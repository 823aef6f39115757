/*
 * Declares the ruleset record with its defaults, its dictionary conversion, its checks and the
 * built-in rulesets. Members start from the balance constants, so a new record is playable in its
 * numbers but still needs an id and a display name to pass validate.
 */
#pragma once
// A ruleset: the economy and length of a match.
#include <cstdint>
#include <string>
#include <vector>

#include "core/json_text.hpp"
#include "sim/balance.hpp"

namespace qv {

struct RulesetConfig {
    std::string id;
    std::string display_name;
    std::string mode_type = "offline_ffa";
    std::string pacing_profile = "fast_mobile";
    std::int64_t starting_gold = Balance::STARTING_GOLD;
    std::int64_t starting_lumber = Balance::STARTING_LUMBER;
    std::int64_t starting_peons = Balance::STARTING_PEONS;
    std::int64_t base_income_gold_per_sec = Balance::BASE_INCOME_GOLD_PER_SEC;
    std::int64_t base_income_lumber_per_sec = Balance::BASE_INCOME_LUMBER_PER_SEC;
    std::int64_t garage_hp = Balance::GARAGE_HP;
    std::int64_t max_ticks = Balance::DEFAULT_MAX_TICKS;
    std::int64_t unit_budget_soft_cap = 180;
    Json bot_profiles = Json::object();
    Json lobby_options = Json::object();
    bool ranked_allowed = false;

    // Compares every member, including the contents of both JSON objects, so a new field joins the
    // comparison without further code.
    friend bool operator==(const RulesetConfig&, const RulesetConfig&) = default;

    Json to_dict() const;
    static RulesetConfig from_dict(const Json& dict);

    std::vector<std::string> validate() const;

    // "fast_mobile", "classic_marathon", "large_beta", in registration order.
    static std::vector<RulesetConfig> built_in_rulesets();
};

}  // namespace qv
