// The real quirandel.scr started as the system's settings start it, watched
// with Windows' own queries from the process that owns the windows it is
// given. With /p: its child covers the parent's client area, it makes no
// window of its own on the desktop, two run at once (while the show itself
// holds the single-instance mutex), clicks and keys do not end them, the
// pointer is left alone, and each ends soon after its parent goes; one for
// a window already gone ends at once. With /c:<window>: its dialog is owned by that window, keeps
// it disabled while open, and ends the program when dismissed.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/instance_mutex.h"
#include "tests/support/case_name.h"
#include "tests/wine/preview_host.h"

namespace quirandel::wine {
namespace {

using namespace std::chrono_literals;

const std::string kScreenSaver = QUIRANDEL_SCREEN_SAVER;
constexpr auto kWindowAppears = 20s;
constexpr auto kDismissDeadline = 5s;
constexpr auto kTitleCardAndAPump = 3500ms;
constexpr auto kEndAfterParent = 1000ms;

// A copy of the screen saver started with `arguments`.
class ScreenSaverProcess {
  public:
    explicit ScreenSaverProcess(const std::wstring& arguments) {
        std::wstring command =
            L"\"" + std::wstring(kScreenSaver.begin(), kScreenSaver.end()) + L"\" " + arguments;
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        started_ = CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                  nullptr, &startup, &info_);
        if (started_) CloseHandle(info_.hThread);
    }
    ~ScreenSaverProcess() {
        if (!started_) return;
        if (Running()) TerminateProcess(info_.hProcess, 99);
        CloseHandle(info_.hProcess);
    }
    bool Started() const { return started_; }
    DWORD Id() const { return info_.dwProcessId; }
    bool Running() const { return WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT; }
    DWORD ExitCode() const {
        DWORD code = STILL_ACTIVE;
        GetExitCodeProcess(info_.hProcess, &code);
        return code;
    }

  private:
    bool started_ = false;
    PROCESS_INFORMATION info_{};
};

DWORD OwnerOf(HWND window) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    return process;
}

