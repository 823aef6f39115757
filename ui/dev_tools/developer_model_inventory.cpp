/*
 * Audits the production model registry against the files on disk and reports what is present,
 * missing or inconsistent. Bodies and gear come from the registry, heroes from the hero catalog,
 * and all three look for files through model_file. Problems are gathered as error texts instead of
 * stopping the audit, except when the registry itself cannot be read. Every path ends in _finish,
 * so the report has the same top-level fields either way.
 */
#include "ui/dev_tools/developer_model_inventory.hpp"

#include <filesystem>
#include <system_error>

#include "core/atomic_file.hpp"
#include "core/data_path.hpp"
#include "sim/content/hero_catalog.hpp"

namespace qv {

namespace {

// A missing key and a value of another type both read as empty, so a malformed entry shows up as
// an unknown faction or a missing file.
std::string text_of(const Json& entry, const char* key) {
    const auto it = entry.find(key);
    return it != entry.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Only real booleans count: 1 or "true" gives the fallback.
bool flag_of(const Json& entry, const char* key, bool fallback) {
    const auto it = entry.find(key);
    return it != entry.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

long long int_of(const Json& entry, const char* key, long long fallback) {
    const auto it = entry.find(key);
    if (it == entry.end()) return fallback;
    if (it->is_number_integer()) return it->get<long long>();
    if (it->is_number_float()) {
        const double v = it->get<double>();
        // A float is taken only when it is whole: 6.0 gives 6, while 6.5 gives the fallback.
        return v == static_cast<double>(static_cast<long long>(v)) ? static_cast<long long>(v) : fallback;
    }
    return fallback;
}

const Json& array_of(const Json& registry, const char* key) {
    // Static, so the returned reference stays valid when the registry has no such array.
    static const Json empty = Json::array();
    const auto it = registry.find(key);
    return it != registry.end() && it->is_array() ? *it : empty;
}

bool known_faction(const std::string& faction) {
    for (std::string_view id : DeveloperModelInventory::FACTION_IDS) {
        if (faction == id) return true;
    }
    return false;
}

// The first %s takes `a` and any later one takes `b`. Inserted text is not scanned again, so a
// "%s" inside a registry value is printed as it is.
std::string filled(const char* pattern, const std::string& a, const std::string& b = {}) {
    std::string out;
    bool first = true;
    for (const char* p = pattern; *p != '\0'; ++p) {
        if (p[0] == '%' && p[1] == 's') {
            out += first ? a : b;
            first = false;
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

// Every counter starts out as a number because audit reads it back with get<int>() before adding
// one. "body_path" is absent until a body entry for the faction is seen.
OrderedJson start_row() {
    OrderedJson row = OrderedJson::object();
    row["body_present"] = false;
    row["gear_present"] = 0;
    row["gear_declared"] = 0;
    row["gear_runtime_approved"] = 0;
    row["gear_rejected_pending_replacement"] = 0;
    row["missing"] = 0;
    return row;
}

}  // namespace

DeveloperModelInventory::DeveloperModelInventory(std::string package_root) : _root(std::move(package_root)) {
    // The default root is the folder that holds "data". For a bare relative "data" the parent is
    // empty, which is why the path builders fall back to ".".
    if (_root.empty()) _root = std::filesystem::path(DataPath::resolve("data")).parent_path().string();
}

// Gives registry paths one packaged form for the report; an empty path stays empty so that it
// still counts as missing.
std::string DeveloperModelInventory::_resource_path(const std::string& path) {
    if (path.empty()) return path;
    if (path.compare(0, PACKAGED_PREFIX.size(), PACKAGED_PREFIX) == 0) return path;
    return std::string(PACKAGED_PREFIX) + path;
}

// Turns a path, with or without the packaged prefix, into a file under the root. An empty result
// means the path was refused, and callers must test for it before touching the disk.
std::string DeveloperModelInventory::model_file(const std::string& packaged_path) const {
    std::string relative = packaged_path;
    if (relative.compare(0, PACKAGED_PREFIX.size(), PACKAGED_PREFIX) == 0) relative.erase(0, PACKAGED_PREFIX.size());
    if (!DataPath::confined(relative, ".glb")) return {};
    return (std::filesystem::path(_root.empty() ? "." : _root) / relative).string();
}

// An entry counts only when it is flagged authoritative and its file exists. Lookup errors land in
// `ec` and read as absent instead of throwing.
bool DeveloperModelInventory::_present(const Json& entry, const std::string& resolved) const {
    if (!flag_of(entry, "authoritative", false) || resolved.empty()) return false;
    const std::string file = model_file(resolved);
    std::error_code ec;
    return !file.empty() && std::filesystem::is_regular_file(file, ec);
}

// Hero totals are derived from the list passed in, so an early failure with no heroes reports 0 of
// 0, while the expected body count remains the number of factions.
OrderedJson DeveloperModelInventory::_finish(bool valid, const OrderedJson& factions, const OrderedJson& heroes,
                                             int body_present, int gear_present, const OrderedJson& errors,
                                             int gear_declared) {
    int hero_present = 0;
    for (const auto& hero : heroes) {
        if (hero.value("present", false)) ++hero_present;
    }
    OrderedJson report = OrderedJson::object();
    report["valid"] = valid;
    report["registry_path"] = std::string(REGISTRY_PATH);
    report["body_present"] = body_present;
    report["body_expected"] = static_cast<int>(FACTION_IDS.size());
    report["gear_present"] = gear_present;
    report["gear_declared"] = gear_declared;
    report["hero_present"] = hero_present;
    report["hero_expected"] = static_cast<int>(heroes.size());
    report["factions"] = factions;
    report["heroes"] = heroes;
    report["errors"] = errors;
    return report;
}

OrderedJson DeveloperModelInventory::audit() const {
    OrderedJson factions = OrderedJson::object();
    // Every known faction gets a row in advance, so one without any entries still appears in the
    // report with zeros.
    for (std::string_view id : FACTION_IDS) factions[std::string(id)] = start_row();
    OrderedJson errors = OrderedJson::array();
    const OrderedJson no_heroes = OrderedJson::array();

    // The registry path is a packaged path too, so its prefix is cut off before it is joined to
    // the root.
    const std::string registry_file =
        (std::filesystem::path(_root.empty() ? "." : _root) / std::string(REGISTRY_PATH.substr(PACKAGED_PREFIX.size())))
            .string();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(registry_file, ec)) {
        errors.push_back(filled("Production model registry is missing: %s", std::string(REGISTRY_PATH)));
        return _finish(false, factions, no_heroes, 0, 0, errors);
    }
    const std::optional<std::string> text = AtomicFile::read_text(registry_file);
    // An unreadable file and broken JSON both end as nullopt and share one error.
    std::optional<Json> parsed = text ? JsonText::parse(*text) : std::nullopt;
    if (!parsed || !parsed->is_object()) {
        errors.push_back("Production model registry is not valid JSON");
        return _finish(false, factions, no_heroes, 0, 0, errors);
    }
    const Json& registry = *parsed;

    // A missing "candidate_only" is read as true, so a registry must say false outright to count
    // as live. The audit still goes on, to list the other problems.
    if (text_of(registry, "status") != LIVE_STATUS || flag_of(registry, "candidate_only", true)) {
        errors.push_back("Registry is not the live production lane");
    }

    int body_present = 0;
    for (const Json& entry : array_of(registry, "bodies")) {
        if (!entry.is_object()) continue;  // only objects describe a body
        const std::string faction = text_of(entry, "faction");
        if (!known_faction(faction)) {
            errors.push_back(filled("Unknown body faction: %s", faction));
            continue;
        }
        const std::string resolved = _resource_path(text_of(entry, "live"));
        const bool present = _present(entry, resolved);
        OrderedJson& row = factions[faction];
        // A second body entry for the same faction overwrites these two fields, while the counters
        // go on adding up.
        row["body_present"] = present;
        row["body_path"] = resolved;
        if (present) {
            ++body_present;
        } else {
            row["missing"] = row["missing"].get<int>() + 1;
            errors.push_back(filled("Missing authoritative %s body: %s", faction, resolved));
        }
    }

    int gear_present = 0;
    int gear_declared = 0;
    for (const Json& entry : array_of(registry, "gear")) {
        if (!entry.is_object()) continue;
        const std::string faction = text_of(entry, "faction");
        if (!known_faction(faction)) {
            errors.push_back(filled("Unknown gear faction: %s", faction));
            continue;
        }
        OrderedJson& row = factions[faction];
        // Entries with an unknown faction were skipped above and are not counted as declared.
        ++gear_declared;
        row["gear_declared"] = row["gear_declared"].get<int>() + 1;
        // Each entry lands in exactly one bucket, so approved plus rejected equals declared in a
        // row. The bucket ignores whether the file exists, and a missing flag means rejected.
        const char* bucket = flag_of(entry, "load_in_gallery_and_match", false) ? "gear_runtime_approved"
                                                                                : "gear_rejected_pending_replacement";
        row[bucket] = row[bucket].get<int>() + 1;
        const std::string resolved = _resource_path(text_of(entry, "live"));
        if (_present(entry, resolved)) {
            ++gear_present;
            row["gear_present"] = row["gear_present"].get<int>() + 1;
        } else {
            row["missing"] = row["missing"].get<int>() + 1;
            errors.push_back(filled("Missing gear asset: %s", resolved));
        }
    }

    // Declared counts are compared with the files found, not the entries listed: with 6 declared
    // and one file missing, 5 != 6 adds this error to the one for the file. A missing count reads
    // as -1 and never matches.
    if (body_present != int_of(registry, "body_count", -1)) {
        errors.push_back("Body count does not match registry declaration");
    }
    if (gear_present != int_of(registry, "gear_count", -1)) {
        errors.push_back("Gear count does not match registry declaration");
    }

    OrderedJson heroes = OrderedJson::array();
    for (const std::string& hero_id : HeroCatalog::selectable_ids()) {
        const Json definition = HeroCatalog::get_definition(hero_id);
        const std::string path = text_of(definition, "model_path");
        const std::string file = model_file(path);
        // A hero needs both the catalog's approval and an existing file, so an unapproved model is
        // reported missing even when its file is there.
        const bool present = HeroCatalog::production_model_approved(hero_id) && !path.empty() && !file.empty() &&
                             std::filesystem::is_regular_file(file, ec);
        OrderedJson hero = OrderedJson::object();
        hero["id"] = hero_id;
        hero["path"] = path;
        hero["present"] = present;
        heroes.push_back(std::move(hero));
        if (!present) errors.push_back(filled("Missing approved hero model: %s", hero_id));
    }

    // A single error of any kind makes the whole report invalid.
    return _finish(errors.empty(), factions, heroes, body_present, gear_present, errors, gear_declared);
}

}  // namespace qv
