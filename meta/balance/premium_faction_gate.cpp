/*
 * Decides the release phase of one candidate faction by turning reports, evidence and content
 * limits into a chain of yes/no flags. evaluate passes the production thresholds to
 * evaluate_for_qa, which validates the balance report, collects the content violations and runs
 * _phase_balance once per phase on a report that passed validation. Those results are then joined
 * with the core balance verdict and the player evidence, and each phase flag includes the flag of
 * the phase before it. Fallbacks for absent keys are chosen to lean towards refusal, so an
 * incomplete report or evidence object holds the candidate back. Nothing is stored between calls.
 */
#include "meta/balance/premium_faction_gate.hpp"

#include <algorithm>
#include <set>
#include <string>

#include "core/dict.hpp"
#include "meta/balance/balance_confidence.hpp"
#include "meta/balance/core_faction_balance_evaluator.hpp"
#include "meta/balance/faction_balance_evaluator.hpp"
#include "sim/content/content_catalog.hpp"
#include "sim/upgrades.hpp"

namespace qv {

namespace {

using Eval = FactionBalanceEvaluator;

// Both bounds are inclusive: with the speed_flat row below, 45 passes and 46 is reported.
struct ModifierBudget {
    std::string_view id;
    std::int64_t lowest;
    std::int64_t highest;
};
// A modifier without a row here is itself a violation, so giving the candidate a new kind of
// modifier means adding its range first.
constexpr ModifierBudget SAFETY_BUDGET[] = {
    {"max_hp_flat", -12, 12},    {"damage_flat", -1, 1},           {"speed_flat", -25, 45},
    {"food_cap_flat", 0, 2},     {"spawn_interval_delta", -2, 0},  {"poison_pct_flat", 0, 3},
    {"evasion_pct_flat", 0, 8},  {"reflect_pct_flat", 0, 4},
};

// The fallback covers both an absent key and a value that does not convert to an integer, so
// callers pick one that makes their own comparison fail.
std::int64_t int_or(const Json& dict, std::string_view key, std::int64_t fallback) {
    const Json* v = Dict::find(dict, key);
    return v ? Dict::to_int64(*v).value_or(fallback) : fallback;
}

double real_or(const Json& dict, std::string_view key, double fallback) {
    const Json* v = Dict::find(dict, key);
    return v ? Dict::to_real(*v).value_or(fallback) : fallback;
}

// Builds the thresholds for one phase; _phase_balance reads them back by these key names, so a
// renamed key silently turns into its fallback there.
Json phase_policy(std::int64_t matches, std::int64_t min_max_ticks, double min_rate, double max_rate,
                  double max_spawn, bool variant_balance, double max_half_width) {
    // The minimum sample is an even share of the matches: with four free races, 64 matches ask for
    // 16 games per opponent and 8 per opponent and variant. The floor of 1 keeps a tiny match
    // count from rounding down to a minimum of zero games.
    const std::int64_t free_races = static_cast<std::int64_t>(ContentCatalog::FREE_RACE_IDS.size());
    return {{"matches", matches},
            {"min_max_ticks", min_max_ticks},
            {"min_win_rate_pct", min_rate},
            {"max_win_rate_pct", max_rate},
            {"max_spawn_delta_pp", max_spawn},
            {"min_matchup_games", std::max<std::int64_t>(1, matches / free_races)},
            {"min_variant_games", std::max<std::int64_t>(1, matches / (free_races * 2))},
            {"require_variant_balance", variant_balance},
            {"confidence_z", BalanceConfidence::Z_95},
            {"max_confidence_half_width_pp", max_half_width},
            {"require_fair_center_in_interval", true},
            {"fair_center_pct", 50.0}};
}

// The bucket test's policy from a phase policy and its minimum-games key.
Json bucket_policy(const Json& policy, std::string_view minimum_key) {
    // Uses the core evaluator's own conversion, so premium and core buckets take their confidence
    // settings from a policy in the same way.
    return CoreFactionBalanceEvaluator::_confidence_policy(policy, minimum_key);
}

}  // namespace

// Built from constants and not from evaluate, so a passing report does not change it. Its phase
// and enabled keys carry the same names as in evaluate's result.
Json PremiumFactionGate::candidate_snapshot() {
    return {{"candidate_id", std::string(CANDIDATE_ID)},
            {"phase", std::string(PHASE_SIMULATION_ONLY)},
            {"practice_preview_enabled", false},
            {"unranked_enabled", false},
            {"store_enabled", false},
            {"ranked_enabled", false},
            {"player_facing_assets_authorized", false},
            {"note", "No purchase or player-facing promise exists before evidence approval."}};
}

// Returns one text per broken content rule, and an empty array means the budget holds. Without a
// candidate definition it stops at once, since the later checks all read from it.
Json PremiumFactionGate::mechanical_budget_violations() {
    const RaceConfig* candidate = ContentCatalog::get_race(CANDIDATE_ID);
    if (candidate == nullptr) return Json::array({"candidate_definition_missing"});
    Json out = Json::array();
    const std::vector<std::string> locked = ContentCatalog::locked_race_ids();
    // Also reported when no race is locked, or when the single locked race is another one.
    if (locked.size() != 1 || locked[0] != CANDIDATE_ID) out.push_back("more_than_one_player_facing_premium_candidate");
    const Json economy = candidate->economy_modifiers.to_dict();
    for (const char* key : {"starting_gold_pct", "starting_lumber_pct", "income_pct"}) {
        // Exactly 100 is required, so a handicap such as 95 is reported like a bonus. The fallback
        // of 0 makes an absent key a violation too.
        if (int_or(economy, key, 0) != 100) out.push_back(std::string("paid_economy_advantage:") + key);
    }
    const std::vector<std::string> catalog_ids(UpgradeCatalog::IDS.begin(), UpgradeCatalog::IDS.end());
    // Compares whole vectors, so the same upgrades in a different order count as a difference.
    if (candidate->upgrade_ids != catalog_ids) out.push_back("candidate_upgrade_budget_differs_from_free_core");
    std::set<std::string> free_abilities;
    // Collects what the free races offer together: the union of their abilities and their longest
    // attack range. The candidate may match this but not go beyond it.
    std::int64_t free_range = 0;
    for (std::string_view id : ContentCatalog::FREE_RACE_IDS) {
        const RaceConfig* race = ContentCatalog::get_race(id);
        if (race == nullptr) continue;
        free_abilities.insert(race->ability_ids.begin(), race->ability_ids.end());
        for (const RaceConfig::Archetype& entry : race->unit_roster) free_range = std::max(free_range, entry.attack_range_mu);
    }
    for (const std::string& ability : candidate->ability_ids) {
        if (!free_abilities.contains(ability)) out.push_back("exclusive_candidate_ability:" + ability);
    }
    std::int64_t weight = 0;
    for (const RaceConfig::Archetype& entry : candidate->unit_roster) {
        weight += entry.spawn_weight;
        // Added once per offending unit, so the same text can appear several times in the result.
        if (entry.attack_range_mu > free_range) out.push_back("candidate_attack_range_exceeds_free_rosters");
    }
    // The weights must total 100 exactly; an empty roster sums to 0 and is reported here.
    if (weight != 100) out.push_back("candidate_roster_weight_not_100");
    if (!candidate->resource_hooks.empty()) out.push_back("candidate_has_unproven_resource_hook");
    for (const auto& [id, value] : candidate->unit_modifiers.entries()) {
        const ModifierBudget* budget = nullptr;
        for (const ModifierBudget& row : SAFETY_BUDGET) {
            if (row.id == id) budget = &row;
        }
        if (budget == nullptr) {
            out.push_back("candidate_modifier_has_no_safety_budget:" + id);
        } else if (value < budget->lowest || value > budget->highest) {
            out.push_back("candidate_modifier_outside_safety_budget:" + id);
        }
    }
    return out;
}

Json PremiumFactionGate::production_policy() {
    Json core = phase_policy(CORE_BALANCE_SIM_MATCHES, CORE_BALANCE_MIN_MAX_TICKS, CORE_MATCHUP_MIN_WIN_RATE_PCT,
                             CORE_MATCHUP_MAX_WIN_RATE_PCT, CORE_MAX_SPAWN_DELTA_PP, true, 16.0);
    const std::int64_t pairs = static_cast<std::int64_t>(CoreFactionBalanceEvaluator::MATCHUP_PAIRS.size());
    // Core games are spread over faction pairs rather than over opponents of one candidate, so the
    // share from phase_policy is replaced. With six pairs, 480 matches would ask for 80 games per
    // pair and 40 per pair and map.
    core["min_matchup_games"] = CORE_BALANCE_SIM_MATCHES / pairs;
    core["min_map_matchup_games"] = CORE_BALANCE_SIM_MATCHES / (pairs * 2);
    // These four assignments set the values phase_policy has already filled in, and they win:
    // changing the 16.0 in the call above has no effect unless the one here changes with it.
    core["confidence_z"] = BalanceConfidence::Z_95;
    core["max_confidence_half_width_pp"] = 16.0;
    core["require_fair_center_in_interval"] = true;
    core["fair_center_pct"] = 50.0;
    return {{"core", core},
            {"practice", phase_policy(PRACTICE_SIM_MATCHES, PRACTICE_MIN_MAX_TICKS, PRACTICE_MATCHUP_MIN_WIN_RATE_PCT,
                                      PRACTICE_MATCHUP_MAX_WIN_RATE_PCT, PRACTICE_MAX_SPAWN_DELTA_PP, false, 32.0)},
            {"unranked", phase_policy(UNRANKED_SIM_MATCHES, UNRANKED_MIN_MAX_TICKS, UNRANKED_MATCHUP_MIN_WIN_RATE_PCT,
                                      UNRANKED_MATCHUP_MAX_WIN_RATE_PCT, UNRANKED_MAX_SPAWN_DELTA_PP, true, 14.0)},
            {"store", phase_policy(STORE_SIM_MATCHES, STORE_MIN_MAX_TICKS, STORE_MATCHUP_MIN_WIN_RATE_PCT,
                                   STORE_MATCHUP_MAX_WIN_RATE_PCT, STORE_MAX_SPAWN_DELTA_PP, true, 10.0)},
            {"ranked", phase_policy(RANKED_SIM_MATCHES, RANKED_MIN_MAX_TICKS, RANKED_MATCHUP_MIN_WIN_RATE_PCT,
                                    RANKED_MATCHUP_MAX_WIN_RATE_PCT, RANKED_MAX_SPAWN_DELTA_PP, true, 7.5)}};
}

// Tests one phase: sample size, match length, spawn spread, then each opponent and, if asked, each
// map variant. The first failed test ends it, and an empty policy fails rather than meaning no
// limits.
bool PremiumFactionGate::_phase_balance(const Json& report, const Json& policy) {
    if (!policy.is_object() || policy.empty()) return false;
    // An absent total counts as 0 and an absent requirement as 2147483647, so a gap on either side
    // leads to refusal.
    if (int_or(report, "total_matches", 0) < int_or(policy, "matches", 2147483647)) return false;
    if (int_or(report, "max_ticks", 0) < int_or(policy, "min_max_ticks", 2147483647)) return false;
    // An absent limit becomes -1, which a spread of zero or more exceeds; an absent spread becomes
    // 999.
    const double max_spawn = real_or(policy, "max_spawn_delta_pp", -1.0);
    if (real_or(report, "max_spawn_delta_pp", 999.0) > max_spawn) return false;
    const Json& matchups = Dict::get_array(report, "matchups");
    const auto& free = Eval::free_factions();
    if (!matchups.is_array() || matchups.size() != free.size()) return false;
    const Json matchup_policy = bucket_policy(policy, "min_matchup_games");
    std::set<std::string> seen;
    for (const Json& row : matchups) {
        const std::string opponent = Dict::get_string(row, "opponent_id");
        // Together with the size test above, this ensures that each free faction appears exactly
        // once: a repeated opponent would otherwise hide one that was never played.
        if (std::find(free.begin(), free.end(), opponent) == free.end() || !seen.insert(opponent).second) return false;
        if (!BalanceConfidence::bucket_meets_policy(int_or(row, "candidate_wins", -1), int_or(row, "games", 0),
                                                    matchup_policy)) {
            return false;
        }
    }
    // A policy that leaves the key out still holds each map variant to the bar.
    if (Dict::get_bool(policy, "require_variant_balance", true)) {
        // Rebuilt from the single match records instead of read from a summary in the report. Two
        // rows are expected per free faction, so a variant without games cannot go unnoticed.
        const Json rows = Eval::variant_matchups_from_records(Dict::get_array(report, "records"), CANDIDATE_ID);
        if (rows.size() != free.size() * 2) return false;
        const Json variant_policy = bucket_policy(policy, "min_variant_games");
        for (const Json& row : rows) {
            // The phase's spawn limit applies to each variant row as well, because a low overall
            // spread can come from two variants that lean opposite ways.
            if (real_or(row, "spawn_delta_pp", 999.0) > max_spawn) return false;
            if (!BalanceConfidence::bucket_meets_policy(int_or(row, "candidate_wins", -1), int_or(row, "games", 0),
                                                        variant_policy)) {
                return false;
            }
        }
    }
    return true;
}

Json PremiumFactionGate::evaluate(const Json& balance_report, const Json& evidence) {
    return evaluate_for_qa(balance_report, evidence, production_policy());
}

// The policy replaces only the simulation thresholds. The player evidence limits, such as 500
// practice matches or 70 percent satisfaction, are fixed below and apply under any policy.
Json PremiumFactionGate::evaluate_for_qa(const Json& balance_report, const Json& evidence, const Json& policy) {
    const Json validation = Eval::validate_report(balance_report, CANDIDATE_ID);
    const Json violations = mechanical_budget_violations();
    const bool mechanical = violations.empty();
    const auto flag = [&](const char* key) { return Dict::get_bool(validation, key, false); };
    const bool integrity =
        flag("valid") && flag("coverage_complete") && flag("seed_parity_balanced") && flag("axis_seed_pairs_complete");
    // What the replays showed, for a report whose records hold: a seed
    // layout that fails integrity does not make matching replays differ.
    const bool deterministic = flag("valid") && flag("determinism_complete");
    // Guards the phase tests: if validation fails, _phase_balance is not called and all four
    // balance flags are false.
    const bool trusted = integrity && deterministic;
    const auto phase_of = [&](const char* key) { return Dict::get_object(policy, key); };
    const bool practice_balance = trusted && _phase_balance(balance_report, phase_of("practice"));
    const bool unranked_balance = trusted && _phase_balance(balance_report, phase_of("unranked"));
    const bool store_balance = trusted && _phase_balance(balance_report, phase_of("store"));
    const bool ranked_balance = trusted && _phase_balance(balance_report, phase_of("ranked"));
    const Json& core_report = Dict::get_object(evidence, "core_balance_report");
    // Used only for core_report_errors in the result; the verdict on the core report comes from
    // meets_policy.
    const Json core_validation = CoreFactionBalanceEvaluator::validate_report(core_report);
    const Json& core_policy = Dict::get_object(policy, "core");
    const bool core_balance = CoreFactionBalanceEvaluator::meets_policy(core_report, core_policy);
    const auto yes = [&](const char* key) { return Dict::get_bool(evidence, key, false); };
    // Each flag from here on starts with the one before, so a failure at practice also closes
    // unranked, store and ranked, however good their own numbers are.
    const bool practice = mechanical && practice_balance && core_balance && yes("d7_retention_healthy") &&
                          yes("initial_monetization_healthy") && yes("asset_fit_passed");
    const bool unranked = practice && unranked_balance &&
                          int_or(evidence, "practice_matches", 0) >= PRACTICE_PLAYER_MATCHES &&
                          real_or(evidence, "practice_satisfaction_pct", 0.0) >= 70.0 &&
                          yes("no_exclusive_counter_review");
    const bool store = unranked && store_balance && int_or(evidence, "purchase_intent_sample", 0) >= 100 &&
                       real_or(evidence, "purchase_intent_pct", 0.0) >= 5.0;
    const bool ranked = store && ranked_balance &&
                        int_or(evidence, "unranked_matches", 0) >= RANKED_OBSERVATION_MATCHES &&
                        real_or(evidence, "fairness_perception_pct", 0.0) >= 70.0 &&
                        !Dict::get_bool(evidence, "ranked_kill_switch", true);
    // Later assignments overwrite earlier ones, and as a true flag implies those before it, the
    // highest phase reached remains. With practice and unranked true and store false, the result
    // is unranked_trial.
    std::string_view phase = PHASE_SIMULATION_ONLY;
    if (practice) phase = PHASE_PRACTICE_PREVIEW;
    if (unranked) phase = PHASE_UNRANKED_TRIAL;
    if (store) phase = PHASE_STORE_ELIGIBLE;
    if (ranked) phase = PHASE_RANKED_ELIGIBLE;
    // Gives an empty array when errors is absent or not an array, so readers of the result can
    // iterate without checking.
    const auto errors_of = [](const Json& v) {
        const Json* e = Dict::find(v, "errors");
        return e && e->is_array() ? *e : Json::array();
    };
    return {{"candidate_id", std::string(CANDIDATE_ID)},
            {"phase", std::string(phase)},
            {"practice_preview_enabled", practice},
            {"unranked_enabled", unranked},
            {"store_enabled", store},
            {"ranked_enabled", ranked},
            {"checks",
             {{"mechanical_budget", mechanical},
              {"record_integrity", integrity},
              {"deterministic", deterministic},
              {"practice_balance", practice_balance},
              {"unranked_balance", unranked_balance},
              {"store_balance", store_balance},
              {"ranked_balance", ranked_balance},
              {"core_balance_record_backed", core_balance},
              {"practice_evidence", practice},
              {"unranked_evidence", unranked},
              {"commercial_evidence", store},
              {"ranked_evidence_and_kill_switch", ranked}}},
            {"report_errors", errors_of(validation)},
            {"core_report_errors", errors_of(core_validation)},
            {"mechanical_violations", mechanical_budget_violations()}};
}

}  // namespace qv
