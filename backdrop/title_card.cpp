// The title card: three lines of gold bold italic text at fixed offsets
// about the centre of the screen, held for three seconds.
#include <cmath>

#include "backdrop/captions.h"
#include "show/form1.h"
#include "show/poison.h"  // last: see the header

namespace quirandel {

namespace {

struct TitleLine {
    const char* text;
    double dx;  // offset from the centre, times TextScale
    double dy;
    int points;  // at 15 twips per pixel, before TextScale
};

// The offsets are constants; the text is not measured.
constexpr TitleLine kTitleLines[] = {
    {"QUIRANDEL", -110, -140, 26},
    {"*  Art of TOBRANIK  *", -350, -60, 48},
    {"PRODUCED BY KVT", -90, 100, 16},
};

}  // namespace

void Form1::ShowTitleCard() {
    Entered("ShowTitleCard");
    rt_.SetFontBold(true);
    rt_.SetFontItalic(true);
    rt_.SetForeColor(RgbColour(255, 200, 0));
    rt_.SetFontName(kCaptionFace);
    for (const TitleLine& line : kTitleLines) {
        rt_.SetCurrentX(static_cast<Single>(CenterX + TextScale * line.dx));
        rt_.SetCurrentY(static_cast<Single>(CenterY + TextScale * line.dy));
        rt_.SetFontSize(
            static_cast<Single>(std::floor(TwipsPerPixel * line.points / 15.0) * TextScale));
        rt_.Print(line.text);
    }
    os_.Sleep(kTitleCardHoldMs);
    // A click during the three seconds ends the show here; the clear below
    // then never runs.
    rt_.PumpEvents();
    rt_.Clear();
}

}  // namespace quirandel
