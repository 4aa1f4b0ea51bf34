// The real XScreenSaver daemon with QUIRANDEL as its only display program:
// `xscreensaver-command -activate` starts one copy per monitor, each drawing
// the show into the daemon's window for its monitor; `-deactivate` ends
// them, with status 0, and the pointer has not moved.
//
// The daemon starts no display programs as root, so it runs as `nobody`
// with a home folder of its own; the program is copied there, where that
// user can run it whatever the build folder's permissions.
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "tests/desktop/show_checks.h"

namespace quirandel::desktop {
namespace {

namespace fs = std::filesystem;

constexpr int kMonitorWidth = 800;
constexpr int kMonitorHeight = 600;
constexpr Milliseconds kDaemonStartsWithin = 20s;
constexpr Milliseconds kDrawsWithin = 15s;

// Activation starts the first program in the list at once and keeps it:
// one program, no fading, no lock, no cycling to another, no blanking of
// its own for an hour.
constexpr const char* kSettings =
    "mode: one\n"
    "selected: 0\n"
    "lock: False\n"
    "fade: False\n"
    "unfade: False\n"
    "splash: False\n"
    "cycle: 0:00:00\n"
    "timeout: 1:00:00\n"
    "dpmsEnabled: False\n";

// The processes running `program` (zombies have no executable left).
std::vector<pid_t> ProcessesOf(const fs::path& program) {
    std::vector<pid_t> found;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        if (fs::read_symlink(entry.path() / "exe", error) == program) {
            found.push_back(pid_t(std::stoi(name)));
        }
    }
    return found;
}

// The daemon, as `nobody`, on `server`, with a home folder that lists only
// the program.
class XScreenSaverDaemon {
  public:
    explicit XScreenSaverDaemon(const XServer& server) : server_(server) {}
    ~XScreenSaverDaemon() {
        if (daemon_.Running()) {
            daemon_.Signal(SIGTERM);
            daemon_.WaitForExit(5s);
        }
    }

    const fs::path& Program() const { return program_; }
    std::string Problem() const { return problem_; }

    bool Start() {
        if (geteuid() != 0) return Fail("starting the daemon as another user needs root");
        const fs::path home = home_.Path();
        program_ = home / "quirandel";
        std::error_code error;
        fs::copy_file(ProgramPath(), program_, error);
        fs::copy_file(QUIRANDEL_LSAN_SUPPRESSIONS, home / "lsan.supp", error);
        std::ofstream(home / ".xscreensaver")
            << kSettings << "programs: \"QUIRANDEL\" " << program_.string() << " --root \\n\n";
        chmod(program_.c_str(), 0755);
        for (const fs::path& path : {home, program_, home / ".xscreensaver", home / "lsan.supp"}) {
            if (!GiveToNobody(path)) return Fail("cannot give " + path.string() + " to nobody");
        }
        std::vector<std::string> argv = kAsNobody;
        argv.insert(argv.end(), {"xscreensaver", "-no-splash"});
        daemon_ = server_.Start(argv, Env());
        const bool answers =
            WaitUntil([&] { return !daemon_.Running() || Command("-time").status == 0; },
                      kDaemonStartsWithin, 200ms);
        if (!answers || !daemon_.Running()) {
            return Fail("the daemon did not start: " + daemon_.Stderr());
        }
        return true;
    }

    CommandResult Command(const std::string& what) const {
        std::vector<std::string> argv = kAsNobody;
        argv.insert(argv.end(), {"xscreensaver-command", what});
        return RunCommand(argv, server_.Env(Env()));
    }

  private:
    EnvChanges Env() const {
        return {
            {"HOME", home_.Path()},
            {"XDG_RUNTIME_DIR", std::nullopt},
            {"LSAN_OPTIONS", "suppressions=" + home_.Path() + "/lsan.supp:print_suppressions=0"}};
    }
    bool Fail(const std::string& why) {
        problem_ = why;
        return false;
    }

    const XServer& server_;
    TempFolder home_;
    fs::path program_;
    ChildProcess daemon_;
    std::string problem_;
};

class ScreenSaverHost : public testing::TestWithParam<int> {
  protected:
    static XServer::Options Monitors(int count) {
        XServer::Options options;
        options.width = kMonitorWidth;
        options.height = kMonitorHeight;
        options.monitors = count;
        options.windowManager = false;
        return options;
    }

    void SetUp() override {
        // The daemon's display programs are orphaned when the daemon's
        // drawing process ends; they come to this process, which can then
        // see how they ended.
        prctl(PR_SET_CHILD_SUBREAPER, 1);
        ASSERT_TRUE(server_.Ready()) << server_.Error();
    }

    Image Monitor(int index) const {
        return server_.Screenshot().Part(index * kMonitorWidth, 0, kMonitorWidth, kMonitorHeight);
    }

    XServer server_{Monitors(GetParam())};
};

TEST_P(ScreenSaverHost, ActivationDrawsOneCopyPerMonitorAndDeactivationEndsThem) {
    const int monitors = GetParam();
    ASSERT_TRUE(server_.MovePointer(123, 77));
    XScreenSaverDaemon daemon(server_);
    ASSERT_TRUE(daemon.Start()) << daemon.Problem();

    const CommandResult activate = daemon.Command("-activate");
    ASSERT_EQ(activate.status, 0) << activate.err;
    const Clock::time_point activated = Clock::now();
    std::vector<pid_t> copies;
    ASSERT_TRUE(WaitUntil(
        [&] {
            copies = ProcessesOf(daemon.Program());
            return int(copies.size()) == monitors;
        },
        kDrawsWithin))
        << copies.size() << " copies running for " << monitors << " monitors";

    for (int i = 0; i < monitors; ++i) {
        Image part;
        EXPECT_TRUE(WaitUntil(
            [&] {
                part = Monitor(i);
                return MostlyRowGradient(part);
            },
            kDrawsWithin))
            << "monitor " << i << ": " << RowGradientShareText(part)
            << KeepScreenshot(server_.Screenshot(), "no-gradient");
    }
    for (int i = 0; i < monitors; ++i) {
        EXPECT_FALSE(WaitForGrowingFigure([&] { return Monitor(i); }, activated).Empty())
            << "no figure grew on monitor " << i
            << KeepScreenshot(server_.Screenshot(), "no-figure");
    }
    EXPECT_EQ(server_.PointerLocation(), std::optional<Point>(Point{123, 77}));

    const CommandResult deactivate = daemon.Command("-deactivate");
    ASSERT_EQ(deactivate.status, 0) << deactivate.err;
    for (const pid_t copy : copies) {
        int status = -1;
        const bool ended =
            WaitUntil([&] { return waitpid(copy, &status, WNOHANG) == copy; }, kEndDeadline, 10ms);
        EXPECT_TRUE(ended) << "copy " << copy << " still runs";
        if (ended) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
                << "copy " << copy << " ended with raw status " << status;
        }
    }
    EXPECT_EQ(server_.PointerLocation(), std::optional<Point>(Point{123, 77}));
}

INSTANTIATE_TEST_SUITE_P(Monitors, ScreenSaverHost, testing::Values(1, 2),
                         [](const testing::TestParamInfo<int>& param) {
                             return param.param == 1 ? std::string("OneMonitor")
                                                     : std::to_string(param.param) + "Monitors";
                         });

}  // namespace
}  // namespace quirandel::desktop
