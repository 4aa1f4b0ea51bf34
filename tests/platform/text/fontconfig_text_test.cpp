// The Linux renderer's own promises: fractional sizes, and a clear outcome
// when fontconfig knows no font at all.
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
