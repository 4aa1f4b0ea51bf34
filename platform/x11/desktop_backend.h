// The desktop backend on X11, on Xlib alone: one borderless full-screen
// window on the primary monitor, black covers over the others, the keyboard
// and pointer held for the whole show but while the session locks
// (x11_desktop.h), the window's picture
// kept by the X server (server_picture.h). SDL is not loaded unless
// there is music to play (music_player.h loads SDL2_mixer and SDL2 then).
//
// The backend's operations here:
// - Screen: the primary monitor's size, the server's depth; twips per pixel
//   from Xft.dpi.
// - MaximizeWindow: nothing; the window is made covering the monitor and
//   stating full screen, above, out of task bars and pagers.
// - ShowWindow: maps the window and returns at once; its exposure puts the
//   whole picture. Covers the other monitors and grabs the input (again
//   until it can be grabbed).
// - KeepOnTop: raises the window once it is shown (it states "above" from
//   the start), unless a screen locker is being let in.
// - KeptPicture: a pixmap the run time draws in with server requests; a
//   present copies the changed rectangle to the window and does not wait
//   for the server. Where the server's pixels are of another layout,
//   ScreenBuffer and Present give a shared image instead (or, where the
//   server cannot share memory, a plain image the changes are copied into).
// - ScreenChanged: the screen changed size; the window follows the primary
//   monitor with a new picture.
// - PollInput: clicks (any button but the wheel) and character keys on the
//   window or through the grab; a close when the window manager closes the
//   window, or at SIGTERM, SIGINT or SIGHUP (seen at the next pump). With a
//   pointer travel set (a screen saver), the pointer moved that far from
//   where XQueryPointer found it when the show took over (x11_desktop.h).
// - Wait: sleeps to an absolute time (PauseSchedule); long pauses repaint
//   exposures at once and keep the grabs every 100 ms. An ending signal
//   cuts a pause short (the title card's too); clicks and keys wait for its
//   end.
// - ShowPointer, MovePointer: an invisible cursor on the window; the pointer
//   warped on the root window, and warped there again after the window is
//   gone.
// - AnotherInstanceRuns: the user's lock file, then a selection on the
//   display (x11_display_claim.h).
// - PlaySound, LookUp: the music beside the program, else the user's own
//   (user_music.h).
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/posix/instance_lock.h"
#include "platform/raster/backend.h"
#include "platform/system/pause_schedule.h"
#include "platform/x11/end_signals.h"
#include "platform/x11/window_drawing.h"
#include "platform/x11/x11_display_claim.h"

namespace quirandel {

class MusicPlayer;
class X11Desktop;

class X11DesktopBackend final : public Backend {
  public:
    enum class Failure {
        NoDisplay,  // no X server to connect to: another window system may do
        Other,      // said why on stderr
    };
    // Takes the desktop of $DISPLAY: a hidden window covering the primary
    // monitor, ready to show. Null with the reason on failure; only for
    // Failure::Other has anything been printed. For Failure::NoDisplay,
    // `noDisplayReason` says why the display could not be opened, found out
    // when it failed (display_failure.h).
    static std::unique_ptr<X11DesktopBackend> Open(Failure& failure, std::string& noDisplayReason,
                                                   const DesktopSettings& settings = {});
    ~X11DesktopBackend() override;
    X11DesktopBackend(const X11DesktopBackend&) = delete;
    X11DesktopBackend& operator=(const X11DesktopBackend&) = delete;

    ScreenInfo Screen() override { return screen_; }
    void MaximizeWindow() override {}
    void ShowWindow() override;
    void KeepOnTop() override;
    PixelBuffer ScreenBuffer() override;
    ScreenPicture* KeptPicture() override { return drawing_.KeptPicture(); }
    bool ScreenChanged() override;
    void Present(const Canvas& screen, const PixelRect& dirty) override;
    void PollInput(std::vector<InputEvent>& events) override;
    void Wait(int ms) override;
    LocalTime Now() override;
    double MonotonicSeconds() override;
    std::uint64_t RandomSeed() override;
    void ShowPointer(bool visible) override;
    void MovePointer(int x, int y) override;
    void PlaySound(const std::string& path, bool loop) override;
    void StopSound() override;
    bool AnotherInstanceRuns() override;
    std::optional<std::string> ProgramFolder() override;
    FileLookup LookUp(const std::string& path) override;
    void EndProcess() override;

  private:
    X11DesktopBackend();
    bool CreateWindow();
    // Handles what the server has sent (reading the connection first when
    // asked); input goes to `events` when given.
    void HandleEvents(bool readConnection, std::vector<InputEvent>* events);
    void HandleEvent(XEvent& event, std::vector<InputEvent>* events);
    // Sleeps until `due` (monotonic nanoseconds) or an event.
    void SleepForEvents(std::int64_t due);
    void ReleaseWindow();
    void WarpPointer(int x, int y);

    // The signals first: caught from the start.
    EndSignals signals_;
    Display* display_ = nullptr;
    Window window_ = 0;
    Window root_ = 0;
    Atom deleteWindow_ = 0;
    Cursor blank_ = 0;
    X11WindowDrawing drawing_;
    // The monitors covered, the input held.
    std::unique_ptr<X11Desktop> desktop_;
    // Where the show is drawn, in root coordinates: the primary monitor.
    PixelRect monitor_;
    bool screenChanged_ = false;
    bool shown_ = false;
    bool closeRequested_ = false;
    // Input read during a long pause, for the next pump.
    std::vector<InputEvent> heldInput_;
    ScreenInfo screen_;
    InstanceLock lock_;
    X11DisplayClaim displayClaim_;
    // Where the pointer was last put, in root coordinates.
    std::optional<std::pair<int, int>> pointer_;
    PauseSchedule pauses_;
    // Monotonic nanoseconds of the last read of the connection for input.
    std::int64_t lastPoll_ = 0;

    // Shared with the thread that opens the sound device, which may outlive
    // the backend when the sound system never answers.
    std::shared_ptr<MusicPlayer> music_;
};

}  // namespace quirandel
