/*
 * Checks the inventory catalog in three stages: reading generated entries from a JSON file,
 * merging them behind the built-in items, and validating the result. The early tests hand their
 * own files or entries to the static functions, so each stage can fail on its own. The last two
 * query the packaged catalog, which is filled on first use and shared within the process. Expected
 * lists are compared whole, so the order of items and of error strings is part of what is checked.
 */
#include "sim/inventory/inventory_catalog.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/atomic_file.hpp"
#include "core/data_path.hpp"

namespace qv {
namespace {

namespace fs = std::filesystem;

// The order matters: tests compare this list with the head of the catalog, and entry i must be the
// leading starter of CORE_UPGRADE_SLOTS[i]. Adding a built-in also changes the literal counts
// below, 7 for the built-ins and 11 for the merged list.
const std::vector<std::string> BUILT_IN_IDS = {
    "starter_training_blade", "starter_field_helm",  "starter_padded_armor", "starter_guard_shield",
    "starter_scout_wings",    "starter_core_plating", "starter_tower_focus",
};

std::vector<std::string> ids_of(const std::vector<InventoryItem>& items) {
    std::vector<std::string> ids;
    for (const auto& item : items) ids.push_back(item.id);
    return ids;
}

// An entry without an id gives an empty string here, so it shows up as a mismatch in the compared
// list instead of vanishing from it.
std::vector<std::string> ids_of(const std::vector<Json>& entries) {
    std::vector<std::string> ids;
    for (const auto& entry : entries) ids.push_back(entry.value("id", ""));
    return ids;
}

// The variants are taken as raw Json, not as a list of strings, so that a test can pass null or a
// list with a number in it. The other fields are sound for a known slot, which leaves the slot and
// the variants as the usual causes of an error.
Json entry(const std::string& id, const std::string& slot, Json variants, bool starter = false) {
    return Json{{"id", id},           {"display_name", id}, {"slot", slot},         {"tier_min", 1},
                {"tier_max", 3},      {"race_variant_ids", std::move(variants)},
                {"stat_hook_ids", {"unit_damage"}},         {"starter", starter}};
}

// Gives each test a folder of its own. The process id and the test name are both in the path, so
// tests run in parallel processes do not overwrite each other's items.json.
class GeneratedFileFixture : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        _dir = fs::temp_directory_path() /
               ("qv_inventory_" + std::to_string(::getpid()) + "_" + std::string(info->name()));
        fs::create_directories(_dir);
    }
    void TearDown() override { fs::remove_all(_dir); }

