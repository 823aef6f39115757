#pragma once
// The budget pass of the isometric canvas mode: cuts a snapshot's units to the
// unit draw budget and wraps them in a small budgeted snapshot with a report
// payload the renderer reports back. The units kept are those that matter
// most to the player: the selected units, then one unit of each launch faction
// still missing, then the rest by priority class, camera distance and id.
// Every container is kept between passes and cleared, never rebuilt.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/json_text.hpp"
#include "presentation/isometric/budget_result_cache.hpp"
#include "presentation/isometric/budget_scratch.hpp"
#include "presentation/isometric/isometric_budget_view.hpp"
#include "presentation/isometric/isometric_draw_budgets.hpp"

namespace qv {

class BudgetedUnitSelection {
public:
    static constexpr std::array<std::string_view, 5> LAUNCH_FACTIONS = {"human", "dwarf", "elf", "orc", "devil"};
    // Two camera distances closer than this (relative to the first, with an
    // absolute floor near 0) count as equal, and the smaller id goes first.
    static constexpr double DISTANCE_RELATIVE_TOLERANCE = 1e-6;
    static constexpr double DISTANCE_ABSOLUTE_TOLERANCE = 1e-3;
    static constexpr std::size_t BUDGETED_SNAPSHOT_KEY_COUNT = 7;

    // Priority classes: selected, own army, in combat, super, any other.
    enum Priority : int { SELECTED = 0, HUMAN_OWNED = 1, IN_COMBAT = 2, SUPER = 3, OTHER = 4 };

    // Outside mobile performance mode: the snapshot itself, and the report
    // payload emptied. Else the budgeted snapshot (one object of this pass,
    // rewritten by every pass).
    const Json& budget_snapshot(const Json& snapshot, const IsometricBudgetView& view);

    const Json& budgeted_snapshot() const { return _budgeted; }
    const Json& report_payload() const { return _report; }
    BudgetResultCache& cache() { return _cache; }
    const BudgetResultCache& cache() const { return _cache; }

    // The budget order: true when A comes before B.
    static bool score_before(int class_a, double distance_a, std::int64_t id_a, int class_b, double distance_b,
                             std::int64_t id_b);
    static bool distances_approximately_equal(double a, double b);
    // The class of a record alone (the selection always looked up).
    static int unit_budget_priority(const Json& unit, const IsometricBudgetView& view);
    // Whole-record budget order; false when either is not a record.
    static bool unit_budget_sort_before(const Json& a, const Json& b, const IsometricBudgetView& view);
    // Distinct non-empty race ids among the records of `units`.
    static std::int64_t budgeted_faction_count(const Json& units, const IsometricBudgetView& view);

    // Counters of the last full selection (see the smoke report).
    std::int64_t unit_scan_count() const { return _scratch.scan_count; }
    std::int64_t score_cache_count() const { return _score_cache_count; }
    std::int64_t faction_candidate_count() const { return _faction_candidate_count; }
    std::int64_t faction_rescan_elision_count() const { return _faction_rescan_elision_count; }
    std::int64_t score_compare_cache_hit_count() const { return _score_compare_cache_hit_count; }
    std::int64_t score_table_reuse_count() const { return _score_table_reuse_count; }
    std::int64_t score_table_miss_count() const { return _score_table_miss_count; }
    std::int64_t empty_selection_priority_elision_count() const { return _empty_selection_priority_elision_count; }
    std::int64_t budgeted_faction_count_reuse_count() const { return _budgeted_faction_count_reuse_count; }
    std::int64_t snapshot_payload_reuse_count() const { return _snapshot_payload_reuse_count; }
    std::int64_t scratch_reuse_count() const { return _scratch_reuse_count; }

private:
    struct Score {
        int priority = OTHER;
        double distance = 0.0;
    };
    struct AliveUnit {
        const Json* record = nullptr;
        std::int64_t id = -1;
        std::string race;
    };
    struct FactionBest {
        std::string race;
        std::size_t index = 0;
        int priority = OTHER;
        double distance = 0.0;
        std::int64_t id = -1;
    };

    // Returns the finished id-reuse signature of the selection.
    std::int64_t _full_selection(const Json& units, const IsometricBudgetView& view, std::int64_t budget,
                                 std::int64_t presence_budget);
    void _presence_step(std::int64_t presence_budget);
    // Index into the alive units of the best candidate, or npos.
    std::size_t _best_unit(const std::vector<std::size_t>* candidates, const IsometricBudgetView& view,
                           bool selected_only);
    bool _take(std::size_t index, std::int64_t budget);
    void _record_score_table_lookup(const Json* unit);
    const Json& _finalize(const Json& snapshot, std::int64_t budget, std::int64_t presence_budget,
                          int pressure_tier, std::int64_t result_signature);
    void _fill_report(std::int64_t content_hash, std::int64_t structure_hash, std::int64_t budget,
                      std::int64_t result_signature);

    BudgetScratch _scratch;
    BudgetResultCache _cache;
    std::vector<AliveUnit> _alive;
    std::size_t _alive_used = 0;
    std::vector<std::size_t> _selected_candidates;
    std::vector<FactionBest> _faction_best;
    std::size_t _faction_best_used = 0;
    std::unordered_map<std::int64_t, Score> _score_by_id;
    Json _budgeted = Json::object();
    Json _report = Json::object();
    // The structure content hash of the lists `_budgeted` holds.
    std::int64_t _structure_hash = 0;

    std::int64_t _score_cache_count = 0;
    std::int64_t _faction_candidate_count = 0;
    std::int64_t _faction_rescan_elision_count = 0;
    std::int64_t _score_compare_cache_hit_count = 0;
    std::int64_t _score_table_reuse_count = 0;
    std::int64_t _score_table_miss_count = 0;
    std::int64_t _empty_selection_priority_elision_count = 0;
    std::int64_t _budgeted_faction_count_reuse_count = 0;
    std::int64_t _snapshot_payload_reuse_count = 0;
    std::int64_t _scratch_reuse_count = 0;
};

}  // namespace qv
