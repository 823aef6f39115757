// The pure loadout resolver of the gear runtime, with an injected "asset
// exists", and the registry gate: every outcome of a loadout before any node
// is touched.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "engine/base/log.hpp"
#include "engine/scene/scene_tree.hpp"
#include "presentation/gear/kvx_authored_gear_runtime.hpp"

namespace qv {
namespace {

using R = KvxAuthoredGearRuntime;

Json record(const std::string& faction, const std::string& slot, int tier) {
    return Json{{"faction", faction}, {"slot", slot}, {"tier", tier},
                {"live", "assets/gear/" + faction + "_" + slot + "_" + std::to_string(tier) + ".glb"},
                {"asset_id", faction + "_" + slot + "_" + std::to_string(tier)}};
}

// Both leading fields are needed: the gate test further down shows that another status, or a
// registry with no candidate_only, is turned away.
Json registry(Json gear) {
    return Json{{"status", "production_peons_v1_live"}, {"candidate_only", false}, {"gear", std::move(gear)}};
}

// With each path accepted, a test can only fail on its records or tiers, not on a file that isn't
// there.
const R::AssetExists EVERYTHING = [](const std::string&) { return true; };

// An empty tier object puts each slot at tier 0. Weapon and shield still need a published record
// there, while helmet, armor and wings resolve to absent without one.
TEST(KvxAuthoredGearRuntimeResolve, AllZeroHuman) {
    // The stray 7 is an entry that is not an object. It must be passed over without adding an
    // error, so the loadout stays valid.
    const Json loadout = R::resolve_loadout(registry({record("human", "weapon", 0), record("human", "shield", 0), 7}),
                                            "human", Json::object(), EVERYTHING);
    ASSERT_TRUE(loadout["valid"].get<bool>()) << loadout.dump();
    EXPECT_EQ(loadout["contract_id"], "production_peons_v1_live_exact_socket");
    const Json& items = loadout["items"];
    EXPECT_EQ(items["weapon"]["state"], "equipped");
    EXPECT_EQ(items["weapon"]["asset_id"], "human_weapon_0");
    EXPECT_EQ(items["weapon"]["asset_path"], "res://assets/gear/human_weapon_0.glb");
    EXPECT_EQ(items["weapon"]["exact_socket_bone"], "socket_weapon_r");
    EXPECT_EQ(items["weapon"]["manifest_slot"], "weapon");
    // The item carries the whole registry record unchanged, so its live path still lacks the
    // prefix that asset_path has.
    EXPECT_EQ(items["weapon"]["asset"], record("human", "weapon", 0));
    EXPECT_EQ(items["shield"]["state"], "equipped");
    // An absent helmet or armor still reports an approval status. Absent wings must not have that
    // key at all.
    for (const char* slot : {"helmet", "armor"}) {
        EXPECT_EQ(items[slot]["state"], "absent");
        EXPECT_EQ(items[slot]["visual_approval_status"], "rejected_pending_conversion_replacement");
        EXPECT_EQ(items[slot]["tier"], 0);
    }
    EXPECT_EQ(items["wings"]["state"], "absent");
    EXPECT_FALSE(items["wings"].contains("visual_approval_status"));
    EXPECT_EQ(items["wings"]["asset_path"], "");
}

TEST(KvxAuthoredGearRuntimeResolve, ErrorsAreCollectedInSlotOrder) {
    struct Case {
        const char* name;
        Json gear;
        Json tiers;
        std::vector<std::string> errors;
    };
    // Weapon and shield need a record even at tier 0, so without these two each case would also
    // report errors that it is not about.
    const Json base = {record("elf", "weapon", 0), record("elf", "shield", 0)};
    Json doubled = base;
    doubled.push_back(record("elf", "shield", 0));
    // The record spells the slot "helm", as the registry and the tier keys do; the resolved item
    // is listed under "helmet".
    Json helm_three = base;
    helm_three.push_back(record("elf", "helm", 3));
    // The visual tier is capped while the gameplay tier is not: wings 7 looks for T5 and weapon 12
    // for T10, and the message names both numbers. A second match is an error just like none, so
    // the doubled shield gives "found 2". The tier 3.0 finds the record with the integer 3.
    const std::vector<Case> cases = {
        {"wings above five", base, {{"wings", 7}},
         {"expected one published wings visual T5 for gameplay T7 in elf; found 0"}},
        {"negative shield", base, {{"shield", -1}}, {"shield tier cannot be negative"}},
        {"duplicate records", doubled, Json::object(),
         {"expected one published shield visual T0 for gameplay T0 in elf; found 2"}},
        {"every bad slot reported", base, {{"weapon", 12}, {"helm", 4}, {"armor", -3}},
         {"expected one published weapon visual T10 for gameplay T12 in elf; found 0",
          "expected one published helmet visual T4 for gameplay T4 in elf; found 0", "armor tier cannot be negative"}},
        // "helmet" is not the key the helmet reads.
        {"helmet key ignored", helm_three, {{"helmet", 3}, {"helm", 3.0}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Json loadout = R::resolve_loadout(registry(c.gear), "elf", c.tiers, EVERYTHING);
        std::vector<std::string> errors;
        for (const Json& e : loadout["errors"]) errors.push_back(e.get<std::string>());
        EXPECT_EQ(errors, c.errors);
        EXPECT_EQ(loadout["valid"].get<bool>(), c.errors.empty());
    }
}

// Gameplay tier 7 is capped to 5 to find the record, and the item keeps both numbers so that the
// real tier is not lost.
TEST(KvxAuthoredGearRuntimeResolve, WingsKeepTheirGameplayTier) {
    const Json loadout = R::resolve_loadout(registry({record("orc", "weapon", 0), record("orc", "shield", 0),
                                                      record("orc", "wings", 5)}),
                                            "orc", {{"wings", 7}}, EVERYTHING);
    ASSERT_TRUE(loadout["valid"].get<bool>());
    EXPECT_EQ(loadout["items"]["wings"]["tier"], 5);
    EXPECT_EQ(loadout["items"]["wings"]["gameplay_tier"], 7);
}

TEST(KvxAuthoredGearRuntimeResolve, MissingAssetsAreNamed) {
    Json gear = {record("dwarf", "weapon", 0), record("dwarf", "shield", 0)};
    gear[1]["live"] = "";
    std::set<std::string> asked;
    const Json loadout = R::resolve_loadout(registry(gear), "dwarf", Json::object(), [&](const std::string& path) {
        asked.insert(path);
        return false;
    });
    EXPECT_EQ(loadout["errors"], Json({"published weapon visual T0 is missing: res://assets/gear/dwarf_weapon_0.glb",
                                       "published shield visual T0 is missing: res://"}));
    // Only the weapon's path reached the callback, so an empty path counts as missing without a
    // lookup.
    EXPECT_EQ(asked, std::set<std::string>{"res://assets/gear/dwarf_weapon_0.glb"});
}

// The process id keeps parallel test processes from writing the same file. The stream is a
// temporary, so it is flushed and closed before the path is returned. A repeated name overwrites
// the earlier text.
std::string write_registry(const std::string& name, const std::string& text) {
    const auto path = std::filesystem::temp_directory_path() / (name + "_" + std::to_string(::getpid()) + ".json");
    std::ofstream(path) << text;
    return path.string();
}

TEST(KvxAuthoredGearRuntimeResolve, OnlyAProductionRegistryIsUsed) {
    std::vector<std::string> logged;
    const auto old = engine::Log::set_sink([&](engine::LogLevel, std::string_view m) { logged.emplace_back(m); });
    engine::SceneTree tree;
    engine::Node3D* body = tree.create<engine::Node3D>("Body");
    struct Case {
        const char* text;
        const char* log;
    };
    const Case cases[] = {
        {R"({"status": "production_peons_v1_live", "gear": []})", "Authored gear registry is not a production lane"},
        {R"({"status": "candidate_lane", "candidate_only": false})", "Authored gear registry is not a production lane"},
        {"[]", "Invalid production authored gear registry: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        logged.clear();
        // Each case needs its own runtime, since the registry is read once per object. The null
        // cache is enough because no call here gets as far as loading a model.
        R runtime(nullptr, write_registry("gear_registry", c.text));
        for (int call = 0; call < 2; ++call) {
            const Json result = runtime.apply_loadout(body, "human", Json::object());
            EXPECT_EQ(result, Json({{"ok", false}, {"error", "published authored gear registry is unavailable"}}));
        }
        // Read once per object: a failed read is not retried.
        ASSERT_EQ(logged.size(), 1u);
        // Only the start of the message is compared, which leaves the text after "registry: " free
        // in the third case.
        EXPECT_EQ(logged[0].rfind(c.log, 0), 0u) << logged[0];
    }
    logged.clear();
    R missing(nullptr, "/nonexistent/registry.json");
    EXPECT_FALSE(missing.apply_loadout(body, "human", Json::object())["ok"].get<bool>());
    EXPECT_EQ(logged, std::vector<std::string>{"Missing production authored gear registry: /nonexistent/registry.json"});
    // A body and a faction come first.
    EXPECT_EQ(missing.apply_loadout(nullptr, "human", Json::object())["error"], "authored body and faction are required");
    EXPECT_EQ(missing.apply_loadout(body, "", Json::object())["error"], "authored body and faction are required");
    // A good registry and a body without a skeleton: nothing to dress.
    R good(nullptr, write_registry("gear_registry_good", registry(Json::array()).dump()));
    // The registry has no weapon at tier 3, yet the call succeeds with no items: a body without a
    // skeleton is answered before a missing record can count as an error.
    EXPECT_EQ(good.apply_loadout(body, "orc", {{"weapon", 3}}),
              Json({{"ok", true}, {"faction", "orc"}, {"contract_id", "static_body_no_equipment"},
                    {"items", Json::object()}}));
    // The same body went through each call above, so this also covers the failed ones.
    EXPECT_EQ(body->child_count(), 0u);
    // The installed sink refers to the local list, so the previous sink has to be back before that
    // list goes out of scope.
    engine::Log::set_sink(old);
}

}  // namespace
}  // namespace qv
