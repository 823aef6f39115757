#pragma once
// Paths read from documents, options and callers that must stay inside one
// folder (the per-user data folder): a textual prefix test lets
// "<folder>/../x" through, so the path is normalised, any ".." is refused and
// the path with its links resolved must still lie inside the folder.
#include <optional>
#include <string>

namespace qv {

class ConfinedPath {
public:
    // The normalised absolute path when `path` lies strictly inside `folder`
    // (a relative path is taken inside the folder); nullopt for an empty path,
    // the folder itself, a path with a ".." component, one outside the folder,
    // or one whose existing part leads out of the folder through a link.
    static std::optional<std::string> resolve(const std::string& folder, const std::string& path);
};

}  // namespace qv
