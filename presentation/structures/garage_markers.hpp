#pragma once
// The markers a launch garage's runtime model holds: the concept model itself
// and its two machinery assemblies, three for each of the five launch
// factions ("kvx_garage_v1", 15 markers). The QA report checks every garage
// for its faction's markers.
#include <array>
#include <string_view>
#include <vector>

#include "core/json_text.hpp"

namespace qv {

class GarageMarkers {
public:
    static constexpr std::string_view LAYER = "kvx_garage_v1";
    static constexpr std::string_view CONCEPT_MARKER = "GarageConceptV1";
    static constexpr std::array<std::string_view, 3> CURRENT_BASE_RUNTIME_MARKERS = {
        CONCEPT_MARKER, "GarageCraneAssembly", "GarageDriveGearAssembly"};
    static constexpr std::array<std::string_view, 5> LAUNCH_FACTIONS = {"human", "dwarf", "elf", "orc", "devil"};

    // {"layer", "marker_count", "faction_count"}.
    static Json manifest_report();
    // The three markers for a launch faction; none for any other race.
    static std::vector<std::string_view> runtime_markers(std::string_view race_id);
};

}  // namespace qv
