#include "core/atomic_file.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__EMSCRIPTEN__)
#include <emscripten.h>
#endif

namespace qv {
namespace {

bool sync_parent_folder(const std::string& path) {
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (folder.empty()) folder = ".";
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = true;
    while (::fsync(fd) != 0) {
        if (errno != EINTR) {
            ok = false;
            break;
        }
    }
    if (::close(fd) != 0) ok = false;
    return ok;
}

// In the browser the per-user folder lives in memory over the page's
// persistent storage: the page copies it there (one storage transaction, so
// the stored copy too holds the old document or the new one) once a change is
// complete. Elsewhere the file system keeps it already.
void changed_on_disk() {
#if defined(__EMSCRIPTEN__)
    EM_ASM({
        if (typeof Module !== 'undefined' && Module['qvPersist']) Module['qvPersist']();
    });
#endif
}

}  // namespace

bool AtomicFile::write_text(const std::string& path, const std::string& text) {
    return write_text_checked(path, text) == WriteOutcome::WRITTEN;
}

AtomicFile::WriteOutcome AtomicFile::write_text_checked(const std::string& path, const std::string& text) {
    // A fresh name created exclusively: whatever already stands at a guessable
    // "<path>.tmp" (a link out of the folder, a directory, a leftover) is never
    // opened, so the bytes can only land in a file this call created.
    std::string tmp = path + TEMPORARY_MARK + "XXXXXX";
    const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) return WriteOutcome::CANNOT_OPEN;
    // mkostemp creates the file owner-only; stored documents keep the mode
    // they always had.
    (void)::fchmod(fd, 0644);
    std::size_t done = 0;
    bool ok = true;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (ok && ::fsync(fd) != 0) ok = false;
    if (::close(fd) != 0) ok = false;
    if (!ok) {
        std::remove(tmp.c_str());
        return WriteOutcome::CANNOT_WRITE;
    }
    // rename() replaces the target atomically: at every instant the path holds
    // either the old document or the new one, and on failure the old one stays.
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        std::remove(tmp.c_str());
        return WriteOutcome::CANNOT_FINALIZE;
    }
    // The rename lives in the folder's entry table: sync it so the new name
    // survives a power cut as well as the new bytes do.
    const bool synced = sync_parent_folder(path);
    changed_on_disk();
    return synced ? WriteOutcome::WRITTEN : WriteOutcome::CANNOT_FINALIZE;
}

std::optional<std::string> AtomicFile::read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream buf;
    buf << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return buf.str();
}

bool AtomicFile::exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

std::vector<std::string> AtomicFile::leftover_temporaries(const std::string& path) {
    std::vector<std::string> found;
    const std::filesystem::path file(path);
    std::filesystem::path folder = file.parent_path();
    if (folder.empty()) folder = ".";
    const std::string prefix = file.filename().string() + TEMPORARY_MARK;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0) {
            found.push_back((folder / name).string());
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

std::string AtomicFile::move_aside(const std::string& path, std::int64_t unix_seconds) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return {};
    const std::string base = path + ".corrupt-" + std::to_string(unix_seconds);
    std::string target = base;
    for (int n = 1; std::filesystem::exists(target, ec) && n < 1000; ++n) {
        target = base + "-" + std::to_string(n);
    }
    std::filesystem::rename(path, target, ec);
    if (!ec) changed_on_disk();
    return ec ? std::string() : target;
}

std::string AtomicFile::keep_refused(std::string_view store, const std::string& path, std::string_view reason,
                                     std::int64_t unix_seconds) {
    const std::string kept = move_aside(path, unix_seconds);
    const std::string where = kept.empty() ? std::string("left in place") : "kept at " + kept;
    std::fprintf(stderr, "%.*s: refused %s (%.*s), %s\n", static_cast<int>(store.size()), store.data(), path.c_str(),
                 static_cast<int>(reason.size()), reason.data(), where.c_str());
    return kept;
}

}  // namespace qv
