// One figure: a 3-D Lissajous curve traced as a ribbon of short strokes,
// one per step of the sweep angle, each shown as soon as it is drawn and
// followed by its pause.
#include <cmath>

#include "show/form1.h"
#include "show/poison.h"  // last: see the header

namespace quirandel {

void Form1::SweepDown() {
    Entered("SweepDown");
    const Integer first = static_cast<Integer>(StartAngle + 360);
    Sweep(static_cast<Single>(first), static_cast<Single>(StartAngle), -SweepStep);
}

void Form1::SweepUp() {
    Entered("SweepUp");
    const Integer last = static_cast<Integer>(StartAngle + 360);
    Sweep(static_cast<Single>(StartAngle), static_cast<Single>(last), SweepStep);
}

// The bounds are whole numbers and the angle accumulates in single
// precision, so the last angle may fall a little short of the last bound:
// that is what gives every figure its fixed number of strokes.
void Form1::Sweep(Single first, Single last, Single step) {
    const bool down = step < 0;
    for (SweepAngle = first; down ? SweepAngle >= last : SweepAngle <= last;
         SweepAngle = static_cast<Single>(static_cast<double>(SweepAngle) + step)) {
        const double t = SweepAngle * kDegree;
        PointX = static_cast<Single>(100 * std::sin(2 * t));
        PointY = static_cast<Single>(100 * std::sin(3 * t));
        PointZ = static_cast<Single>(100 * std::sin(ZFreq * t));
        RotatePoint();
        // Negative below a depth of -115: the two ends swap, the stroke is
        // still drawn.
        SegRadius = static_cast<Single>((static_cast<double>(ViewZ) + 100) / 3 + 5);
        rt_.PumpEvents();
        DrawStroke();
        os_.Sleep(StepDelayMs);
        rt_.PumpEvents();
    }
}

Integer DepthLevel(Single viewZ) {
    const Integer level = RoundToInteger(static_cast<double>(viewZ) + 100 + 55);
    if (level > 255) return 255;
    if (level < 0) return 0;
    return level;
}

void Form1::DrawStroke() {
    const Integer depth = DepthLevel(ViewZ);
    if (DepthChannel == 0) {
        Red = depth;
    } else if (DepthChannel == 1) {
        Green = depth;
    } else if (DepthChannel == 2) {
        Blue = depth;
    }

    SegAngle1 = static_cast<Single>(SegTurns * static_cast<double>(SweepAngle));
    End1DX = static_cast<Single>(SegRadius * std::cos(SegAngle1 * kDegree));
    End1DY = static_cast<Single>(SegRadius * std::sin(SegAngle1 * kDegree));
    SegAngle2 = static_cast<Single>(static_cast<double>(SegAngle1) + 180);
    End2DX = static_cast<Single>(SegRadius * std::cos(SegAngle2 * kDegree));
    End2DY = static_cast<Single>(SegRadius * std::sin(SegAngle2 * kDegree));

    // The ends are formed in double from the stored fields, not narrowed.
    rt_.Line(static_cast<double>(ViewX) + End1DX, static_cast<double>(ViewY) + End1DY,
             static_cast<double>(ViewX) + End2DX, static_cast<double>(ViewY) + End2DY,
             Red + 256 * Green + 65536 * Blue);
}

}  // namespace quirandel
