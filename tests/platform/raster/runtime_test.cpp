/*
 * Drives RasterRuntime over a RecordingBackend whose fields the tests set: screen size, clock,
 * program folder, file lookups and pending input. Each test then calls the runtime the way the
 * show would and reads back either the runtime's screen canvas or the backend's recorded calls and
 * presented rectangles. Drawing goes to the screen, or with persistent drawing on to a background
 * image that Refresh shows and Clear restores. Presentation happens only when control comes back
 * through PumpEvents or Sleep. RecordingForm receives the form events Run raises and can ask to
 * unload, so the order of load, activate, input and unload can be checked.
 */
#include "platform/raster/runtime.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/platform/raster/recording_backend.h"
#include "tests/support/case_name.h"

namespace quirandel {
namespace {

using testing::RecordingBackend;

constexpr Colour kBlue = RgbColour(0, 0, 100);
constexpr Colour kGold = RgbColour(255, 200, 0);
constexpr Colour kRed = RgbColour(255, 0, 0);

// Each test gets a fresh backend and a runtime built on it; with the backend's default screen the
// canvas is 400 by 300 pixels, as the first presentation in
// AStrokeIsPresentedAsASmallRectOnlyWhenControlComesBack shows.
class RuntimeTest : public ::testing::Test {
  protected:
    RuntimeTest() : runtime_(backend_, nullptr) {}

    // Reads the packed pixel on the runtime's screen canvas, to compare with PixelFromColour of
    // the expected colour; the tests expect 0 where nothing was painted over a black back colour.
    std::uint32_t ScreenAt(int x, int y) const { return runtime_.Screen().At(x, y); }

    // Paints a blue band into the background image the way the backdrop
    // does: persistent drawing, a brush, FillRect on the device context.
    void PaintBandIntoImage(const RECT& band) {
        runtime_.SetPersistentDrawing(true);
        const Handle brush = runtime_.CreateSolidBrush(kBlue);
        runtime_.FillRect(runtime_.DeviceContext(), band, brush);
        // The fill has already used the brush's colour, so it is deleted at once, leaving its slot
        // free for the next CreateSolidBrush.
        runtime_.DeleteObject(brush);
        // Persistent drawing reaches only the image; this refresh puts it on the screen, as
        // PersistentDrawingShowsOnlyAtRefresh checks.
        runtime_.Refresh();
        // Switched off again so the test's later drawing goes to the screen alone and a Clear can
        // erase it.
        runtime_.SetPersistentDrawing(false);
    }

