// The X server's picture against the run time's own pixels: the same
// drawing must give the same pixels, read back from a real Xvfb.

// GoogleTest before Xlib, whose None macro would rename one of its types.
#include <gtest/gtest.h>
// clang-format off
#include "platform/x11/server_picture.h"
// clang-format on

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <utility>

#include "platform/raster/screen_picture.h"
#include "platform/text/text_renderer.h"
#include "tests/desktop/desktop_helpers.h"
#include "tests/platform/raster/recording_backend.h"
#include "tests/platform/text/ink.h"
#include "tests/support/case_name.h"

namespace quirandel {
namespace {

// The window, both pictures and the clipping cases are all built around this size.
constexpr int kWidth = 320;
constexpr int kHeight = 240;

struct DrawingCase {
    std::string name;
    std::function<void(ScreenPicture&, TextRenderer&)> draw;
};

// The Fill is covered by eight bands of 30 rows from row 0 to row 240; band b gets 0x10 + 20 b, so
// band 7 gets 0x9C.
void Backdrop(ScreenPicture& picture) {
    picture.Fill(0x000030);
    for (int band = 0; band < 8; ++band) {
        picture.FillRect({0, band * 30, kWidth, band * 30 + 30}, std::uint32_t(0x10 + band * 20));
    }
}

// A fixed seed gives the same pixels on every call, so both pictures can be fed identical noise;
// the mask keeps the top byte zero.
Canvas Noise(int width, int height, unsigned seed) {
    Canvas canvas(width, height);
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            canvas.Row(y)[x] = random() & 0xFFFFFF;
    }
    return canvas;
}

const DrawingCase kCases[] = {
    {"FillsClippedAtEveryEdge",
     [](ScreenPicture& p, TextRenderer&) {
         p.Fill(0x102030);
         // This rectangle starts left of and above the picture, so only the part inside may be
         // drawn.
         p.FillRect({-5, -5, 40, 30}, 0xFF0000);
         // This one runs past the right and bottom edges.
         p.FillRect({300, 200, 400, 300}, 0x00FF00);
         p.FillRect({100, 100, 100, 180}, 0x0000FF);  // empty
         // A one-row strip, far wider than the picture on both sides.
         p.FillRect({-1000, 120, 5000, 121}, 0xFFFFFF);
     }},
    {"LinesOfEverySlopeAndFarEnds",
     [](ScreenPicture& p, TextRenderer&) {
         Backdrop(p);
         std::mt19937 random(7);
         // Ends may lie up to 40 pixels outside each side; y values are scaled by kHeight /
         // kWidth, so 360 becomes 270.
         std::uniform_int_distribution<int> near(-40, kWidth + 40);
         for (int i = 0; i < 400; ++i) {
             p.DrawLine(near(random), near(random) * kHeight / kWidth, near(random),
                        near(random) * kHeight / kWidth, random() & 0xFFFFFF);
         }
         // Ends lie a billion pixels out on either side, and both pictures must still agree on
         // which pixels the line crosses.
         p.DrawLine(-1000000000, -999999999, 1000000000, 1000000001, 0xFFFF00);
         p.DrawLine(5, 200, 5, -7, 0x00FFFF);       // a column, clipped
         p.DrawLine(330, 17, -3, 17, 0xFF00FF);     // a row, clipped
         p.DrawLine(160, 120, 160, 120, 0xFFFFFF);  // a point
         p.DrawLine(-10, -10, -20, -50, 0xFFFFFF);  // all outside
     }},
    {"CaptionsBlendedOntoBandsAndStrokes",
     [](ScreenPicture& p, TextRenderer& text) {
         Backdrop(p);
         p.DrawLine(0, 0, kWidth - 1, kHeight - 1, 0x00FF00);
         FontRequest title{kMincho, 26, true, true};
         // Fractional positions check that both pictures place and blend text the same way below a
         // whole pixel.
         p.DrawText(text, 37.5, 35.25, "QUIRANDEL", title, 0x00C8FF);
         FontRequest status{"", 13, false, false};
         // Starts left of the picture, so the caption is cut at the left edge.
         p.DrawText(text, -7.75, 110.5, "12-31-2026 23:59 half off the left", status, 0xFFFFFF);
         p.DrawText(text, 250, 228.5, "off the bottom right", status, 0xFF8000);
         // An empty string must draw nothing.
         p.DrawText(text, 10, 10, "", status, 0xFFFFFF);
     }},
    {"CopiedThenStretched",
     [](ScreenPicture& p, TextRenderer&) {
         p.CopyFrom(Noise(kWidth, kHeight, 3));
         testing::RecordingBackend backend;
         backend.screen = {200, 150, 32, 15, 15};
         // A 200x150 run-time picture, so StretchFrom must take pixels from a picture of the other
         // class and scale them up to 320x240.
         PixelPicture smaller(backend, 200, 150);
         smaller.CopyFrom(Noise(200, 150, 4));
         p.StretchFrom(smaller);
     }},
};

// The X server starts once per suite without a window manager; each test opens its own display
// connection and a mapped kWidth x kHeight window.
class ServerPictureTest : public ::testing::TestWithParam<DrawingCase> {
  protected:
    static void SetUpTestSuite() {
        desktop::XServer::Options options;
        options.windowManager = false;
        server_ = new desktop::XServer(options);
        // release() hands ownership to the raw pointer, which TearDownTestSuite deletes.
        renderer_ = MakeSystemTextRenderer().release();
    }
    static void TearDownTestSuite() {
        delete renderer_;
        delete server_;
    }

