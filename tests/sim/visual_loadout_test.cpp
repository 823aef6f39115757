/*
 * Checks the visual loadout built from a player's upgrades and race, and the cache in front of it.
 * Upgrade tiers and the race form a key; for_player hands out one shared loadout per key, while
 * build makes a fresh one that serves as the reference. Equality between two for_player results
 * compares pointers, so it proves sharing, whereas comparing dereferenced results proves equal
 * content. The last test has several threads make their first calls together.
 */
#include "sim/visual_loadout.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace qv {
namespace {

// The slots in cache key order. The first five are stored under "unit" and the last two under
// "structures".
const std::vector<std::string> ALL_SLOTS = {"weapon", "helm", "armor", "shield", "wings", "base_module", "tower_module"};

// Finds a slot in whichever half holds it. The reference points into the loadout, so the caller
// must keep that alive; a slot in neither half makes at() throw.
const Json& entry_of(const Json& loadout, const std::string& slot) {
    const bool unit = loadout.at("unit").contains(slot);
    return (unit ? loadout.at("unit") : loadout.at("structures")).at(slot);
}

// Each expected row holds the driving upgrade id, item id, display name and stat hooks. The two
// module slots are driven by wall_fortify and tower_guard, so their slot name differs from their
// upgrade id.
TEST(VisualLoadout, EmptyUpgradesGiveAnUnownedLoadoutWithFixedItems) {
    // The item fields follow from the built-in starter items; changing them is a visible gear change.
    const Json expected_items = Json::parse(R"({
        "weapon": ["weapon", "starter_training_blade", "Training Blade", ["unit_damage"]],
        "helm": ["helm", "starter_field_helm", "Field Helm", ["unit_hp"]],
        "armor": ["armor", "starter_padded_armor", "Padded Armor", ["unit_hp"]],
        "shield": ["shield", "starter_guard_shield", "Guard Shield", ["unit_damage_reduction"]],
        "wings": ["wings", "starter_scout_wings", "Scout Mobility Rig", ["unit_speed"]],
        "base_module": ["wall_fortify", "starter_core_plating", "Core Plating", ["base_hp"]],
        "tower_module": ["tower_guard", "starter_tower_focus", "Tower Focus", ["tower_damage"]]})");
    EXPECT_EQ(VisualLoadout::cache_key(Json::object(), "human"),
              "human|weapon:0|helm:0|armor:0|shield:0|wings:0|base_module:0|tower_module:0");
    const auto loadout = VisualLoadout::for_player(Json::object(), "human");
    ASSERT_TRUE(loadout);
    EXPECT_EQ(loadout->at("version"), 1);
    EXPECT_EQ(loadout->size(), 4u);
    EXPECT_EQ(loadout->at("unit").size(), 5u);
    EXPECT_EQ(loadout->at("structures").size(), 2u);
    EXPECT_EQ(loadout->at("flat_tiers").size(), 7u);
    for (const auto& slot : ALL_SLOTS) {
        const Json& e = entry_of(*loadout, slot);
        const Json& want = expected_items.at(slot);
        // The ten fields are the ones checked below, so a field added to an entry fails here until
        // it is covered.
        EXPECT_EQ(e.size(), 10u) << slot;
        EXPECT_EQ(e.at("slot"), slot);
        EXPECT_EQ(e.at("tier"), 0) << slot;
        EXPECT_EQ(e.at("tier_group"), 0) << slot;
        EXPECT_EQ(e.at("owned"), false) << slot;
        EXPECT_EQ(e.at("legacy_upgrade_id"), want[0]) << slot;
        EXPECT_EQ(e.at("item_id"), want[1]) << slot;
        EXPECT_EQ(e.at("display_name"), want[2]) << slot;
        EXPECT_EQ(e.at("stat_hook_ids"), want[3]) << slot;
        EXPECT_EQ(e.at("race_variant_id"), "human");
        EXPECT_EQ(e.at("fallback_variant_id"), "neutral");
        EXPECT_EQ(loadout->at("flat_tiers").at(slot), 0);
    }
}

// The tier is kept as given, while the tier group is bounded to 0 through 10: weapon 12 stays tier
// 12 in group 10, and helm -1 stays -1 in group 0. Owned means a tier above 0.
TEST(VisualLoadout, TiersFromUpgradesAndRaces) {
    struct Case {
        Json upgrades;
        std::string race;
        std::string slot;
        std::int64_t tier;
        std::int64_t tier_group;
        bool owned;
    };
    const std::vector<Case> cases = {
        {{{"wall_fortify", 3}}, "dwarf", "base_module", 3, 3, true},
        {{{"tower_guard", 5}}, "elf", "tower_module", 5, 5, true},
        {{{"weapon", 12}}, "orc", "weapon", 12, 10, true},
        {{{"helm", -1}}, "devil", "helm", -1, 0, false},
        {{{"armor", 10}}, "human", "armor", 10, 10, true},
        {{{"shield", 2.7}}, "human", "shield", 2, 2, true},  // reals from JSON text truncate
        {{{"wings", "3"}}, "human", "wings", 0, 0, false},   // a non-number counts as absent
        {{{"weapon", 4}}, "human", "armor", 0, 0, false},    // other slots stay at 0
    };
    for (const Case& c : cases) {
        const auto loadout = VisualLoadout::for_player(c.upgrades, c.race);
        const Json& e = entry_of(*loadout, c.slot);
        const std::string label = c.upgrades.dump() + " " + c.slot;
        EXPECT_EQ(e.at("tier"), c.tier) << label;
        EXPECT_EQ(e.at("tier_group"), c.tier_group) << label;
        EXPECT_EQ(e.at("owned"), c.owned) << label;
        EXPECT_EQ(e.at("race_variant_id"), c.race) << label;
        EXPECT_EQ(loadout->at("flat_tiers").at(c.slot), c.tier) << label;
        // The cached result must hold the same content as an uncached build from the same input.
        EXPECT_EQ(*loadout, VisualLoadout::build(c.upgrades, c.race)) << label;
    }
}

