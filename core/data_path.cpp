/*
 * Each lookup builds the ordered list of candidate roots afresh, so a changed variable or working
 * folder counts from the next call. Files are resolved one by one and may come from different
 * roots, whereas `root` wants a folder holding both package folders. `confined` is a separate
 * check on the text of a path, which `resolve` does not run.
 */
#include "core/data_path.hpp"

#include <cstdlib>
#include <filesystem>
#include <string_view>

#ifndef QV_SOURCE_ROOT
#define QV_SOURCE_ROOT ""
#endif
#ifndef QV_BUILD_ROOT
// Left empty, it makes every program count as outside the build tree, which also rules out the
// source root.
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
    // The comparison is case-sensitive and includes the dot, so "a.GLB" fails for ".glb"; an empty
    // extension accepts any file.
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
    // Comparing whole components keeps "/build2" from passing as part of "/build", as a plain text
    // prefix would.
    for (auto fi = f.begin(); fi != f.end(); ++fi, ++pi) {
        if (fi->empty()) continue;  // the trailing separator of a folder name
        if (pi == p.end() || *pi != *fi) return false;
    }
    return true;
}

bool holds_package(const fs::path& folder) {
    std::error_code ec;
    return fs::is_directory(folder / "data", ec) && fs::is_directory(folder / "assets", ec);
}

std::vector<fs::path> search_roots() {
    std::vector<fs::path> roots;
    for (const char* name : DataPath::ROOT_VARIABLES) {
        // Added without checking that the folder exists; a wrong one simply holds no file and the
        // search moves on.
        if (const char* env = std::getenv(name); env && *env) roots.emplace_back(env);
    }
    std::error_code ec;
    // Where this link cannot be read, only the variables and the working folder are left to
    // search.
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    const bool have_exe = !ec;
    // An installed program ("<prefix>/bin/<program>" beside "<prefix>/data"
    // and "<prefix>/assets") reads its own install ahead of the working
    // folder, which may be some checkout of another version.
    const std::string_view build_root = QV_BUILD_ROOT;
    const bool in_build_tree = have_exe && !build_root.empty() && lies_within(exe, fs::path(build_root));
    if (have_exe && !in_build_tree) {
        // For "/opt/qv/bin/game" the prefix is "/opt/qv".
        const fs::path prefix = exe.parent_path().parent_path();
        if (exe.parent_path().filename() == "bin" && holds_package(prefix)) roots.push_back(prefix);
    }
    const fs::path cwd = fs::current_path(ec);
    if (!ec) roots.push_back(cwd);
    if (have_exe) {
        // A program at "/a/b/game" adds "/a/b" and then "/a"; the file system root itself is left
        // out.
        for (fs::path p = exe.parent_path(); !p.empty() && p != p.root_path(); p = p.parent_path()) roots.push_back(p);
        // The source tree only for a program inside its own build tree.
        const std::string_view source_root = QV_SOURCE_ROOT;
        if (!source_root.empty() && in_build_tree) {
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
        // An error while probing reads as absent, so an unreadable root does not end the search.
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
    for (const auto& root : search_roots()) {
        if (holds_package(root)) return root.string();
    }
    return {};
}

// A bad variable does not stop lookups, which fall through to later roots, so this is where the
// mistake becomes visible.
std::string DataPath::named_root_fault() {
    for (const char* name : ROOT_VARIABLES) {
        const char* env = std::getenv(name);
        if (env == nullptr || *env == '\0') continue;
        std::error_code ec;
        const fs::path folder(env);
        if (!fs::exists(folder, ec)) return std::string(name) + " names " + env + ", a folder that does not exist";
        if (!fs::is_directory(folder, ec)) return std::string(name) + " names " + env + ", which is not a folder";
        if (!holds_package(folder)) {
            return std::string(name) + " names " + env + ", a folder without the game's data/ and assets/";
        }
        return {};
    }
    return {};
}

std::string DataPath::first_missing(const std::vector<std::string>& relatives) {
    std::error_code ec;
    for (const auto& relative : relatives) {
        // `resolve` returns the bare relative path when no root has the file, so its result has to
        // be tested again here.
        if (!fs::exists(resolve(relative), ec)) return relative;
    }
    return {};
}

}  // namespace qv
