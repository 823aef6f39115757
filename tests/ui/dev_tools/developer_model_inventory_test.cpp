/*
 * Checks the JSON report that DeveloperModelInventory::audit() builds from a package root:
 * presence counts, one row per faction, hero rows and exact error texts. Each scratch root comes
 * from PackageRootFixture, which puts a registry and small model files on disk for the audit to
 * read. The table test always goes through the same steps: build a complete registry, apply one
 * change, write it, audit it, check the report. The last test passes no root and so audits the
 * packaged data.
 */
#include "ui/dev_tools/developer_model_inventory.hpp"

#include <unistd.h>

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

#include "tests/ui/dev_tools/package_root_fixture.hpp"

namespace qv {
namespace {

using test::PackageRootFixture;

// Keeps the report's order, so comparing the result with a vector checks the texts, their number
// and their order at once. An entry that is not a string makes get() throw, which fails the test.
std::vector<std::string> errors_of(const OrderedJson& report) {
    std::vector<std::string> out;
    for (const auto& e : report["errors"]) out.push_back(e.get<std::string>());
    return out;
}

// Matches a whole entry, never a part of one. It suits cases where other errors may stand beside
// the expected one; comparing errors_of() with a full vector is the stricter check.
bool has_error(const OrderedJson& report, const std::string& text) {
    const auto errors = errors_of(report);
    return std::find(errors.begin(), errors.end(), text) != errors.end();
}

TEST(DeveloperModelInventory, MissingRegistryStopsWithOneMessageAndStartRows) {
    PackageRootFixture pkg("missing");
    const OrderedJson report = DeveloperModelInventory(pkg.root.string()).audit();
    EXPECT_FALSE(report["valid"].get<bool>());
    // A list of exactly one message shows that the audit adds no error for each absent body or
    // hero once the registry itself is absent.
    EXPECT_EQ(errors_of(report), std::vector<std::string>{
                                     "Production model registry is missing: "
                                     "res://data/art/production_peons_v1_live_registry.json"});
    // The body target is 5 even without a registry, while the hero target stays 0 until a registry
    // has been read.
    EXPECT_EQ(report["body_expected"], 5);
    EXPECT_EQ(report["hero_expected"], 0);
    EXPECT_EQ(report["body_present"], 0);
    EXPECT_EQ(report["gear_declared"], 0);
    EXPECT_TRUE(report["heroes"].empty());
    // An assertion that stops the test, because the loop below would check nothing if the object
    // were empty.
    ASSERT_EQ(report["factions"].size(), 5u);
    for (const auto& [id, row] : report["factions"].items()) {
        EXPECT_FALSE(row["body_present"].get<bool>()) << id;
        // No body was declared, so none counts as missing although body_present is false. A
        // declared body whose file is absent gives 1, as the table below shows.
        EXPECT_EQ(row["missing"], 0) << id;
        EXPECT_FALSE(row.contains("body_path")) << id;
    }
    // Keys in their documented order.
    std::vector<std::string> keys;
    // OrderedJson yields its keys in the order they were inserted, so comparing this list checks
    // the report's layout and not just which keys it has.
    for (const auto& [key, value] : report.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"valid", "registry_path", "body_present", "body_expected",
                                              "gear_present", "gear_declared", "hero_present", "hero_expected",
                                              "factions", "heroes", "errors"}));
}

TEST(DeveloperModelInventory, RegistryThatIsNotAnObjectIsNotValidJson) {
    // A valid array, a text that breaks off and a bare number must all end in the same single
    // message, so parsing successfully is not enough: the top level has to be an object.
    for (const char* text : {"[1, 2]", "{broken", "42"}) {
        PackageRootFixture pkg("array");
        pkg.write("data/art/production_peons_v1_live_registry.json", text);
        const OrderedJson report = DeveloperModelInventory(pkg.root.string()).audit();
        EXPECT_EQ(errors_of(report), std::vector<std::string>{"Production model registry is not valid JSON"}) << text;
        EXPECT_EQ(report["hero_expected"], 0);
    }
}

