/*
 * Builds a scratch package root on disk for one test and removes it afterwards. All files enter it
 * through write(), which touch() and registry() call. complete() creates the model files but only
 * returns the matching registry, so a test can alter the document first and must then hand it to
 * registry() before anything can read it.
 */
#pragma once
// A throw-away package root: a live registry and the model files it names,
// written per test into the build tree's scratch folder.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/json_text.hpp"
#include "ui/dev_tools/developer_model_inventory.hpp"

namespace qv::test {

struct PackageRootFixture {
    std::filesystem::path root;

    explicit PackageRootFixture(const std::string& name) {
        const char* scratch = std::getenv("TEST_TMPDIR");
        // An empty TEST_TMPDIR counts as unset and falls back to the system's temporary folder.
        const std::filesystem::path base = scratch != nullptr && *scratch != '\0' ? std::filesystem::path(scratch)
                                                                                 : std::filesystem::temp_directory_path();
        // The process id keeps test programs running side by side apart. Within one process two
        // live fixtures need different names, since the second would clear the first one's folder.
        root = base / ("qv_pkg_" + name + "_" + std::to_string(::getpid()));
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
    }
    ~PackageRootFixture() {
        // With an error code remove_all reports a file system failure there instead of throwing
        // out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    void write(const std::string& relative, const std::string& text) const {
        const std::filesystem::path p = root / relative;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
    }
    // Writes the four letters that open a binary glTF file and nothing more: enough for checks on
    // presence, not a model that can be loaded.
    void touch(const std::string& relative) const { write(relative, "glTF"); }
    void registry(const Json& doc) const {
        write("data/art/production_peons_v1_live_registry.json", doc.dump(1));
    }
    static std::string body_path(const std::string& faction) {
        return "assets/factions/" + faction + "/units/recruit/unit_body.glb";
    }
    // A live registry with one body and one weapon per faction, every file
    // present, the counts matching, and both hero models present.
    Json complete() const {
        Json doc = {{"status", "production_peons_v1_live"}, {"candidate_only", false},
                    {"bodies", Json::array()}, {"gear", Json::array()}, {"body_count", 5}, {"gear_count", 5}};
        for (std::string_view id : DeveloperModelInventory::FACTION_IDS) {
            const std::string f(id);
            touch(body_path(f));
            doc["bodies"].push_back({{"faction", f}, {"live", body_path(f)}, {"authoritative", true}});
            const std::string gear = "assets/factions/" + f + "/gear/weapon/" + f + "_weapon_t00.glb";
            touch(gear);
            doc["gear"].push_back({{"faction", f}, {"slot", "weapon"}, {"tier", 0}, {"live", gear},
                                   {"authoritative", true}, {"load_in_gallery_and_match", true}});
        }
        touch("assets/heroes/aegis_marshal/aegis_marshal.glb");
        touch("assets/heroes/trailblazer/trailblazer.glb");
        return doc;
    }
};

}  // namespace qv::test
