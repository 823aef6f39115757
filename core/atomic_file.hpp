#pragma once
// Stored documents are written whole or not at all: the text goes to
// "<path>.tmp", is flushed to disk and renamed over the old file, which stays
// untouched whenever any step fails; the folder is synced after the rename.
#include <optional>
#include <string>

namespace qv {

class AtomicFile {
public:
    // True when the whole text reached its place and the folder was synced.
    static bool write_text(const std::string& path, const std::string& text);
    // The whole file, or nullopt when it is missing or unreadable.
    static std::optional<std::string> read_text(const std::string& path);
    static bool exists(const std::string& path);
};

}  // namespace qv
