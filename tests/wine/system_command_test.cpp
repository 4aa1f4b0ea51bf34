// The session's screen saver and the monitor's power-down are asked of the
// foreground window as WM_SYSCOMMAND, and DefWindowProc carries them out,
// telling the thread's CBT hook first (HCBT_SYSCOMMAND). The show's window,
// made by the program's own backend in this process, is sent each command
// with such a hook in place: the hook records what reached DefWindowProc
// and stops it there, so nothing is started on the test's desktop.
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <optional>

#include "platform/win32/win32_backend.h"
#include "tests/support/case_name.h"
#include "tests/wine/show_window.h"

namespace quirandel::wine {
namespace {

std::optional<WPARAM> reachedSystem;

LRESULT CALLBACK RecordSystemCommand(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_SYSCOMMAND) {
        reachedSystem = wParam;
        return 1;  // carried no further
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

struct SystemCommandCase {
    const char* name;
    bool screenSaver;  // started as /s
    WPARAM command;
    bool reachesSystem;
};

void PrintTo(const SystemCommandCase& command, std::ostream* out) {
    *out << command.name;
}

class SystemCommands : public ::testing::TestWithParam<SystemCommandCase> {};

TEST_P(SystemCommands, ReachTheSystemUnlessTheyWouldStartAScreenSaverOverItself) {
    Win32Settings settings;
    settings.screenSaver = GetParam().screenSaver;
    settings.music = false;
    settings.pointer = false;
    settings.singleInstance = false;
    const std::unique_ptr<Win32Backend> backend = Win32Backend::Open(settings);
    ASSERT_NE(backend, nullptr);
    const HWND window = ShowWindowOfThisThread();
    ASSERT_NE(window, nullptr);

    const HHOOK hook =
        SetWindowsHookExW(WH_CBT, RecordSystemCommand, nullptr, GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    reachedSystem.reset();
    SendMessageW(window, WM_SYSCOMMAND, GetParam().command, 0);
    UnhookWindowsHookEx(hook);

    if (GetParam().reachesSystem) {
        EXPECT_EQ(reachedSystem, std::optional<WPARAM>(GetParam().command));
    } else {
        EXPECT_FALSE(reachedSystem.has_value());
    }
}

// SC_MONITORPOWER's lParam says how far to power down; 2 is off.
INSTANTIATE_TEST_SUITE_P(
    Table, SystemCommands,
    ::testing::Values(
        SystemCommandCase{"ShowLetsTheScreenSaverStart", false, SC_SCREENSAVE, true},
        SystemCommandCase{"ShowLetsTheMonitorPowerDown", false, SC_MONITORPOWER, true},
        SystemCommandCase{"ShowLetsTheCloseCommandThrough", false, SC_CLOSE, true},
        SystemCommandCase{"ScreenSaverStartsNoScreenSaverOverItself", true, SC_SCREENSAVE, false},
        SystemCommandCase{"ScreenSaverLetsTheMonitorPowerDown", true, SC_MONITORPOWER, true}),
    CaseName());

}  // namespace
}  // namespace quirandel::wine
