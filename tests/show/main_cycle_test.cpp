#include <gtest/gtest.h>

#include <set>

#include "tests/show/show_rig.h"

namespace quirandel::testing {
namespace {

struct Pass {
    std::string sweep;
    int cycleNo = 0;
    int segTurns = 0;
    std::string backdrop;  // painted at the start of the pass, if any
};

// Runs `passes` whole passes and notes, for each, its sweep with the fields at
// the sweep's entry and the backdrop painted before it.
std::vector<Pass> RunPasses(ShowRig& rig, int passes) {
    std::vector<Pass> seen;
    std::string pendingBackdrop;
    rig.log.onEntry = [&](const char* proc, const Form1& f) {
        const std::string p = proc;
        if (p == "PaintRowBackdrop" || p == "PaintColumnBackdrop") pendingBackdrop = p;
        if (p == "Form_Activate") pendingBackdrop.clear();  // the start-up backdrop
        if (p != "SweepDown" && p != "SweepUp") return;
        // The figure parameters as the cycle drew them.
        EXPECT_TRUE(f.TiltADeg >= 0 && f.TiltADeg <= 359) << f.TiltADeg;
        EXPECT_TRUE(f.TiltBDeg >= -90 && f.TiltBDeg <= 89) << f.TiltBDeg;
        EXPECT_EQ(f.TiltA, static_cast<Single>(f.TiltADeg * kDegree));
        EXPECT_EQ(f.TiltB, static_cast<Single>(f.TiltBDeg * kDegree));
        EXPECT_EQ(f.TiltC, 0.0f);
        EXPECT_TRUE(f.DepthChannel >= 0 && f.DepthChannel <= 2);
        EXPECT_TRUE(f.ZFreq == 1 || f.ZFreq == 4 || f.ZFreq == 5) << f.ZFreq;
        EXPECT_TRUE(f.SweepStep == 0.3f || f.SweepStep == 0.5f || f.SweepStep == 0.7f);
        EXPECT_EQ(f.StepDelayMs, RoundToInteger(f.SweepStep * 100.0));
        EXPECT_TRUE(f.StartAngle >= 0 && f.StartAngle <= 359);
        const Integer channels[] = {f.Red, f.Green, f.Blue};
        for (int c = 0; c < 3; ++c) {
            if (c != f.DepthChannel) {
                EXPECT_LE(channels[c], 254) << "channel " << c;
            }
        }
        seen.push_back({p, f.CycleNo, f.SegTurns, pendingBackdrop});
        pendingBackdrop.clear();
        // Once the wanted passes are done, a click ends the show at the next pump.
        if (static_cast<int>(seen.size()) == passes + 1) rig.backend.ClickAt(rig.backend.NowMs());
    };
    rig.RunUntil(std::int64_t{passes + 2} * 40000);
    return seen;
}

// Start-up leaves CycleNo at 1; from the third pass on the passes repeat with a
// period of five: column backdrop and upward sweeps on three passes, the row
// backdrop and downward sweeps on two, a status line with each backdrop.
TEST(MainCycle, FivePassRhythm) {
    for (std::uint64_t seed : {1u, 2u, 3u}) {
        VirtualScreen screen = SmallScreen();
        screen.seed = seed;
        ShowRig rig(screen);
        const auto passes = RunPasses(rig, 12);
        ASSERT_GE(passes.size(), 12u);
        const struct {
            const char* sweep;
            int cycleNo;
            const char* backdrop;
        } expected[] = {
            {"SweepDown", 1, ""},
            {"SweepDown", 2, ""},
            {"SweepUp", 3, "PaintColumnBackdrop"},
            {"SweepUp", 4, ""},
            {"SweepUp", 5, ""},
            {"SweepDown", 1, "PaintRowBackdrop"},
            {"SweepDown", 2, ""},
            {"SweepUp", 3, "PaintColumnBackdrop"},
            {"SweepUp", 4, ""},
            {"SweepUp", 5, ""},
            {"SweepDown", 1, "PaintRowBackdrop"},
            {"SweepDown", 2, ""},
        };
        for (std::size_t i = 0; i < 12; ++i) {
            SCOPED_TRACE(::testing::Message() << "seed " << seed << ", pass " << i + 1);
            EXPECT_EQ(passes[i].sweep, expected[i].sweep);
            EXPECT_EQ(passes[i].cycleNo, expected[i].cycleNo);
            EXPECT_EQ(passes[i].backdrop, expected[i].backdrop);
            const std::set<int> turns =
                passes[i].sweep == "SweepDown" ? std::set<int>{1, 2, 3} : std::set<int>{4, 8, 12};
            EXPECT_TRUE(turns.count(passes[i].segTurns)) << passes[i].segTurns;
        }
        // One status line per backdrop of the cycle (passes 3, 6, 8, 11 and the
        // 13th, which the click ends); the title card only once.
        EXPECT_EQ(rig.log.Count("ShowTitleCard"), 1);
        EXPECT_EQ(rig.log.Count("ShowStatusLine"), 5);
    }
}

TEST(MainCycle, SameSeedSameShow) {
    auto firstFigure = [](std::uint64_t seed) {
        VirtualScreen screen = SmallScreen();
        screen.seed = seed;
        ShowRig rig(screen);
        std::vector<int> params;
        rig.log.onEntry = [&](const char* proc, const Form1& f) {
            if (std::string(proc) == "SweepDown" && params.empty()) {
                params = {f.TiltADeg, f.TiltBDeg, f.DepthChannel, f.Red,        f.Green,
                          f.Blue,     f.ZFreq,    f.StepDelayMs,  f.StartAngle, f.SegTurns};
            }
        };
        rig.RunUntil(4000);
        return params;
    };
    EXPECT_EQ(firstFigure(42), firstFigure(42));
    EXPECT_NE(firstFigure(42), firstFigure(43));
}

}  // namespace
}  // namespace quirandel::testing
