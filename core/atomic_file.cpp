#include "core/atomic_file.hpp"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <unistd.h>

namespace qv {

bool AtomicFile::write_text(const std::string& path, const std::string& text) {
    return write_text_checked(path, text) == WriteOutcome::WRITTEN;
}

AtomicFile::WriteOutcome AtomicFile::write_text_checked(const std::string& path, const std::string& text) {
    const std::string tmp = path + ".tmp";
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return WriteOutcome::CANNOT_OPEN;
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
    // rename replaces the old document in one step: there is no moment at
    // which neither the old nor the new one exists.
    std::error_code ec;
    std::filesystem::rename(tmp, path, ec);
    if (ec) {
        std::filesystem::remove(tmp, ec);
        return WriteOutcome::CANNOT_FINALIZE;
    }
    return WriteOutcome::WRITTEN;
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

std::string AtomicFile::move_aside(const std::string& path, std::int64_t unix_seconds) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return {};
    const std::string base = path + ".corrupt-" + std::to_string(unix_seconds);
    std::string target = base;
    for (int n = 1; std::filesystem::exists(target, ec) && n < 1000; ++n) {
        target = base + "-" + std::to_string(n);
    }
    std::filesystem::rename(path, target, ec);
    return ec ? std::string() : target;
}

}  // namespace qv
