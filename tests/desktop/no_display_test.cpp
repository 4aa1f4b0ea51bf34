// A desktop that is named but not there: an X display without a server, a
// Wayland socket without a compositor. The program says so in one line on
// stderr and exits 1 at once, whatever else the environment holds.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace quirandel::desktop
