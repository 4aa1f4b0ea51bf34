// The desktop backend on Wayland, on libwayland-client and libxkbcommon
// alone: an overlay-layer surface per output where the compositor offers the
// layer shell (wlroots compositors, KDE), a full-screen toplevel elsewhere
// (GNOME; QUIRANDEL_WAYLAND_SHELL=xdg chooses it anywhere, as a check of
// that path). The show is drawn on the first output the compositor lists, the
// others get black covers. SDL is not loaded unless there is music to play.
//
// The backend's operations here:
// - Screen: the first output's size in its physical pixels (the surface's
//   size times the output's scale); 15 twips per pixel.
// - MaximizeWindow, KeepOnTop: nothing; the surface is made covering the
//   output, on the overlay layer or full screen. A screen locker still
//   wins: sway keeps the oldest exclusive overlay on top with the keyboard,
//   so when the keyboard leaves the show and comes back (a locker's overlay
//   came), the show's surfaces are made again, beneath it.
// - ShowWindow: covers the other outputs; the show's surface is mapped by
//   its first commit. An output plugged in later is covered at once, and a
//   cover goes with its output; when the show's own output goes, the show
//   moves to the first output left (the compositor moves a toplevel).
// - ScreenBuffer, Present: one shared-memory buffer the run time draws in,
//   as the X11 backend's shared image; presents gather the changed box,
//   committed when the show pauses or pumps, so the surface first shows
//   the title card on its backdrop. A commit that follows the last closer
//   than one and a half of the output's frames asks for a frame callback,
//   and changes are gathered until it comes: one commit a frame at most.
//   Strokes, 30 ms or more apart, go without one. A second buffer would
//   cost a screen of memory more (the compositor holds the one shown until
//   another replaces it); drawing into the one shown can at worst show part
//   of a stroke for one frame, and the next commit covers it.
// - ScreenChanged: the compositor gave the show's surface a new size (the
//   output's mode changed) or its output a new scale; a new buffer of that
//   size in physical pixels, where that changed.
// - PollInput: clicks (any button; the wheel sends no button) and keys that
//   type a character as on X11, from whichever pointer and keyboard the
//   seat has now; a close when the compositor closes the show's surface,
//   or at SIGTERM, SIGINT or SIGHUP. A compositor that goes away ends the
//   process there, with a line on stderr and status 1.
// - Wait: sleeps to an absolute time (PauseSchedule), handling the
//   compositor's events (frame callbacks, buffer releases) meanwhile.
// - ShowPointer, MovePointer: no cursor image over the show; clients cannot
//   move the pointer on Wayland, so under sway (SWAYSOCK) the pointer is put
//   through sway's IPC after the surfaces are gone, elsewhere it stays.
// - AnotherInstanceRuns: the user's lock file.
// - PlaySound, LookUp: the music beside the program, else the user's own
//   (user_music.h).
#pragma once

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

namespace quirandel {

class MusicPlayer;
struct WaylandState;

class WaylandBackend final : public Backend {
  public:
    enum class Failure {
        NoDisplay,  // no compositor to connect to
        Other,      // said why on stderr
    };
    // Connects to $WAYLAND_DISPLAY and makes the show's surface, configured
    // but not yet shown. Null with the reason on failure; only for
    // Failure::Other has anything been printed. For Failure::NoDisplay,
    // `noDisplayReason` says why the compositor could not be reached, found
    // out when it failed.
    static std::unique_ptr<WaylandBackend> Open(Failure& failure, std::string& noDisplayReason,
                                                const DesktopSettings& settings = {});
    ~WaylandBackend() override;
    WaylandBackend(const WaylandBackend&) = delete;
    WaylandBackend& operator=(const WaylandBackend&) = delete;

    ScreenInfo Screen() override;
    void MaximizeWindow() override {}
    void ShowWindow() override;
    void KeepOnTop() override {}
    PixelBuffer ScreenBuffer() override;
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
    WaylandBackend();
    // Reads and handles what the compositor has sent, waiting for it until
    // `due` (monotonic nanoseconds; 0: not at all).
    void Dispatch(std::int64_t due);
    // Commits the gathered changes if a buffer is free and the compositor
    // has drawn the last commit.
    void Commit();
    void CommitBeforePause();
    void ReleaseSurfaces();
    // Says the connection to the compositor is lost and ends the process
    // with a failure.
    [[noreturn]] void LoseCompositor();
    // The compositor closed the show's surface: it ends the show, or
    // moves it when its output went.
    void FollowShowClosed();
    bool MoveShow();
    // Another exclusive overlay came over the show (a screen locker): the
    // show goes beneath it.
    void RestackBeneathNewer();

    EndSignals signals_;
    std::unique_ptr<WaylandState> state_;
    InstanceLock lock_;
    PauseSchedule pauses_;
    // Where the pointer was last put, in the compositor's layout.
    std::optional<std::pair<int, int>> pointer_;
    std::shared_ptr<MusicPlayer> music_;
};

}  // namespace quirandel
