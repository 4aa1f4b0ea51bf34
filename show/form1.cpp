/*
 * Rounding helpers for storing fractional results in whole-number fields, and the walk that hands
 * each show-state field to a FieldVisitor by name, in declaration order. Each call picks the Field
 * overload that matches the member's type.
 */
#include "show/form1.h"

#include <cmath>

// Last: see the header.
#include "show/poison.h"

namespace quirandel {

// std::lrint rounds in the current floating-point rounding mode, which by default is to nearest
// with ties to even: 2.5 gives 2, 3.5 gives 4 and -0.5 gives 0. The long it returns is then cast
// to Integer.
Integer RoundToInteger(double value) {
    return static_cast<Integer>(std::lrint(value));
}

// Same rounding as RoundToInteger, kept as a Long. The exit uses it for the cursor position and
// start-up for StartSeconds.
Long RoundToLong(double value) {
    return static_cast<Long>(std::lrint(value));
}

// The order must match the declarations in form1.h, as FieldVisitor promises, so a field added
// there needs its line here at the same place.
void Form1::VisitFields(FieldVisitor& v) const {
    v.Field("BandRect", BandRect);
    v.Field("SegRadius", SegRadius);
    v.Field("PointX", PointX);
    v.Field("PointY", PointY);
    v.Field("PointZ", PointZ);
    v.Field("SegAngle1", SegAngle1);
    v.Field("SegAngle2", SegAngle2);
    v.Field("SweepAngle", SweepAngle);
    v.Field("ViewX", ViewX);
    v.Field("ViewY", ViewY);
    v.Field("ViewZ", ViewZ);
    v.Field("TiltA", TiltA);
    v.Field("TiltB", TiltB);
    v.Field("TiltC", TiltC);
    v.Field("End1DX", End1DX);
    v.Field("End1DY", End1DY);
    v.Field("End2DX", End2DX);
    v.Field("End2DY", End2DY);
    v.Field("Rot1X", Rot1X);
    v.Field("Rot1Y", Rot1Y);
    v.Field("Rot1Z", Rot1Z);
    v.Field("Rot2X", Rot2X);
    v.Field("Rot2Y", Rot2Y);
    v.Field("Rot2Z", Rot2Z);
    v.Field("SweepStep", SweepStep);
    v.Field("TextScale", TextScale);
    v.Field("TwipsPerPixel", TwipsPerPixel);
    v.Field("ScreenW", ScreenW);
    v.Field("ScreenH", ScreenH);
    v.Field("CenterX", CenterX);
    v.Field("CenterY", CenterY);
    v.Field("SweepKind", SweepKind);
    v.Field("SegTurns", SegTurns);
    v.Field("ZFreq", ZFreq);
    v.Field("TiltADeg", TiltADeg);
    v.Field("TiltBDeg", TiltBDeg);
    v.Field("StartAngle", StartAngle);
    v.Field("Red", Red);
    v.Field("Green", Green);
    v.Field("Blue", Blue);
    v.Field("DepthChannel", DepthChannel);
    v.Field("CycleNo", CycleNo);
    v.Field("BandNo", BandNo);
    v.Field("BandBlue", BandBlue);
    v.Field("PaletteMode", PaletteMode);
    v.Field("StepDelayMs", StepDelayMs);
    v.Field("MusicOn", MusicOn);
    v.Field("StartDay", StartDay);
    v.Field("BandBrush", BandBrush);
    v.Field("SpentMinutes", SpentMinutes);
    v.Field("StartSeconds", StartSeconds);
    // The only double field, so it reaches the double overload.
    v.Field("StartMonotonic", StartMonotonic);
}

}  // namespace quirandel
