/*
 * Exercises the system text renderer directly and through RasterRuntime::Print. The suite shares
 * one renderer that is created once per suite and deleted at its end. The RuntimePrint tests swap
 * in RecordingText or no renderer. This lets them check exactly what Print passes on: pixel
 * position through the scale, size in pixels from points, face and colour.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/raster/runtime.h"
#include "platform/text/text_renderer.h"
#include "tests/platform/raster/recording_backend.h"
#include "tests/platform/text/ink.h"

namespace quirandel {
namespace {

using testing::RecordingBackend;

class TextTest : public ::testing::Test {
  protected:
    // release() hands ownership to the static raw pointer, and TearDownTestSuite deletes it. Each
    // RasterRuntime built in a test only borrows it.
    static void SetUpTestSuite() { renderer_ = MakeSystemTextRenderer().release(); }
    static void TearDownTestSuite() {
        delete renderer_;
        renderer_ = nullptr;
    }

    // Shadows the free InkOf so that tests pass only text and font; the qualified call reaches the
    // free function instead of recursing.
    static Ink InkOf(const std::string& text, const FontRequest& font) {
        return quirandel::InkOf(*renderer_, text, font);
    }

    static TextRenderer* renderer_;
};

TextRenderer* TextTest::renderer_ = nullptr;

TEST_F(TextTest, TitleLinePaintsGoldGlyphsFromItsTopLeftOnly) {
    RecordingBackend backend;
    backend.screen = {640, 480, 32, 15, 15};
    RasterRuntime runtime(backend, renderer_);
    const Colour backdrop = RgbColour(0, 0, 60);
    runtime.SetBackColor(backdrop);
    runtime.SetFontBold(true);
    runtime.SetFontItalic(true);
    runtime.SetForeColor(RgbColour(255, 200, 0));
    runtime.SetFontName(kMincho);
    runtime.SetCurrentX(237.5f);
    runtime.SetCurrentY(135);
    // 19.5 points × 20 twips per point ÷ 15 twips per pixel = 26 pixels.
    runtime.SetFontSize(19.5f);  // 26 pixels at 15 twips per pixel
    runtime.Print("QUIRANDEL");

    const Canvas& screen = runtime.Screen();
    const Ink ink = InkOn(screen, PixelFromColour(backdrop));
    ASSERT_GT(ink.pixels, 200);
    EXPECT_GE(ink.box.left, 237);
    EXPECT_GE(ink.box.top, 135);
    // Nine letters, each at most one em (26 pixels) wide, and no more than two lines tall.
    EXPECT_LT(ink.box.right, 237 + 26 * 9);
    EXPECT_LT(ink.box.bottom, 135 + 2 * 26);
    EXPECT_GT(ink.box.Height(), 13);
    // Only the glyphs: between and inside the letters the backdrop stays.
    EXPECT_LT(ink.pixels, ink.box.Width() * ink.box.Height() * 4 / 5);
    int gold = 0;
    for (int y = ink.box.top; y < ink.box.bottom; ++y) {
        for (int x = ink.box.left; x < ink.box.right; ++x) {
            const std::uint32_t p = screen.At(x, y);
            gold += p == PixelFromColour(RgbColour(255, 200, 0));
            // Anti-aliased edges blend gold with the backdrop, so exact gold is not required. Each
            // pixel need only keep red ≥ green and blue no higher than the backdrop's 60, unless
            // red is 0.
            const std::uint32_t red = p >> 16, green = (p >> 8) & 0xFF, blue = p & 0xFF;
            ASSERT_TRUE(red >= green && (blue <= 60 || red == 0))
                << "pixel " << x << "," << y << " is not a mix of gold and the backdrop";
        }
    }
    // Some pixels must be exactly the fore colour, so it is not merely approximated.
    EXPECT_GT(gold, 20);
}

TEST_F(TextTest, AMissingFaceStillDraws) {
    const Ink ink = InkOf("QUIRANDEL", {"No Such Face Quirandel", 26, false, false});
    EXPECT_GT(ink.pixels, 100);
}

TEST_F(TextTest, TheJapaneseFaceNameFindsAFace) {
    const Ink ink = InkOf("PRODUCED BY KVT", {kMincho, 16, false, false});
    EXPECT_GT(ink.pixels, 50);
    // The drawing origin is y 10, so the text must end within two 16-pixel lines below it.
    EXPECT_LE(ink.box.bottom, 10 + 2 * 16);
}

TEST_F(TextTest, BoldAndItalicAreVisible) {
    const Ink regular = InkOf("llllllll", {kMincho, 40, false, false});
    const Ink bold = InkOf("llllllll", {kMincho, 40, true, false});
    const Ink italic = InkOf("llllllll", {kMincho, 40, false, true});
    // Rows of tall strokes make weight and slant show: bold needs over 10% more ink, and italic a
    // box more than 2 pixels wider.
    EXPECT_GT(bold.pixels, regular.pixels * 11 / 10);
    EXPECT_GT(italic.box.Width(), regular.box.Width() + 2);
}

TEST_F(TextTest, TextOffTheCanvasOrEmptyDrawsNothing) {
    Canvas canvas(100, 50);
    // Clears whatever dirty area the new canvas starts with, so the final TakeDirty sees only what
    // the four draws below mark.
    canvas.TakeDirty();
    // The four draws are off the right edge of the 100-pixel width, far above the top, empty text,
    // and size 0; each must return an empty rect.
    EXPECT_TRUE(renderer_->Draw(canvas, 500, 10, "QUIRANDEL", {kMincho, 20}, kWhite).Empty());
    EXPECT_TRUE(renderer_->Draw(canvas, 10, -300, "QUIRANDEL", {kMincho, 20}, kWhite).Empty());
    EXPECT_TRUE(renderer_->Draw(canvas, 10, 10, "", {kMincho, 20}, kWhite).Empty());
    EXPECT_TRUE(renderer_->Draw(canvas, 10, 10, "Q", {kMincho, 0}, kWhite).Empty());
    EXPECT_TRUE(canvas.TakeDirty().Empty());
    EXPECT_EQ(InkOn(canvas, 0).pixels, 0);
}

TEST_F(TextTest, PrintDuringPersistentDrawingGoesIntoTheImage) {
    RecordingBackend backend;
    RasterRuntime runtime(backend, renderer_);
    runtime.SetFontName(kMincho);
    runtime.SetFontSize(20);
    runtime.SetForeColor(RgbColour(255, 255, 255));
    runtime.SetPersistentDrawing(true);
    runtime.Print("QUIRANDEL");
    // While persistent drawing is on, Print leaves the screen untouched until Refresh.
    EXPECT_EQ(InkOn(runtime.Screen(), 0).pixels, 0);
    runtime.Refresh();
    runtime.SetPersistentDrawing(false);
    const int printed = InkOn(runtime.Screen(), 0).pixels;
    EXPECT_GT(printed, 50);
    // Clear leaves the same ink as before, so the printed text is part of what Clear keeps.
    runtime.Clear();
    EXPECT_EQ(InkOn(runtime.Screen(), 0).pixels, printed);
}

// Records what Print asks of the renderer, to check the run time's side of
// it exactly: placement through the scale and points to pixels.
class RecordingText final : public TextRenderer {
  public:
    // Records the arguments and returns an empty rect, so the canvas is never touched.
    PixelRect Draw(Canvas&, double x, double y, const std::string& text, const FontRequest& font,
                   std::uint32_t pixel) override {
        lastX = x;
        lastY = y;
        lastText = text;
        lastFont = font;
        lastPixel = pixel;
        return {};
    }
    double lastX = -1, lastY = -1;
    std::string lastText;
    FontRequest lastFont;
    std::uint32_t lastPixel = 0;
};

TEST(RuntimePrint, PlacesThroughTheScaleAndSizesByTwips) {
    RecordingBackend backend;
    backend.screen = {400, 400, 32, 12, 12};
    RecordingText text;
    RasterRuntime runtime(backend, &text);
    // The scale maps x from -200 to 200 across 400 pixels and y from 220 down to -180, so x -0.5
    // lands at 199.5 and y 20.25 at 220 - 20.25 = 199.75.
    runtime.SetScale(-200, 220, 200, -180);
    runtime.SetFontName(kMincho);
    runtime.SetFontBold(true);
    runtime.SetFontSize(19.5f);
    runtime.SetForeColor(RgbColour(255, 200, 0));
    runtime.SetCurrentX(-0.5f);
    runtime.SetCurrentY(20.25f);
    runtime.Print("* TOBRANIK *");
    EXPECT_DOUBLE_EQ(text.lastX, 199.5);
    EXPECT_DOUBLE_EQ(text.lastY, 199.75);
    // 19.5 points × 20 ÷ 12 twips per pixel = 32.5 pixels, kept fractional.
    EXPECT_DOUBLE_EQ(text.lastFont.pixelSize, 32.5);
    EXPECT_EQ(text.lastFont.face, kMincho);
    EXPECT_TRUE(text.lastFont.bold);
    EXPECT_FALSE(text.lastFont.italic);
    // RGB 255, 200, 0 packs as 0x00RRGGBB, giving 0x00FFC800; italic was never set, so it stays
    // false.
    EXPECT_EQ(text.lastPixel, 0x00FFC800u);
    EXPECT_EQ(text.lastText, "* TOBRANIK *");
}

TEST(RuntimePrint, WithoutARendererCaptionsAreSkipped) {
    RecordingBackend backend;
    // With a null renderer, Print must skip the caption and leave the screen blank.
    RasterRuntime runtime(backend, nullptr);
    runtime.SetFontSize(20);
    runtime.Print("QUIRANDEL");
    EXPECT_EQ(InkOn(runtime.Screen(), 0).pixels, 0);
}

}  // namespace
}  // namespace quirandel
