#pragma once
// Tells a second copy of the game on the same profile that the first is
// still running: the first holds an advisory lock on "instance.lock" in the
// per-user folder for as long as it lives. The system drops the lock when
// the holder exits in any way, a crash included, so a stale file never keeps
// the next start out. Where advisory locks are unavailable every start holds it.
#include <string>

namespace qv {

class ProfileInstanceLock {
public:
    static constexpr const char* FILE_NAME = "instance.lock";

    ProfileInstanceLock() = default;
    ~ProfileInstanceLock();
    ProfileInstanceLock(const ProfileInstanceLock&) = delete;
    ProfileInstanceLock& operator=(const ProfileInstanceLock&) = delete;

    // Takes the lock in `folder` (made when missing). Answers false only when
    // another running process holds it; a folder that cannot be used gives true.
    bool acquire(const std::string& folder);
    void release();
    bool held() const { return _fd >= 0; }

private:
    int _fd = -1;
};

}  // namespace qv
