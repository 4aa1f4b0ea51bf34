/*
 * Starts programs for the tests with posix_spawnp, with standard input from /dev/null and output
 * and errors sent to fresh temporary files. The child is tracked by pid until it is reaped.
 * Running polls with WNOHANG, WaitForExit polls Running through WaitUntil, and Kill sends SIGKILL
 * and then blocks in waitpid. Each of these routes a collected status through Reap, which keeps
 * the status and sets pid_ to -1, so later signals and kills do nothing. The destructor and the
 * move assignment kill the child of the object being replaced and delete its output files.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

// The POSIX process environment, copied as the base of each child's environment.
extern char** environ;

namespace quirandel {

namespace {

namespace fs = std::filesystem;

// Binary mode returns the child's bytes unchanged.
std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// mkstemp fills in the XXXXXX part and creates the file, or the function returns an empty path.
// The descriptor is closed because the child reopens the file by path.
std::string MakeTempFile(const char* stem) {
    std::string pattern = (fs::temp_directory_path() / (std::string(stem) + "-XXXXXX")).string();
    const int fd = mkstemp(pattern.data());
    if (fd < 0) return {};
    close(fd);
    return pattern;
}

// The current environment with `changes` applied, as "NAME=value" strings.
std::vector<std::string> BuildEnvironment(const EnvChanges& changes) {
    // A map keeps one value per name, so a later change overwrites an earlier one, and the result
    // comes out sorted by name; entries without '=' are dropped.
    std::map<std::string, std::string> vars;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::size_t equals = text.find('=');
        if (equals != std::string::npos) vars[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const auto& [name, value] : changes) {
        if (value) {
            vars[name] = *value;
        } else {
            vars.erase(name);
        }
    }
    std::vector<std::string> result;
    for (const auto& [name, value] : vars)
        result.push_back(name + "=" + value);
    return result;
}

// The pointers point into `strings`, which must outlive them and stay unresized; the final null
// ends the list as spawn expects.
std::vector<char*> PointersTo(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (std::string& s : strings)
        pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

// For example, a child killed by SIGKILL (9) reports 137; any other state gives -1.
int StatusFrom(int rawStatus) {
    if (WIFEXITED(rawStatus)) return WEXITSTATUS(rawStatus);
    if (WIFSIGNALED(rawStatus)) return 128 + WTERMSIG(rawStatus);
    return -1;
}

}  // namespace

// `done` is checked before each time check, so it is tried once more after the last sleep, and a
// condition already true returns at once even with a zero deadline.
bool WaitUntil(const std::function<bool()>& done, Milliseconds deadline, Milliseconds interval) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(interval);
    }
}

// --- ChildProcess ---

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const EnvChanges& env,
                           const std::string& folder) {
    // The files exist before the spawn, so the child's opens need no O_CREAT and O_TRUNC only
    // empties them.
    stdoutPath_ = MakeTempFile("quirandel-out");
    stderrPath_ = MakeTempFile("quirandel-err");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, stdoutPath_.c_str(),
                                     O_WRONLY | O_TRUNC, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderrPath_.c_str(),
                                     O_WRONLY | O_TRUNC, 0);
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    // The copies give PointersTo mutable strings that live until the spawn returns.
    std::vector<std::string> args = argv;
    std::vector<std::string> environment = BuildEnvironment(env);
    std::vector<char*> argPointers = PointersTo(args);
    std::vector<char*> envPointers = PointersTo(environment);
    pid_t pid = -1;
    // On failure pid_ stays -1 and Started() reports false.
    if (posix_spawnp(&pid, argPointers[0], &actions, nullptr, argPointers.data(),
                     envPointers.data()) == 0) {
        pid_ = pid;
    }
    posix_spawn_file_actions_destroy(&actions);
}

ChildProcess::~ChildProcess() {
    Kill();
    RemoveOutputFiles();
}

// The members start at their defaults, so the Kill and RemoveOutputFiles inside the assignment act
// on nothing.
ChildProcess::ChildProcess(ChildProcess&& other) noexcept {
    *this = std::move(other);
}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    // Without this check, a self-move would kill its own child and delete its own output.
    if (this == &other) return *this;
    Kill();
    RemoveOutputFiles();
    // `other` is left with pid -1 and empty paths, so its destructor neither kills nor deletes
    // anything.
    pid_ = std::exchange(other.pid_, -1);
    status_ = std::exchange(other.status_, std::nullopt);
    stdoutPath_ = std::exchange(other.stdoutPath_, {});
    stderrPath_ = std::exchange(other.stderrPath_, {});
    return *this;
}

void ChildProcess::RemoveOutputFiles() {
    // The error_code overloads let missing files pass without throwing, which matters inside the
    // destructor.
    std::error_code ignored;
    if (!stdoutPath_.empty()) fs::remove(stdoutPath_, ignored);
    if (!stderrPath_.empty()) fs::remove(stderrPath_, ignored);
}

void ChildProcess::Reap(int rawStatus) {
    status_ = StatusFrom(rawStatus);
    pid_ = -1;
}

bool ChildProcess::Running() {
    if (pid_ <= 0) return false;
    int raw = 0;
    // WNOHANG returns 0 while the child runs, leaving pid_ untouched.
    if (waitpid(pid_, &raw, WNOHANG) == pid_) Reap(raw);
    return pid_ > 0;
}

std::optional<int> ChildProcess::WaitForExit(Milliseconds deadline) {
    // Polls every 10 ms; status_ is still empty if the child outlives the deadline.
    WaitUntil([this] { return !Running(); }, deadline, Milliseconds(10));
    return status_;
}

void ChildProcess::Signal(int signal) {
    if (pid_ > 0) kill(pid_, signal);
}

void ChildProcess::Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    int raw = 0;
    // Waiting reaps the killed child so it does not remain a zombie.
    if (waitpid(pid_, &raw, 0) == pid_) Reap(raw);
}

std::string ChildProcess::Stdout() const {
    return ReadWholeFile(stdoutPath_);
}
std::string ChildProcess::Stderr() const {
    return ReadWholeFile(stderrPath_);
}

CommandResult RunCommand(const std::vector<std::string>& argv, const EnvChanges& env,
                         Milliseconds deadline, const std::string& folder) {
    ChildProcess child(argv, env, folder);
    CommandResult result;
    // A child that never started yields status -1 with empty output.
    if (!child.Started()) return result;
    const std::optional<int> status = child.WaitForExit(deadline);
    // Kills and reaps a child that outlived the deadline before its files are read; a child
    // already exited has pid_ -1, so nothing happens.
    child.Kill();
    result.status = status.value_or(-1);
    result.out = child.Stdout();
    result.err = child.Stderr();
    return result;
}

std::optional<long long> StatusBytes(pid_t pid, const std::string& field) {
    // A line looks like "VmRSS:   1234 kB"; atoll skips the spaces and stops at " kB", giving 1234
    // * 1024 = 1263616.
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field + ":", 0) == 0)
            return std::atoll(line.c_str() + field.size() + 1) * 1024;
    }
    return std::nullopt;
}

}  // namespace quirandel
