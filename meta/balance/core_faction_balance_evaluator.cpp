/*
 * Turns one batch of matches per faction pair into a single core balance report, checks such a
 * report, and decides whether it meets a policy. run_batch gets a pair report for each entry of
 * MATCHUP_PAIRS from FactionBalanceEvaluator and hands them to build_report, which derives the
 * rows, totals, coverage and digests. validate_report runs build_report again on the pair reports
 * stored inside a report and compares the results, so a change to what build_report derives makes
 * earlier reports fail validation. meets_policy calls validate_report first and looks at the
 * policy limits only once the integrity and completeness flags all hold.
 */
#include "meta/balance/core_faction_balance_evaluator.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>
#include <vector>

#include "core/dict.hpp"
#include "core/digest.hpp"
#include "meta/balance/balance_confidence.hpp"
#include "meta/balance/faction_balance_evaluator.hpp"
#include "sim/content/content_catalog.hpp"
#include "sim/hard_resolution.hpp"
#include "sim/match.hpp"

namespace qv {

namespace {

using Eval = FactionBalanceEvaluator;

// Returns a reference to a shared empty array when the records are absent or not an array, so
// callers can loop without a check. Otherwise the reference points into pair_report and must not
// outlive it.
const Json& records_of(const Json& pair_report) {
    static const Json none = Json::array();
    const Json* records = Dict::find(pair_report, "records");
    return records && records->is_array() ? *records : none;
}

// The fallback covers both an absent key and a value that does not convert, so callers cannot tell
// the two apart. They pick fallbacks that fail the check that follows, such as -1 for a seat.
std::int64_t int_or(const Json& dict, std::string_view key, std::int64_t fallback) {
    const Json* v = Dict::find(dict, key);
    return v ? Dict::to_int64(*v).value_or(fallback) : fallback;
}

double real_or(const Json& dict, std::string_view key, double fallback) {
    const Json* v = Dict::find(dict, key);
    return v ? Dict::to_real(*v).value_or(fallback) : fallback;
}

// Order matters: a must be the candidate and b the opponent. Only the first record is asked for
// the opponent, so a report with no records is never found and its pair is treated as having no
// report. The pointer refers into reports, which must stay alive and unmodified while it is used.
const Json* find_pair_report(const Json& reports, std::string_view a, std::string_view b) {
    for (const Json& report : reports) {
        if (Dict::get_string(report, "candidate_id") != a) continue;
        const Json& records = records_of(report);
        if (!records.empty() && records[0].is_object() && Dict::get_string(records[0], "opponent_id") == b) {
            return &report;
        }
    }
    return nullptr;
}

// Restates the candidate's matchup row from faction A's point of view. The figures are copied from
// the pair report's own summary, not recounted from its records as map_row does. With no report or
// no row for b, source stays empty and each figure becomes 0, so the pair still gets a row.
Json core_row(std::string_view a, std::string_view b, const Json* pair_report) {
    Json source = Json::object();
    if (pair_report != nullptr) {
        for (const Json& row : Dict::get_array(*pair_report, "matchups")) {
            if (row.is_object() && Dict::get_string(row, "opponent_id") == b) {
                source = row;
                break;
            }
        }
    }
    const auto real = [&](const char* key) { return real_or(source, key, 0.0); };
    return {{"pair_id", CoreFactionBalanceEvaluator::_pair_id(a, b)},
            {"faction_a_id", std::string(a)},
            {"faction_b_id", std::string(b)},
            {"games", int_or(source, "games", 0)},
            {"faction_a_wins", int_or(source, "candidate_wins", 0)},
            {"faction_a_win_rate_pct", real("candidate_win_rate_pct")},
            {"faction_a_player_0_win_rate_pct", real("candidate_player_0_win_rate_pct")},
            {"faction_a_player_1_win_rate_pct", real("candidate_player_1_win_rate_pct")},
            {"spawn_delta_pp", real("spawn_delta_pp")},
            {"hard_resolution_pct", real("hard_resolution_pct")},
            {"average_duration_ticks", real("average_duration_ticks")},
            {"average_faction_a_base_hp_delta", real("average_candidate_base_hp_delta")},
            {"average_faction_a_army_hp_delta", real("average_candidate_army_hp_delta")},
            {"average_faction_a_kill_delta", real("average_candidate_kill_delta")},
            {"average_faction_a_spawned_delta", real("average_candidate_spawned_delta")}};
}

// Recounts one pair on one map variant straight from the match records. The filter looks at the
// variant alone and not at the opponent, so it relies on a pair report holding a single opponent,
// which validate_report enforces through core_pair_mixed_opponents.
Json map_row(std::string_view a, std::string_view b, const std::string& variant_id, const Json* pair_report) {
    Eval::MatchupCounts counts;
    if (pair_report != nullptr) {
        for (const Json& record : records_of(*pair_report)) {
            if (record.is_object() && Dict::get_string(record, "variant_id") == variant_id) counts.add(record);
        }
    }
    return {{"pair_id", CoreFactionBalanceEvaluator::_pair_id(a, b)},
            {"variant_id", variant_id},
            {"faction_a_id", std::string(a)},
            {"faction_b_id", std::string(b)},
            {"games", counts.games},
            {"faction_a_wins", counts.wins},
            {"faction_a_win_rate_pct", Eval::snap(counts.win_rate())},
            {"faction_a_player_0_win_rate_pct", Eval::snap(counts.seat_rate(0))},
            {"faction_a_player_1_win_rate_pct", Eval::snap(counts.seat_rate(1))},
            {"spawn_delta_pp", Eval::snap(counts.spawn_delta_raw())},
            {"hard_resolution_pct", Eval::snap(counts.rate(counts.hard_resolved, counts.games))},
            {"average_duration_ticks", Eval::snap(counts.mean(counts.duration_sum))}};
}

// Sorts the records of all pair reports into slots of pair, variant and seat, and lets the tally
// judge completeness and seed balance. A record that fits no slot is skipped rather than counted,
// so it cannot help to fill the coverage.
Json core_coverage(const Json& reports) {
    const Json variants = Eval::duel_map_variants();
    // Slots are the matchup pairs.
    Eval::CoverageTally tally(CoreFactionBalanceEvaluator::MATCHUP_PAIRS.size(), variants.size());
    for (const Json& report : reports) {
        const std::string a = Dict::get_string(report, "candidate_id");
        for (const Json& record : records_of(report)) {
            if (!record.is_object()) continue;
            const std::string pair = CoreFactionBalanceEvaluator::_pair_id(a, Dict::get_string(record, "opponent_id"));
            // The array size serves as "not found" here and for v below, since valid indexes end
            // one before it. The check further down must drop those values before they reach the
            // tally as indexes.
            std::size_t p = CoreFactionBalanceEvaluator::MATCHUP_PAIRS.size();
            for (std::size_t i = 0; i < CoreFactionBalanceEvaluator::MATCHUP_PAIRS.size(); ++i) {
                const auto& [fa, fb] = CoreFactionBalanceEvaluator::MATCHUP_PAIRS[i];
                if (CoreFactionBalanceEvaluator::_pair_id(fa, fb) == pair) p = i;
            }
            const std::string variant_id = Dict::get_string(record, "variant_id");
            std::size_t v = variants.size();
            for (std::size_t i = 0; i < variants.size(); ++i) {
                if (variants[i]["id"] == variant_id) v = i;
            }
            // A missing or unreadable seat becomes -1, which the check below rejects along with
            // any other value than 0 or 1.
            const std::int64_t seat = int_or(record, "candidate_player_id", -1);
            if (p == CoreFactionBalanceEvaluator::MATCHUP_PAIRS.size() || v == variants.size() ||
                (seat != 0 && seat != 1)) {
                continue;
            }
            tally.count(p, v, seat, int_or(record, "seed", -1), pair, variant_id);
        }
    }
    return tally.summary();
}

}  // namespace

// The id depends on order: factions x and y give "x_vs_y", while the swapped pair gives "y_vs_x"
// and counts as a different pair. Rows, coverage and error texts all use this form, so changing it
// alters the rows of stored reports and makes them fail validation.
std::string CoreFactionBalanceEvaluator::_pair_id(std::string_view a, std::string_view b) {
    return std::string(a) + "_vs_" + std::string(b);
}

// A pair listed as (x, y) is not accepted as (y, x), because the rows are stated from the first
// faction's side.
bool CoreFactionBalanceEvaluator::_is_expected_ordered_pair(std::string_view a, std::string_view b) {
    for (const auto& [fa, fb] : MATCHUP_PAIRS) {
        if (fa == a && fb == b) return true;
    }
    return false;
}

// Takes the opponent from the first record that is an object, and returns an empty name if there
// is none. It does not check that the other records agree; validate_report does that itself.
std::string CoreFactionBalanceEvaluator::_faction_b_of(const Json& pair_report) {
    for (const Json& record : records_of(pair_report)) {
        if (record.is_object()) return Dict::get_string(record, "opponent_id");
    }
    return "";
}

// Hashes what the results depend on: the faction definitions, pairs, map variants, ruleset, hard
// resolution policy, simulation contracts and schema numbers. validate_report computes it afresh,
// so a report produced before a change to any of these fails with core_content_digest_mismatch.
// Anything new that can alter match results belongs in this contract, or old reports would still
// pass as current.
std::string CoreFactionBalanceEvaluator::core_content_digest() {
    Json factions = Json::array();
    for (const std::string& id : Eval::free_factions()) {
        if (const RaceConfig* race = ContentCatalog::get_race(id)) factions.push_back(race->to_dict());
    }
    Json pairs = Json::array();
    for (const auto& [a, b] : MATCHUP_PAIRS) pairs.push_back({std::string(a), std::string(b)});
    const Json contract = {
        {"schema", REPORT_SCHEMA},
        {"seed_contract", std::string(Eval::SEED_CONTRACT)},
        {"factions", factions},
        {"pairs", pairs},
        {"faction_evaluator_schema", Eval::REPORT_SCHEMA},
        {"ruleset_id", std::string(ContentCatalog::RULESET_FAST_MOBILE)},
        {"hard_resolution_policy", HardResolution::current_policy_contract()},
        {"map_variants", Eval::duel_map_variants()},
        {"combat_initiative_contract", std::string(SimMatch::FAIR_INITIATIVE_CONTRACT)},
        {"spawn_placement_contract", std::string(SimMatch::FAIR_SPAWN_PLACEMENT_CONTRACT)},
        {"navigation_variation_contract", std::string(SimMatch::FAIR_NAVIGATION_VARIATION_CONTRACT)},
    };
    return Digest::sha256_hex(Eval::balance_text(contract));
}

Json CoreFactionBalanceEvaluator::run_batch(std::int64_t seeds_per_variant, std::int64_t max_ticks,
                                            bool verify_determinism, std::int64_t seed_offset) {
    // Out-of-range arguments are raised to the lowest usable value instead of being refused: 0 or
    // -5 seeds become 1, and a negative seed offset becomes 0.
    seeds_per_variant = std::max<std::int64_t>(1, seeds_per_variant);
    max_ticks = std::max<std::int64_t>(1, max_ticks);
    seed_offset = std::max<std::int64_t>(0, seed_offset);
    Json reports = Json::array();
    for (const auto& [a, b] : MATCHUP_PAIRS) {
        reports.push_back(Eval::run_candidate_batch(a, seeds_per_variant, max_ticks, verify_determinism, seed_offset,
                                                    {std::string(b)}));
    }
    return build_report(reports, max_ticks);
}

// Builds the whole summary from the pair reports alone, which is what lets validate_report repeat
// it and compare. Input that is not an array, and entries that are not objects, are dropped, so
// empty input still yields a report with one zero-filled row per pair.
Json CoreFactionBalanceEvaluator::build_report(const Json& raw_pair_reports, std::int64_t max_ticks) {
    max_ticks = std::max<std::int64_t>(1, max_ticks);
    Json reports = Json::array();
    if (raw_pair_reports.is_array()) {
        for (const Json& raw : raw_pair_reports) {
            // Canonical form comes first so that the rows, the digest and the stored copy are all
            // taken from the same values.
            if (raw.is_object()) reports.push_back(Eval::canonical_value(raw));
        }
    }
    Json matchups = Json::array();
    Json map_matchups = Json::array();
    std::int64_t total = 0, replays = 0, failures = 0;
    double max_spawn = 0.0, max_hard = 0.0;
    const Json variants = Eval::duel_map_variants();
    for (const auto& [a, b] : MATCHUP_PAIRS) {
        const Json* report = find_pair_report(reports, a, b);
        Json row = core_row(a, b, report);
        // The maxima run over the pair rows and the per-variant rows, because a pair's average can
        // hide a bad map. With equal games, hard resolution of 10% on one variant and 30% on the
        // other averages 20% for the pair, yet the maximum becomes 30.
        max_spawn = std::max(max_spawn, row["spawn_delta_pp"].get<double>());
        max_hard = std::max(max_hard, row["hard_resolution_pct"].get<double>());
        matchups.push_back(std::move(row));
        for (const Json& variant : variants) {
            Json mrow = map_row(a, b, variant["id"].get<std::string>(), report);
            max_spawn = std::max(max_spawn, mrow["spawn_delta_pp"].get<double>());
            max_hard = std::max(max_hard, mrow["hard_resolution_pct"].get<double>());
            map_matchups.push_back(std::move(mrow));
        }
        // Totals add up only the report found for each expected pair; a missing pair adds nothing.
        if (report != nullptr) {
            total += int_or(*report, "total_matches", 0);
            replays += int_or(*report, "determinism_replays", 0);
            failures += int_or(*report, "determinism_failures", 0);
        }
    }
    const Json coverage = core_coverage(reports);
    Json out = Json::object();
    out["schema"] = REPORT_SCHEMA;
    out["seed_contract"] = std::string(Eval::SEED_CONTRACT);
    out["core_content_digest"] = core_content_digest();
    out["total_matches"] = total;
    out["determinism_replays"] = replays;
    out["determinism_failures"] = failures;
    // Every match needs a replay and none may differ: 120 matches with 119 replays is incomplete
    // even without a failure. With no matches at all this is true, so it says nothing about
    // coverage, which has its own flag.
    out["determinism_complete"] = replays == total && failures == 0;
    out["max_ticks"] = max_ticks;
    out["max_spawn_delta_pp"] = Eval::snap(max_spawn);
    out["max_hard_resolution_pct"] = Eval::snap(max_hard);
    out["coverage_complete"] = coverage["complete"];
    out["seed_parity_balanced"] = coverage["seed_parity_balanced"];
    out["axis_seed_pairs_complete"] = coverage["axis_seed_pairs_complete"];
    out["minimum_bucket_games"] = coverage["minimum_bucket_games"];
    out["matchups"] = matchups;
    out["map_matchups"] = map_matchups;
    out["pair_reports_digest"] = Eval::sorted_texts_digest(reports);
    // Holds all object reports passed in, including any that match no expected pair and so add to
    // no row or total.
    out["pair_reports"] = reports;
    return out;
}

// Collects errors instead of stopping at the first, so one call shows everything that is wrong.
// The summary figures in the report are not taken on trust: they are derived again from the
// embedded pair reports and compared.
Json CoreFactionBalanceEvaluator::validate_report(const Json& report) {
    Json errors = Json::array();
    if (int_or(report, "schema", -1) != REPORT_SCHEMA) errors.push_back("core_report_schema_invalid");
    if (Dict::get_string(report, "seed_contract") != Eval::SEED_CONTRACT) {
        errors.push_back("core_seed_contract_invalid");
    }
    if (Dict::get_string(report, "core_content_digest") != core_content_digest()) {
        errors.push_back("core_content_digest_mismatch");
    }
    const Json* raw = Dict::find(report, "pair_reports");
    if (raw == nullptr || !raw->is_array()) {
        errors.push_back("core_pair_reports_missing");
        // Nothing can be rebuilt without pair reports, so this result lacks the completeness
        // flags. meets_policy reads absent flags as false.
        return {{"valid", false}, {"errors", errors}};
    }
    Json reports = Json::array();
    std::set<std::string> seen_pairs;
    std::set<std::string> expected_seen;
    for (const Json& pair_report : *raw) {
        if (!pair_report.is_object()) {
            errors.push_back("core_pair_report_not_dictionary");
            continue;
        }
        reports.push_back(pair_report);
        const std::string a = Dict::get_string(pair_report, "candidate_id");
        const std::string b = _faction_b_of(pair_report);
        for (const Json& record : records_of(pair_report)) {
            if (record.is_object() && Dict::get_string(record, "opponent_id") != b) {
                // Added once per differing record, so the same error can appear many times.
                errors.push_back("core_pair_mixed_opponents");
            }
        }
        const std::string pair = _pair_id(a, b);
        // Unexpected pairs are counted here too, so the size check below compares numbers only. If
        // an unexpected pair stands in for a missing one the sizes still agree, and
        // core_pair_unexpected is then the error that shows it.
        seen_pairs.insert(pair);
        if (!_is_expected_ordered_pair(a, b)) {
            errors.push_back("core_pair_unexpected:" + pair);
        } else if (!expected_seen.insert(pair).second) {
            errors.push_back("core_pair_duplicate:" + pair);
        }
        if (!Eval::validate_report(pair_report, a)["valid"].get<bool>()) {
            errors.push_back("core_pair_integrity_invalid:" + pair);
        }
    }
    if (seen_pairs.size() != MATCHUP_PAIRS.size()) errors.push_back("core_pair_coverage_incomplete");
    const Json rebuilt = build_report(reports, int_or(report, "max_ticks", 0));
    // A summary field is checked only if it is listed here, so a new field in build_report must be
    // added as well. An absent field is compared as null and so mismatches any rebuilt number,
    // flag or text.
    for (const char* field :
         {"total_matches", "determinism_replays", "determinism_failures", "determinism_complete", "max_spawn_delta_pp",
          "max_hard_resolution_pct", "coverage_complete", "seed_parity_balanced", "axis_seed_pairs_complete",
          "minimum_bucket_games", "pair_reports_digest"}) {
        const Json* given = Dict::find(report, field);
        if (Eval::canonical_json(given ? *given : Json()) != Eval::canonical_json(rebuilt[field])) {
            errors.push_back(std::string("core_summary_mismatch:") + field);
        }
    }
    // An absent row list counts as an empty array, which differs from the rebuilt one because
    // build_report writes a row for each pair.
    const auto rows_differ = [&](const char* field) {
        const Json* given = Dict::find(report, field);
        return Eval::canonical_json(given ? *given : Json::array()) != Eval::canonical_json(rebuilt[field]);
    };
    if (rows_differ("matchups")) errors.push_back("core_matchups_mismatch");
    if (rows_differ("map_matchups")) errors.push_back("core_map_matchups_mismatch");
    // The flags and record count come from the rebuilt report, not from what the given report
    // claims.
    return {{"valid", errors.empty()},
            {"errors", errors},
            {"coverage_complete", rebuilt["coverage_complete"]},
            {"seed_parity_balanced", rebuilt["seed_parity_balanced"]},
            {"axis_seed_pairs_complete", rebuilt["axis_seed_pairs_complete"]},
            {"determinism_complete", rebuilt["determinism_complete"]},
            {"record_count", rebuilt["total_matches"]}};
}

// Translates a core policy into the keys that BalanceConfidence reads. minimum_key selects which
// game minimum applies, since pair rows and map rows have separate ones. A key missing from the
// policy gets a permissive default, such as win rates from 0 to 100, and so sets no real limit.
Json CoreFactionBalanceEvaluator::_confidence_policy(const Json& policy, std::string_view minimum_key) {
    Json out = {{"min_games", int_or(policy, minimum_key, 1)},
                {"min_win_rate_pct", real_or(policy, "min_win_rate_pct", 0.0)},
                {"max_win_rate_pct", real_or(policy, "max_win_rate_pct", 100.0)},
                {"confidence_z", real_or(policy, "confidence_z", BalanceConfidence::Z_95)},
                {"max_confidence_half_width_pp", real_or(policy, "max_confidence_half_width_pp", 100.0)},
                {"require_fair_center_in_interval", Dict::get_bool(policy, "require_fair_center_in_interval", false)},
                {"fair_center_pct", real_or(policy, "fair_center_pct", 50.0)},
                {"require_interval_inside_bounds", Dict::get_bool(policy, "require_interval_inside_bounds", false)}};
    return out;
}

// Fails closed: an invalid or incomplete report, or a policy without its required limits, gives
// false before any bucket is examined.
bool CoreFactionBalanceEvaluator::meets_policy(const Json& report, const Json& policy) {
    const Json validation = validate_report(report);
    for (const char* key : {"valid", "coverage_complete", "seed_parity_balanced", "axis_seed_pairs_complete",
                            "determinism_complete"}) {
        if (!Dict::get_bool(validation, key, false)) return false;
    }
    if (!Dict::has(policy, "matches") || !Dict::has(policy, "min_max_ticks") ||
        !Dict::has(policy, "max_spawn_delta_pp")) {
        return false;
    }
    // The fallbacks are chosen to fail. A limit that is present but unreadable becomes 2147483647
    // here, and -1 for the spawn limit below, where even a delta of 0 is above it. Values missing
    // from the report fall back to 0 or 999 for the same reason.
    if (int_or(report, "total_matches", 0) < int_or(policy, "matches", 2147483647)) return false;
    if (int_or(report, "max_ticks", 0) < int_or(policy, "min_max_ticks", 2147483647)) return false;
    if (real_or(report, "max_spawn_delta_pp", 999.0) > real_or(policy, "max_spawn_delta_pp", -1.0)) return false;
    // This bound is optional, unlike the three required above. When the key is present but
    // unreadable the limit is -1, so even 0% hard resolution exceeds it and the report fails.
    const bool hard_bound = Dict::has(policy, "max_hard_resolution_pct");
    const double max_hard = real_or(policy, "max_hard_resolution_pct", -1.0);
    if (hard_bound && real_or(report, "max_hard_resolution_pct", 101.0) > max_hard) return false;
    // Each row must pass by itself, so a strong pair cannot make up for a weak one. A row without
    // a win count passes -1 on to the bucket check instead of looking like zero wins.
    const auto rows_pass = [&](const char* field, std::size_t count, const char* minimum_key) {
        const Json& rows = Dict::get_array(report, field);
        if (!rows.is_array() || rows.size() != count) return false;
        const Json bucket_policy = _confidence_policy(policy, minimum_key);
        for (const Json& row : rows) {
            if (!BalanceConfidence::bucket_meets_policy(int_or(row, "faction_a_wins", -1), int_or(row, "games", 0),
                                                        bucket_policy)) {
                return false;
            }
            if (hard_bound && real_or(row, "hard_resolution_pct", 101.0) > max_hard) return false;
        }
        return true;
    };
    // The counts are one row per pair and one per pair and variant: 6 pairs times 2 variants give
    // 12. They are written as literals, so adding a pair or a variant without changing them makes
    // every report fail here.
    return rows_pass("matchups", 6, "min_matchup_games") && rows_pass("map_matchups", 12, "min_map_matchup_games");
}

}  // namespace qv
