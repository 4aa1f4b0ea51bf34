// The Windows backend: the show in a window of its own on the Windows
// desktop, through the system's own calls. How each need of the run time
// is met:
//
// - window: one WS_POPUP window with WS_EX_TOPMOST | WS_EX_TOOLWINDOW (no
//   task-bar button), black, covering the primary screen; staying on top is
//   the real SetWindowPos(HWND_TOPMOST).
// - pixels: the run time draws straight into a 32-bit top-down DIB section;
//   a present is a BitBlt of the changed rectangle; WM_PAINT repaints from
//   it. After a display change a DIB of the new size takes over.
// - input: PeekMessageW, TranslateMessage and DispatchMessageW at each
//   pump (window_messages.h): a mouse button, WM_CHAR, WM_CLOSE and the end
//   of the session; as a running screen saver also the pointer's travel
//   (WM_MOUSEMOVE and GetCursorPos) from where it stood when the window was
//   shown, which ends the show as WM_CLOSE does.
// - pauses: Sleep with the timer period at 1 ms (timeBeginPeriod), each
//   counted from when the previous one was due (PauseSchedule); long ones
//   repaint the window meanwhile but handle no input.
// - clocks: GetLocalTime, QueryPerformanceCounter; the seed from
//   GetSystemTimePreciseAsFileTime and the process id.
// - pointer: ShowCursor, and no cursor on WM_SETCURSOR while hidden;
//   SetCursorPos, put again once the window is gone.
// - sound: the file read whole (up to 256 MiB), checked and cut to a wave
//   whose every size fits its bytes (platform/wave), then played from
//   memory by sndPlaySoundA (SND_MEMORY, SND_NODEFAULT: silence, never the
//   default sound); no code page stands between the file's name and it.
// - the session: the system's screen saver (and the lock it brings where
//   set) and the monitor's power-down are asked of the foreground window
//   as WM_SYSCOMMAND, which goes on to DefWindowProc; nothing keeps the
//   system awake or the display on (no SetThreadExecutionState, no power
//   requests, no made-up input), and the timer period only makes pauses
//   exact.
// - one copy: a named mutex in the session's namespace.
// - screen facts: GetDeviceCaps(BITSPIXEL) (8 gives palette mode); twips
//   per pixel = 1440 / the DPI of the monitor the window is on
//   (GetDpiForWindow, else LOGPIXELSX), whole, as the show's run time
//   reported them; the program declares itself DPI-aware per monitor in
//   its manifest, so these are the monitor's real pixels.
// - the keyboard: while the show is up it takes the foreground back from
//   any window that gets it (SetForegroundWindow), and raises itself again
//   over any window put above it, each pump and every tenth of a second of
//   a pause; where the system refuses it the foreground (its foreground
//   lock: the other program had the last input), the show ends, as the
//   system's screen savers end on losing activation. Never while the
//   session has taken over: its screen saver running, or the input going
//   to another desktop (the lock screen, the secure desktop).
// - other monitors: one black topmost window over each monitor but the
//   primary (EnumDisplayMonitors), without activation, the pointer hidden
//   over it; a click there ends the show as on the show's own window. They
//   are made again when the display changes.
//
// As a screen saver's preview (Win32Settings::parent) it draws instead in a
// child window covering the client area of a window it is given, at that
// size, and leaves everything else alone: no pointer changes, no ending on
// clicks or keys, no music, no single-instance check, never on top. It ends
// when that window goes (its child is destroyed with it, or IsWindow finds
// it gone within a tenth of a second), also in the middle of a pause: its
// pauses wait on the message queue (MsgWaitForMultipleObjects).
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/raster/backend.h"
#include "platform/system/pause_schedule.h"
#include "platform/win32/instance_mutex.h"

