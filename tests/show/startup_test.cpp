/*
 * Runs the show's start-up and exit through a fresh ShowRig per test, checking the screen fields,
 * the palette mode, the order of the first procedures and which inputs end the show and when. Each
 * test may set screen properties or script input on the virtual backend, then runs the virtual
 * clock to a stop time. RunUntil(1) stops inside the title card, so only the start-up steps have
 * run. RunUntil(600000) leaves room for an exit to finish through Form_QueryUnload, and
 * ASSERT_TRUE on it demands that it did. The entry log gives the order of procedures entered,
 * which the tests compare with expected lists.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/show/show_rig.h"
#include "tests/support/case_name.h"

namespace quirandel::testing {
namespace {

// One screen size and the TextScale the form is expected to derive from it.
struct WidthCase {
    int width;
    int height;
    float textScale;
};

class TextScaleByWidth : public ::testing::TestWithParam<WidthCase> {};

// The table pins three scales: 0.75 at 640 wide, 1.25 at 1024, and 1.0 at 800, 1280 and 1023. The
// 1023 case is one pixel short of 1024 and still gets 1.0, so the scale is not proportional to the
// width.
TEST_P(TextScaleByWidth, FollowsTheScreenWidth) {
    const WidthCase c = GetParam();
    ShowRig rig(SmallScreen(c.width, c.height));
    rig.RunUntil(1);  // stops in the title card's pause
    EXPECT_EQ(rig.form.TextScale, c.textScale);
    EXPECT_EQ(rig.form.ScreenW, static_cast<float>(c.width));
    EXPECT_EQ(rig.form.ScreenH, static_cast<float>(c.height));
    EXPECT_EQ(rig.form.CenterX, c.width / 2.0f);
    EXPECT_EQ(rig.form.CenterY, c.height / 2.0f);
    // TwipsPerPixel is expected to stay 15 whatever the width.
    EXPECT_EQ(rig.form.TwipsPerPixel, 15.0f);
}

INSTANTIATE_TEST_SUITE_P(Widths, TextScaleByWidth,
                         ::testing::Values(WidthCase{640, 480, 0.75f}, WidthCase{1024, 768, 1.25f},
                                           WidthCase{800, 600, 1.0f}, WidthCase{1280, 1024, 1.0f},
                                           WidthCase{1023, 768, 1.0f}),
                         [](const ::testing::TestParamInfo<WidthCase>& param) {
                             // Names such as "640Wide"; the widths differ, so every case name is
                             // unique as gtest requires.
                             return std::to_string(param.param.width) + "Wide";
                         });

// The parameter is the display's bits per pixel.
class PaletteByDepth : public ::testing::TestWithParam<int> {};

// Only a display of exactly 8 bits per pixel keeps a plain black backdrop.
TEST_P(PaletteByDepth, OnlyEightBitsMeansPaletteMode) {
    VirtualScreen screen = SmallScreen();
    screen.bitsPerPixel = GetParam();
    ShowRig rig(screen);
    rig.RunUntil(1);
    // 4 bits is not palette mode either; only the value 8 counts.
    const bool palette = GetParam() == 8;
    EXPECT_EQ(rig.form.PaletteMode, palette ? 1 : 0);
    // The middle row band is blue level 100 unless the display is 8-bit.
    EXPECT_EQ(rig.Pixel(160, 120), palette ? 0u : 100u);
    EXPECT_EQ(rig.form.CycleNo, 0);  // still inside the title card
}

INSTANTIATE_TEST_SUITE_P(Depths, PaletteByDepth, ::testing::Values(4, 8, 15, 16, 24, 32),
                         [](const ::testing::TestParamInfo<int>& param) {
                             return std::to_string(param.param) + "Bits";
                         });

// The default SmallScreen is 320 by 240. StartSeconds counts seconds since midnight: 9 * 3600 + 58
// * 60 = 35880 for 09:58.
TEST(StartUp, TakesTheScreenThenOpensWithTheTitleCard) {
    ShowRig rig;
    rig.RunUntil(1);
    EXPECT_TRUE(rig.backend.Shown());
    EXPECT_TRUE(rig.backend.OnTop());
    EXPECT_FALSE(rig.backend.PointerVisible());
    const std::vector<std::string> expected = {"Form_Load", "StartMusic", "PaintRowBackdrop",
                                               "ShowTitleCard"};
    EXPECT_EQ(rig.log.procs, expected);
    EXPECT_EQ(rig.form.StartSeconds, 9 * 3600 + 58 * 60);
    EXPECT_EQ(rig.form.StartDay, 14);
}

// RunUntil returning true means the show ended through its exit steps, not at the clock limit.
TEST(StartUp, SecondInstanceEndsBeforeAnythingIsShown) {
    VirtualScreen screen = SmallScreen();
    screen.anotherInstance = true;
    ShowRig rig(screen);
    EXPECT_TRUE(rig.RunUntil(100000));
    EXPECT_TRUE(rig.backend.Ended());
    EXPECT_FALSE(rig.backend.Shown());
    EXPECT_EQ(rig.backend.Presents(), 0);
    EXPECT_TRUE(rig.backend.PointerVisible());
    EXPECT_EQ(rig.log.procs, std::vector<std::string>{"Form_Load"});
    // A clock still at 0 shows it ended without waiting on any pause.
    EXPECT_EQ(rig.backend.NowMs(), 0);
}

// The kinds of input the exit table can script on the virtual backend.
enum class Input { Click, Key, Close, PointerMoved };

struct ExitCase {
    Input input;
    std::int64_t atMs;
    std::int64_t endsByMs;  // the pump that handles it
    // The procedure expected just before Form_QueryUnload, or nullptr when that one is not
    // checked.
    const char* handler;
};

class ExitSteps : public ::testing::TestWithParam<ExitCase> {};

// Any click, character key or close request gives the desktop back: pointer
// shown, in the centre, process ended, nothing resumed.
TEST_P(ExitSteps, GiveTheDesktopBack) {
    const ExitCase c = GetParam();
    ShowRig rig;
    switch (c.input) {
        case Input::Click:
            rig.backend.ClickAt(c.atMs);
            break;
        case Input::Key:
            // 27 is the ASCII escape character.
            rig.backend.KeyAt(c.atMs, 27);
            break;
        case Input::Close:
            rig.backend.CloseAt(c.atMs);
            break;
        case Input::PointerMoved:
            rig.backend.PointerMovedAt(c.atMs);
            break;
    }
    ASSERT_TRUE(rig.RunUntil(600000));
    EXPECT_TRUE(rig.backend.Ended());
    EXPECT_TRUE(rig.backend.PointerVisible());
    // 160 by 120 is the centre of the 320 by 240 default screen.
    EXPECT_EQ(rig.backend.PointerX(), 160);
    EXPECT_EQ(rig.backend.PointerY(), 120);
    EXPECT_LE(rig.backend.NowMs(), c.endsByMs);
    EXPECT_TRUE(rig.backend.SoundLog().empty());  // no music file, no stop request
    const auto& procs = rig.log.procs;
    // At least the handler and Form_QueryUnload must be logged before the last two entries are
    // indexed.
    ASSERT_GE(procs.size(), 2u);
    EXPECT_EQ(procs.back(), "Form_QueryUnload");
    if (c.handler != nullptr) {
        EXPECT_EQ(procs[procs.size() - 2], c.handler);
    }
}

// Names such as "ClickAt1000". kInputs is indexed by the enum's value, so it must list names in
// the order of Input.
std::string ExitName(const ::testing::TestParamInfo<ExitCase>& param) {
    static constexpr const char* kInputs[] = {"Click", "Key", "Close", "PointerMoved"};
    std::string name = kInputs[int(param.param.input)];
    name += "At";
    name += std::to_string(param.param.atMs);
    return name;
}

INSTANTIATE_TEST_SUITE_P(Inputs, ExitSteps,
                         ::testing::Values(
                             // During the title card: handled at the pump after its three seconds.
                             ExitCase{Input::Click, 1000, 3000, "Form_Click"},
                             // While a figure is drawn: within one stroke pause.
                             ExitCase{Input::Click, 10000, 10070, "Form_Click"},
                             ExitCase{Input::Key, 10000, 10070, "Form_KeyPress"},
                             ExitCase{Input::Close, 10000, 10070, nullptr},
                             // A screen saver's pointer moved away: the form
                             // is unloaded as its click handler asks.
                             ExitCase{Input::PointerMoved, 1000, 3000, nullptr},
                             ExitCase{Input::PointerMoved, 10000, 10070, nullptr}),
                         ExitName);

// A click at 500 ms is only handled at the pump at 3000 ms, and since Form_Activate is never
// entered, the cycle never begins.
TEST(StartUp, ClickDuringTheTitleCardEndsBeforeTheCycle) {
    ShowRig rig;
    rig.backend.ClickAt(500);
    ASSERT_TRUE(rig.RunUntil(600000));
    EXPECT_EQ(rig.backend.NowMs(), 3000);
    EXPECT_EQ(std::count(rig.log.procs.begin(), rig.log.procs.end(), "Form_Activate"), 0);
}

}  // namespace
}  // namespace quirandel::testing
