// Ending the show as a person would: a click, a character key, the window
// manager's close or SIGTERM end it at once while a figure is drawn, with
// the pointer back in the middle of the screen; keys that type nothing and
// pointer movement leave it running; during the title card a click waits
// for the card's three seconds, and an ending signal does not.
#include <gtest/gtest.h>

#include <signal.h>
#include <string.h>

#include "tests/desktop/show_checks.h"

namespace quirandel::desktop {
namespace {

// Away from the centre, so that the pointer's return there shows.
constexpr Point kPointerBefore{10, 20};
// Input that is held back is surely handled by then if it ends the show.
constexpr Milliseconds kIgnoredFor = 700ms;

struct Ending {
    std::string name;
    std::function<bool(ShowOnDesktop&)> act;
};

void PrintTo(const Ending& ending, std::ostream* out) {
    *out << ending.name;
}

std::string EndingName(const testing::TestParamInfo<Ending>& info) {
    return info.param.name;
}

std::function<bool(ShowOnDesktop&)> Click(int button) {
    return [button](ShowOnDesktop& show) { return show.server.Click(button); };
}

std::function<bool(ShowOnDesktop&)> Key(const std::string& keysym) {
    return [keysym](ShowOnDesktop& show) { return show.server.PressKey(keysym); };
}

bool Terminate(ShowOnDesktop& show) {
    show.program.Signal(SIGTERM);
    return true;
}

// The window manager's close (what a close button or a session end sends).
bool CloseThroughWindowManager(ShowOnDesktop& show) {
    return show.server.Run({"wmctrl", "-i", "-c", show.window}).status == 0;
}

// The show started with the pointer away from the centre.
class ShowToEnd : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(show_.server.Ready()) << show_.server.Error();
        ASSERT_TRUE(show_.server.MovePointer(kPointerBefore.x, kPointerBefore.y));
        ASSERT_TRUE(show_.Start()) << show_.Problem();
    }

    // The desktop as it was given back: exit status 0, nothing said, the
    // window gone and the pointer in the middle.
    void ExpectDesktopGivenBack() {
        EXPECT_EQ(show_.program.Stderr(), "");
        EXPECT_TRUE(show_.server.FindWindows(kWindowName).empty()) << "the window is still there";
        const std::optional<Point> pointer = show_.server.PointerLocation();
        ASSERT_TRUE(pointer.has_value());
        EXPECT_EQ(*pointer, show_.Centre());
    }

    ShowOnDesktop show_;
};

class EndingTheShow : public ShowToEnd, public testing::WithParamInterface<Ending> {};

TEST_P(EndingTheShow, WhileAFigureIsDrawnEndsAtOnceWithThePointerInTheMiddle) {
    ASSERT_FALSE(WaitForGrowingFigure(show_.server, show_.windowShown).Empty())
        << "no figure is drawn" << KeepScreenshot(show_.server.Screenshot(), "no-figure");

    const Clock::time_point asked = Clock::now();
    ASSERT_TRUE(GetParam().act(show_));
    const std::optional<int> status = show_.EndsWithin(kEndDeadline);
    const auto took = std::chrono::duration_cast<Milliseconds>(Clock::now() - asked);
    ASSERT_TRUE(status.has_value()) << "still running " << took.count() << " ms after the request"
                                    << KeepScreenshot(show_.server.Screenshot(), "still-running");
    EXPECT_EQ(*status, 0) << show_.program.Stderr();
    ExpectDesktopGivenBack();
}

INSTANTIATE_TEST_SUITE_P(Requests, EndingTheShow,
                         testing::Values(Ending{"LeftClick", Click(1)},
                                         Ending{"RightClick", Click(3)},
                                         Ending{"Escape", Key("Escape")},
                                         Ending{"Enter", Key("Return")},
                                         Ending{"LetterA", Key("a")}, Ending{"Sigterm", Terminate},
                                         Ending{"WindowManagerClose", CloseThroughWindowManager}),
                         EndingName);

class EndingDuringTheTitleCard : public ShowToEnd {};

TEST_F(EndingDuringTheTitleCard, ClickTakesEffectWhenTheCardsThreeSecondsAreUp) {
    ASSERT_TRUE(show_.server.Click(1));
    // The card holds for three seconds from its first paint, which follows
    // the window's mapping; the margin is for the polls that saw the window.
    const Milliseconds hold = std::chrono::duration_cast<Milliseconds>(
        show_.windowShown + kTitleCard - 500ms - Clock::now());
    if (hold < 300ms) GTEST_SKIP() << "the click came too late to see it held back";
    EXPECT_FALSE(show_.EndsWithin(hold).has_value())
        << "ended before the title card's three seconds were up";
    const std::optional<int> status = show_.EndsWithin(std::chrono::duration_cast<Milliseconds>(
        show_.windowShown + kTitleCard + kEndDeadline - Clock::now()));
    ASSERT_TRUE(status.has_value()) << "still running after the title card"
                                    << KeepScreenshot(show_.server.Screenshot(), "still-running");
    EXPECT_EQ(*status, 0);
    ExpectDesktopGivenBack();
}

class SignalDuringTheTitleCard : public ShowToEnd, public testing::WithParamInterface<int> {};

TEST_P(SignalDuringTheTitleCard, EndsTheShowAtOnce) {
    show_.program.Signal(GetParam());
    // Before the card's three seconds are up, by a margin for the polls
    // that saw the window.
    const Milliseconds hold = std::chrono::duration_cast<Milliseconds>(
        show_.windowShown + kTitleCard - 500ms - Clock::now());
    if (hold < 1s) GTEST_SKIP() << "the signal came too late to tell";
    const std::optional<int> status = show_.EndsWithin(hold);
    ASSERT_TRUE(status.has_value()) << "the title card held the signal back";
    EXPECT_EQ(*status, 0);
    ExpectDesktopGivenBack();
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalDuringTheTitleCard,
                         testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const testing::TestParamInfo<int>& signal) {
                             return std::string(sigabbrev_np(signal.param));
                         });

class InputThatDoesNotEnd : public ShowToEnd {};

TEST_F(InputThatDoesNotEnd, ArrowFunctionKeyShiftAndPointerMovementLeaveTheShowRunning) {
    ASSERT_FALSE(WaitForGrowingFigure(show_.server, show_.windowShown).Empty())
        << "no figure is drawn" << KeepScreenshot(show_.server.Screenshot(), "no-figure");

    const std::vector<std::pair<std::string, std::function<bool()>>> inputs{
        {"Left arrow", [&] { return show_.server.PressKey("Left"); }},
        {"F5", [&] { return show_.server.PressKey("F5"); }},
        {"Shift alone", [&] { return show_.server.PressKey("Shift_L"); }},
        {"pointer movement",
         [&] { return show_.server.MovePointer(300, 200) && show_.server.MovePointer(700, 500); }},
    };
    for (const auto& [name, give] : inputs) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(give());
        EXPECT_FALSE(show_.EndsWithin(kIgnoredFor).has_value()) << "the show ended";
    }
    ASSERT_TRUE(show_.program.Running()) << show_.program.Stderr();

    // The input did reach the show: a character key ends it.
    ASSERT_TRUE(show_.server.PressKey("a"));
    EXPECT_EQ(show_.EndsWithin(kEndDeadline), std::optional<int>(0));
}

}  // namespace
}  // namespace quirandel::desktop
