#pragma once
// The isometric canvas mode of the match scene, held off: a 2D canvas
// renderer would draw the battle from budgeted snapshots in place of the 3D
// world. The scene owns one of these and enters it only while `enabled()`;
// set-up takes the flag from a detector that answers no, and the world set-up
// clears it should it ever be on. Without a renderer every call returns at
// once, and no renderer implementation ships.
#include <cstdint>
#include <functional>
#include <vector>

#include <glm/glm.hpp>

#include "core/json_text.hpp"
#include "presentation/isometric/budgeted_unit_selection.hpp"
#include "presentation/isometric/isometric_budget_view.hpp"
#include "presentation/isometric/isometric_draw_budgets.hpp"

namespace qv {

namespace engine {
class Node3D;
}

class CanvasRenderer;

class IsometricCanvasMode {
public:
    static constexpr double MOBILE_ISOMETRIC_DEFAULT_ZOOM = 0.8;

    // The scene state handed to the renderer.
    struct SceneState {
        IsometricBudgetView view;
        double camera_zoom = MOBILE_ISOMETRIC_DEFAULT_ZOOM;
        double visual_time = 0.0;
    };

    // Fixes the run modes the budgets read (at the scene's set-up).
    void configure(const IsometricModes& modes);
    const IsometricModes& modes() const { return _budgets.modes(); }

    bool enabled() const { return _enabled; }
    void set_enabled(bool enabled) { _enabled = enabled; }
    CanvasRenderer* renderer() const { return _renderer; }
    // Not owned. Nothing in the game sets one; tests attach a recording fake.
    void set_renderer(CanvasRenderer* renderer) { _renderer = renderer; }
    // The node that would hold the renderer; none, like the renderer.
    engine::Node3D* layer() const { return _layer; }
    int last_synced_pressure_tier() const { return _last_synced_pressure_tier; }

    // Budgets `snapshot`, configures the renderer and hands it the result.
    void sync(const Json& snapshot, const SceneState& state);
    // Advances the renderer; resyncs `latest_snapshot` first after a tier change.
    void update(double delta, const SceneState& state, const Json& latest_snapshot);
    // `latest_snapshot` overwritten key by key with `partial`; answers it.
    const Json& merge(Json& latest_snapshot, const Json& partial) const;
    // Drops the renderer's transient visual state; `invalidate_report_cache`
    // runs only when a renderer was told.
    void clear_transient_visual_state(const std::function<void()>& invalidate_report_cache);
    // The order paths: a command marker at the target, when a renderer exists.
    void show_command_marker(const glm::vec2& target_mu, std::string_view kind);

    IsometricDrawBudgets& budgets() { return _budgets; }
    BudgetedUnitSelection& selection() { return _selection; }
    const BudgetedUnitSelection& selection() const { return _selection; }

private:
    bool _enabled = false;
    CanvasRenderer* _renderer = nullptr;
    engine::Node3D* _layer = nullptr;
    int _last_synced_pressure_tier = -1;
    IsometricDrawBudgets _budgets;
    BudgetedUnitSelection _selection;
};

}  // namespace qv
