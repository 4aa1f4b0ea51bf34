// The real program on a private X server: it takes the whole screen, a
// second copy leaves at once, a click gives the desktop back with the
// pointer in the middle, and without a display it says so and stops.
#include <gtest/gtest.h>
#include <signal.h>

#include "tests/desktop/desktop_helpers.h"

namespace quirandel::desktop {
namespace {

// The title card holds input back for three seconds; a click is handled at
// the first pump after it.
constexpr Milliseconds kTitleCard = 3500ms;
constexpr Milliseconds kExitDeadline = 5s;

class Smoke : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server_.Ready()) << server_.Error();
        ASSERT_FALSE(home_.Path().empty());
    }

    ChildProcess StartProgram() { return server_.Start({ProgramPath()}, ProgramEnv(home_)); }

    XServer server_;
    TempFolder home_;
};

TEST_F(Smoke, CoversTheScreenAndAClickGivesItBack) {
    // Before: the server's white root window.
    ASSERT_GT(server_.Screenshot().MeanBrightness(), 60);
    ASSERT_TRUE(server_.MovePointer(10, 20));

    ChildProcess program = StartProgram();
    const std::optional<std::string> window = WaitForProgramWindow(server_, program);
    ASSERT_TRUE(window.has_value()) << "no window; stderr: " << program.Stderr();

    const std::optional<WindowGeometry> geometry = server_.Geometry(*window);
    ASSERT_TRUE(geometry.has_value());
    EXPECT_EQ(geometry->x, 0);
    EXPECT_EQ(geometry->y, 0);
    EXPECT_EQ(geometry->width, server_.Screen().width);
    EXPECT_EQ(geometry->height, server_.Screen().height);

    // Only the window is on the screen, and it is dark.
    EXPECT_TRUE(WaitUntil([&] { return server_.Screenshot().MeanBrightness() < 40; }, 5s, 200ms))
        << "mean brightness " << server_.Screenshot().MeanBrightness();

    std::this_thread::sleep_for(kTitleCard);
    ASSERT_TRUE(program.Running()) << program.Stderr();
    ASSERT_TRUE(server_.Click(1));
    EXPECT_EQ(program.WaitForExit(kExitDeadline), std::optional<int>(0)) << program.Stderr();
    EXPECT_EQ(program.Stderr(), "");

    const Point centre{server_.Screen().width / 2, server_.Screen().height / 2};
    EXPECT_EQ(server_.PointerLocation(), std::optional<Point>(centre));
    EXPECT_TRUE(server_.FindWindows(kWindowName).empty()) << "the window is gone";
}

TEST_F(Smoke, SecondCopyLeavesAtOnceAndTheFirstRunsOn) {
    ChildProcess first = StartProgram();
    ASSERT_TRUE(WaitForProgramWindow(server_, first).has_value()) << first.Stderr();

    ChildProcess second = StartProgram();
    EXPECT_EQ(second.WaitForExit(kExitDeadline), std::optional<int>(0)) << second.Stderr();
    EXPECT_EQ(second.Stderr(), "");
    EXPECT_EQ(server_.FindWindows(kWindowName).size(), 1u) << "the second copy showed nothing";

    EXPECT_TRUE(first.Running());
    std::this_thread::sleep_for(kTitleCard);
    ASSERT_TRUE(server_.PressKey("x"));
    EXPECT_EQ(first.WaitForExit(kExitDeadline), std::optional<int>(0)) << first.Stderr();
}

// Ending the process from outside (terminal, session, kill) runs the same
// exit steps as a click.
class EndingSignal : public Smoke, public testing::WithParamInterface<int> {};

TEST_P(EndingSignal, EndsTheShowWithThePointerCentred) {
    ASSERT_TRUE(server_.MovePointer(10, 20));
    ChildProcess program = StartProgram();
    ASSERT_TRUE(WaitForProgramWindow(server_, program).has_value()) << program.Stderr();

    program.Signal(GetParam());
    // Handled at the next pump, at the latest after the title card.
    EXPECT_EQ(program.WaitForExit(kTitleCard + kExitDeadline), std::optional<int>(0))
        << program.Stderr();
    const Point centre{server_.Screen().width / 2, server_.Screen().height / 2};
    EXPECT_EQ(server_.PointerLocation(), std::optional<Point>(centre));
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignal, testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const testing::TestParamInfo<int>& param) {
                             return std::string(sigabbrev_np(param.param));
                         });

TEST(EightBitDisplay, SaysSoInOneLineAndExitsWithOne) {
    XServer::Options options;
    options.depth = 8;
    options.windowManager = false;
    XServer server(options);
    ASSERT_TRUE(server.Ready()) << server.Error();
    TempFolder home;
    ChildProcess program = server.Start({ProgramPath()}, ProgramEnv(home));
    EXPECT_EQ(program.WaitForExit(kExitDeadline), std::optional<int>(1));
    const std::string err = program.Stderr();
    EXPECT_EQ(err.rfind("quirandel: ", 0), 0u) << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
}

TEST(NoDisplay, SaysSoInOneLineAndExitsWithOne) {
    TempFolder home;
    EnvChanges env = ProgramEnv(home);
    env.push_back({"DISPLAY", std::nullopt});
    env.push_back({"WAYLAND_DISPLAY", std::nullopt});
    const Clock::time_point start = Clock::now();
    const CommandResult result = RunCommand({ProgramPath()}, env, 10s);
    EXPECT_EQ(result.status, 1);
    EXPECT_LT(Clock::now() - start, 5s);
    ASSERT_FALSE(result.err.empty());
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
    EXPECT_EQ(result.err.rfind("quirandel: ", 0), 0u) << result.err;
    EXPECT_EQ(result.out, "");
}

}  // namespace
}  // namespace quirandel::desktop
