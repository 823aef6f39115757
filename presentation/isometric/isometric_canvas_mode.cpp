/*
 * Runs snapshots through the unit budget and hands the result to an attached renderer. sync does
 * the whole handover, with settings and report ahead of the snapshot; update repeats it when the
 * pressure tier has changed and then advances the visuals. The run modes live in `_budgets`, so
 * configure belongs before the first sync.
 */
#include "presentation/isometric/isometric_canvas_mode.hpp"

#include "presentation/isometric/canvas_renderer.hpp"

namespace qv {

void IsometricCanvasMode::configure(const IsometricModes& modes) { _budgets = IsometricDrawBudgets(modes); }

void IsometricCanvasMode::sync(const Json& snapshot, const SceneState& state) {
    if (_renderer == nullptr) return;
    // Copied because the modes set by configure replace those in the caller's view.
    IsometricBudgetView view = state.view;
    view.modes = _budgets.modes();
    const Json& budgeted = _selection.budget_snapshot(snapshot, view);
    _budgets.configure_draw_detail_floor(_renderer);
    _budgets.configure_structure_draw_budget(_renderer);
    _budgets.configure_unit_draw_budget_clamp(_renderer);
    _renderer->configure_draw_detail_tier(_budgets.draw_detail_tier(view.pressure_tier));
    if (_selection.report_payload().empty()) {
        _renderer->clear_budget_snapshot_report();
    } else {
        _renderer->configure_budget_snapshot_report(_selection.report_payload());
    }
    _renderer->update_snapshot(budgeted, view.human_player_id, view.camera_focus_mu, state.camera_zoom,
                               view.selection(), state.visual_time);
    _last_synced_pressure_tier = view.pressure_tier;
}

void IsometricCanvasMode::update(double delta, const SceneState& state, const Json& latest_snapshot) {
    if (_renderer == nullptr) return;
    _budgets.configure_draw_detail_floor(_renderer);
    _budgets.configure_structure_draw_budget(_renderer);
    const int tier = state.view.pressure_tier;
    // The synced tier starts at -1, so a first update at tier 0 also syncs. While the snapshot is
    // empty the tier stays unsynced and the next update tries again.
    if (tier != _last_synced_pressure_tier && latest_snapshot.is_object() && !latest_snapshot.empty()) {
        sync(latest_snapshot, state);
    }
    _renderer->advance_visual(delta, state.view.camera_focus_mu, state.camera_zoom, state.view.selection(),
                              state.visual_time, _budgets.draw_detail_tier(tier));
}

const Json& IsometricCanvasMode::merge(Json& latest_snapshot, const Json& partial) const {
    // The merge is shallow: a "units" list in `partial` replaces the whole old list. Building it
    // in a copy leaves `latest_snapshot` untouched until the end.
    Json merged = latest_snapshot.is_object() ? latest_snapshot : Json::object();
    if (partial.is_object()) {
        for (auto it = partial.begin(); it != partial.end(); ++it) merged[it.key()] = it.value();
    }
    latest_snapshot = std::move(merged);
    return latest_snapshot;
}

void IsometricCanvasMode::clear_transient_visual_state(const std::function<void()>& invalidate_report_cache) {
    if (_renderer == nullptr) return;
    _renderer->clear_transient_visual_state_for_isolated_snapshot();
    if (invalidate_report_cache) invalidate_report_cache();
}

void IsometricCanvasMode::show_command_marker(const glm::vec2& target_mu, std::string_view kind) {
    if (!_enabled || _renderer == nullptr) return;
    _renderer->show_command_marker(target_mu, kind);
}

}  // namespace qv
