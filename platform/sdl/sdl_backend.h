// The desktop backend on SDL2, run by quirandel-sdl: on Wayland, or on
// whatever video driver SDL_VIDEODRIVER names (quirandel itself draws on
// X11 through Xlib, platform/x11/desktop_backend.h). One borderless
// full-screen window, its window surface updated a changed rectangle at a
// time, SDL2_mixer for the music, an flock and on X11 a claim on the display
// for the single instance. On X11 the show takes the primary monitor, covers
// the others, and holds the keyboard and pointer (x11_desktop.h).
// With a pointer travel set (a screen saver), the pointer moving away ends
// the show: on X11 measured from where it stood when the show appeared
// (x11_desktop.h), elsewhere from where SDL first tells it over the window,
// as no client can ask before.
// The music is the file beside the program, else the user's own
// (user_music.h).
#pragma once

#include <SDL.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/posix/instance_lock.h"
#include "platform/raster/backend.h"
#include "platform/sdl/input_translation.h"
#include "platform/system/pause_schedule.h"
#include "platform/x11/x11_display_claim.h"

namespace quirandel {

class MusicPlayer;
class X11Desktop;
class X11ShmScreen;

class SdlBackend final : public Backend {
  public:
    // Takes the desktop: a hidden window covering it, ready to show. On
    // failure (no desktop display, a display SDL cannot draw on) says why in
    // one line on stderr and returns null.
    static std::unique_ptr<SdlBackend> Open(const DesktopSettings& settings = {});
    ~SdlBackend() override;
    SdlBackend(const SdlBackend&) = delete;
    SdlBackend& operator=(const SdlBackend&) = delete;

    ScreenInfo Screen() override { return screen_; }
    void MaximizeWindow() override;
    void ShowWindow() override;
    void KeepOnTop() override;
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
    void WatchPointer(int x, int y, std::vector<InputEvent>& events);
    SdlBackend();
    bool CreateWindow();
    void HandleWindowEvent(const SDL_WindowEvent& event);
    // Handles pending window-system events (exposures, size changes) and
    // leaves input queued for the next pump; true once the window has been
    // exposed.
    bool HandleWindowEventsOnly();
    void RepaintAll();
    void CopyToWindow(const Canvas& screen, const PixelRect& dirty);
    void CopyToSurface(const Canvas& screen, const PixelRect& dirty);
    void CopyToShmScreen(const Canvas& screen, const PixelRect& dirty);
    void ReleaseWindow();
    void WarpPointer(const SDL_Point& at);

    SDL_Window* window_ = nullptr;
    // On X11 the window shows our own shared image; otherwise SDL's window
    // surface, owned by the window, null after a resize.
    std::unique_ptr<X11ShmScreen> shmScreen_;
    // The image before the screen changed size, until the run time has
    // carried its picture over.
    std::unique_ptr<X11ShmScreen> retiredShmScreen_;
    SDL_Surface* surface_ = nullptr;
    // On X11: the monitors covered, the input held (null elsewhere).
    std::unique_ptr<X11Desktop> desktop_;
    // Where the show is drawn, in the window system's screen coordinates:
    // the primary monitor.
    PixelRect monitor_;
    bool screenChanged_ = false;
    const Canvas* lastScreen_ = nullptr;
    bool shown_ = false;
    // Full screen is stated on the X11 window itself rather than through
    // SDL's flag.
    bool statesFullScreen_ = false;
    ScreenInfo screen_;
    InputTranslator translator_;
    InstanceLock lock_;
    X11DisplayClaim displayClaim_;
    std::optional<SDL_Point> pointer_;
    // DesktopSettings::pointerTravel where the X11 desktop does not watch
    // it: the first place told, in the window's coordinates.
    std::optional<int> pointerTravel_;
    std::optional<SDL_Point> pointerOrigin_;
    bool pointerAway_ = false;
    PauseSchedule pauses_;
    // Monotonic nanoseconds of the last poll of the window system for input;
    // 0 before the first (the clock is well past it by then).
    std::int64_t lastPoll_ = 0;

    // Shared with the thread that opens the sound device, which may outlive
    // the backend when the sound system never answers.
    std::shared_ptr<MusicPlayer> music_;
};

}  // namespace quirandel
