#include "platform/x11/end_signals.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace quirandel {
namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGINT, SIGHUP};
constexpr int kSignalCount = sizeof kEndSignals / sizeof kEndSignals[0];

// How long the steps that end the show may take once an ending signal has
// come. They talk to the display server; one that has stopped answering
// (stopped, grabbed by another client, behind a dead link) would hold the
// process for as long. Closing the connection gives the server everything
// back, the pointer too.
constexpr long kExitDeadlineNs = 500'000'000;
constexpr int kDeadlineSignal = SIGALRM;

volatile std::sig_atomic_t received = 0;
// The pipe's ends; the handler only writes to the second.
int wakePipe[2] = {-1, -1};
struct sigaction previous[kSignalCount];
bool installed[kSignalCount] = {};
// Armed by the first ending signal.
timer_t deadline{};
bool haveDeadline = false;
struct sigaction previousDeadline {};

void EndNow(int) {
    _exit(0);
}

void NoteEnd(int) {
    const int savedErrno = errno;
    if (received == 0 && haveDeadline) {
        const itimerspec once{{0, 0}, {0, kExitDeadlineNs}};
        timer_settime(deadline, 0, &once, nullptr);
    }
    received = 1;
    if (wakePipe[1] >= 0) {
        const char byte = 0;
        // A full pipe already wakes the reader.
        [[maybe_unused]] const ssize_t ignored = write(wakePipe[1], &byte, 1);
    }
    errno = savedErrno;
}

// A timer whose signal ends the process; without one an ending signal
// still ends the show, when the server lets it.
void MakeDeadline() {
    struct sigaction action {};
    action.sa_handler = EndNow;
    sigemptyset(&action.sa_mask);
    if (sigaction(kDeadlineSignal, &action, &previousDeadline) != 0) return;
    sigevent event{};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = kDeadlineSignal;
    haveDeadline = timer_create(CLOCK_MONOTONIC, &event, &deadline) == 0;
    if (!haveDeadline) sigaction(kDeadlineSignal, &previousDeadline, nullptr);
}

void RemoveDeadline() {
    if (!haveDeadline) return;
    haveDeadline = false;
    timer_delete(deadline);
    sigaction(kDeadlineSignal, &previousDeadline, nullptr);
}

}  // namespace

EndSignals::EndSignals() {
    received = 0;
    if (pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) wakePipe[0] = wakePipe[1] = -1;
    MakeDeadline();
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
    // The connections are closed: what is left of the exit takes its time.
    RemoveDeadline();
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
