/*
 * Breaks a core balance report down into buckets that show where and why it misses a policy.
 * summarize_report validates the report and groups its records into one bucket per pair report and
 * one per map variant of it; make_bucket counts wins, sums a Profile for each faction, asks for a
 * Wilson interval and has bucket_failures name the missed thresholds. Where a pair has two variant
 * buckets, comparison_row sets them side by side. The overall verdict joins the integrity flags,
 * the global limits and the bucket results, and is then held against Core::meets_policy. Rates are
 * percentages from 0 to 100, seen from faction a.
 */
#include "meta/balance/core_balance_diagnostics.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/dict.hpp"
#include "meta/balance/balance_confidence.hpp"
#include "meta/balance/core_faction_balance_evaluator.hpp"
#include "meta/balance/faction_balance_evaluator.hpp"
#include "sim/balance.hpp"

namespace qv {

namespace {

using Eval = FactionBalanceEvaluator;
using Core = CoreFactionBalanceEvaluator;

// In a record each of these fields is an array with one number per player slot. The position here
// is also the index into Profile::sums, and "average_" plus the name is the output key that deltas
// and comparisons look up, so a change to this list has to be carried into the array sizes and
// loops over 7.
constexpr const char* PAIR_FIELDS[7] = {"base_hp", "army_hp", "alive_units", "gold",
                                        "lumber",  "kills",   "units_spawned"};

double snap(double v) { return BalanceConfidence::snap(v); }

// The fallback covers a missing key as well as a value that does not convert. Callers choose it by
// purpose: some fallbacks make a gap fail a check, others switch the check off.
std::int64_t int_or(const Json& dict, std::string_view key, std::int64_t fallback) {
    const Json* v = Dict::find(dict, key);
    return v ? Dict::to_int64(*v).value_or(fallback) : fallback;
}

double real_or(const Json& dict, std::string_view key, double fallback) {
    const Json* v = Dict::find(dict, key);
    return v ? Dict::to_real(*v).value_or(fallback) : fallback;
}

double rate(std::int64_t count, std::int64_t games) {
    return snap(100.0 * static_cast<double>(count) / static_cast<double>(std::max<std::int64_t>(1, games)));
}

// Running totals for one faction across the games of a bucket, whichever slot it played in. add is
// called once per record, and finish turns the sums into averages without changing them.
struct Profile {
    double sums[7] = {0, 0, 0, 0, 0, 0, 0};
    Json upgrade_tiers = Json::object();
    Json defensive_structures = Json::object();
    Json living_composition = Json::object();

    // Adds key by key, starting a new key at 0 and passing over values that are not numbers. {"x":
    // 1} followed by {"x": 2, "y": 1} leaves x at 3 and y at 1.
    static void add_numbers(Json& into, const Json& from) {
        for (const auto& item : from.items()) {
            if (!item.value().is_number()) continue;
            const double prior = into.contains(item.key()) ? into[item.key()].get<double>() : 0.0;
            into[item.key()] = prior + Dict::to_real(item.value()).value_or(0.0);
        }
    }

    // side is the slot this faction held in the record and must be 0 or 1, as it indexes
    // two-element arrays. A field of another shape adds nothing, yet the game still counts in the
    // divisor that finish uses.
    void add(const Json& record, std::size_t side) {
        for (int i = 0; i < 7; ++i) {
            const Json* pair = Dict::find(record, PAIR_FIELDS[i]);
            if (pair && pair->is_array() && pair->size() == 2) sums[i] += Dict::to_real((*pair)[side]).value_or(0.0);
        }
        // The returned pointer looks into the record and is used before add returns; null stands
        // for a missing or malformed entry.
        const auto side_dict = [&](const char* key) -> const Json* {
            const Json* pair = Dict::find(record, key);
            if (!pair || !pair->is_array() || pair->size() != 2 || !(*pair)[side].is_object()) return nullptr;
            return &(*pair)[side];
        };
        if (const Json* d = side_dict("upgrade_tiers")) add_numbers(upgrade_tiers, *d);
        if (const Json* d = side_dict("defensive_structures")) add_numbers(defensive_structures, *d);
        if (const Json* d = side_dict("living_composition")) {
            for (const auto& item : d->items()) {
                if (!item.value().is_object()) continue;
                // Looking up a new key inserts a null, which is turned into an object before
                // numbers are added. This map has two levels, so each outer key keeps its own set
                // of sums.
                Json& inner = living_composition[item.key()];
                if (inner.is_null()) inner = Json::object();
                add_numbers(inner, item.value());
            }
        }
    }