    void SetUp() override {
        // Every test stops here with the server's error message if the server did not come up.
        ASSERT_TRUE(server_->Ready()) << server_->Error();
        display_ = XOpenDisplay(server_->Display().c_str());
        ASSERT_NE(display_, nullptr);
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, kWidth, kHeight,
                                      0, 0, 0);
        XMapWindow(display_, window_);
        // XSync waits until the server has handled the creation and mapping, before any drawing
        // starts.
        XSync(display_, False);
    }
    void TearDown() override {
        // The window is not destroyed here; closing the display frees the client's windows with
        // it.
        if (display_ != nullptr) XCloseDisplay(display_);
    }

    // The window's pixels as the server shows them.
    Canvas WindowPixels() const {
        Canvas pixels(kWidth, kHeight);
        // Reads the window itself, so the result is what Present put on screen.
        XImage* image = XGetImage(display_, window_, 0, 0, kWidth, kHeight, AllPlanes, ZPixmap);
        // A failed read returns the canvas untouched, instead of reading through a null image.
        if (image == nullptr) return pixels;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x)
                pixels.Row(y)[x] = XGetPixel(image, x, y) & 0xFFFFFF;
        }
        XDestroyImage(image);
        return pixels;
    }

    static desktop::XServer* server_;
    static TextRenderer* renderer_;
    Display* display_ = nullptr;
    Window window_ = 0;
};

// Null until SetUpTestSuite sets them.
desktop::XServer* ServerPictureTest::server_ = nullptr;
TextRenderer* ServerPictureTest::renderer_ = nullptr;

