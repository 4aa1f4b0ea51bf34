// A desktop that is named but not there: an X display without a server, a
// Wayland socket without a compositor. The program says so in one line on
// stderr and exits 1 at once, whatever else the environment holds. A
// display that is there but cannot be used (the server refuses the
// program, no descriptors are left, the name is empty) is named, with
// what stood in the way; fonts that cannot be read for want of
// descriptors cost the captions, and the program says why.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <filesystem>

#include "tests/desktop/show_checks.h"
#include "tests/support/case_name.h"

namespace quirandel::desktop {
namespace {

constexpr Milliseconds kQuickly = 5s;
// No X server listens on this number (checked), and no compositor under
// this name.
constexpr const char* kAbsentDisplay = ":64999";
constexpr const char* kAbsentWaylandSocket = "quirandel-test-no-compositor";

struct AbsentDesktop {
    std::string name;
    bool setDisplay;
    bool setWayland;
    bool runtimeFolder;  // XDG_RUNTIME_DIR names a private folder
};

void PrintTo(const AbsentDesktop& desktop, std::ostream* out) {
    *out << desktop.name;
}

class UnreachableDesktop : public testing::TestWithParam<AbsentDesktop> {
  protected:
    EnvChanges Environment() const {
        const AbsentDesktop& desktop = GetParam();
        EnvChanges env = ProgramEnv(home_);
        env.push_back({"DISPLAY", desktop.setDisplay ? std::optional<std::string>(kAbsentDisplay)
                                                     : std::nullopt});
        env.push_back({"WAYLAND_DISPLAY", desktop.setWayland
                                              ? std::optional<std::string>(kAbsentWaylandSocket)
                                              : std::nullopt});
        env.push_back({"XDG_RUNTIME_DIR", desktop.runtimeFolder
                                              ? std::optional<std::string>(runtime_.Path())
                                              : std::nullopt});
        return env;
    }

