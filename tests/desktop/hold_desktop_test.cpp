// The show holds the whole desktop while it runs: no key or click reaches
// another program, nothing stays drawn over it, the first click or character
// key ends it however the desktop was started, every monitor is covered, a
// screen that changes size stays covered, and deep-colour screens are drawn
// on.
#include <gtest/gtest.h>

#include "tests/desktop/show_checks.h"
#include "tests/support/case_name.h"

namespace quirandel::desktop {
namespace {

constexpr Rgb kWhite{255, 255, 255};
// Room for a window manager to restack and a show to repaint.
constexpr Milliseconds kSettles = 3s;

int CountWhite(const Image& image) {
    int white = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            if (image.At(x, y) == kWhite) ++white;
        }
    }
    return white;
}

// Waits for the show to cover the screen: no pixel of the white root window
// or of a white window over it. The last screenshot in `shot`.
bool NoWhiteWithin(const XServer& server, Milliseconds deadline, Image& shot) {
    return WaitUntil(
        [&] {
            shot = server.Screenshot();
            return !shot.Empty() && CountWhite(shot) == 0;
        },
        deadline, 200ms);
}

// A plain window of another program (white, reports the keys and clicks it
// gets on standard output), mapped and viewable.
struct OtherWindow {
    ChildProcess program;
    std::string id;
};

std::optional<OtherWindow> OpenOtherWindow(const XServer& server) {
    OtherWindow other;
    other.program = server.Start({"xev", "-event", "keyboard", "-event", "button"});
    std::optional<std::string> id;
    const auto shown = [&] {
        const std::vector<std::string> ids = server.FindWindows("^Event Tester$");
        if (!ids.empty()) id = ids.front();
        return id.has_value() || !other.program.Running();
    };
    // openbox, just started, now and then drops a map request.
    if (!WaitUntil(shown, 3s)) {
        server.Run({"xdotool", "search", "--name", "^Event Tester$", "windowmap", "%@"});
        WaitUntil(shown, 7s);
    }
    if (!id) return std::nullopt;
    other.id = *id;
    return other;
}

void ExpectEndedWithPointerAt(ShowOnDesktop& show, Point centre) {
    const std::optional<int> status = show.EndsWithin(kEndDeadline);
    ASSERT_TRUE(status.has_value())
        << "the show goes on" << KeepScreenshot(show.server.Screenshot(), "still-running");
    EXPECT_EQ(*status, 0) << show.program.Stderr();
    EXPECT_EQ(show.server.PointerLocation(), std::optional<Point>(centre));
}

using HoldingInput = ShowDrawingAFigure;

TEST_F(HoldingInput, TypingIntoAWindowOpenedOverTheShowReachesOnlyTheShow) {
    std::optional<OtherWindow> other = OpenOtherWindow(show_.server);
    ASSERT_TRUE(other.has_value()) << "xev showed no window";
    show_.server.Run({"xdotool", "windowactivate", other->id});
    std::this_thread::sleep_for(300ms);
    // Keys typed after the show has ended go where they always would.
    ASSERT_TRUE(show_.server.PressKey("y"));

    ExpectEndedWithPointerAt(show_, show_.Centre());
    other->program.Kill();
    EXPECT_EQ(other->program.Stdout().find("KeyPress"), std::string::npos)
        << "the other program got keys:\n"
        << other->program.Stdout();
}

TEST_F(HoldingInput, AWindowSetAboveAndActivatedIsCoveredAgain) {
    std::optional<OtherWindow> other = OpenOtherWindow(show_.server);
    ASSERT_TRUE(other.has_value()) << "xev showed no window";
    ASSERT_EQ(show_.server.Run({"wmctrl", "-i", "-r", other->id, "-b", "add,above"}).status, 0);
    ASSERT_EQ(show_.server.Run({"wmctrl", "-i", "-a", other->id}).status, 0);

    Image shot;
    EXPECT_TRUE(NoWhiteWithin(show_.server, kSettles, shot))
        << CountWhite(shot) << " white pixels of the other window still show"
        << KeepScreenshot(shot, "drawn-over");
    EXPECT_TRUE(show_.program.Running()) << show_.program.Stderr();
}

// The show's window stops being viewable: minimized, unmapped, hidden by
// "show desktop", or taken into a frame again by a window manager that
// restarts. The input stays the show's all the while, and the screen is
// covered again.
struct Hiding {
    std::string name;
    std::function<bool(ShowOnDesktop&)> hide;
    // Before a key is typed: room for the window manager to act.
    Milliseconds settle = 100ms;
};

void PrintTo(const Hiding& hiding, std::ostream* out) {
    *out << hiding.name;
}

const std::vector<Hiding> kHidings{
    {"Minimized",
     [](ShowOnDesktop& show) {
         return show.server.Run({"xdotool", "windowminimize", show.window}).status == 0;
     }},
    {"Unmapped",
     [](ShowOnDesktop& show) {
         return show.server.Run({"xdotool", "windowunmap", show.window}).status == 0;
     }},
    {"ShowingDesktop",
     [](ShowOnDesktop& show) {
         return show.server.Run({"wmctrl", "-k", "on"}).status == 0;
     }},
    // The key is typed as soon as the new one answers.
    {"WindowManagerRestarted",
     [](ShowOnDesktop& show) { return show.server.RestartWindowManager(); }, 0ms},
};

