// One copy at a time: a second start while the show draws leaves at once
// without showing anything, however its environment names the home and
// runtime folders, and the running show goes on drawing undisturbed. That
// holds for a user who has no folder to keep a lock file in, too.
#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/desktop/show_checks.h"

namespace quirandel::desktop {
namespace {

// Leaving at once is far quicker than this even on a busy machine; showing a
// window would take the same order of time.
constexpr Milliseconds kLeavesWithin = 3s;

struct User {
    std::string name;
    // What starts the program as this user; nothing for the test's own.
    std::vector<std::string> launcher;
};

void PrintTo(const User& user, std::ostream* out) {
    *out << user.name;
}

std::string UserName(const testing::TestParamInfo<User>& info) {
    return info.param.name;
}

// `nobody`: home /nonexistent, no runtime folder, so no lock file can be
// made. Only root can start programs as another user. The program must be
// readable by it, and Xvfb (no -auth) lets every local user connect.
const User kTestsUser{"TestsUser", {}};
const User kUserWithoutHome{"UserWithoutHome", kAsNobody};

class OneCopy : public testing::TestWithParam<User> {
  protected:
    void SetUp() override {
        if (!GetParam().launcher.empty() && geteuid() != 0) {
            GTEST_SKIP() << "starting the program as another user needs root";
        }
        show_.launcher = GetParam().launcher;
        ASSERT_TRUE(show_.Start()) << show_.Problem();
        ASSERT_FALSE(WaitForGrowingFigure(show_.server, show_.windowShown).Empty())
            << "the first copy draws no figure"
            << KeepScreenshot(show_.server.Screenshot(), "no-figure");
    }

    // Starts a second copy and checks it leaves quietly without a window.
    void ExpectSecondCopyLeaves(const EnvChanges& extra) {
        EnvChanges env = ProgramEnv(show_.home);
        env.insert(env.end(), extra.begin(), extra.end());
        ChildProcess second = show_.server.Start(show_.Command(), env);
        std::size_t mostWindows = 0;
        const bool left = WaitUntil(
            [&] {
                const bool running = second.Running();
                mostWindows = std::max(mostWindows, show_.server.FindWindows(kWindowName).size());
                return !running;
            },
            kLeavesWithin, 20ms);
        EXPECT_TRUE(left) << "the second copy still runs";
        EXPECT_EQ(second.WaitForExit(0ms), std::optional<int>(0));
        EXPECT_EQ(second.Stdout(), "");
        EXPECT_EQ(second.Stderr(), "");
        EXPECT_EQ(mostWindows, 1u) << "windows named like the show while the second copy ran";
    }

    ShowOnDesktop show_;
};

TEST_P(OneCopy, SecondStartLeavesAtOnceAndTheFirstKeepsDrawing) {
    ExpectSecondCopyLeaves({});
    TempFolder otherFolder;
    ExpectSecondCopyLeaves({{"XDG_RUNTIME_DIR", otherFolder.Path()}, {"HOME", otherFolder.Path()}});

    ASSERT_TRUE(show_.program.Running()) << show_.program.Stderr();
    const Image before = show_.server.Screenshot();
    Image after;
    EXPECT_TRUE(WaitUntil(
        [&] {
            after = show_.server.Screenshot();
            return CountOffRowGradient(after) > CountOffRowGradient(before);
        },
        10s, 100ms))
        << "the first copy's figure stopped growing" << KeepScreenshot(after, "first-copy");

    ASSERT_TRUE(show_.server.Click(1));
    EXPECT_EQ(show_.EndsWithin(kEndDeadline), std::optional<int>(0));
}

INSTANTIATE_TEST_SUITE_P(Users, OneCopy, testing::Values(kTestsUser, kUserWithoutHome), UserName);

}  // namespace
}  // namespace quirandel::desktop
