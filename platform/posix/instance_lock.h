// One running copy per user: an advisory lock (flock) on a file in a folder
// only that user can write to. The lock goes with the process, however it
// ends, so a crashed copy never blocks the next start; the file itself is
// never removed (removing it would let two copies lock two different files).
#pragma once

#include <sys/types.h>

#include <string>

namespace quirandel {

// Where the lock lives for user `uid`: "<runtimeRoot>/<uid>/quirandel.lock"
// when that folder is a real directory owned by the user and writable by
// nobody else, otherwise "<home>/.cache/quirandel/quirandel.lock" (folders
// created with mode 0700). No environment variable is consulted here, so
// copies started from different environments agree.
std::string ChooseLockPath(const std::string& runtimeRoot, uid_t uid, const std::string& home);

// The lock path of the current user: /run/user/<uid>, else the home folder
// ($HOME, or the password database's when HOME is unset or relative).
std::string UserLockPath();

class InstanceLock {
  public:
    enum class Outcome {
        Acquired,       // this process holds the lock now
        HeldElsewhere,  // another process holds it
        Unavailable,    // the file could not be opened or locked (e.g. a symlink
                        // planted at the path): the show runs as if alone
    };

    explicit InstanceLock(std::string path) : path_(std::move(path)) {}
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Tries once; later calls return the first outcome. Held until this
    // object is destroyed or the process ends.
    Outcome Acquire();

  private:
    std::string path_;
    int fd_ = -1;
    bool tried_ = false;
    Outcome outcome_ = Outcome::Unavailable;
};

}  // namespace quirandel
