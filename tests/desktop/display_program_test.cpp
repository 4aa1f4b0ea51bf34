// The display program for screen-saver hosts, in windows a test makes the
// way a host does: it draws the show in the window it is told of, at that
// window's size and nowhere else, follows a resize, leaves clicks and keys
// to the host, takes no lock, and ends at once and with status 0 on the
// signals hosts send and when its window is destroyed.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <memory>

#include "tests/desktop/host_window.h"
#include "tests/desktop/show_checks.h"
#include "tests/support/case_name.h"

namespace quirandel::desktop {
namespace {

// Long enough for the title card and the first strokes on a busy machine.
constexpr Milliseconds kDrawsWithin = 15s;
// The picture stretched over a new size is its bands' blue give or take a
// band or two, until the next backdrop is painted at that size.
constexpr int kStretchedBlueTolerance = 3;
// Gold pixels enough to tell the title card is up.
constexpr std::size_t kSomeOfTheTitle = 100;
// Clicks and keys have long been handled by then.
constexpr Milliseconds kInputIgnoredFor = 1500ms;

// What the program is started with, on `server`, in `home`.
ChildProcess StartDisplayProgram(const XServer& server, const TempFolder& home,
                                 const std::vector<std::string>& args,
                                 const EnvChanges& extra = {}) {
    std::vector<std::string> argv{ProgramPath()};
    argv.insert(argv.end(), args.begin(), args.end());
    EnvChanges env = ProgramEnv(home);
    env.insert(env.end(), extra.begin(), extra.end());
    return server.Start(argv, env);
}

int CountWhite(const Image& image) {
    int white = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            if (image.At(x, y) == Rgb{255, 255, 255}) ++white;
        }
    }
    return white;
}

XServer::Options BareScreen() {
    XServer::Options options;
    options.windowManager = false;
    return options;
}

// --- where it draws ---

struct Placement {
    const char* name;
    // The arguments, with "ID" and "DECIMAL" standing for the host window,
    // "DPY" for the display (which the environment then does not name).
    std::vector<std::string> args;
    bool hostWindowInEnvironment;  // XSCREENSAVER_WINDOW names it
    bool drawsInHostWindow;        // otherwise on the whole screen
};

void PrintTo(const Placement& placement, std::ostream* out) {
    *out << placement.name;
}

class DisplayProgramPlacement : public testing::TestWithParam<Placement> {
  protected:
    static constexpr int kLeft = 100;
    static constexpr int kTop = 50;
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 240;

    XServer server_{BareScreen()};
    TempFolder home_;
};