class HiddenShow : public testing::TestWithParam<Hiding> {};

// Another program's window has the X input focus (under openbox it may keep
// it for the whole show); a key typed just after the show was hidden goes
// to the show, and ends it.
TEST_P(HiddenShow, AKeyTypedThenReachesNoOtherWindow) {
    ShowOnDesktop show;
    ASSERT_TRUE(show.server.Ready()) << show.server.Error();
    std::optional<OtherWindow> other = OpenOtherWindow(show.server);
    ASSERT_TRUE(other.has_value()) << "xev showed no window";
    ASSERT_TRUE(show.Start()) << show.Problem();
    ASSERT_FALSE(WaitForGrowingFigure(show.server, show.windowShown).Empty())
        << "no figure is drawn" << KeepScreenshot(show.server.Screenshot(), "no-figure");

    ASSERT_EQ(show.server.Run({"xdotool", "windowfocus", other->id}).status, 0);

    ASSERT_TRUE(GetParam().hide(show));
    std::this_thread::sleep_for(GetParam().settle);
    ASSERT_TRUE(show.server.PressKey("q"));

    ExpectEndedWithPointerAt(show, show.Centre());
    other->program.Kill();
    EXPECT_EQ(other->program.Stdout().find("KeyPress"), std::string::npos)
        << "the other program got keys:\n"
        << other->program.Stdout();
}

INSTANTIATE_TEST_SUITE_P(Ways, HiddenShow, testing::ValuesIn(kHidings), CaseName());

class HiddenShowCovers : public testing::TestWithParam<Hiding> {};

TEST_P(HiddenShowCovers, TheScreenAgain) {
    ShowOnDesktop show;
    ASSERT_TRUE(show.Start()) << show.Problem();
    ASSERT_FALSE(WaitForGrowingFigure(show.server, show.windowShown).Empty())
        << "no figure is drawn" << KeepScreenshot(show.server.Screenshot(), "no-figure");

    ASSERT_TRUE(GetParam().hide(show));
    Image shot;
    EXPECT_TRUE(NoWhiteWithin(show.server, kSettles, shot))
        << CountWhite(shot) << " pixels of the desktop show" << KeepScreenshot(shot, "hidden");
    ASSERT_TRUE(show.server.Click(1));
    ExpectEndedWithPointerAt(show, show.Centre());
}

INSTANTIATE_TEST_SUITE_P(Ways, HiddenShowCovers, testing::ValuesIn(kHidings), CaseName());

// However the desktop was when the show started, its first click or
// character key ends it.
struct AwkwardStart {
    std::string name;
    XServer::Options screen;
    // Before the show starts; may return something to keep alive.
    std::function<ChildProcess(XServer&)> before;
    // Together with the show.
    std::function<ChildProcess(XServer&)> with;
    std::function<bool(XServer&)> end;
};

void PrintTo(const AwkwardStart& start, std::ostream* out) {
    *out << start.name;
}

XServer::Options WithoutWindowManager() {
    XServer::Options options;
    options.windowManager = false;
    return options;
}

// The window manager's desktop menu holds the keyboard and pointer while
// it is open.
ChildProcess OpenDesktopMenu(XServer& server) {
    server.MovePointer(300, 200);
    std::this_thread::sleep_for(200ms);
    server.Click(3);
    std::this_thread::sleep_for(500ms);
    return {};
}

ChildProcess StartWindowManager(XServer& server) {
    return server.Start({"openbox", "--sm-disable"});
}

ChildProcess Nothing(XServer&) {
    return {};
}

class AwkwardlyStarted : public testing::TestWithParam<AwkwardStart> {};

TEST_P(AwkwardlyStarted, TheFirstClickOrKeyEndsTheShow) {
    const AwkwardStart& start = GetParam();
    ShowOnDesktop show(start.screen);
    ASSERT_TRUE(show.server.Ready()) << show.server.Error();
    ChildProcess kept = start.before(show.server);
    ChildProcess alongside;
    const bool started = [&] {
        alongside = start.with(show.server);
        return show.Start();
    }();
    ASSERT_TRUE(started) << show.Problem();
    ASSERT_FALSE(WaitForGrowingFigure(show.server, show.windowShown).Empty())
        << "no figure is drawn" << KeepScreenshot(show.server.Screenshot(), "no-figure");

    ASSERT_TRUE(start.end(show.server));
    ExpectEndedWithPointerAt(show, show.Centre());
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, AwkwardlyStarted,
    testing::Values(AwkwardStart{"MenuOpenClick", XServer::Options{}, OpenDesktopMenu, Nothing,
                                 [](XServer& server) { return server.Click(1); }},
                    AwkwardStart{"MenuOpenKey", XServer::Options{}, OpenDesktopMenu, Nothing,
                                 [](XServer& server) { return server.PressKey("a"); }},
                    AwkwardStart{"WindowManagerStartingClick", WithoutWindowManager(), Nothing,
                                 StartWindowManager,
                                 [](XServer& server) { return server.Click(1); }},
                    AwkwardStart{"WindowManagerStartingKey", WithoutWindowManager(), Nothing,
                                 StartWindowManager,
                                 [](XServer& server) { return server.PressKey("a"); }}),
    CaseName());

