/*
 * Reads a watched process's CPU time and /proc/<pid>/status figures, starts it with fork and
 * execvp, and reaps it with non-blocking wait4 polls, timing everything on the monotonic clock.
 * CpuSeconds reads schedstat's nanosecond count first and falls back to the tick counts of stat.
 * PrintUnwatchedLoad builds on these: it samples before and after a sleep and turns a counted
 * number of strokes into a pause.
 */
#include "bench/probe_process.h"

#include <errno.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace quirandel::probe {
namespace {

// utime + stime of a process in seconds, from /proc/<pid>/stat.
double TickCpuSeconds(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The command name may hold spaces; the fields after it are plain.
    const std::size_t close = text.rfind(')');
    // An empty text, as when the file cannot be opened, has no ')' and gives -1.
    if (close == std::string::npos) return -1;
    // Skipping ')' and the space after it starts the stream at field 3.
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0;
    unsigned long long stime = 0;
    // Fields 3 ... 13 precede utime (14) and stime (15).
    for (int i = 3; i <= 13; ++i)
        fields >> field;
    fields >> utime >> stime;
    // Ticks over ticks per second: 250 ticks at 100 Hz are 2.5 s.
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

}  // namespace

double Now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

void Fail(const std::string& what) {
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, what.c_str());
    std::exit(1);
}

double CpuSeconds(pid_t pid) {
    std::ifstream schedstat("/proc/" + std::to_string(pid) + "/schedstat");
    unsigned long long onCpuNs = 0;
    // The first number in schedstat is the time spent on the CPU, in nanoseconds.
    if (schedstat >> onCpuNs) return double(onCpuNs) / 1e9;
    return TickCpuSeconds(pid);
}

long StatusValue(pid_t pid, const std::string& key) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(file, line)) {
        // The key must open the line and be followed by its colon; atol skips the spaces after it
        // and stops at " kB".
        if (line.rfind(key + ":", 0) == 0) return std::atol(line.c_str() + key.size() + 1);
    }
    return -1;
}

pid_t Launch(char** argv) {
    const pid_t pid = fork();
    if (pid < 0) Fail("cannot fork");
    if (pid == 0) {
        execvp(argv[0], argv);
        // Only reached when execvp fails; _exit leaves the stdio buffers copied from the parent
        // unflushed.
        std::fprintf(stderr, "%s: cannot start %s\n", program_invocation_short_name, argv[0]);
        _exit(127);
    }
    return pid;
}

bool Exited(pid_t pid, rusage* usage) {
    int status = 0;
    rusage unused{};
    // A result equal to pid means the process was reaped just now; after that, wait4 no longer
    // returns pid, so later calls give false.
    return wait4(pid, &status, WNOHANG, usage != nullptr ? usage : &unused) == pid;
}

bool Terminate(pid_t pid, double patienceSeconds) {
    kill(pid, SIGTERM);
    const double deadline = Now() + patienceSeconds;
    while (!Exited(pid)) {
        if (Now() > deadline) {
            kill(pid, SIGKILL);
            // Reaped after SIGKILL so no zombie is left.
            waitpid(pid, nullptr, 0);
            return false;
        }
        usleep(500);
    }
    return true;
}

void PrintUnwatchedLoad(pid_t pid, pid_t server, long strokes, double seconds) {
    constexpr useconds_t kSettleMicroseconds = 500000;
    usleep(kSettleMicroseconds);
    const long wakeupsBefore = StatusValue(pid, "voluntary_ctxt_switches");
    const double programBefore = CpuSeconds(pid);
    const double serverBefore = CpuSeconds(server);
    usleep(useconds_t(seconds * 1e6));
    const double program = CpuSeconds(pid) - programBefore;
    const double serverCpu = CpuSeconds(server) - serverBefore;
    const long wakeups = StatusValue(pid, "voluntary_ctxt_switches") - wakeupsBefore;
    // For example, 66 strokes in 2 s give a pause of 0.030303 s, and a window of 10 s then makes
    // 330 strokes.
    const double pause = kStrokeCountSeconds / double(strokes);
    std::printf("pause_s %.6f\n", pause);
    std::printf("strokes %.1f\n", seconds / pause);
    std::printf("window_s %.3f\n", seconds);
    std::printf("cpu_program_s %.6f\n", program);
    std::printf("cpu_server_s %.6f\n", serverCpu);
    std::printf("program_wakeups %ld\n", wakeups);
    std::printf("vmhwm_kb %ld\n", StatusValue(pid, "VmHWM"));
    std::fflush(stdout);
}

}  // namespace quirandel::probe