    // Everything is divided by all games of the bucket, even a key that appeared in a few of them:
    // a sum of 3 over 4 games gives 0.75. With no games the divisor is 1 and the averages are 0.
    Json finish(std::int64_t games) const {
        const double n = static_cast<double>(std::max<std::int64_t>(1, games));
        Json out = Json::object();
        for (int i = 0; i < 7; ++i) out[std::string("average_") + PAIR_FIELDS[i]] = snap(sums[i] / n);
        const auto averaged = [&](const Json& d) {
            Json o = Json::object();
            for (const auto& item : d.items()) o[item.key()] = snap(item.value().get<double>() / n);
            return o;
        };
        out["average_upgrade_tiers"] = averaged(upgrade_tiers);
        out["average_defensive_structures"] = averaged(defensive_structures);
        Json composition = Json::object();
        for (const auto& item : living_composition.items()) composition[item.key()] = averaged(item.value());
        out["average_living_composition"] = composition;
        return out;
    }
};

// Works out afterwards how a game was decided. Without the hard_resolved flag it counts as an
// elimination; otherwise both sides are scored from base and army hit points with the weights from
// Balance. Equal scores, or hit points that are not two-element arrays, give seed_parity.
std::string resolution_reason(const Json& record) {
    if (!Dict::get_bool(record, "hard_resolved", false)) return "elimination";
    const Json* base = Dict::find(record, "base_hp");
    const Json* army = Dict::find(record, "army_hp");
    if (base && army && base->is_array() && army->is_array() && base->size() == 2 && army->size() == 2) {
        double score[2];
        for (std::size_t s = 0; s < 2; ++s) {
            score[s] = Dict::to_real((*base)[s]).value_or(0.0) * Balance::HARD_RESOLUTION_BASE_HP_WEIGHT +
                       Dict::to_real((*army)[s]).value_or(0.0) * Balance::HARD_RESOLUTION_ARMY_HP_WEIGHT;
        }
        if (score[0] != score[1]) return "composite_score";
    }
    return "seed_parity";
}

// Reads the rates, spawn delta and hard-resolution share from the bucket, so make_bucket must fill
// those in before the call. A value equal to a limit passes. With an empty policy the list is
// empty because nothing was tested, which is why the caller does not take that as a pass.
Json bucket_failures(const Json& bucket, const Json& interval, const Json& bucket_policy, const Json& policy) {
    Json failures = Json::array();
    if (policy.empty()) return failures;
    const std::int64_t games = bucket["games"].get<std::int64_t>();
    const double observed = bucket["faction_a_win_rate_pct"].get<double>();
    const double min_rate = bucket_policy["min_win_rate_pct"].get<double>();
    const double max_rate = bucket_policy["max_win_rate_pct"].get<double>();
    if (games < bucket_policy["min_games"].get<std::int64_t>()) failures.push_back("games_below_minimum");
    if (observed < min_rate) failures.push_back("observed_win_rate_below_minimum");
    if (observed > max_rate) failures.push_back("observed_win_rate_above_maximum");
    // An invalid interval is one failure of its own. Its bounds are placeholders, so the width,
    // center and bounds tests are left out for it.
    if (!interval["valid"].get<bool>()) {
        failures.push_back("confidence_interval_invalid");
    } else {
        const double lower = interval["lower_pct"].get<double>();
        const double upper = interval["upper_pct"].get<double>();
        if (interval["half_width_pp"].get<double>() > bucket_policy["max_confidence_half_width_pp"].get<double>()) {
            failures.push_back("confidence_interval_too_wide");
        }
        const double fair = bucket_policy["fair_center_pct"].get<double>();
        if (bucket_policy["require_fair_center_in_interval"].get<bool>() && (fair < lower || fair > upper)) {
            failures.push_back("fair_center_outside_confidence_interval");
        }
        // Stricter than the test of the observed rate: with limits of 45 and 55, an observed 52
        // passes above, but an interval from 47 to 57 around it fails here because its upper end
        // leaves the range.
        if (bucket_policy["require_interval_inside_bounds"].get<bool>() && (lower < min_rate || upper > max_rate)) {
            failures.push_back("confidence_interval_outside_win_rate_bounds");
        }
    }
    // A policy without this key gets 999, which no difference of two percentages can reach, so the
    // test is then off.
    if (bucket["spawn_delta_pp"].get<double>() > real_or(policy, "max_spawn_delta_pp", 999.0)) {
        failures.push_back("spawn_delta_above_maximum");
    }
    // Tested when the policy has the key. A value there that is not a number counts as 0, the
    // strictest limit.
    if (Dict::has(policy, "max_hard_resolution_pct") &&
        bucket["hard_resolution_pct"].get<double>() > real_or(policy, "max_hard_resolution_pct", 0.0)) {
        failures.push_back("hard_resolution_above_maximum");
    }
    return failures;
}

// Faction a is the one the records call the candidate, and b takes the other slot. An empty record
// list is allowed and yields a bucket with 0 games and zero rates.
Json make_bucket(const std::vector<const Json*>& records, const std::string& a, const std::string& b,
                 const std::string& variant_id, const Json& bucket_policy, const Json& policy) {
    Profile profile_a, profile_b;
    std::int64_t games = 0, wins = 0, side_games[2] = {0, 0}, side_wins[2] = {0, 0};
    Json resolutions = {{"elimination", 0}, {"composite_score", 0}, {"seed_parity", 0}};
    for (const Json* record : records) {
        // The id indexes two-element arrays, so it is clamped: a missing or negative one counts as
        // slot 0, anything above 1 as slot 1.
        const auto side = static_cast<std::size_t>(std::clamp<std::int64_t>(int_or(*record, "candidate_player_id", 0), 0, 1));
        ++games;
        ++side_games[side];
        if (Dict::get_bool(*record, "candidate_won", false)) {
            ++wins;
            ++side_wins[side];
        }
        profile_a.add(*record, side);
        // The opponent sits in the other slot, so when a played as player 1, its numbers come from
        // index 1 and those of b from index 0.
        profile_b.add(*record, 1 - side);
        const std::string reason = resolution_reason(*record);
        resolutions[reason] = resolutions[reason].get<std::int64_t>() + 1;
    }
    // Win rates of faction a by starting slot; their distance is the spawn delta. 12 wins in 20
    // games as player 0 and 9 in 20 as player 1 give 60 and 45, a delta of 15.
    const double side0 = rate(side_wins[0], side_games[0]);
    const double side1 = rate(side_wins[1], side_games[1]);
    const Json interval =
        BalanceConfidence::wilson_interval(wins, games, bucket_policy["confidence_z"].get<double>());
    Json bucket = Json::object();
    bucket["pair_id"] = Core::_pair_id(a, b);
    bucket["variant_id"] = variant_id;
    bucket["faction_a_id"] = a;
    bucket["faction_b_id"] = b;
    bucket["games"] = games;
    bucket["faction_a_wins"] = wins;
    bucket["faction_a_win_rate_pct"] = rate(wins, games);
    bucket["faction_a_player_0_win_rate_pct"] = side0;
    bucket["faction_a_player_1_win_rate_pct"] = side1;
    bucket["spawn_delta_pp"] = snap(std::fabs(side0 - side1));
    // Games that did not end by elimination count as hard resolutions, both composite_score and
    // seed_parity: 7 eliminations in 10 games give 30.
    bucket["hard_resolution_pct"] = rate(games - resolutions["elimination"].get<std::int64_t>(), games);
    bucket["confidence_95_pct"] = interval;
    const Json failures = bucket_failures(bucket, interval, bucket_policy, policy);
    bucket["policy_evaluation"] = {{"evaluated", !policy.empty()},
                                   {"passes", !policy.empty() && failures.empty()},
                                   {"failures", failures},
                                   {"thresholds", bucket_policy}};
    bucket["resolutions"] = resolutions;
    const Json finished_a = profile_a.finish(games);
    const Json finished_b = profile_b.finish(games);
    bucket["faction_profiles"] = {{a, finished_a}, {b, finished_b}};
    Json deltas = Json::object();
    for (const char* field : PAIR_FIELDS) {
        const std::string key = std::string("average_") + field;
        // Faction a minus faction b, so a positive number means a had more on average. The
        // subtraction uses the rounded averages, so it agrees with the printed profiles.
        deltas[key] = snap(finished_a[key].get<double>() - finished_b[key].get<double>());
    }
    bucket["deltas"] = deltas;
    return bucket;
}

// Both buckets must belong to the same pair with the same faction a, since the names are taken
// from the first one and the rates are compared directly.
Json comparison_row(const Json& first, const Json& second, bool paired, const Json& policy) {
    const double r1 = first["faction_a_win_rate_pct"].get<double>();
    const double r2 = second["faction_a_win_rate_pct"].get<double>();
    const double spread = std::fabs(r1 - r2);
    // Both rates must lie strictly on opposite sides of 50: 55 against 45 is a reversal, 55
    // against 50 is not.
    const bool reversal = (r1 > 50.0 && r2 < 50.0) || (r1 < 50.0 && r2 > 50.0);
    const double side = std::max(first["spawn_delta_pp"].get<double>(), second["spawn_delta_pp"].get<double>());
    std::string classification = "stable";
    // The first matching case wins. Without paired seeds a difference may come from the seeds
    // instead of the map, so that is settled first; a strong side bias comes next, before anything
    // is put down to the map variant.
    if (!paired) {
        classification = "unpaired_seed_samples";
    } else if (side > real_or(policy, "max_spawn_delta_pp", 999.0)) {
        classification = "ownership_side_bias";
    } else if (reversal) {
        classification = "axis_interaction_reversal";
    } else if (spread > real_or(policy, "max_win_rate_pct", 100.0) - real_or(policy, "min_win_rate_pct", 0.0)) {
        // The limit is the width of the allowed win-rate range: with 45 to 55, a spread of 12
        // lands here. With neither bound in the policy the width is 100, which a spread cannot
        // exceed.
        classification = "axis_rate_spread";
    }
    const std::string a = first["faction_a_id"].get<std::string>();
    const std::string b = first["faction_b_id"].get<std::string>();
    Json shifts = Json::object();
    for (const std::string& faction : {a, b}) {
        Json shift = Json::object();
        const Json& p1 = first["faction_profiles"].value(faction, Json::object());
        const Json& p2 = second["faction_profiles"].value(faction, Json::object());
        for (const char* field : PAIR_FIELDS) {
            const std::string key = std::string("average_") + field;
            // Second variant minus first. A profile or average that is missing reads as 0 on its
            // side instead of dropping the field.
            shift[key] = snap(real_or(p2, key, 0.0) - real_or(p1, key, 0.0));
        }
        shifts[faction] = shift;
    }
    Json outcome = Json::object();
    for (const auto& item : first["deltas"].items()) {
        if (!item.value().is_number()) continue;
        // The change in a's lead over b from the first variant to the second: a lead of 2 that
        // becomes 5 gives 3.
        outcome[item.key()] = snap(real_or(second["deltas"], item.key(), 0.0) - item.value().get<double>());
    }
    return {{"pair_id", first["pair_id"]},
            {"faction_a_id", a},
            {"faction_b_id", b},
            {"first_variant_id", first["variant_id"]},
            {"second_variant_id", second["variant_id"]},
            {"first_faction_a_win_rate_pct", r1},
            {"second_faction_a_win_rate_pct", r2},
            {"win_rate_spread_pp", snap(spread)},
            {"winner_reversal", reversal},
            {"axis_samples_paired", paired},
            {"max_ownership_side_delta_pp", snap(side)},
            {"classification", classification},
            {"faction_profile_second_minus_first", shifts},
            {"outcome_delta_second_minus_first", outcome}};
}

}  // namespace

Json CoreBalanceDiagnostics::summarize_report(const Json& core_report, const Json& policy_in) {
    // A policy that is not an object is treated like none at all: the buckets are still built, but
    // the result is marked as not evaluated.
    const Json policy = policy_in.is_object() ? policy_in : Json::object();
    const Json integrity = Core::validate_report(core_report);
    // The two policies differ in the key that sets the minimum number of games, as a bucket for
    // one map variant holds just a part of its pair's games.
    const Json pair_policy = Core::_confidence_policy(policy, "min_matchup_games");
    const Json axis_policy = Core::_confidence_policy(policy, "min_map_matchup_games");
    const Json variants = Eval::duel_map_variants();

    Json pair_buckets = Json::array();
    Json axis_buckets = Json::array();
    for (const Json& report : Dict::get_array(core_report, "pair_reports")) {
        if (!report.is_object()) continue;
        const Json& records = Dict::get_array(report, "records");
        if (!records.is_array() || records.empty()) continue;
        const std::string a = Dict::get_string(report, "candidate_id");
        // The opponent is read from the first record and stands for the whole pair report.
        const std::string b = records[0].is_object() ? Dict::get_string(records[0], "opponent_id") : "";
        // Buckets work on pointers into the records, which avoids copying them. The pointers are
        // used within this pass of the loop, and the finished buckets hold values of their own.
        std::vector<const Json*> all;
        for (const Json& record : records) {
            if (record.is_object()) all.push_back(&record);
        }
        pair_buckets.push_back(make_bucket(all, a, b, "all", pair_policy, policy));
        // Each known variant gets a bucket even when no record names it, so a gap in the data
        // shows up as a bucket with 0 games.
        for (const Json& variant : variants) {
            const std::string id = variant["id"].get<std::string>();
            std::vector<const Json*> on_variant;
            for (const Json* record : all) {
                if (Dict::get_string(*record, "variant_id") == id) on_variant.push_back(record);
            }
            axis_buckets.push_back(make_bucket(on_variant, a, b, id, axis_policy, policy));
        }
    }

    const bool paired = Dict::get_bool(integrity, "axis_seed_pairs_complete", false);
    Json comparisons = Json::array();
    // The rows follow the order of MATCHUP_PAIRS, not the order of the reports in the input.
    for (const auto& [a, b] : Core::MATCHUP_PAIRS) {
        const std::string pair = Core::_pair_id(a, b);
        // These point at elements of axis_buckets, which must be complete by now, since appending
        // to it could move them.
        std::vector<const Json*> found;
        for (const Json& bucket : axis_buckets) {
            if (bucket["pair_id"] == pair) found.push_back(&bucket);
        }
        // A comparison needs exactly two buckets; a pair with any other number gets no row.
        if (found.size() == 2) comparisons.push_back(comparison_row(*found[0], *found[1], paired, policy));
    }

    Json evaluation = Json::object();
    if (policy.empty()) {
        evaluation = {{"evaluated", false},
                      {"passes", false},
                      {"failures", Json::array({"policy_not_supplied"})},
                      {"policy", Json::object()}};
    } else {
        Json failures = Json::array();
        // A flag that is missing from the integrity result counts as false and so becomes a
        // failure.
        const auto unless = [&](const char* key, const char* failure) {
            if (!Dict::get_bool(integrity, key, false)) failures.push_back(failure);
        };
        unless("valid", "source_integrity_invalid");
        unless("coverage_complete", "coverage_incomplete");
        unless("seed_parity_balanced", "seed_parity_unbalanced");
        unless("axis_seed_pairs_complete", "axis_seed_pairs_incomplete");
        unless("determinism_complete", "determinism_incomplete");
        // The fallbacks are chosen so that a gap fails: a missing count reads as 0 and a missing
        // requirement as 2147483647. The tick and spawn-delta checks below follow the same
        // pattern.
        if (int_or(core_report, "total_matches", 0) < int_or(policy, "matches", 2147483647)) {
            failures.push_back("total_matches_below_minimum");
        }
        if (int_or(core_report, "max_ticks", 0) < int_or(policy, "min_max_ticks", 2147483647)) {
            failures.push_back("max_ticks_below_minimum");
        }
        if (real_or(core_report, "max_spawn_delta_pp", 999.0) > real_or(policy, "max_spawn_delta_pp", -1.0)) {
            failures.push_back("global_spawn_delta_above_maximum");
        }
        // This limit is optional and skipped when the policy lacks it. When it is there, a report
        // without the figure counts as 101, above any percentage limit.
        if (Dict::has(policy, "max_hard_resolution_pct") &&
            real_or(core_report, "max_hard_resolution_pct", 101.0) > real_or(policy, "max_hard_resolution_pct", 0.0)) {
            failures.push_back("global_hard_resolution_above_maximum");
        }
        // Names the failed buckets only; the exact thresholds they missed are in each bucket's own
        // policy_evaluation.
        for (const Json& bucket : pair_buckets) {
            if (!bucket["policy_evaluation"]["passes"].get<bool>()) {
                failures.push_back("matchup_failed:" + bucket["pair_id"].get<std::string>());
            }
        }
        for (const Json& bucket : axis_buckets) {
            if (!bucket["policy_evaluation"]["passes"].get<bool>()) {
                failures.push_back("map_matchup_failed:" + bucket["pair_id"].get<std::string>() + ":" +
                                   bucket["variant_id"].get<std::string>());
            }
        }
        // The evaluator reaches its verdict separately from the list above. If it passes while the
        // list has entries, or fails while the list is empty, the disagreement is added as a
        // failure, so a pass needs both to agree.
        const bool verdict = Core::meets_policy(core_report, policy);
        if (verdict != failures.empty()) failures.push_back("diagnostic_evaluator_disagreement");
        evaluation = {{"evaluated", true}, {"passes", verdict && failures.empty()}, {"failures", failures},
                      {"policy", policy}};
    }

    Json out = Json::object();
    out["schema"] = SCHEMA;
    // The source_ fields repeat the figures and digests of the input, so a stored diagnosis can be
    // matched to the report it was made from.
    out["source_core_schema"] = int_or(core_report, "schema", 0);
    out["source_core_content_digest"] = Dict::get_string(core_report, "core_content_digest");
    out["source_pair_reports_digest"] = Dict::get_string(core_report, "pair_reports_digest");
    out["source_total_matches"] = int_or(core_report, "total_matches", 0);
    out["source_max_ticks"] = int_or(core_report, "max_ticks", 0);
    out["source_integrity"] = integrity;
    out["pair_diagnostics"] = pair_buckets;
    out["axis_diagnostics"] = axis_buckets;
    out["axis_comparisons"] = comparisons;
    out["policy_evaluation"] = evaluation;
    return out;
}

}  // namespace qv
