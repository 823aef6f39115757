#pragma once
// How much the isometric canvas mode may draw: the unit draw budget the
// budget pass cuts a snapshot to, the draw-detail tier, the Android floors,
// the hidden-unit presence budget, and the three renderer configurations,
// each behind a change cache so the renderer hears a value only once.
#include <cstdint>

namespace qv {

class CanvasRenderer;

// The scene's run modes the budgets read; fixed at set-up.
struct IsometricModes {
    bool mobile_performance_mode = false;
    bool android_runtime_budget = false;
    bool unit_lod_stress = false;
};

class IsometricDrawBudgets {
public:
    static constexpr std::int64_t NO_UNIT_LIMIT = 2147483647;
    static constexpr int MOBILE_ISOMETRIC_MAX_VISIBLE_UNITS = 24;
    static constexpr int MOBILE_ISOMETRIC_LOW_VISIBLE_UNITS = 12;
    static constexpr int MOBILE_ISOMETRIC_CRITICAL_VISIBLE_UNITS = 6;
    static constexpr int MOBILE_ANDROID_ISOMETRIC_MAX_VISIBLE_UNITS = 16;
    static constexpr int MOBILE_ANDROID_ISOMETRIC_LOW_VISIBLE_UNITS = 10;
    static constexpr int MOBILE_ANDROID_ISOMETRIC_CRITICAL_VISIBLE_UNITS = 6;
    static constexpr int MOBILE_ANDROID_ISOMETRIC_STRUCTURE_DRAW_BUDGET = 12;
    static constexpr int MOBILE_ANDROID_ISOMETRIC_STRUCTURE_DRAW_BUDGET_LOW = 8;
    static constexpr int MOBILE_ANDROID_ISOMETRIC_STRUCTURE_DRAW_BUDGET_CRITICAL = 4;
    static constexpr int MOBILE_ISOMETRIC_HIDDEN_UNIT_PRESENCE_NORMAL_BUDGET = 0;
    static constexpr int MOBILE_ISOMETRIC_HIDDEN_UNIT_PRESENCE_LOW_BUDGET = 0;
    static constexpr int MOBILE_ISOMETRIC_HIDDEN_UNIT_PRESENCE_CRITICAL_BUDGET = 0;

    IsometricDrawBudgets() = default;
    explicit IsometricDrawBudgets(const IsometricModes& modes) : _modes(modes) {}
    const IsometricModes& modes() const { return _modes; }

    // The most units the budget pass hands the renderer at `pressure_tier`.
    std::int64_t unit_draw_budget(int pressure_tier) const;
    bool uses_draw_detail_floor() const;
    // 0..2: the tier clamped, lifted to at least 1 under the Android floor.
    int draw_detail_tier(int pressure_tier) const;
    std::int64_t hidden_unit_presence_budget(int pressure_tier) const;

    // Each does nothing without a renderer; with one it sends its values only
    // when they differ from the last ones sent (counted as applies, else hits).
    void configure_draw_detail_floor(CanvasRenderer* renderer);
    void configure_structure_draw_budget(CanvasRenderer* renderer);
    void configure_unit_draw_budget_clamp(CanvasRenderer* renderer);

    std::int64_t config_cache_hit_count() const { return _config_cache_hit_count; }
    std::int64_t config_cache_apply_count() const { return _config_cache_apply_count; }

private:
    struct TierBudgets {
        bool enabled = false;
        int normal = -1;
        int low = -1;
        int critical = -1;
        friend bool operator==(const TierBudgets&, const TierBudgets&) = default;
    };
    struct Floors {
        bool draw_enabled = false;
        int draw_tier = -1;
        bool ground_enabled = false;
        int ground_tier = -1;
        friend bool operator==(const Floors&, const Floors&) = default;
    };
    // True when `next` must be sent (the cache was empty or differs); counts the outcome.
    template <typename T>
    bool _needs_send(bool& valid, T& last, const T& next);

    IsometricModes _modes;
    std::int64_t _config_cache_hit_count = 0;
    std::int64_t _config_cache_apply_count = 0;
    bool _draw_floor_config_valid = false;
    Floors _floors;
    bool _structure_budget_config_valid = false;
    TierBudgets _structure_budget;
    bool _unit_budget_config_valid = false;
    TierBudgets _unit_budget;
};

}  // namespace qv
