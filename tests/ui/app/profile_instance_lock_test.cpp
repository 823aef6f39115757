// The profile's instance lock: a second holder on the same folder is told,
// a released or crashed holder leaves the lock free for the next start.
#include "ui/app/profile_instance_lock.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include <sys/wait.h>
#include <unistd.h>

namespace qv {
namespace {

struct TempFolder {
    std::filesystem::path path = std::filesystem::temp_directory_path() /
                                 ("qv_instance_lock_" + std::to_string(::getpid()) + "_" +
                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    TempFolder() { std::filesystem::remove_all(path); }
    ~TempFolder() { std::filesystem::remove_all(path); }
};

TEST(ProfileInstanceLock, ASecondHolderIsToldUntilTheFirstLetsGo) {
    TempFolder dir;
    ProfileInstanceLock first;
    ProfileInstanceLock second;
    EXPECT_TRUE(first.acquire(dir.path.string()));
    EXPECT_TRUE(std::filesystem::exists(dir.path / ProfileInstanceLock::FILE_NAME));
    EXPECT_FALSE(second.acquire(dir.path.string()));
    EXPECT_FALSE(second.held());
    first.release();
    EXPECT_TRUE(second.acquire(dir.path.string()));
}

TEST(ProfileInstanceLock, ACrashedHolderNeverKeepsTheNextStartOut) {
    TempFolder dir;
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ProfileInstanceLock held;
        const char ok = held.acquire(dir.path.string()) ? '1' : '0';
        if (::write(ready[1], &ok, 1) != 1) ::_exit(1);
        for (;;) ::pause();
    }
    char ok = 0;
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    EXPECT_EQ(ok, '1');
    ProfileInstanceLock mine;
    EXPECT_FALSE(mine.acquire(dir.path.string()));
    // The holder dies without a word; its lock file stays behind.
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_TRUE(std::filesystem::exists(dir.path / ProfileInstanceLock::FILE_NAME));
    EXPECT_TRUE(mine.acquire(dir.path.string()));
}

}  // namespace
}  // namespace qv