// The first pixel that differs, for the failure message.
::testing::AssertionResult SamePixels(const Canvas& expected, const Canvas& actual) {
    // Sizes are compared first, so At is never called outside either canvas.
    if (expected.Width() != actual.Width() || expected.Height() != actual.Height()) {
        return ::testing::AssertionFailure() << "sizes differ";
    }
    for (int y = 0; y < expected.Height(); ++y) {
        for (int x = 0; x < expected.Width(); ++x) {
            // Only the low 24 bits are compared, so any bits above the colour are ignored on both
            // sides.
            const std::uint32_t want = expected.At(x, y) & 0xFFFFFF;
            const std::uint32_t got = actual.At(x, y) & 0xFFFFFF;
            if (want != got) {
                return ::testing::AssertionFailure()
                       << "at (" << x << ", " << y << "): " << std::hex << got << " instead of "
                       << want;
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// The same drawing goes to the run time's PixelPicture and to the server picture. The server
// picture must match the run time's pixels twice: when read back directly, and as shown in the
// window after Present.
TEST_P(ServerPictureTest, GivesTheRunTimesPixelsAndShowsThemOnPresent) {
    testing::RecordingBackend backend;
    backend.screen = {kWidth, kHeight, 32, 15, 15};
    PixelPicture own(backend, kWidth, kHeight);
    std::unique_ptr<X11ServerPicture> kept =
        X11ServerPicture::Create(display_, window_, kWidth, kHeight);
    ASSERT_NE(kept, nullptr);

    GetParam().draw(own, *renderer_);
    GetParam().draw(*kept, *renderer_);
    // Present comes before both reads, so WindowPixels sees the finished drawing.
    kept->Present();

    const Canvas expected = own.ReadPixels();
    EXPECT_TRUE(SamePixels(expected, kept->ReadPixels()));
    EXPECT_TRUE(SamePixels(expected, WindowPixels()));
}

INSTANTIATE_TEST_SUITE_P(Drawing, ServerPictureTest, ::testing::ValuesIn(kCases), CaseName());

// One picture the server keeps stretched onto another, bigger, smaller or
// wider than a band of rows, read from the server a row at a time.
class ServerToServerStretch : public ServerPictureTest {};

// Stretching one server picture into another must match Canvas::StretchFrom applied to the same
// noise, at every target size.
TEST_F(ServerToServerStretch, MatchesStretchingThePixels) {
    const Canvas noise = Noise(kWidth, kHeight, 5);
    std::unique_ptr<X11ServerPicture> source =
        X11ServerPicture::Create(display_, window_, kWidth, kHeight);
    ASSERT_NE(source, nullptr);
    source->CopyFrom(noise);
    // Targets shrink (61x45, 1x1, 320x2), grow (1031x777) and go very wide (4100x300); 320x2 keeps
    // the width but drops almost all rows.
    const std::pair<int, int> kSizes[] = {{61, 45}, {1, 1}, {1031, 777}, {4100, 300}, {320, 2}};
    for (const auto& [width, height] : kSizes) {
        // Labels any failure from this iteration with the target size.
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        std::unique_ptr<X11ServerPicture> target =
            X11ServerPicture::Create(display_, window_, width, height);
        ASSERT_NE(target, nullptr);
        target->StretchFrom(*source);
        Canvas expected(width, height);
        expected.StretchFrom(noise);
        EXPECT_TRUE(SamePixels(expected, target->ReadPixels()));
    }
}

TEST(ServerPicture, DetachedPictureIgnoresDrawing) {
    desktop::XServer::Options options;
    options.windowManager = false;
    desktop::XServer server(options);
    ASSERT_TRUE(server.Ready()) << server.Error();
    Display* display = XOpenDisplay(server.Display().c_str());
    ASSERT_NE(display, nullptr);
    const Window window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 64, 48, 0, 0, 0);
    std::unique_ptr<X11ServerPicture> picture = X11ServerPicture::Create(display, window, 64, 48);
    ASSERT_NE(picture, nullptr);
    // Detach comes before the window is destroyed; XSync makes sure the destroy has reached the
    // server before any drawing is tried.
    picture->Detach();
    XDestroyWindow(display, window);
    XSync(display, False);
    picture->Fill(0xFFFFFF);
    picture->DrawLine(0, 0, 63, 20, 0xFF0000);
    picture->Present();
    // The line misses (10, 10), so 0 there shows that Fill was not applied either.
    EXPECT_EQ(picture->ReadPixels().At(10, 10), 0u);
    XCloseDisplay(display);
}

}  // namespace
}  // namespace quirandel
