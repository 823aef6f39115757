// The candidate report: summaries, coverage and digests rebuilt from the
// records alone, and the validation that proves a report against them.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>

#include "core/dict.hpp"
#include "meta/balance/faction_balance_evaluator.hpp"

namespace qv {

namespace {

// Runs parallel to PAIR_DELTA_FIELDS and delta_sums: index i must mean the same quantity in all
// three, or averages land under the wrong key.
constexpr const char* DELTA_ROW_KEYS[7] = {
    "average_candidate_base_hp_delta", "average_candidate_army_hp_delta", "average_candidate_alive_unit_delta",
    "average_candidate_gold_delta",    "average_candidate_lumber_delta",  "average_candidate_kill_delta",
    "average_candidate_spawned_delta"};

// Accepts whole reals as well, since canonical_value treats 7.0 and 7 alike. Negative numbers,
// 2.5, infinities, NaN and anything that is not a number are refused.
bool is_whole_nonnegative(const Json& v) {
    if (v.is_number_integer()) return v.get<std::int64_t>() >= 0;
    if (v.is_number_unsigned()) return true;
    if (v.is_number_float()) {
        const double d = v.get<double>();
        return std::isfinite(d) && d >= 0.0 && d == std::trunc(d);
    }
    return false;
}

// An empty dictionary passes, which a seat with no living units needs.
bool dict_of_whole_nonnegative(const Json& v) {
    if (!v.is_object()) return false;
    for (const auto& item : v.items()) {
        if (!is_whole_nonnegative(item.value())) return false;
    }
    return true;
}

// An absent key and a value that does not convert both give the fallback. Validation mostly passes
// -1, which lies outside the accepted range, so a missing field fails its check.
std::int64_t int_or(const Json& dict, std::string_view key, std::int64_t fallback) {
    const Json* v = Dict::find(dict, key);
    if (v == nullptr) return fallback;
    return Dict::to_int64(*v).value_or(fallback);
}

// Writes slots_out only on a match; otherwise the caller's value stays as it was.
bool is_duel_variant(const std::string& id, const Json& variants, Json* slots_out) {
    for (const Json& v : variants) {
        if (v["id"] == id) {
            if (slots_out) *slots_out = v["base_slots"];
            return true;
        }
    }
    return false;
}

}  // namespace

// The result indexes two-element arrays, so it must be 0 or 1 whatever the record holds: 5 becomes
// 1, while -3 and a missing seat become 0. Coverage and validation read the raw seat instead and
// refuse such values.
int FactionBalanceEvaluator::_seat_of(const Json& record) {
    return static_cast<int>(std::clamp<std::int64_t>(int_or(record, "candidate_player_id", 0), 0, 1));
}

// Adds one record to the running totals; rates and means are worked out later from these sums. The
// win is taken from candidate_won, which validation checks against the winner and the seat.
void FactionBalanceEvaluator::MatchupCounts::add(const Json& record) {
    const int seat = _seat_of(record);
    const bool won = Dict::get_bool(record, "candidate_won", false);
    ++games;
    ++seat_games[seat];
    if (won) {
        ++wins;
        ++seat_wins[seat];
    }
    if (Dict::get_bool(record, "hard_resolved", false)) ++hard_resolved;
    duration_sum += Dict::get_real(record, "duration_ticks", 0.0);
    for (int i = 0; i < 7; ++i) {
        const Json* pair = Dict::find(record, PAIR_DELTA_FIELDS[i]);
        // A missing or malformed pair adds nothing to its sum, yet the game still counts, so the
        // mean is taken over all games.
        if (pair == nullptr || !pair->is_array() || pair->size() != 2) continue;
        const double mine = Dict::to_real((*pair)[static_cast<std::size_t>(seat)]).value_or(0.0);
        const double theirs = Dict::to_real((*pair)[static_cast<std::size_t>(1 - seat)]).value_or(0.0);
        // Seen from the candidate's seat: base_hp [300, 450] with the candidate in seat 1 adds 450
        // - 300 = 150.
        delta_sums[i] += mine - theirs;
    }
}

// The divisor is at least 1, so no games gives 0 instead of a division by zero; 3 wins of 4 give
// 75.
double FactionBalanceEvaluator::MatchupCounts::rate(std::int64_t count, std::int64_t of) const {
    return 100.0 * static_cast<double>(count) / static_cast<double>(std::max<std::int64_t>(1, of));
}

// Three wins of four in seat 0 and one of four in seat 1 give |75 - 25| = 50. A seat without games
// counts as rate 0, so four wins of four in the other seat alone give 100.
double FactionBalanceEvaluator::MatchupCounts::spawn_delta_raw() const {
    return std::fabs(seat_rate(0) - seat_rate(1));
}

double FactionBalanceEvaluator::MatchupCounts::mean(double sum) const {
    return sum / static_cast<double>(std::max<std::int64_t>(1, games));
}

// Each free faction gets a row in catalog order, with zeros if it was not played, so the shape of
// the summary does not depend on the records. Records against other opponents enter no row. The
// candidate id is not checked here, unlike in variant_matchups_from_records.
Json FactionBalanceEvaluator::_summary_from_records(const Json& records) {
    Json rows = Json::array();
    double max_delta = 0.0;
    for (const std::string& faction : free_factions()) {
        MatchupCounts counts;
        if (records.is_array()) {
            for (const Json& record : records) {
                if (record.is_object() && Dict::get_string(record, "opponent_id") == faction) counts.add(record);
            }
        }
        // The maximum is taken over unrounded differences and snapped once at the end.
        max_delta = std::max(max_delta, counts.spawn_delta_raw());
        Json row = {
            {"opponent_id", faction},
            {"games", counts.games},
            {"candidate_wins", counts.wins},
            {"candidate_win_rate_pct", snap(counts.win_rate())},
            {"candidate_player_0_win_rate_pct", snap(counts.seat_rate(0))},
            {"candidate_player_1_win_rate_pct", snap(counts.seat_rate(1))},
            {"spawn_delta_pp", snap(counts.spawn_delta_raw())},
            {"hard_resolution_pct", snap(counts.rate(counts.hard_resolved, counts.games))},
            {"average_duration_ticks", snap(counts.mean(counts.duration_sum))},
        };
        for (int i = 0; i < 7; ++i) row[DELTA_ROW_KEYS[i]] = snap(counts.mean(counts.delta_sums[i]));
        rows.push_back(row);
    }
    return {{"max_spawn_delta_pp", snap(max_delta)}, {"matchups", rows}};
}

// Splits the counts further by map variant, which shows an advantage on one axis that the merged
// row could hide. Only records of the given candidate count, and pairs of faction and variant
// without games keep a row of zeros.
Json FactionBalanceEvaluator::variant_matchups_from_records(const Json& records, std::string_view candidate_id) {
    Json rows = Json::array();
    const Json variants = duel_map_variants();
    for (const std::string& faction : free_factions()) {
        for (const Json& variant : variants) {
            const std::string variant_id = variant["id"].get<std::string>();
            MatchupCounts counts;
            if (records.is_array()) {
                for (const Json& record : records) {
                    if (record.is_object() && Dict::get_string(record, "candidate_id") == candidate_id &&
                        Dict::get_string(record, "opponent_id") == faction &&
                        Dict::get_string(record, "variant_id") == variant_id) {
                        counts.add(record);
                    }
                }
            }
            rows.push_back({{"candidate_id", std::string(candidate_id)},
                            {"opponent_id", faction},
                            {"variant_id", variant_id},
                            {"games", counts.games},
                            {"candidate_wins", counts.wins},
                            {"candidate_win_rate_pct", snap(counts.win_rate())},
                            {"candidate_player_0_win_rate_pct", snap(counts.seat_rate(0))},
                            {"candidate_player_1_win_rate_pct", snap(counts.seat_rate(1))},
                            {"spawn_delta_pp", snap(counts.spawn_delta_raw())}});
        }
    }
    return rows;
}

FactionBalanceEvaluator::CoverageTally::CoverageTally(std::size_t slots, std::size_t variants)
    : variant_count(variants) {
    // Filling all buckets beforehand is what lets summary() notice an unplayed one: it shows up
    // with a total of 0 instead of being absent. Four slots and two variants make 4 * 2 * 2 = 16
    // buckets.
    for (std::size_t f = 0; f < slots; ++f) {
        for (std::size_t v = 0; v < variants; ++v) {
            for (std::int64_t seat = 0; seat < 2; ++seat) buckets[{f, v, seat}] = {0, 0};
        }
    }
}

// The caller must pass slot, variant and seat within range, because an unknown key would create a
// new bucket here and distort the summary. _coverage_from_records filters its records for this
// reason.
void FactionBalanceEvaluator::CoverageTally::count(std::size_t slot, std::size_t variant, std::int64_t seat,
                                                   std::int64_t seed, const std::string& opponent,
                                                   const std::string& variant_id) {
    auto& bucket = buckets[{slot, variant, seat}];
    // The remainder of a negative odd number is -1 in C++, so 2 is added before the second
    // remainder: -3 gives -1, then 1, and counts as odd.
    if (((seed % 2) + 2) % 2 == 0) {
        ++bucket.first;
    } else {
        ++bucket.second;
    }
    // A set, so playing the same variant twice with one seed does not stand in for the other
    // variant.
    groups[{opponent, seat, seed}].insert(variant_id);
}

Json FactionBalanceEvaluator::CoverageTally::summary() const {
    bool complete = true;
    bool parity = true;
    // -1 means that no bucket has been read yet; the first total replaces it.
    std::int64_t minimum = -1;
    for (const auto& [key, counts] : buckets) {
        const std::int64_t total = counts.first + counts.second;
        if (total == 0) complete = false;
        // Parity needs at least one even and one odd seed, in equal numbers, in each bucket. One
        // seed per variant leaves every bucket of a full batch at {0, 1}: coverage is complete and
        // the minimum is 1, but parity is not balanced.
        if (counts.first < 1 || counts.first != counts.second) parity = false;
        minimum = minimum < 0 ? total : std::min(minimum, total);
    }
    // Without the check for groups, a tally that counted nothing could pass, since the loop below
    // would find no group to refuse.
    bool axis = complete && !groups.empty();
    for (const auto& [key, seen] : groups) {
        // Each opponent, seat and seed must have been played on all variants, so that a map axis
        // is compared on equal seeds.
        if (seen.size() != variant_count) axis = false;
    }
    return {{"complete", complete},
            {"seed_parity_balanced", complete && parity},
            {"axis_seed_pairs_complete", axis},
            {"minimum_bucket_games", std::max<std::int64_t>(0, minimum)}};
}

Json FactionBalanceEvaluator::_coverage_from_records(const Json& records) {
    const Json variants = duel_map_variants();
    const std::vector<std::string>& free = free_factions();
    // Slots are the free opponents in catalog order.
    CoverageTally tally(free.size(), variants.size());
    if (records.is_array()) {
        for (const Json& record : records) {
            if (!record.is_object()) continue;
            const std::string opponent = Dict::get_string(record, "opponent_id");
            const std::string variant_id = Dict::get_string(record, "variant_id");
            // Falls back to -1, not 0, so a record without a seat is left out instead of being
            // credited to seat 0.
            const std::int64_t seat = int_or(record, "candidate_player_id", -1);
            const auto f = std::find(free.begin(), free.end(), opponent);
            // The number of variants serves as the mark for "not found", which the check below
            // tests.
            std::size_t v = variants.size();
            for (std::size_t i = 0; i < variants.size(); ++i) {
                if (variants[i]["id"] == variant_id) v = i;
            }
            if (f == free.end() || v == variants.size() || (seat != 0 && seat != 1)) continue;
            // A record without a seed is still counted, as seed -1, and so falls on the odd side.
            tally.count(static_cast<std::size_t>(f - free.begin()), v, seat, int_or(record, "seed", -1), opponent,
                        variant_id);
        }
    }
    return tally.summary();
}

// Brings the records into canonical form first, then derives everything else from that form.
// validate_report calls this again on the stored records and compares, so a derived field must not
// depend on anything but the arguments and the built-in content.
Json FactionBalanceEvaluator::build_report_from_records(std::string_view candidate_id, const Json& raw_records,
                                                        std::int64_t max_ticks,
                                                        std::int64_t determinism_failures_hint) {
    max_ticks = std::max<std::int64_t>(1, max_ticks);
    Json records = Json::array();
    if (raw_records.is_array()) {
        for (const Json& raw : raw_records) {
            Json record = canonical_value(raw);
            // An id that is already present is kept as it is, even if it is wrong; checking it is
            // left to validate_report.
            if (record.is_object() && Dict::get_string(record, "fixture_id").empty()) {
                record["fixture_id"] = fixture_id(record);
            }
            records.push_back(std::move(record));
        }
    }
    const Json summary = _summary_from_records(records);
    std::int64_t replays = 0;
    std::int64_t differing = 0;
    bool every_replayed = true;
    for (const Json& record : records) {
        // Both replay fields must be present for a replay to count. One record without them is
        // enough to make determinism_complete false.
        if (record.is_object() && record.contains("replay_final_hash") && record.contains("replay_winner_player_id")) {
            ++replays;
            // A missing original value is compared as null, so a replay with a real hash but no
            // final_hash beside it counts as differing.
            if (record["replay_final_hash"] != record.value("final_hash", Json()) ||
                record["replay_winner_player_id"] != record.value("winner_player_id", Json())) {
                ++differing;
            }
        } else {
            every_replayed = false;
        }
    }
    const Json coverage = _coverage_from_records(records);
    Json report = Json::object();
    report["schema"] = REPORT_SCHEMA;
    report["seed_contract"] = std::string(SEED_CONTRACT);
    report["candidate_id"] = std::string(candidate_id);
    report["candidate_content_digest"] = candidate_content_digest(candidate_id);
    report["total_matches"] = static_cast<std::int64_t>(records.size());
    report["determinism_replays"] = replays;
    // The hint and the count describe the same replays, so the larger is taken, not the sum: a
    // hint of 2 and 2 differing records give 2.
    report["determinism_failures"] = std::max(determinism_failures_hint, differing);
    report["determinism_complete"] = every_replayed && differing == 0;
    report["max_spawn_delta_pp"] = summary["max_spawn_delta_pp"];
    report["max_ticks"] = max_ticks;
    report["map_variants"] = duel_map_variants();
    report["coverage_complete"] = coverage["complete"];
    report["seed_parity_balanced"] = coverage["seed_parity_balanced"];
    report["axis_seed_pairs_complete"] = coverage["axis_seed_pairs_complete"];
    report["minimum_bucket_games"] = coverage["minimum_bucket_games"];
    // Computed after the ids were filled in, so the digest covers them too.
    report["records_digest"] = records_digest(records);
    report["matchups"] = summary["matchups"];
    report["records"] = records;
    return report;
}

bool FactionBalanceEvaluator::_is_nonnegative_integer_pair(const Json& value) {
    return value.is_array() && value.size() == 2 && is_whole_nonnegative(value[0]) && is_whole_nonnegative(value[1]);
}

// With nested set, each entry must itself be a dictionary of counts, as in living_composition,
// where a unit key leads to count and hp. Without it the entries are plain numbers, as in
// upgrade_tiers and defensive_structures.
bool FactionBalanceEvaluator::_is_diagnostic_dictionary_pair(const Json& value, bool nested) {
    if (!value.is_array() || value.size() != 2) return false;
    for (const Json& side : value) {
        if (!side.is_object()) return false;
        for (const auto& item : side.items()) {
            if (nested ? !dict_of_whole_nonnegative(item.value()) : !is_whole_nonnegative(item.value())) return false;
        }
    }
    return true;
}

// Checks the header, then each record by itself, then the derived fields against a report rebuilt
// from the records. Errors are collected rather than stopping at the first, and an id is repeated
// for each record that breaks the rule.
Json FactionBalanceEvaluator::validate_report(const Json& report, std::string_view expected_candidate_id) {
    Json errors = Json::array();
    const auto error = [&](const char* id) { errors.push_back(id); };
    if (int_or(report, "schema", -1) != REPORT_SCHEMA || !Dict::has(report, "schema")) error("report_schema_invalid");
    if (Dict::get_string(report, "seed_contract") != SEED_CONTRACT) error("seed_contract_invalid");
    if (Dict::get_string(report, "candidate_id") != expected_candidate_id) error("report_candidate_mismatch");
    if (Dict::get_string(report, "candidate_content_digest") != candidate_content_digest(expected_candidate_id)) {
        error("candidate_content_digest_mismatch");
    }
    const Json* raw_records = Dict::find(report, "records");
    // Nothing further can be checked without records, so this result holds only valid and errors;
    // callers must not expect the other keys.
    if (raw_records == nullptr || !raw_records->is_array()) {
        error("records_missing");
        return {{"valid", false}, {"errors", errors}};
    }
    // A missing report limit reads as 0 and a missing record limit as -1, so two absent values do
    // not pass as equal.
    const std::int64_t report_max_ticks = int_or(report, "max_ticks", 0);
    const Json variants = duel_map_variants();
    const std::vector<std::string>& free = free_factions();
    Json records = Json::array();
    std::set<std::string> fixtures_seen;
    for (const Json& raw : *raw_records) {
        if (!raw.is_object()) {
            error("record_not_dictionary");
            // A skipped entry is not in the rebuilt list, so a total_matches that counted it fails
            // as well.
            continue;
        }
        records.push_back(raw);
        const std::string fixture = Dict::get_string(raw, "fixture_id");
        if (fixture.empty() || fixture != fixture_id(raw)) {
            error("fixture_id_invalid");
        } else if (!fixtures_seen.insert(fixture).second) {
            error("fixture_duplicate");
        }
        if (Dict::get_string(raw, "candidate_id") != expected_candidate_id) error("record_candidate_mismatch");
        const std::string opponent = Dict::get_string(raw, "opponent_id");
        if (std::find(free.begin(), free.end(), opponent) == free.end()) error("record_opponent_invalid");
        const std::int64_t seat = int_or(raw, "candidate_player_id", -1);
        if (seat != 0 && seat != 1) error("record_side_invalid");
        Json variant_slots;
        // The slots must belong to the named variant in the same order; a known id with its slots
        // swapped is refused.
        if (!is_duel_variant(Dict::get_string(raw, "variant_id"), variants, &variant_slots) ||
            _normalized_base_slots(Dict::get_array(raw, "base_slots")) != variant_slots) {
            error("record_variant_invalid");
        }
        const std::int64_t record_max_ticks = int_or(raw, "max_ticks", -1);
        if (record_max_ticks != report_max_ticks) error("record_duration_contract_mismatch");
        const std::int64_t duration = int_or(raw, "duration_ticks", -1);
        if (duration < 0 || duration > record_max_ticks) error("record_duration_invalid");
        const Json* hard = Dict::find(raw, "hard_resolved");
        if (hard == nullptr || !hard->is_boolean()) {
            error("record_resolution_flag_invalid");
        } else if (hard->get<bool>() && duration != record_max_ticks) {
            error("record_resolution_flag_mismatch");
        }
        static constexpr const char* PAIR_ERRORS[7] = {
            "record_base_hp_invalid", "record_army_hp_invalid", "record_alive_units_invalid", "record_gold_invalid",
            "record_lumber_invalid",  "record_kills_invalid",   "record_units_spawned_invalid"};
        for (int i = 0; i < 7; ++i) {
            const Json* pair = Dict::find(raw, PAIR_DELTA_FIELDS[i]);
            if (pair == nullptr || !_is_nonnegative_integer_pair(*pair)) error(PAIR_ERRORS[i]);
        }
        // Returns a reference, so an absent key needs a null that outlives the call; the pair
        // check then refuses that null.
        const auto pair_of = [&](const char* key) -> const Json& {
            static const Json none;
            const Json* v = Dict::find(raw, key);
            return v ? *v : none;
        };
        if (!_is_diagnostic_dictionary_pair(pair_of("upgrade_tiers"), false)) error("record_upgrade_tiers_invalid");
        if (!_is_diagnostic_dictionary_pair(pair_of("living_composition"), true)) {
            error("record_living_composition_invalid");
        }
        if (!_is_diagnostic_dictionary_pair(pair_of("defensive_structures"), false)) {
            error("record_defensive_structures_invalid");
        }
        const std::int64_t winner = int_or(raw, "winner_player_id", -1);
        // The winner must be a real seat and candidate_won must agree with it: with the candidate
        // in seat 1, winner 1 requires true and winner 0 requires false.
        if ((winner != 0 && winner != 1) || Dict::get_bool(raw, "candidate_won", false) != (winner == seat)) {
            error("record_winner_invalid");
        }
        if (Dict::get_string(raw, "final_hash").size() != 64) error("record_final_hash_invalid");
    }
    if (int_or(report, "total_matches", -1) != static_cast<std::int64_t>(records.size())) {
        error("total_matches_not_record_backed");
    }
    // The digest canonicalizes each record, so reordered records, or 600.0 in place of 600, still
    // match.
    if (Dict::get_string(report, "records_digest") != records_digest(records)) error("records_digest_mismatch");
    // No failure hint is passed, so the rebuilt failure count rests on the replay fields in the
    // records alone.
    const Json rebuilt = build_report_from_records(expected_candidate_id, records, report_max_ticks);
    const Json* matchups = Dict::find(report, "matchups");
    // Compared as canonical text, so a rate stored as 50 equals a rebuilt 50.0.
    if (canonical_json(matchups ? *matchups : Json::array()) != canonical_json(rebuilt["matchups"])) {
        error("matchup_summary_mismatch");
    }
    const Json* spawn = Dict::find(report, "max_spawn_delta_pp");
    // A missing or non-numeric value becomes -1, which no rebuilt difference can equal because
    // those are absolute values. Exact comparison works because the rebuilt value is snapped in
    // the same way as the reported one.
    const double spawn_value = spawn && spawn->is_number() ? spawn->get<double>() : -1.0;
    if (spawn_value != rebuilt["max_spawn_delta_pp"].get<double>()) error("spawn_summary_mismatch");
    // A missing flag reads as false, so it is an error only where the records give true.
    const auto flag = [&](const char* key) { return Dict::get_bool(report, key, false); };
    if (flag("coverage_complete") != rebuilt["coverage_complete"].get<bool>()) error("coverage_summary_mismatch");
    if (flag("seed_parity_balanced") != rebuilt["seed_parity_balanced"].get<bool>()) {
        error("seed_parity_summary_mismatch");
    }
    if (flag("axis_seed_pairs_complete") != rebuilt["axis_seed_pairs_complete"].get<bool>()) {
        error("axis_seed_pair_summary_mismatch");
    }
    if (int_or(report, "determinism_replays", -1) != rebuilt["determinism_replays"].get<std::int64_t>() ||
        int_or(report, "determinism_failures", -1) != rebuilt["determinism_failures"].get<std::int64_t>()) {
        error("determinism_summary_mismatch");
    }
    // The flags returned here come from the rebuilt report, not from what the report claims.
    // Incomplete coverage or missing replays do not make a report invalid when it states them
    // truthfully, so a caller that needs them must read these flags besides valid.
    return {{"valid", errors.empty()},
            {"errors", errors},
            {"record_count", static_cast<std::int64_t>(records.size())},
            {"determinism_complete", rebuilt["determinism_complete"]},
            {"coverage_complete", rebuilt["coverage_complete"]},
            {"seed_parity_balanced", rebuilt["seed_parity_balanced"]},
            {"axis_seed_pairs_complete", rebuilt["axis_seed_pairs_complete"]}};
}

}  // namespace qv