namespace quirandel {

// How the backend meets the desktop; the default is the show's own way.
struct Win32Settings {
    // Draw in a child window covering this window's client area (a
    // preview) rather than in a window of our own over the screen.
    HWND parent = nullptr;
    // Clicks and character keys end the show.
    bool endOnInput = true;
    // The show ends when the pointer stands more than this many pixels, in
    // either direction, from where it was when the window was shown; none:
    // moving the pointer does nothing.
    std::optional<int> pointerTravel;
    // Started by the system as its screen saver (/s): it does not let the
    // system start a screen saver over itself (LetsSystemCommandThrough).
    bool screenSaver = false;
    // The pointer is hidden and put back as the show asks.
    bool pointer = true;
    bool music = true;
    // A wave file (UTF-8) played instead when the show finds no music of
    // its own: asked to look up or play its music and finding none there,
    // the backend takes this file.
    std::optional<std::string> musicElsewhere;
    bool singleInstance = true;
};

// The settings of a screen saver's preview inside `parent`.
Win32Settings PreviewSettings(HWND parent);

class Win32Backend final : public Backend {
  public:
    // A hidden window covering the primary screen (or the client area of
    // the settings' parent), ready to show. On failure says why in one line
    // on stderr and returns null.
    static std::unique_ptr<Win32Backend> Open(const Win32Settings& settings = {});
    ~Win32Backend() override;
    Win32Backend(const Win32Backend&) = delete;
    Win32Backend& operator=(const Win32Backend&) = delete;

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
    // The window's pixels: a DIB section selected into a memory DC.
    struct Pixels {
        HDC dc = nullptr;
        HBITMAP bitmap = nullptr;
        HGDIOBJ original = nullptr;
        std::uint32_t* bits = nullptr;
        int width = 0;
        int height = 0;
        ~Pixels();
    };

    explicit Win32Backend(const Win32Settings& settings);
    bool Create();
    bool CreateChildWindow();
    bool CreateScreenWindow();
    bool IsPreview() const { return settings_.parent != nullptr; }
    // The size the window is to have: the primary screen's, or the parent's
    // client area.
    std::optional<SIZE> TargetSize() const;
    void WatchPointer(POINT at);
    void PointerMovedIn(HWND window, LPARAM lParam);
    // Takes the foreground back and stays above every other window, or
    // ends the show where the system refuses (see above).
    void HoldTheFront();
    bool SomeWindowAbove() const;
    // The black windows over every monitor but the primary.
    void CreateCovers();
    void ShowCovers();
    void ReleaseCovers();
    bool IsCover(HWND window) const;
    LRESULT HandleCover(HWND cover, UINT message, WPARAM wParam, LPARAM lParam);
    std::optional<LRESULT> HandleEither(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void RequestEnd(bool fromSession);
    bool HostGone();
    void DispatchAll();
    void WaitForHost(std::int64_t due);
    static std::unique_ptr<Pixels> MakePixels(HDC screenDc, int width, int height);
    static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    void Paint();
    void Blit(const PixelRect& rect);
    void RepaintOnly();
    void ReleaseWindow();
    // The music the show asks for at `path`, or the file played instead.
    std::string MusicToPlay(const std::string& path) const;

    Win32Settings settings_;
    HINSTANCE instance_ = nullptr;
    ATOM windowClass_ = 0;
    HWND window_ = nullptr;
    std::vector<HWND> covers_;
    HDC windowDc_ = nullptr;
    std::unique_ptr<Pixels> pixels_;
    // The pixels before a display change, until the run time has carried
    // the picture over.
    std::unique_ptr<Pixels> retiredPixels_;
    bool displayChanged_ = false;
    bool shown_ = false;
    bool pointerHidden_ = false;
    bool timerPeriodSet_ = false;
    bool soundStarted_ = false;
    ScreenInfo screen_;
    std::optional<POINT> pointer_;
    // Where the pointer stood when the window was shown (pointerTravel).
    std::optional<POINT> pointerOrigin_;
    // An end was asked for by something other than input (the parent gone,
    // the pointer moved away); the next pump hands it to the show.
    bool endRequested_ = false;
    // Music played from memory; kept while the backend lives, as the sound
    // system reads it as it plays.
    std::vector<std::uint8_t> music_;
    // Input the window procedure received since the last pump.
    std::vector<InputEvent> pending_;
    PauseSchedule pauses_;
    InstanceMutex mutex_;
};

}  // namespace quirandel
