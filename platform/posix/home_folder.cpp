/*
 * Looks `uid` up with getpwuid_r into a 16 KiB buffer; a failed call, including an entry too big
 * for it, no entry or no home gives an empty string.
 */
#include "platform/posix/home_folder.h"

#include <pwd.h>

#include <vector>

namespace quirandel {

std::string HomeFromPasswordDatabase(uid_t uid) {
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_dir == nullptr) {
        return {};
    }
    return found->pw_dir;
}

}  // namespace quirandel
