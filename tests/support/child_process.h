// Child processes for the tests that run the programs as a user would: a
// program with its own environment and working folder, standard input from
// /dev/null, standard output and error captured in files read on demand.
// POSIX only.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quirandel {

using Milliseconds = std::chrono::milliseconds;

// Changes to the environment a child starts with: a value sets the
// variable, nothing removes it. Later entries win.
using EnvChanges = std::vector<std::pair<std::string, std::optional<std::string>>>;

// Polls `done` every `interval` until it holds or `deadline` has passed;
// returns whether it held.
bool WaitUntil(const std::function<bool()>& done, Milliseconds deadline,
               Milliseconds interval = Milliseconds(50));

// A child process; killed (SIGKILL) and reaped when the object goes away
// if it still runs.
class ChildProcess {
  public:
    ChildProcess() = default;
    // Starts argv[0] (searched on PATH) in `folder` (empty: this process's
    // own). Check Started().
    ChildProcess(const std::vector<std::string>& argv, const EnvChanges& env,
                 const std::string& folder = "");
    ~ChildProcess();
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return pid_ > 0 || status_.has_value(); }
    pid_t Pid() const { return pid_; }
    bool Running();
    // The exit status (128 + signal number when killed by a signal), or
    // nothing if it still runs after `deadline`.
    std::optional<int> WaitForExit(Milliseconds deadline);
    void Signal(int signal);
    void Kill();
    std::string Stdout() const;
    std::string Stderr() const;

  private:
    void Reap(int rawStatus);
    void RemoveOutputFiles();

    pid_t pid_ = -1;
    std::optional<int> status_;
    std::string stdoutPath_;
    std::string stderrPath_;
};

struct CommandResult {
    int status = -1;  // -1: did not finish in time (it was killed)
    std::string out;
    std::string err;
};

// Runs a command in `folder` (empty: this process's own) to its end, killed
// after `deadline`.
CommandResult RunCommand(const std::vector<std::string>& argv, const EnvChanges& env,
                         Milliseconds deadline = Milliseconds(10000),
                         const std::string& folder = "");

// A memory figure of a running process from /proc/PID/status ("VmRSS" now,
// "VmHWM" at most so far), in bytes; nothing if it cannot be read.
std::optional<long long> StatusBytes(pid_t pid, const std::string& field);

}  // namespace quirandel
