#include "platform/posix/user_music.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/system/system.h"

namespace quirandel {
namespace {

bool IsAbsolute(const char* path) {
    return path != nullptr && path[0] == '/';
}

// $HOME as the base-directory rule has it; the password database's home
// when HOME is unset or relative.
std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (IsAbsolute(home)) return home;
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr || !IsAbsolute(found->pw_dir)) {
        return {};
    }
    return found->pw_dir;
}

}  // namespace

std::string ChooseUserMusicFolder(const char* xdgConfigHome, const std::string& home) {
    if (IsAbsolute(xdgConfigHome)) return std::string(xdgConfigHome) + "/quirandel";
    if (!IsAbsolute(home.c_str())) return {};
    return home + "/.config/quirandel";
}

std::string UserMusicFile(const std::string& besideProgram) {
    if (LookUpPath(besideProgram) != FileLookup::NoFile) return besideProgram;
    const std::string folder = ChooseUserMusicFolder(std::getenv("XDG_CONFIG_HOME"), HomeFolder());
    if (folder.empty()) return besideProgram;
    const std::string name = besideProgram.substr(besideProgram.rfind('/') + 1);
    const std::string inUserFolder = folder + "/" + name;
    return LookUpPath(inUserFolder) == FileLookup::RegularFile ? inUserFolder : besideProgram;
}

}  // namespace quirandel
