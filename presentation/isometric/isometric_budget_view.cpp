#include "presentation/isometric/isometric_budget_view.hpp"

#include <algorithm>

#include "core/dict.hpp"

namespace qv {

const std::vector<std::uint32_t>& IsometricBudgetView::selection() const {
    static const std::vector<std::uint32_t> empty;
    return selected_unit_ids != nullptr ? *selected_unit_ids : empty;
}

bool IsometricBudgetView::is_selected(std::int64_t unit_id) const {
    if (unit_id < 0 || unit_id > static_cast<std::int64_t>(UINT32_MAX)) return false;
    const std::vector<std::uint32_t>& ids = selection();
    return std::find(ids.begin(), ids.end(), static_cast<std::uint32_t>(unit_id)) != ids.end();
}

std::string IsometricBudgetView::unit_race_id(const Json& unit) const {
    const Json* race = Dict::find(unit, "race_id");
    if (race != nullptr && race->is_string() && !race->get_ref<const std::string&>().empty()) {
        return race->get<std::string>();
    }
    const std::int64_t owner = Dict::get_int(unit, "owner_id", -1);
    return race_for_player ? race_for_player(owner) : std::string("human");
}

double IsometricBudgetView::unit_distance_sq(const Json& unit) const {
    const double dx = Dict::get_real(unit, "x", 0.0) - static_cast<double>(camera_focus_mu.x);
    const double dy = Dict::get_real(unit, "y", 0.0) - static_cast<double>(camera_focus_mu.y);
    return dx * dx + dy * dy;
}

}  // namespace qv
