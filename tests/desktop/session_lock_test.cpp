// The session's locker always wins over the show: when the session is
// about to lock, the show lets the locker have the keyboard, the pointer
// and the top of the screen, and comes back only once the locker has gone.
//
// Two lockers: one of the tests' own that grabs as xsecurelock and i3lock
// do (test_locker.cpp), started after the X server's screen saver is
// switched on, as xss-lock starts one; and the real XScreenSaver daemon,
// which keeps its own idle time. The daemon starts nothing as root, so it
// runs as `nobody` with a home folder of its own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tests/desktop/show_checks.h"
#include "tests/support/case_name.h"

namespace quirandel::desktop {
namespace {

namespace fs = std::filesystem;

constexpr Rgb kLockerRed{255, 0, 0};
// How long a locker is watched keeping the top of the screen.
constexpr Milliseconds kLockerKeepsTop = 4s;

int CountNot(const Image& image, const Rgb& colour) {
    int other = 0;
    for (int y = 0; y < image.height; y += 2) {
        for (int x = 0; x < image.width; x += 2) {
            if (!(image.At(x, y) == colour)) ++other;
        }
    }
    return other;
}

// Keeps every poll of the screen in one `colour` for kLockerKeepsTop: a
// locker's window, or the daemon's blank one, not covered by the show.
// `shot` is the last screenshot taken.
bool ScreenStays(const XServer& server, const Rgb& colour, Image& shot) {
    return HoldsFor(
        [&] {
            shot = server.Screenshot();
            return CountNot(shot, colour) == 0;
        },
        kLockerKeepsTop);
}

// The tests' locker, started on `server`.
ChildProcess StartLocker(const XServer& server) {
    return server.Start({QUIRANDEL_TEST_LOCKER});
}

// Its first word, within the time it gives its grabs: that it holds both.
void ExpectLockerGrabs(ChildProcess& locker) {
    ASSERT_TRUE(WaitUntil([&] { return !locker.Stdout().empty() || !locker.Running(); }, 5s));
    ASSERT_EQ(locker.Stdout().rfind("grabbed after ", 0), 0u)
        << "the locker says: " << locker.Stdout();
}

// A click ends a show that still runs; either way it ended well.
void ExpectEndsWell(ShowOnDesktop& show) {
    if (show.program.Running()) {
        ASSERT_TRUE(show.server.Click(1));
    }
    const std::optional<int> status = show.EndsWithin(kEndDeadline);
    ASSERT_TRUE(status.has_value())
        << "the show goes on" << KeepScreenshot(show.server.Screenshot(), "still-running");
    EXPECT_EQ(*status, 0) << show.program.Stderr();
}

using XssLockStyleLocker = ShowDrawingAFigure;

TEST_F(XssLockStyleLocker, GetsTheInputAndTheTopOfTheScreenAndTheShowComesBackAfter) {
    ASSERT_EQ(show_.server.Run({"xset", "s", "activate"}).status, 0);
    ChildProcess locker = StartLocker(show_.server);
    ASSERT_NO_FATAL_FAILURE(ExpectLockerGrabs(locker));
    std::printf("lock request to grabs free: %s", locker.Stdout().c_str());

    // An arrow ends no show, and switches the server's saver off: the
    // show must still leave the locker alone.
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(show_.server.PressKey("Left"));
    Image shot;
    EXPECT_TRUE(ScreenStays(show_.server, kLockerRed, shot))
        << "the locker's window was covered" << KeepScreenshot(shot, "locker-covered");
    EXPECT_NE(locker.Stdout().find("key Left"), std::string::npos) << locker.Stdout();
    ASSERT_TRUE(locker.Running());
    EXPECT_TRUE(show_.program.Running()) << show_.program.Stderr();

    // The locker goes: the show holds the input again.
    locker.Kill();
    EXPECT_TRUE(WaitUntil(
        [&] {
            return show_.server.Run({QUIRANDEL_TEST_LOCKER, "--probe"}).out == "no grab\n";
        },
        15s, 500ms))
        << "the show did not take its grabs back";
    ExpectEndsWell(show_);
}

TEST_F(XssLockStyleLocker, AKeyTypedIntoTheLockerReachesItAndMayEndTheShow) {
    ASSERT_EQ(show_.server.Run({"xset", "s", "activate"}).status, 0);
    ChildProcess locker = StartLocker(show_.server);
    ASSERT_NO_FATAL_FAILURE(ExpectLockerGrabs(locker));

    ASSERT_TRUE(show_.server.PressKey("q"));
    EXPECT_TRUE(WaitUntil([&] { return locker.Stdout().find("key q") != std::string::npos; }, 5s))
        << locker.Stdout();
    ExpectEndsWell(show_);
    // The show's end leaves the locker as it was.
    EXPECT_TRUE(locker.Running());
    EXPECT_EQ(CountNot(show_.server.Screenshot(), kLockerRed), 0);
}

// --- the XScreenSaver daemon ---

// Blanks when asked, for an hour otherwise; never locks, fades or shows a
// display program.
constexpr const char* kBlankOnly =
    "mode: blank\n"
    "lock: False\n"
    "fade: False\n"
    "unfade: False\n"
    "splash: False\n"
    "timeout: 1:00:00\n"
    "dpmsEnabled: False\n";

class XScreenSaverDaemon {
  public:
    explicit XScreenSaverDaemon(const XServer& server) : server_(server) {}
    ~XScreenSaverDaemon() {
        if (!daemon_.Running()) return;
        daemon_.Signal(SIGTERM);
        daemon_.WaitForExit(5s);
    }
    XScreenSaverDaemon(const XScreenSaverDaemon&) = delete;
    XScreenSaverDaemon& operator=(const XScreenSaverDaemon&) = delete;

