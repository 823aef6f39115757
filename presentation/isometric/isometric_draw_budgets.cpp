/*
 * Decides how many units, structures and details the isometric canvas may draw, from the three
 * fixed run modes and a pressure tier that the caller passes in. The query methods work their
 * answer out anew on each call, while the configure methods build a small value record, pass it
 * through _needs_send and call the renderer when it differs from the last record sent. The unit
 * clamp and unit_draw_budget pick between the same two sets of constants by the same mode test, so
 * a change to one belongs in the other.
 */
#include "presentation/isometric/isometric_draw_budgets.hpp"

#include <algorithm>

#include "presentation/isometric/canvas_renderer.hpp"

namespace qv {

std::int64_t IsometricDrawBudgets::unit_draw_budget(int pressure_tier) const {
    // Outside the performance mode the tier plays no part and the largest 32-bit signed value
    // stands for no limit.
    if (!_modes.mobile_performance_mode) return NO_UNIT_LIMIT;
    // The stress mode measures against the general budgets, even on Android.
    if (_modes.android_runtime_budget && !_modes.unit_lod_stress) {
        // Tiers are matched exactly, without the clamp used in draw_detail_tier.
        if (pressure_tier == 2) return MOBILE_ANDROID_ISOMETRIC_CRITICAL_VISIBLE_UNITS;
        if (pressure_tier == 1) return MOBILE_ANDROID_ISOMETRIC_LOW_VISIBLE_UNITS;
        return MOBILE_ANDROID_ISOMETRIC_MAX_VISIBLE_UNITS;
    }
    if (pressure_tier == 2) return MOBILE_ISOMETRIC_CRITICAL_VISIBLE_UNITS;
    if (pressure_tier == 1) return MOBILE_ISOMETRIC_LOW_VISIBLE_UNITS;
    return MOBILE_ISOMETRIC_MAX_VISIBLE_UNITS;
}

bool IsometricDrawBudgets::uses_draw_detail_floor() const {
    return _modes.mobile_performance_mode && _modes.android_runtime_budget;
}

int IsometricDrawBudgets::draw_detail_tier(int pressure_tier) const {
    // With the floor on, tier 0 becomes 1 and tier 5 is first clamped to 2 and stays there.
    const int tier = std::clamp(pressure_tier, 0, 2);
    return uses_draw_detail_floor() ? std::max(tier, 1) : tier;
}

std::int64_t IsometricDrawBudgets::hidden_unit_presence_budget(int pressure_tier) const {
    switch (draw_detail_tier(pressure_tier)) {
    case 2:
        return MOBILE_ISOMETRIC_HIDDEN_UNIT_PRESENCE_CRITICAL_BUDGET;
    case 1:
        return MOBILE_ISOMETRIC_HIDDEN_UNIT_PRESENCE_LOW_BUDGET;
    default:
        return MOBILE_ISOMETRIC_HIDDEN_UNIT_PRESENCE_NORMAL_BUDGET;
    }
}

template <typename T>
bool IsometricDrawBudgets::_needs_send(bool& valid, T& last, const T& next) {
    // The flag, not the stored value, marks an empty cache, so the first call goes out whatever
    // the defaults hold.
    if (valid && last == next) {
        ++_config_cache_hit_count;
        return false;
    }
    // Stored before the caller has sent anything, so a caller that gets true must go on to send.
    last = next;
    valid = true;
    ++_config_cache_apply_count;
    return true;
}

void IsometricDrawBudgets::configure_draw_detail_floor(CanvasRenderer* renderer) {
    if (renderer == nullptr) return;
    const bool enabled = uses_draw_detail_floor();
    // With the floor on this is {true, 1, true, 2}, otherwise {false, 0, false, 0}; one record
    // covers both renderer calls, so they go out together.
    const Floors next{enabled, enabled ? 1 : 0, enabled, enabled ? 2 : 0};
    if (!_needs_send(_draw_floor_config_valid, _floors, next)) return;
    renderer->configure_draw_detail_floor(next.draw_enabled, next.draw_tier);
    renderer->configure_ground_detail_floor(next.ground_enabled, next.ground_tier);
}

void IsometricDrawBudgets::configure_structure_draw_budget(CanvasRenderer* renderer) {
    if (renderer == nullptr) return;
    const TierBudgets next{_modes.android_runtime_budget, MOBILE_ANDROID_ISOMETRIC_STRUCTURE_DRAW_BUDGET,
                           MOBILE_ANDROID_ISOMETRIC_STRUCTURE_DRAW_BUDGET_LOW,
                           MOBILE_ANDROID_ISOMETRIC_STRUCTURE_DRAW_BUDGET_CRITICAL};
    if (!_needs_send(_structure_budget_config_valid, _structure_budget, next)) return;
    renderer->configure_structure_draw_budget(next.enabled, next.normal, next.low, next.critical);
}

void IsometricDrawBudgets::configure_unit_draw_budget_clamp(CanvasRenderer* renderer) {
    if (renderer == nullptr) return;
    const bool android = _modes.android_runtime_budget && !_modes.unit_lod_stress;
    const TierBudgets next =
        android ? TierBudgets{_modes.mobile_performance_mode, MOBILE_ANDROID_ISOMETRIC_MAX_VISIBLE_UNITS,
                              MOBILE_ANDROID_ISOMETRIC_LOW_VISIBLE_UNITS, MOBILE_ANDROID_ISOMETRIC_CRITICAL_VISIBLE_UNITS}
                : TierBudgets{_modes.mobile_performance_mode, MOBILE_ISOMETRIC_MAX_VISIBLE_UNITS,
                              MOBILE_ISOMETRIC_LOW_VISIBLE_UNITS, MOBILE_ISOMETRIC_CRITICAL_VISIBLE_UNITS};
    if (!_needs_send(_unit_budget_config_valid, _unit_budget, next)) return;
    renderer->configure_unit_draw_budget(next.enabled, next.normal, next.low, next.critical);
}

}  // namespace qv
