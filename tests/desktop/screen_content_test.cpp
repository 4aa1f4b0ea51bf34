// What is on the screen, by the clock: the gold title card over the row
// gradient during the first three seconds, then the title gone, the gradient
// still there and a figure growing stroke by stroke.
#include <gtest/gtest.h>

#include "tests/desktop/show_checks.h"

namespace quirandel::desktop {
namespace {

// Far fewer than the title card's three lines of bold text have at any size.
constexpr int kTitleGoldPixels = 2000;
// Strokes drawn over a cleared title may hide a few of its pixels.
constexpr double kClearedShare = 0.9;

class ScreenByTheClock : public testing::TestWithParam<ScreenSize> {
  protected:
    void SetUp() override { ASSERT_TRUE(show_.Start()) << show_.Problem(); }

    // A screenshot with the title card on it, taken within its three
    // seconds; the last one tried if the gold never showed.
    Image TitleCardShot(bool& seen) {
        Image shot;
        seen = WaitUntil(
            [&] {
                shot = show_.server.Screenshot();
                return static_cast<int>(GoldPixels(shot).size()) >= kTitleGoldPixels;
            },
            std::chrono::duration_cast<Milliseconds>(show_.windowShown + kTitleCard - Clock::now()),
            20ms);
        return shot;
    }

    ShowOnDesktop show_{ScreenOf(GetParam())};
};

TEST_P(ScreenByTheClock, TitleCardOverTheRowGradientThenAGrowingFigure) {
    bool titleSeen = false;
    const Image title = TitleCardShot(titleSeen);
    ASSERT_FALSE(title.Empty());
    const std::vector<Point> gold = GoldPixels(title);
    EXPECT_TRUE(titleSeen) << "gold pixels within the title card's three seconds: " << gold.size()
                           << KeepScreenshot(title, "title-card");

    // Both edges are clear of text: every row there is its band's blue.
    for (const int x : {8, title.width - 9}) {
        const std::optional<std::string> wrong = FirstRowGradientMismatch(title, x);
        EXPECT_FALSE(wrong.has_value()) << *wrong << KeepScreenshot(title, "title-gradient");
    }

    const Image figure = WaitForGrowingFigure(show_.server, show_.windowShown);
    ASSERT_FALSE(figure.Empty()) << "no figure grew between two screenshots after the title card"
                                 << KeepScreenshot(show_.server.Screenshot(), "no-figure");

    // The title is cleared back to the backdrop, not painted over.
    if (titleSeen) {
        const int cleared = CountBackOnRowGradient(figure, gold);
        EXPECT_GE(cleared, kClearedShare * gold.size())
            << cleared << " of the title's " << gold.size() << " gold pixels are backdrop again"
            << KeepScreenshot(figure, "title-cleared");
    }
    // A figure early in its sweep covers little of the screen.
    const int figurePixels = CountOffRowGradient(figure);
    const int screenPixels = figure.width * figure.height;
    EXPECT_LT(figurePixels, screenPixels / 10)
        << figurePixels << " of " << screenPixels << " pixels are not the row gradient"
        << KeepScreenshot(figure, "backdrop-kept");
    EXPECT_TRUE(show_.program.Running()) << show_.program.Stderr();
}

INSTANTIATE_TEST_SUITE_P(Sizes, ScreenByTheClock, testing::ValuesIn(kScreenSizes), SizeName);

}  // namespace
}  // namespace quirandel::desktop
