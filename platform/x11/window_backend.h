// The backend of a display program for screen-saver hosts (the XScreenSaver
// daemon and its settings dialog, xsecurelock, the MATE and Xfce
// screensavers): Xlib alone, on a connection of its own, drawing into one
// window (window_drawing.h). The host owns the desktop and the
// window: nothing here grabs, hides or moves the pointer, stays on top or
// selects anything on the window but its structure and exposures (button
// and key events on a window someone else made are not ours to take).
//
// The backend's operations here:
// - Screen: the window's size and depth; twips per pixel from Xft.dpi.
// - KeptPicture: a pixmap of the window's size the run time draws in with
//   server requests, copied to the window a changed rectangle at a time.
//   Where the server's pixels are of another layout, ScreenBuffer and
//   Present give a shared image the run time draws in, or where the server
//   cannot share memory, a plain image the changes are copied into.
// - ScreenChanged: the window took a new size (ConfigureNotify); the
//   picture follows.
// - PollInput: never a click or a key. A close when SIGTERM, SIGINT or
//   SIGHUP arrives, when the window is destroyed, or when the window
//   manager closes a window of our own.
// - Wait: sleeps on the X connection and the signal pipe: exposures are
//   repainted, a new size is followed at once, and an end cuts it short.
// - MaximizeWindow, KeepOnTop, ShowPointer, MovePointer: nothing. ShowWindow
//   maps a window of our own; a host's window is the host's to map.
// - PlaySound: the music file of the settings, whatever name the show
//   gives; without one, silence. LookUp answers for that file.
// - AnotherInstanceRuns: never (hosts run one copy per monitor).
// - A lost X connection ends the process at once with status 0.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/raster/backend.h"
#include "platform/x11/end_signals.h"
#include "platform/x11/window_drawing.h"

namespace quirandel {

class MusicPlayer;

struct X11WindowSettings {
    enum class Target {
        OwnWindow,  // an ordinary resizable window, made here
        Root,       // the screen's root window
        Window,     // the window `window`, made by someone else
    };
    Target target = Target::OwnWindow;
    unsigned long window = 0;
    // The X display to open; empty: $DISPLAY.
    std::string display;
    // The file played when the show asks for its music; none: silence.
    std::optional<std::string> music;
};

class X11WindowBackend final : public Backend {
  public:
    // Opens the display and the window. On failure (no display, no such
    // window, pixels this backend cannot draw) says why in one line on
    // stderr and returns null.
    static std::unique_ptr<X11WindowBackend> Open(const X11WindowSettings& settings);
    ~X11WindowBackend() override;
    X11WindowBackend(const X11WindowBackend&) = delete;
    X11WindowBackend& operator=(const X11WindowBackend&) = delete;

    ScreenInfo Screen() override { return screen_; }
    void MaximizeWindow() override {}
    void ShowWindow() override;
    void KeepOnTop() override {}
    PixelBuffer ScreenBuffer() override;
    ScreenPicture* KeptPicture() override { return drawing_.KeptPicture(); }
    bool ScreenChanged() override;
    void Present(const Canvas& screen, const PixelRect& dirty) override;
    void PollInput(std::vector<InputEvent>& events) override;
    void Wait(int ms) override;
    void ObserveWaits(WaitObserver* observer) override { observer_ = observer; }
    LocalTime Now() override;
    double MonotonicSeconds() override;
    std::uint64_t RandomSeed() override;
    void ShowPointer(bool) override {}
    void MovePointer(int, int) override {}
    void PlaySound(const std::string& path, bool loop) override;
    void StopSound() override;
    bool AnotherInstanceRuns() override { return false; }
    std::optional<std::string> ProgramFolder() override;
    FileLookup LookUp(const std::string& path) override;
    void EndProcess() override;

  private:
    explicit X11WindowBackend(const X11WindowSettings& settings);
    bool FindWindow(const X11WindowSettings& settings);
    bool CreateOwnWindow();
    bool DescribeWindow();
    void HandleEvents(bool readConnection);
    void HandleEvent(const XEvent& event);
    bool EndRequested() const;
    // Sleeps until `due` (monotonic nanoseconds), an event or a signal.
    void SleepForEvents(std::int64_t due);
    void Release();

    // The signals first: caught from the start.
    EndSignals signals_;
    Display* display_ = nullptr;
    Window window_ = 0;
    bool ownWindow_ = false;
    Atom deleteWindow_ = 0;
    bool mapped_ = false;
    bool exposed_ = false;
    ScreenInfo screen_;
    X11WindowDrawing drawing_;
    // The size of the last ConfigureNotify, until ScreenChanged() takes it.
    std::optional<PixelRect> newSize_;
    bool closeRequested_ = false;
    WaitObserver* observer_ = nullptr;
    // Monotonic nanoseconds at which the last pause was due to end.
    std::int64_t pauseDue_ = 0;
    std::optional<std::string> music_;
    // Shared with the thread that opens the sound device.
    std::shared_ptr<MusicPlayer> player_;
};

}  // namespace quirandel
