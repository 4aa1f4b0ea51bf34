// The nine operating-system calls the show makes directly, with the names,
// arguments and results it declares them with.
#pragma once

#include <string>

#include "platform/surface.h"

namespace quirandel {

struct RECT {
    Long Left = 0;
    Long Top = 0;
    Long Right = 0;
    Long Bottom = 0;
};

constexpr Long BITSPIXEL = 12;
constexpr Handle HWND_TOPMOST = -1;
constexpr Long SWP_NOMOVE = 0x1;
constexpr Long SWP_NOSIZE = 0x2;
constexpr Long SND_ASYNC = 0x1;
constexpr Long SND_NODEFAULT = 0x2;
constexpr Long SND_LOOP = 0x8;
constexpr Long SND_FILENAME = 0x20000;

class OsCalls {
  public:
    virtual ~OsCalls() = default;
    virtual Long GetDeviceCaps(Handle hdc, Long index) = 0;
    // Returns the new display count; the pointer shows while it is >= 0.
    virtual Long ShowCursor(Long bShow) = 0;
    virtual Long SetWindowPos(Handle hWnd, Handle hWndInsertAfter, Long x, Long y, Long cx, Long cy,
                              Long wFlags) = 0;
    virtual Long SetCursorPos(Long x, Long y) = 0;
    virtual Handle CreateSolidBrush(Colour crColor) = 0;
    // Right and bottom edges excluded.
    virtual Long FillRect(Handle hdc, const RECT& lpRect, Handle hBrush) = 0;
    virtual Long DeleteObject(Handle hObject) = 0;
    // A name plays (SND_LOOP: over and over) and the call returns at once;
    // an empty name stops whatever plays.
    virtual Long sndPlaySoundA(const std::string& lpszSoundName, Long uFlags) = 0;
    // The thread waits; no event is handled meanwhile.
    virtual void Sleep(Long dwMilliseconds) = 0;
};

}  // namespace quirandel
