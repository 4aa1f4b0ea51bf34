/*
 * Checks that BackgroundImage, which keeps a small number of fills as fills and otherwise keeps
 * pixels, always paints exactly what a plain Canvas given the same drawing holds. Each Step is
 * applied to both the image and a reference canvas. PaintOnto then draws the image over a screen
 * prefilled with a scribble colour, so any pixel the image leaves unpainted shows up as a
 * difference. The table also checks which form the image ends in: fills alone stay fills, a line
 * drawn through Pixels() switches to pixels, and a whole-image Fill switches back. Later tests
 * push it past many fills and compare StretchedTo with Canvas::StretchFrom.
 */
#include "platform/raster/background_image.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/case_name.h"

namespace quirandel {
namespace {

// Width and height differ, so swapped coordinates or a swapped stretch would show.
constexpr int kWidth = 37;
constexpr int kHeight = 23;

// One step of drawing into a background image, done the same way on a plain
// canvas that stands for the image kept as pixels.
struct Step {
    enum class Kind { Fill, FillRect, Line } kind;
    // For Line, left and top give the first end and right and bottom the second. Fill ignores the
    // rectangle.
    PixelRect rect;  // FillRect: the rectangle; Line: its two ends
    std::uint32_t pixel;
};

void Apply(const Step& step, BackgroundImage& image, Canvas& reference) {
    switch (step.kind) {
        case Step::Kind::Fill:
            image.Fill(step.pixel);
            reference.Fill(step.pixel);
            break;
        case Step::Kind::FillRect:
            image.FillRect(step.rect, step.pixel);
            reference.FillRect(step.rect, step.pixel);
            break;
        case Step::Kind::Line:
            // Drawing through Pixels() is what the table expects to turn the image into pixels.
            image.Pixels().DrawLine(step.rect.left, step.rect.top, step.rect.right,
                                    step.rect.bottom, step.pixel);
            reference.DrawLine(step.rect.left, step.rect.top, step.rect.right, step.rect.bottom,
                               step.pixel);
            break;
    }
}

// The first pixel where a clear onto a scribbled screen differs from the
// reference, or -1.
int FirstDifference(const BackgroundImage& image, const Canvas& reference) {
    Canvas screen(image.Width(), image.Height());
    // The scribble makes any pixel that PaintOnto fails to cover differ from the reference.
    screen.Fill(0x00ABCDEF);
    image.PaintOnto(screen);
    for (int y = 0; y < screen.Height(); ++y) {
        for (int x = 0; x < screen.Width(); ++x) {
            // Index is y * width + x; on this 37-wide screen, pixel (3, 2) gives 77.
            if (screen.At(x, y) != reference.At(x, y)) return y * screen.Width() + x;
        }
    }
    return -1;
}

struct Sequence {
    const char* name;
    std::vector<Step> steps;
    bool heldAsPixels;
};

class BackgroundImageSequence : public testing::TestWithParam<Sequence> {};

TEST_P(BackgroundImageSequence, ClearShowsWhatAPixelImageWouldShow) {
    BackgroundImage image(kWidth, kHeight);
    Canvas reference(kWidth, kHeight);
    for (const Step& step : GetParam().steps) {
        Apply(step, image, reference);
        // Checked after every step, so a state that is wrong in the middle is caught even if later
        // steps hide it.
        EXPECT_EQ(FirstDifference(image, reference), -1) << "after a step of " << GetParam().name;
    }
    // The final form is checked once, after the last step.
    EXPECT_EQ(image.HeldAsPixels(), GetParam().heldAsPixels);
}

using K = Step::Kind;
// The cases clip bands past the bottom (a bottom of 40 on 23 rows), fill a rectangle wholly right
// of the 37 columns, give one rectangle zero width, and end with a whole-image Fill that replaces
// drawn pixels.
const Sequence kSequences[] = {
    {"NothingDrawn", {}, false},
    {"BandsInRowsTheLastBeyondTheEdge",
     {{K::Fill, {}, 0},
      {K::FillRect, {0, 0, kWidth, 8}, 0x10},
      {K::FillRect, {0, 8, kWidth, 16}, 0x20},
      {K::FillRect, {0, 16, kWidth, 40}, 0x30}},
     false},
    {"OverlappingAndClippedFills",
     {{K::FillRect, {-5, -5, 10, 10}, 0x00FF0000},
      {K::FillRect, {5, 5, 50, 50}, 0x0000FF00},
      {K::FillRect, {8, 2, 9, 30}, 0x000000FF},
      {K::FillRect, {40, 0, 60, 5}, 0x00FFFFFF},
      {K::FillRect, {3, 3, 3, 9}, 0x00FFFFFF}},
     false},
    {"AFillOfEverythingForgetsWhatWasUnderIt",
     {{K::FillRect, {1, 1, 4, 4}, 0x11}, {K::FillRect, {-1, 0, kWidth, kHeight + 3}, 0x22}},
     false},
    {"ALineMakesPixelsLaterFillsGoOnThem",
     {{K::FillRect, {0, 0, kWidth, 10}, 0x40},
      {K::Line, {0, 0, kWidth - 1, kHeight - 1}, 0x00FFC800},
      {K::FillRect, {4, 4, 20, 12}, 0x50}},
     true},
    {"APlainColourAfterPixelsGoesBackToFills",
     {{K::Line, {0, 5, 30, 5}, 0x60}, {K::Fill, {}, 0x70}, {K::FillRect, {2, 2, 6, 6}, 0x80}},
     false},
};

// gtest prints parameters with this overload, so failures show the case name instead of raw bytes.
void PrintTo(const Sequence& sequence, std::ostream* out) {
    *out << sequence.name;
}

INSTANTIATE_TEST_SUITE_P(Table, BackgroundImageSequence, testing::ValuesIn(kSequences), CaseName());

TEST(BackgroundImage, ManyFillsAreKeptAsPixelsAndStayExact) {
    BackgroundImage image(kWidth, kHeight);
    Canvas reference(kWidth, kHeight);
    // A fixed seed makes the 10000 rectangles the same on every run.
    std::mt19937 random(7);
    // The range -3 to 40 reaches past both edges of the 37 x 23 image, so many fills are clipped.
    std::uniform_int_distribution<int> coordinate(-3, 40);
    for (int i = 0; i < 10000; ++i) {
        const int x = coordinate(random);
        const int y = coordinate(random);
        // Sizes cycle from 1 to 5 wide and 1 to 3 high; for example i = 7 gives a 3 x 2 rectangle.
        // The pixel value i keeps each fill distinct.
        const Step step{K::FillRect, {x, y, x + 1 + i % 5, y + 1 + i % 3}, std::uint32_t(i)};
        Apply(step, image, reference);
    }
    // This many fills leaves the image holding pixels.
    EXPECT_TRUE(image.HeldAsPixels());
    EXPECT_EQ(FirstDifference(image, reference), -1);
}

// Fills stay fills at any size, pixel for pixel what stretching the pixels
// gives: thin bands that shrink away included.
TEST(BackgroundImage, StretchingMatchesStretchingThePixels) {
    BackgroundImage image(kWidth, kHeight);
    Canvas reference(kWidth, kHeight);
    Apply({K::FillRect, {0, 0, 20, 11}, 0x90}, image, reference);
    Apply({K::FillRect, {10, 5, 37, 23}, 0xA0}, image, reference);
    for (int y = 0; y < kHeight; y += 2)
        Apply({K::FillRect, {3, y, 9, y + 1}, std::uint32_t(0x10 + y)}, image, reference);
    BackgroundImage scribbled(kWidth, kHeight);
    Canvas scribbledReference(kWidth, kHeight);
    Apply({K::FillRect, {2, 2, 30, 20}, 0x90}, scribbled, scribbledReference);
    Apply({K::Line, {0, 0, 36, 22}, 0xC0}, scribbled, scribbledReference);
    // The sizes enlarge, shrink to 1 x 1, grow tenfold, double only the height and drop one
    // column.
    const std::pair<int, int> kSizes[] = {{61, 17}, {5, 3}, {1, 1}, {370, 230}, {37, 46}, {36, 23}};
    for (const auto& [width, height] : kSizes) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        const BackgroundImage stretched = image.StretchedTo(width, height);
        // Stretching an image held as fills gives fills again.
        EXPECT_FALSE(stretched.HeldAsPixels());
        Canvas expected(width, height);
        expected.StretchFrom(reference);
        EXPECT_EQ(FirstDifference(stretched, expected), -1);
        Canvas expectedScribbled(width, height);
        expectedScribbled.StretchFrom(scribbledReference);
        // An image held as pixels, because of its line, must also match the stretched reference.
        EXPECT_EQ(FirstDifference(scribbled.StretchedTo(width, height), expectedScribbled), -1);
    }

    BackgroundImage plain(kWidth, kHeight);
    // A single whole-image colour stays a fill after stretching, and every stretched pixel holds
    // that colour.
    plain.Fill(0xB0);
    const BackgroundImage plainStretched = plain.StretchedTo(61, 17);
    EXPECT_FALSE(plainStretched.HeldAsPixels());
    Canvas black(61, 17);
    black.Fill(0xB0);
    EXPECT_EQ(FirstDifference(plainStretched, black), -1);
}

}  // namespace
}  // namespace quirandel
