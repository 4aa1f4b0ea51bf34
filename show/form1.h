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
    RECT BandRect;
    Single SegRadius = 0;
    Single PointX = 0, PointY = 0, PointZ = 0;
    Single SegAngle1 = 0;
    Single SegAngle2 = 0;
    Single SweepAngle = 0;
    Single ViewX = 0, ViewY = 0, ViewZ = 0;
    Single TiltA = 0;
    Single TiltB = 0;
    Single TiltC = 0;
    Single End1DX = 0, End1DY = 0;
    Single End2DX = 0, End2DY = 0;
    Single Rot1X = 0, Rot1Y = 0, Rot1Z = 0;
    Single Rot2X = 0, Rot2Y = 0, Rot2Z = 0;
    Single SweepStep = 0;
    Single TextScale = 0;
    Single TwipsPerPixel = 0;
    Single ScreenW = 0, ScreenH = 0;
    Single CenterX = 0, CenterY = 0;
    Integer SweepKind = 0;
    Integer SegTurns = 0;
    Integer ZFreq = 0;
    Integer TiltADeg = 0;
    Integer TiltBDeg = 0;
    Integer StartAngle = 0;
    Integer Red = 0, Green = 0, Blue = 0;
    Integer DepthChannel = 0;
    Integer CycleNo = 0;
    Integer BandNo = 0;
    Integer BandBlue = 0;
    Integer PaletteMode = 0;
    Integer StepDelayMs = 0;
    Integer MusicOn = 0;
    Integer StartDay = 0;
    Long BandBrush = 0;
    Long SpentMinutes = 0;
    Long StartSeconds = 0;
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
