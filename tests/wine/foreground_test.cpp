// The show holding the front, run by the program's own backend in this
// process under wine's real window manager of Windows' windows: a window
// that takes the foreground and is put above the show is covered again and
// the foreground comes back at the next pump, while the system's screen
// saver runs it is left where it is, and neither ends the show. (wine never
// refuses SetForegroundWindow, and it moved no X focus back to the show
// from an X client that took it, so the foreground lock and the keys typed
// are not seen here.)
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <vector>

#include "platform/win32/win32_backend.h"
#include "tests/support/case_name.h"
#include "tests/wine/show_window.h"

namespace quirandel::wine {
namespace {

bool Above(HWND window, HWND other) {
    for (HWND at = GetWindow(other, GW_HWNDPREV); at != nullptr; at = GetWindow(at, GW_HWNDPREV)) {
        if (at == window) return true;
    }
    return false;
}

void DispatchPending() {
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&message);
}

struct IntruderCase {
    const char* name;
    bool screenSaverRunning;  // the system's own
};

void PrintTo(const IntruderCase& intruder, std::ostream* out) {
    *out << intruder.name;
}

class WindowBroughtToTheFront : public ::testing::TestWithParam<IntruderCase> {
  protected:
    void TearDown() override {
        if (GetParam().screenSaverRunning) {
            SystemParametersInfoW(SPI_SETSCREENSAVERRUNNING, FALSE, nullptr, 0);
        }
        if (intruder_ != nullptr) DestroyWindow(intruder_);
    }
    HWND intruder_ = nullptr;
};

TEST_P(WindowBroughtToTheFront, IsCoveredAgainUnlessTheSessionsScreenSaverRuns) {
    Win32Settings settings;
    settings.music = false;
    settings.pointer = false;
    settings.singleInstance = false;
    const std::unique_ptr<Win32Backend> backend = Win32Backend::Open(settings);
    ASSERT_NE(backend, nullptr);
    backend->ShowWindow();
    const HWND show = ShowWindowOfThisThread();
    ASSERT_NE(show, nullptr);
    std::vector<InputEvent> events;
    backend->PollInput(events);
    ASSERT_EQ(GetForegroundWindow(), show);

    // A topmost window of another kind, shown over the show and given the
    // foreground.
    intruder_ = CreateWindowExW(WS_EX_TOPMOST, L"STATIC", L"intruder", WS_POPUP | WS_VISIBLE, 10,
                                10, 200, 100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(intruder_, nullptr);
    SetForegroundWindow(intruder_);
    DispatchPending();
    ASSERT_EQ(GetForegroundWindow(), intruder_);
    ASSERT_TRUE(Above(intruder_, show));
    if (GetParam().screenSaverRunning) {
        ASSERT_TRUE(SystemParametersInfoW(SPI_SETSCREENSAVERRUNNING, TRUE, nullptr, 0));
    }

    backend->PollInput(events);
    if (GetParam().screenSaverRunning) {
        EXPECT_EQ(GetForegroundWindow(), intruder_);
        EXPECT_TRUE(Above(intruder_, show));
    } else {
        EXPECT_EQ(GetForegroundWindow(), show);
        EXPECT_TRUE(Above(show, intruder_));
    }
    EXPECT_TRUE(events.empty()) << "the show was asked to end";
}

INSTANTIATE_TEST_SUITE_P(Table, WindowBroughtToTheFront,
                         ::testing::Values(IntruderCase{"WhileTheShowRuns", false},
                                           IntruderCase{"WhileTheSystemsScreenSaverRuns", true}),
                         CaseName());

}  // namespace
}  // namespace quirandel::wine
