// The cross-process lock: a second holder (another process) is kept out until the first lets go.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/proc_lock.h"
#include "support/scratch.h"

namespace {

// Runs in a child process: tries the lock with the given wait and exits with the result.
int child_try_lock(const char *name, int64_t wait_ms)
{
    pid_t pid = fork();
    if (pid == 0) {
        int fd = -1;
        PlLockResult r = pl_proc_lock(name, wait_ms, &fd);
        _exit(r == PL_LOCK_TAKEN ? 0 : r == PL_LOCK_TIMEOUT ? 1 : 2);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(ProcLock, ASecondProcessIsKeptOutUntilTheLockIsGiven)
{
    scratch::Dir tmp;
    scratch::Env env("WX_LOCK_DIR", tmp.path());
    int fd = -1;
    ASSERT_EQ(pl_proc_lock("TestLockX", 500, &fd), PL_LOCK_TAKEN);
    EXPECT_GE(fd, 0);
    EXPECT_TRUE(std::filesystem::exists(tmp / "TestLockX.lock"));

    int64_t t0 = pl_clock_ms();
    EXPECT_EQ(child_try_lock("TestLockX", 100), 1);
    EXPECT_GE(pl_clock_ms() - t0, 100) << "the child waited its time";
    EXPECT_EQ(child_try_lock("OtherLock", 0), 0) << "other names are other locks";

    pl_proc_unlock(fd);
    EXPECT_EQ(child_try_lock("TestLockX", 0), 0);
}

TEST(ProcLock, WaitsForAHolderThatLetsGoInTime)
{
    scratch::Dir tmp;
    scratch::Env env("WX_LOCK_DIR", tmp.path());
    int fd = -1;
    ASSERT_EQ(pl_proc_lock("TestLockY", 0, &fd), PL_LOCK_TAKEN);
    pid_t holder_release = fork();
    if (holder_release == 0) {
        // The child inherits the descriptor; the lock goes with the open file, so only the
        // parent's unlock below lets the other waiter in.
        _exit(0);
    }
    waitpid(holder_release, nullptr, 0);
    pid_t waiter = fork();
    if (waiter == 0) {
        int cfd = -1;
        _exit(pl_proc_lock("TestLockY", 5000, &cfd) == PL_LOCK_TAKEN ? 0 : 1);
    }
    pl_sleep_ms(50);
    pl_proc_unlock(fd);
    int status = 0;
    waitpid(waiter, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(ProcLock, BadArgumentsAndUnwritableFolders)
{
    int fd = 7;
    EXPECT_EQ(pl_proc_lock(nullptr, 0, &fd), PL_LOCK_FAILED);
    EXPECT_EQ(fd, -1);
    EXPECT_EQ(pl_proc_lock("", 0, &fd), PL_LOCK_FAILED);
    scratch::Env env("WX_LOCK_DIR", "/no/such/folder");
    EXPECT_EQ(pl_proc_lock("TestLockZ", 0, &fd), PL_LOCK_FAILED);
    pl_proc_unlock(-1);
}

// The lock stands for one lock of the whole machine: two processes with different temporary folders
// still meet at it (in the system's lock folder when there is one).
TEST(ProcLock, ProcessesWithOtherTemporaryFoldersShareTheLock)
{
    scratch::Env no_override("WX_LOCK_DIR", std::nullopt);
    scratch::Dir mine, theirs;
    const std::string name = "TinkraTestLock" + std::to_string(getpid());
    int fd = -1;
    {
        scratch::Env env("TMPDIR", mine.path());
        ASSERT_EQ(pl_proc_lock(name.c_str(), 0, &fd), PL_LOCK_TAKEN);
    }
    int other = -1;
    {
        scratch::Env env("TMPDIR", theirs.path());
        other = child_try_lock(name.c_str(), 0);
    }
    char path[4096];
    pl_proc_lock_path(name.c_str(), path, sizeof path);
    pl_proc_unlock(fd);
    std::remove(path);
    EXPECT_EQ(other, 1) << "kept out though its temporary folder is another: " << path;
    EXPECT_EQ(std::string(path).rfind(mine.path(), 0), std::string::npos) << path;
}
