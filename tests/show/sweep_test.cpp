/*
 * Checks the sweep: the stroke count and last angle for each step, the depth-to-level mapping, the
 * two rounding helpers, and that strokes change only the depth channel. The tests set Form1's
 * fields directly and call SweepDown or SweepUp without running the show. The rig's onEntry
 * callback sees the form's fields at each RotatePoint entry. The virtual clock after a sweep
 * equals strokes times StepDelayMs, which shows that each stroke pauses once.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "tests/show/show_rig.h"
#include "tests/support/case_name.h"

namespace quirandel::testing {
namespace {

// One sweep step with its expected stroke count and the allowed range of the last angle's
// shortfall.
struct SweepCase {
    float step;
    int strokes;
    double minShortfall;  // degrees the last angle falls short of the last bound
    double maxShortfall;
};

class SweepStrokes : public ::testing::TestWithParam<SweepCase> {};

// The angle accumulates in single precision from whole-number bounds, so the
// stroke count is fixed per step whatever the start angle and direction.
TEST_P(SweepStrokes, CountAndLastAngleDependOnlyOnTheStep) {
    const SweepCase c = GetParam();
    // SweepDown starts at start + 360 and sweeps down toward start; SweepUp starts at start and
    // sweeps up toward start + 360.
    for (bool down : {true, false}) {
        for (int start : {0, 1, 45, 90, 179, 180, 271, 359}) {
            ShowRig rig;
            std::vector<float> angles;
            rig.log.onEntry = [&](const char* proc, const Form1& f) {
                if (std::string(proc) == "RotatePoint") angles.push_back(f.SweepAngle);
            };
            rig.runtime.SetScale(-200, 220, 200, -180);  // the world scale
            Form1& f = rig.form;
            f.StartAngle = static_cast<Integer>(start);
            f.SweepStep = c.step;
            // Rounded to the nearest whole: 0.3f * 100.0 is 30.0000001..., giving 30; 0.5 gives
            // 50; 0.7f gives 70.
            f.StepDelayMs = RoundToInteger(c.step * 100.0);
            f.ZFreq = 4;
            f.SegTurns = down ? 2 : 8;
            f.DepthChannel = 1;
            if (down) {
                f.SweepDown();
            } else {
                f.SweepUp();
            }
            SCOPED_TRACE(::testing::Message() << (down ? "down" : "up") << " from " << start);
            // ASSERT returns from the whole test, so a wrong count skips the remaining starts; it
            // also keeps front() and back() off an empty vector.
            ASSERT_EQ(static_cast<int>(angles.size()), c.strokes);
            EXPECT_EQ(angles.front(), static_cast<float>(down ? start + 360 : start));
            // For 0.5, 720 steps reach the bound exactly, so 721 strokes with shortfall 0. For
            // 0.7, 514 steps reach 359.8, so 515 strokes and about 0.2 short. For 0.3, 1200 steps
            // give 1201 strokes, and single-precision error leaves 0.0015 to 0.0155 short.
            const double shortfall =
                down ? angles.back() - double(start) : double(start + 360) - angles.back();
            EXPECT_GE(shortfall, c.minShortfall);
            EXPECT_LE(shortfall, c.maxShortfall);
            // Every stroke is shown before its pause.
            EXPECT_GE(rig.backend.Presents(), c.strokes);
            // For example 721 strokes at 50 ms leave the clock at 36050 ms.
            EXPECT_EQ(rig.backend.NowMs(), std::int64_t{c.strokes} * f.StepDelayMs);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Steps, SweepStrokes,
                         ::testing::Values(SweepCase{0.3f, 1201, 0.0015, 0.0155},
                                           SweepCase{0.5f, 721, 0.0, 0.0},
                                           SweepCase{0.7f, 515, 0.15, 0.25}),
                         [](const ::testing::TestParamInfo<SweepCase>& param) {
                             // Names such as "721Strokes"; each step has a different count.
                             return std::to_string(param.param.strokes) + "Strokes";
                         });

// A view depth and the level DepthLevel is expected to give for it.
struct DepthCase {
    float viewZ;
    int level;
};

class DepthLevels : public ::testing::TestWithParam<DepthCase> {};

// ViewZ + 155, ties to even, limited to 0 ... 255.
TEST_P(DepthLevels, FollowTheDepth) {
    EXPECT_EQ(DepthLevel(GetParam().viewZ), GetParam().level);
}

// Traced: 99.5 + 155 = 254.5 ties to even 254; 99.6 gives 254.6, rounded to 255; -154.5 gives 0.5,
// rounded to 0; -154.25 gives 0.75, rounded to 1; -100.5 gives 54.5, rounded to 54; -99.5 gives
// 55.5, rounded to 56; sums past 255 or below 0 are clamped.
INSTANTIATE_TEST_SUITE_P(Limits, DepthLevels,
                         ::testing::Values(DepthCase{0.0f, 155}, DepthCase{99.5f, 254},
                                           DepthCase{99.6f, 255}, DepthCase{100.5f, 255},
                                           DepthCase{159.3f, 255}, DepthCase{-154.5f, 0},
                                           DepthCase{-154.25f, 1}, DepthCase{-159.3f, 0},
                                           DepthCase{-100.5f, 54}, DepthCase{-99.5f, 56}),
                         [](const ::testing::TestParamInfo<DepthCase>& param) {
                             // The default stream precision prints 99.5 as "99.5", spelled
                             // "Depth99Point5"; -154.5 becomes "DepthMinus154Point5".
                             std::ostringstream depth;
                             depth << "Depth" << param.param.viewZ;
                             return SpelledName(depth.str());
                         });

TEST(Rounding, StoringRoundsHalfToEven) {
    const std::vector<std::pair<double, int>> cases = {
        {0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {29.9999, 30}, {70.0000001, 70}};
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(RoundToInteger(value), expected) << value;
        EXPECT_EQ(RoundToLong(value), expected) << value;
    }
}

// Each stroke's depth channel follows the depth of the point it was drawn
// for; the other two channels stay as the cycle set them.
TEST(Sweep, OnlyTheDepthChannelChangesFromStrokeToStroke) {
    ShowRig rig;
    Form1& f = rig.form;
    f.StartAngle = 10;
    f.SweepStep = 0.5f;
    f.StepDelayMs = 50;
    f.ZFreq = 4;
    f.SegTurns = 3;
    // With DepthChannel 2 the checks below expect Blue to carry the depth level.
    f.DepthChannel = 2;
    f.Red = 17;
    f.Green = 254;
    f.TiltA = static_cast<Single>(30 * kDegree);
    f.TiltB = static_cast<Single>(-60 * kDegree);
    int checked = 0;
    bool first = true;
    rig.log.onEntry = [&](const char* proc, const Form1& form) {
        if (std::string(proc) != "RotatePoint") return;
        // At the entry, the view fields and the colour are the previous stroke's.
        if (!first) {
            EXPECT_EQ(form.Blue, DepthLevel(form.ViewZ));
            // The second segment angle is the first plus 180, stored in single precision.
            EXPECT_EQ(form.SegAngle2, static_cast<Single>(form.SegAngle1 + 180.0));
            ++checked;
        }
        first = false;
        EXPECT_EQ(form.Red, 17);
        EXPECT_EQ(form.Green, 254);
    };
    f.SweepDown();
    // A 0.5 step gives 721 strokes, and the first entry has no previous stroke to check, which
    // leaves 720.
    EXPECT_EQ(checked, 720);
}

}  // namespace
}  // namespace quirandel::testing
