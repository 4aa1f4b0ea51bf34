#include <gtest/gtest.h>

#include "tests/show/show_rig.h"

namespace quirandel::testing {
namespace {

// The blue level the gradient gives pixel row (or column) `p` of a screen
// `size` pixels high (or wide): band n covers size n / 200 up to
// size (n + 1) / 200, exclusive (integer divisions, truncated).
int ExpectedBlue(int p, int size) {
    for (int n = 0; n <= 200; ++n) {
        if (p >= size * n / 200 && p < size * (n + 1) / 200) return n <= 100 ? n : 200 - n;
    }
    return -1;
}

TEST(Gradient, BandRowsOnA480PixelScreen) {
    ShowRig rig(SmallScreen(640, 480));
    rig.RunUntil(1);  // the title card's pause: the row backdrop is up
    // Rows 0-1, 2-3, 4-6, 7-8, 9-11 are bands 0 to 4.
    const int firstRows[] = {0, 0, 1, 1, 2, 2, 2, 3, 3, 4, 4, 4};
    for (int y = 0; y < 12; ++y)
        EXPECT_EQ(rig.Pixel(0, y), std::uint32_t(firstRows[y])) << y;
    for (int y = 0; y < 480; ++y) {
        const auto blue = std::uint32_t(ExpectedBlue(y, 480));
        ASSERT_EQ(rig.Pixel(0, y), blue) << "row " << y;
        ASSERT_EQ(rig.Pixel(639, y), blue) << "row " << y;
    }
    EXPECT_EQ(rig.Pixel(0, 479), 1u);  // the 201st band lies beyond the edge
    EXPECT_EQ(rig.form.BandNo, 201);
    EXPECT_EQ(rig.form.BandBlue, 0);
}

// The column backdrop of the third pass, and the clears that bring each
// backdrop back after a figure.
TEST(Gradient, ClearsRestoreTheLatestBackdrop) {
    ShowRig rig(SmallScreen(320, 240));
    int sweeps = 0;
    rig.log.onEntry = [&](const char* proc, const Form1&) {
        const std::string p = proc;
        if (p != "SweepDown" && p != "SweepUp") return;
        ++sweeps;
        const Canvas& screen = rig.runtime.Screen();
        for (int i = 0; i < 240; i += 7) {
            if (sweeps <= 2) {  // rows, restored by the clear after the title and figure 1
                ASSERT_EQ(screen.At(100, i), std::uint32_t(ExpectedBlue(i, 240))) << sweeps;
            } else {  // columns from the third pass on
                ASSERT_EQ(screen.At(i, 100), std::uint32_t(ExpectedBlue(i, 320))) << sweeps;
            }
        }
        if (sweeps == 4) rig.backend.ClickAt(rig.backend.NowMs());
    };
    ASSERT_TRUE(rig.RunUntil(400000));
    EXPECT_EQ(sweeps, 4);
}

TEST(Gradient, EightBitDisplayKeepsBlackAndStillPrintsCaptions) {
    VirtualScreen screen = SmallScreen();
    screen.bitsPerPixel = 8;
    ShowRig rig(screen);
    int sweeps = 0;
    rig.log.onEntry = [&](const char* proc, const Form1&) {
        const std::string p = proc;
        if (p != "SweepDown" && p != "SweepUp") return;
        if (++sweeps == 3) {
            const Canvas& c = rig.runtime.Screen();
            for (int y = 0; y < c.Height(); y += 5) {
                for (int x = 0; x < c.Width(); x += 5)
                    ASSERT_EQ(c.At(x, y), 0u);
            }
            rig.backend.ClickAt(rig.backend.NowMs());
        }
    };
    ASSERT_TRUE(rig.RunUntil(400000));
    EXPECT_EQ(rig.log.Count("ShowTitleCard"), 1);
    EXPECT_EQ(rig.log.Count("ShowStatusLine"), 1);
    EXPECT_EQ(rig.log.Count("PaintColumnBackdrop"), 1);
}

}  // namespace
}  // namespace quirandel::testing
