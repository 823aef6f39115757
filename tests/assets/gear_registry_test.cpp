// The live gear registry against the packaged gear: every (race, slot, tier)
// the gear runtime can ask for has exactly one record naming a packaged model,
// and the models carry the node names the runtime relies on.
#include <gtest/gtest.h>
#include <tiny_gltf.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/json_text.hpp"

namespace {

// Both tests read the registry JSON from the source tree and compare it with what lies on disk.
// The first builds the expected race, slot and tier triples from tiers_asked and matches them
// against the records and the manifest paths; the second opens each record's model and checks its
// node names by prefix. Nothing is cached between tests, and the helpers answer a file they cannot
// read with an empty result, so a missing input shows up as a failed expectation in the caller.
const std::string ROOT = QV_SOURCE_DIR;
const std::vector<std::string> RACES = {"human", "dwarf", "elf", "orc", "devil"};

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A failed parse yields a default-constructed Json, which is why the first test asserts is_object
// before it indexes into the result.
qv::Json registry() {
    const auto parsed = qv::JsonText::parse(read_text(ROOT + "/data/art/production_peons_v1_live_registry.json"));
    return parsed ? *parsed : qv::Json();
}

std::set<std::string> manifest_paths() {
    std::set<std::string> out;
    std::istringstream lines(read_text(ROOT + "/assets/MANIFEST.sha256"));
    std::string line;
    while (std::getline(lines, line)) {
        // A manifest line is a digest, two spaces and a path; the path starts two characters past
        // the gap. Lines without the gap are skipped.
        const auto gap = line.find("  ");
        if (gap != std::string::npos) out.insert(line.substr(gap + 2));
    }
    return out;
}

// The visual tiers the runtime loads from the registry: weapons and shields at
// every tier, helmets and armour where the release table lets them load, wings
// from 1 (tier 0 is no wings).
std::vector<int> tiers_asked(const std::string& race, const std::string& slot) {
    std::vector<int> out;
    const int from = slot == "weapon" || slot == "shield" ? 0 : 1;
    int to = slot == "wings" ? 5 : 10;
    // Devil armour stops at tier 1, so devil has 9 fewer visuals than the 47 of the other races
    // (11 weapons, 11 shields, 10 helms, 10 armours, 5 wings).
    if (race == "devil" && slot == "armor") to = 1;
    for (int t = from; t <= to; ++t) out.push_back(t);
    return out;
}

std::set<std::string> node_names(const std::string& file) {
    tinygltf::Model model;
    tinygltf::TinyGLTF loader;
    std::string err;
    std::string warn;
    std::set<std::string> out;
    // A model that fails to load gives an empty set, which the caller's ASSERT turns into a
    // failure.
    if (!loader.LoadBinaryFromFile(&model, &err, &warn, file)) return out;
    for (const auto& n : model.nodes) out.insert(n.name);
    return out;
}

// Counts distinct names, since the set has already merged nodes that share one. rfind with
// position 0 matches at the start of the name and nowhere else.
int count_prefix(const std::set<std::string>& names, const std::string& prefix) {
    int n = 0;
    for (const auto& name : names) n += name.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
}

TEST(GearRegistry, EveryAskedVisualHasExactlyOnePackagedRecord) {
    const qv::Json reg = registry();
    ASSERT_TRUE(reg.is_object());
    EXPECT_EQ(reg["status"], "production_peons_v1_live");
    EXPECT_EQ(reg["candidate_only"], false);
    const auto packaged = manifest_paths();
    std::map<std::string, int> count;
    for (const auto& r : reg["gear"]) {
        count[r["faction"].get<std::string>() + "/" + r["slot"].get<std::string>() + "/" +
              std::to_string(r["tier"].get<int>())]++;
    }
    int asked = 0;
    for (const auto& race : RACES) {
        for (const char* slot : {"weapon", "shield", "helm", "armor", "wings"}) {
            for (int tier : tiers_asked(race, slot)) {
                ++asked;
                // A triple with no record reads as 0 here, because map indexing inserts a zero, so
                // gaps and duplicates both fail.
                EXPECT_EQ(count[race + "/" + slot + "/" + std::to_string(tier)], 1) << race << " " << slot << " " << tier;
            }
        }
    }
    // 5 races x 47 visuals - 9 for devil armour = 226. With one record per asked triple, an equal
    // record count also rules out records nobody asks for.
    EXPECT_EQ(asked, 226);
    EXPECT_EQ(reg["gear"].size(), 226u);
    EXPECT_EQ(reg["gear_count"], 226);
    for (const auto& r : reg["gear"]) {
        const std::string live = r["live"].get<std::string>();
        EXPECT_TRUE(packaged.count(live)) << live << " is not a packaged model";
        EXPECT_TRUE(std::filesystem::is_regular_file(ROOT + "/" + live)) << live << " is missing";
        EXPECT_FALSE(r["asset_id"].get<std::string>().empty());
    }
    ASSERT_EQ(reg["bodies"].size(), 5u);
    EXPECT_EQ(reg["body_count"], 5);
    for (const auto& b : reg["bodies"]) EXPECT_TRUE(packaged.count(b["live"].get<std::string>())) << b.dump();
}

TEST(GearRegistry, ModelsCarryTheNamedNodesTheRuntimeUses) {
    const qv::Json reg = registry();
    for (const auto& r : reg["gear"]) {
        const std::string race = r["faction"].get<std::string>();
        const std::string slot = r["slot"].get<std::string>();
        const int tier = r["tier"].get<int>();
        const std::string live = r["live"].get<std::string>();
        const auto names = node_names(ROOT + "/" + live);
        ASSERT_FALSE(names.empty()) << live << " does not load";
        if (race == "devil") {
            EXPECT_GT(count_prefix(names, "devil_"), 0) << live;
            if (slot == "wings") {
                for (const char* seg : {"wing_root_l", "wing_mid_l", "wing_tip_l", "wing_root_r", "wing_mid_r",
                                        "wing_tip_r"}) {
                    EXPECT_TRUE(names.count(std::string("WingArmorSegment__") + seg)) << live << " " << seg;
                }
            }
            if (slot == "armor") {
                EXPECT_EQ(count_prefix(names, "ArmorSegment__"), 4) << live;
            }
        } else if (tier == 10 && (slot == "shield" || slot == "helm" || slot == "armor")) {
            EXPECT_GT(count_prefix(names, "T10_"), 0) << live << " has no authored gold trim";
        } else {
            // Tier 10 weapons and wings land here as well, so they must not carry T10_ nodes.
            EXPECT_EQ(count_prefix(names, "T10_"), 0) << live;
        }
    }
}

}  // namespace
