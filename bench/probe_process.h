// What both probes need of the program they watch and of the system: the
// monotonic clock, starting the program, its end, its CPU time and its
// /proc/<pid>/status figures, and the load a figure makes unwatched. Failures end the probe with a
// line on stderr under its own name.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <string>

namespace quirandel::probe {

double Now();

[[noreturn]] void Fail(const std::string& what);

// CPU time of a process in seconds: the scheduler's nanosecond count from
// /proc/<pid>/schedstat where the kernel keeps it (the ticks of
// /proc/<pid>/stat are 10 ms, coarse for a figure's 0.1 s), else
// utime + stime; -1 when the process cannot be read.
double CpuSeconds(pid_t pid);

// A number from a line of /proc/<pid>/status ("VmHWM", in kB;
// "voluntary_ctxt_switches"); -1 when there is none.
long StatusValue(pid_t pid, const std::string& key);

// Forks and runs argv; the child's pid.
pid_t Launch(char** argv);

// Whether the process has ended (reaped, with its resource use if asked).
bool Exited(pid_t pid, rusage* usage = nullptr);

// SIGTERM, then the process reaped; killed if it has not ended within
// `patienceSeconds`, and then false.
bool Terminate(pid_t pid, double patienceSeconds);

// How long both probes count a figure's strokes to find its pause.
constexpr double kStrokeCountSeconds = 2;

// The figure's pause from `strokes` counted over kStrokeCountSeconds; then,
// after half a second to settle, no longer watching, the CPU of program and
// server over `seconds` and the strokes that makes, the program's wake-ups
// and its peak RSS: a line each ("pause_s 0.030000").
void PrintUnwatchedLoad(pid_t pid, pid_t server, long strokes, double seconds);

}  // namespace quirandel::probe
