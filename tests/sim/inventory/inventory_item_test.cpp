/*
 * Checks how a single inventory item is converted to and from a JSON dictionary, and which errors
 * its validation reports. Reading is lenient, replacing missing or mistyped values with defaults,
 * while validation returns a list of error strings. That list is compared whole, so both the order
 * and the number of errors count.
 */
#include "sim/inventory/inventory_item.hpp"

#include <gtest/gtest.h>

namespace qv {
namespace {

// Passes validation against the lists used below. The starter flag is left out of the call and is
// therefore false.
InventoryItem sound_item() {
    return InventoryItem::create("elf_bow", "Elf Bow", "weapon", 2, 4, {"neutral", "elf"}, {"unit_damage"});
}

TEST(InventoryItem, DictionaryRoundTrip) {
    const InventoryItem item = sound_item();
    const Json dict = item.to_dict();
    EXPECT_EQ(dict, Json::parse(R"({"id":"elf_bow","display_name":"Elf Bow","slot":"weapon","tier_min":2,
        "tier_max":4,"race_variant_ids":["neutral","elf"],"stat_hook_ids":["unit_damage"],"starter":false})"));
    const InventoryItem back = InventoryItem::from_dict(dict);
    // Comparing dictionaries covers all eight fields at once.
    EXPECT_EQ(back.to_dict(), dict);
    EXPECT_FALSE(item.starter);
}

TEST(InventoryItem, FromDictReadsDefaultsForMissingAndMistypedValues) {
    const InventoryItem empty = InventoryItem::from_dict(Json::object());
    EXPECT_EQ(empty.to_dict(), InventoryItem().to_dict());
    EXPECT_EQ(empty.tier_min, 1);
    EXPECT_EQ(empty.tier_max, 1);

    // Values are not converted between kinds: the number 7 does not become the id "7", and 1 does
    // not count as true.
    const InventoryItem odd = InventoryItem::from_dict(Json::parse(
        R"({"id":7,"slot":["weapon"],"tier_min":3.9,"tier_max":"5","race_variant_ids":["elf",4],
            "stat_hook_ids":"unit_hp","starter":1})"));
    EXPECT_EQ(odd.id, "");
    EXPECT_EQ(odd.slot, "");
    EXPECT_EQ(odd.tier_min, 3);  // a real is truncated
    EXPECT_EQ(odd.tier_max, 1);  // text is not a number
    // A mistyped element becomes an empty string and keeps its place, whereas a value that is no
    // list at all gives an empty list.
    EXPECT_EQ(odd.race_variant_ids, (std::vector<std::string>{"elf", ""}));
    EXPECT_TRUE(odd.stat_hook_ids.empty());
    EXPECT_FALSE(odd.starter);

    // Not a dictionary at all: every field at its default, no crash.
    EXPECT_EQ(InventoryItem::from_dict(Json::array({1, 2})).to_dict(), InventoryItem().to_dict());
    // Too large for an integer, so the default is used; 3.9 above fits and is truncated.
    EXPECT_EQ(InventoryItem::from_dict(Json::parse(R"({"tier_min":1e300})")).tier_min, 1);
}

TEST(InventoryItem, ValidationErrorsInOrder) {
    const std::vector<std::string> slots = {"weapon", "helm"};
    const std::vector<std::string> hooks = {"unit_damage", "unit_hp"};
    struct Case {
        const char* name;
        InventoryItem item;
        std::vector<std::string> errors;
    };
    // Errors run from id, name and slot to variants and hooks, as the blank item shows; its
    // default tiers 1 and 1 are valid. Tiers must lie within 1 to 10 with the minimum not above
    // the maximum, so 0-0 fails although the two are equal. Each empty variant is reported, but
    // the repeat once: "", "elf", "" gives two empty errors and one duplicate. An empty hook is
    // reported as empty and not also as invalid.
    const std::vector<Case> cases = {
        {"sound", sound_item(), {}},
        {"blank", InventoryItem(),
         {"item_id_required", "item_display_name_required:", "item_slot_required:", "item_race_variant_required:",
          "item_stat_hook_required:"}},
        {"tiers reversed", InventoryItem::create("a", "A", "weapon", 3, 2, {"neutral"}, {"unit_damage"}),
         {"item_tier_range_invalid:a:3-2"}},
        {"tier past ten", InventoryItem::create("a", "A", "weapon", 1, 11, {"neutral"}, {"unit_damage"}),
         {"item_tier_range_invalid:a:1-11"}},
        {"tier zero", InventoryItem::create("a", "A", "weapon", 0, 0, {"neutral"}, {"unit_damage"}),
         {"item_tier_range_invalid:a:0-0"}},
        {"full range", InventoryItem::create("a", "A", "weapon", 1, 10, {"neutral"}, {"unit_damage"}), {}},
        {"slot outside list", InventoryItem::create("a", "A", "cape", 1, 1, {"neutral"}, {"unit_damage"}),
         {"item_slot_invalid:a:cape"}},
        {"variants repeat", InventoryItem::create("a", "A", "weapon", 1, 1, {"neutral", "neutral"}, {"unit_damage"}),
         {"item_race_variant_duplicate:a"}},
        {"empty variants", InventoryItem::create("a", "A", "weapon", 1, 1, {"", "elf", ""}, {"unit_damage"}),
         {"item_race_variant_empty:a", "item_race_variant_empty:a", "item_race_variant_duplicate:a"}},
        {"hooks", InventoryItem::create("a", "A", "helm", 1, 1, {"orc"}, {"unit_hp", "", "gold", "unit_hp"}),
         {"item_stat_hook_empty:a", "item_stat_hook_invalid:a:gold", "item_stat_hook_duplicate:a"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.item.validate(slots, hooks), c.errors) << c.name;
    }
}

// An empty list of allowed values means that anything is accepted, not that nothing is. Each list
// works alone: with only slots given, "cape" is reported and "gold" passes, and with only hooks
// given it is the other way round.
TEST(InventoryItem, EmptyAllowListsSkipTheirChecks) {
    const InventoryItem item = InventoryItem::create("a", "A", "cape", 1, 1, {"neutral"}, {"gold"});
    EXPECT_TRUE(item.validate().empty());
    EXPECT_EQ(item.validate({"weapon"}), (std::vector<std::string>{"item_slot_invalid:a:cape"}));
    EXPECT_EQ(item.validate({}, {"unit_hp"}), (std::vector<std::string>{"item_stat_hook_invalid:a:gold"}));
}

}  // namespace
}  // namespace qv
