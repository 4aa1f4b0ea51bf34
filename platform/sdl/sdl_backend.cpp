#include "platform/sdl/sdl_backend.h"

#include "platform/posix/user_music.h"
#include "platform/sdl/music_player.h"
#include "platform/system/system.h"
#ifdef QUIRANDEL_HAVE_X11
#include "platform/x11/shm_screen.h"
#include "platform/x11/x11_desktop.h"
#else
namespace quirandel {
// Without X11 there is never a shared image, a desktop to hold or a
// display to claim.
class X11ShmScreen {
  public:
    PixelBuffer Buffer() const { return {}; }
    bool DrawnDirectly() const { return false; }
    void CopyIn(const Canvas&, const PixelRect&) {}
    void Put(const PixelRect&) {}
    void Detach() {}
};
class X11Desktop {
  public:
    void Map() {}
    static std::unique_ptr<X11Desktop> Open() { return nullptr; }
    const std::vector<PixelRect>& Monitors() const { return monitors_; }
    std::vector<PixelRect> ReadMonitors() { return {}; }
    void PlaceWindow(const PixelRect&) {}
    void CoverOtherMonitors(const std::vector<PixelRect>&) {}
    void TakeOver(std::int64_t) {}
    void Keep(std::int64_t) {}
    void TakeInput(std::vector<InputEvent>&) {}
    void Release() {}

  private:
    std::vector<PixelRect> monitors_;
};
X11DisplayClaim::Outcome X11DisplayClaim::Acquire(Display*) {
    return Outcome::Unavailable;
}
}  // namespace quirandel
#endif

#include <SDL_syswm.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef QUIRANDEL_HAVE_X11
#include <X11/Xlib.h>
#endif

