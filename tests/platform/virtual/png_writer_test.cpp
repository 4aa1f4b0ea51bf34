/*
 * Writes canvases with WritePng into a temporary folder and checks the result in three ways. It
 * decodes the file with the test PNG reader, compares the bytes of two writes of one canvas, and
 * checks the message returned for a path whose folder does not exist. An empty string from
 * WritePng means the write succeeded.
 */
#include "platform/virtual/png_writer.h"
#include "tests/support/png_reader.h"

#include "platform/surface.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace quirandel {
namespace {

namespace fs = std::filesystem;

class PngWriterTest : public ::testing::Test {
  protected:
    const TempFolder folder_;
    const fs::path dir_ = folder_.Path();
};

TEST_F(PngWriterTest, DecodesToTheCanvasPixels) {
    Canvas canvas(37, 11);  // odd sizes: rows of the canvas and of the file differ in pitch
    canvas.Fill(PixelFromColour(RgbColour(0, 0, 100)));
    canvas.FillRect({3, 2, 9, 5}, PixelFromColour(RgbColour(255, 200, 0)));
    canvas.DrawLine(0, 10, 36, 0, PixelFromColour(RgbColour(1, 2, 3)));
    const std::string path = (dir_ / "frame.png").string();

    ASSERT_EQ(WritePng(canvas, path), "");

    const testing::DecodedPng decoded = testing::ReadPng(path);
    ASSERT_EQ(decoded.width, 37);
    ASSERT_EQ(decoded.height, 11);
    for (int y = 0; y < canvas.Height(); ++y) {
        for (int x = 0; x < canvas.Width(); ++x) {
            // Every pixel is compared, so the fill, the rectangle and the near-black diagonal must
            // all survive exactly.
            ASSERT_EQ(decoded.At(x, y), canvas.At(x, y)) << x << "," << y;
        }
    }
}

// Writing the same canvas twice must give identical files, so nothing that varies between writes
// may enter the output.
TEST_F(PngWriterTest, SameCanvasSameBytes) {
    Canvas canvas(64, 48);
    canvas.DrawLine(0, 0, 63, 47, 0x00ffc800);
    ASSERT_EQ(WritePng(canvas, (dir_ / "a.png").string()), "");
    ASSERT_EQ(WritePng(canvas, (dir_ / "b.png").string()), "");
    std::ifstream a(dir_ / "a.png", std::ios::binary), b(dir_ / "b.png", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(a), {}),
              std::string(std::istreambuf_iterator<char>(b), {}));
}

TEST_F(PngWriterTest, UnwritablePathIsOneLineNotACrash) {
    // The "missing" folder is never created, so the write must fail with a non-empty message that
    // has no line break.
    const std::string problem = WritePng(Canvas(4, 4), (dir_ / "missing" / "x.png").string());
    EXPECT_NE(problem, "");
    EXPECT_EQ(problem.find('\n'), std::string::npos);
}

}  // namespace
}  // namespace quirandel
