#pragma once
// Where the packaged read-only files ("data/...") are found: the folder named by
// QUORV_VELKANE_DATA_ROOT, else the working folder, else the folder of the
// running program and its parents, else the source tree the build came from.
#include <string>

namespace qv {

class DataPath {
public:
    // Full path of a packaged file given relative to the package root, such as
    // "data/inventory/inventory_item_catalog.generated.json"; the relative path
    // itself when no root holds it.
    static std::string resolve(const std::string& relative);
    // Whether a path read from data stays inside the package root and names
    // a file of that extension (such as ".glb"): relative, no ".." segment,
    // no backslash or NUL, not empty.
    static bool confined(const std::string& relative, const std::string& extension);
};

}  // namespace qv
