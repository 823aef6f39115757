#pragma once
// How far the one premium faction candidate may be released: five phases,
// each requiring all of the one before (simulation only, practice preview,
// unranked trial, store eligibility, ranked eligibility), decided from its
// balance report, the core balance report, player evidence gathered outside
// the game and a fixed mechanical budget of its content. Stateless; the game
// itself sees only the fixed candidate snapshot.
#include <cstdint>
#include <string_view>

#include "core/json_text.hpp"

namespace qv {

class PremiumFactionGate {
public:
    static constexpr std::string_view CANDIDATE_ID = "devil";
    static constexpr std::string_view PHASE_SIMULATION_ONLY = "simulation_only";
    static constexpr std::string_view PHASE_PRACTICE_PREVIEW = "practice_preview";
    static constexpr std::string_view PHASE_UNRANKED_TRIAL = "unranked_trial";
    static constexpr std::string_view PHASE_STORE_ELIGIBLE = "store_eligible";
    static constexpr std::string_view PHASE_RANKED_ELIGIBLE = "ranked_eligible";

    static constexpr std::int64_t PRACTICE_SIM_MATCHES = 64;
    static constexpr std::int64_t UNRANKED_SIM_MATCHES = 416;
    static constexpr std::int64_t STORE_SIM_MATCHES = 1024;
    static constexpr std::int64_t RANKED_SIM_MATCHES = 2016;
    static constexpr std::int64_t CORE_BALANCE_SIM_MATCHES = 480;
    static constexpr std::int64_t PRACTICE_MIN_MAX_TICKS = 600;
    static constexpr std::int64_t UNRANKED_MIN_MAX_TICKS = 1800;
    static constexpr std::int64_t STORE_MIN_MAX_TICKS = 3600;
    static constexpr std::int64_t RANKED_MIN_MAX_TICKS = 6600;
    static constexpr std::int64_t CORE_BALANCE_MIN_MAX_TICKS = 6600;
    static constexpr double PRACTICE_MATCHUP_MIN_WIN_RATE_PCT = 42.0;
    static constexpr double PRACTICE_MATCHUP_MAX_WIN_RATE_PCT = 58.0;
    static constexpr double UNRANKED_MATCHUP_MIN_WIN_RATE_PCT = 45.0;
    static constexpr double UNRANKED_MATCHUP_MAX_WIN_RATE_PCT = 55.0;
    static constexpr double STORE_MATCHUP_MIN_WIN_RATE_PCT = 46.0;
    static constexpr double STORE_MATCHUP_MAX_WIN_RATE_PCT = 54.0;
    static constexpr double RANKED_MATCHUP_MIN_WIN_RATE_PCT = 47.5;
    static constexpr double RANKED_MATCHUP_MAX_WIN_RATE_PCT = 52.5;
    static constexpr double CORE_MATCHUP_MIN_WIN_RATE_PCT = 45.0;
    static constexpr double CORE_MATCHUP_MAX_WIN_RATE_PCT = 55.0;
    static constexpr double PRACTICE_MAX_SPAWN_DELTA_PP = 10.0;
    static constexpr double UNRANKED_MAX_SPAWN_DELTA_PP = 5.0;
    static constexpr double STORE_MAX_SPAWN_DELTA_PP = 4.0;
    static constexpr double RANKED_MAX_SPAWN_DELTA_PP = 2.0;
    static constexpr double CORE_MAX_SPAWN_DELTA_PP = 5.0;
    static constexpr std::int64_t PRACTICE_PLAYER_MATCHES = 500;
    static constexpr std::int64_t RANKED_OBSERVATION_MATCHES = 1000;

    // The fixed record the game and the local season manifest carry: nothing
    // about the candidate is released.
    static Json candidate_snapshot();
    static Json mechanical_budget_violations();
    static Json production_policy();
    static Json evaluate(const Json& balance_report, const Json& evidence);
    static Json evaluate_for_qa(const Json& balance_report, const Json& evidence, const Json& policy);

    static bool _phase_balance(const Json& report, const Json& policy);
};

}  // namespace qv
