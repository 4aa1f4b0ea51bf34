#include "platform/posix/standard_descriptors.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

namespace quirandel {

void OpenClosedStandardDescriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // open() takes the lowest free number, and every lower one is open
        // by now, so this fills `fd`.
        if (open("/dev/null", O_RDWR) < 0) return;  // nothing better to offer
    }
}

}  // namespace quirandel
