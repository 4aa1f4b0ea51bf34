/*
 * Checks InstanceLock, which lets one process at a time hold a lock on a file, and ChooseLockPath
 * and UserLockPath, which decide where that file lives. LockHolder forks a child that takes the
 * lock and reports the outcome through a pipe, so the rival is a real separate process. Killing
 * that child shows the lock goes with the process. ScopedEnv changes environment variables to show
 * that the chosen path does not follow them. The path tests build runtime folders under a
 * temporary root. Only a real per-user folder that is not world-writable is used; any other case
 * falls back to a cache folder under home.
 */
#include "platform/posix/instance_lock.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace quirandel {
namespace {

namespace fs = std::filesystem;

// Another process that takes the lock on `path` and holds it until killed.
class LockHolder {
  public:
    // Blocks until the child has written one byte, 'A' if it got the lock and 'x' if not, so
    // Acquired() is settled once construction ends.
    explicit LockHolder(const std::string& path) {
        int ready[2];
        // If the pipe cannot be made, pid_ stays -1 and acquired_ stays false, so the caller's
        // assertion fails instead of hanging.
        if (pipe(ready) != 0) return;
        pid_ = fork();
        // Child side. A failed fork returns -1 and falls through to the parent's path.
        if (pid_ == 0) {
            close(ready[0]);
            // The child never returns from this block, so the lock lives as long as the child
            // process.
            InstanceLock lock(path);
            const char outcome = lock.Acquire() == InstanceLock::Outcome::Acquired ? 'A' : 'x';
            // _exit skips the exit handlers and destructors copied from the parent's test process.
            if (write(ready[1], &outcome, 1) != 1) _exit(2);
            // pause returns after any signal that is handled, so the loop keeps the child waiting
            // until SIGKILL.
            for (;;)
                pause();
        }
        // The parent closes its write end so that read sees end-of-file if the child dies before
        // writing, instead of blocking forever.
        close(ready[1]);
        char outcome = 0;
        // Any outcome other than one 'A' byte leaves acquired_ false.
        if (read(ready[0], &outcome, 1) == 1) acquired_ = outcome == 'A';
        close(ready[0]);
    }
    // Destruction kills the child, so no lock holder outlives its test.
    ~LockHolder() { KillHard(); }
    bool Acquired() const { return acquired_; }
    void KillHard() {
        // Nothing to do after a failed fork or an earlier kill.
        if (pid_ <= 0) return;
        // SIGKILL cannot be caught, so the child's InstanceLock destructor never runs. Any release
        // can come only from the process ending. waitpid waits for that end, so the next lock
        // attempt starts after the exit.
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        // Makes later calls, including the one from the destructor, do nothing.
        pid_ = -1;
    }

  private:
    pid_t pid_ = -1;
    bool acquired_ = false;
};

// Sets or unsets an environment variable for the life of the object.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // The old value is copied into a string, because setenv or unsetenv may invalidate the
        // pointer that getenv returned.
        if (const char* old = std::getenv(name)) old_ = old;
        // A null value means the variable is removed for the object's lifetime.
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    // A variable that was set before, even to an empty string, is put back. One that was unset is
    // removed again.
    ~ScopedEnv() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

  private:
    // Only the pointer is kept, so the caller's name must outlive the object; the string literals
    // used here do.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(InstanceLock, SecondProcessSeesTheFirst) {
    TempFolder folder;
    const std::string path = folder.Path() + "/quirandel.lock";
    LockHolder first(path);
    ASSERT_TRUE(first.Acquired());

    // The holder is another process, so this tests exclusion between processes, not within one.
    InstanceLock second(path);
    EXPECT_EQ(second.Acquire(), InstanceLock::Outcome::HeldElsewhere);
}

TEST(InstanceLock, FreedWhenTheHolderIsKilled) {
    TempFolder folder;
    const std::string path = folder.Path() + "/quirandel.lock";
    LockHolder first(path);
    ASSERT_TRUE(first.Acquired());
    // The holder dies without releasing the lock itself.
    first.KillHard();

    InstanceLock next(path);
    EXPECT_EQ(next.Acquire(), InstanceLock::Outcome::Acquired);
    // The next process gets the lock even though the old file is still there. Holding the lock
    // does not depend on whether the file exists.
    EXPECT_TRUE(fs::exists(path)) << "the lock file is never removed";
}

