// An X server that stops answering (stopped, held by another client's grab,
// behind a dead network link) does not keep the program from ending:
// SIGTERM, SIGINT or SIGHUP ends it within a fraction of a second, whether
// it is still connecting or in the middle of the show, on the desktop and
// as a display program. Closing the connection gives the server the
// pointer back.
#include <gtest/gtest.h>

#include <signal.h>
#include <string.h>

#include "tests/desktop/desktop_helpers.h"
#include "tests/support/case_name.h"

namespace quirandel::desktop {
namespace {

// The program ends half a second after the signal; the rest is margin for
// a busy machine. Without that bound it waits for the server for ever.
constexpr Milliseconds kEndDeadline = 3s;
// Long enough for the program to block on the stopped server.
constexpr Milliseconds kBlockedAfter = 1s;

struct Stall {
    const char* name;
    std::vector<std::string> args;  // none: the show on the desktop
    bool whileConnecting;           // else in the middle of the show
    int signal;
};

void PrintTo(const Stall& stall, std::ostream* out) {
    *out << stall.name;
}

class StalledServer : public testing::TestWithParam<Stall> {};

TEST_P(StalledServer, EndingSignalEndsTheProgramAtOnce) {
    const Stall& stall = GetParam();
    const bool show = stall.args.empty();
    XServer server({.windowManager = show});
    ASSERT_TRUE(server.Ready()) << server.Error();
    TempFolder home;
    std::vector<std::string> argv{ProgramPath()};
    argv.insert(argv.end(), stall.args.begin(), stall.args.end());

    if (stall.whileConnecting) server.Pause();
    ChildProcess program = server.Start(argv, ProgramEnv(home));
    if (!stall.whileConnecting) {
        if (show) {
            ASSERT_TRUE(WaitForProgramWindow(server, program, 30s).has_value()) << program.Stderr();
        }
        // Past the title card: figures are being drawn.
        std::this_thread::sleep_for(4s);
        ASSERT_TRUE(program.Running()) << program.Stderr();
        server.Pause();
    }
    std::this_thread::sleep_for(kBlockedAfter);
    ASSERT_TRUE(program.Running()) << program.Stderr();

    const Clock::time_point asked = Clock::now();
    program.Signal(stall.signal);
    const std::optional<int> status = program.WaitForExit(kEndDeadline);
    const auto took = std::chrono::duration_cast<Milliseconds>(Clock::now() - asked);
    server.Resume();
    ASSERT_TRUE(status.has_value())
        << "still running " << took.count() << " ms after the signal, the server stopped";
    EXPECT_EQ(*status, 0) << program.Stderr();
    RecordProperty("ms_to_exit", static_cast<int>(took.count()));
}

INSTANTIATE_TEST_SUITE_P(
    Signals, StalledServer,
    testing::Values(Stall{"ShowMidFigureSigterm", {}, false, SIGTERM},
                    Stall{"ShowConnectingSigint", {}, true, SIGINT},
                    Stall{"DisplayProgramMidFigureSighup", {"--root"}, false, SIGHUP},
                    Stall{"DisplayProgramConnectingSigterm", {"--root"}, true, SIGTERM}),
    CaseName());

}  // namespace
}  // namespace quirandel::desktop
