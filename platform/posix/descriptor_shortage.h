// Whether the process can open files at all: a descriptor limit reached,
// or no memory left for one, says why a file that is there could not be
// read (the fonts, the display's socket and authority).
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace quirandel {

// The system's reason when `count` more files cannot be opened for want
// of descriptors or memory; nothing when they can, or fail otherwise.
inline std::optional<std::string> DescriptorShortage(int count) {
    std::vector<int> opened;
    int error = 0;
    for (int i = 0; i < count && error == 0; ++i) {
        const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            error = errno;
        } else {
            opened.push_back(fd);
        }
    }
    for (int fd : opened)
        close(fd);
    if (error == EMFILE || error == ENFILE || error == ENOMEM) return std::strerror(error);
    return std::nullopt;
}

}  // namespace quirandel
