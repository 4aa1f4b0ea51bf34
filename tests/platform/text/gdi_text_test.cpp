// The Windows renderer's own promises: the face it settles on, and whole
// pixel sizes.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/text/gdi_text.h"
#include "tests/platform/text/ink.h"

namespace quirandel {
namespace {

// GdiFaceFor may settle on a different name than the one asked for, so the requested kMincho and
// both named faces all count.
bool IsMincho(const std::string& face) {
    return face == kMincho || face == "MS Mincho" || face == "IPAMincho";
}

TEST(GdiText, TheMinchoFaceOrAStandInForItIsChosen) {
    // A face counts as installed only when GdiFaceFor returns the very name it was asked for; the
    // test skips if neither face comes back.
    if (GdiFaceFor({"IPAMincho", 26, false, false}) != "IPAMincho" &&
        GdiFaceFor({"MS Mincho", 26, false, false}) != "MS Mincho") {
        GTEST_SKIP() << "no Mincho face is installed";
    }
    // The face must not change with weight or slant, so all four bold and italic combinations are
    // checked.
    for (const bool bold : {false, true}) {
        for (const bool italic : {false, true}) {
            const std::string face = GdiFaceFor({kMincho, 26, bold, italic});
            EXPECT_TRUE(IsMincho(face)) << face << " bold " << bold << " italic " << italic;
        }
    }
}

TEST(GdiText, AMissingFaceFallsBackToAFaceThatExists) {
    const std::string face = GdiFaceFor({"No Such Face Quirandel", 26, false, false});
    EXPECT_FALSE(face.empty());
    EXPECT_NE(face, "No Such Face Quirandel");
}

TEST(GdiText, SizesAreWholePixels) {
    const std::unique_ptr<TextRenderer> renderer = MakeSystemTextRenderer();
    const std::string line = "QUIRANDEL QUIRANDEL";
    const Ink at40 = InkOf(*renderer, line, {kMincho, 40, false, false});
    const Ink at40point4 = InkOf(*renderer, line, {kMincho, 40.4, false, false});
    const Ink at44 = InkOf(*renderer, line, {kMincho, 44, false, false});
    // 40.4 must round to 40, giving the same width and the same ink count, while 44 must be
    // visibly wider, so rounding is not a no-op.
    EXPECT_EQ(at40point4.box.Width(), at40.box.Width());
    EXPECT_EQ(at40point4.pixels, at40.pixels);
    EXPECT_LT(at40.box.Width(), at44.box.Width());
}

}  // namespace
}  // namespace quirandel
