// One complete figure, rendered on the virtual backend, against a committed
// image. Regenerate on purpose with
//   QUIRANDEL_UPDATE_GOLDEN=1 build/tests/show/show_tests --gtest_filter='Golden*'
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <optional>

#include "platform/virtual/png_writer.h"
#include "platform/virtual/tracing_runtime.h"
#include "tests/show/show_rig.h"

namespace quirandel::testing {
namespace {

const std::string kGoldenDir = QUIRANDEL_GOLDEN_DIR;

std::optional<std::vector<std::uint32_t>> ReadPng(const std::string& path, int& width,
                                                  int& height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
    image.format = PNG_FORMAT_BGRA;  // 0xAARRGGBB words on a little-endian machine
    std::vector<std::uint32_t> pixels(std::size_t(image.width) * image.height);
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        return std::nullopt;
    }
    width = int(image.width);
    height = int(image.height);
    for (auto& p : pixels) p &= 0x00FFFFFFu;
    return pixels;
}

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
        if (ms == 1000) {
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
    int width = 0;
    int height = 0;
    const auto expected = ReadPng(golden, width, height);
    ASSERT_TRUE(expected) << "missing golden image " << golden
                          << " (set QUIRANDEL_UPDATE_GOLDEN=1 to write it)";
    ASSERT_EQ(width, actual.Width());
    ASSERT_EQ(height, actual.Height());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint32_t want = (*expected)[std::size_t(y) * width + x];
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
