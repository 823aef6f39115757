#pragma once
// Balance evidence for one candidate faction against the free factions: hard
// bots play paired-seed duels on the ranked duel's rules, both map axes and
// both seats, each optionally replayed to prove determinism, and the match
// records become a candidate report whose summaries and digests a reader can
// rebuild from the records alone. Every operation is static and pure.
//
// Reports are dictionaries with sorted keys; their text form is the balance
// text below (compact, sorted keys, reals with fifteen significant digits),
// which is neither the simulation's canonical text nor a peer's signing text.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "core/json_text.hpp"

namespace qv {

class SimMatch;

class FactionBalanceEvaluator {
public:
    static constexpr std::int64_t REPORT_SCHEMA = 6;
    static constexpr std::string_view SEED_CONTRACT = "paired_ranked_axes_v2";
    static constexpr std::string_view DEFAULT_CANDIDATE_ID = "devil";
    static constexpr std::int64_t DEFAULT_MAX_TICKS = 6600;
    static constexpr std::int64_t BASE_SEED = 700001;
    static constexpr std::int64_t SEED_STRIDE_PER_OPPONENT = 10000;
    static constexpr std::int64_t SEED_STRIDE_PER_INDEX = 17;

    // One evaluation match (both seats hard bots on the ranked duel's time
    // line), summed up as a match record.
    static Json _run_one(std::string_view candidate_id, std::string_view opponent_id, std::int64_t candidate_player_id,
                         const Json& variant, std::int64_t seed, std::int64_t max_ticks);
    static std::int64_t _hard_resolution_winner(const SimMatch& sim);

    static Json run_candidate_batch(std::string_view candidate_id = DEFAULT_CANDIDATE_ID,
                                    std::int64_t seeds_per_variant = 1, std::int64_t max_ticks = DEFAULT_MAX_TICKS,
                                    bool verify_determinism = true, std::int64_t seed_offset = 0,
                                    const std::vector<std::string>& opponent_ids = {});
    // The batch's fixtures in batch order, without playing them: one record
    // input each ({"candidate_id", "opponent_id", "candidate_player_id",
    // "variant", "seed", "max_ticks"}). A fixture played by `play_fixture`
    // gives the record the batch would have appended for it.
    static std::vector<Json> batch_fixtures(std::string_view candidate_id, std::int64_t seeds_per_variant,
                                            std::int64_t max_ticks, std::int64_t seed_offset,
                                            const std::vector<std::string>& opponent_ids);
    // The record of one fixture; `determinism_failed` is set when the replay differed.
    static Json play_fixture(const Json& fixture, bool verify_determinism, bool& determinism_failed);

    static Json build_report_from_records(std::string_view candidate_id, const Json& raw_records,
                                          std::int64_t max_ticks, std::int64_t determinism_failures_hint = 0);
    static Json variant_matchups_from_records(const Json& records,
                                              std::string_view candidate_id = DEFAULT_CANDIDATE_ID);
    static std::string candidate_content_digest(std::string_view candidate_id);
    static std::string fixture_id(const Json& record);
    static std::string records_digest(const Json& records);
    static Json validate_report(const Json& report, std::string_view expected_candidate_id);

    // Whole finite reals become integers, dictionaries are rebuilt with text
    // keys in ascending order; new containers, the input unchanged.
    static Json canonical_value(const Json& value);
    // The balance text of the canonical form.
    static std::string canonical_json(const Json& value);
    // The balance text of a value as it stands (no canonical step).
    static std::string balance_text(const Json& value);
    // SHA-256 of the balance text of the canonical form of each, sorted and
    // joined by line feeds.
    static std::string sorted_texts_digest(const Json& values);

    // The free factions (catalog order) and the two duel variants as
    // {"id", "base_slots"}.
    static const std::vector<std::string>& free_factions();
    static Json duel_map_variants();
    static double snap(double value);

    // Seed-parity coverage of a batch, shared by both evaluators: games per
    // (faction slot, variant, seat) split by even and odd seed, every bucket
    // present from the start, and the variants each (opponent, seat, seed)
    // group has played.
    struct CoverageTally {
        CoverageTally(std::size_t slots, std::size_t variants);
        void count(std::size_t slot, std::size_t variant, std::int64_t seat, std::int64_t seed,
                   const std::string& opponent, const std::string& variant_id);
        // {"complete", "seed_parity_balanced", "axis_seed_pairs_complete", "minimum_bucket_games"}.
        Json summary() const;

        std::size_t variant_count;
        std::map<std::tuple<std::size_t, std::size_t, std::int64_t>, std::pair<std::int64_t, std::int64_t>> buckets;
        std::map<std::tuple<std::string, std::int64_t, std::int64_t>, std::set<std::string>> groups;
    };

    // Shared with the core evaluator and the diagnostics.
    static Json _summary_from_records(const Json& records);
    static Json _coverage_from_records(const Json& records);
    static Json _normalized_base_slots(const Json& value);
    static bool _is_nonnegative_integer_pair(const Json& value);
    static bool _is_diagnostic_dictionary_pair(const Json& value, bool nested);
    // A record's seat for the summaries: "candidate_player_id" clamped into 0..1.
    static int _seat_of(const Json& record);
    // Matchup counts over the records `keep` accepts: {"games", "candidate_wins",
    // "candidate_win_rate_pct", "candidate_player_0_win_rate_pct",
    // "candidate_player_1_win_rate_pct", "spawn_delta_pp", "hard_resolution_pct",
    // "average_duration_ticks"}, plus the unrounded seat difference.
    struct MatchupCounts {
        std::int64_t games = 0;
        std::int64_t wins = 0;
        std::int64_t seat_games[2] = {0, 0};
        std::int64_t seat_wins[2] = {0, 0};
        std::int64_t hard_resolved = 0;
        double duration_sum = 0.0;
        // candidate minus opponent, by pair field in PAIR_DELTA_FIELDS order
        double delta_sums[7] = {0, 0, 0, 0, 0, 0, 0};

        void add(const Json& record);
        double rate(std::int64_t count, std::int64_t of) const;
        double win_rate() const { return rate(wins, games); }
        double seat_rate(int seat) const { return rate(seat_wins[seat], seat_games[seat]); }
        double spawn_delta_raw() const;
        double mean(double sum) const;
    };
    static constexpr std::string_view PAIR_DELTA_FIELDS[7] = {"base_hp", "army_hp", "alive_units", "gold",
                                                             "lumber", "kills", "units_spawned"};
};

}  // namespace qv
