/*
 * Answers the budget pass's questions about single units from the view's fields; the Json
 * overloads read the record and forward to the BudgetUnitReading ones, so a caller that already
 * holds a reading avoids a second read.
 */
#include "presentation/isometric/isometric_budget_view.hpp"

#include <algorithm>


namespace qv {

const std::vector<std::uint32_t>& IsometricBudgetView::selection() const {
    // Static, so the returned reference stays valid when there is no selection list.
    static const std::vector<std::uint32_t> empty;
    return selected_unit_ids != nullptr ? *selected_unit_ids : empty;
}

bool IsometricBudgetView::is_selected(std::int64_t unit_id) const {
    // Checked before the narrowing cast, where 4294967296 would turn into 0 and match unit 0.
    if (unit_id < 0 || unit_id > static_cast<std::int64_t>(UINT32_MAX)) return false;
    const std::vector<std::uint32_t>& ids = selection();
    return std::find(ids.begin(), ids.end(), static_cast<std::uint32_t>(unit_id)) != ids.end();
}

std::string IsometricBudgetView::unit_race_id(const Json& unit) const {
    return unit_race_id(BudgetUnitReading::read(unit));
}

std::string IsometricBudgetView::unit_race_id(const BudgetUnitReading& unit) const {
    if (unit.race_id != nullptr) return *unit.race_id;
    return race_for_player ? race_for_player(unit.owner_id) : std::string("human");
}

double IsometricBudgetView::unit_distance_sq(const Json& unit) const {
    return unit_distance_sq(BudgetUnitReading::read(unit));
}

double IsometricBudgetView::unit_distance_sq(const BudgetUnitReading& unit) const {
    const double dx = unit.x - static_cast<double>(camera_focus_mu.x);
    const double dy = unit.y - static_cast<double>(camera_focus_mu.y);
    return dx * dx + dy * dy;
}

}  // namespace qv
