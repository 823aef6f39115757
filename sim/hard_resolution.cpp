/*
 * Decides who wins a match at its tick limit and writes the verdict into the state. Two-player
 * matches go through one duel decision that tries its criteria in a fixed order; other matches sum
 * garage and living unit hp per alive team and take the highest score. Both fall back to the
 * parity of the match seed, so equal states always give equal verdicts. The verdict travels as a
 * Json object from the evaluation to the step that ends the match.
 */
#include "sim/hard_resolution.hpp"

#include "sim/event_text.hpp"

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "core/dict.hpp"
#include "core/saturating.hpp"

namespace qv {

namespace {

// Scores saturate (Saturating) instead of wrapping: a state built by hand may
// hold any hp, and a wrapped sum would silently name the wrong winner.
std::int64_t non_negative(std::int64_t hp) { return hp > 0 ? hp : 0; }

struct DuelVerdict {
    bool legacy = false;
    std::array<std::int64_t, 2> base_hp{0, 0};
    // A side without a garage record in the state keeps this default and so counts as destroyed,
    // with 0 garage hp.
    std::array<bool, 2> base_destroyed{true, true};
    std::array<std::int64_t, 2> army_hp{0, 0};
    std::array<std::int64_t, 2> scores{0, 0};
    std::int64_t winner = 0;
    std::string_view basis;
};

// Gathers the hp of both sides first, then takes the first criterion that tells them apart. The
// order of the branches is the rule itself: swapping two of them changes winners.
DuelVerdict decide_duel(const MatchState& state, bool legacy) {
    DuelVerdict v;
    v.legacy = legacy;
    for (const BaseState& base : state.bases) {
        // The id becomes an index into two-element arrays below, so other players have to be
        // dropped before the cast.
        if (base.player_id != 0 && base.player_id != 1) {
            continue;
        }
        const auto side = static_cast<std::size_t>(base.player_id);
        v.base_hp[side] = non_negative(base.hp);
        // The flag alone is enough: a garage marked destroyed with hp left still counts as
        // destroyed, though its hp enters the score.
        v.base_destroyed[side] = base.destroyed || base.hp <= 0;
    }
    for (const UnitState& unit : state.units) {
        if ((unit.owner_id != 0 && unit.owner_id != 1) || unit.hp <= 0) {
            continue;
        }
        const auto side = static_cast<std::size_t>(unit.owner_id);
        v.army_hp[side] = Saturating::add(v.army_hp[side], unit.hp);
    }
    for (std::size_t side = 0; side < 2; ++side) {
        v.scores[side] = legacy ? v.base_hp[side]
                                : Saturating::add(Saturating::mul(v.base_hp[side], HardResolution::BASE_HP_WEIGHT),
                                                Saturating::mul(v.army_hp[side], HardResolution::ARMY_HP_WEIGHT));
    }

    // Decides only when exactly one garage is down. With both down or both standing, the hp
    // comparisons follow.
    if (v.base_destroyed[0] != v.base_destroyed[1]) {
        v.winner = v.base_destroyed[0] ? 1 : 0;
        v.basis = HardResolution::BASIS_DESTROYED_GARAGE;
    } else if (legacy && v.base_hp[0] != v.base_hp[1]) {
        v.winner = v.base_hp[0] > v.base_hp[1] ? 0 : 1;
        v.basis = HardResolution::BASIS_LEGACY_GARAGE_HP;
    } else if (legacy && v.army_hp[0] != v.army_hp[1]) {
        // Reached only with equal garage hp: garages at 100 each and armies of 30 and 50 give
        // player 1 the win.
        v.winner = v.army_hp[0] > v.army_hp[1] ? 0 : 1;
        v.basis = HardResolution::BASIS_LEGACY_LIVING_ARMY_HP;
    } else if (v.scores[0] != v.scores[1]) {
        // Only the current policy gets here, because legacy scores are the garage hp already found
        // equal above.
        v.winner = v.scores[0] > v.scores[1] ? 0 : 1;
        v.basis = HardResolution::BASIS_COMPOSITE_SCORE;
    } else {
        // Seed 7 names player 1 and seed 8 player 0, so a full tie still has a winner.
        v.winner = HardResolution::seed_parity(state.config.rng_seed);
        v.basis = HardResolution::BASIS_RNG_SEED_PARITY;
    }
    return v;
}

}  // namespace

Json HardResolution::current_policy_contract() {
    Json contract = Json::object();
    contract["policy_id"] = std::string(CURRENT_POLICY_ID);
    contract["base_hp_weight"] = BASE_HP_WEIGHT;
    contract["living_army_hp_weight"] = ARMY_HP_WEIGHT;
    contract["destroyed_garage_always_loses"] = true;
    contract["exact_tie_break"] = std::string(EXACT_TIE_BREAK);
    return contract;
}

Json HardResolution::evaluate(const MatchState& state, std::string_view policy_id) {
    const bool legacy = policy_id == LEGACY_POLICY_ID;
    const DuelVerdict v = decide_duel(state, legacy);
    Json result = Json::object();
    // Names the policy that was applied, which for an unknown id differs from the one passed in.
    result["policy_id"] = std::string(legacy ? LEGACY_POLICY_ID : CURRENT_POLICY_ID);
    result["base_hp_weight"] = BASE_HP_WEIGHT;
    result["living_army_hp_weight"] = legacy ? LEGACY_ARMY_HP_WEIGHT : ARMY_HP_WEIGHT;
    result["base_hp"] = Json::array({v.base_hp[0], v.base_hp[1]});
    result["base_destroyed"] = Json::array({v.base_destroyed[0], v.base_destroyed[1]});
    result["living_army_hp"] = Json::array({v.army_hp[0], v.army_hp[1]});
    result["scores"] = Json::array({v.scores[0], v.scores[1]});
    result["winner_player_id"] = v.winner;
    result["decision_basis"] = std::string(v.basis);
    return result;
}

std::int64_t HardResolution::winner(const MatchState& state) { return decide_duel(state, false).winner; }

Json HardResolution::evaluate_teams(const MatchState& state) {
    Json result = Json::object();
    result["policy_id"] = std::string(CURRENT_POLICY_ID);
    result["team_scores"] = Json::object();

    // The duel decision knows only player ids 0 and 1, and its winner is mapped to a team
    // afterwards.
    if (state.players.size() == 2) {
        const DuelVerdict v = decide_duel(state, false);
        result["winner_team"] = state.team_for_player(v.winner);
        result["winner_player_id"] = v.winner;
        result["decision_basis"] = std::string(v.basis);
        return result;
    }

    const std::vector<std::int64_t> teams = state.alive_team_ids();
    std::vector<std::int64_t> scores(teams.size(), 0);
    // Index of a team among the alive ones (ascending), -1 when it is out.
    auto index_of = [&teams](std::int64_t team) -> std::ptrdiff_t {
        for (std::size_t i = 0; i < teams.size(); ++i) {
            if (teams[i] == team) {
                return static_cast<std::ptrdiff_t>(i);
            }
        }
        return -1;
    };
    for (const BaseState& base : state.bases) {
        const std::ptrdiff_t at = index_of(state.team_for_player(base.player_id));
        // Garages and units of teams that are out add to no score.
        if (at >= 0) {
            auto& score = scores[static_cast<std::size_t>(at)];
            score = Saturating::add(score, Saturating::mul(non_negative(base.hp), BASE_HP_WEIGHT));
        }
    }
    for (const UnitState& unit : state.units) {
        if (unit.hp <= 0) {
            continue;
        }
        const std::ptrdiff_t at = index_of(state.team_for_player(unit.owner_id));
        if (at >= 0) {
            auto& score = scores[static_cast<std::size_t>(at)];
            score = Saturating::add(score, Saturating::mul(unit.hp, ARMY_HP_WEIGHT));
        }
    }

    std::int64_t best = 0;
    std::vector<std::int64_t> best_teams;
    for (std::size_t i = 0; i < teams.size(); ++i) {
        result["team_scores"][std::to_string(teams[i])] = scores[i];
        // The first team is taken whatever its score. Scores 40, 70, 70 for teams 0, 1, 2 leave
        // teams 1 and 2 here, in ascending order.
        if (best_teams.empty() || scores[i] > best) {
            best = scores[i];
            best_teams.assign(1, teams[i]);
        } else if (scores[i] == best) {
            best_teams.push_back(teams[i]);
        }
    }

    std::int64_t winner_team = -1;
    if (best_teams.size() == 1) {
        winner_team = best_teams.front();
    } else if (best_teams.size() > 1) {
        // Relies on that ascending order: an odd seed picks the highest tied team id, an even seed
        // the lowest. With three or more tied, those in between cannot win.
        winner_team = seed_parity(state.config.rng_seed) == 1 ? best_teams.back() : best_teams.front();
    }
    // The first player in list order who belongs to the winning team stands for it. Without an
    // alive team both ids stay -1, which is later applied as a draw.
    std::int64_t winner_player = -1;
    if (winner_team >= 0) {
        for (const PlayerState& player : state.players) {
            if (state.team_for_player(player.id) == winner_team) {
                winner_player = player.id;
                break;
            }
        }
    }
    result["winner_team"] = winner_team;
    result["winner_player_id"] = winner_player;
    result["decision_basis"] =
        std::string(best_teams.size() > 1 ? BASIS_RNG_SEED_PARITY_MIN_MAX : BASIS_COMPOSITE_SCORE);
    return result;
}

bool HardResolution::apply_verdict(MatchState& state, const Json& team_result) {
    if (state.over) {
        return false;
    }
    const std::int64_t team = Dict::get_int(team_result, "winner_team", -1);
    const std::int64_t player = Dict::get_int(team_result, "winner_player_id", -1);
    state.over = true;
    if (team < 0 || player < 0) {
        state.winner = -1;
        state.winner_team = -1;
    } else {
        state.winner = player;
        state.winner_team = team;
    }
    // Logged after the winner is set, so a draw reads "winner=-1". The builder is a temporary, and
    // its text has to be used within this statement.
    state.log_event(EventText("match_over").add("winner", state.winner).append(EVENT_REASON_SUFFIX).text());
    return true;
}

bool HardResolution::apply_if_due(MatchState& state) {
    // The tick may be past the limit: with a limit of 600, a state at tick 605 is still ended.
    if (state.over || state.config.max_ticks <= 0 || state.tick < state.config.max_ticks) {
        return false;
    }
    return apply_verdict(state, evaluate_teams(state));
}

}  // namespace qv