// The visible windows on the desktop that belong to `process`.
std::vector<HWND> VisibleTopLevelWindows(DWORD process) {
    struct Search {
        DWORD process;
        std::vector<HWND> found;
    } search{process, {}};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto* state = reinterpret_cast<Search*>(data);
            if (IsWindowVisible(window) && OwnerOf(window) == state->process) {
                state->found.push_back(window);
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::wstring WindowNumber(HWND window) {
    return std::to_wstring(reinterpret_cast<std::uintptr_t>(window));
}

// Where the preview lies within the parent's client area, and its size.
RECT PlaceInParent(HWND preview, HWND parent) {
    RECT place{};
    GetClientRect(preview, &place);
    MapWindowPoints(preview, parent, reinterpret_cast<POINT*>(&place), 2);
    return place;
}

TEST(PreviewProcess, TwoCoverTheirParentsAndEachEndsWithItsParent) {
    // As if the show itself were running: previews take no notice.
    InstanceMutex show(kShowMutexName);
    ASSERT_EQ(show.Acquire(), InstanceMutex::Outcome::Acquired);
    POINT cursorBefore{};
    GetCursorPos(&cursorBefore);

    PreviewHost hosts[2] = {PreviewHost(40, 40), PreviewHost(300, 40)};
    std::vector<std::unique_ptr<ScreenSaverProcess>> previews;
    for (PreviewHost& host : hosts) {
        ASSERT_TRUE(host.Ready());
        previews.push_back(
            std::make_unique<ScreenSaverProcess>(L"/p " + WindowNumber(host.Screen())));
        ASSERT_TRUE(previews.back()->Started()) << "error " << GetLastError();
    }
    for (int i = 0; i < 2; ++i) {
        PreviewHost& host = hosts[i];
        const ScreenSaverProcess& preview = *previews[i];
        ASSERT_TRUE(
            PumpUntil([&] { return host.Preview() != nullptr && IsWindowVisible(host.Preview()); },
                      kWindowAppears))
            << "no preview appeared in parent " << i << "; running: " << preview.Running();
        const HWND window = host.Preview();
        EXPECT_EQ(OwnerOf(window), preview.Id());
        EXPECT_EQ(GetWindow(window, GW_HWNDNEXT), nullptr) << "more than one child";
        const RECT place = PlaceInParent(window, host.Screen());
        EXPECT_EQ(place.left, 0);
        EXPECT_EQ(place.top, 0);
        EXPECT_EQ(place.right, kPreviewWidth);
        EXPECT_EQ(place.bottom, kPreviewHeight);
        EXPECT_TRUE(VisibleTopLevelWindows(preview.Id()).empty())
            << "the preview showed a window on the desktop";

        PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
        PostMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
        PostMessageW(window, WM_CHAR, 'a', 0);
    }
    // Input is read only once the title card's three seconds are over.
    PumpFor(kTitleCardAndAPump);
    for (const auto& preview : previews)
        EXPECT_TRUE(preview->Running()) << "a click or a key ended a preview";
    POINT cursorAfter{};
    GetCursorPos(&cursorAfter);
    EXPECT_EQ(cursorAfter.x, cursorBefore.x);
    EXPECT_EQ(cursorAfter.y, cursorBefore.y);

    for (int i = 0; i < 2; ++i) {
        hosts[i].Destroy();
        const Clock::time_point gone = Clock::now();
        const ScreenSaverProcess& preview = *previews[i];
        EXPECT_TRUE(PumpUntil([&] { return !preview.Running(); }, kEndAfterParent))
            << "preview " << i << " outlived its parent";
        PumpUntil([&] { return !preview.Running(); }, 10s);
        std::printf("preview %d ended %lld ms after its parent\n", i,
                    static_cast<long long>(
                        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - gone)
                            .count()));
        EXPECT_EQ(preview.ExitCode(), 0u);
        if (i == 0) {
            EXPECT_TRUE(previews[1]->Running()) << "the other preview ended too";
        }
    }
}

// The settings may start a preview for a window that has gone meanwhile.
TEST(PreviewProcess, OfAWindowAlreadyGoneEndsAtOnce) {
    HWND gone = nullptr;
    {
        PreviewHost host(40, 40);
        ASSERT_TRUE(host.Ready());
        gone = host.Screen();
    }
    ASSERT_FALSE(IsWindow(gone));
    ScreenSaverProcess preview(L"/p " + WindowNumber(gone));
    ASSERT_TRUE(preview.Started()) << "error " << GetLastError();
    EXPECT_TRUE(PumpUntil([&] { return !preview.Running(); }, kDismissDeadline))
        << "it waits for a window that is not there";
    EXPECT_EQ(preview.ExitCode(), 1u);
}

TEST(SettingsProcess, DialogIsOwnedByTheGivenWindowAndEndsTheProgram) {
    PreviewHost owner(40, 40);
    ASSERT_TRUE(owner.Ready());
    ScreenSaverProcess settings(L"/c:" + WindowNumber(owner.Frame()));
    ASSERT_TRUE(settings.Started()) << "error " << GetLastError();
    HWND dialog = nullptr;
    ASSERT_TRUE(PumpUntil(
        [&] {
            const std::vector<HWND> windows = VisibleTopLevelWindows(settings.Id());
            if (!windows.empty()) dialog = windows.front();
            return dialog != nullptr || !settings.Running();
        },
        kWindowAppears));
    ASSERT_NE(dialog, nullptr) << "no dialog; the program ended with " << settings.ExitCode();
    wchar_t title[64] = L"";
    GetWindowTextW(dialog, title, 64);
    EXPECT_EQ(std::wstring(title), L"QUIRANDEL Settings");
    EXPECT_EQ(GetWindow(dialog, GW_OWNER), owner.Frame());
    EXPECT_FALSE(IsWindowEnabled(owner.Frame())) << "the owner can be used meanwhile";

    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(PumpUntil([&] { return !settings.Running(); }, kDismissDeadline));
    EXPECT_EQ(settings.ExitCode(), 0u);
    EXPECT_TRUE(IsWindowEnabled(owner.Frame()));
}

// Arguments as Windows passes them, wide: characters the ANSI code page
// lacks must not turn into the switches' look-alikes, and a long one must
// not grow the message box off the screen.
struct UnknownArgumentCase {
    const char* name;
    std::wstring arguments;
};

void PrintTo(const UnknownArgumentCase& unknown, std::ostream* out) {
    *out << unknown.name;
}

class UnknownArguments : public ::testing::TestWithParam<UnknownArgumentCase> {};

TEST_P(UnknownArguments, BringAMessageBoxOnTheScreenAndNothingElse) {
    ScreenSaverProcess program(GetParam().arguments);
    ASSERT_TRUE(program.Started()) << "error " << GetLastError();
    HWND box = nullptr;
    ASSERT_TRUE(PumpUntil(
        [&] {
            const std::vector<HWND> windows = VisibleTopLevelWindows(program.Id());
            if (!windows.empty()) box = windows.front();
            return box != nullptr || !program.Running();
        },
        kWindowAppears));
    ASSERT_NE(box, nullptr) << "no window; the program ended with " << program.ExitCode();
    wchar_t className[64] = L"";
    GetClassNameW(box, className, 64);
    EXPECT_EQ(std::wstring(className), L"#32770") << "not a message box";
    EXPECT_EQ(VisibleTopLevelWindows(program.Id()).size(), 1u);
    RECT place{};
    GetWindowRect(box, &place);
    EXPECT_LE(place.right - place.left, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_LE(place.bottom - place.top, GetSystemMetrics(SM_CYSCREEN));

    PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(PumpUntil([&] { return !program.Running(); }, kDismissDeadline));
    EXPECT_EQ(program.ExitCode(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Table, UnknownArguments,
                         ::testing::Values(UnknownArgumentCase{"FullwidthLetter", L"/\xFF53"},
                                           UnknownArgumentCase{"PreviewOfFullwidthDigits",
                                                               L"/p \xFF11\xFF12\xFF13"},
                                           UnknownArgumentCase{"ThirtyThousandCharacters",
                                                               L"/" + std::wstring(30000, L'x')}),
                         CaseName());

}  // namespace
}  // namespace quirandel::wine