TEST(DeveloperModelInventory, CompleteRegistryIsValid) {
    PackageRootFixture pkg("complete");
    pkg.registry(pkg.complete());
    const OrderedJson report = DeveloperModelInventory(pkg.root.string()).audit();
    EXPECT_TRUE(report["valid"].get<bool>()) << report.dump(1);
    EXPECT_TRUE(report["errors"].empty());
    EXPECT_EQ(report["body_present"], 5);
    EXPECT_EQ(report["gear_present"], 5);
    EXPECT_EQ(report["hero_present"], 2);
    EXPECT_EQ(report["hero_expected"], 2);
    EXPECT_EQ(report["factions"]["orc"]["body_path"], "res://" + PackageRootFixture::body_path("orc"));
}

// One change to the complete registry per row, and what the audit must say.
TEST(DeveloperModelInventory, FindingsTable) {
    // The change gets the fixture as well as the document, so a case can add or delete files on
    // disk too. The check sees nothing but the finished report.
    struct Case {
        const char* name;
        std::function<void(Json&, const PackageRootFixture&)> change;
        std::function<void(const OrderedJson&)> check;
    };
    const std::vector<Case> cases = {
        {"candidate_only absent", [](Json& d, const PackageRootFixture&) { d.erase("candidate_only"); },
         [](const OrderedJson& r) {
             EXPECT_EQ(errors_of(r), std::vector<std::string>{"Registry is not the live production lane"});
             EXPECT_EQ(r["body_present"], 5);  // assets still checked
             EXPECT_EQ(r["gear_present"], 5);
         }},
        {"body_count absent", [](Json& d, const PackageRootFixture&) { d.erase("body_count"); },
         [](const OrderedJson& r) {
             // With the key erased the five bodies are still found, but there is no declared count
             // for them to match.
             EXPECT_EQ(errors_of(r), std::vector<std::string>{"Body count does not match registry declaration"});
             EXPECT_EQ(r["body_present"], 5);
         }},
        {"two dwarf bodies, the second absent",
         [](Json& d, const PackageRootFixture&) {
             // Appended after the five complete entries, so it is the later of two dwarf bodies.
             d["bodies"].push_back({{"faction", "dwarf"}, {"live", "assets/gone/dwarf.glb"}, {"authoritative", true}});
         },
         [](const OrderedJson& r) {
             const auto& row = r["factions"]["dwarf"];
             // The later entry decides the faction's row, while the total still counts the first
             // dwarf body: five files found among six entries.
             EXPECT_FALSE(row["body_present"].get<bool>());
             EXPECT_EQ(row["missing"], 1);
             EXPECT_EQ(row["body_path"], "res://assets/gone/dwarf.glb");
             EXPECT_EQ(r["body_present"], 5);
             EXPECT_TRUE(has_error(r, "Missing authoritative dwarf body: res://assets/gone/dwarf.glb"));
         }},
        {"empty live", [](Json& d, const PackageRootFixture&) { d["bodies"][0]["live"] = ""; },
         [](const OrderedJson& r) {
             EXPECT_EQ(errors_of(r)[0], "Missing authoritative human body: ");
             EXPECT_EQ(r["factions"]["human"]["body_path"], "");
             // The array still has five entries and body_count is still 5, so the mismatch cannot
             // come from the array's length; one body fewer was found.
             EXPECT_TRUE(has_error(r, "Body count does not match registry declaration"));
         }},
        {"authoritative false", [](Json& d, const PackageRootFixture&) { d["bodies"][2]["authoritative"] = false; },
         [](const OrderedJson& r) {
             // The elf file is on disk. Clearing the flag alone is enough to make the body count
             // as missing.
             EXPECT_FALSE(r["factions"]["elf"]["body_present"].get<bool>());
             EXPECT_EQ(r["factions"]["elf"]["missing"], 1);
         }},
        {"gear without release flag", [](Json& d, const PackageRootFixture&) { d["gear"][1].erase("load_in_gallery_and_match"); },
         [](const OrderedJson& r) {
             // Gear without the flag is still present and raises no error; it only moves from the
             // approved count to the pending one.
             EXPECT_TRUE(r["valid"].get<bool>());
             const auto& row = r["factions"]["dwarf"];
             EXPECT_EQ(row["gear_rejected_pending_replacement"], 1);
             EXPECT_EQ(row["gear_runtime_approved"], 0);
             EXPECT_EQ(row["gear_present"], 1);
         }},
        {"unknown gear faction",
         [](Json& d, const PackageRootFixture& p) {
             // The file is created so that the faction name is the only thing wrong with the
             // entry. It then stays out of both gear totals, which remain at 5.
             p.touch("assets/x/goblin.glb");
             d["gear"].push_back({{"faction", "goblin"}, {"live", "assets/x/goblin.glb"}, {"authoritative", true}});
         },
         [](const OrderedJson& r) {
             EXPECT_EQ(errors_of(r), std::vector<std::string>{"Unknown gear faction: goblin"});
             EXPECT_EQ(r["gear_declared"], 5);
             EXPECT_EQ(r["gear_present"], 5);
         }},
        {"non-object entries are skipped",
         [](Json& d, const PackageRootFixture&) {
             d["bodies"].push_back(7);
             d["gear"].push_back("text");
         },
         [](const OrderedJson& r) { EXPECT_TRUE(r["valid"].get<bool>()) << r.dump(1); }},
        {"unsafe paths count as missing",
         [](Json& d, const PackageRootFixture& p) {
             // This file and the elf text file below really exist, so the audit has to refuse them
             // for their path or extension and not because nothing is there.
             p.touch("data/outside.glb");
             d["bodies"][0]["live"] = "/etc/passwd";
             d["bodies"][1]["live"] = "assets/../data/outside.glb";
             p.touch("assets/factions/elf/body.txt");
             d["bodies"][2]["live"] = "assets/factions/elf/body.txt";
         },
         [](const OrderedJson& r) {
             // Three of the five bodies are refused, which leaves 2.
             EXPECT_EQ(r["body_present"], 2);
             EXPECT_TRUE(has_error(r, "Missing authoritative human body: res:///etc/passwd"));
             EXPECT_TRUE(has_error(r, "Missing authoritative dwarf body: res://assets/../data/outside.glb"));
             EXPECT_TRUE(has_error(r, "Missing authoritative elf body: res://assets/factions/elf/body.txt"));
         }},
        {"missing hero model",
         [](Json&, const PackageRootFixture& p) {
             // Works because complete() has already created both hero files by the time a change
             // runs.
             std::filesystem::remove(p.root / "assets/heroes/trailblazer/trailblazer.glb");
         },
         [](const OrderedJson& r) {
             EXPECT_EQ(errors_of(r), std::vector<std::string>{"Missing approved hero model: trailblazer"});
             EXPECT_EQ(r["hero_present"], 1);
             // A hero without its model keeps its row and its position in the list.
             EXPECT_EQ(r["heroes"][1]["id"], "trailblazer");
         }},
    };
    // Every case gets a fresh folder, so files made or removed by one case cannot reach the next.
    // The change has to run before registry(), which writes the document as it stands at that
    // moment.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PackageRootFixture pkg("table");
        Json doc = pkg.complete();
        c.change(doc, pkg);
        pkg.registry(doc);
        c.check(DeveloperModelInventory(pkg.root.string()).audit());
    }
}

TEST(DeveloperModelInventory, PackagedRegistryPasses) {
    const OrderedJson report = DeveloperModelInventory().audit();
    EXPECT_TRUE(report["valid"].get<bool>()) << report["errors"].dump(1);
    EXPECT_EQ(report["body_present"], 5);
}

}  // namespace
}  // namespace qv