TEST_P(DisplayProgramPlacement, DrawsTheShowThereAndNowhereElse) {
    ASSERT_TRUE(server_.Ready()) << server_.Error();
    HostWindow host(server_, kLeft, kTop, kWidth, kHeight);
    ASSERT_TRUE(host.Ready());
    std::vector<std::string> args;
    for (const std::string& arg : GetParam().args) {
        args.push_back(arg == "ID"        ? host.Hex()
                       : arg == "DECIMAL" ? std::to_string(host.Number())
                       : arg == "DPY"     ? server_.Display()
                                          : arg);
    }
    EnvChanges env{{"XSCREENSAVER_WINDOW", std::nullopt}};
    if (args.back() == server_.Display()) env.push_back({"DISPLAY", std::nullopt});
    if (GetParam().hostWindowInEnvironment) env.push_back({"XSCREENSAVER_WINDOW", host.Hex()});
    ChildProcess program = StartDisplayProgram(server_, home_, args, env);

    const bool inHost = GetParam().drawsInHostWindow;
    const auto drawnPart = [&] {
        const Image shot = server_.Screenshot();
        return inHost ? shot.Part(kLeft, kTop, kWidth, kHeight) : shot;
    };
    Image part;
    ASSERT_TRUE(WaitUntil(
        [&] {
            part = drawnPart();
            return MostlyRowGradient(part) || !program.Running();
        },
        kDrawsWithin))
        << RowGradientShareText(part) << KeepScreenshot(server_.Screenshot(), "no-gradient");
    ASSERT_TRUE(program.Running()) << program.Stderr();
    const Image figure = WaitForGrowingFigure(drawnPart, Clock::now() - kTitleCard);
    EXPECT_FALSE(figure.Empty()) << "no figure grew"
                                 << KeepScreenshot(server_.Screenshot(), "no-figure");

    if (inHost) {
        // Outside the host's window the white root is untouched.
        const Image shot = server_.Screenshot();
        EXPECT_EQ(CountWhite(shot), shot.width * shot.height - kWidth * kHeight)
            << KeepScreenshot(shot, "outside");
    }
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(kEndDeadline), std::optional<int>(0)) << program.Stderr();
    EXPECT_EQ(program.Stderr(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Targets, DisplayProgramPlacement,
    testing::Values(Placement{"WindowIdInHex", {"-window-id", "ID"}, false, true},
                    Placement{"WindowIdInDecimal", {"--window-id", "DECIMAL"}, false, true},
                    Placement{"RootIntoTheHostsWindow", {"-root"}, true, true},
                    Placement{"RootWindow", {"--root"}, false, false},
                    Placement{"DisplayNamed", {"--root", "--display", "DPY"}, false, false}),
    CaseName());

// --- pixels of every true-colour layout ---

struct Pixels {
    const char* name;
    int depth;
    bool sharedMemory;
    int blueTolerance;  // what the depth keeps of the gradient's levels
};

void PrintTo(const Pixels& pixels, std::ostream* out) {
    *out << pixels.name;
}

class DisplayProgramPixels : public testing::TestWithParam<Pixels> {};

// The shared image where the server can share memory and has 32-bit words,
// a plain image converted to the window's layout otherwise.
TEST_P(DisplayProgramPixels, DrawsTheShowOnEveryTrueColourDisplay) {
    XServer::Options options = BareScreen();
    options.depth = GetParam().depth;
    options.sharedMemory = GetParam().sharedMemory;
    XServer server(options);
    ASSERT_TRUE(server.Ready()) << server.Error();
    TempFolder home;
    ChildProcess program = StartDisplayProgram(server, home, {"--root"});
    Image shot;
    EXPECT_TRUE(WaitUntil(
        [&] {
            shot = server.Screenshot();
            return MostlyRowGradient(shot, GetParam().blueTolerance) || !program.Running();
        },
        kDrawsWithin))
        << RowGradientShareText(shot, GetParam().blueTolerance) << KeepScreenshot(shot, "pixels");
    ASSERT_TRUE(program.Running()) << program.Stderr();
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(kEndDeadline), std::optional<int>(0));
    EXPECT_EQ(program.Stderr(), "");
}

INSTANTIATE_TEST_SUITE_P(Displays, DisplayProgramPixels,
                         testing::Values(Pixels{"SixteenBits", 16, true, 8},
                                         Pixels{"NoSharedMemory", 24, false, 0},
                                         Pixels{"DeepColour", 30, true, 0}),
                         CaseName());

// --- a window that changes size, then goes ---

