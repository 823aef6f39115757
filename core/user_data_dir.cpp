/*
 * Picks the data folder from the environment, creates it and brings over files from the legacy
 * folder. Both path and file go through these steps on each call, so a migration that failed is
 * tried again the next time. Once the legacy folder has been renamed, migrate returns at its first
 * test.
 */
#include "core/user_data_dir.hpp"

#include <cstdlib>
#include <filesystem>

namespace qv {
namespace fs = std::filesystem;

bool UserDataDir::migrate(const std::string& legacy, const std::string& dir) {
    std::error_code ec;
    if (!fs::is_directory(legacy, ec)) return true;
    bool all_copied = true;
    for (auto it = fs::recursive_directory_iterator(legacy, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        // The path below the legacy folder is kept: "saves/a.json" there lands in "saves/a.json"
        // under the new one.
        const fs::path target = fs::path(dir) / fs::relative(it->path(), legacy, ec);
        if (ec) {
            all_copied = false;
            ec.clear();
            continue;
        }
        // What the new folder already holds is newer than the old copy.
        if (fs::exists(target, ec)) continue;
        // A failure here shows up in the copy below.
        fs::create_directories(target.parent_path(), ec);
        ec.clear();
        if (!fs::copy_file(it->path(), target, ec) || ec) {
            all_copied = false;
            ec.clear();
        }
    }
    // An error left by the loop means the walk broke off, so files may have gone unseen and the
    // legacy folder keeps its name.
    if (ec) return false;
    if (!all_copied) return false;
    fs::rename(legacy, legacy + ".migrated", ec);
    return !ec;
}

std::string UserDataDir::path() {
    fs::path dir;
    fs::path legacy;
    const char* override_dir = std::getenv(ENV_OVERRIDE);
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    if (override_dir && *override_dir) {
        // An override leaves the legacy path empty, so nothing is migrated into that folder.
        dir = override_dir;
    } else if (xdg && *xdg) {
        dir = fs::path(xdg) / FOLDER;
        legacy = fs::path(xdg) / LEGACY_FOLDER;
    } else if (home && *home) {
        dir = fs::path(home) / ".local" / "share" / FOLDER;
        legacy = fs::path(home) / ".local" / "share" / LEGACY_FOLDER;
    } else {
        dir = "QuorvVelkane";
    }
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (!legacy.empty()) migrate(legacy.string(), dir.string());
    return dir.string();
}

std::string UserDataDir::file(const std::string& name) { return (fs::path(path()) / name).string(); }

}  // namespace qv
