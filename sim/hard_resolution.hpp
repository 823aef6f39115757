#pragma once
// The time-limit rule: who wins a match that reaches its tick limit with no
// garage left standing alone. Pure functions over a state; the engine never
// applies a time limit itself, the runner that drives the ticks does.
//
// The contract and verdict dictionaries are embedded in signed and hashed
// documents, so their keys and texts are part of the rule. A `Json` object
// keeps its keys sorted; the key-order lists below give the documented order
// for any writer that needs it.
#include <array>
#include <cstdint>
#include <string_view>

#include "core/json_text.hpp"
#include "sim/balance.hpp"
#include "sim/match_state.hpp"

namespace qv {

class HardResolution {
public:
    static constexpr std::string_view CURRENT_POLICY_ID = "garage_plus_7x_living_army_v1";
    static constexpr std::string_view LEGACY_POLICY_ID = "garage_then_living_army_legacy_v1";

    static constexpr std::int64_t BASE_HP_WEIGHT = Balance::HARD_RESOLUTION_BASE_HP_WEIGHT;
    static constexpr std::int64_t ARMY_HP_WEIGHT = Balance::HARD_RESOLUTION_ARMY_HP_WEIGHT;
    // The legacy policy compares armies only after garages, so it reports no army weight.
    static constexpr std::int64_t LEGACY_ARMY_HP_WEIGHT = 0;

    static constexpr std::string_view EXACT_TIE_BREAK = "rng_seed_parity";

    static constexpr std::string_view BASIS_DESTROYED_GARAGE = "destroyed_garage";
    static constexpr std::string_view BASIS_LEGACY_GARAGE_HP = "legacy_garage_hp";
    static constexpr std::string_view BASIS_LEGACY_LIVING_ARMY_HP = "legacy_living_army_hp";
    static constexpr std::string_view BASIS_COMPOSITE_SCORE = "composite_score";
    static constexpr std::string_view BASIS_RNG_SEED_PARITY = "rng_seed_parity";
    static constexpr std::string_view BASIS_RNG_SEED_PARITY_MIN_MAX = "rng_seed_parity_min_max";

    // Ends the "match_over winner=<id>" event when a runner ends a match by this rule.
    static constexpr std::string_view EVENT_REASON_SUFFIX = " reason=hard_resolution";

    static constexpr std::array<std::string_view, 5> POLICY_CONTRACT_KEYS = {
        "policy_id", "base_hp_weight", "living_army_hp_weight", "destroyed_garage_always_loses", "exact_tie_break"};
    static constexpr std::array<std::string_view, 9> DUEL_RESULT_KEYS = {
        "policy_id", "base_hp_weight", "living_army_hp_weight", "base_hp", "base_destroyed",
        "living_army_hp", "scores", "winner_player_id", "decision_basis"};
    static constexpr std::array<std::string_view, 5> TEAM_RESULT_KEYS = {
        "policy_id", "team_scores", "winner_team", "winner_player_id", "decision_basis"};

    // {"policy_id", "base_hp_weight", "living_army_hp_weight",
    //  "destroyed_garage_always_loses", "exact_tie_break"} of the current policy.
    static Json current_policy_contract();

    // The duel verdict between players 0 and 1, whatever the player count.
    // Any policy id other than the legacy one applies the current policy.
    static Json evaluate(const MatchState& state, std::string_view policy_id = CURRENT_POLICY_ID);

    // "winner_player_id" of `evaluate` under the current policy: 0 or 1.
    static std::int64_t winner(const MatchState& state);

    // The team verdict; with exactly two players the duel rule decides.
    // "team_scores" maps decimal team ids to scores (empty for a duel).
    static Json evaluate_teams(const MatchState& state);

    // Ends the match with a team verdict: over, winner and winner team set
    // and "match_over winner=<id> reason=hard_resolution" logged at the
    // current tick; a verdict naming no team or no player ends it as a draw
    // (winner -1). A state already over is left alone; answers whether the
    // verdict was applied.
    static bool apply_verdict(MatchState& state, const Json& team_result);

    // The runner's time-limit step: when the match is not over, the
    // configuration's `max_ticks` is above 0 and the tick has reached it,
    // applies `evaluate_teams`. Answers whether the match was ended.
    static bool apply_if_due(MatchState& state);

    // Non-negative parity of a seed: 1 for odd seeds, 0 for even ones.
    static std::int64_t seed_parity(std::int64_t seed) { return ((seed % 2) + 2) % 2; }
};

}  // namespace qv