namespace quirandel {
namespace {

constexpr const char* kWindowTitle = "QUIRANDEL";
constexpr const char* kNoDesktop =
    "no desktop display to draw on (is DISPLAY or WAYLAND_DISPLAY set?)";
constexpr double kTwipsPerInch = 1440;
constexpr double kDefaultTwipsPerPixel = 15;  // 96 dots per inch
constexpr Uint64 kMapDeadlineMs = 500;
constexpr int kRepaintSliceMs = 100;
// Input pumps closer together than this share one poll of the window system.
constexpr std::int64_t kRepollNs = 2000000;

volatile std::sig_atomic_t hangupReceived = 0;

void NoteHangup(int) {
    hangupReceived = 1;
}

// SDL turns SIGINT and SIGTERM into SDL_QUIT itself; a hang-up (the terminal
// going away, the session ending) must end the show the same way. Like SDL,
// it leaves a signal alone that was set to be ignored (nohup).
void CatchHangup() {
    struct sigaction previous {};
    if (sigaction(SIGHUP, nullptr, &previous) != 0 || previous.sa_handler != SIG_DFL) return;
    struct sigaction action {};
    action.sa_handler = NoteHangup;
    sigemptyset(&action.sa_mask);
    sigaction(SIGHUP, &action, nullptr);
}

void Complain(const char* what) {
    std::fprintf(stderr, "quirandel: %s\n", what);
}

bool IsDesktopDriver(const char* driver) {
    return driver != nullptr &&
           (std::strcmp(driver, "x11") == 0 || std::strcmp(driver, "wayland") == 0);
}

#ifdef QUIRANDEL_HAVE_X11
struct X11Window {
    Display* display = nullptr;
    Window window = 0;
};

// The X11 connection and window under an SDL window; nothing when the
// window is not an X11 one.
std::optional<X11Window> X11WindowOf(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
        return std::nullopt;
    }
    return X11Window{info.info.x11.display, info.info.x11.window};
}

// The logical DPI the desktop states through the Xft.dpi resource, if any.
std::optional<double> StatedDpi(SDL_Window* window) {
    const std::optional<X11Window> x11 = X11WindowOf(window);
    if (!x11) return std::nullopt;
    const char* resources = XResourceManagerString(x11->display);
    if (resources == nullptr) return std::nullopt;
    const char* key = "Xft.dpi:";
    for (const char* line = resources; line != nullptr && *line != '\0';) {
        if (std::strncmp(line, key, std::strlen(key)) == 0) {
            const double dpi = std::strtod(line + std::strlen(key), nullptr);
            if (dpi > 0) return dpi;
            return std::nullopt;
        }
        line = std::strchr(line, '\n');
        if (line != nullptr) ++line;
    }
    return std::nullopt;
}
#else
std::optional<double> StatedDpi(SDL_Window*) {
    return std::nullopt;
}
#endif

#ifdef QUIRANDEL_HAVE_X11
// SDL leaves full-screen before it destroys a window and, while the window is
// mapped, then waits up to 100 ms for the window manager to change its
// geometry, which never happens for a window of the desktop's size (measured:
// SDL_DestroyWindow took 105 ms of a 144 ms exit). An unmapped window leaves
// full-screen at once.
void UnmapFirst(SDL_Window* window) {
    const std::optional<X11Window> x11 = X11WindowOf(window);
    if (!x11) return;
    XUnmapWindow(x11->display, x11->window);
    XSync(x11->display, False);
}

// SDL's full-screen flag costs 100-115 ms of start-up on X11: after mapping,
// SDL polls for up to 100 ms for the window manager to move or resize the
// window, which one created at the desktop's size never needs, and the
// change then brings a second window surface. Instead the window, created
// covering the desktop, states what it is before it is mapped, which is
// when a window manager reads it. Without a window manager it covers the
// screen as created. False when the window is not an X11 one.
bool StateFullScreenOnX11(SDL_Window* window) {
    const std::optional<X11Window> x11 = X11WindowOf(window);
    return x11 && StateFullScreen(x11->display, x11->window);
}

std::unique_ptr<X11ShmScreen> CreateShmScreen(SDL_Window* window, int width, int height) {
    const std::optional<X11Window> x11 = X11WindowOf(window);
    if (!x11) return nullptr;
    return X11ShmScreen::Create(x11->display, x11->window, width, height);
}

// The desktop held on SDL's connection, for the show's window; false when
// the window is not an X11 one.
bool AttachDesktop(X11Desktop& desktop, SDL_Window* window) {
    const std::optional<X11Window> x11 = X11WindowOf(window);
    if (!x11) return false;
    // Events on windows and the root that SDL does not handle itself
    // (stacking, the screen's size) reach us as window-manager events.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    desktop.Attach(x11->display, x11->window);
    return true;
}

// The X server's own depth: SDL knows no pixel format for 30-bit deep
// colour and reports none.
std::optional<int> X11Depth(SDL_Window* window) {
    const std::optional<X11Window> x11 = X11WindowOf(window);
    if (!x11) return std::nullopt;
    return DefaultDepth(x11->display, DefaultScreen(x11->display));
}

// A core X event SDL passed on; true when the screen changed size.
bool HandleX11Event(X11Desktop* desktop, const SDL_Event& event) {
    if (desktop == nullptr || event.syswm.msg == nullptr ||
        event.syswm.msg->subsystem != SDL_SYSWM_X11) {
        return false;
    }
    return desktop->Handle(event.syswm.msg->msg.x11.event);
}

// The X11 connection under an SDL window; null when it is not an X11 one.
Display* X11DisplayOf(SDL_Window* window) {
    const std::optional<X11Window> x11 = window != nullptr ? X11WindowOf(window) : std::nullopt;
    return x11 ? x11->display : nullptr;
}

#else
Display* X11DisplayOf(SDL_Window*) {
    return nullptr;
}
void UnmapFirst(SDL_Window*) {}
bool StateFullScreenOnX11(SDL_Window*) {
    return false;
}
std::unique_ptr<X11ShmScreen> CreateShmScreen(SDL_Window*, int, int) {
    return nullptr;
}
bool AttachDesktop(X11Desktop&, SDL_Window*) {
    return false;
}
std::optional<int> X11Depth(SDL_Window*) {
    return std::nullopt;
}
bool HandleX11Event(X11Desktop*, const SDL_Event&) {
    return false;
}
#endif

// Whole twips per pixel, as the desktops the show was made for report them.
double TwipsPerPixel(SDL_Window* window) {
    const std::optional<double> dpi = StatedDpi(window);
    if (!dpi) return kDefaultTwipsPerPixel;
    const double twips = std::round(kTwipsPerInch / *dpi);
    return twips >= 1 ? twips : 1;
}

bool SameRect(const PixelRect& a, const PixelRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

SDL_Rect ToSdlRect(const PixelRect& r) {
    return SDL_Rect{r.left, r.top, r.Width(), r.Height()};
}

// A Wayland socket name is looked up in XDG_RUNTIME_DIR; without that folder
// only an absolute path can name one (and the Wayland library would print a
// complaint of its own on top of ours).
bool WaylandReachable() {
    const char* display = std::getenv("WAYLAND_DISPLAY");
    if (display == nullptr || display[0] == '\0') return false;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return display[0] == '/' || (runtime != nullptr && runtime[0] != '\0');
}

// The desktop drivers the environment names, in SDL's order of preference;
// empty when it names none.
std::string DesktopDrivers() {
    std::string drivers;
    if (std::getenv("DISPLAY") != nullptr) drivers = "x11";
    if (WaylandReachable()) drivers += drivers.empty() ? "wayland" : ",wayland";
    return drivers;
}

}  // namespace

SdlBackend::SdlBackend() : lock_(UserLockPath()), music_(std::make_shared<MusicPlayer>()) {}

std::unique_ptr<SdlBackend> SdlBackend::Open(const DesktopSettings& settings) {
    // Only a desktop can show the screen; SDL would otherwise settle for an
    // invisible offscreen or console driver, or have the Wayland library
    // complain about a session that is not there.
    if (std::getenv("SDL_VIDEODRIVER") == nullptr) {
        const std::string drivers = DesktopDrivers();
        if (drivers.empty()) {
            Complain(kNoDesktop);
            return nullptr;
        }
        SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
    }
    // A click that focuses the window must still count as a click.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // The show stays up when another window takes the focus.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0 || !IsDesktopDriver(SDL_GetCurrentVideoDriver())) {
        Complain(kNoDesktop);
        SDL_Quit();
        return nullptr;
    }
    std::unique_ptr<SdlBackend> backend(new SdlBackend());
    backend->pointerTravel_ = settings.pointerTravel;
    if (!backend->CreateWindow()) return nullptr;
    CatchHangup();
    return backend;
}