// Crit is set but missing from the key, because it drives no slot; the modules appear under their
// slot names, not their upgrade ids.
TEST(VisualLoadout, KeyCoversRaceAndTheSevenDrivingTiersOnly) {
    const Json upgrades = {{"weapon", 3}, {"armor", 2}, {"wings", 1}, {"tower_guard", 5}, {"crit", 4}};
    EXPECT_EQ(VisualLoadout::cache_key(upgrades, "human"),
              "human|weapon:3|helm:0|armor:2|shield:0|wings:1|base_module:0|tower_module:5");

    Json other = upgrades;
    other["crit"] = 1;
    other["poison"] = 3;
    other["spawn_rate"] = 2;
    other["food_cap"] = 6;
    // Compares pointers: the two upgrade sets differ just in ids outside the key, so both calls
    // must return the same object.
    EXPECT_EQ(VisualLoadout::for_player(upgrades, "human"), VisualLoadout::for_player(other, "human"));
    // This upgrade drives base_module, so its tier goes from 0 to 1 and the key changes with it.
    other["wall_fortify"] = 1;
    EXPECT_NE(VisualLoadout::for_player(upgrades, "human"), VisualLoadout::for_player(other, "human"));
    EXPECT_NE(VisualLoadout::for_player(upgrades, "human"), VisualLoadout::for_player(upgrades, "elf"));

    // Not a dictionary: every tier reads 0.
    EXPECT_EQ(VisualLoadout::for_player(Json::array({1}), "orc"), VisualLoadout::for_player(Json::object(), "orc"));
}

// The key keeps the race as given, so it starts with the bare separator; the fallback to "neutral"
// shows in the entries.
TEST(VisualLoadout, EmptyRaceReadsNeutral) {
    const auto loadout = VisualLoadout::for_player(Json::object(), "");
    EXPECT_EQ(VisualLoadout::cache_key(Json::object(), "").substr(0, 8), "|weapon:");
    for (const auto& slot : ALL_SLOTS) EXPECT_EQ(entry_of(*loadout, slot).at("race_variant_id"), "neutral");
}

// Armor is the slot whose inventory name differs here, and an unknown slot maps to an empty
// upgrade id.
TEST(VisualLoadout, SlotMappingsAndFallbackNames) {
    EXPECT_EQ(VisualLoadout::inventory_slot_for("armor"), "chest");
    EXPECT_EQ(VisualLoadout::inventory_slot_for("weapon"), "weapon");
    EXPECT_EQ(VisualLoadout::legacy_upgrade_for_slot("base_module"), "wall_fortify");
    EXPECT_EQ(VisualLoadout::legacy_upgrade_for_slot("aura"), "");
    EXPECT_EQ(VisualLoadout::slot_display_name("base_module"), "Base Module");
    EXPECT_EQ(VisualLoadout::slot_display_name("tower_module"), "Tower Module");
    EXPECT_EQ(VisualLoadout::slot_display_name("weapon"), "Weapon");
}

// ctest runs every test in a process of its own: these threads are the first
// to reach both the item catalog and the loadout cache.
TEST(VisualLoadout, ConcurrentFirstCallsShareOneCompleteLoadout) {
    constexpr int THREADS = 8;
    std::atomic<int> ready{0};
    // Sized before any thread starts, so each thread appends to its own inner vector and the outer
    // one does not move.
    std::vector<std::vector<std::shared_ptr<const Json>>> results(THREADS);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        // The index is captured by value because the loop goes on changing it; the rest is
        // captured by reference and outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            ready.fetch_add(1);
            // Spins until all eight threads have arrived, so that their first calls overlap as
            // much as possible.
            while (ready.load() < THREADS) {
            }
            for (int round = 0; round < 40; ++round) {
                // One key shared by all threads, and one per thread and round.
                results[t].push_back(VisualLoadout::for_player({{"weapon", 3}}, "human"));
                // Makes 8 * 40 = 320 separate keys. Each round pushes two results, the shared one
                // at index 2 * round and this one right after it.
                results[t].push_back(VisualLoadout::for_player({{"helm", round}, {"wings", t}}, "elf"));
            }
        });
    }
    // Joining first makes it valid to read the results without a lock.
    for (auto& thread : threads) thread.join();

    const auto shared = VisualLoadout::for_player({{"weapon", 3}}, "human");
    EXPECT_EQ(*shared, VisualLoadout::build({{"weapon", 3}}, "human"));
    for (int t = 0; t < THREADS; ++t) {
        for (int round = 0; round < 40; ++round) {
            // Pointer equality: racing first calls must settle on one object, and later calls must
            // still return it.
            EXPECT_EQ(results[t][2 * round], shared);
            const Json upgrades = {{"helm", round}, {"wings", t}};
            EXPECT_EQ(results[t][2 * round + 1], VisualLoadout::for_player(upgrades, "elf"));
            // Content equality with a fresh build would expose a loadout that was handed out half
            // filled.
            EXPECT_EQ(*results[t][2 * round + 1], VisualLoadout::build(upgrades, "elf"));
        }
    }
}

}  // namespace
}  // namespace qv
