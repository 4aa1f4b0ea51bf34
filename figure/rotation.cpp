// Turns the curve point about the y, then the x, then the z axis.
#include <cmath>

#include "show/form1.h"
#include "show/poison.h"  // last: see the header

namespace quirandel {

void Form1::RotatePoint() {
    Entered("RotatePoint");
    const double a = TiltA;
    const double b = TiltB;
    const double c = TiltC;

    Rot1X = static_cast<Single>(PointX * std::cos(b) + PointZ * std::sin(b));
    Rot1Y = PointY;
    Rot1Z = static_cast<Single>(-PointX * std::sin(b) + PointZ * std::cos(b));

    Rot2X = Rot1X;
    Rot2Y = static_cast<Single>(Rot1Y * std::cos(a) - Rot1Z * std::sin(a));
    Rot2Z = static_cast<Single>(Rot1Y * std::sin(a) + Rot1Z * std::cos(a));

    // TiltC is always 0, but the turn is computed in full all the same.
    ViewX = static_cast<Single>(Rot2X * std::cos(c) - Rot2Y * std::sin(c));
    ViewY = static_cast<Single>(Rot2X * std::sin(c) + Rot2Y * std::cos(c));
    ViewZ = Rot2Z;
}

}  // namespace quirandel
