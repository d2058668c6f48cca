#include "client/shell/SingleInstanceLock.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// Whether another process can take the lock (it ends right after trying).
bool OtherProcessAcquires(const std::string& name) {
    const pid_t child = fork();
    if (child == 0) {
        SingleInstanceLock lock;
        _exit(lock.Acquire(name) ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

// Catches a second process that gets the lock while the first holds it, and a
// lock that stays taken after its holder released it.
TEST(SingleInstanceLock, OneHolderAcrossProcesses) {
    const std::string name = "KXMonitoringTest" + std::to_string(getpid());
    SingleInstanceLock first;
    ASSERT_TRUE(first.Acquire(name));
    EXPECT_FALSE(OtherProcessAcquires(name));
    SingleInstanceLock second;
    EXPECT_FALSE(second.Acquire(name));
    first.Release();
    EXPECT_TRUE(OtherProcessAcquires(name));
    EXPECT_TRUE(second.Acquire(name));
    unlink(SingleInstanceLock::LockFilePath(name).c_str());
}
