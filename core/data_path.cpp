#include "core/data_path.hpp"

#include <cstdlib>
#include <filesystem>
#include <string_view>

#ifndef QV_SOURCE_ROOT
#define QV_SOURCE_ROOT ""
#endif
#ifndef QV_BUILD_ROOT
#define QV_BUILD_ROOT ""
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

namespace {

// Whether `path` is `folder` or lies below it (both made absolute, with `..` folded).
bool lies_within(const fs::path& path, const fs::path& folder) {
    std::error_code ec;
    const fs::path p = fs::weakly_canonical(path, ec);
    if (ec) return false;
    const fs::path f = fs::weakly_canonical(folder, ec);
    if (ec || f.empty()) return false;
    auto pi = p.begin();
    for (auto fi = f.begin(); fi != f.end(); ++fi, ++pi) {
        if (fi->empty()) continue;  // the trailing separator of a folder name
        if (pi == p.end() || *pi != *fi) return false;
    }
    return true;
}

std::vector<fs::path> search_roots() {
    std::vector<fs::path> roots;
    for (const char* name : {"QUORV_VELKANE_DATA_DIR", "QUORV_VELKANE_DATA_ROOT"}) {
        if (const char* env = std::getenv(name); env && *env) roots.emplace_back(env);
    }
    std::error_code ec;
    const fs::path cwd = fs::current_path(ec);
    if (!ec) roots.push_back(cwd);
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        for (fs::path p = exe.parent_path(); !p.empty() && p != p.root_path(); p = p.parent_path()) roots.push_back(p);
        // The source tree only for a program inside its own build tree.
        const std::string_view source_root = QV_SOURCE_ROOT;
        const std::string_view build_root = QV_BUILD_ROOT;
        if (!source_root.empty() && !build_root.empty() && lies_within(exe, fs::path(build_root))) {
            roots.emplace_back(source_root);
        }
    }
    return roots;
}

}  // namespace

std::string DataPath::resolve(const std::string& relative) {
    std::error_code ec;
    for (const auto& root : search_roots()) {
        const fs::path candidate = root / relative;
        if (fs::exists(candidate, ec)) return candidate.string();
    }
    return relative;
}

std::vector<std::string> DataPath::roots() {
    std::vector<std::string> out;
    for (const auto& root : search_roots()) out.push_back(root.string());
    return out;
}

std::string DataPath::root() {
    std::error_code ec;
    for (const auto& root : search_roots()) {
        if (fs::is_directory(root / "data", ec) && fs::is_directory(root / "assets", ec)) return root.string();
    }
    return {};
}

std::string DataPath::first_missing(const std::vector<std::string>& relatives) {
    std::error_code ec;
    for (const auto& relative : relatives) {
        if (!fs::exists(resolve(relative), ec)) return relative;
    }
    return {};
}

}  // namespace qv