XServer::Options TwoMonitors() {
    XServer::Options options;
    options.monitors = 2;
    return options;
}

TEST(SeveralMonitors, TheShowOnThePrimaryTheOthersBlackAndAClickAnywhereEndsIt) {
    ShowOnDesktop show(TwoMonitors());
    ASSERT_TRUE(show.Start()) << show.Problem();
    const int width = show.server.Screen().width;
    const int height = show.server.Screen().height;

    Image shot;
    const bool covered = WaitUntil(
        [&] {
            shot = show.server.Screenshot();
            return !shot.Empty() && !FirstRowGradientMismatch(shot, 8) &&
                   !FirstRowGradientMismatch(shot, width - 9);
        },
        kTitleCard, 100ms);
    ASSERT_EQ(shot.width, 2 * width);
    EXPECT_TRUE(covered) << FirstRowGradientMismatch(shot, 8).value_or("")
                         << KeepScreenshot(shot, "primary");
    int lit = 0;
    for (int y = 0; y < height; y += 4) {
        for (int x = width; x < 2 * width; x += 4) {
            if (!(shot.At(x, y) == Rgb{0, 0, 0})) ++lit;
        }
    }
    EXPECT_EQ(lit, 0) << "the second monitor is not black" << KeepScreenshot(shot, "second");

    ASSERT_FALSE(WaitForGrowingFigure(show.server, show.windowShown).Empty());
    ASSERT_TRUE(show.server.MovePointer(width + width / 2, height / 3));
    ASSERT_TRUE(show.server.Click(1));
    ExpectEndedWithPointerAt(show, show.Centre());
}

struct SizeChange {
    std::string name;
    ScreenSize from;
    ScreenSize to;
};

void PrintTo(const SizeChange& change, std::ostream* out) {
    *out << change.name;
}

class ScreenChangingSize : public testing::TestWithParam<SizeChange> {};

TEST_P(ScreenChangingSize, StaysCoveredAndThePointerEndsInTheNewMiddle) {
    const SizeChange& change = GetParam();
    XServer::Options options = ScreenOf(change.from);
    options.resizable = true;
    ShowOnDesktop show(options);
    ASSERT_TRUE(show.Start()) << show.Problem();
    ASSERT_FALSE(WaitForGrowingFigure(show.server, show.windowShown).Empty())
        << "no figure is drawn" << KeepScreenshot(show.server.Screenshot(), "no-figure");

    ASSERT_TRUE(show.server.Resize(change.to.width, change.to.height));
    // No desktop shows through, and the backdrop is stretched over the new
    // size: its middle band, the brightest blue, in the middle.
    Image shot;
    const bool followed = WaitUntil(
        [&] {
            shot = show.server.Screenshot();
            return shot.width == change.to.width && CountWhite(shot) == 0 &&
                   shot.At(8, change.to.height / 2).blue == 100;
        },
        kSettles, 200ms);
    EXPECT_TRUE(followed) << CountWhite(shot) << " pixels of the desktop show through"
                          << KeepScreenshot(shot, "resized");

    ASSERT_TRUE(show.server.Click(1));
    ExpectEndedWithPointerAt(show, Point{change.to.width / 2, change.to.height / 2});
}

INSTANTIATE_TEST_SUITE_P(Changes, ScreenChangingSize,
                         testing::Values(SizeChange{"Grows", {1920, 1080}, {2400, 1350}},
                                         SizeChange{"Shrinks", {1920, 1080}, {1280, 720}}),
                         CaseName());

TEST(DeepColourScreen, TheShowRunsWithItsExactGradientAndEnds) {
    XServer::Options options;
    options.depth = 30;
    ShowOnDesktop show(options);
    ASSERT_TRUE(show.Start()) << show.Problem();
    Image shot;
    const bool drawn = WaitUntil(
        [&] {
            shot = show.server.Screenshot();
            return !shot.Empty() && GoldPixels(shot).size() > 500 &&
                   !FirstRowGradientMismatch(shot, 8);
        },
        kTitleCard, 100ms);
    EXPECT_TRUE(drawn) << FirstRowGradientMismatch(shot, 8).value_or("no title card")
                       << KeepScreenshot(shot, "deep-colour");
    ASSERT_FALSE(WaitForGrowingFigure(show.server, show.windowShown).Empty());
    ASSERT_TRUE(show.server.Click(1));
    ExpectEndedWithPointerAt(show, show.Centre());
    EXPECT_EQ(show.program.Stderr(), "");
}

}  // namespace
}  // namespace quirandel::desktop