bool SdlBackend::CreateWindow() {
    SDL_DisplayMode mode{};
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0 || mode.w <= 0 || mode.h <= 0) {
        Complain("cannot read the size of the desktop");
        return false;
    }
    const bool x11 = std::strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0;
    // Shared-memory images with changed rectangles only: the accelerated
    // framebuffer costs 10 to 30 times more per stroke. On Wayland the hint
    // makes the surface fail, so SDL keeps its own choice there.
    if (x11) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Where the monitors are, before the window exists: the show takes the
    // primary one (which need not be where SDL's first display is), and the
    // others get black covers once it is shown.
    if (x11) desktop_ = X11Desktop::Open();
    if (desktop_ != nullptr && pointerTravel_) desktop_->EndOnPointerTravel(*pointerTravel_);
    const PixelRect whole{0, 0, mode.w, mode.h};
    monitor_ = desktop_ != nullptr ? desktop_->Monitors().front() : whole;
    // Created at the monitor's size: without a window manager the
    // full-screen request is not applied and a smaller window stays small.
    Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP |
                   SDL_WINDOW_SKIP_TASKBAR;
    if (!x11) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow(kWindowTitle, monitor_.left, monitor_.top, monitor_.Width(),
                               monitor_.Height(), flags);
    if (window_ == nullptr) {
        Complain("cannot create a window on the desktop");
        return false;
    }
    const int bits = X11Depth(window_).value_or(SDL_BITSPERPIXEL(mode.format));
    if (bits <= 8) {
        // SDL has no drawing surface for palette displays.
        Complain("the display has 8 bits per pixel or fewer, which cannot be drawn on");
        return false;
    }
    statesFullScreen_ = x11 && StateFullScreenOnX11(window_);
    if (x11 && !statesFullScreen_) SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
    // Starts black, as shared memory starts zeroed.
    if (x11) shmScreen_ = CreateShmScreen(window_, monitor_.Width(), monitor_.Height());
    if (shmScreen_ == nullptr) {
        surface_ = SDL_GetWindowSurface(window_);
        if (surface_ == nullptr) {
            Complain("the display offers no surface to draw on");
            return false;
        }
        SDL_FillRect(surface_, nullptr, SDL_MapRGB(surface_->format, 0, 0, 0));
    }
    screen_.width = monitor_.Width();
    screen_.height = monitor_.Height();
    screen_.bitsPerPixel = bits;
    screen_.twipsPerPixelX = screen_.twipsPerPixelY = TwipsPerPixel(window_);
    if (desktop_ != nullptr && !AttachDesktop(*desktop_, window_)) desktop_.reset();
    return true;
}

