#include "core/data_path.hpp"

#include <cstdlib>
#include <filesystem>
#include <vector>

#ifndef QV_SOURCE_ROOT
#define QV_SOURCE_ROOT ""
#endif

namespace qv {
namespace fs = std::filesystem;

bool DataPath::confined(const std::string& relative, const std::string& extension) {
    if (relative.empty() || relative.front() == '/' || relative.find('\\') != std::string::npos ||
        relative.find('\0') != std::string::npos) {
        return false;
    }
    const fs::path p(relative);
    if (p.is_absolute() || p.has_root_name() || p.has_root_directory()) return false;
    for (const auto& part : p) {
        if (part == "..") return false;
    }
    return extension.empty() || p.extension() == extension;
}

std::string DataPath::resolve(const std::string& relative) {
    std::vector<fs::path> roots;
    if (const char* env = std::getenv("QUORV_VELKANE_DATA_ROOT"); env && *env) roots.emplace_back(env);
    std::error_code ec;
    roots.push_back(fs::current_path(ec));
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        for (fs::path p = exe.parent_path(); !p.empty() && p != p.root_path(); p = p.parent_path()) roots.push_back(p);
    }
    if (*QV_SOURCE_ROOT) roots.emplace_back(QV_SOURCE_ROOT);
    for (const auto& root : roots) {
        const fs::path candidate = root / relative;
        if (fs::exists(candidate, ec)) return candidate.string();
    }
    return relative;
}

}  // namespace qv
