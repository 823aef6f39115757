/*
 * Describes a player's visible equipment and structures as JSON, built from upgrade tiers and
 * race, and shares one read-only copy per distinct input. for_player turns the input into a text
 * key, looks it up in a process-wide cache and calls build on a miss. Both cache_key and build
 * read tiers through slot_tier, so equal keys mean equal loadouts. Entries are not evicted here,
 * so the cache grows with each new combination.
 */
#include "sim/visual_loadout.hpp"

#include <algorithm>
#include <map>
#include <mutex>
#include <shared_mutex>

#include "core/dict.hpp"
#include "sim/inventory/inventory_catalog.hpp"

namespace qv {
namespace {

std::int64_t slot_tier(const Json& upgrades, std::string_view slot) {
    return Dict::get_int(upgrades, VisualLoadout::legacy_upgrade_for_slot(slot), 0);
}

Json slot_entry(const Json& upgrades, std::string_view slot, const std::string& race_variant_id) {
    const std::int64_t tier = slot_tier(upgrades, slot);
    const std::vector<InventoryItem> starters =
        InventoryCatalog::starter_items_for_slot(VisualLoadout::inventory_slot_for(slot));
    // Points into the local vector, so it is valid only within this call; the entry takes its
    // values from it before returning. Only the first starter item counts.
    const InventoryItem* item = starters.empty() ? nullptr : &starters.front();

    Json entry = Json::object();
    entry["slot"] = std::string(slot);
    entry["tier"] = tier;
    // The raw tier stays in "tier" while the group is bounded: a tier of -2 gives group 0 and is
    // not owned.
    entry["tier_group"] = std::clamp<std::int64_t>(tier, 0, VisualLoadout::MAX_TIER_GROUP);
    entry["legacy_upgrade_id"] = VisualLoadout::legacy_upgrade_for_slot(slot);
    entry["item_id"] = item ? item->id : std::string();
    entry["display_name"] = item ? item->display_name : VisualLoadout::slot_display_name(slot);
    entry["race_variant_id"] = race_variant_id;
    entry["fallback_variant_id"] = std::string(InventoryCatalog::RACE_VARIANT_NEUTRAL);
    entry["stat_hook_ids"] = item ? item->stat_hook_ids : std::vector<std::string>{};
    entry["owned"] = tier > 0;
    return entry;
}

// Lookups share the lock; a miss builds outside it and the first loadout
// stored under a key wins, so every caller of one key sees one object.
struct LoadoutCache {
    std::shared_mutex mutex;
    std::map<std::string, std::shared_ptr<const Json>> loadouts;
};

// The function-local static is created on first use, and the language makes that initialisation
// thread-safe.
LoadoutCache& cache() {
    static LoadoutCache instance;
    return instance;
}

}  // namespace

std::string VisualLoadout::legacy_upgrade_for_slot(std::string_view slot) {
    for (const auto& [visual_slot, upgrade_id] : LEGACY_UPGRADE_BY_SLOT) {
        if (visual_slot == slot) return std::string(upgrade_id);
    }
    return {};
}

std::string VisualLoadout::inventory_slot_for(std::string_view slot) {
    if (slot == "armor") return std::string(InventoryCatalog::SLOT_CHEST);
    return std::string(slot);
}

std::string VisualLoadout::slot_display_name(std::string_view slot) {
    std::string out;
    bool word_start = true;
    for (const char c : slot) {
        if (c == '_') {
            out.push_back(' ');
            word_start = true;
        } else if (word_start && c >= 'a' && c <= 'z') {
            out.push_back(static_cast<char>(c - 'a' + 'A'));
            word_start = false;
        } else {
            out.push_back(c);
            word_start = false;
        }
    }
    return out;
}

// Keys look like "race|slot:3|slot:0", with the slots in fixed order. Any further input that build
// starts to read must be added here, or players who differ in it would share one loadout. An empty
// race keeps its own key although build treats it as neutral.
std::string VisualLoadout::cache_key(const Json& upgrades, const std::string& race_id) {
    std::string key = race_id;
    key.reserve(race_id.size() + 96);
    const auto append = [&](std::string_view slot) {
        key.push_back('|');
        key.append(slot);
        key.push_back(':');
        key.append(std::to_string(slot_tier(upgrades, slot)));
    };
    for (const auto slot : UNIT_SLOTS) append(slot);
    for (const auto slot : STRUCTURE_SLOTS) append(slot);
    return key;
}

Json VisualLoadout::build(const Json& upgrades, const std::string& race_id) {
    const std::string variant = race_id.empty() ? std::string(InventoryCatalog::RACE_VARIANT_NEUTRAL) : race_id;
    Json unit = Json::object();
    Json structures = Json::object();
    Json flat_tiers = Json::object();
    for (const auto slot : UNIT_SLOTS) {
        Json entry = slot_entry(upgrades, slot, variant);
        // The tier must be copied out before the entry is moved into its parent on the next line.
        flat_tiers[std::string(slot)] = entry["tier"];
        unit[std::string(slot)] = std::move(entry);
    }
    for (const auto slot : STRUCTURE_SLOTS) {
        Json entry = slot_entry(upgrades, slot, variant);
        flat_tiers[std::string(slot)] = entry["tier"];
        structures[std::string(slot)] = std::move(entry);
    }
    Json loadout = Json::object();
    loadout["version"] = VERSION;
    loadout["unit"] = std::move(unit);
    loadout["structures"] = std::move(structures);
    loadout["flat_tiers"] = std::move(flat_tiers);
    return loadout;
}

std::shared_ptr<const Json> VisualLoadout::for_player(const Json& upgrades, const std::string& race_id) {
    const std::string key = cache_key(upgrades, race_id);
    LoadoutCache& c = cache();
    {
        // The inner scope releases the shared lock before the exclusive one is taken below; a
        // shared_mutex cannot be upgraded, and locking it again while still holding it would be
        // undefined.
        std::shared_lock lock(c.mutex);
        const auto it = c.loadouts.find(key);
        if (it != c.loadouts.end()) return it->second;
    }
    auto built = std::make_shared<const Json>(build(upgrades, race_id));
    std::unique_lock lock(c.mutex);
    // Another thread may have stored this key during the build. try_emplace then leaves the stored
    // loadout in place and returns it, and the one built here is dropped.
    return c.loadouts.try_emplace(key, std::move(built)).first->second;
}

}  // namespace qv
