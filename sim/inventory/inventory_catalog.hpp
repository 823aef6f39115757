#pragma once
// The gear catalog: seven built-in starter items followed by the items of the
// packaged generated file. The process-wide catalog is filled once, on first
// use, under std::call_once, and is read-only afterwards, so any thread may ask.
#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/json_text.hpp"
#include "sim/inventory/inventory_item.hpp"

namespace qv {

class InventoryCatalog {
public:
    static constexpr std::string_view SLOT_WEAPON = "weapon";
    static constexpr std::string_view SLOT_HELM = "helm";
    static constexpr std::string_view SLOT_CHEST = "chest";
    static constexpr std::string_view SLOT_SHIELD = "shield";
    static constexpr std::string_view SLOT_WINGS = "wings";
    static constexpr std::string_view SLOT_AURA = "aura";
    static constexpr std::string_view SLOT_BASE_MODULE = "base_module";
    static constexpr std::string_view SLOT_TOWER_MODULE = "tower_module";
    static constexpr std::array<std::string_view, 8> SLOTS = {SLOT_WEAPON, SLOT_HELM,        SLOT_CHEST,
                                                              SLOT_SHIELD, SLOT_WINGS,       SLOT_AURA,
                                                              SLOT_BASE_MODULE, SLOT_TOWER_MODULE};
    // One per visual loadout slot (the loadout's "armor" is the inventory's "chest").
    static constexpr std::array<std::string_view, 7> CORE_UPGRADE_SLOTS = {
        SLOT_WEAPON, SLOT_HELM, SLOT_CHEST, SLOT_SHIELD, SLOT_WINGS, SLOT_BASE_MODULE, SLOT_TOWER_MODULE};

    static constexpr std::string_view STAT_HOOK_UNIT_DAMAGE = "unit_damage";
    static constexpr std::string_view STAT_HOOK_UNIT_HP = "unit_hp";
    static constexpr std::string_view STAT_HOOK_UNIT_DAMAGE_REDUCTION = "unit_damage_reduction";
    static constexpr std::string_view STAT_HOOK_UNIT_SPEED = "unit_speed";
    static constexpr std::string_view STAT_HOOK_BASE_HP = "base_hp";
    static constexpr std::string_view STAT_HOOK_TOWER_DAMAGE = "tower_damage";
    static constexpr std::array<std::string_view, 6> STAT_HOOK_IDS = {
        STAT_HOOK_UNIT_DAMAGE, STAT_HOOK_UNIT_HP,     STAT_HOOK_UNIT_DAMAGE_REDUCTION,
        STAT_HOOK_UNIT_SPEED,  STAT_HOOK_BASE_HP, STAT_HOOK_TOWER_DAMAGE};

    // The variant that fits every race.
    static constexpr std::string_view RACE_VARIANT_NEUTRAL = "neutral";
    // Relative to the package root; found through DataPath::resolve.
    static constexpr std::string_view GENERATED_CATALOG_PATH = "data/inventory/inventory_item_catalog.generated.json";

    // Items in catalog order, by slot (every one of SLOTS present, plus any
    // other slot name an item uses) and the starter items by slot.
    struct Contents {
        std::vector<InventoryItem> items;
        std::map<std::string, std::vector<InventoryItem>> items_by_slot;
        std::map<std::string, std::vector<InventoryItem>> starter_items_by_slot;
    };

    // ---- The process-wide catalog (filled on first use) ----
    static std::vector<InventoryItem> starter_items_for_slot(const std::string& slot);
    static std::vector<InventoryItem> items_for_slot(const std::string& slot);
    static std::vector<InventoryItem> all_items();
    // The generated entries that passed the reader, in file order.
    static std::vector<Json> generated_entries();
    static std::vector<std::string> validate_all();

    // ---- The steps the process-wide catalog is built from ----
    // Dictionary forms of the seven built-in starter items, in catalog order.
    static std::vector<Json> built_in_item_dicts();
    // Reads a generated item file: a missing file, unparsable text or a top
    // level other than an array gives nothing; entries that are not objects,
    // or whose race variants are empty or name anything but "neutral" and the
    // content catalog's race ids, are dropped; the rest keep file order.
    static std::vector<Json> read_generated_file(const std::string& path);
    // The built-in items followed by the given generated entries.
    static Contents build_contents(const std::vector<Json>& generated);
    static std::vector<std::string> validate_contents(const Contents& contents);

    static std::vector<std::string> slot_names();
    static std::vector<std::string> stat_hook_names();
};

}  // namespace qv
