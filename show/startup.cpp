// Start-up and exit: taking the screen over and giving it back.
#include "show/form1.h"
#include "show/poison.h"  // last: see the header

namespace quirandel {

namespace {

Single TextScaleForWidth(Single screenW) {
    if (screenW == 640.0f) return 0.75f;
    if (screenW == 1024.0f) return 1.25f;
    return 1.0f;
}

}  // namespace

void Form1::Form_Load() {
    Entered("Form_Load");
    // A second copy leaves the running one alone and shows nothing.
    if (rt_.AnotherInstanceRuns()) rt_.EndProcess();

    if (os_.GetDeviceCaps(rt_.DeviceContext(), BITSPIXEL) == 8) PaletteMode = 1;
    TwipsPerPixel = static_cast<Single>(rt_.TwipsPerPixelX());
    ScreenW = static_cast<Single>(rt_.ScreenWidthTwips() / rt_.TwipsPerPixelX());
    ScreenH = static_cast<Single>(rt_.ScreenHeightTwips() / rt_.TwipsPerPixelY());
    CenterX = ScreenW / 2;
    CenterY = ScreenH / 2;
    TextScale = TextScaleForWidth(ScreenW);

    rt_.Maximize();
    rt_.SetPixelMode();
    rt_.SetBackColor(0);
    os_.ShowCursor(0);
    os_.SetWindowPos(rt_.WindowHandle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    rt_.SeedRandomFromClock();
    StartSeconds = RoundToLong(rt_.SecondsSinceMidnight());
    StartMonotonic = rt_.MonotonicSeconds();
    StartDay = static_cast<Integer>(rt_.DayNow());
    StartMusic();
    rt_.Show();
    // CycleNo is still 0, so this ends with the title card.
    PaintRowBackdrop();
}

void Form1::Form_Click() {
    Entered("Form_Click");
    rt_.Unload();
}

void Form1::Form_KeyPress(Integer& /*KeyAscii*/) {
    Entered("Form_KeyPress");
    rt_.Unload();
}

void Form1::Form_QueryUnload(Integer& /*Cancel*/, Integer& /*UnloadMode*/) {
    Entered("Form_QueryUnload");
    // Whatever asked for the close, the desktop is given back the same way.
    if (MusicOn == 1) os_.sndPlaySoundA("", SND_ASYNC | SND_NODEFAULT | SND_FILENAME);
    os_.ShowCursor(1);
    os_.SetCursorPos(RoundToLong(CenterX), RoundToLong(CenterY));
    rt_.EndProcess();
}

}  // namespace quirandel
