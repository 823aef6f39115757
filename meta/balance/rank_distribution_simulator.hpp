#pragma once
// An operator's check of the ranked ladder's rating rules on a synthetic
// population: guest accounts with a hidden latent skill on a fresh in-memory
// competitive service play seeded duels decided by an Elo expectation on that
// skill, and the service's own rating does the rest. The report gives the
// spread of League Points and hidden rating, how the divisions fill, whether
// skill is rewarded and the free factions stay even, and what the service does
// with an inactive player, a fast-climbing newcomer and a season reset; it
// ends with a digest of itself. No match is played; stateless.
#include <cstdint>
#include <string_view>
#include <utility>

#include "core/json_text.hpp"

namespace qv {

class RankDistributionSimulator {
public:
    static constexpr std::int64_t DEFAULT_POPULATION = 240;
    static constexpr std::int64_t DEFAULT_MATCHES = 24000;
    static constexpr std::int64_t DEFAULT_SEED = 17713;
    static constexpr std::int64_t BASE_TIME = 1800000000;
    static constexpr std::int64_t REPORT_SCHEMA = 1;
    static constexpr std::int64_t MIN_POPULATION = 8;
    static constexpr double BASE_SKILL = 1050.0;
    static constexpr double SKILL_STEP = 15.0;
    static constexpr std::int64_t LADDER_DUEL_SPACING_SECONDS = 30;
    static constexpr std::int64_t SMURF_DUELS = 30;
    static constexpr std::string_view NEXT_SEASON_ID = "rank_sim_next_season";
    static constexpr std::string_view ROLLOVER_ACTION_ID = "rank_sim_rollover";

    // The same arguments always give the same report and digest.
    static Json simulate(std::int64_t population = DEFAULT_POPULATION, std::int64_t match_count = DEFAULT_MATCHES,
                         std::int64_t seed = DEFAULT_SEED);

    // The seeded roll: the fixed string hash of "seed:index:salt" as a
    // non-negative remainder modulo max(1, modulus).
    static std::int64_t seeded_roll(std::int64_t seed, std::int64_t index, std::int64_t salt, std::int64_t modulus);
    // The two ladder indexes of duel `index` among `population` accounts.
    static std::pair<std::int64_t, std::int64_t> pairing(std::int64_t index, std::int64_t population,
                                                         std::int64_t seed);
};

}  // namespace qv