SdlBackend::~SdlBackend() {
    const bool audioClosed = music_->Close();
    ReleaseWindow();
    if (audioClosed) {
        SDL_Quit();
        return;
    }
    // Only a show that stopped unexpectedly gets here while the sound
    // thread still opens the device or loads a file (a normal end leaves in
    // EndProcess). That cannot be called off, and the exit handlers must not
    // close files under it: the process ends here, with the failure status
    // the program was about to return.
    music_->LeaveOpenerBehind();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    std::fflush(nullptr);
    std::_Exit(EXIT_FAILURE);
}

void SdlBackend::ReleaseWindow() {
    if (window_ == nullptr) return;
    // Before SDL closes the connection the desktop was held on.
    desktop_.reset();
    SDL_ShowCursor(SDL_ENABLE);
    // The pixels stay mapped for the run time's screen; nothing is shown
    // from them any more.
    if (shmScreen_ != nullptr) shmScreen_->Detach();
    UnmapFirst(window_);
    SDL_DestroyWindow(window_);
    window_ = nullptr;
    surface_ = nullptr;
    lastScreen_ = nullptr;
}

// The window was created covering the desktop and stating full screen,
// which the window manager applies when it is shown.
void SdlBackend::MaximizeWindow() {
    if (window_ == nullptr || statesFullScreen_) return;
    SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
}

// Waits, briefly, for the window system to put the window on the screen:
// what is drawn into a window before it is mapped is lost, and the title
// card is followed by a long pause that handles no events.
void SdlBackend::ShowWindow() {
    if (window_ == nullptr) return;
    // SDL rewrites the window's states from its own flags when they change
    // before mapping (staying on top, for one).
    if (statesFullScreen_) StateFullScreenOnX11(window_);
    if (desktop_ != nullptr) {
        desktop_->Map();
    } else {
        SDL_ShowWindow(window_);
        SDL_RaiseWindow(window_);
    }
    shown_ = true;
    const Uint64 deadline = SDL_GetTicks64() + kMapDeadlineMs;
    while (!HandleWindowEventsOnly() && SDL_GetTicks64() < deadline)
        SDL_Delay(2);
    RepaintAll();
    if (desktop_ != nullptr) desktop_->TakeOver(MonotonicNanoseconds());
}

bool SdlBackend::HandleWindowEventsOnly() {
    SDL_PumpEvents();
    bool exposed = false;
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT) == 1) {
        HandleWindowEvent(event.window);
        exposed = exposed || event.window.event == SDL_WINDOWEVENT_EXPOSED;
    }
    return exposed;
}

void SdlBackend::KeepOnTop() {
    if (window_ == nullptr) return;
    SDL_SetWindowAlwaysOnTop(window_, SDL_TRUE);
    if (shown_) SDL_RaiseWindow(window_);
}

PixelBuffer SdlBackend::ScreenBuffer() {
    return shmScreen_ != nullptr && shmScreen_->DrawnDirectly() ? shmScreen_->Buffer()
                                                                : PixelBuffer{};
}

void SdlBackend::Present(const Canvas& screen, const PixelRect& dirty) {
    lastScreen_ = &screen;
    if (!dirty.Empty()) CopyToWindow(screen, dirty);
}

void SdlBackend::RepaintAll() {
    if (lastScreen_ != nullptr) {
        CopyToWindow(*lastScreen_, lastScreen_->Bounds());
    } else if (shmScreen_ != nullptr && shown_) {
        const PixelBuffer buffer = shmScreen_->Buffer();
        shmScreen_->Put(PixelRect{0, 0, buffer.width, buffer.height});
    } else if (surface_ != nullptr && shown_) {
        SDL_UpdateWindowSurface(window_);
    }
}

void SdlBackend::CopyToWindow(const Canvas& screen, const PixelRect& dirty) {
    if (window_ == nullptr) return;
    if (shmScreen_ != nullptr) {
        CopyToShmScreen(screen, dirty);
    } else {
        CopyToSurface(screen, dirty);
    }
}

