// The preview (/p) under wine. wine shows nothing of a child window whose
// parent belongs to another process (its X drawable is 0), so what a
// preview draws is read in-process: the program's own preview code runs in
// this test on a window of the test's, and the pixels its child window
// shows are read back through GDI. The real quirandel.scr is then started
// as the system's settings start it, and its window, its lifetime and what
// it leaves alone are checked with Windows' own queries.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "apps/quirandel/windows_modes.h"
#include "tests/wine/preview_host.h"

namespace quirandel::wine {
namespace {

using namespace std::chrono_literals;

// The show's title card lasts three seconds; its first figure follows.
constexpr auto kDuringTitleCard = 1500ms;
constexpr auto kFigureStarted = 3800ms;
constexpr auto kFigureLater = 4800ms;
constexpr auto kParentGoes = 5000ms;
// An end well within a second of the parent's going.
constexpr auto kEndAfterParent = 1000ms;

POINT CursorNow() {
    POINT at{};
    GetCursorPos(&at);
    return at;
}

// ShowCursor's count, left as it was.
int CursorCount() {
    const int count = ShowCursor(TRUE);
    ShowCursor(FALSE);
    return count - 1;
}

// Things done from timers on the host's window while the preview runs
// (its pumps dispatch this thread's messages).
struct Timeline {
    PreviewHost* host = nullptr;
    std::vector<Pixels> shots;
    bool inputSent = false;
    Clock::time_point parentGone;
};
Timeline* timeline = nullptr;

enum TimerId : UINT_PTR { kShotTitle = 1, kShotFigure, kSendInput, kShotLater, kEndIt };

void CALLBACK OnTimer(HWND window, UINT, UINT_PTR id, DWORD) {
    KillTimer(window, id);
    switch (id) {
        case kShotTitle:
        case kShotFigure:
        case kShotLater:
            timeline->shots.push_back(Capture(timeline->host->Preview()));
            break;
        case kSendInput: {
            // Clicks and keys are not the preview's to end on.
            const HWND preview = timeline->host->Preview();
            timeline->inputSent =
                PostMessageW(preview, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10)) &&
                PostMessageW(preview, WM_LBUTTONUP, 0, MAKELPARAM(10, 10)) &&
                PostMessageW(preview, WM_CHAR, 'a', 0);
            break;
        }
        case kEndIt:
            // Counted from when the parent is gone: without a window manager
            // wine waits about 2 s in hiding the frame around it.
            timeline->host->Destroy();
            timeline->parentGone = Clock::now();
            break;
        default:
            break;
    }
}

TEST(PreviewDrawing, ShowsTheTitleCardThenAGrowingFigureAtThePreviewsSize) {
    PreviewHost host(40, 40);
    ASSERT_TRUE(host.Ready());
    Timeline events;
    events.host = &host;
    timeline = &events;
    const std::pair<TimerId, std::chrono::milliseconds> schedule[] = {
        {kShotTitle, kDuringTitleCard},
        {kShotFigure, kFigureStarted},
        {kSendInput, kFigureStarted + 100ms},
        {kShotLater, kFigureLater},
        {kEndIt, kParentGoes}};
    for (const auto& [id, when] : schedule)
        SetTimer(host.Frame(), id, UINT(when.count()), OnTimer);
    const POINT cursorBefore = CursorNow();
    const int cursorCountBefore = CursorCount();

    const int status = RunPreview(host.Screen());
    const auto endDelay = Clock::now() - events.parentGone;
    timeline = nullptr;
    std::printf("the preview ended %lld ms after its parent\n",
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(endDelay).count()));

    EXPECT_EQ(status, 0);
    ASSERT_EQ(events.shots.size(), 3u) << "the preview ended before its parent went";
    EXPECT_LT(endDelay, kEndAfterParent)
        << std::chrono::duration_cast<std::chrono::milliseconds>(endDelay).count() << " ms";
    EXPECT_TRUE(events.inputSent);
    EXPECT_EQ(cursorBefore.x, CursorNow().x);
    EXPECT_EQ(cursorBefore.y, CursorNow().y);
    EXPECT_EQ(cursorCountBefore, CursorCount()) << "the pointer was hidden or shown";

    const Pixels& title = events.shots[0];
    ASSERT_EQ(title.width, kPreviewWidth);
    ASSERT_EQ(title.height, kPreviewHeight);
    const int area = kPreviewWidth * kPreviewHeight;
    // The row gradient at the preview's height, the title card's gold on it.
    EXPECT_GT(CountOnRowGradient(title), area / 2) << KeepPicture(title, "preview-title");
    EXPECT_GT(CountGold(title), 0) << KeepPicture(title, "preview-title");
    // Strokes of the first figure over the backdrop, more of them later.
    const Pixels& figure = events.shots[1];
    const Pixels& later = events.shots[2];
    EXPECT_GT(CountOnRowGradient(figure), area / 2) << KeepPicture(figure, "preview-figure");
    EXPECT_GT(CountOffRowGradient(figure), 0) << KeepPicture(figure, "preview-figure");
    EXPECT_GT(CountOffRowGradient(later), CountOffRowGradient(figure))
        << "no figure grew" << KeepPicture(figure, "preview-figure")
        << KeepPicture(later, "preview-later");
}

}  // namespace
}  // namespace quirandel::wine
