// quirandel --saver, as an idle daemon starts it: the show, which a move of
// the pointer by more than 4 pixels from where it stood when the show
// appeared ends as a click does, while a jitter of a pixel leaves it be;
// through the show's grab, over a cover on another monitor, while another
// program holds the pointer, and on the SDL program.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "tests/desktop/show_checks.h"
#include "tests/support/case_name.h"

namespace quirandel::desktop {
namespace {

// Input that is held back is surely handled by then if it ends the show.
constexpr Milliseconds kIgnoredFor = 700ms;

struct SaverStart {
    std::string name;
    XServer::Options screen;
    // Where the pointer stands when the show starts, given the screen's
    // size; moved there by `before`.
    std::function<Point(const XServer::Options&)> place;
    std::function<void(XServer&, Point)> before;
    EnvChanges env = {};
};

void PrintTo(const SaverStart& start, std::ostream* out) {
    *out << start.name;
}

void MoveThere(XServer& server, Point at) {
    server.MovePointer(at.x, at.y);
}

// The window manager's desktop menu, open there, holds the pointer: the
// show cannot grab it and sees the pointer's moves as raw device events.
void OpenDesktopMenu(XServer& server, Point at) {
    server.MovePointer(at.x, at.y);
    std::this_thread::sleep_for(200ms);
    server.Click(3);
    std::this_thread::sleep_for(500ms);
}

XServer::Options TwoMonitors() {
    XServer::Options options;
    options.monitors = 2;
    return options;
}

class SaverStarted : public testing::TestWithParam<SaverStart> {};

TEST_P(SaverStarted, EndsWhenThePointerMovesAwayNotWhenItJitters) {
    const SaverStart& start = GetParam();
    ShowOnDesktop show(start.screen);
    ASSERT_TRUE(show.server.Ready()) << show.server.Error();
    const Point at = start.place(show.server.Screen());
    start.before(show.server, at);
    show.arguments = {"--saver"};
    ASSERT_TRUE(show.Start(start.env)) << show.Problem();
    ASSERT_FALSE(WaitForGrowingFigure(show.server, show.windowShown).Empty())
        << "no figure is drawn" << KeepScreenshot(show.server.Screenshot(), "no-figure");

    for (const Point nudge : {Point{at.x + 1, at.y}, Point{at.x, at.y + 1}}) {
        ASSERT_TRUE(show.server.MovePointer(nudge.x, nudge.y));
        EXPECT_FALSE(show.EndsWithin(kIgnoredFor).has_value())
            << "a one-pixel move to " << nudge.x << "," << nudge.y << " ended it";
    }
    ASSERT_TRUE(show.server.MovePointer(at.x, at.y + 20));
    const std::optional<int> status = show.EndsWithin(kEndDeadline);
    ASSERT_TRUE(status.has_value())
        << "a 20-pixel move left it running; stderr: " << show.program.Stderr()
        << KeepScreenshot(show.server.Screenshot(), "still-running");
    EXPECT_EQ(*status, 0) << show.program.Stderr();
    EXPECT_EQ(show.program.Stderr(), "");
    EXPECT_EQ(show.server.PointerLocation(), std::optional<Point>(show.Centre()));
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, SaverStarted,
    testing::Values(SaverStart{"Grabbed", XServer::Options{},
                               [](const XServer::Options&) {
                                   return Point{10, 20};
                               },
                               MoveThere},
                    SaverStart{"OverTheSecondMonitor", TwoMonitors(),
                               [](const XServer::Options& screen) {
                                   return Point{screen.width + screen.width / 2, screen.height / 3};
                               },
                               MoveThere},
                    SaverStart{"MenuHoldsThePointer", XServer::Options{},
                               [](const XServer::Options&) {
                                   return Point{300, 200};
                               },
                               OpenDesktopMenu},
                    SaverStart{"SdlProgram", XServer::Options{},
                               [](const XServer::Options&) {
                                   return Point{10, 20};
                               },
                               MoveThere, EnvChanges{{"QUIRANDEL_BACKEND", "sdl"}}}),
    CaseName());

}  // namespace
}  // namespace quirandel::desktop