    // Each call replaces the same file, so a returned path holds the latest text only. The stream
    // is a temporary that closes at the end of its statement, so the text is on disk before the
    // path is returned.
    std::string write(const std::string& text) {
        const std::string path = (_dir / "items.json").string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    fs::path _dir;
};

TEST_F(GeneratedFileFixture, MissingFileOrNonArrayGivesNothing) {
    EXPECT_TRUE(InventoryCatalog::read_generated_file((_dir / "absent.json").string()).empty());
    // The texts fail in two ways: some do not parse (empty, plain words, a cut-off array), the
    // others parse to something other than an array. The last one is a JSON string that merely
    // contains brackets.
    for (const char* text : {"", "not json", "[{\"id\":", R"({"items":[]})", "7", "null", "\"[]\""}) {
        const Json good = Json::array({entry("ok", "weapon", {"neutral"})});
        EXPECT_TRUE(InventoryCatalog::read_generated_file(write(text)).empty()) << text;
        // The same folder still reads a good file, so the empties above came from the text.
        ASSERT_EQ(InventoryCatalog::read_generated_file(write(good.dump())).size(), 1u);
    }
    // An empty array is well formed, yet gives the same empty result as a broken file.
    EXPECT_TRUE(InventoryCatalog::read_generated_file(write("[]")).empty());
}

TEST_F(GeneratedFileFixture, DropsEntriesThatAreNotObjectsOrNameForeignRaces) {
    // One unusable variant drops the whole entry: "dormant" also lists neutral, but storm_archive
    // beside it is enough. An empty list, a null and a number among the names drop the entry as
    // well.
    const Json file = Json::array({
        entry("neutral_elf", "weapon", {"neutral", "elf"}),
        7,
        "text",
        Json::array({"neutral"}),
        entry("dormant", "weapon", {"neutral", "storm_archive"}),
        entry("no_variants", "weapon", Json::array()),
        entry("missing_variants", "weapon", nullptr),
        entry("number_variant", "weapon", {"neutral", 3}),
        entry("every_race", "helm", {"human", "dwarf", "elf", "orc", "devil"}),
        // Other fields are not checked on reading: a broken tier range passes.
        Json{{"id", "bad_tiers"}, {"tier_min", 5}, {"tier_max", 2}, {"race_variant_ids", {"devil"}}},
        entry("neutral_only", "aura", {"neutral"}),
    });
    const auto passing = InventoryCatalog::read_generated_file(write(file.dump()));
    // Four of the eleven entries remain, in file order.
    EXPECT_EQ(ids_of(passing), (std::vector<std::string>{"neutral_elf", "every_race", "bad_tiers", "neutral_only"}));
    // Entries pass through unchanged.
    EXPECT_EQ(passing.front(), file.front());
}

TEST(InventoryCatalogContents, BuiltInsAloneAreExactAndValid) {
    const auto contents = InventoryCatalog::build_contents({});
    // No entries were passed in, so an exact match also shows that nothing from the packaged file
    // slips into the build.
    EXPECT_EQ(ids_of(contents.items), BUILT_IN_IDS);
    EXPECT_TRUE(InventoryCatalog::validate_contents(contents).empty());
    for (const auto& item : contents.items) {
        EXPECT_TRUE(item.starter);
        EXPECT_EQ(item.tier_min, 1);
        EXPECT_EQ(item.tier_max, 1);
        EXPECT_EQ(item.race_variant_ids, (std::vector<std::string>{"neutral"}));
        EXPECT_EQ(item.stat_hook_ids.size(), 1u);
    }
    // Every slot has a list, the aura slot an empty one.
    for (const auto slot : InventoryCatalog::SLOTS) {
        EXPECT_EQ(contents.items_by_slot.count(std::string(slot)), 1u) << slot;
    }
    // The lookup with at() throws for a missing key, so this needs the aura slot to have a starter
    // list even though that list is empty.
    EXPECT_TRUE(contents.starter_items_by_slot.at("aura").empty());
    EXPECT_EQ(ids_of(contents.starter_items_by_slot.at("chest")), (std::vector<std::string>{"starter_padded_armor"}));
}

TEST(InventoryCatalogContents, GeneratedItemsFollowBuiltInsInEveryList) {
    // Building does not reject an unknown slot: "cape" gets a list of its own, and the complaint
    // is left to validation.
    const auto contents = InventoryCatalog::build_contents({
        entry("gen_weapon_starter", "weapon", {"neutral"}, true),
        entry("gen_weapon", "weapon", {"orc"}),
        entry("gen_aura", "aura", {"elf"}),
        entry("gen_cape", "cape", {"human"}),
    });
    EXPECT_EQ(ids_of(contents.starter_items_by_slot.at("weapon")),
              (std::vector<std::string>{"starter_training_blade", "gen_weapon_starter"}));
    // A starter is listed twice, among the starters of its slot and among all items of the slot.
    EXPECT_EQ(ids_of(contents.items_by_slot.at("weapon")),
              (std::vector<std::string>{"starter_training_blade", "gen_weapon_starter", "gen_weapon"}));
    EXPECT_EQ(ids_of(contents.items_by_slot.at("aura")), (std::vector<std::string>{"gen_aura"}));
    EXPECT_TRUE(contents.starter_items_by_slot.at("aura").empty());
    EXPECT_EQ(ids_of(contents.items_by_slot.at("cape")), (std::vector<std::string>{"gen_cape"}));
    // Seven built-ins and the four entries above.
    EXPECT_EQ(contents.items.size(), 11u);
    // Only the unknown slot is an error; an aura item is fine.
    EXPECT_EQ(InventoryCatalog::validate_contents(contents),
              (std::vector<std::string>{"item_slot_invalid:gen_cape:cape"}));
}

TEST(InventoryCatalogContents, ValidationReportsDuplicatesAndMissingStarters) {
    // Building keeps both items with this id. The second is otherwise sound, so the duplicate is
    // the sole error.
    auto contents = InventoryCatalog::build_contents({entry("starter_field_helm", "helm", {"neutral"}, true)});
    EXPECT_EQ(InventoryCatalog::validate_contents(contents),
              (std::vector<std::string>{"duplicate_item_id:starter_field_helm"}));

    // A duplicate still has its own errors reported after the duplicate id.
    contents = InventoryCatalog::build_contents({Json{{"id", "starter_field_helm"}, {"race_variant_ids", {"elf"}}}});
    EXPECT_EQ(InventoryCatalog::validate_contents(contents),
              (std::vector<std::string>{"duplicate_item_id:starter_field_helm",
                                        "item_display_name_required:starter_field_helm",
                                        "item_slot_required:starter_field_helm",
                                        "item_stat_hook_required:starter_field_helm"}));

    contents = InventoryCatalog::build_contents({});
    // A list that is empty and a list that is absent must be reported alike. The aura starter list
    // is empty as well but gives no error, since that slot needs no starter.
    contents.starter_items_by_slot["shield"].clear();
    contents.starter_items_by_slot.erase("tower_module");
    EXPECT_EQ(InventoryCatalog::validate_contents(contents),
              (std::vector<std::string>{"starter_item_missing:shield", "starter_item_missing:tower_module"}));
}

TEST(InventoryCatalog, PackagedCatalogLoadsWholeAndValidates) {
    const std::string path = DataPath::resolve(std::string(InventoryCatalog::GENERATED_CATALOG_PATH));
    // The file is read and parsed here apart from the catalog, so that the count it is compared
    // with does not come from the reader under test.
    const auto text = AtomicFile::read_text(path);
    ASSERT_TRUE(text.has_value()) << path;
    const auto raw = JsonText::parse(*text);
    ASSERT_TRUE(raw.has_value() && raw->is_array());
    // With an empty file the size comparisons below would hold without proving anything.
    ASSERT_FALSE(raw->empty());

    // No entry of the packaged file is dropped by the reader.
    EXPECT_EQ(InventoryCatalog::generated_entries().size(), raw->size());
    const auto all = InventoryCatalog::all_items();
    ASSERT_EQ(all.size(), BUILT_IN_IDS.size() + raw->size());
    const auto all_ids = ids_of(all);
    // The size assertion above guarantees at least seven ids, so the iterator stays in range.
    EXPECT_EQ(std::vector<std::string>(all_ids.begin(), all_ids.begin() + 7), BUILT_IN_IDS);
    EXPECT_TRUE(InventoryCatalog::validate_all().empty());

    // Gear exists for every faction in every slot, and the built-in starter
    // still leads each core slot.
    for (const char* race : {"human", "dwarf", "elf", "orc", "devil"}) {
        for (const auto slot : InventoryCatalog::SLOTS) {
            const auto items = InventoryCatalog::items_for_slot(std::string(slot));
            // The race must be named outright: an item listing only "neutral" does not count as
            // gear for it.
            const bool found = std::any_of(items.begin(), items.end(), [&](const InventoryItem& item) {
                return std::find(item.race_variant_ids.begin(), item.race_variant_ids.end(), race) !=
                       item.race_variant_ids.end();
            });
            EXPECT_TRUE(found) << race << " " << slot;
        }
    }
    for (std::size_t i = 0; i < InventoryCatalog::CORE_UPGRADE_SLOTS.size(); ++i) {
        const auto starters = InventoryCatalog::starter_items_for_slot(std::string(InventoryCatalog::CORE_UPGRADE_SLOTS[i]));
        ASSERT_FALSE(starters.empty());
        EXPECT_EQ(starters.front().id, BUILT_IN_IDS[i]);
    }
    EXPECT_TRUE(InventoryCatalog::starter_items_for_slot("aura").empty());
    // An unknown slot and an empty slot name give an empty list, not an exception.
    EXPECT_TRUE(InventoryCatalog::starter_items_for_slot("cape").empty());
    EXPECT_TRUE(InventoryCatalog::items_for_slot("").empty());
}

// ctest runs every test in a process of its own, so these threads are the
// first to ask and race on the fill.
TEST(InventoryCatalog, FirstQueriesFromTwoThreadsSeeTheWholeCatalog) {
    // A starting gate: each thread counts itself in and spins until both have arrived, so that
    // their first queries fall as close together as possible.
    std::atomic<int> ready{0};
    // Each thread appends to its own vector, and both are read only after the joins, so the
    // results need no lock.
    std::vector<std::string> seen[2];
    std::thread threads[2];
    for (int t = 0; t < 2; ++t) {
        // The index is captured by value because the loop goes on changing t while the thread
        // runs.
        threads[t] = std::thread([&, t] {
            ready.fetch_add(1);
            while (ready.load() < 2) {
            }
            for (int round = 0; round < 50; ++round) {
                const auto starters = InventoryCatalog::starter_items_for_slot(t == 0 ? "weapon" : "tower_module");
                // An empty answer is recorded as an empty string, so a half-filled catalog fails
                // the comparison below instead of calling front() on an empty list.
                seen[t].push_back(starters.empty() ? std::string() : starters.front().id);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(seen[0], std::vector<std::string>(50, "starter_training_blade"));
    EXPECT_EQ(seen[1], std::vector<std::string>(50, "starter_tower_focus"));
    // If both threads had appended the items, this sum would not match.
    EXPECT_EQ(InventoryCatalog::all_items().size(), 7 + InventoryCatalog::generated_entries().size());
}

}  // namespace
}  // namespace qv