void SdlBackend::CopyToShmScreen(const Canvas& screen, const PixelRect& dirty) {
    const PixelBuffer buffer = shmScreen_->Buffer();
    const PixelRect rect =
        Intersect(Intersect(dirty, screen.Bounds()), PixelRect{0, 0, buffer.width, buffer.height});
    if (rect.Empty()) return;
    // The run time draws in the shared image itself; any other canvas is
    // copied in.
    if (screen.Row(0) != buffer.pixels) shmScreen_->CopyIn(screen, rect);
    // Nothing reaches the screen before the window is shown.
    if (shown_) shmScreen_->Put(rect);
}

void SdlBackend::CopyToSurface(const Canvas& screen, const PixelRect& dirty) {
    if (surface_ == nullptr) surface_ = SDL_GetWindowSurface(window_);
    if (surface_ == nullptr) return;
    const PixelRect rect = Intersect(dirty, PixelRect{0, 0, surface_->w, surface_->h});
    if (rect.Empty()) return;
    if (SDL_MUSTLOCK(surface_) && SDL_LockSurface(surface_) != 0) return;
    const int bytesPerPixel = surface_->format->BytesPerPixel;
    auto* target = static_cast<Uint8*>(surface_->pixels) + rect.top * surface_->pitch +
                   rect.left * bytesPerPixel;
    // Same format: plain row copies; otherwise SDL converts.
    SDL_ConvertPixels(rect.Width(), rect.Height(), SDL_PIXELFORMAT_RGB888,
                      screen.Row(rect.top) + rect.left, screen.Pitch() * 4,
                      surface_->format->format, target, surface_->pitch);
    if (SDL_MUSTLOCK(surface_)) SDL_UnlockSurface(surface_);
    // Nothing reaches the screen before the window is shown.
    if (!shown_) return;
    const SDL_Rect update = ToSdlRect(rect);
    SDL_UpdateWindowSurfaceRects(window_, &update, 1);
}

void SdlBackend::HandleWindowEvent(const SDL_WindowEvent& event) {
    switch (event.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESIZED:
            // SDL's old surface is gone with the old size; the shared image
            // keeps the desktop's size and the server clips it.
            if (shmScreen_ == nullptr) surface_ = SDL_GetWindowSurface(window_);
            RepaintAll();
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            RepaintAll();
            break;
        default:
            break;
    }
}

// The show pumps twice between two strokes, back to back: once after a
// stroke's pause and once before the next stroke is drawn. Asking the
// window system again at the second costs reads of the X connection that
// fail for want of data (measured: 13 system calls per stroke become 9)
// and finds nothing but what came in the microseconds since the first;
// that waits for the pump after the next pause, so no input waits longer
// than a pause and the drawing of one stroke, as before. Events SDL already
// queued are still handed out, and the window system is asked again at
// least every kRepollNs however fast the pumps come.
void SdlBackend::PollInput(std::vector<InputEvent>& events) {
    const std::int64_t now = MonotonicNanoseconds();
    const bool askWindowSystem = now - lastPoll_ >= kRepollNs;
    if (askWindowSystem) {
        SDL_PumpEvents();
        lastPoll_ = now;
    }
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
        if (event.type == SDL_WINDOWEVENT) HandleWindowEvent(event.window);
        if (event.type == SDL_SYSWMEVENT && HandleX11Event(desktop_.get(), event)) {
            screenChanged_ = true;
        }
        if (std::optional<InputEvent> input = translator_.Translate(event)) {
            events.push_back(*input);
        }
        if (event.type == SDL_MOUSEMOTION) WatchPointer(event.motion.x, event.motion.y, events);
    }
    if (desktop_ != nullptr) {
        // The same click or key may come both ways; either ends the show.
        desktop_->Keep(now);
        desktop_->TakeInput(events);
    }
    if (hangupReceived != 0) {
        hangupReceived = 0;
        InputEvent close;
        close.kind = InputEvent::Kind::Close;
        close.fromSession = true;
        events.push_back(close);
    }
}

// Counted in the window's pixels, as the show's are.
void SdlBackend::WatchPointer(int x, int y, std::vector<InputEvent>& events) {
    if (!pointerTravel_ || desktop_ != nullptr || !shown_ || pointerAway_) return;
    if (!pointerOrigin_) {
        pointerOrigin_ = SDL_Point{x, y};
        return;
    }
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(window_, &width, &height);
    const double scale = width > 0 ? double(screen_.width) / width : 1.0;
    const int travel = std::max(std::abs(x - pointerOrigin_->x), std::abs(y - pointerOrigin_->y));
    if (travel * scale <= *pointerTravel_) return;
    pointerAway_ = true;
    InputEvent moved;
    moved.kind = InputEvent::Kind::PointerMoved;
    events.push_back(moved);
}