TEST(InstanceLock, HeldLockKeepsOthersOutUntilReleased) {
    TempFolder folder;
    const std::string path = folder.Path() + "/quirandel.lock";
    {
        InstanceLock mine(path);
        ASSERT_EQ(mine.Acquire(), InstanceLock::Outcome::Acquired);
        // Asking an object that already holds the lock reports Acquired again.
        EXPECT_EQ(mine.Acquire(), InstanceLock::Outcome::Acquired)
            << "asking again changes nothing";
        // A separate process fails while this object holds the lock.
        LockHolder other(path);
        EXPECT_FALSE(other.Acquired());
    }
    // Leaving the block destroys mine. Its destructor must release the lock for this new holder to
    // get it.
    LockHolder afterwards(path);
    EXPECT_TRUE(afterwards.Acquired());
}

TEST(InstanceLock, FileIsPrivateToTheUser) {
    TempFolder folder;
    const std::string path = folder.Path() + "/quirandel.lock";
    InstanceLock lock(path);
    ASSERT_EQ(lock.Acquire(), InstanceLock::Outcome::Acquired);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // Masking with 07777 checks that the setuid, setgid and sticky bits are off as well as the
    // permissions.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST(InstanceLock, PlantedSymlinkIsNotFollowed) {
    TempFolder folder;
    const std::string target = folder.Path() + "/elsewhere";
    const std::string path = folder.Path() + "/quirandel.lock";
    // The link points at a path that does not exist, placed where the lock file should go.
    ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);

    InstanceLock lock(path);
    // The show then runs as if alone rather than lock someone else's file.
    EXPECT_EQ(lock.Acquire(), InstanceLock::Outcome::Unavailable);
    // Nothing appears at the target, so opening the lock path did not follow the link.
    EXPECT_FALSE(fs::exists(target)) << "nothing was created through the link";
}

TEST(LockPath, PrefersThePrivateRuntimeFolder) {
    TempFolder root;
    const uid_t uid = getuid();
    const std::string runtime = root.Path() + "/" + std::to_string(uid);
    ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
    // ChooseLockPath takes the runtime root, the user id and the home folder. A private folder
    // named after the uid under the root wins over home.
    EXPECT_EQ(ChooseLockPath(root.Path(), uid, root.Path() + "/home"), runtime + "/quirandel.lock");
}

TEST(LockPath, SharedOrMissingRuntimeFolderFallsBackToHome) {
    TempFolder root;
    const uid_t uid = getuid();
    const std::string home = root.Path() + "/home";
    ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
    const std::string expected = home + "/.cache/quirandel/quirandel.lock";

    // No folder named after the uid exists under the root yet.
    EXPECT_EQ(ChooseLockPath(root.Path(), uid, home), expected) << "missing";

    const std::string runtime = root.Path() + "/" + std::to_string(uid);
    ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
    // mkdir's mode is reduced by the umask, so chmod is needed to make the folder exactly
    // world-writable.
    ASSERT_EQ(chmod(runtime.c_str(), 0777), 0);
    EXPECT_EQ(ChooseLockPath(root.Path(), uid, home), expected) << "world-writable";

    struct stat st {};
    // The fallback creates .cache/quirandel itself, with owner-only access.
    ASSERT_EQ(stat((home + "/.cache/quirandel").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(LockPath, SymlinkedRuntimeFolderIsNotTrusted) {
    TempFolder root;
    const uid_t uid = getuid();
    const std::string real = root.Path() + "/real";
    ASSERT_EQ(mkdir(real.c_str(), 0700), 0);
    // The uid entry is a link to a private folder, and the link alone is enough to fall back. Here
    // home is the root itself.
    ASSERT_EQ(symlink(real.c_str(), (root.Path() + "/" + std::to_string(uid)).c_str()), 0);
    EXPECT_EQ(ChooseLockPath(root.Path(), uid, root.Path()),
              root.Path() + "/.cache/quirandel/quirandel.lock");
}

// Copies started with different environments must still see each other.
TEST(LockPath, SameWhateverTheEnvironmentSays) {
    TempFolder home;
    std::string plain;
    {
        ScopedEnv unset("XDG_RUNTIME_DIR", nullptr);
        // Baseline path with no runtime folder named in the environment.
        plain = UserLockPath();
    }
    {
        ScopedEnv set("XDG_RUNTIME_DIR", home.Path().c_str());
        // Pointing XDG_RUNTIME_DIR at another folder leaves the path unchanged.
        EXPECT_EQ(UserLockPath(), plain);
    }
    // Changing HOME does not change the path either.
    ScopedEnv otherHome("HOME", home.Path().c_str());
    EXPECT_EQ(UserLockPath(), plain);
}

}  // namespace
}  // namespace quirandel