    TempFolder home_;
    TempFolder runtime_;
};

TEST_P(UnreachableDesktop, SaysSoInOneLineAndExitsWithOne) {
    ASSERT_FALSE(std::filesystem::exists("/tmp/.X11-unix/X64999")) << "display taken";
    const Clock::time_point start = Clock::now();
    const CommandResult result = RunCommand({ProgramPath()}, Environment(), 2 * kQuickly);
    EXPECT_LT(Clock::now() - start, kQuickly);
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_EQ(result.out, "");
    ASSERT_FALSE(result.err.empty());
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "not one line:\n" << result.err;
    EXPECT_EQ(result.err.rfind("quirandel: ", 0), 0u) << result.err;
}

INSTANTIATE_TEST_SUITE_P(
    Named, UnreachableDesktop,
    testing::Values(AbsentDesktop{"DisplayWithoutServer", true, false, false},
                    AbsentDesktop{"WaylandWithoutCompositor", false, true, true},
                    AbsentDesktop{"WaylandWithoutRuntimeFolder", false, true, false},
                    AbsentDesktop{"BothAbsent", true, true, true}),
    CaseName());

// The last line of `err`.
std::string LastLine(const std::string& err) {
    const std::size_t end = err.find_last_not_of('\n');
    if (end == std::string::npos) return "";
    const std::size_t start = err.rfind('\n', end);
    return err.substr(start == std::string::npos ? 0 : start + 1, end - start);
}

// Runs `args` under a limit of `descriptors` open files.
std::vector<std::string> Limited(int descriptors, const std::vector<std::string>& args) {
    std::vector<std::string> argv{
        "sh", "-c", "ulimit -n " + std::to_string(descriptors) + " && exec \"$@\"", "sh"};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

struct Unusable {
    const char* name;
    bool refusing;  // the server admits only clients with its cookie
    int descriptors;
    std::vector<std::string> args;
    std::optional<std::string> display;  // none: the server's
    // What the last line of stderr says, after "quirandel: "; DISPLAY
    // stands for the server's name.
    std::string says;
};

void PrintTo(const Unusable& c, std::ostream* out) {
    *out << c.name;
}

class UnusableDisplay : public testing::TestWithParam<Unusable> {};

TEST_P(UnusableDisplay, NamesTheDisplayAndWhatStoodInTheWay) {
    const Unusable& c = GetParam();
    TempFolder home;
    const std::string authority = home.Path() + "/server-cookies";
    if (c.refusing) {
        ASSERT_EQ(RunCommand({"xauth", "-f", authority, "add", ":0", ".",
                              "0123456789abcdef0123456789abcdef"},
                             {})
                      .status,
                  0);
    }
    XServer server({.windowManager = false, .authority = c.refusing ? authority : ""});
    ASSERT_TRUE(server.Ready()) << server.Error();
    EnvChanges env = server.Env(ProgramEnv(home));
    env.push_back({"XAUTHORITY", home.Path() + "/no-cookies"});
    if (c.display) env.push_back({"DISPLAY", *c.display});
    std::vector<std::string> args{ProgramPath()};
    args.insert(args.end(), c.args.begin(), c.args.end());

    const CommandResult result = RunCommand(Limited(c.descriptors, args), env, 20s);
    EXPECT_EQ(result.status, 1) << result.err;
    std::string says = c.says;
    if (const std::size_t at = says.find("DISPLAY"); at != std::string::npos)
        says.replace(at, 7, server.Display());
    EXPECT_EQ(LastLine(result.err), "quirandel: " + says) << result.err;
}

INSTANTIATE_TEST_SUITE_P(
    Named, UnusableDisplay,
    testing::Values(
        Unusable{"ServerRefuses",
                 true,
                 1024,
                 {},
                 std::nullopt,
                 "cannot open the X display DISPLAY: the X server refused the connection "
                 "(see XAUTHORITY and xhost)"},
        Unusable{"DisplayProgramServerRefuses",
                 true,
                 1024,
                 {"--root"},
                 std::nullopt,
                 "cannot open the X display DISPLAY: the X server refused the connection "
                 "(see XAUTHORITY and xhost)"},
        Unusable{"DisplayProgramEmptyName",
                 false,
                 1024,
                 {"--root"},
                 "",
                 "cannot open an X display: the display's name is empty"},
        Unusable{"NotADisplayName",
                 false,
                 1024,
                 {},
                 "no-such-display",
                 "cannot open the X display no-such-display: that is not the name of a "
                 "display"}),
    CaseName());

#ifndef QUIRANDEL_SANITIZED
// A sanitized build checks its own memory through pipes, which a limit of a
// few descriptors leaves it none of: these cases are for the plain build.
INSTANTIATE_TEST_SUITE_P(FewDescriptors, UnusableDisplay,
                         testing::Values(Unusable{
                             "SixDescriptors",
                             false,
                             6,
                             {},
                             std::nullopt,
                             "cannot open the X display DISPLAY: Too many open files"}),
                         CaseName());

// With hardly a descriptor to spare the show goes on, with or without its
// captions, or ends at once; whatever was refused, the program says so.
TEST(FontsOutOfReach, CaptionsAreDrawnOrTheReasonIsGiven) {
    ShowOnDesktop show;
    ASSERT_TRUE(show.server.Ready()) << show.server.Error();
    show.launcher = Limited(8, {});
    if (!show.Start()) {
        // The captions' thread and the window's connection race for the last
        // descriptors: the connection may be the one refused, and then that
        // is what the one line says.
        ASSERT_EQ(show.EndsWithin(kEndDeadline), std::optional<int>(1)) << show.Problem();
        const std::string err = show.program.Stderr();
        EXPECT_EQ(err.rfind("quirandel: cannot open the X display ", 0), 0u) << err;
        EXPECT_NE(err.find(": Too many open files\n"), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        return;
    }
    const bool titleShown =
        WaitUntil([&] { return !GoldPixels(show.server.Screenshot()).empty(); }, 2s, 100ms);
    show.program.Signal(SIGTERM);
    ASSERT_EQ(show.EndsWithin(kEndDeadline), std::optional<int>(0)) << show.program.Stderr();
    const std::string err = show.program.Stderr();
    if (titleShown) {
        EXPECT_EQ(err, "");
    } else {
        EXPECT_EQ(err, "quirandel: no usable font (Too many open files); captions are skipped\n");
    }
}

#endif

}  // namespace
}  // namespace quirandel::desktop
