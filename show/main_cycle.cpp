// The main cycle: one random figure per pass, backdrops on two passes of
// every five, a one-second rest between figures. It never returns; only a
// close request inside one of its pumps ends it.
#include <cmath>

#include "show/form1.h"
#include "show/poison.h"  // last: see the header

namespace quirandel {

void Form1::SetWorldScale() {
    // y grows upwards; the centre of the screen is (0, 20).
    rt_.SetScale(-200, 220, 200, -180);
}

void Form1::SetPixelScale() {
    rt_.SetScale(0, 0, ScreenW, ScreenH);
}

void Form1::Form_Activate() {
    Entered("Form_Activate");
    SetWorldScale();
    SweepKind = 1;
    for (;;) {
        rt_.Clear();
        if (CycleNo > 5) {
            SweepKind = 1;
            SetPixelScale();
            PaintRowBackdrop();  // resets CycleNo to 1
            SetWorldScale();
        } else if (CycleNo == 3) {
            SweepKind = 2;
            SetPixelScale();
            PaintColumnBackdrop();
            SetWorldScale();
        }
        rt_.PumpEvents();
        DrawFigureParameters();
        rt_.PumpEvents();
        if (SweepKind == 1) {
            SegTurns = static_cast<Integer>(std::floor(rt_.Random() * 3.0 + 1));
            SweepDown();
        } else {
            SegTurns = RoundToInteger(std::floor(rt_.Random() * 3.0 + 1) * 4);
            SweepUp();
        }
        os_.Sleep(kPassRestMs);
        rt_.PumpEvents();
        CycleNo = static_cast<Integer>(CycleNo + 1);
    }
}

void Form1::DrawFigureParameters() {
    // Every Random() below is a fresh draw, taken in the order written.
    TiltADeg = static_cast<Integer>(std::floor(rt_.Random() * 360.0));
    TiltBDeg = RoundToInteger(std::floor(rt_.Random() * 180.0) - 90);
    TiltA = static_cast<Single>(TiltADeg * kDegree);
    TiltB = static_cast<Single>(TiltBDeg * kDegree);
    TiltC = 0;
    DepthChannel = static_cast<Integer>(std::floor(rt_.Random() * 3.0));

    auto channel = [this] { return static_cast<Integer>(std::floor(rt_.Random() * 255.0)); };
    if (DepthChannel == 0) {
        Green = channel();
        Blue = channel();
    } else if (DepthChannel == 1) {
        Red = channel();
        Blue = channel();
    } else {
        Red = channel();
        Green = channel();
    }

    // 1 with probability one half, 4 or 5 with one quarter each.
    ZFreq = RoundToInteger(std::floor(rt_.Random() * 4.0) + 2);
    if (ZFreq == 2 || ZFreq == 3) ZFreq = 1;

    SweepStep = static_cast<Single>((2 * std::floor(rt_.Random() * 3.0 + 1) + 1) / 10);
    StepDelayMs = RoundToInteger(SweepStep * 100.0);
    StartAngle = static_cast<Integer>(std::floor(rt_.Random() * 360.0));
}

}  // namespace quirandel