TEST(DisplayProgramWindow, FollowsAResizeAndEndsWhenTheWindowIsDestroyed) {
    XServer server(BareScreen());
    ASSERT_TRUE(server.Ready()) << server.Error();
    TempFolder home;
    // A settings dialog's preview pane.
    HostWindow host(server, 40, 30, 160, 120);
    ASSERT_TRUE(host.Ready());
    ChildProcess program = StartDisplayProgram(server, home, {"--window-id", host.Hex()});

    Image part;
    const auto small = [&] { return server.Screenshot().Part(40, 30, 160, 120); };
    ASSERT_TRUE(WaitUntil(
        [&] {
            part = small();
            return MostlyRowGradient(part) || !program.Running();
        },
        kDrawsWithin))
        << RowGradientShareText(part) << KeepScreenshot(server.Screenshot(), "small");
    ASSERT_TRUE(program.Running()) << program.Stderr();

    host.Resize(640, 480);
    const auto large = [&] { return server.Screenshot().Part(40, 30, 640, 480); };
    EXPECT_TRUE(WaitUntil(
        [&] {
            part = large();
            return MostlyRowGradient(part, kStretchedBlueTolerance) && CountWhite(part) == 0;
        },
        kDrawsWithin))
        << RowGradientShareText(part, kStretchedBlueTolerance) << "; white pixels "
        << CountWhite(part) << KeepScreenshot(server.Screenshot(), "resized");
    EXPECT_FALSE(WaitForGrowingFigure(large, Clock::now() - kTitleCard).Empty())
        << "no figure grew after the resize" << KeepScreenshot(server.Screenshot(), "no-figure");

    host.Destroy();
    EXPECT_EQ(program.WaitForExit(kEndDeadline), std::optional<int>(0));
    EXPECT_EQ(program.Stderr(), "");
}

// The host's window gone before the program starts: there is nothing to
// draw on, and it says so.
TEST(DisplayProgramWindow, ThatDoesNotExistIsOneLineAndStatusOne) {
    XServer server(BareScreen());
    ASSERT_TRUE(server.Ready()) << server.Error();
    TempFolder home;
    ChildProcess program = StartDisplayProgram(server, home, {"-window-id", "0x3fffff0"});
    EXPECT_EQ(program.WaitForExit(kDrawsWithin), std::optional<int>(1));
    EXPECT_EQ(program.Stderr(), "quirandel: there is no window 0x3fffff0 on the display\n");
}

// The X server going away is the host's session ending: no complaint.
TEST(DisplayProgramWindow, EndsQuietlyWhenTheServerGoes) {
    auto server = std::make_unique<XServer>(BareScreen());
    ASSERT_TRUE(server->Ready()) << server->Error();
    TempFolder home;
    ChildProcess program = StartDisplayProgram(*server, home, {"--root"});
    ASSERT_TRUE(WaitUntil([&] { return MostlyRowGradient(server->Screenshot()); }, kDrawsWithin));
    server.reset();
    EXPECT_EQ(program.WaitForExit(kEndDeadline), std::optional<int>(0));
    EXPECT_EQ(program.Stderr(), "");
}

// --- the signals hosts send ---

struct EndSignal {
    const char* name;
    int number;
};

void PrintTo(const EndSignal& signal, std::ostream* out) {
    *out << signal.name;
}

class DisplayProgramSignal : public testing::TestWithParam<EndSignal> {};

// Sent as the title card starts, with nearly three seconds of its pause to
// go: the end may not wait for that.
TEST_P(DisplayProgramSignal, EndsAtOnceEvenDuringTheTitleCard) {
    XServer server(BareScreen());
    ASSERT_TRUE(server.Ready()) << server.Error();
    TempFolder home;
    HostWindow host(server, 0, 0, 400, 300);
    ASSERT_TRUE(host.Ready());
    ChildProcess program = StartDisplayProgram(server, home, {"-window-id", host.Hex()});
    Image part;
    ASSERT_TRUE(WaitUntil(
        [&] {
            part = server.Screenshot().Part(0, 0, 400, 300);
            return GoldPixels(part).size() >= kSomeOfTheTitle || !program.Running();
        },
        kDrawsWithin, 20ms))
        << "no title card" << KeepScreenshot(part, "no-title");
    ASSERT_TRUE(program.Running()) << program.Stderr();

    program.Signal(GetParam().number);
    EXPECT_EQ(program.WaitForExit(kEndDeadline), std::optional<int>(0));
    EXPECT_EQ(program.Stderr(), "");
}

INSTANTIATE_TEST_SUITE_P(Hosts, DisplayProgramSignal,
                         testing::Values(EndSignal{"Term", SIGTERM}, EndSignal{"Int", SIGINT},
                                         EndSignal{"Hangup", SIGHUP}),
                         CaseName());

