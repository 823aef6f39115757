#pragma once
// Stored documents are written whole or not at all: the text goes to a fresh
// "<path>.tmp-XXXXXX" created exclusively (never an existing name or link), is
// flushed to disk and renamed over the old file, which stays untouched
// whenever any step fails; the folder is synced after the rename.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

class AtomicFile {
public:
    enum class WriteOutcome { WRITTEN, CANNOT_OPEN, CANNOT_WRITE, CANNOT_FINALIZE };

    // True when the whole text reached its place and the folder was synced.
    static bool write_text(const std::string& path, const std::string& text);
    // The same, saying which step failed; the old document stays untouched
    // on every failure.
    static WriteOutcome write_text_checked(const std::string& path, const std::string& text);
    // The whole file, or nullopt when it is missing or unreadable.
    static std::optional<std::string> read_text(const std::string& path);
    static bool exists(const std::string& path);
    // Temporaries a killed writer left beside the document (never the
    // document itself), for callers that erase a document with all its traces.
    static std::vector<std::string> leftover_temporaries(const std::string& path);

    static constexpr const char* TEMPORARY_MARK = ".tmp-";
    // Renames a document that cannot be read to "<path>.corrupt-<unix seconds>"
    // (a counter is appended when that name is taken), so that a fresh
    // document never replaces it. The new path, or "" when nothing was moved.
    static std::string move_aside(const std::string& path, std::int64_t unix_seconds);
    // move_aside for a document a store refused, told in one line on standard
    // error: "<store>: refused <path> (<reason>), kept at <new path>" (or
    // "left in place" when it could not be moved). The new path, or "".
    static std::string keep_refused(std::string_view store, const std::string& path, std::string_view reason,
                                    std::int64_t unix_seconds);
};

}  // namespace qv
