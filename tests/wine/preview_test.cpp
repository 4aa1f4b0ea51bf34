// What the preview (/p) draws, read under wine. wine shows nothing of a
// child window whose parent belongs to another process (its X drawable is
// 0), so the program's own preview code runs in this test's process, on a
// window of the test's the size of the settings dialog's little screen,
// and the pixels its child window shows are read back through GDI: the row
// gradient at that height with the title card's gold on it, then a figure
// that grows, and no end on clicks or keys, no change to the pointer, a
// child that follows its parent to a new size, and an end soon after the
// parent goes.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <optional>
#include <string>

#include "apps/quirandel/windows_modes.h"
#include "tests/wine/preview_host.h"

namespace quirandel::wine {
namespace {

using namespace std::chrono_literals;

constexpr UINT kShotIntervalMs = 200;
// The title card's three seconds, a figure's first strokes, a busy machine.
constexpr auto kGiveUp = 20s;
constexpr auto kEndAfterParent = 1000ms;
constexpr int kNewWidth = 200;
constexpr int kNewHeight = 150;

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

// The preview's pictures in the order the show draws them, taken from a
// timer on the host's window while the preview runs (its pumps and pauses
// dispatch this thread's messages); the parent goes once they are all in,
// or at kGiveUp.
struct Timeline {
    PreviewHost* host = nullptr;
    Clock::time_point started = Clock::now();
    std::optional<Pixels> title;   // the first with the title card's gold
    std::optional<Pixels> figure;  // the first after the title card's clear, with strokes
    std::optional<Pixels> later;   // one with more strokes than that
    bool inputSent = false;
    bool resized = false;  // the preview took its parent's new size
    Clock::time_point parentGone;
};
Timeline* timeline = nullptr;

// Clicks and keys are not the preview's to end on.
bool SendInput(HWND preview) {
    return PostMessageW(preview, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10)) &&
           PostMessageW(preview, WM_LBUTTONUP, 0, MAKELPARAM(10, 10)) &&
           PostMessageW(preview, WM_CHAR, 'a', 0);
}

void TakeShot(Timeline& events) {
    const HWND preview = events.host->Preview();
    const Pixels shot = Capture(preview);
    if (shot.rgb.empty()) return;
    if (!events.title) {
        if (CountGold(shot) > 0) events.title = shot;
    } else if (!events.figure) {
        // The first pass clears the captions away: far fewer pixels off the
        // gradient, the first strokes among them.
        const int off = CountOffRowGradient(shot);
        if (off > 0 && off < CountOffRowGradient(*events.title) / 2) {
            events.figure = shot;
            events.inputSent = SendInput(preview);
        }
    } else if (!events.later) {
        if (CountOffRowGradient(shot) > CountOffRowGradient(*events.figure)) {
            events.later = shot;
            SetWindowPos(events.host->Screen(), nullptr, 0, 0, kNewWidth, kNewHeight,
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    } else {
        events.resized = shot.width == kNewWidth && shot.height == kNewHeight;
    }
}

void CALLBACK OnTimer(HWND window, UINT, UINT_PTR id, DWORD) {
    TakeShot(*timeline);
    if (timeline->resized || Clock::now() - timeline->started > kGiveUp) {
        KillTimer(window, id);
        timeline->host->Destroy();
        timeline->parentGone = Clock::now();
    }
}

TEST(PreviewDrawing, ShowsTheTitleCardThenAGrowingFigureAtThePreviewsSize) {
    PreviewHost host(40, 40);
    ASSERT_TRUE(host.Ready());
    Timeline events;
    events.host = &host;
    timeline = &events;
    SetTimer(host.Frame(), 1, kShotIntervalMs, OnTimer);
    const POINT cursorBefore = CursorNow();
    const int cursorCountBefore = CursorCount();

    const int status = RunPreview(host.Screen());
    const auto endDelay = Clock::now() - events.parentGone;
    timeline = nullptr;
    const long long endMs = std::chrono::duration_cast<std::chrono::milliseconds>(endDelay).count();
    std::printf("the preview ended %lld ms after its parent\n", endMs);

    EXPECT_EQ(status, 0);
    EXPECT_LT(endDelay, kEndAfterParent) << endMs << " ms";
    EXPECT_EQ(cursorBefore.x, CursorNow().x);
    EXPECT_EQ(cursorBefore.y, CursorNow().y);
    EXPECT_EQ(cursorCountBefore, CursorCount()) << "the pointer was hidden or shown";

    ASSERT_TRUE(events.title.has_value()) << "no title card";
    const Pixels& title = *events.title;
    ASSERT_EQ(title.width, kPreviewWidth);
    ASSERT_EQ(title.height, kPreviewHeight);
    // The row gradient at the preview's height under the captions.
    const int area = kPreviewWidth * kPreviewHeight;
    EXPECT_GT(CountOnRowGradient(title), area / 2) << KeepPicture(title, "preview-title");
    ASSERT_TRUE(events.figure.has_value())
        << "the title card stayed" << KeepPicture(title, "preview-title");
    EXPECT_TRUE(events.inputSent);
    EXPECT_GT(CountOnRowGradient(*events.figure), area / 2)
        << KeepPicture(*events.figure, "preview-figure");
    ASSERT_TRUE(events.later.has_value()) << "no figure grew after the click and the key"
                                          << KeepPicture(*events.figure, "preview-figure");
    EXPECT_TRUE(events.resized) << "the preview kept its size when its parent changed";
}

}  // namespace
}  // namespace quirandel::wine
