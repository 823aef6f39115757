/*
 * Converts a ruleset between its typed record and its dictionary form, checks a record's fields
 * and builds the built-in rulesets. Reading does not judge values: from_dict fills gaps with
 * defaults and leaves ranges to validate, so data from outside needs both calls, in that order.
 * The built-in rulesets start from the record's member defaults, and a field they do not assign
 * keeps its default.
 */
#include "sim/content/ruleset_config.hpp"

#include "core/dict.hpp"

namespace qv {

Json RulesetConfig::to_dict() const {
    Json out = Json::object();
    out["id"] = id;
    out["display_name"] = display_name;
    out["mode_type"] = mode_type;
    out["pacing_profile"] = pacing_profile;
    out["starting_gold"] = starting_gold;
    out["starting_lumber"] = starting_lumber;
    out["starting_peons"] = starting_peons;
    out["base_income_gold_per_sec"] = base_income_gold_per_sec;
    out["base_income_lumber_per_sec"] = base_income_lumber_per_sec;
    out["garage_hp"] = garage_hp;
    out["max_ticks"] = max_ticks;
    out["unit_budget_soft_cap"] = unit_budget_soft_cap;
    // A value that is not an object, such as null or an array, is written as an empty object, so
    // readers of the dictionary find an object under this key and the next.
    out["bot_profiles"] = bot_profiles.is_object() ? bot_profiles : Json::object();
    out["lobby_options"] = lobby_options.is_object() ? lobby_options : Json::object();
    out["ranked_allowed"] = ranked_allowed;
    return out;
}

RulesetConfig RulesetConfig::from_dict(const Json& dict) {
    // A default-constructed record supplies the fallbacks, so the member initialisers in the
    // header are their single source. Changing one there also changes what a dictionary without
    // that key reads as.
    const RulesetConfig defaults;
    RulesetConfig ruleset;
    // The id and the display name have no meaningful default, so no fallback is passed; validate
    // reports them when they are empty.
    ruleset.id = Dict::get_string(dict, "id");
    ruleset.display_name = Dict::get_string(dict, "display_name");
    ruleset.mode_type = Dict::get_string(dict, "mode_type", defaults.mode_type);
    ruleset.pacing_profile = Dict::get_string(dict, "pacing_profile", defaults.pacing_profile);
    ruleset.starting_gold = Dict::get_int(dict, "starting_gold", defaults.starting_gold);
    ruleset.starting_lumber = Dict::get_int(dict, "starting_lumber", defaults.starting_lumber);
    ruleset.starting_peons = Dict::get_int(dict, "starting_peons", defaults.starting_peons);
    ruleset.base_income_gold_per_sec =
        Dict::get_int(dict, "base_income_gold_per_sec", defaults.base_income_gold_per_sec);
    ruleset.base_income_lumber_per_sec =
        Dict::get_int(dict, "base_income_lumber_per_sec", defaults.base_income_lumber_per_sec);
    ruleset.garage_hp = Dict::get_int(dict, "garage_hp", defaults.garage_hp);
    ruleset.max_ticks = Dict::get_int(dict, "max_ticks", defaults.max_ticks);
    ruleset.unit_budget_soft_cap = Dict::get_int(dict, "unit_budget_soft_cap", defaults.unit_budget_soft_cap);
    ruleset.bot_profiles = Dict::get_object(dict, "bot_profiles");
    ruleset.lobby_options = Dict::get_object(dict, "lobby_options");
    ruleset.ranked_allowed = Dict::get_bool(dict, "ranked_allowed", defaults.ranked_allowed);
    return ruleset;
}

// Collects every failed check in field order instead of stopping at the first; an empty list means
// the record passed. A record with only its defaults yields ruleset_id_required and then
// ruleset_display_name_required. The bot profiles, lobby options and ranked flag are not checked.
std::vector<std::string> RulesetConfig::validate() const {
    std::vector<std::string> errors;
    if (id.empty()) {
        errors.emplace_back("ruleset_id_required");
    }
    if (display_name.empty()) {
        errors.emplace_back("ruleset_display_name_required");
    }
    if (mode_type.empty()) {
        errors.emplace_back("ruleset_mode_type_required");
    }
    if (pacing_profile.empty()) {
        errors.emplace_back("ruleset_pacing_profile_required");
    }
    // Zero passes for the starting stocks, peons and income rates, as a match may begin with none
    // of them; only negative amounts are errors.
    if (starting_gold < 0) {
        errors.emplace_back("ruleset_starting_gold_invalid");
    }
    if (starting_lumber < 0) {
        errors.emplace_back("ruleset_starting_lumber_invalid");
    }
    if (starting_peons < 0) {
        errors.emplace_back("ruleset_starting_peons_invalid");
    }
    if (base_income_gold_per_sec < 0) {
        errors.emplace_back("ruleset_income_gold_invalid");
    }
    if (base_income_lumber_per_sec < 0) {
        errors.emplace_back("ruleset_income_lumber_invalid");
    }
    // From here on zero is an error too: garage hit points, match length and unit budget must each
    // be at least 1.
    if (garage_hp <= 0) {
        errors.emplace_back("ruleset_garage_hp_invalid");
    }
    if (max_ticks <= 0) {
        errors.emplace_back("ruleset_max_ticks_invalid");
    }
    if (unit_budget_soft_cap <= 0) {
        errors.emplace_back("ruleset_unit_budget_invalid");
    }
    return errors;
}

// Builds fresh records on each call, so a caller may change its copies freely. The order of the
// push_back calls is the registration order that the header promises.
std::vector<RulesetConfig> RulesetConfig::built_in_rulesets() {
    std::vector<RulesetConfig> rulesets;

    RulesetConfig fast;
    fast.id = "fast_mobile";
    fast.display_name = "Fast Mobile";
    fast.mode_type = "offline_ffa";
    fast.pacing_profile = "fast_mobile";
    // Equal to the member default but set explicitly, so a new default would not move this
    // ruleset. Its economy, garage and match length do follow the defaults.
    fast.unit_budget_soft_cap = 180;
    fast.bot_profiles = Json{{"easy", "slow_spender"}, {"normal", "balanced"}, {"hard", "pressure"}};
    fast.lobby_options = Json{{"bot_backfill", true}, {"allowed_player_counts", Json::array({4, 8})}};
    rulesets.push_back(std::move(fast));

    RulesetConfig marathon;
    marathon.id = "classic_marathon";
    marathon.display_name = "Classic Marathon";
    marathon.mode_type = "offline_ffa";
    marathon.pacing_profile = "classic_marathon";
    marathon.starting_peons = Balance::CENTER_BASE_STARTING_PEONS;
    // Written as multiples of the balance constants, so the marathon keeps twice the garage hit
    // points and twice the ticks when those constants are retuned.
    marathon.garage_hp = Balance::GARAGE_HP * 2;
    marathon.max_ticks = Balance::DEFAULT_MAX_TICKS * 2;
    marathon.unit_budget_soft_cap = 260;
    marathon.bot_profiles = Json{{"easy", "greedy"}, {"normal", "balanced"}, {"hard", "snowball"}};
    marathon.lobby_options =
        Json{{"bot_backfill", true}, {"allowed_player_counts", Json::array({4, 8, 12, 16})}};
    rulesets.push_back(std::move(marathon));

    RulesetConfig large;
    large.id = "large_beta";
    large.display_name = "Large Map Beta";
    large.mode_type = "offline_ffa";
    large.pacing_profile = "large_beta";
    // Fixed amounts on top of the balance constants; peons, income rates and garage hit points
    // stay at their defaults.
    large.starting_gold = Balance::STARTING_GOLD + 50;
    large.starting_lumber = Balance::STARTING_LUMBER + 2;
    large.max_ticks = Balance::DEFAULT_MAX_TICKS * 2;
    large.unit_budget_soft_cap = 320;
    large.bot_profiles = Json{{"easy", "slow_spender"}, {"normal", "pressure"}, {"hard", "snowball"}};
    // Unlike the other two rulesets, this one offers no 4-player match and carries a
    // performance_gate option.
    large.lobby_options = Json{{"bot_backfill", true},
                               {"allowed_player_counts", Json::array({8, 12, 16})},
                               {"performance_gate", true}};
    large.ranked_allowed = false;
    rulesets.push_back(std::move(large));

    return rulesets;
}

}  // namespace qv
