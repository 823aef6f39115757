#pragma once
// A balance batch split into jobs that any process or machine can play. A
// plan names the batch (candidate or core, with its seeds, limit and
// opponents); its fixtures follow in batch order and each record carries its
// fixture id, so a job plays a range of fixtures into a part, and merging the
// parts in fixture order gives the report a single process would have made,
// byte for byte.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/json_text.hpp"

namespace qv {

class BalanceBatchPlan {
public:
    static constexpr std::int64_t SCHEMA = 1;
    static constexpr std::string_view KIND_CANDIDATE = "candidate";
    static constexpr std::string_view KIND_CORE = "core";
    // Bounds on what a plan may ask for, so that a file cannot make a process
    // allocate or play without end.
    static constexpr std::int64_t MAX_SEEDS_PER_VARIANT = 10000;
    static constexpr std::int64_t MAX_TICKS = 72000;
    static constexpr std::int64_t MAX_SEED_OFFSET = 1000000;
    static constexpr std::size_t MAX_OPPONENTS = 16;

    struct Options {
        std::string kind{KIND_CANDIDATE};
        std::string candidate_id{"devil"};
        std::int64_t seeds_per_variant = 1;
        std::int64_t max_ticks = 6600;
        bool verify_determinism = true;
        std::int64_t seed_offset = 0;
        std::vector<std::string> opponent_ids;
    };

    // The plan dictionary, with the batch's own clamps applied; "" in
    // `error` or an error id ("plan_kind_invalid", "plan_value_out_of_range").
    static Json make(const Options& options, std::string& error);
    // A plan read from outside: the same checks, an error id when it fails.
    static std::string check(const Json& plan);
    // Every fixture of the plan in batch order, each with "group": the pair
    // index of a core batch, 0 for a candidate batch.
    static std::vector<Json> fixtures(const Json& plan);
    // The jobs of `shards` near-equal ranges of fixtures.
    static std::vector<Json> jobs(const Json& plan, std::int64_t shards);
    static std::string check_job(const Json& job);
    // Plays one job; `on_record` sees each record as it is made.
    static Json run_job(const Json& job, const std::function<void(const Json&)>& on_record = {});
    // The report from parts that together hold every fixture once; an error
    // id ("parts_plan_mismatch", "parts_incomplete", "parts_overlap",
    // "part_invalid") leaves the result empty.
    static Json merge(const Json& plan, const std::vector<Json>& parts, std::string& error);
    // The report of the plan played in this process.
    static Json run_whole(const Json& plan);
};

}  // namespace qv