    // Empty once the daemon answers, else why not.
    std::string Start() {
        if (geteuid() != 0) return "starting the daemon as another user needs root";
        const fs::path settings = fs::path(home_.Path()) / ".xscreensaver";
        std::ofstream(settings) << kBlankOnly;
        if (!GiveToNobody(home_.Path()) || !GiveToNobody(settings)) {
            return "cannot give the daemon's home to nobody";
        }
        std::vector<std::string> argv = kAsNobody;
        argv.insert(argv.end(), {"xscreensaver", "-no-splash"});
        daemon_ = server_.Start(argv, Env());
        const bool answers = WaitUntil(
            [&] { return !daemon_.Running() || Command("-time").status == 0; }, 20s, 200ms);
        if (!answers || !daemon_.Running()) return "the daemon did not start: " + daemon_.Stderr();
        return "";
    }

    CommandResult Command(const std::string& what) const {
        std::vector<std::string> argv = kAsNobody;
        argv.insert(argv.end(), {"xscreensaver-command", what});
        return RunCommand(argv, server_.Env(Env()), 20s);
    }

  private:
    EnvChanges Env() const { return {{"HOME", home_.Path()}, {"XDG_RUNTIME_DIR", std::nullopt}}; }

    const XServer& server_;
    TempFolder home_;
    ChildProcess daemon_;
};

using UnderXScreenSaver = ShowDrawingAFigure;

TEST_F(UnderXScreenSaver, TheDaemonBlanksOnActivationAndTheShowStaysUnderIt) {
    XScreenSaverDaemon daemon(show_.server);
    const std::string problem = daemon.Start();
    ASSERT_EQ(problem, "");

    const Clock::time_point asked = Clock::now();
    const CommandResult activate = daemon.Command("-activate");
    EXPECT_EQ(activate.status, 0) << activate.out << activate.err;
    Image shot;
    const bool blank = WaitUntil(
        [&] {
            shot = show_.server.Screenshot();
            return !shot.Empty() && CountNot(shot, Rgb{0, 0, 0}) == 0;
        },
        10s, 100ms);
    ASSERT_TRUE(blank) << "the screen was not blanked" << KeepScreenshot(shot, "not-blank");
    std::printf(
        "activation to blank screen: %lld ms\n",
        static_cast<long long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked).count()));
    EXPECT_TRUE(ScreenStays(show_.server, Rgb{0, 0, 0}, shot))
        << "the show came over the daemon's window" << KeepScreenshot(shot, "show-on-top");
    EXPECT_TRUE(show_.program.Running()) << show_.program.Stderr();

