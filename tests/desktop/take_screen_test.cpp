// The show takes the whole screen the way a window manager understands it:
// full screen, above the others, out of the task bar, and it stays above a
// window that is opened and raised after it.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/desktop/show_checks.h"

namespace quirandel::desktop {
namespace {

// Mean brightness of a rectangle: the show's backdrop is dark blue, the
// other window's face light grey.
double MeanBrightness(const Image& image, const WindowGeometry& area) {
    double sum = 0;
    int count = 0;
    // The loop bounds clamp the rectangle to the image, so At is never asked for a pixel outside
    // it: an area at x = -10 with width 30 reads only columns 0 to 19, and an area wholly off the
    // image leaves count at zero, which returns 0.
    for (int y = std::max(0, area.y); y < std::min(image.height, area.y + area.height); ++y) {
        for (int x = std::max(0, area.x); x < std::min(image.width, area.x + area.width); ++x) {
            const Rgb c = image.At(x, y);
            // A pixel's brightness is its plain channel average, so (30, 30, 90) counts as 50.
            sum += (c.red + c.green + c.blue) / 3.0;
            ++count;
        }
    }
    return count > 0 ? sum / count : 0;
}

// The stacking list runs from the bottom, so a later position means higher; with {5, 9, 7},
// IsAbove(7, 9) is true, and a window missing from the list makes the answer false.
bool IsAbove(const std::vector<unsigned long>& stacking, unsigned long upper, unsigned long lower) {
    const auto up = std::find(stacking.begin(), stacking.end(), upper);
    const auto low = std::find(stacking.begin(), stacking.end(), lower);
    return up != stacking.end() && low != stacking.end() && up > low;
}

class TakingTheScreen : public testing::TestWithParam<ScreenSize> {
  protected:
    void SetUp() override { ASSERT_TRUE(show_.Start()) << show_.Problem(); }

    // Built before SetUp runs, on a server of the parameter's size; SetUp only starts the show and
    // stops the test with its problem text if that fails.
    ShowOnDesktop show_{ScreenOf(GetParam())};
};

TEST_P(TakingTheScreen, CoversItFullScreenAboveAllAndOutOfTheTaskBar) {
    const std::optional<WindowGeometry> geometry = show_.server.Geometry(show_.window);
    ASSERT_TRUE(geometry.has_value());
    EXPECT_EQ(geometry->x, 0);
    EXPECT_EQ(geometry->y, 0);
    EXPECT_EQ(geometry->width, GetParam().width);
    EXPECT_EQ(geometry->height, GetParam().height);

    // The state is matched by substring, so the order of the atoms in the property does not
    // matter.
    const std::string state = show_.server.Property(show_.window, "_NET_WM_STATE");
    EXPECT_NE(state.find("_NET_WM_STATE_FULLSCREEN"), std::string::npos) << state;
    EXPECT_NE(state.find("_NET_WM_STATE_ABOVE"), std::string::npos) << state;
    EXPECT_NE(state.find("_NET_WM_STATE_SKIP_TASKBAR"), std::string::npos) << state;

    // None of the white root window shows at the corners, once the window
    // has had its first paint.
    Image shot;
    // The last screenshot is kept in shot so a failure can report and save it; an empty capture
    // counts as not yet painted, and a red channel of zero at each corner tells the dark backdrop
    // from the white root.
    const auto cornersDark = [&] {
        shot = show_.server.Screenshot();
        if (shot.Empty()) return false;
        for (const Point corner : {Point{0, 0}, Point{shot.width - 1, 0}, Point{0, shot.height - 1},
                                   Point{shot.width - 1, shot.height - 1}}) {
            if (shot.At(corner.x, corner.y).red != 0) return false;
        }
        return true;
    };
    EXPECT_TRUE(WaitUntil(cornersDark, 3s, 100ms))
        << "top left " << testing::PrintToString(shot.Empty() ? Rgb{} : shot.At(0, 0))
        << KeepScreenshot(shot, "corners");
}

TEST_P(TakingTheScreen, StaysAboveAWindowOpenedAndRaisedAfterIt) {
    ChildProcess other = show_.server.Start(
        {"xmessage", "-geometry", "240x80+20+20", "-title", "OTHERWINDOW", "another window"});
    std::string otherId;
    // The anchored pattern matches only the xmessage title, and polling covers the delay before
    // xmessage maps its window.
    ASSERT_TRUE(WaitUntil(
        [&] {
            const std::vector<std::string> found = show_.server.FindWindows("^OTHERWINDOW$");
            if (!found.empty()) otherId = found.front();
            return !otherId.empty();
        },
        10s))
        << "xmessage did not map its window: " << other.Stderr();
    ASSERT_EQ(show_.server.Run({"xdotool", "windowactivate", otherId}).status, 0);
    ASSERT_EQ(show_.server.Run({"xdotool", "windowraise", otherId}).status, 0);
    const std::optional<WindowGeometry> otherArea = show_.server.Geometry(otherId);
    ASSERT_TRUE(otherArea.has_value());

    const unsigned long ours = WindowNumber(show_.window);
    const unsigned long theirs = WindowNumber(otherId);
    std::vector<unsigned long> stacking;
    Image shot;
    // Both tests must agree: ours above the other in the stacking order, and the pixels under the
    // other's area darker than 40, meaning the backdrop rather than the light grey face shows
    // there.
    const bool above = HoldsFor(
        [&] {
            stacking = StackingOrder(show_.server);
            shot = show_.server.Screenshot();
            return IsAbove(stacking, ours, theirs) && MeanBrightness(shot, *otherArea) < 40;
        },
        1500ms, 250ms);
    EXPECT_TRUE(above) << "ours " << ours << ", the other " << theirs
                       << ", stacking from the bottom:" << testing::PrintToString(stacking)
                       << ", brightness where the other is: " << MeanBrightness(shot, *otherArea)
                       << KeepScreenshot(shot, "stacking");
    // Being covered over must not have ended the show.
    EXPECT_TRUE(show_.program.Running()) << show_.program.Stderr();
}

INSTANTIATE_TEST_SUITE_P(Sizes, TakingTheScreen, testing::ValuesIn(kScreenSizes), SizeName);

}  // namespace
}  // namespace quirandel::desktop
