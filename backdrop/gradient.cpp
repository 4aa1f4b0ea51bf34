// The dark-blue gradient backdrops that every clear restores: 201 bands
// rising from black to blue level 100 in the middle band and falling back,
// the last band lying just beyond the far edge.
#include "show/form1.h"
#include "show/poison.h"  // last: see the header

namespace quirandel {

void Form1::PaintRowBackdrop() {
    Entered("PaintRowBackdrop");
    if (PaletteMode != 0) {
        // No gradient on an 8-bit display: plain black.
        rt_.SetBackColor(0);
    } else {
        PaintBands(true);
    }
    // Only the very first backdrop, at start-up, sees CycleNo 0.
    if (CycleNo == 0) {
        ShowTitleCard();
    } else {
        ShowStatusLine();
    }
    CycleNo = 1;
}

void Form1::PaintColumnBackdrop() {
    Entered("PaintColumnBackdrop");
    if (PaletteMode != 0) {
        rt_.SetBackColor(0);
    } else {
        PaintBands(false);
    }
    ShowStatusLine();
}

// The bands go into the background image and show together at the refresh,
// so the backdrop appears in one piece. Each band has a brush of its own,
// deleted as soon as the band is filled.
void Form1::PaintBands(bool rows) {
    rt_.SetPersistentDrawing(true);
    for (BandNo = 0; BandNo <= 200; BandNo = static_cast<Integer>(BandNo + 1)) {
        BandBlue = static_cast<Integer>(BandNo <= 100 ? BandNo : 200 - BandNo);
        BandBrush = os_.CreateSolidBrush(RgbColour(0, 0, BandBlue));
        // The products go to the rounding unnarrowed; the division by 200
        // truncates the rounded Long after it.
        const double from = static_cast<double>(BandNo);
        const double to = static_cast<double>(BandNo + 1);
        if (rows) {
            BandRect.Left = 0;
            BandRect.Right = RoundToLong(ScreenW);
            BandRect.Top = RoundToLong(from * ScreenH) / 200;
            BandRect.Bottom = RoundToLong(to * ScreenH) / 200;
        } else {
            BandRect.Left = RoundToLong(from * ScreenW) / 200;
            BandRect.Top = 0;
            BandRect.Right = RoundToLong(to * ScreenW) / 200;
            BandRect.Bottom = RoundToLong(ScreenH);
        }
        os_.FillRect(rt_.DeviceContext(), BandRect, BandBrush);
        os_.DeleteObject(BandBrush);
    }
    rt_.Refresh();
    rt_.SetPersistentDrawing(false);
}

}  // namespace quirandel
