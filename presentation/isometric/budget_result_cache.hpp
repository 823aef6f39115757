#pragma once
// Two caches that spare the budget pass its full selection. The result cache
// answers the last budgeted snapshot when the snapshot's visual content hash,
// the budgets and the view are unchanged. The id reuse, when the result cache
// misses, keeps the ids of the last full selection for up to six further
// passes while the alive units and their combat states stay the same (moves
// and damage do not matter), rebuilding the taken list from the current
// records in one scan. Neither changes which units are taken.
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/json_text.hpp"
#include "presentation/isometric/budget_scratch.hpp"
#include "presentation/isometric/isometric_budget_view.hpp"

namespace qv {

class BudgetResultCache {
public:
    static constexpr std::int64_t MOBILE_ISOMETRIC_BUDGET_ID_REUSE_MAX_FRAMES = 6;
    static constexpr std::string_view MOBILE_ISOMETRIC_BUDGET_RESULT_CACHE_METHOD =
        "visual_hash_budget_result_cache_v1";
    static constexpr std::string_view MOBILE_ISOMETRIC_BUDGET_ID_REUSE_METHOD =
        "current_unit_budget_id_reuse_single_scan_v2";
    static constexpr std::int64_t ID_REUSE_SEED_START = 5381;

    // The view part both signatures mix after their first value.
    static std::int64_t mix_view(std::int64_t signature, const IsometricBudgetView& view,
                                 std::int64_t unit_draw_budget, std::int64_t presence_budget);
    // 0 (no signature) in the stress mode or for a snapshot without a content hash.
    static std::int64_t result_cache_signature(const Json& snapshot, const IsometricBudgetView& view,
                                               std::int64_t unit_draw_budget, std::int64_t presence_budget);
    static std::int64_t id_reuse_signature_seed(const IsometricBudgetView& view, std::int64_t unit_draw_budget,
                                                std::int64_t presence_budget);
    static std::int64_t id_reuse_signature_mix_unit(std::int64_t signature, const Json& unit,
                                                    const std::string& race_id);
    static std::int64_t id_reuse_signature_mix_unit(std::int64_t signature, const BudgetUnitReading& unit,
                                                    const std::string& race_id);
    // 0 stays 0; any other signature never finishes as 0.
    static std::int64_t id_reuse_signature_finish(std::int64_t signature, std::int64_t alive_count);

    // Start of a pass: true on a hit (counted); a non-zero signature that
    // misses is counted and stored. `have_result` says whether a budgeted
    // snapshot and a report payload stand to be answered.
    bool check_result_cache(std::int64_t signature, bool have_result);

    bool can_try_id_reuse() const { return _id_reuse_signature != 0 && _id_reuse_frames_remaining > 0; }
    // Fills `scratch` with the stored ids' current records and answers true,
    // or refuses (counted as a miss or as invalid) and answers false.
    bool try_reuse_ids(const Json& units, const IsometricBudgetView& view, std::int64_t unit_draw_budget,
                       std::int64_t presence_budget, BudgetScratch& scratch);
    // After every full selection: the ids taken and a finished signature.
    void store_reuse_ids(const std::vector<const Json*>& taken, const std::vector<const Json*>& presence,
                         std::int64_t finished_signature);

    std::int64_t result_cache_signature_value() const { return _result_signature; }
    std::int64_t result_cache_hit_count() const { return _result_hit_count; }
    std::int64_t result_cache_miss_count() const { return _result_miss_count; }
    std::int64_t id_reuse_signature_value() const { return _id_reuse_signature; }
    std::int64_t id_reuse_frames_remaining() const { return _id_reuse_frames_remaining; }
    std::int64_t id_reuse_hit_count() const { return _id_reuse_hit_count; }
    std::int64_t id_reuse_miss_count() const { return _id_reuse_miss_count; }
    std::int64_t id_reuse_invalid_count() const { return _id_reuse_invalid_count; }
    std::int64_t id_reuse_selected_count() const { return _id_reuse_selected_count; }
    std::int64_t id_reuse_presence_count() const { return _id_reuse_presence_count; }
    const std::vector<std::int64_t>& reuse_selected_ids() const { return _reuse_selected_ids; }

private:
    bool _refuse(std::int64_t& counter);

    std::int64_t _result_signature = 0;
    std::int64_t _result_hit_count = 0;
    std::int64_t _result_miss_count = 0;
    std::int64_t _id_reuse_signature = 0;
    std::int64_t _id_reuse_frames_remaining = 0;
    std::vector<std::int64_t> _reuse_selected_ids;
    std::vector<std::int64_t> _reuse_presence_ids;
    // Alive units of the current snapshot by id.
    std::unordered_map<std::int64_t, const Json*> _unit_by_id;
    std::int64_t _id_reuse_hit_count = 0;
    std::int64_t _id_reuse_miss_count = 0;
    std::int64_t _id_reuse_invalid_count = 0;
    std::int64_t _id_reuse_selected_count = 0;
    std::int64_t _id_reuse_presence_count = 0;
};

}  // namespace qv
