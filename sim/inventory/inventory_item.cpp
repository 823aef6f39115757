/*
 * Builds gear items from arguments or JSON, writes them back to JSON and checks them. Neither way
 * of building an item rejects bad data: both store what they get, and problems show up only when
 * validate is called on the result. Reading and writing share one set of key names, so a key
 * renamed on one side alone would silently read back as its default.
 */
#include "sim/inventory/inventory_item.hpp"

#include <algorithm>
#include <set>
#include <utility>

#include "core/dict.hpp"

namespace qv {
namespace {

std::vector<std::string> read_text_list(const Json& dict, const char* key) {
    std::vector<std::string> out;
    for (const Json& element : Dict::get_array(dict, key)) {
        out.push_back(element.is_string() ? element.get<std::string>() : std::string());
    }
    return out;
}

bool contains(const std::vector<std::string>& list, const std::string& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

bool has_repeat(const std::vector<std::string>& list) {
    std::set<std::string> seen;
    for (const auto& value : list) {
        // insert yields false in second when the value is already in the set, so the scan stops at
        // the first repeat.
        if (!seen.insert(value).second) return true;
    }
    return false;
}

}  // namespace

InventoryItem InventoryItem::create(std::string id, std::string display_name, std::string slot, std::int64_t tier_min,
                                    std::int64_t tier_max, std::vector<std::string> race_variant_ids,
                                    std::vector<std::string> stat_hook_ids, bool starter) {
    InventoryItem item;
    item.id = std::move(id);
    item.display_name = std::move(display_name);
    item.slot = std::move(slot);
    item.tier_min = tier_min;
    item.tier_max = tier_max;
    item.race_variant_ids = std::move(race_variant_ids);
    item.stat_hook_ids = std::move(stat_hook_ids);
    item.starter = starter;
    return item;
}

InventoryItem InventoryItem::from_dict(const Json& dict) {
    InventoryItem item;
    item.id = Dict::get_string(dict, "id");
    item.display_name = Dict::get_string(dict, "display_name");
    item.slot = Dict::get_string(dict, "slot");
    // The fallback is the field's own initial value, 1. A dict with tier_min 3 and no tier_max
    // therefore becomes 3 to 1, which validate rejects.
    item.tier_min = Dict::get_int(dict, "tier_min", item.tier_min);
    item.tier_max = Dict::get_int(dict, "tier_max", item.tier_max);
    item.race_variant_ids = read_text_list(dict, "race_variant_ids");
    item.stat_hook_ids = read_text_list(dict, "stat_hook_ids");
    item.starter = Dict::get_bool(dict, "starter", item.starter);
    return item;
}

Json InventoryItem::to_dict() const {
    Json out = Json::object();
    out["id"] = id;
    out["display_name"] = display_name;
    out["slot"] = slot;
    out["tier_min"] = tier_min;
    out["tier_max"] = tier_max;
    out["race_variant_ids"] = race_variant_ids;
    out["stat_hook_ids"] = stat_hook_ids;
    out["starter"] = starter;
    return out;
}

std::vector<std::string> InventoryItem::validate(const std::vector<std::string>& allowed_slots,
                                                 const std::vector<std::string>& allowed_stat_hooks) const {
    // Checks add to this list instead of returning early, so one call reports every problem, in a
    // fixed order.
    std::vector<std::string> errors;
    if (id.empty()) errors.push_back("item_id_required");
    if (display_name.empty()) errors.push_back("item_display_name_required:" + id);
    if (slot.empty()) {
        errors.push_back("item_slot_required:" + id);
    } else if (!allowed_slots.empty() && !contains(allowed_slots, slot)) {
        errors.push_back("item_slot_invalid:" + id + ":" + slot);
    }
    // No separate test of tier_min against MAX_TIER is needed: a tier_min of 11 fails either as
    // above tier_max or because tier_max is above 10 too.
    if (tier_min < MIN_TIER || tier_max < MIN_TIER || tier_min > tier_max || tier_max > MAX_TIER) {
        errors.push_back("item_tier_range_invalid:" + id + ":" + std::to_string(tier_min) + "-" +
                         std::to_string(tier_max));
    }
    if (race_variant_ids.empty()) errors.push_back("item_race_variant_required:" + id);
    for (const auto& variant : race_variant_ids) {
        if (variant.empty()) errors.push_back("item_race_variant_empty:" + id);
    }
    // Empty entries count as values here: ["", ""] gives two empty errors and one duplicate error.
    // However many repeats there are, the list gets a single duplicate error.
    if (has_repeat(race_variant_ids)) errors.push_back("item_race_variant_duplicate:" + id);
    if (stat_hook_ids.empty()) errors.push_back("item_stat_hook_required:" + id);
    for (const auto& hook : stat_hook_ids) {
        if (hook.empty()) {
            // An empty hook is reported only as empty, never also as missing from the allow-list.
            errors.push_back("item_stat_hook_empty:" + id);
        } else if (!allowed_stat_hooks.empty() && !contains(allowed_stat_hooks, hook)) {
            errors.push_back("item_stat_hook_invalid:" + id + ":" + hook);
        }
    }
    if (has_repeat(stat_hook_ids)) errors.push_back("item_stat_hook_duplicate:" + id);
    return errors;
}

}  // namespace qv