// --- input is the host's; the lock is the stand-alone show's ---

TEST(DisplayProgramBesideTheShow, LeavesInputAloneAndTheShowStillKeepsOneCopy) {
    ShowOnDesktop show;
    ASSERT_TRUE(show.server.Ready()) << show.server.Error();
    HostWindow host(show.server, 0, 0, 400, 300);
    ASSERT_TRUE(host.Ready());
    ChildProcess program = StartDisplayProgram(show.server, show.home, {"-window-id", host.Hex()});
    ASSERT_TRUE(WaitUntil(
        [&] {
            return MostlyRowGradient(show.server.Screenshot().Part(0, 0, 400, 300)) ||
                   !program.Running();
        },
        kDrawsWithin));
    const std::optional<Point> pointerBefore = show.server.PointerLocation();

    ASSERT_TRUE(show.server.MovePointer(200, 150));
    for (const char* key : {"a", "Escape", "Return"})
        ASSERT_TRUE(show.server.PressKey(key));
    ASSERT_TRUE(show.server.Click(1));
    ASSERT_TRUE(show.server.Click(3));
    EXPECT_TRUE(HoldsFor([&] { return program.Running(); }, kInputIgnoredFor))
        << "ended on input: " << program.Stderr();
    EXPECT_EQ(show.server.PointerLocation(), std::optional<Point>(Point{200, 150}))
        << "the pointer was moved (it stood at "
        << (pointerBefore ? std::to_string(pointerBefore->x) : "?") << " before)";

    // No lock taken: the stand-alone show starts beside it, and a second
    // copy of the show still leaves at once.
    ASSERT_TRUE(show.Start()) << show.Problem();
    ChildProcess second = show.server.Start(show.Command(), ProgramEnv(show.home));
    EXPECT_EQ(second.WaitForExit(3s), std::optional<int>(0));
    EXPECT_EQ(second.Stderr(), "");
    EXPECT_TRUE(show.program.Running());
    EXPECT_TRUE(program.Running());

    // The show itself handles a signal after its title card's pause.
    show.program.Signal(SIGTERM);
    EXPECT_EQ(show.EndsWithin(kTitleCard + kEndDeadline), std::optional<int>(0));
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(kEndDeadline), std::optional<int>(0));
    EXPECT_EQ(program.Stderr(), "") << "an X error, e.g. for selecting button presses";
}

// --- a window of its own, for trying it out ---

TEST(DisplayProgramOwnWindow, IsAnOrdinaryWindowThatTheWindowManagerCloses) {
    XServer server;
    ASSERT_TRUE(server.Ready()) << server.Error();
    TempFolder home;
    ChildProcess program = StartDisplayProgram(server, home, {"--window"});
    const std::optional<std::string> window = WaitForProgramWindow(server, program);
    ASSERT_TRUE(window.has_value()) << program.Stderr();
    const std::optional<WindowGeometry> geometry = server.Geometry(*window);
    ASSERT_TRUE(geometry.has_value());
    EXPECT_LT(geometry->width, server.Screen().width);
    EXPECT_EQ(server.Property(*window, "_NET_WM_STATE").find("FULLSCREEN"), std::string::npos);

    Image part;
    EXPECT_TRUE(WaitUntil(
        [&] {
            part = server.Screenshot().Part(geometry->x, geometry->y, geometry->width,
                                            geometry->height);
            return MostlyRowGradient(part);
        },
        kDrawsWithin))
        << RowGradientShareText(part) << KeepScreenshot(server.Screenshot(), "own-window");

    ASSERT_EQ(server.Run({"wmctrl", "-i", "-c", *window}).status, 0);
    EXPECT_EQ(program.WaitForExit(kEndDeadline), std::optional<int>(0));
    EXPECT_EQ(program.Stderr(), "");
}

}  // namespace
}  // namespace quirandel::desktop
