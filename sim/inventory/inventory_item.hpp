#pragma once
// One gear item: what a unit or structure wears in a visual slot, for which
// races, and which stat its slot stands for. The rules never read items; only
// the visual loadout does.
#include <cstdint>
#include <string>
#include <vector>

#include "core/json_text.hpp"

namespace qv {

struct InventoryItem {
    static constexpr std::int64_t MIN_TIER = 1;
    static constexpr std::int64_t MAX_TIER = 10;

    std::string id;
    std::string display_name;
    std::string slot;
    std::int64_t tier_min = 1;
    std::int64_t tier_max = 1;
    std::vector<std::string> race_variant_ids;
    std::vector<std::string> stat_hook_ids;
    bool starter = false;

    static InventoryItem create(std::string id, std::string display_name, std::string slot, std::int64_t tier_min,
                                std::int64_t tier_max, std::vector<std::string> race_variant_ids,
                                std::vector<std::string> stat_hook_ids, bool starter = false);

    // Missing keys and values of the wrong type read as the field defaults; a
    // list element that is not text reads as "" so that validation reports it.
    static InventoryItem from_dict(const Json& dict);
    Json to_dict() const;

    // Error ids, empty when the item is sound. An empty allow-list skips that check.
    std::vector<std::string> validate(const std::vector<std::string>& allowed_slots = {},
                                      const std::vector<std::string>& allowed_stat_hooks = {}) const;
};

}  // namespace qv
