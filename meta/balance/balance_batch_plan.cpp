/*
 * Turns batch options into a bounded JSON plan, cuts the fixtures of that plan into index ranges,
 * plays a range, and joins the played ranges into one report. Neither a plan nor a job stores the
 * fixtures: each step rebuilds the list from the plan, so an index means the same fixture
 * everywhere only while that list comes out identical for equal plans. Plans and jobs from outside
 * have to pass check or check_job first, because the later steps read them with defaults and index
 * without testing.
 */
#include "meta/balance/balance_batch_plan.hpp"

#include <algorithm>

#include "core/dict.hpp"
#include "meta/balance/core_faction_balance_evaluator.hpp"
#include "meta/balance/faction_balance_evaluator.hpp"

namespace qv {

namespace {

using Eval = FactionBalanceEvaluator;
using Core = CoreFactionBalanceEvaluator;

// Counted in bytes by size(), limit included: 64 passes and 65 is refused. Both make and check use
// it, so an id accepted here is also accepted when the plan is read back.
constexpr std::size_t MAX_ID_CHARS = 64;

// Both bounds are inclusive, and a missing key fails like a value that does not convert. The
// output is written only on success, so a caller may use it only after a true result.
bool int_in(const Json& dict, const char* key, std::int64_t lo, std::int64_t hi, std::int64_t& out) {
    const Json* v = Dict::find(dict, key);
    if (v == nullptr) return false;
    const std::optional<std::int64_t> n = Dict::to_int64(*v);
    if (!n || *n < lo || *n > hi) return false;
    out = *n;
    return true;
}

}  // namespace

Json BalanceBatchPlan::make(const Options& options, std::string& error) {
    error.clear();
    if (options.kind != KIND_CANDIDATE && options.kind != KIND_CORE) {
        error = "plan_kind_invalid";
        return Json();
    }
    // Only values that are too large are refused here. Values that are too small pass and are
    // raised further down, so seeds_per_variant of -5 becomes 1 while 10001 is an error.
    if (options.seeds_per_variant > MAX_SEEDS_PER_VARIANT || options.max_ticks > MAX_TICKS ||
        options.seed_offset > MAX_SEED_OFFSET || options.opponent_ids.size() > MAX_OPPONENTS ||
        options.candidate_id.size() > MAX_ID_CHARS) {
        error = "plan_value_out_of_range";
        return Json();
    }
    // The ids are checked for a core plan too, although its opponent list is then left empty.
    Json opponents = Json::array();
    for (const std::string& id : options.opponent_ids) {
        if (id.size() > MAX_ID_CHARS) {
            error = "plan_value_out_of_range";
            return Json();
        }
        opponents.push_back(id);
    }
    const bool core = options.kind == KIND_CORE;
    // A core plan gets a blank candidate and no opponents, whatever the options held. Since merge
    // compares whole plans, core batches with equal numbers stay equal even if those unused
    // options differed.
    return {{"schema", SCHEMA},
            {"kind", options.kind},
            {"candidate_id", core ? std::string() : options.candidate_id},
            {"seeds_per_variant", std::max<std::int64_t>(1, options.seeds_per_variant)},
            {"max_ticks", std::max<std::int64_t>(1, options.max_ticks)},
            {"verify_determinism", options.verify_determinism},
            {"seed_offset", std::max<std::int64_t>(0, options.seed_offset)},
            {"opponent_ids", core ? Json::array() : opponents}};
}

std::string BalanceBatchPlan::check(const Json& plan) {
    std::int64_t n = 0;
    // Passing SCHEMA as both bounds makes this an equality test.
    if (!plan.is_object() || !int_in(plan, "schema", SCHEMA, SCHEMA, n)) return "plan_invalid";
    const std::string kind = Dict::get_string(plan, "kind");
    if (kind != KIND_CANDIDATE && kind != KIND_CORE) return "plan_kind_invalid";
    // Stricter than make at the low end: a plan holding 0 seeds is refused, not raised to 1.
    if (!int_in(plan, "seeds_per_variant", 1, MAX_SEEDS_PER_VARIANT, n) || !int_in(plan, "max_ticks", 1, MAX_TICKS, n) ||
        !int_in(plan, "seed_offset", 0, MAX_SEED_OFFSET, n)) {
        return "plan_value_out_of_range";
    }
    const Json* verify = Dict::find(plan, "verify_determinism");
    const Json* candidate = Dict::find(plan, "candidate_id");
    const Json* opponents = Dict::find(plan, "opponent_ids");
    if (!verify || !verify->is_boolean() || !candidate || !candidate->is_string() ||
        candidate->get_ref<const std::string&>().size() > MAX_ID_CHARS || !opponents || !opponents->is_array() ||
        opponents->size() > MAX_OPPONENTS) {
        return "plan_invalid";
    }
    for (const Json& id : *opponents) {
        if (!id.is_string() || id.get_ref<const std::string&>().size() > MAX_ID_CHARS) return "plan_invalid";
    }
    return "";
}

std::vector<Json> BalanceBatchPlan::fixtures(const Json& plan) {
    const std::int64_t seeds = Dict::get_int(plan, "seeds_per_variant", 1);
    const std::int64_t max_ticks = Dict::get_int(plan, "max_ticks", 1);
    const std::int64_t offset = Dict::get_int(plan, "seed_offset", 0);
    std::vector<Json> out;
    // Appends one block of fixtures and tags each with its group, which merge later uses to sort
    // records back into matchups.
    const auto append = [&](const std::string& candidate, const std::vector<std::string>& opponents, std::int64_t group) {
        for (Json& fixture : Eval::batch_fixtures(candidate, seeds, max_ticks, offset, opponents)) {
            fixture["group"] = group;
            out.push_back(std::move(fixture));
        }
    };
    if (Dict::get_string(plan, "kind") == KIND_CORE) {
        std::int64_t group = 0;
        // The first name of the pair plays as the candidate against the second as its sole
        // opponent. The group number is the pair's position in MATCHUP_PAIRS, and merge relies on
        // that same order.
        for (const auto& [a, b] : Core::MATCHUP_PAIRS) append(std::string(a), {std::string(b)}, group++);
    } else {
        append(Dict::get_string(plan, "candidate_id"), Dict::get_string_list(plan, "opponent_ids"), 0);
    }
    return out;
}

std::vector<Json> BalanceBatchPlan::jobs(const Json& plan, std::int64_t shards) {
    const auto total = static_cast<std::int64_t>(fixtures(plan).size());
    // At least one job comes out even for an empty plan, and no more jobs than fixtures otherwise,
    // so that no range is empty when there is something to play.
    shards = std::clamp<std::int64_t>(shards, 1, std::max<std::int64_t>(1, total));
    std::vector<Json> out;
    for (std::int64_t k = 0; k < shards; ++k) {
        // The end of one range is computed like the start of the next, so rounding leaves no gap
        // or overlap. Ten fixtures in 3 shards give 0-3, 3-6 and 6-10 with the end excluded, that
        // is 3, 3 and 4 fixtures.
        const std::int64_t first = total * k / shards;
        const std::int64_t end = total * (k + 1) / shards;
        out.push_back({{"schema", SCHEMA}, {"plan", plan}, {"shard", k}, {"shards", shards}, {"first", first},
                       {"count", end - first}});
    }
    return out;
}

std::string BalanceBatchPlan::check_job(const Json& job) {
    if (!job.is_object()) return "job_invalid";
    // The plan is checked before its fixtures are built, which keeps the size of that list within
    // the plan limits.
    const std::string plan_error = check(Dict::get_object(job, "plan"));
    if (!plan_error.empty()) return plan_error;
    const auto total = static_cast<std::int64_t>(fixtures(job["plan"]).size());
    std::int64_t first = 0, count = 0;
    // The count is bounded by what remains after first, so the left-to-right order matters. With
    // 10 fixtures and first 7, count may be at most 3; first 10 is allowed only with count 0.
    if (!int_in(job, "first", 0, total, first) || !int_in(job, "count", 0, total - first, count)) {
        return "job_range_invalid";
    }
    return "";
}

// Expects a job that check_job accepts, since the range indexes the fixture list directly. The
// callback runs before the record is moved into the result, so it still sees the full record.
Json BalanceBatchPlan::run_job(const Json& job, const std::function<void(const Json&)>& on_record) {
    const Json& plan = job["plan"];
    const std::vector<Json> all = fixtures(plan);
    const std::int64_t first = Dict::get_int(job, "first", 0);
    const std::int64_t count = Dict::get_int(job, "count", 0);
    const bool verify = Dict::get_bool(plan, "verify_determinism", true);
    Json records = Json::array();
    for (std::int64_t i = first; i < first + count; ++i) {
        bool failed = false;
        Json record = Eval::play_fixture(all[static_cast<std::size_t>(i)], verify, failed);
        if (on_record) on_record(record);
        records.push_back(std::move(record));
    }
    return {{"schema", SCHEMA}, {"plan", plan}, {"first", first}, {"records", records}};
}

Json BalanceBatchPlan::merge(const Json& plan, const std::vector<Json>& parts, std::string& error) {
    error.clear();
    const std::vector<Json> all = fixtures(plan);
    // One slot per fixture, null until a part supplies its record. Filling by index lets the parts
    // arrive in any order and still be reported in batch order.
    std::vector<const Json*> slots(all.size(), nullptr);
    for (const Json& part : parts) {
        // The whole plan is compared, so a part played with another seed offset or tick limit
        // cannot be mixed in.
        if (!part.is_object() || Dict::get_object(part, "plan") != plan) {
            error = "parts_plan_mismatch";
            return Json();
        }
        const std::optional<std::int64_t> first = Dict::to_int64(part.value("first", Json()));
        const Json& records = Dict::get_array(part, "records");
        if (!first || *first < 0 || !records.is_array() ||
            *first + static_cast<std::int64_t>(records.size()) > static_cast<std::int64_t>(all.size())) {
            error = "part_invalid";
            return Json();
        }
        for (std::size_t i = 0; i < records.size(); ++i) {
            const auto slot = static_cast<std::size_t>(*first) + i;
            // A filled slot means two parts cover the same fixture; this is an error even if both
            // records are equal.
            if (slots[slot] != nullptr) {
                error = "parts_overlap";
                return Json();
            }
            slots[slot] = &records[i];
        }
    }
    // Past this test each slot holds a record, so the pointers below can be dereferenced.
    if (std::find(slots.begin(), slots.end(), nullptr) != slots.end()) {
        error = "parts_incomplete";
        return Json();
    }
    const std::int64_t max_ticks = Dict::get_int(plan, "max_ticks", 1);
    if (Dict::get_string(plan, "kind") == KIND_CORE) {
        Json reports = Json::array();
        // Each matchup gets its own report under the candidate name fixtures used for that group,
        // and the core report is then built from these in pair order.
        for (std::size_t group = 0; group < Core::MATCHUP_PAIRS.size(); ++group) {
            Json records = Json::array();
            for (std::size_t i = 0; i < all.size(); ++i) {
                if (Dict::get_int(all[i], "group", -1) == static_cast<std::int64_t>(group)) records.push_back(*slots[i]);
            }
            reports.push_back(
                Eval::build_report_from_records(Core::MATCHUP_PAIRS[group].first, records, max_ticks, 0));
        }
        return Core::build_report(reports, max_ticks);
    }
    Json records = Json::array();
    for (const Json* record : slots) records.push_back(*record);
    return Eval::build_report_from_records(Dict::get_string(plan, "candidate_id"), records, max_ticks, 0);
}

Json BalanceBatchPlan::run_whole(const Json& plan) {
    std::string error;
    // jobs returns at least one entry for any plan, so taking the first is valid; with one shard
    // it covers all fixtures.
    return merge(plan, {run_job(jobs(plan, 1)[0])}, error);
}

}  // namespace qv
