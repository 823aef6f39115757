#pragma once
// What the budget pass reads of the scene besides the snapshot: the run
// modes, pressure tier, local player, camera focus, selection and the race
// of a player, with the per-unit readings every part of the pass shares.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "core/json_text.hpp"
#include "presentation/isometric/budget_unit_reading.hpp"
#include "presentation/isometric/isometric_draw_budgets.hpp"

namespace qv {

struct IsometricBudgetView {
    IsometricModes modes;
    int pressure_tier = 0;
    // The host's human player; 0 without a host.
    std::int64_t human_player_id = 0;
    glm::vec2 camera_focus_mu{0.0f, 0.0f};
    // Not owned; none reads as an empty selection.
    const std::vector<std::uint32_t>* selected_unit_ids = nullptr;
    // The race of a player's visuals; "human" when not given.
    std::function<std::string(std::int64_t)> race_for_player;

    const std::vector<std::uint32_t>& selection() const;
    bool is_selected(std::int64_t unit_id) const;
    // The unit's "race_id", else its owner's race.
    std::string unit_race_id(const Json& unit) const;
    std::string unit_race_id(const BudgetUnitReading& unit) const;
    // Squared distance from the unit's ("x", "y") to the camera focus.
    double unit_distance_sq(const Json& unit) const;
    double unit_distance_sq(const BudgetUnitReading& unit) const;
};

}  // namespace qv
