#pragma once
// Where the packaged read-only files ("data/...", "assets/...") are found, in
// this order: the folder named by QUORV_VELKANE_DATA_DIR (or by its older name
// QUORV_VELKANE_DATA_ROOT), the install of an installed program (the folder
// above its "bin" when that holds data/ and assets/), the working folder, the folder of the running
// program and the folders above it, and last the source tree the build came
// from, but only while the program runs inside that build's own tree. A build
// or an install moved elsewhere therefore never reads the original checkout.
#include <string>
#include <vector>

namespace qv {

class DataPath {
public:
    static constexpr const char* ROOT_VARIABLES[] = {"QUORV_VELKANE_DATA_DIR", "QUORV_VELKANE_DATA_ROOT"};

    // Full path of a packaged file given relative to the package root, such as
    // "data/inventory/inventory_item_catalog.generated.json"; the relative path
    // itself when no root holds it.
    static std::string resolve(const std::string& relative);

    // The folders searched, in order.
    static std::vector<std::string> roots();

    // The first searched folder that holds both data/ and assets/: the one the
    // program reads its files from. Empty when none does.
    static std::string root();

    // Why the folder a data variable names cannot serve ("QUORV_VELKANE_DATA_DIR
    // names /x, a folder that does not exist"); empty when it can or no
    // variable is set. The first variable set is the one judged.
    static std::string named_root_fault();

    // The first of the given relative paths that no searched folder holds;
    // empty when all are there.
    static std::string first_missing(const std::vector<std::string>& relatives);

    // Whether a path read from data stays inside the package root and names
    // a file of that extension (such as ".glb"): relative, no ".." segment,
    // no backslash or NUL, not empty.
    static bool confined(const std::string& relative, const std::string& extension);
};

}  // namespace qv