// No input is handled while waiting, but the window is repainted if the
// window system lost its pixels (long waits only: strokes wait 30-70 ms and
// each extra wake-up costs). Pauses are counted as PauseSchedule says.
void SdlBackend::Wait(int ms) {
    if (ms <= 0) return;
    const std::int64_t now = MonotonicNanoseconds();
    const std::int64_t due = pauses_.Due(now, ms);
    if (ms < kRepaintSliceMs * 2) {
        SleepUntil(due);
        return;
    }
    const std::int64_t slice = std::int64_t(kRepaintSliceMs) * 1000000;
    for (std::int64_t t = now; t < due; t = MonotonicNanoseconds()) {
        HandleWindowEventsOnly();
        if (desktop_ != nullptr) desktop_->Keep(t);
        SleepUntil(std::min(due, t + slice));
    }
}

LocalTime SdlBackend::Now() {
    return LocalNow();
}

double SdlBackend::MonotonicSeconds() {
    return MonotonicNanoseconds() / 1e9;
}

std::uint64_t SdlBackend::RandomSeed() {
    return SeedFromClock();
}

void SdlBackend::ShowPointer(bool visible) {
    SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

void SdlBackend::MovePointer(int x, int y) {
    pointer_ = SDL_Point{monitor_.left + x, monitor_.top + y};
    WarpPointer(*pointer_);
}

void SdlBackend::WarpPointer(const SDL_Point& at) {
    SDL_WarpMouseGlobal(at.x, at.y);
}

// The screen's size changed: the window follows the primary monitor as it
// is now, with a new image of its size; the old one is kept until the next
// call for the run time to carry the picture over.
bool SdlBackend::ScreenChanged() {
    retiredShmScreen_.reset();
    if (!screenChanged_ || window_ == nullptr) return false;
    screenChanged_ = false;
    if (desktop_ == nullptr) return false;
    const std::vector<PixelRect> monitors = desktop_->ReadMonitors();
    if (monitors.empty() || monitors.front().Empty() || SameRect(monitors.front(), monitor_)) {
        return false;
    }
    monitor_ = monitors.front();
    desktop_->PlaceWindow(monitor_);
    desktop_->CoverOtherMonitors(monitors);
    if (shmScreen_ != nullptr) {
        shmScreen_->Detach();
        retiredShmScreen_ = std::move(shmScreen_);
        shmScreen_ = CreateShmScreen(window_, monitor_.Width(), monitor_.Height());
    }
    surface_ = nullptr;
    lastScreen_ = nullptr;
    screen_.width = monitor_.Width();
    screen_.height = monitor_.Height();
    return true;
}

void SdlBackend::PlaySound(const std::string& path, bool loop) {
    MusicPlayer::Play(music_, UserMusicFile(path), loop);
}

void SdlBackend::StopSound() {
    music_->Stop();
}

// The lock file finds a copy of this user's on any display; the claim finds
// one on this display even where no lock file can be made.
bool SdlBackend::AnotherInstanceRuns() {
    if (lock_.Acquire() == InstanceLock::Outcome::HeldElsewhere) return true;
    return displayClaim_.Acquire(X11DisplayOf(window_)) == X11DisplayClaim::Outcome::HeldElsewhere;
}

std::optional<std::string> SdlBackend::ProgramFolder() {
    return FolderOfProgram();
}

// The only file the show looks up is its music: beside the program, else
// in the user's folder.
FileLookup SdlBackend::LookUp(const std::string& path) {
    return LookUpPath(UserMusicFile(path));
}

void SdlBackend::EndProcess() {
    const bool audioClosed = music_->Close();
    // Measured with a window manager: the pointer stays where it was put
    // only when the full-screen window is gone before the move, and when
    // SDL sees one more event pump before it shuts down.
    ReleaseWindow();
    if (pointer_) {
        WarpPointer(*pointer_);
        SDL_PumpEvents();
    }
    if (!audioClosed) {
        // The sound device is still being opened and that cannot be called
        // off: the process ends here rather than wait for the sound system.
        std::fflush(nullptr);
        std::_Exit(0);
    }
}

}  // namespace quirandel
