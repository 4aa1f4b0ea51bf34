#include "platform/x11/end_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace quirandel {
namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};
constexpr int kSignalCount = sizeof kEndSignals / sizeof kEndSignals[0];

volatile std::sig_atomic_t received = 0;
// The pipe's ends; the handler only writes to the second.
int wakePipe[2] = {-1, -1};
struct sigaction previous[kSignalCount];
bool installed[kSignalCount] = {};

void NoteEnd(int) {
    const int savedErrno = errno;
    received = 1;
    if (wakePipe[1] >= 0) {
        const char byte = 0;
        // A full pipe already wakes the reader.
        [[maybe_unused]] const ssize_t ignored = write(wakePipe[1], &byte, 1);
    }
    errno = savedErrno;
}

}  // namespace

EndSignals::EndSignals() {
    received = 0;
    if (pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) wakePipe[0] = wakePipe[1] = -1;
    for (int i = 0; i < kSignalCount; ++i) {
        struct sigaction current {};
        if (sigaction(kEndSignals[i], nullptr, &current) != 0 || current.sa_handler == SIG_IGN) {
            continue;
        }
        struct sigaction action {};
        action.sa_handler = NoteEnd;
        sigemptyset(&action.sa_mask);
        // Interrupted system calls are restarted; waits look at the pipe.
        action.sa_flags = SA_RESTART;
        installed[i] = sigaction(kEndSignals[i], &action, &previous[i]) == 0;
    }
}

EndSignals::~EndSignals() {
    for (int i = 0; i < kSignalCount; ++i) {
        if (installed[i]) sigaction(kEndSignals[i], &previous[i], nullptr);
        installed[i] = false;
    }
    for (int& fd : wakePipe) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
}

int EndSignals::WakeFd() const {
    return wakePipe[0];
}

bool EndSignals::Received() const {
    return received != 0;
}

}  // namespace quirandel
