#include "platform/posix/instance_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <utility>

#include "platform/posix/home_folder.h"

namespace quirandel {
namespace {

constexpr const char* kLockName = "quirandel.lock";

bool IsPrivateDirectoryOf(const std::string& path, uid_t uid) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == uid && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// An existing folder is fine; any other failure shows when the lock file
// cannot be opened.
void MakeFolder(const std::string& path) {
    (void)mkdir(path.c_str(), 0700);
}

}  // namespace

std::string ChooseLockPath(const std::string& runtimeRoot, uid_t uid, const std::string& home) {
    const std::string runtimeFolder = runtimeRoot + "/" + std::to_string(uid);
    if (IsPrivateDirectoryOf(runtimeFolder, uid)) return runtimeFolder + "/" + kLockName;
    const std::string cache = home + "/.cache";
    const std::string folder = cache + "/quirandel";
    MakeFolder(cache);
    MakeFolder(folder);
    return folder + "/" + kLockName;
}

std::string UserLockPath() {
    // The password database first: two copies started with different HOME
    // variables must still find one lock.
    const uid_t uid = getuid();
    std::string homeFolder = HomeFromPasswordDatabase(uid);
    if (homeFolder.empty()) {
        const char* home = std::getenv("HOME");
        if (home != nullptr && home[0] == '/') homeFolder = home;
    }
    return ChooseLockPath("/run/user", uid, homeFolder);
}

InstanceLock::~InstanceLock() {
    if (fd_ >= 0) close(fd_);
}

InstanceLock::Outcome InstanceLock::Acquire() {
    if (tried_) return outcome_;
    tried_ = true;
    // O_NOFOLLOW: a symlink planted at the path must not make us create or
    // lock a file somewhere else. O_CLOEXEC: a child must not inherit the
    // lock and keep it after we are gone.
    fd_ = open(path_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd_ < 0) return outcome_ = Outcome::Unavailable;
    struct stat st {};
    if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd_);
        fd_ = -1;
        return outcome_ = Outcome::Unavailable;
    }
    if (flock(fd_, LOCK_EX | LOCK_NB) == 0) return outcome_ = Outcome::Acquired;
    const int error = errno;
    close(fd_);
    fd_ = -1;
    return outcome_ = (error == EWOULDBLOCK) ? Outcome::HeldElsewhere : Outcome::Unavailable;
}

}  // namespace quirandel
