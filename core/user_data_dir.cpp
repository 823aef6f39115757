#include "core/user_data_dir.hpp"

#include <cstdlib>
#include <filesystem>

namespace qv {

std::string UserDataDir::path() {
    std::filesystem::path dir;
    const char* override_dir = std::getenv(ENV_OVERRIDE);
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    if (override_dir && *override_dir) {
        dir = override_dir;
    } else if (xdg && *xdg) {
        dir = std::filesystem::path(xdg) / "quorv_velkane";
    } else if (home && *home) {
        dir = std::filesystem::path(home) / ".local" / "share" / "quorv_velkane";
    } else {
        dir = "quorv_velkane";
    }
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return dir.string();
}

std::string UserDataDir::file(const std::string& name) { return (std::filesystem::path(path()) / name).string(); }

}  // namespace qv