    // Declared before runtime_ because members are built in declaration order and the runtime is
    // constructed from this backend.
    RecordingBackend backend_;
    RasterRuntime runtime_;
};

TEST_F(RuntimeTest, ClearAfterPersistentDrawingRestoresTheImage) {
    // A black back colour makes untouched pixels read 0 for the checks below.
    runtime_.SetBackColor(0);
    PaintBandIntoImage({0, 100, 400, 110});
    EXPECT_EQ(ScreenAt(5, 105), PixelFromColour(kBlue));

    // Drawn without persistent drawing, so it is on the screen only and the Clear below must
    // remove it while the band survives.
    runtime_.Line(0, 0, 399, 299, kGold);
    EXPECT_EQ(ScreenAt(200, 150), PixelFromColour(kGold));
    runtime_.Clear();
    EXPECT_EQ(ScreenAt(200, 150), 0u);
    EXPECT_EQ(ScreenAt(5, 105), PixelFromColour(kBlue));
    // Rects exclude their right and bottom edges: the band {0, 100, 400, 110} covers rows 100 to
    // 109, so row 110 stays black.
    EXPECT_EQ(ScreenAt(5, 110), 0u);
}

TEST_F(RuntimeTest, PersistentDrawingShowsOnlyAtRefresh) {
    runtime_.SetPersistentDrawing(true);
    const Handle dc = runtime_.DeviceContext();
    const Handle brush = runtime_.CreateSolidBrush(kBlue);
    runtime_.FillRect(dc, {0, 0, 10, 10}, brush);
    runtime_.Line(0, 20, 9, 20, kGold);
    // While persistent drawing is on, neither the fill nor the line has reached the screen.
    EXPECT_EQ(ScreenAt(5, 5), 0u);
    EXPECT_EQ(ScreenAt(5, 20), 0u);
    runtime_.Refresh();
    EXPECT_EQ(ScreenAt(5, 5), PixelFromColour(kBlue));
    EXPECT_EQ(ScreenAt(5, 20), PixelFromColour(kGold));
}

TEST_F(RuntimeTest, DeviceContextTakenWithoutPersistentDrawingReachesTheScreenOnly) {
    const Handle dc = runtime_.DeviceContext();
    const Handle brush = runtime_.CreateSolidBrush(kRed);
    // FillRect returns 1 when it fills and 0 when it fills nothing, as the unknown-handle tests
    // show.
    EXPECT_EQ(runtime_.FillRect(dc, {0, 0, 10, 10}, brush), 1);
    EXPECT_EQ(ScreenAt(5, 5), PixelFromColour(kRed));
    // The image never received the fill, so Clear, which shows the image, erases it.
    runtime_.Clear();
    EXPECT_EQ(ScreenAt(5, 5), 0u);
}

TEST_F(RuntimeTest, SetBackColorFillsTheWindowAndResetsTheImage) {
    PaintBandIntoImage({0, 0, 400, 300});
    runtime_.Line(0, 0, 399, 0, kGold);
    // The new back colour fills the screen and also replaces the blue image, so the later Clear
    // shows red even on rows the band had covered.
    runtime_.SetBackColor(kRed);
    EXPECT_EQ(ScreenAt(0, 0), PixelFromColour(kRed));
    runtime_.Line(0, 10, 399, 10, kGold);
    runtime_.Clear();
    for (int y : {0, 10, 150, 299}) {
        EXPECT_EQ(ScreenAt(200, y), PixelFromColour(kRed)) << "row " << y;
    }
}

// World x runs from -200 on the left to 200 on the right, and y from 220 at the top to -180 at the
// bottom, one unit per pixel. A point maps to (floor(x + 200), floor(220 - y)). For example,
// (0.75, 19.25) gives (200, 200) and (-0.25, 0.25) gives (199, 219).
struct ScaleCase {
    double x, y;  // world units of the scale (-200, 220)-(200, -180)
    int px, py;   // the pixel they fall in on a 400 x 400 canvas
};

class FlippedScale : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(FlippedScale, MapsUserUnitsToTheFlooredPixel) {
    const ScaleCase& c = GetParam();
    RecordingBackend backend;
    // Read as width, height, bits per pixel and twips per pixel across and down, as MetricsInTwips
    // reads them back.
    backend.screen = {400, 400, 32, 15, 15};
    RasterRuntime runtime(backend, nullptr);
    runtime.SetScale(-200, 220, 200, -180);
    // A line from a point to itself lights exactly one pixel; the scan checks that it is the only
    // lit one and where it lies.
    runtime.Line(c.x, c.y, c.x, c.y, kGold);
    int lit = 0;
    for (int y = 0; y < 400; ++y) {
        for (int x = 0; x < 400; ++x) {
            if (runtime.Screen().At(x, y) != 0) {
                ++lit;
                EXPECT_EQ(x, c.px);
                EXPECT_EQ(y, c.py);
            }
        }
    }
    EXPECT_EQ(lit, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FlippedScale,
    ::testing::Values(ScaleCase{-200, 220, 0, 0},  // top left corner
                      ScaleCase{0, 0, 200, 220},   // world origin
                      ScaleCase{199.5, -179.5, 399, 399}, ScaleCase{0.75, 19.25, 200, 200},
                      ScaleCase{-0.25, 0.25, 199, 219}, ScaleCase{-100, 120, 100, 100}),
    [](const ::testing::TestParamInfo<ScaleCase>& param) {
        // Names each case after its pixel, such as 200x220 for the world origin.
        return std::to_string(param.param.px) + "x" + std::to_string(param.param.py);
    });

TEST(FlippedScaleLine, BothEndsAreDrawnWhereTheScalePutsThem) {
    RecordingBackend backend;
    backend.screen = {400, 400, 32, 15, 15};
    RasterRuntime runtime(backend, nullptr);
    runtime.SetScale(-200, 220, 200, -180);
    // From pixel (100, 100) to (300, 200): x grows right, y grows upwards.
    runtime.Line(-100, 120, 100, 20, kGold);
    const Canvas& screen = runtime.Screen();
    EXPECT_EQ(screen.At(100, 100), PixelFromColour(kGold));
    EXPECT_EQ(screen.At(300, 200), PixelFromColour(kGold));
    // The world midpoint (0, 70) falls on pixel (200, 150), halfway between the ends.
    EXPECT_EQ(screen.At(200, 150), PixelFromColour(kGold));
    // The neighbours just outside each end stay dark, so the ends are drawn but not overshot.
    EXPECT_EQ(screen.At(99, 100), 0u);
    EXPECT_EQ(screen.At(301, 200), 0u);
}

TEST_F(RuntimeTest, LinesFarOutsideAreClippedWithTheirSlopeKept) {
    // Ends a billion pixels away: the visible part is the same diagonal a
    // short line would draw, found without walking the whole line.
    runtime_.Line(-1e9, -1e9, 1e9, 1e9, kGold);
    runtime_.Line(-1e12, 5e11, 3e12, 5e11, kGold);  // never on screen
    // The far end at 1e300 lies on the main diagonal, so the clipped part must still run from (0,
    // 0) to the bottom row at (299, 299).
    runtime_.Line(0, 0, 1e300, 1e300, kGold);
    for (int i = 0; i < 300; ++i) {
        ASSERT_EQ(ScreenAt(i, i), PixelFromColour(kGold)) << i;
    }
    // Pixels beside the diagonal stay dark, showing that the slope of 1 was kept through the
    // clipping.
    EXPECT_EQ(ScreenAt(1, 0), 0u);
    EXPECT_EQ(ScreenAt(0, 1), 0u);
    // The diagonal leaves through the bottom row at x 299, so the bottom right corner is not on
    // it.
    EXPECT_EQ(ScreenAt(399, 299), 0u);
}

TEST_F(RuntimeTest, AStrokeIsPresentedAsASmallRectOnlyWhenControlComesBack) {
    // Show presents the whole 400 by 300 canvas once.
    runtime_.Show();
    ASSERT_EQ(backend_.presents.size(), 1u);
    EXPECT_EQ(backend_.presents[0].Width(), 400);
    EXPECT_EQ(backend_.presents[0].Height(), 300);

    // Dirty rects exclude their right and bottom edges: a line over columns 100 to 108 and rows 50
    // to 53 gives {100, 50, 109, 54}.
    runtime_.Line(100, 50, 108, 53, kGold);
    EXPECT_EQ(backend_.presents.size(), 1u) << "drawing alone must not present";
    runtime_.PumpEvents();
    ASSERT_EQ(backend_.presents.size(), 2u);
    EXPECT_EQ(backend_.presents[1], (PixelRect{100, 50, 109, 54}));

    runtime_.PumpEvents();
    EXPECT_EQ(backend_.presents.size(), 2u) << "nothing changed, nothing to present";

    // Sleep presents this 3 by 3 stroke before it waits, so the wait is the last backend call.
    runtime_.Line(10, 10, 12, 12, kGold);
    runtime_.Sleep(30);
    ASSERT_EQ(backend_.presents.size(), 3u);
    EXPECT_EQ(backend_.presents[2].Width(), 3);
    EXPECT_EQ(backend_.calls.back(), "wait 30");
}

TEST_F(RuntimeTest, SleepNeverWaitsANegativeTime) {
    // A negative delay is clamped to zero before it reaches the backend.
    runtime_.Sleep(-5);
    EXPECT_EQ(backend_.calls.back(), "wait 0");
}

TEST_F(RuntimeTest, BrushCyclesLeaveNoBrushBehind) {
    const Handle dc = runtime_.DeviceContext();
    const Handle first = runtime_.CreateSolidBrush(kBlue);
    ASSERT_NE(first, 0);
    ASSERT_EQ(runtime_.DeleteObject(first), 1);
    // Each of 201 create, fill and delete rounds must reuse the one freed slot, so the handle
    // never changes and no brushes pile up.
    for (int band = 0; band <= 200; ++band) {
        // band % 101 keeps the blue component between 0 and 100.
        const Handle brush = runtime_.CreateSolidBrush(RgbColour(0, 0, band % 101));
        EXPECT_EQ(brush, first) << "a freed brush slot is used again";
        EXPECT_EQ(runtime_.FillRect(dc, {0, band, 400, band + 1}, brush), 1);
        EXPECT_EQ(runtime_.DeleteObject(brush), 1);
    }
    // Nothing is left in the table: the deleted handle is unknown now and
    // fills nothing.
    EXPECT_EQ(runtime_.DeleteObject(first), 0);
    // The stale handle fills nothing, so row 150 keeps the colour of band 150, which is blue 150 %
    // 101 = 49.
    EXPECT_EQ(runtime_.FillRect(dc, {0, 0, 400, 300}, first), 0);
    EXPECT_EQ(ScreenAt(0, 150), PixelFromColour(RgbColour(0, 0, 150 % 101)));
}

TEST_F(RuntimeTest, BrushesLiveSideBySideWithDistinctHandles) {
    // Two live brushes hold distinct handles, and each fills with its own colour.
    const Handle a = runtime_.CreateSolidBrush(kRed);
    const Handle b = runtime_.CreateSolidBrush(kBlue);
    ASSERT_NE(a, b);
    runtime_.FillRect(runtime_.DeviceContext(), {0, 0, 1, 1}, a);
    runtime_.FillRect(runtime_.DeviceContext(), {1, 0, 2, 1}, b);
    EXPECT_EQ(ScreenAt(0, 0), PixelFromColour(kRed));
    EXPECT_EQ(ScreenAt(1, 0), PixelFromColour(kBlue));
    EXPECT_EQ(runtime_.DeleteObject(a), 1);
    EXPECT_EQ(runtime_.DeleteObject(b), 1);
}

TEST_F(RuntimeTest, FillRectWithAnUnknownDeviceContextDrawsNothing) {
    const Handle brush = runtime_.CreateSolidBrush(kRed);
    // 12345 names no device context, and 0 and -7 name no brush; each of these fills returns 0 and
    // draws nothing.
    EXPECT_EQ(runtime_.FillRect(12345, {0, 0, 400, 300}, brush), 0);
    EXPECT_EQ(runtime_.FillRect(runtime_.DeviceContext(), {0, 0, 400, 300}, 0), 0);
    EXPECT_EQ(runtime_.FillRect(runtime_.DeviceContext(), {0, 0, 400, 300}, -7), 0);
    EXPECT_EQ(ScreenAt(0, 0), 0u);
    EXPECT_EQ(runtime_.DeleteObject(0), 0);
}

TEST_F(RuntimeTest, RandomStaysBelowOne) {
    double sum = 0;
    // Each of 200000 draws must lie in [0, 1), and together they must average within 0.01 of 0.5.
    for (int i = 0; i < 200000; ++i) {
        const Single r = runtime_.Random();
        ASSERT_GE(r, 0.0f);
        ASSERT_LT(r, 1.0f);
        sum += r;
    }
    EXPECT_NEAR(sum / 200000, 0.5, 0.01);
}

TEST(RuntimeRandom, SeedingFromTheClockDecidesTheSequence) {
    RecordingBackend a, b, c;
    // a and b report the same clock value and c one more, so equal seeds must give equal sequences
    // and a seed one apart a different one.
    a.seed = b.seed = 0x123456789ABCull;
    c.seed = 0x123456789ABDull;
    RasterRuntime ra(a, nullptr), rb(b, nullptr), rc(c, nullptr);
    // Taken before seeding, to compare with a fresh runtime's first draw at the end.
    const Single unseeded = ra.Random();
    ra.SeedRandomFromClock();
    rb.SeedRandomFromClock();
    rc.SeedRandomFromClock();
    std::vector<Single> sa, sb, sc;
    for (int i = 0; i < 8; ++i) {
        sa.push_back(ra.Random());
        sb.push_back(rb.Random());
        sc.push_back(rc.Random());
    }
    EXPECT_EQ(sa, sb);
    EXPECT_NE(sa, sc);
    RecordingBackend d;
    RasterRuntime rd(d, nullptr);
    EXPECT_EQ(rd.Random(), unseeded) << "before seeding the sequence is fixed";
}

struct DateCase {
    LocalTime now;
    const char* text;
};

class DateText : public ::testing::TestWithParam<DateCase> {};

TEST_P(DateText, IsMonthDayYearZeroPadded) {
    RecordingBackend backend;
    backend.now = GetParam().now;
    RasterRuntime runtime(backend, nullptr);
    // The text is month-day-year with a two-digit month and day and a four-digit year, so year 999
    // reads 0999.
    EXPECT_EQ(runtime.DateText(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Table, DateText,
                         ::testing::Values(DateCase{{2003, 3, 14, 22, 5, 0}, "03-14-2003"},
                                           DateCase{{2024, 12, 1, 0, 0, 0}, "12-01-2024"},
                                           DateCase{{999, 1, 9, 0, 0, 0}, "01-09-0999"}),
                         [](const ::testing::TestParamInfo<DateCase>& param) {
                             // Test names are the expected text without its dashes, such as
                             // 03142003.
                             std::string date = param.param.text;
                             std::erase(date, '-');
                             return date;
                         });

TEST_F(RuntimeTest, ClockReadings) {
    backend_.now = {2003, 3, 14, 22, 5, 30.25};
    // 22 hours, 5 minutes and 30.25 seconds make 79200 + 300 + 30.25 = 79530.25 seconds.
    EXPECT_FLOAT_EQ(runtime_.SecondsSinceMidnight(), 22 * 3600 + 5 * 60 + 30.25f);
    EXPECT_EQ(runtime_.HourNow(), 22);
    EXPECT_EQ(runtime_.MinuteNow(), 5);
    EXPECT_EQ(runtime_.DayNow(), 14);
    EXPECT_EQ(runtime_.MonotonicSeconds(), 12.5);
}

TEST_F(RuntimeTest, ProgramFolderThatCannotBeReadSetsTheErrorStatus) {
    EXPECT_EQ(runtime_.ProgramFolder(), "/opt/quirandel");
    EXPECT_EQ(runtime_.ErrorStatus(), 0);
    // With no folder to report, the runtime returns an empty path and keeps an error status until
    // ClearError.
    backend_.programFolder.reset();
    EXPECT_EQ(runtime_.ProgramFolder(), "");
    EXPECT_NE(runtime_.ErrorStatus(), 0);
    runtime_.ClearError();
    EXPECT_EQ(runtime_.ErrorStatus(), 0);
}

TEST_F(RuntimeTest, LookUpFileGivesTheNameOrEmptyAndFailuresSetTheStatus) {
    backend_.lookUp = FileLookup::RegularFile;
    // Only the last path component comes back, whether the path was full or a bare name.
    EXPECT_EQ(runtime_.LookUpFile("/opt/quirandel/qr-bgm.wav"), "qr-bgm.wav");
    EXPECT_EQ(runtime_.LookUpFile("qr-bgm.wav"), "qr-bgm.wav");
    // A missing file is not an error: the result is empty and the status stays 0. Only a failed
    // lookup sets the status.
    backend_.lookUp = FileLookup::NoFile;
    EXPECT_EQ(runtime_.LookUpFile("/opt/quirandel/qr-bgm.wav"), "");
    EXPECT_EQ(runtime_.ErrorStatus(), 0);
    backend_.lookUp = FileLookup::Failed;
    EXPECT_EQ(runtime_.LookUpFile("/opt/quirandel/qr-bgm.wav"), "");
    EXPECT_NE(runtime_.ErrorStatus(), 0);
}

TEST_F(RuntimeTest, ShowCursorCountsAndTellsOnlyChangesOfVisibility) {
    // The display count starts at 0. An argument of 0 lowers it by one, and any other argument
    // raises it by one, so 5 takes it from -1 to 0. The backend hears only when the count crosses
    // between 0 and -1: hide on 0 to -1, show on -1 to 0.
    EXPECT_EQ(runtime_.ShowCursor(0), -1);
    EXPECT_EQ(runtime_.ShowCursor(0), -2);
    EXPECT_EQ(runtime_.ShowCursor(1), -1);
    EXPECT_EQ(runtime_.ShowCursor(5), 0);
    EXPECT_EQ(runtime_.ShowCursor(1), 1);
    EXPECT_EQ(backend_.pointerCalls, (std::vector<bool>{false, true}));
}

TEST_F(RuntimeTest, OperatingSystemCallsReachTheBackend) {
    // Bits per pixel comes from the backend's screen; any other index, such as 8, gives 0.
    EXPECT_EQ(runtime_.GetDeviceCaps(runtime_.DeviceContext(), BITSPIXEL), 32);
    EXPECT_EQ(runtime_.GetDeviceCaps(runtime_.DeviceContext(), 8), 0);
    runtime_.SetWindowPos(runtime_.WindowHandle(), HWND_TOPMOST, 0, 0, 0, 0,
                          SWP_NOMOVE + SWP_NOSIZE);
    runtime_.SetCursorPos(200, 150);
    // As the recorded calls show, SND_LOOP turns a play into a loop, and an empty file name stops
    // the sound.
    runtime_.sndPlaySoundA("/opt/quirandel/qr-bgm.wav", SND_ASYNC + SND_LOOP + SND_FILENAME);
    runtime_.sndPlaySoundA("/opt/quirandel/once.wav", SND_ASYNC + SND_FILENAME);
    runtime_.sndPlaySoundA("", SND_ASYNC + SND_NODEFAULT + SND_FILENAME);
    runtime_.Maximize();
    EXPECT_EQ(backend_.calls,
              (std::vector<std::string>{"top", "move 200,150", "loop /opt/quirandel/qr-bgm.wav",
                                        "play /opt/quirandel/once.wav", "stop", "maximize"}));
    EXPECT_TRUE(runtime_.AnotherInstanceRuns());
}

TEST(RuntimeScreen, MetricsInTwips) {
    RecordingBackend backend;
    backend.screen = {1024, 768, 8, 12, 12};
    RasterRuntime runtime(backend, nullptr);
    // Twips are pixels times twips per pixel: 1024 * 12 = 12288 across.
    EXPECT_EQ(runtime.ScreenWidthTwips(), 1024 * 12);
    EXPECT_EQ(runtime.ScreenHeightTwips(), 768 * 12);
    EXPECT_EQ(runtime.TwipsPerPixelX(), 12);
    EXPECT_EQ(runtime.TwipsPerPixelY(), 12);
    EXPECT_EQ(runtime.GetDeviceCaps(runtime.DeviceContext(), BITSPIXEL), 8);
}

// The screen grows from 400x300 to 800x450 under the show, whose idea of
// the screen (and so its band rectangles and pointer centre) stays the one
// it was told at start-up.
TEST_F(RuntimeTest, AScreenThatChangesSizeIsFollowedInProportion) {
    runtime_.SetBackColor(0);
    PaintBandIntoImage({0, 150, 400, 300});  // the lower half
    runtime_.Line(0, 0, 399, 0, kGold);      // the top row, not in the image

    // Width doubles from 400 to 800 and height grows by 1.5 from 300 to 450, so the lower-half
    // band on rows 150 to 299 becomes rows 225 to 449.
    backend_.screen.width = 800;
    backend_.screen.height = 450;
    backend_.screenChanged = true;
    // The change is noticed only when events are pumped, and the pump also presents the whole new
    // screen.
    runtime_.PumpEvents();

    ASSERT_EQ(runtime_.Screen().Width(), 800);
    ASSERT_EQ(runtime_.Screen().Height(), 450);
    EXPECT_EQ(backend_.presents.back().Width(), 800) << "the whole new screen is shown";
    // What was on the screen, stretched.
    EXPECT_EQ(ScreenAt(799, 0), PixelFromColour(kGold));
    EXPECT_EQ(ScreenAt(0, 224), 0u);
    EXPECT_EQ(ScreenAt(799, 225), PixelFromColour(kBlue));
    // The image too: a clear shows the band over the lower half still.
    runtime_.Clear();
    EXPECT_EQ(ScreenAt(799, 0), 0u);
    EXPECT_EQ(ScreenAt(400, 449), PixelFromColour(kBlue));
    // Bands and the pointer land where they stand in proportion.
    PaintBandIntoImage({0, 0, 200, 150});  // the top left quarter
    // The quarter {0, 0, 200, 150} scales to {0, 0, 400, 225}, so x 399 lies inside it and x 400
    // outside.
    EXPECT_EQ(ScreenAt(399, 224), PixelFromColour(kBlue));
    EXPECT_EQ(ScreenAt(400, 224), 0u);
    runtime_.SetCursorPos(200, 150);
    // The pointer scales the same way: 200 * 2 = 400 and 150 * 1.5 = 225.
    EXPECT_EQ(backend_.calls.back(), "move 400,225");
    // So do the scales: the pixel scale the form was told still spans it.
    runtime_.SetPixelMode();
    runtime_.Line(399, 299, 399, 299, kRed);
    // Pixel (399, 299) becomes 399 * 2 = 798 across and 299 * 1.5 = 448.5 down, floored to 448.
    EXPECT_EQ(ScreenAt(798, 448), PixelFromColour(kRed));
    // What the form was told at start-up stays as it was.
    EXPECT_EQ(runtime_.ScreenWidthTwips(), 400 * 15);
}

// A window resized during the title card's long pause is filled at once,
// not when the pause is over.
TEST_F(RuntimeTest, FollowsAScreenChangedDuringAPauseBeforeThePauseEnds) {
    PaintBandIntoImage({0, 0, 400, 300});
    runtime_.Clear();
    const std::size_t presentsBefore = backend_.presents.size();
    ScreenInfo bigger = backend_.screen;
    bigger.width = 640;
    bigger.height = 480;
    // The backend changes the screen while the next wait runs. Sleep must resize, stretch the
    // all-blue image and present before it returns.
    backend_.screenDuringNextWait = bigger;

    runtime_.Sleep(3000);

    EXPECT_EQ(runtime_.Screen().Width(), 640);
    EXPECT_EQ(ScreenAt(639, 479), PixelFromColour(kBlue));
    ASSERT_GT(backend_.presents.size(), presentsBefore);
    EXPECT_EQ(backend_.presents.back().Width(), 640) << "shown during the pause";
    EXPECT_FALSE(backend_.screenChanged) << "taken by the run time";
}

// Records the events the run time raises; `unloadOn` picks the event whose
// handler asks to unload, as the show's click and key handlers do.
class RecordingForm final : public FormEvents {
  public:
    explicit RecordingForm(RasterRuntime& runtime) : runtime_(runtime) {}

    std::vector<std::string> events;
    // The event whose handler calls Unload; an empty string means no handler does.
    std::string unloadOn = "click";
    int cancelsLeft = 0;  // how many unload requests to refuse

    void Form_Load() override { events.push_back("load"); }
    void Form_Activate() override { events.push_back("activate"); }
    void Form_Click() override {
        events.push_back("click");
        UnloadIf("click");
    }
    void Form_KeyPress(Integer& KeyAscii) override {
        events.push_back("key " + std::to_string(KeyAscii));
        UnloadIf("key");
    }
    // Logs the unload mode the runtime passes: 0 for a window-system close, 1 for an Unload call
    // and 2 for a session close, as the tests below show. It refuses while cancelsLeft lasts.
    void Form_QueryUnload(Integer& Cancel, Integer& UnloadMode) override {
        events.push_back("unload " + std::to_string(UnloadMode));
        if (cancelsLeft > 0) {
            --cancelsLeft;
            Cancel = 1;
        }
    }

  private:
    void UnloadIf(const std::string& event) {
        if (unloadOn == event) {
            runtime_.Unload();
        }
    }
    RasterRuntime& runtime_;
};

TEST_F(RuntimeTest, RunRaisesLoadAndActivateThenPumpsUntilTheFormEnds) {
    RecordingForm form(runtime_);
    form.unloadOn = "key";
    // The key handler unloads, so the second click is never delivered; Run then tells the backend
    // to end.
    backend_.pendingInput = {
        {InputEvent::Kind::Click}, {InputEvent::Kind::Key, 27}, {InputEvent::Kind::Click}};
    runtime_.Run(form);
    EXPECT_EQ(form.events,
              (std::vector<std::string>{"load", "activate", "click", "key 27", "unload 1"}));
    EXPECT_EQ(backend_.calls.back(), "end");
}

struct CloseCase {
    bool fromSession;
    const char* expected;
};

class CloseRequest : public ::testing::TestWithParam<CloseCase> {};

TEST_P(CloseRequest, AsksTheFormAndEndsUnlessCancelled) {
    RecordingBackend backend;
    RasterRuntime runtime(backend, nullptr);
    RecordingForm form(runtime);
    form.unloadOn = "";
    // No handler unloads here, so the close event alone ends the run, and where it came from
    // decides the unload mode.
    backend.pendingInput = {{InputEvent::Kind::Close, 0, GetParam().fromSession}};
    runtime.Run(form);
    EXPECT_EQ(form.events, (std::vector<std::string>{"load", "activate", GetParam().expected}));
    EXPECT_EQ(backend.calls.back(), "end");
}

INSTANTIATE_TEST_SUITE_P(Table, CloseRequest,
                         ::testing::Values(CloseCase{false, "unload 0"},
                                           CloseCase{true, "unload 2"}),
                         [](const ::testing::TestParamInfo<CloseCase>& param) {
                             return param.param.fromSession ? "FromTheSession"
                                                            : "FromTheWindowSystem";
                         });

TEST_F(RuntimeTest, ACancelledUnloadGoesOn) {
    RecordingForm form(runtime_);
    form.cancelsLeft = 1;
    // The first close is refused, so Run keeps pumping, and the click's Unload ends it with mode
    // 1.
    backend_.pendingInput = {{InputEvent::Kind::Close}, {InputEvent::Kind::Click}};
    runtime_.Run(form);
    EXPECT_EQ(form.events,
              (std::vector<std::string>{"load", "activate", "unload 0", "click", "unload 1"}));
}

TEST_F(RuntimeTest, EndProcessTellsTheBackendAndThrows) {
    // EndProcess throws ProcessEnded only after the backend has recorded the end.
    EXPECT_THROW(runtime_.EndProcess(), ProcessEnded);
    EXPECT_EQ(backend_.calls.back(), "end");
}

}  // namespace
}  // namespace quirandel
