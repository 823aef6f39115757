/*
 * Builds the gear catalog as one chain: the generated file is read and filtered, its entries are
 * put after the built-in starters, and all of them become items grouped by slot. The process-wide
 * accessors run that chain through two lazily filled stages held in one shared state, the contents
 * stage asking for the generated one. The reading, building and checking steps keep no state of
 * their own, so they also work on entries or contents a caller supplies. Validation only reports;
 * it removes nothing from the catalog.
 */
#include "sim/inventory/inventory_catalog.hpp"

#include <algorithm>
#include <mutex>
#include <set>

#include "core/atomic_file.hpp"
#include "core/data_path.hpp"
#include "core/dict.hpp"
#include "sim/content/content_catalog.hpp"

namespace qv {
namespace {

// One unknown name fails the whole entry: "neutral" beside a name that is no race id is refused,
// although "neutral" alone passes.
bool variants_pass(const Json& entry, const std::vector<std::string>& race_ids) {
    const Json& variants = Dict::get_array(entry, "race_variant_ids");
    if (variants.empty()) return false;
    for (const Json& variant : variants) {
        if (!variant.is_string()) return false;
        const auto& name = variant.get_ref<const std::string&>();
        if (name == InventoryCatalog::RACE_VARIANT_NEUTRAL) continue;
        if (std::find(race_ids.begin(), race_ids.end(), name) == race_ids.end()) return false;
    }
    return true;
}

// The process-wide catalog. The generated entries and the item cache each
// fill under their own once-flag; nothing is visible to a reader before its
// fill has finished, and neither container changes afterwards.
struct CatalogState {
    // The contents fill runs the generated fill inside it, so the two need separate flags: a
    // call_once entered again on its own flag from within would deadlock.
    std::once_flag generated_once;
    std::vector<Json> generated;
    std::once_flag contents_once;
    InventoryCatalog::Contents contents;
};

CatalogState& state() {
    // Made at the first call, which the language guards against concurrent callers, so it does not
    // depend on the order in which other globals are initialised.
    static CatalogState instance;
    return instance;
}

const std::vector<Json>& loaded_generated() {
    CatalogState& s = state();
    // A fill that throws leaves the flag unset and the next caller tries again. A file that is
    // missing or unparsable counts as a finished fill, so the empty list then stays for the life
    // of the process.
    std::call_once(s.generated_once, [&s] {
        s.generated =
            InventoryCatalog::read_generated_file(DataPath::resolve(std::string(InventoryCatalog::GENERATED_CATALOG_PATH)));
    });
    return s.generated;
}

const InventoryCatalog::Contents& loaded_contents() {
    CatalogState& s = state();
    std::call_once(s.contents_once, [&s] { s.contents = InventoryCatalog::build_contents(loaded_generated()); });
    return s.contents;
}

// Hands out a copy, so callers may change what they get without touching the shared catalog. A
// slot name not in the map gives an empty list.
std::vector<InventoryItem> list_for(const std::map<std::string, std::vector<InventoryItem>>& by_slot,
                                    const std::string& slot) {
    const auto it = by_slot.find(slot);
    if (it == by_slot.end()) return {};
    return it->second;
}

}  // namespace

std::vector<std::string> InventoryCatalog::slot_names() { return {SLOTS.begin(), SLOTS.end()}; }

std::vector<std::string> InventoryCatalog::stat_hook_names() { return {STAT_HOOK_IDS.begin(), STAT_HOOK_IDS.end()}; }

std::vector<Json> InventoryCatalog::built_in_item_dicts() {
    struct Starter {
        const char* id;
        const char* display_name;
        std::string_view slot;
        std::string_view stat_hook;
    };
    // One starter for each of CORE_UPGRADE_SLOTS, which validate_contents requires; the aura slot
    // has none.
    static constexpr Starter STARTERS[] = {
        {"starter_training_blade", "Training Blade", SLOT_WEAPON, STAT_HOOK_UNIT_DAMAGE},
        {"starter_field_helm", "Field Helm", SLOT_HELM, STAT_HOOK_UNIT_HP},
        {"starter_padded_armor", "Padded Armor", SLOT_CHEST, STAT_HOOK_UNIT_HP},
        {"starter_guard_shield", "Guard Shield", SLOT_SHIELD, STAT_HOOK_UNIT_DAMAGE_REDUCTION},
        {"starter_scout_wings", "Scout Mobility Rig", SLOT_WINGS, STAT_HOOK_UNIT_SPEED},
        {"starter_core_plating", "Core Plating", SLOT_BASE_MODULE, STAT_HOOK_BASE_HP},
        {"starter_tower_focus", "Tower Focus", SLOT_TOWER_MODULE, STAT_HOOK_TOWER_DAMAGE},
    };
    std::vector<Json> out;
    for (const Starter& s : STARTERS) {
        // Turned into dictionaries so that build_contents reads starters and generated entries
        // through the same from_dict path.
        out.push_back(InventoryItem::create(s.id, s.display_name, std::string(s.slot), 1, 1,
                                            {std::string(RACE_VARIANT_NEUTRAL)}, {std::string(s.stat_hook)}, true)
                          .to_dict());
    }
    return out;
}

std::vector<Json> InventoryCatalog::read_generated_file(const std::string& path) {
    const auto text = AtomicFile::read_text(path);
    if (!text) return {};
    const auto parsed = JsonText::parse(*text);
    if (!parsed || !parsed->is_array()) return {};
    // Fetched once for the file, not once per entry.
    const std::vector<std::string> race_ids = ContentCatalog::race_ids();
    std::vector<Json> passing;
    for (const Json& entry : *parsed) {
        if (entry.is_object() && variants_pass(entry, race_ids)) passing.push_back(entry);
    }
    return passing;
}

InventoryCatalog::Contents InventoryCatalog::build_contents(const std::vector<Json>& generated) {
    Contents contents;
    for (const auto slot : SLOTS) {
        // Indexing alone creates the empty list, so a slot without items, such as aura among the
        // starters, is still present as a key.
        contents.items_by_slot[std::string(slot)];
        contents.starter_items_by_slot[std::string(slot)];
    }
    std::vector<Json> dicts = built_in_item_dicts();
    // Built-ins come first, so they lead in each list, and when a generated entry reuses a
    // starter's id it is the later one that is reported as the duplicate.
    dicts.insert(dicts.end(), generated.begin(), generated.end());
    for (const Json& dict : dicts) {
        InventoryItem item = InventoryItem::from_dict(dict);
        // The item is copied into the slot lists before it is moved into the full list; moving it
        // first would leave the copies and the slot key empty or unspecified.
        contents.items_by_slot[item.slot].push_back(item);
        if (item.starter) contents.starter_items_by_slot[item.slot].push_back(item);
        contents.items.push_back(std::move(item));
    }
    return contents;
}

std::vector<std::string> InventoryCatalog::validate_contents(const Contents& contents) {
    const std::vector<std::string> slots = slot_names();
    const std::vector<std::string> hooks = stat_hook_names();
    std::vector<std::string> errors;
    std::set<std::string> seen;
    for (const InventoryItem& item : contents.items) {
        // The first holder of an id passes and each further one adds an error, so three items with
        // one id give two errors.
        if (!seen.insert(item.id).second) errors.push_back("duplicate_item_id:" + item.id);
        for (auto& error : item.validate(slots, hooks)) errors.push_back(std::move(error));
    }
    for (const auto slot : CORE_UPGRADE_SLOTS) {
        // Looked up with find because contents is const and, when made by hand, may lack the slot;
        // a missing key and an empty list give the same error.
        const auto it = contents.starter_items_by_slot.find(std::string(slot));
        if (it == contents.starter_items_by_slot.end() || it->second.empty()) {
            errors.push_back("starter_item_missing:" + std::string(slot));
        }
    }
    return errors;
}

std::vector<InventoryItem> InventoryCatalog::starter_items_for_slot(const std::string& slot) {
    return list_for(loaded_contents().starter_items_by_slot, slot);
}

std::vector<InventoryItem> InventoryCatalog::items_for_slot(const std::string& slot) {
    return list_for(loaded_contents().items_by_slot, slot);
}

std::vector<InventoryItem> InventoryCatalog::all_items() { return loaded_contents().items; }

// Needs only the generated stage, so it does not build the items.
std::vector<Json> InventoryCatalog::generated_entries() { return loaded_generated(); }

// Checks the whole catalog afresh at each call; the result is not kept.
std::vector<std::string> InventoryCatalog::validate_all() { return validate_contents(loaded_contents()); }

}  // namespace qv
