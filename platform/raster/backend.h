// What a backend supplies to the shared run time: a place to show pixels, a
// clock, input, the pointer, sound and the few facts about the machine the
// show asks for. A backend never decides what a run-time call means; the
// RasterRuntime does, once for all backends.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "platform/raster/canvas.h"

namespace quirandel {

class ScreenPicture;

struct ScreenInfo {
    int width = 0;   // pixels
    int height = 0;  // pixels
    int bitsPerPixel = 32;
    double twipsPerPixelX = 15;
    double twipsPerPixelY = 15;
};

// Local calendar time with the fraction of a second.
struct LocalTime {
    int year = 2000;
    int month = 1;      // 1 ... 12
    int day = 1;        // 1 ... 31
    int hour = 0;       // 0 ... 23
    int minute = 0;     // 0 ... 59
    double second = 0;  // 0 <= second < 61
    bool operator==(const LocalTime&) const = default;
};

// "2003-03-14T09:58:37.25", for messages and test failures.
std::ostream& operator<<(std::ostream& out, const LocalTime& time);

struct InputEvent {
    // PointerMoved: the pointer went further than the backend was set to let
    // it go (a screen saver's travel); the run time unloads the form as a
    // click does.
    enum class Kind { Click, Key, Close, PointerMoved };
    Kind kind = Kind::Click;
    int character = 0;         // Key: the character code
    bool fromSession = false;  // Close: a signal or session end rather than the window system
};

// How a desktop backend meets the user, as the program's mode asks; the
// default is the show's own way.
struct DesktopSettings {
    // The show ends (InputEvent::Kind::PointerMoved) once the pointer stands
    // more than this many pixels, in either direction, from where it stood
    // when the show appeared; none: moving the pointer does nothing.
    std::optional<int> pointerTravel;
};

enum class FileLookup { RegularFile, NoFile, Failed };

// Pixels in the screen's layout (0x00RRGGBB), `pitch` pixels a row.
struct PixelBuffer {
    std::uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int pitch = 0;
};

// What a backend may tell the run time while it blocks in Wait().
class WaitObserver {
  public:
    virtual ~WaitObserver() = default;
    // The screen changed size: ScreenChanged() now says so, and the run time
    // follows at once rather than when the pause is over.
    virtual void ScreenChangedDuringWait() = 0;
};

class Backend {
  public:
    virtual ~Backend() = default;

    virtual ScreenInfo Screen() = 0;

    // The window: made full-screen, shown, kept above all others.
    virtual void MaximizeWindow() = 0;
    virtual void ShowWindow() = 0;
    virtual void KeepOnTop() = 0;

    // Pixels the window system shows from directly, asked for once when the
    // run time starts: the run time then draws the screen there and a
    // Present() copies nothing. They must stay valid as long as the backend,
    // even after EndProcess(). None (the default): the run time keeps its
    // own.
    virtual PixelBuffer ScreenBuffer() { return {}; }

    // A picture the window system keeps for the window, asked for once when
    // the run time starts and after each screen change: the run time then
    // draws there and holds no pixels of the screen, and neither
    // ScreenBuffer() nor Present() is used. It must stay valid as long as
    // the backend, and one given before a screen change until the next
    // ScreenChanged() call. None (the default): the run time holds the
    // pixels.
    virtual ScreenPicture* KeptPicture() { return nullptr; }

    // True once after the screen changed size (a monitor added or resized):
    // from then on Screen(), ScreenBuffer() and KeptPicture() describe the
    // new screen. The pixels or picture given before stay readable until the
    // next call, so the run time can carry the picture over. Asked at every
    // pump.
    virtual bool ScreenChanged() { return false; }

    // Shows the pixels of `screen` inside `dirty` (already clipped to it).
    // `screen` stays alive and current until the next call, so a backend may
    // repaint from it when the window system asks.
    virtual void Present(const Canvas& screen, const PixelRect& dirty) = 0;

    // Appends the input that is pending, oldest first; never waits.
    virtual void PollInput(std::vector<InputEvent>& events) = 0;
    // Blocks for `ms` milliseconds handling no input (a virtual clock just
    // moves on).
    virtual void Wait(int ms) = 0;
    // Whom to tell of a change during a Wait() (null: no one). A backend
    // that sees no changes while it waits may ignore it.
    virtual void ObserveWaits(WaitObserver* observer) { (void)observer; }

    virtual LocalTime Now() = 0;
    virtual double MonotonicSeconds() = 0;
    // Seed for "seed the random generator from the clock".
    virtual std::uint64_t RandomSeed() = 0;

    virtual void ShowPointer(bool visible) = 0;
    // Screen pixels. The pointer must still stand there after the process
    // has ended.
    virtual void MovePointer(int x, int y) = 0;

    // Starts `path` playing (looping if asked) and returns at once; failure
    // to play is silence, not an error.
    virtual void PlaySound(const std::string& path, bool loop) = 0;
    virtual void StopSound() = 0;

    virtual bool AnotherInstanceRuns() = 0;
    virtual std::optional<std::string> ProgramFolder() = 0;
    virtual FileLookup LookUp(const std::string& path) = 0;

    // The form's EndProcess() was called: release the desktop (the window,
    // audio, the pointer where it was last moved). The run time then throws.
    virtual void EndProcess() = 0;
};

}  // namespace quirandel
