// The Linux renderer's own promises: fractional sizes, the box a caption
// changes, and a clear outcome when fontconfig knows no font at all.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/text/text_renderer.h"
#include "tests/platform/text/ink.h"
#include "tests/support/temp_folder.h"

namespace quirandel {
namespace {

TEST(FontconfigText, FractionalPixelSizesAreHonoured) {
    const std::unique_ptr<TextRenderer> renderer = MakeSystemTextRenderer();
    // Snapping to whole pixel sizes would draw 40.5 exactly as 40 or 41.
    const std::string line = "QUIRANDEL QUIRANDEL";
    const int at40 = InkOf(*renderer, line, {kMincho, 40, false, false}).box.Width();
    const int at40half = InkOf(*renderer, line, {kMincho, 40.5, false, false}).box.Width();
    const int at41 = InkOf(*renderer, line, {kMincho, 41, false, false}).box.Width();
    EXPECT_LT(at40, at40half);
    EXPECT_LT(at40half, at41);
}

// Captions drawn on pixels read back a box at a time need the box first.
TEST(FontconfigText, ExtentHoldsEveryPixelDrawn) {
    const std::unique_ptr<TextRenderer> renderer = MakeSystemTextRenderer();
    struct Caption {
        double x;
        double y;
        const char* text;
        FontRequest font;
    };
    const Caption captions[] = {
        {237.5, 135, "QUIRANDEL", {kMincho, 26, true, true}},
        {-7.75, 110.5, "12-31-2026 23:59", {"", 13, false, false}},
        {300.25, 470.5, "off the bottom right", {"", 40.5, true, false}},
        {10, 10, "", {"", 13, false, false}},
    };
    for (const Caption& c : captions) {
        Canvas canvas(640, 480);
        const PixelRect drawn = renderer->Draw(canvas, c.x, c.y, c.text, c.font, 0xFFFFFF);
        const PixelRect extent = renderer->Extent(c.x, c.y, c.text, c.font);
        EXPECT_EQ(Union(drawn, extent), extent) << c.text;
        EXPECT_EQ(drawn.Empty(), std::string(c.text).empty()) << c.text;
    }
}

TEST(TextWithoutFonts, DrawsNothingAndSaysSoOnce) {
    // A fontconfig set-up that knows no font directory at all.
    const TempFolder temp;
    const std::string& folder = temp.Path();
    const std::string config = folder + "/fonts.conf";
    std::ofstream(config) << "<?xml version=\"1.0\"?>\n<fontconfig>\n<cachedir>" << folder
                          << "</cachedir>\n</fontconfig>\n";
    const char* previous = std::getenv("FONTCONFIG_FILE");
    const std::string saved = previous != nullptr ? previous : "";
    setenv("FONTCONFIG_FILE", config.c_str(), 1);

    ::testing::internal::CaptureStderr();
    Canvas canvas(200, 60);
    {
        auto renderer = MakeSystemTextRenderer();
        renderer->Draw(canvas, 5, 5, "QUIRANDEL", {kMincho, 26, true, true}, kWhite);
        renderer->Draw(canvas, 5, 5, "PRODUCED BY KVT", {kMincho, 16, false, false}, kWhite);
    }
    const std::string said = ::testing::internal::GetCapturedStderr();

    if (previous != nullptr) {
        setenv("FONTCONFIG_FILE", saved.c_str(), 1);
    } else {
        unsetenv("FONTCONFIG_FILE");
    }
    EXPECT_EQ(InkOn(canvas, 0).pixels, 0);
    const std::string message = "quirandel: no usable font; captions are skipped\n";
    EXPECT_EQ(said, message);
}
}  // namespace
}  // namespace quirandel
