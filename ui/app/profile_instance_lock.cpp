/*
 * Holds an exclusive flock through an open file descriptor, which is also the record that the lock
 * is held.
 */
#include "ui/app/profile_instance_lock.hpp"

#include <filesystem>
#include <system_error>

#if defined(__unix__) || defined(__APPLE__)
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#define QV_HAS_FLOCK 1
#endif

namespace qv {

ProfileInstanceLock::~ProfileInstanceLock() { release(); }

bool ProfileInstanceLock::acquire(const std::string& folder) {
    // Drops an earlier lock first, so a repeated call does not leak its descriptor.
    release();
#ifdef QV_HAS_FLOCK
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::string path = (std::filesystem::path(folder) / FILE_NAME).string();
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return true;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Read before close, which may change errno. Other lock failures answer true, but held()
        // stays false.
        const bool taken = errno == EWOULDBLOCK;
        ::close(fd);
        return !taken;
    }
    _fd = fd;
#else
    (void)folder;
#endif
    return true;
}

void ProfileInstanceLock::release() {
#ifdef QV_HAS_FLOCK
    if (_fd >= 0) {
        ::flock(_fd, LOCK_UN);
        ::close(_fd);
    }
#endif
    _fd = -1;
}

}  // namespace qv
