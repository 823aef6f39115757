#pragma once
// Audits the character art that gameplay loads: the live production peon
// registry (the same file the authored gear runtime dresses units from) and
// the selectable heroes' model files. It reads files only, keeps no state
// between calls and answers one report dictionary whose keys keep their
// documented order.
//
// Every path read from data is confined to the package root: an absolute
// path, a ".." segment or a name that is not a ".glb" model counts as
// missing and is never opened.
#include <array>
#include <string>
#include <string_view>

#include "core/json_text.hpp"

namespace qv {

class DeveloperModelInventory {
public:
    // The registry in the packaged-resource notation.
    static constexpr std::string_view PACKAGED_PREFIX = "res://";
    static constexpr std::string_view REGISTRY_PATH = "res://data/art/production_peons_v1_live_registry.json";
    static constexpr std::string_view LIVE_STATUS = "production_peons_v1_live";
    static constexpr std::array<std::string_view, 5> FACTION_IDS{"human", "dwarf", "elf", "orc", "devil"};

    // `package_root` holds "data/" and "assets/"; empty: the packaged files.
    explicit DeveloperModelInventory(std::string package_root = {});

    // {"valid", "registry_path", "body_present", "body_expected",
    //  "gear_present", "gear_declared", "hero_present", "hero_expected",
    //  "factions", "heroes", "errors"}, in this order.
    OrderedJson audit() const;

    // A registry path in the packaged notation: empty stays empty, a path
    // with the prefix stays, any other gets the prefix.
    static std::string _resource_path(const std::string& path);
    // The file a packaged model path names under the root, or "" when the
    // path is unsafe (absolute, "..", not ".glb") or empty.
    std::string model_file(const std::string& packaged_path) const;
    const std::string& package_root() const { return _root; }

private:
    static OrderedJson _finish(bool valid, const OrderedJson& factions, const OrderedJson& heroes, int body_present,
                               int gear_present, const OrderedJson& errors, int gear_declared = 0);
    bool _present(const Json& entry, const std::string& resolved) const;

    std::string _root;
};

}  // namespace qv
