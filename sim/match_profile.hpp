#pragma once
// What an engine records about itself and never reads back into a rule: the
// profiling totals per phase and counter (kept while profiling is on, in the
// order each was first recorded) and the per-unit step and attack traces of
// debug builds.
#include <cstdint>
#include <string>
#include <vector>

namespace qv {

struct MatchProfile {
    struct PhaseTotals {
        std::string name;
        std::int64_t total_usec = 0;
        std::int64_t peak_usec = 0;
    };
    struct Counter {
        std::string name;
        std::int64_t value = 0;
    };
    std::vector<PhaseTotals> phases;
    std::vector<Counter> counters;
    std::int64_t tick_count = 0;

    // Last movement step of a unit in the current tick (debug builds only).
    struct StepTrace {
        std::int64_t unit_id = -1;
        std::int64_t from_x = 0;
        std::int64_t from_y = 0;
        std::int64_t to_x = 0;
        std::int64_t to_y = 0;
    };
    // Last attack of a unit (debug builds only).
    struct AttackTrace {
        std::int64_t unit_id = -1;
        std::int64_t tick = 0;
        std::int64_t target_id = -1;
        std::int64_t damage = 0;
    };
    std::vector<StepTrace> step_traces;
    std::vector<AttackTrace> attack_traces;
};

}  // namespace qv