    const CommandResult deactivate = daemon.Command("-deactivate");
    EXPECT_EQ(deactivate.status, 0) << deactivate.err;
    ExpectEndsWell(show_);
}

#ifdef QUIRANDEL_TEST_LOGIND_SIGNALS

// --- logind ---

// A real dbus-daemon as the system bus, of the test's own; a small client
// of the tests' says on it what logind says.
class OwnSystemBus {
  public:
    ~OwnSystemBus() { daemon_.Kill(); }

    bool Start() {
        const std::string config = folder_.Path() + "/bus.conf";
        std::ofstream(config)
            << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
               "1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>system</type><listen>unix:path="
            << Socket()
            << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
               "<allow user=\"*\"/><allow own=\"*\"/><allow send_destination=\"*\"/>"
               "<allow receive_sender=\"*\"/>"
               "</policy></busconfig>\n";
        daemon_ = ChildProcess({"dbus-daemon", "--nofork", "--config-file=" + config}, {});
        return WaitUntil([&] { return fs::exists(Socket()) || !daemon_.Running(); }, 10s) &&
               daemon_.Running();
    }
    std::string Problem() const { return "dbus-daemon did not start: " + daemon_.Stderr(); }

    EnvChanges Env() const {
        return {{"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + Socket()}, {"XDG_SESSION_ID", "c1"}};
    }
    CommandResult Say(const std::vector<std::string>& what) const {
        std::vector<std::string> argv{QUIRANDEL_TEST_LOGIND_SIGNALS};
        argv.insert(argv.end(), what.begin(), what.end());
        return RunCommand(argv, Env());
    }

  private:
    std::string Socket() const { return folder_.Path() + "/bus"; }

    TempFolder folder_;
    ChildProcess daemon_;
};

struct LogindSignal {
    std::string name;
    // Said once the show runs: the lock or the sleep.
    std::function<std::vector<std::string>(ShowOnDesktop&)> said;
};

void PrintTo(const LogindSignal& signal, std::ostream* out) {
    *out << signal.name;
}

class FromLogind : public testing::TestWithParam<LogindSignal> {};

TEST_P(FromLogind, ALockerStartedThenGetsTheInputAndTheTopOfTheScreen) {
    OwnSystemBus bus;
    ASSERT_TRUE(bus.Start()) << bus.Problem();
    ShowOnDesktop show;
    ASSERT_TRUE(show.Start(bus.Env())) << show.Problem();
    ASSERT_FALSE(WaitForGrowingFigure(show.server, show.windowShown).Empty())
        << "no figure is drawn" << KeepScreenshot(show.server.Screenshot(), "no-figure");

    const CommandResult said = bus.Say(GetParam().said(show));
    ASSERT_EQ(said.status, 0) << said.out << said.err;
    ChildProcess locker = StartLocker(show.server);
    ASSERT_NO_FATAL_FAILURE(ExpectLockerGrabs(locker));
    Image shot;
    EXPECT_TRUE(ScreenStays(show.server, kLockerRed, shot))
        << "the locker's window was covered" << KeepScreenshot(shot, "locker-covered");
    locker.Kill();
    ExpectEndsWell(show);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, FromLogind,
    testing::Values(
        LogindSignal{
            "Lock",
            [](ShowOnDesktop& show) {
                return std::vector<std::string>{"Lock", std::to_string(show.program.Pid())};
            }},
        LogindSignal{"PrepareForSleep",
                     [](ShowOnDesktop&) { return std::vector<std::string>{"Sleep"}; }}),
    CaseName());

#endif

}  // namespace
}  // namespace quirandel::desktop
