// The show's window object: every field of the show state and every
// procedure of the show. The procedures are defined across show/, figure/,
// backdrop/ and music/; they reach the desktop only through Surface and
// OsCalls.
#pragma once

#include "platform/oscalls.h"
#include "platform/surface.h"

namespace quirandel {

class Form1;

// Told of the entry of every procedure of the form, handlers included
// (the offline renderer's trace uses it). Optional.
class EntryObserver {
  public:
    virtual ~EntryObserver() = default;
    virtual void Entered(const char* proc, const Form1& form) = 0;
};

// Visits the fields of the form by name, in their declaration order.
class FieldVisitor {
  public:
    virtual ~FieldVisitor() = default;
    virtual void Field(const char* name, const RECT& value) = 0;
    virtual void Field(const char* name, Single value) = 0;
    virtual void Field(const char* name, Integer value) = 0;
    virtual void Field(const char* name, Long value) = 0;
    virtual void Field(const char* name, double value) = 0;
};

class Form1 final : public FormEvents {
  public:
    Form1(Surface& surface, OsCalls& os) : rt_(surface), os_(os) {}

    void SetEntryObserver(EntryObserver* observer) { observer_ = observer; }
    void VisitFields(FieldVisitor& visitor) const;

    // Handlers (show/startup.cpp, show/main_cycle.cpp).
    void Form_Load() override;
    void Form_Activate() override;
    void Form_Click() override;
    void Form_KeyPress(Integer& KeyAscii) override;
    void Form_QueryUnload(Integer& Cancel, Integer& UnloadMode) override;

    // Figure engine (figure/).
    void SweepDown();
    void SweepUp();
    void RotatePoint();

    // Backdrops and captions (backdrop/).
    void PaintRowBackdrop();
    void PaintColumnBackdrop();
    void ShowTitleCard();
    void ShowStatusLine();

    // Background music (music/).
    void StartMusic();

    // --- the show state, all zero at creation ---
    RECT BandRect;                              // the backdrop band being filled, in pixels
    Single SegRadius = 0;                       // half a stroke's length; negative below depth -115
    Single PointX = 0, PointY = 0, PointZ = 0;  // the curve point, -100 ... 100 each
    Single SegAngle1 = 0;   // the stroke's direction in degrees: SegTurns x SweepAngle
    Single SegAngle2 = 0;   // the opposite direction: SegAngle1 + 180
    Single SweepAngle = 0;  // the curve parameter in degrees, 360 of them a figure
    Single ViewX = 0, ViewY = 0, ViewZ = 0;  // the turned point; ViewZ is its depth
    Single TiltA = 0;                        // the turn about the x axis, radians (from TiltADeg)
    Single TiltB = 0;                        // the turn about the y axis, radians (from TiltBDeg)
    Single TiltC = 0;                        // the turn about the z axis: always 0
    Single End1DX = 0, End1DY = 0;           // the first end of the stroke, from the point
    Single End2DX = 0, End2DY = 0;           // the second end, opposite the first
    Single Rot1X = 0, Rot1Y = 0, Rot1Z = 0;  // the point turned about the y axis
    Single Rot2X = 0, Rot2Y = 0, Rot2Z = 0;  // then about the x axis
    Single SweepStep = 0;                    // degrees between strokes: 0.3, 0.5 or 0.7
    Single TextScale = 0;             // captions' size factor: 0.75, 1 or 1.25 by screen width
    Single TwipsPerPixel = 0;         // twips in a pixel across (15 at 96 DPI)
    Single ScreenW = 0, ScreenH = 0;  // the screen in pixels
    Single CenterX = 0, CenterY = 0;  // its centre in pixels
    Integer SweepKind = 0;            // 1: swept down over rows; 2: swept up over columns
    Integer SegTurns = 0;             // stroke turns per degree: 1-3 (kind 1) or 4, 8, 12 (kind 2)
    Integer ZFreq = 0;                // the depth's frequency on the curve: 1, 4 or 5
    Integer TiltADeg = 0;             // 0 ... 359
    Integer TiltBDeg = 0;             // -90 ... 89
    Integer StartAngle = 0;           // where the sweep starts, 0 ... 359 degrees
    Integer Red = 0, Green = 0, Blue = 0;  // the stroke colour, 0 ... 255 each
    Integer DepthChannel = 0;              // 0-2: red, green or blue follows the depth
    Integer CycleNo = 0;                   // the pass: 0 before the first backdrop, then 1 ... 6
    Integer BandNo = 0;                    // the band being filled, 0 ... 200
    Integer BandBlue = 0;                  // its blue level, 0 ... 100 ... 0
    Integer PaletteMode = 0;               // flag: 1 on an 8-bit display (no gradients)
    Integer StepDelayMs = 0;               // the pause after each stroke: 30, 50 or 70
    Integer MusicOn = 0;                   // flag: 1 when the exit must stop the music
    Integer StartDay = 0;                  // the day of the month at start-up; never read again
    Long BandBrush = 0;                    // the band's brush handle, deleted once it is filled
    Long SpentMinutes = 0;                 // whole minutes watched, for the status line
    Long StartSeconds = 0;                 // seconds since midnight at start-up; never read again
    // Monotonic clock reading at start-up: the minutes watched are counted
    // on it, so they stay right across midnights and clock changes.
    double StartMonotonic = 0;

  private:
    void Entered(const char* proc) {
        if (observer_ != nullptr) observer_->Entered(proc, *this);
    }
    void SetWorldScale();
    void SetPixelScale();
    void DrawFigureParameters();
    void PaintBands(bool rows);
    void Sweep(Single first, Single last, Single step);
    void DrawStroke();

    Surface& rt_;
    OsCalls& os_;
    EntryObserver* observer_ = nullptr;
};

// The show's two fixed pauses. No stroke pause is ever this long (they are
// 30, 50 or 70 ms), so the offline renderer, the benchmarks and the tests
// recognise the title card and the end of a pass by them.
constexpr Long kTitleCardHoldMs = 3000;  // the title card stays this long
constexpr Long kPassRestMs = 1000;       // the rest after every figure

// The degree-to-radian factor used everywhere: 3.14159 / 180 as the show was
// designed with, deliberately not pi / 180.
constexpr double kDegree = 0.017453277777777776;

// Storing a fractional value into an Integer or Long field: to nearest, ties
// to even.
Integer RoundToInteger(double value);
Long RoundToLong(double value);

// The colour level that follows the depth of the rotated point: deeper is
// darker, limited to 0 ... 255.
Integer DepthLevel(Single viewZ);

}  // namespace quirandel
