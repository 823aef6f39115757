/*
 * Derives the marker totals from the two constant tables, so the report follows an edit to either.
 * The marker lookup compares race ids exactly, so a differently cased id gets an empty list.
 */
#include "presentation/structures/garage_markers.hpp"

#include <algorithm>
#include <cstdint>

namespace qv {

Json GarageMarkers::manifest_report() {
    const auto factions = static_cast<std::int64_t>(LAUNCH_FACTIONS.size());
    return {{"layer", std::string(LAYER)},
            {"marker_count", factions * static_cast<std::int64_t>(CURRENT_BASE_RUNTIME_MARKERS.size())},
            {"faction_count", factions}};
}

std::vector<std::string_view> GarageMarkers::runtime_markers(std::string_view race_id) {
    if (std::find(LAUNCH_FACTIONS.begin(), LAUNCH_FACTIONS.end(), race_id) == LAUNCH_FACTIONS.end()) return {};
    return {CURRENT_BASE_RUNTIME_MARKERS.begin(), CURRENT_BASE_RUNTIME_MARKERS.end()};
}

}  // namespace qv
