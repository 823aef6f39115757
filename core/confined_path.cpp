#include "core/confined_path.hpp"

#include <filesystem>

namespace qv {
namespace {

namespace fs = std::filesystem;

// Whether `inner` has every component of `outer` as its first components and
// at least one more.
bool strictly_below(const fs::path& outer, const fs::path& inner) {
    auto o = outer.begin();
    auto i = inner.begin();
    for (; o != outer.end(); ++o, ++i) {
        if (o->empty()) continue;  // the empty name a trailing separator leaves
        if (i == inner.end() || *o != *i) return false;
    }
    for (; i != inner.end(); ++i) {
        if (!i->empty()) return true;
    }
    return false;
}

}  // namespace

std::optional<std::string> ConfinedPath::resolve(const std::string& folder, const std::string& path) {
    if (path.empty() || folder.empty()) return std::nullopt;
    const fs::path given(path);
    for (const auto& part : given) {
        if (part == "..") return std::nullopt;
    }
    std::error_code ec;
    const fs::path base = fs::absolute(fs::path(folder), ec).lexically_normal();
    if (ec) return std::nullopt;
    const fs::path full = (given.is_absolute() ? given : base / given).lexically_normal();
    if (!strictly_below(base, full)) return std::nullopt;
    // Links: both sides with every existing link followed.
    const fs::path real_base = fs::weakly_canonical(base, ec);
    if (ec) return std::nullopt;
    const fs::path real_full = fs::weakly_canonical(full, ec);
    if (ec || !strictly_below(real_base, real_full)) return std::nullopt;
    return full.string();
}

}  // namespace qv
