#pragma once
// The art-release table of the authored gear visuals: for a gear slot, a race
// and a visual tier, whether the visual loads in matches and in the model
// gallery, and under which release status. Static and pure.
#include <string>
#include <string_view>
#include <vector>

#include "core/json_text.hpp"

namespace qv {

class ProductionEquipmentApproval {
public:
    static constexpr const char* APPROVED_FOR_RUNTIME = "approved_for_runtime";
    static constexpr const char* APPROVED_FOR_LOCKED_QA = "approved_for_locked_qa";
    static constexpr const char* REJECTED_PENDING_CONVERSION_REPLACEMENT = "rejected_pending_conversion_replacement";

    static const std::vector<std::string>& runtime_slots();
    static const std::vector<std::string>& universal_runtime_slots();
    static const std::vector<std::string>& core_launch_factions();
    static const std::vector<std::string>& core_exact_replacement_slots();
    // Per race: slot -> released visual tiers.
    static const Json& approved_exact_replacements();

    // "helmet" for "helm", else the slot unchanged.
    static std::string normalized_slot(std::string_view slot);
    static bool loads_in_gallery_and_match(std::string_view slot, std::string_view faction = "", int visual_tier = -1);
    static std::string status_for(std::string_view faction, std::string_view slot, int visual_tier = -1);
    static bool player_facing_authorized(std::string_view faction, std::string_view slot, int visual_tier = -1);
    static Json summary_for(std::string_view faction);
};

}  // namespace qv
