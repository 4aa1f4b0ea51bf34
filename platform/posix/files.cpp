// The program's folder from /proc/self/exe; lookups with stat(), which
// follows links and never opens the path, so a FIFO cannot block the show.
#include "platform/system/system.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace quirandel {

std::optional<std::string> FolderOfProgram() {
    std::string path(4096, '\0');
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) return std::nullopt;
    path.resize(static_cast<std::size_t>(length));
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return std::nullopt;
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

FileLookup LookUpPath(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) {
        return S_ISREG(st.st_mode) ? FileLookup::RegularFile : FileLookup::NoFile;
    }
    if (errno == ENOENT || errno == ENOTDIR) return FileLookup::NoFile;
    return FileLookup::Failed;
}

}  // namespace quirandel
