// The display program in a host window far larger than any screen: it holds
// no image of the window's size (the backdrop stays fills, the picture stays
// on the server), and following the window to another size holds no more
// than a band of it at a time.
#include <gtest/gtest.h>

#include <signal.h>

#include <string>

#include "tests/desktop/desktop_helpers.h"
#include "tests/desktop/host_window.h"

namespace quirandel::desktop {
namespace {

// 8192 x 8192 pixels of four bytes are 256 MB; the program's own needs,
// libraries and all, are a few tens of MB, and up to twice that under the
// sanitizers (their shadow memory and the freed blocks they hold back):
// still below one image of the window's size.
constexpr int kHuge = 8192;
#ifdef QUIRANDEL_SANITIZED
constexpr long long kMostBytes = 200ll << 20;
#else
constexpr long long kMostBytes = 100ll << 20;
#endif
// Long enough to follow a new size and draw on.
constexpr Milliseconds kSettle = 3s;

TEST(HugeHostWindow, HoldsNoImageOfItsSizeThroughResizes) {
    XServer server({.windowManager = false});
    ASSERT_TRUE(server.Ready()) << server.Error();
    HostWindow host(server, 0, 0, 640, 480);
    ASSERT_TRUE(host.Ready());
    TempFolder home;
    ChildProcess program =
        server.Start({ProgramPath(), "--window-id", host.Hex()}, ProgramEnv(home));
    // Past the title card, strokes being drawn.
    std::this_thread::sleep_for(4s);
    ASSERT_TRUE(program.Running()) << program.Stderr();

    host.Resize(kHuge, kHuge);
    std::this_thread::sleep_for(kSettle);
    ASSERT_TRUE(program.Running()) << program.Stderr();
    const long long steady = StatusBytes(program.Pid(), "VmRSS").value_or(-1);
    host.Resize(640, 480);
    std::this_thread::sleep_for(kSettle);
    ASSERT_TRUE(program.Running()) << program.Stderr();
    const long long peak = StatusBytes(program.Pid(), "VmHWM").value_or(-1);
    RecordProperty("steady_rss_mb_at_8192", static_cast<int>(steady >> 20));
    RecordProperty("peak_rss_mb", static_cast<int>(peak >> 20));

    EXPECT_GT(steady, 0);
    EXPECT_LT(steady, kMostBytes) << "at 8192 x 8192";
    EXPECT_LT(peak, kMostBytes) << "through the resizes";
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitForExit(5s), std::optional<int>(0)) << program.Stderr();
}

}  // namespace
}  // namespace quirandel::desktop
