/*
 * Checks Canvas drawing against independent definitions. FillRect is tested on a table of
 * rectangles on a 20 x 10 canvas, and DrawLine against ReferenceLine for named cases, thousands of
 * random lines and ends near the int limits. Each drawing also widens a dirty rectangle that
 * TakeDirty returns and resets. Tests call TakeDirty first to start from a clean rectangle, then
 * compare it with the bounds of what changed. The last tests cover coverage blending, and a canvas
 * that views outside memory whose rows are wider than the canvas.
 */
#include "platform/raster/canvas.h"

#include <gtest/gtest.h>

#include <vector>

#include <climits>
#include <cmath>
#include <random>
#include <set>
#include <utility>

#include "tests/support/case_name.h"

namespace quirandel {
namespace {

// The ink must be non-zero, since InkedPixels treats every non-zero pixel as drawn and the tests
// expect untouched pixels to stay zero.
constexpr std::uint32_t kInk = 0x00FFC800;

using PixelSet = std::set<std::pair<int, int>>;

// Collects every non-zero pixel, so anything drawn off the expected set shows in the comparison.
PixelSet InkedPixels(const Canvas& canvas) {
    PixelSet inked;
    for (int y = 0; y < canvas.Height(); ++y) {
        for (int x = 0; x < canvas.Width(); ++x) {
            if (canvas.At(x, y) != 0) {
                inked.insert({x, y});
            }
        }
    }
    return inked;
}

PixelRect BoundingBox(const PixelSet& pixels) {
    // Starts empty and grows by one 1 x 1 rectangle per pixel. An empty set gives an empty box,
    // matching a line that misses the canvas.
    PixelRect box;
    for (const auto& [x, y] : pixels) {
        box = Union(box, {x, y, x + 1, y + 1});
    }
    return box;
}

// The line's pixels straight from its definition: along the major axis, the
// minor offset is t * d / D rounded half away from the first end; pixels off
// the canvas are dropped.
PixelSet ReferenceLine(int x1, int y1, int x2, int y2, int width, int height) {
    // Worked example, (0,0) to (4,1): D = 4 and d = 1, so m for t = 0 to 4 is 0, 0, 1, 1, 1. The
    // tie at t = 2 (0.5 + 0.5) rounds up, giving pixels (0,0), (1,0), (2,1), (3,1) and (4,1).
    PixelSet pixels;
    const int dx = x2 - x1;
    const int dy = y2 - y1;
    // An exact diagonal counts as x-major.
    const bool xMajor = std::abs(dx) >= std::abs(dy);
    const int D = xMajor ? std::abs(dx) : std::abs(dy);
    const int d = xMajor ? std::abs(dy) : std::abs(dx);
    const int majorDir = (xMajor ? dx : dy) >= 0 ? 1 : -1;
    const int minorDir = (xMajor ? dy : dx) >= 0 ? 1 : -1;
    for (int t = 0; t <= D; ++t) {
        // When both ends are the same point, D is 0 and the single pixel is taken without
        // dividing.
        const int m = D == 0 ? 0 : int(std::floor(double(t) * d / D + 0.5));
        const int x = xMajor ? x1 + majorDir * t : x1 + minorDir * m;
        const int y = xMajor ? y1 + minorDir * m : y1 + majorDir * t;
        // Clipping comes after every step along the line, so the loop runs once per point even off
        // the canvas. That is why the int-limit tests list their expected pixels by hand.
        if (x >= 0 && y >= 0 && x < width && y < height) {
            pixels.insert({x, y});
        }
    }
    return pixels;
}

struct FillCase {
    const char* name;
    PixelRect rect;
    // An empty rectangle here means no pixel may change and the dirty area must stay empty.
    PixelRect filled;  // what should change on a 20 x 10 canvas
};

class CanvasFillRect : public ::testing::TestWithParam<FillCase> {};

TEST_P(CanvasFillRect, FillsRightAndBottomExcludedAndClipped) {
    const FillCase& c = GetParam();
    Canvas canvas(20, 10);
    // Clears whatever was dirty before the fill, so only the fill's area is compared.
    canvas.TakeDirty();
    canvas.FillRect(c.rect, kInk);
    for (int y = 0; y < canvas.Height(); ++y) {
        for (int x = 0; x < canvas.Width(); ++x) {
            const bool inside = x >= c.filled.left && x < c.filled.right && y >= c.filled.top &&
                                y < c.filled.bottom;
            // ASSERT stops at the first wrong pixel instead of reporting up to 200.
            ASSERT_EQ(canvas.At(x, y), inside ? kInk : 0u) << "pixel " << x << "," << y;
        }
    }
    // The dirty area must equal the clipped fill exactly, no larger.
    EXPECT_EQ(canvas.TakeDirty(), c.filled);
}

// Inverted rectangles draw nothing rather than being swapped. In HugeBand, right - left does not
// fit in an int.
INSTANTIATE_TEST_SUITE_P(
    Table, CanvasFillRect,
    ::testing::Values(FillCase{"Inside", {2, 3, 5, 7}, {2, 3, 5, 7}},
                      FillCase{"OnePixel", {4, 4, 5, 5}, {4, 4, 5, 5}},
                      FillCase{"WholeCanvas", {0, 0, 20, 10}, {0, 0, 20, 10}},
                      FillCase{"OverLeftAndTop", {-5, -3, 2, 1}, {0, 0, 2, 1}},
                      FillCase{"BandBeyondBottomEdge", {0, 10, 20, 11}, {}},
                      FillCase{"BandReachingPastRight", {18, 0, 25, 10}, {18, 0, 20, 10}},
                      FillCase{"EmptyWidth", {5, 5, 5, 9}, {}},
                      FillCase{"Inverted", {9, 9, 3, 3}, {}},
                      FillCase{"FarOutside", {-900, -900, -800, -800}, {}},
                      FillCase{"HugeBand", {INT_MIN, 2, INT_MAX, 3}, {0, 2, 20, 3}}),
    CaseName());

struct LineCase {
    const char* name;
    int x1, y1, x2, y2;
};

class CanvasLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(CanvasLine, DrawsTheDefinedPixelsAndMarksThem) {
    const LineCase& c = GetParam();
    Canvas canvas(40, 30);
    // Clears the dirty area before the line is drawn.
    canvas.TakeDirty();
    canvas.DrawLine(c.x1, c.y1, c.x2, c.y2, kInk);
    const PixelSet expected = ReferenceLine(c.x1, c.y1, c.x2, c.y2, 40, 30);
    EXPECT_EQ(InkedPixels(canvas), expected);
    // A line marks exactly the bounding box of the pixels it changed.
    EXPECT_EQ(canvas.TakeDirty(), BoundingBox(expected));
}

// The cases cover each direction in both orders, the halfway tie traced in ReferenceLine, and
// lines that cross, start, end or lie entirely outside the 40 x 30 canvas.
INSTANTIATE_TEST_SUITE_P(
    Table, CanvasLine,
    ::testing::Values(
        LineCase{"Point", 5, 5, 5, 5}, LineCase{"Horizontal", 2, 4, 30, 4},
        LineCase{"HorizontalBackwards", 30, 4, 2, 4}, LineCase{"Vertical", 7, 29, 7, 0},
        LineCase{"Diagonal", 0, 0, 29, 29}, LineCase{"ShallowRight", 1, 2, 38, 9},
        LineCase{"ShallowLeft", 38, 9, 1, 2}, LineCase{"SteepUp", 10, 28, 14, 1},
        LineCase{"HalfwayTies", 0, 0, 4, 1}, LineCase{"CrossingAllEdges", -15, 40, 60, -12},
        LineCase{"StartsOutsideLeft", -20, 3, 15, 12}, LineCase{"EndsBelowBottom", 20, 10, 26, 80},
        LineCase{"PassesOutsideCorner", -10, 5, 5, -10}, LineCase{"EntirelyBelow", 0, 31, 39, 50},
        LineCase{"VerticalOutside", -1, 0, -1, 29}),
    CaseName());

TEST(CanvasLineSweep, RandomLinesNearTheCanvasMatchTheDefinition) {
    // A fixed seed repeats the same 3000 lines. Ends between -60 and 100 around a 40 x 30 canvas
    // make many lines enter, leave or miss it.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> coordinate(-60, 100);
    for (int i = 0; i < 3000; ++i) {
        const int x1 = coordinate(random), y1 = coordinate(random);
        const int x2 = coordinate(random), y2 = coordinate(random);
        Canvas canvas(40, 30);
        canvas.DrawLine(x1, y1, x2, y2, kInk);
        // ASSERT stops at the first mismatch, and the message gives that line's ends to reproduce
        // it.
        ASSERT_EQ(InkedPixels(canvas), ReferenceLine(x1, y1, x2, y2, 40, 30))
            << "line " << x1 << "," << y1 << " - " << x2 << "," << y2;
    }
}

TEST(CanvasLineFar, EndsAtTheIntLimitsAreClippedExactly) {
    // From x = -10^9 to 10^9 the line rises one row exactly halfway, at x = 0.
    Canvas canvas(64, 48);
    // D = 2,000,000,000 and d = 1, so the offset reaches 0.5 exactly at x = 0 and rounds up. Every
    // visible pixel, x = 0 to 63, is on row 21.
    canvas.DrawLine(-1000000000, 20, 1000000000, 21, kInk);
    PixelSet expected;
    for (int x = 0; x < 64; ++x) {
        expected.insert({x, 21});
    }
    EXPECT_EQ(InkedPixels(canvas), expected);

    Canvas diagonal(64, 48);
    // The ends differ by 2^32 - 2 on each axis, more than an int holds. The line is exactly
    // diagonal, so it inks (i, i) until it leaves the 48 rows at (47, 47).
    diagonal.DrawLine(INT_MIN + 1, INT_MIN + 1, INT_MAX, INT_MAX, kInk);
    PixelSet expectedDiagonal;
    for (int i = 0; i < 48; ++i) {
        expectedDiagonal.insert({i, i});
    }
    EXPECT_EQ(InkedPixels(diagonal), expectedDiagonal);

    Canvas missed(64, 48);
    missed.TakeDirty();
    // Around x = 0 this line is near y = 1,000,000,000, far below the 48 rows.
    missed.DrawLine(INT_MIN, 100, INT_MAX, 2000000000, kInk);
    // Column 70 lies right of the 64 columns.
    missed.DrawLine(70, INT_MIN, 70, INT_MAX, kInk);
    EXPECT_TRUE(InkedPixels(missed).empty());
    // Lines that draw nothing leave the dirty area empty.
    EXPECT_TRUE(missed.TakeDirty().Empty());
}

TEST(CanvasBlend, CoverageMixesTowardsThePixel) {
    Canvas canvas(3, 1);
    canvas.Fill(0x00204060);
    // Coverage 255 replaces the pixel, and 0 leaves it unchanged.
    canvas.Blend(0, 0, 0x00FFFFFF, 255);
    canvas.Blend(1, 0, 0x00FFFFFF, 0);
    // Coverage 128 moves each channel about halfway to black: 0x20, 0x40 and 0x60 become 0x10,
    // 0x20 and 0x30.
    canvas.Blend(2, 0, 0x00000000, 128);
    // x = 3 is one past the last column of this 3-wide canvas; the test expects the call to change
    // nothing on the canvas.
    canvas.Blend(3, 0, 0x00FFFFFF, 255);  // off the canvas
    EXPECT_EQ(canvas.At(0, 0), 0x00FFFFFFu);
    EXPECT_EQ(canvas.At(1, 0), 0x00204060u);
    EXPECT_EQ(canvas.At(2, 0), 0x00102030u);
}

TEST(CanvasDirty, AccumulatesTheUnionUntilTaken) {
    Canvas canvas(100, 100);
    canvas.TakeDirty();
    canvas.FillRect({10, 10, 12, 12}, kInk);
    canvas.DrawLine(50, 60, 53, 61, kInk);
    // The union of the fill {10,10,12,12} and the line's box {50,60,54,62} is {10,10,54,62}.
    EXPECT_EQ(canvas.TakeDirty(), (PixelRect{10, 10, 54, 62}));
    // TakeDirty resets the area, so a second call straight away returns empty.
    EXPECT_TRUE(canvas.TakeDirty().Empty());

    Canvas copy(100, 100);
    copy.TakeDirty();
    copy.CopyFrom(canvas);
    // CopyFrom marks the whole canvas dirty, not only the pixels that changed.
    EXPECT_EQ(copy.TakeDirty(), copy.Bounds());
    EXPECT_EQ(copy.At(11, 11), kInk);
}

// A canvas on pixels owned elsewhere (a window's shared image) whose rows are
// wider than the canvas: drawing, filling and copying stay inside the
// canvas's columns and never touch the padding.
TEST(CanvasView, DrawsOnOutsidePixelsWithinItsColumns) {
    constexpr int kWidth = 5;
    constexpr int kHeight = 3;
    constexpr int kPitch = 8;
    constexpr std::uint32_t kPadding = 0x00ABCDEF;
    std::vector<std::uint32_t> memory(kPitch * kHeight, kPadding);
    // Wraps outside memory as width 5, height 3, pitch 8 pixels per row; columns 5 to 7 of each
    // row are padding.
    Canvas view(memory.data(), kWidth, kHeight, kPitch);
    view.Fill(0);
    // The line reaches far past both ends and is clipped to the five columns of row 1.
    view.DrawLine(-10, 1, 100, 1, kInk);
    // Clipped to columns 3 and 4 of row 2.
    view.FillRect({3, 2, 50, 50}, kInk);
    Canvas source(kWidth, kHeight);
    source.FillRect({0, 0, 1, 1}, kInk);
    // Made before the loop below, so the check that it sees the ink shows it views the drawn
    // pixels.
    Canvas copy(view);
    EXPECT_EQ(copy.At(0, 1), kInk);  // a copy views the same pixels
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kPitch; ++x) {
            // Padding is unchanged, row 1 is all ink, row 2 is ink only in columns 3 and 4, and
            // every other pixel is zero.
            const std::uint32_t want = x >= kWidth                      ? kPadding
                                       : (y == 1 || (y == 2 && x >= 3)) ? kInk
                                                                        : 0u;
            EXPECT_EQ(memory[y * kPitch + x], want) << x << "," << y;
        }
    }
    // Copying replaces all of the view's pixels inside its columns: the source's single inked
    // pixel lands at memory[0], row 1's line is overwritten with zero, and padding stays.
    view.CopyFrom(source);
    EXPECT_EQ(memory[0], kInk);
    // Row 1 starts kPitch pixels in, not kWidth.
    EXPECT_EQ(memory[1 * kPitch + 0], 0u);
    EXPECT_EQ(memory[2 * kPitch + kWidth], kPadding);
}

}  // namespace
}  // namespace quirandel
