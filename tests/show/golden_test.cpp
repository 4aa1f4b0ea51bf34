// One complete figure, rendered on the virtual backend, against a committed
// image. Regenerate on purpose with
//   QUIRANDEL_UPDATE_GOLDEN=1 build/tests/show/show_tests --gtest_filter='Golden*'
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "platform/virtual/png_writer.h"
#include "platform/virtual/tracing_runtime.h"
#include "tests/show/show_rig.h"
#include "tests/support/png_reader.h"

namespace quirandel::testing {
namespace {

const std::string kGoldenDir = QUIRANDEL_GOLDEN_DIR;

// The screen at the start of the first pass's one-second rest: the first
// figure complete over the row gradient. No text renderer, so installed
// fonts cannot change the picture.
Canvas FirstFigure() {
    VirtualScreen screen = SmallScreen(200, 150);
    screen.seed = 20031214;
    VirtualBackend backend(screen);
    RasterRuntime runtime(backend, nullptr);
    TracingRuntime tracer(runtime, runtime, nullptr);
    Form1 form(tracer, tracer);
    std::optional<Canvas> frame;
    struct Captured {};
    tracer.OnSleep([&](Long ms) {
        if (ms == kPassRestMs) {
            frame.emplace(runtime.Screen());
            throw Captured{};
        }
    });
    try {
        runtime.Run(form);
    } catch (const Captured&) {
    }
    EXPECT_TRUE(frame.has_value());
    return frame.value_or(Canvas(1, 1));
}

TEST(Golden, FirstFigureIsPixelExact) {
    const Canvas actual = FirstFigure();
    const std::string golden = kGoldenDir + "/first-figure.png";
    if (std::getenv("QUIRANDEL_UPDATE_GOLDEN") != nullptr) {
        ASSERT_EQ(WritePng(actual, golden), "");
        GTEST_SKIP() << "golden image written: " << golden;
    }
    const DecodedPng expected = ReadPng(golden);
    ASSERT_TRUE(expected.Ok()) << "missing golden image " << golden
                               << " (set QUIRANDEL_UPDATE_GOLDEN=1 to write it)";
    ASSERT_EQ(expected.width, actual.Width());
    ASSERT_EQ(expected.height, actual.Height());
    for (int y = 0; y < expected.height; ++y) {
        for (int x = 0; x < expected.width; ++x) {
            const std::uint32_t want = expected.At(x, y);
            if (actual.At(x, y) != want) {
                const std::string saved = ::testing::TempDir() + "first-figure-actual.png";
                WritePng(actual, saved);
                FAIL() << "first differing pixel (" << x << ", " << y << "): got " << std::hex
                       << actual.At(x, y) << ", want " << want << "; actual image saved as "
                       << saved;
            }
        }
    }
}

}  // namespace
}  // namespace quirandel::testing
