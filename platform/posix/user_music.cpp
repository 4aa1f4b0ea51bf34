/*
 * Picks the music file to play: the requested path whenever its lookup finds anything or fails,
 * otherwise the same file name in a per-user folder built from XDG_CONFIG_HOME or the home folder.
 * The requested path is kept when no absolute folder can be formed.
 */
#include "platform/posix/user_music.h"

#include <unistd.h>

#include <cstdlib>

#include "platform/posix/home_folder.h"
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
    // The password database is consulted only when HOME is unset or relative, and its answer must
    // also be absolute, or the result is empty.
    std::string fromDatabase = HomeFromPasswordDatabase(getuid());
    return IsAbsolute(fromDatabase.c_str()) ? fromDatabase : std::string();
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
    // With no slash, rfind gives npos and npos + 1 wraps to 0, so the whole path is the name;
    // "/opt/q/qr-bgm.wav" gives "qr-bgm.wav".
    const std::string name = besideProgram.substr(besideProgram.rfind('/') + 1);
    const std::string inUserFolder = folder + "/" + name;
    // The user's copy is taken only as a regular file.
    return LookUpPath(inUserFolder) == FileLookup::RegularFile ? inUserFolder : besideProgram;
}

}  // namespace quirandel
