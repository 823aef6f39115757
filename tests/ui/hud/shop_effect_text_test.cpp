// The effect text of every upgrade at every tier, without race modifiers and
// with a race's catalogue modifiers, and the clamping rules of the values.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "sim/content/content_catalog.hpp"
#include "sim/content/race_config.hpp"
#include "sim/upgrades.hpp"
#include "ui/hud/shop_panel.hpp"

namespace qv {
namespace {

// Expected texts, tier 0 to the maximum tier, written from the rule tables.
const std::map<std::string, std::vector<std::string>> NO_MODIFIERS = {
    {"weapon",
     {"Blade bonus +0 -> +2 damage", "Blade bonus +2 -> +4 damage", "Blade bonus +4 -> +6 damage",
      "Blade bonus +6 -> +8 damage", "Blade bonus +8 -> +12 damage", "Blade bonus +12 -> +16 damage",
      "Blade bonus +16 -> +20 damage", "Blade bonus +20 -> +24 damage", "Blade bonus +24 -> +30 damage",
      "Blade bonus +30 -> +36 damage", "Blade bonus +36 -> +36 damage"}},
    {"helm",
     {"Helm armor +0 -> +1", "Helm armor +1 -> +3", "Helm armor +3 -> +5", "Helm armor +5 -> +8",
      "Helm armor +8 -> +12", "Helm armor +12 -> +15", "Helm armor +15 -> +18", "Helm armor +18 -> +21",
      "Helm armor +21 -> +24", "Helm armor +24 -> +27", "Helm armor +27 -> +27"}},
    {"armor",
     {"Conditioning HP +0 -> +5", "Conditioning HP +5 -> +10", "Conditioning HP +10 -> +15",
      "Conditioning HP +15 -> +20", "Conditioning HP +20 -> +25", "Conditioning HP +25 -> +30",
      "Conditioning HP +30 -> +35", "Conditioning HP +35 -> +40", "Conditioning HP +40 -> +45",
      "Conditioning HP +45 -> +50", "Conditioning HP +50 -> +50"}},
    {"shield",
     {"Block 0% -> 10% (cuts 60%)", "Block 10% -> 14% (cuts 60%)", "Block 14% -> 18% (cuts 60%)",
      "Block 18% -> 22% (cuts 60%)", "Block 22% -> 26% (cuts 60%)", "Block 26% -> 29% (cuts 60%)",
      "Block 29% -> 32% (cuts 60%)", "Block 32% -> 35% (cuts 60%)", "Block 35% -> 38% (cuts 60%)",
      "Block 38% -> 40% (cuts 60%)", "Block 40% -> 40% (cuts 60%)"}},
    {"wings",
     {"Rig move +0% -> +10%; attack +0% -> +8%", "Rig move +10% -> +20%; attack +8% -> +16%",
      "Rig move +20% -> +30%; attack +16% -> +24%", "Rig move +30% -> +40%; attack +24% -> +32%",
      "Rig move +40% -> +50%; attack +32% -> +40%", "Rig move +50% -> +50%; attack +40% -> +40%"}},
    {"crit",
     {"Crit 0%/1.00x -> 8%/1.50x", "Crit 8%/1.50x -> 12%/1.75x", "Crit 12%/1.75x -> 16%/2.00x",
      "Crit 16%/2.00x -> 20%/2.25x", "Crit 20%/2.25x -> 24%/2.50x", "Crit 24%/2.50x -> 24%/2.50x"}},
    {"poison",
     {"Poison 0%/0 DPS -> 25%/1 DPS; 33% slow", "Poison 25%/1 DPS -> 35%/2 DPS; 33% slow",
      "Poison 35%/2 DPS -> 45%/3 DPS; 33% slow", "Poison 45%/3 DPS -> 55%/4 DPS; 33% slow",
      "Poison 55%/4 DPS -> 65%/5 DPS; 33% slow", "Poison 65%/5 DPS -> 65%/5 DPS; 33% slow"}},
    {"evasion",
     {"Dodge 0% -> 8%", "Dodge 8% -> 14%", "Dodge 14% -> 20%", "Dodge 20% -> 26%", "Dodge 26% -> 32%",
      "Dodge 32% -> 32%"}},
    {"stun",
     {"Stun 0%/0.0s/+0 -> 6%/0.4s/+1", "Stun 6%/0.4s/+1 -> 9%/0.6s/+2", "Stun 9%/0.6s/+2 -> 12%/0.8s/+3",
      "Stun 12%/0.8s/+3 -> 15%/1.0s/+4", "Stun 15%/1.0s/+4 -> 18%/1.2s/+5", "Stun 18%/1.2s/+5 -> 18%/1.2s/+5"}},
    {"pulverize",
     {"Blast 0%/0 dmg/r0.0 -> 8%/4 dmg/r0.8", "Blast 8%/4 dmg/r0.8 -> 11%/6 dmg/r1.0",
      "Blast 11%/6 dmg/r1.0 -> 14%/8 dmg/r1.2", "Blast 14%/8 dmg/r1.2 -> 17%/10 dmg/r1.4",
      "Blast 17%/10 dmg/r1.4 -> 20%/12 dmg/r1.6", "Blast 20%/12 dmg/r1.6 -> 20%/12 dmg/r1.6"}},
    {"reflect",
     {"Direct counter 0% -> 8% (returns 50%)", "Direct counter 8% -> 12% (returns 50%)",
      "Direct counter 12% -> 16% (returns 50%)", "Direct counter 16% -> 20% (returns 50%)",
      "Direct counter 20% -> 24% (returns 50%)", "Direct counter 24% -> 24% (returns 50%)"}},
    {"spawn_rate",
     {"Wave size 1 -> 2 units", "Wave size 2 -> 3 units", "Wave size 3 -> 4 units", "Wave size 4 -> 5 units",
      "Wave size 5 -> 6 units", "Wave size 6 -> 6 units"}},
    {"food_cap",
     {"Capacity 10 -> 13 units", "Capacity 13 -> 16 units", "Capacity 16 -> 19 units", "Capacity 19 -> 22 units",
      "Capacity 22 -> 25 units", "Capacity 25 -> 28 units", "Capacity 28 -> 31 units", "Capacity 31 -> 34 units",
      "Capacity 34 -> 37 units", "Capacity 37 -> 40 units", "Capacity 40 -> 40 units"}},
    {"wall_fortify",
     {"Barricade HP +0 -> +75", "Barricade HP +75 -> +150", "Barricade HP +150 -> +225", "Barricade HP +225 -> +300",
      "Barricade HP +300 -> +375", "Barricade HP +375 -> +375"}},
    {"tower_guard",
     {"Tower shot bonus +0 -> +4 damage", "Tower shot bonus +4 -> +8 damage", "Tower shot bonus +8 -> +12 damage",
      "Tower shot bonus +12 -> +16 damage", "Tower shot bonus +16 -> +20 damage",
      "Tower shot bonus +20 -> +20 damage"}},
};

// Only the texts the dwarf's modifiers (crit +3, poison +2) change; the others read as without modifiers.
const std::map<std::string, std::vector<std::string>> DWARF = {
    {"crit",
     {"Crit 3%/1.00x -> 11%/1.50x", "Crit 11%/1.50x -> 15%/1.75x", "Crit 15%/1.75x -> 19%/2.00x",
      "Crit 19%/2.00x -> 23%/2.25x", "Crit 23%/2.25x -> 27%/2.50x", "Crit 27%/2.50x -> 27%/2.50x"}},
    {"poison",
     {"Poison 2%/0 DPS -> 27%/1 DPS; 33% slow", "Poison 27%/1 DPS -> 37%/2 DPS; 33% slow",
      "Poison 37%/2 DPS -> 47%/3 DPS; 33% slow", "Poison 47%/3 DPS -> 57%/4 DPS; 33% slow",
      "Poison 57%/4 DPS -> 67%/5 DPS; 33% slow", "Poison 67%/5 DPS -> 67%/5 DPS; 33% slow"}},
};

// Compares the effect texts that ShopPanel builds with tables written out by hand, then tries
// values outside the normal range. The first test walks through the upgrades and their tiers
// twice, once without modifiers and once with the dwarf's, and takes the wanted text from DWARF
// where that has an entry and from NO_MODIFIERS where it has none. The second test passes single
// modifiers and odd tiers straight to _effect_text_for_tier. No panel is built, since the
// functions under test are static.
TEST(ShopEffectText, EveryUpgradeAtEveryTier) {
    const RaceConfig* dwarf = ContentCatalog::get_race("dwarf");
    // A missing race has to end the test here, because the next line dereferences the pointer.
    ASSERT_NE(dwarf, nullptr);
    const Json dwarf_mods = dwarf->unit_modifiers.to_dict();
    // The loop visits only the ids in the table, so this count is what makes an upgrade added to
    // the catalogue without texts fail.
    ASSERT_EQ(NO_MODIFIERS.size(), UpgradeCatalog::PURCHASABLE_COUNT);
    for (const auto& [id, texts] : NO_MODIFIERS) {
        // Tiers run from 0 to the maximum, so weapon with a maximum of 10 needs 11 texts. The last
        // one repeats its value, +36 -> +36, because no tier follows.
        ASSERT_EQ(static_cast<std::int64_t>(texts.size()), UpgradeCatalog::max_tier(id) + 1) << id;
        // Without a tier argument the text is the one for tier 0.
        EXPECT_EQ(ShopPanel::effect_text(id), texts.front()) << id;
        for (std::size_t tier = 0; tier < texts.size(); ++tier) {
            const auto t = static_cast<std::int64_t>(tier);
            EXPECT_EQ(ShopPanel::_effect_text_for_tier(id, t), texts[tier]) << id << " tier " << tier;
            const auto changed = DWARF.find(id);
            // Indexing by tier is valid only while a DWARF list is as long as its counterpart in
            // NO_MODIFIERS; crit and poison have six texts in both. Either branch names a string
            // held by a map, so the reference copies nothing and stays valid.
            const std::string& want = changed == DWARF.end() ? texts[tier] : changed->second[tier];
            // At tier 1 the crit modifier of 3 turns 8% -> 12% into 11% -> 15%. It counts on both
            // sides of the arrow and leaves the multipliers alone.
            EXPECT_EQ(ShopPanel::_effect_text_for_tier(id, t, dwarf_mods), want) << id << " tier " << tier;
        }
    }
}

TEST(ShopEffectText, ModifiersAndClamps) {
    struct Case {
        const char* id;
        std::int64_t tier;
        // Cases without modifiers pass Json::object(), as empty braces would give a null value
        // instead of an empty object.
        Json mods;
        const char* want;
    };
    // Flat modifiers are added before the limits apply. Evasion at tier 1 would be 8 - 20 and 14 -
    // 20, and both show 0%; stun would be 18 + 95 = 113 and shows 100%. The lower limits differ: a
    // wave of 1 - 5 units stops at 0, a capacity of 10 - 40 stops at 1. Past the last tier, armor
    // shows 12 * 5 = 60 on the left, while the right side stays at the maximum tier's 50.
    const Case cases[] = {
        {"crit", 0, {{"crit_pct_flat", 3}}, "Crit 3%/1.00x -> 11%/1.50x"},
        {"food_cap", 0, {{"food_cap_flat", 2}}, "Capacity 12 -> 15 units"},
        {"evasion", 1, {{"evasion_pct_flat", -20}}, "Dodge 0% -> 0%"},
        {"stun", 5, {{"stun_pct_flat", 95}}, "Stun 100%/1.2s/+5 -> 100%/1.2s/+5"},
        {"spawn_rate", 0, {{"spawn_count_flat", -5}}, "Wave size 0 -> 0 units"},
        {"food_cap", 0, {{"food_cap_flat", -40}}, "Capacity 1 -> 1 units"},
        {"reflect", 2, {{"reflect_pct_flat", 4.0}}, "Direct counter 16% -> 20% (returns 50%)"},  // a real from JSON
        {"mystery", 3, Json::object(), "Tier 3 -> 4"},
        // Past the end of a table: its last entry; products keep growing.
        {"weapon", 12, Json::object(), "Blade bonus +36 -> +36 damage"},
        {"armor", 12, Json::object(), "Conditioning HP +60 -> +50"},
        {"wall_fortify", 7, Json::object(), "Barricade HP +525 -> +375"},
        {"tower_guard", 2, Json::object(), "Tower shot bonus +8 -> +12 damage"},
        {"helm", -2, Json::object(), "Helm armor +0 -> +0"},
    };
    for (const Case& c : cases) EXPECT_EQ(ShopPanel::_effect_text_for_tier(c.id, c.tier, c.mods), c.want) << c.id;
    // An empty table has no last entry to fall back on, so the value is 0.
    EXPECT_EQ(ShopPanel::_tier_value({}, 3), 0);
}

}  // namespace
}  // namespace qv
