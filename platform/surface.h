// The window and graphics run time the show is written against: the window
// with its events, user scales, persistent drawing, lines and text, and the
// run time's services (event pump, random numbers, clock and calendar,
// program folder, file lookup, error status, single instance, screen metrics,
// end of process). Nothing here names a window system.
#pragma once

#include <cstdint>
#include <string>

namespace quirandel {

// The three numeric widths of the show state.
using Integer = std::int16_t;
using Long = std::int32_t;
using Single = float;

// Red in the low byte, then green, then blue: red + 256 * green + 65536 * blue.
using Colour = Long;

// Window, device-context and brush handles as the show stores them.
using Handle = Long;

constexpr Colour RgbColour(int red, int green, int blue) {
    return red + 256 * green + 65536 * blue;
}

// Thrown by EndProcess() so that no interrupted loop of the show resumes; the
// entry point that started the form catches it. The show never catches it.
struct ProcessEnded {};

// The events the run time raises on the form. Only KeyPress and QueryUnload
// carry parameters, which the show receives but does not need to look at.
class FormEvents {
  public:
    virtual ~FormEvents() = default;
    virtual void Form_Load() = 0;
    virtual void Form_Activate() = 0;
    virtual void Form_Click() = 0;
    virtual void Form_KeyPress(Integer& KeyAscii) = 0;
    virtual void Form_QueryUnload(Integer& Cancel, Integer& UnloadMode) = 0;
};

// UnloadMode values the run time passes to Form_QueryUnload.
enum UnloadReason : Integer {
    kUnloadFromControlMenu = 0,  // the window system asked the window to close
    kUnloadFromCode = 1,         // the program's own unload request
    kUnloadFromSession = 2,      // the session or the process is being ended
};

class Surface {
  public:
    virtual ~Surface() = default;

    // --- window operations ---
    virtual void Maximize() = 0;
    virtual void Show() = 0;
    // Asks to unload the window: raises Form_QueryUnload.
    virtual void Unload() = 0;
    // 1 unit = 1 pixel, origin top left, y growing downwards.
    virtual void SetPixelMode() = 0;
    // Left edge x1, right edge x2, top edge y1, bottom edge y2.
    virtual void SetScale(double x1, double y1, double x2, double y2) = 0;
    // Fills the window with the colour; with no background image drawn
    // since, clears restore this colour.
    virtual void SetBackColor(Colour colour) = 0;
    // While on, drawing and the device context go into the background image.
    virtual void SetPersistentDrawing(bool on) = 0;
    // Shows the background image.
    virtual void Refresh() = 0;
    // Removes what was drawn while persistent drawing was off.
    virtual void Clear() = 0;
    // For the operating-system calls.
    virtual Handle DeviceContext() = 0;
    virtual Handle WindowHandle() = 0;
    // One pixel wide, solid, in user units.
    virtual void Line(double x1, double y1, double x2, double y2, Colour colour) = 0;

    // --- text: settings stay in force until changed ---
    virtual void SetForeColor(Colour colour) = 0;
    virtual void SetFontBold(bool bold) = 0;
    virtual void SetFontItalic(bool italic) = 0;
    virtual void SetFontName(const std::string& face) = 0;
    virtual void SetFontSize(Single points) = 0;
    virtual void SetCurrentX(Single x) = 0;
    virtual void SetCurrentY(Single y) = 0;
    // Puts the text's top left corner at the current position and paints
    // only the glyphs.
    virtual void Print(const std::string& text) = 0;

    // --- services ---
    // Dispatches all pending input to the form's handlers, then returns.
    virtual void PumpEvents() = 0;
    // Uniform in [0, 1); never 1.
    virtual Single Random() = 0;
    virtual void SeedRandomFromClock() = 0;
    // Each of these is a separate reading of the clock.
    virtual Single SecondsSinceMidnight() = 0;
    virtual int HourNow() = 0;    // 0 ... 23
    virtual int MinuteNow() = 0;  // 0 ... 59
    virtual int DayNow() = 0;     // 1 ... 31
    // Ten characters: MM-DD-YYYY.
    virtual std::string DateText() = 0;
    // Seconds on a clock that never jumps (not moved by clock changes).
    virtual double MonotonicSeconds() = 0;
    // The folder holding the program, without a trailing separator unless it
    // is the root. Sets the error status and returns "" when unreadable.
    virtual std::string ProgramFolder() = 0;
    // The file name (without its folder) when a regular file of that path
    // exists, else "". A lookup that fails sets the error status.
    virtual std::string LookUpFile(const std::string& path) = 0;
    virtual void ClearError() = 0;
    virtual Long ErrorStatus() = 0;
    virtual bool AnotherInstanceRuns() = 0;
    virtual double ScreenWidthTwips() = 0;
    virtual double ScreenHeightTwips() = 0;
    virtual double TwipsPerPixelX() = 0;
    virtual double TwipsPerPixelY() = 0;
    // Immediate: no handler runs afterwards. Throws ProcessEnded.
    [[noreturn]] virtual void EndProcess() = 0;
};

}  // namespace quirandel
