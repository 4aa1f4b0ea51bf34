#include "platform/x11/desktop_backend.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/posix/user_music.h"
#include "platform/sdl/music_player.h"
#include "platform/system/system.h"
#include "platform/x11/display_failure.h"
#include "platform/x11/screen_facts.h"
#include "platform/x11/x11_desktop.h"
#include "platform/x11/x11_key_characters.h"

namespace quirandel {
namespace {

constexpr const char* kWindowTitle = "QUIRANDEL";
// Long pauses repaint exposures and keep the grabs this often.
constexpr int kRepaintSliceMs = 100;
// Input pumps closer together than this share one read of the connection.
constexpr std::int64_t kRepollNs = 2'000'000;

void Complain(const char* what) {
    std::fprintf(stderr, "quirandel: %s\n", what);
}

// Requests on windows that went away meanwhile (a cover, the window at the
// end) fail harmlessly; the show goes on.
int IgnoreError(Display*, XErrorEvent*) {
    return 0;
}

// The server went away: the show is over, and there is no desktop left to
// give back.
int EndQuietly(Display*) {
    std::fflush(nullptr);
    std::_Exit(0);
}

bool SameRect(const PixelRect& a, const PixelRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

bool IsWheel(unsigned button) {
    return button >= 4 && button <= 7;
}

void NameWindow(Display* display, Window window) {
    XStoreName(display, window, kWindowTitle);
    const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    XChangeProperty(display, window, netName, utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(kWindowTitle),
                    int(std::strlen(kWindowTitle)));
    XClassHint names{const_cast<char*>("quirandel"), const_cast<char*>("quirandel")};
    XSetClassHint(display, window, &names);
    const long pid = long(getpid());
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
    const Atom normal = XInternAtom(display, "_NET_WM_WINDOW_TYPE_NORMAL", False);
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_WINDOW_TYPE", False), XA_ATOM,
                    32, PropModeReplace, reinterpret_cast<const unsigned char*>(&normal), 1);
}

// Where the window goes, that it keeps that size, and that it takes input.
void PinPlaceTakingInput(Display* display, Window window, const PixelRect& rect) {
    PinPlace(display, window, rect);
    // Input comes through the grab, but a window manager gives the focus
    // only to a window that takes input.
    XWMHints wm{};
    wm.flags = InputHint;
    wm.input = True;
    XSetWMHints(display, window, &wm);
}

}  // namespace

X11DesktopBackend::X11DesktopBackend()
    : lock_(UserLockPath()), music_(std::make_shared<MusicPlayer>()) {}

std::unique_ptr<X11DesktopBackend> X11DesktopBackend::Open(Failure& failure,
                                                           std::string& noDisplayReason,
                                                           const DesktopSettings& settings) {
    failure = Failure::NoDisplay;
    std::unique_ptr<X11DesktopBackend> backend(new X11DesktopBackend());
    // Where the monitors are, before the window exists: the show takes the
    // primary one, and the others get black covers once it is shown.
    backend->desktop_ = X11Desktop::Open();
    // The reason is looked for at once, with the descriptors held as they
    // were when the display failed to open.
    if (backend->desktop_ == nullptr) {
        noDisplayReason = XDisplayFailure(nullptr);
        return nullptr;
    }
    if (settings.pointerTravel) backend->desktop_->EndOnPointerTravel(*settings.pointerTravel);
    backend->display_ = XOpenDisplay(nullptr);
    if (backend->display_ == nullptr) {
        noDisplayReason = XDisplayFailure(nullptr);
        return nullptr;
    }
    failure = Failure::Other;
    XSetErrorHandler(IgnoreError);
    XSetIOErrorHandler(EndQuietly);
    if (!backend->CreateWindow()) return nullptr;
    return backend;
}

bool X11DesktopBackend::CreateWindow() {
    const int number = DefaultScreen(display_);
    const int depth = DefaultDepth(display_, number);
    if (depth <= 8) {
        Complain("the display has 8 bits per pixel or fewer, which cannot be drawn on");
        return false;
    }
    root_ = RootWindow(display_, number);
    monitor_ = desktop_->Monitors().front();
    XSetWindowAttributes attributes{};
    attributes.background_pixel = BlackPixel(display_, number);
    attributes.event_mask = ExposureMask | StructureNotifyMask | ButtonPressMask | KeyPressMask;
    // Created at the monitor's size: without a window manager nothing else
    // would make it cover the monitor.
    window_ =
        XCreateWindow(display_, root_, monitor_.left, monitor_.top, unsigned(monitor_.Width()),
                      unsigned(monitor_.Height()), 0, CopyFromParent, InputOutput, CopyFromParent,
                      CWBackPixel | CWEventMask, &attributes);
    if (window_ == 0) {
        Complain("cannot create a window on the desktop");
        return false;
    }
    NameWindow(display_, window_);
    deleteWindow_ = XInternAtom(display_, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display_, window_, &deleteWindow_, 1);
    PinPlaceTakingInput(display_, window_, monitor_);
    StateNoDecorations(display_, window_);
    // Read by a window manager when the window is mapped: full screen,
    // above, out of task bars and pagers.
    StateFullScreen(display_, window_);
    blank_ = MakeBlankCursor(display_, window_);
    if (!drawing_.Create(display_, window_, monitor_.Width(), monitor_.Height())) {
        Complain("the display's pixels are not true colour, which cannot be drawn on");
        return false;
    }
    screen_.width = monitor_.Width();
    screen_.height = monitor_.Height();
    screen_.bitsPerPixel = depth;
    screen_.twipsPerPixelX = screen_.twipsPerPixelY = TwipsPerPixel(display_);
    desktop_->Attach(display_, window_);
    return true;
}

X11DesktopBackend::~X11DesktopBackend() {
    const bool audioClosed = music_->Close();
    ReleaseWindow();
    if (display_ != nullptr) {
        if (blank_ != 0) XFreeCursor(display_, blank_);
        XCloseDisplay(display_);
        display_ = nullptr;
    }
    if (audioClosed) return;
    // Only a show that stopped unexpectedly gets here while the sound
    // thread still opens the device or loads a file (a normal end leaves in
    // EndProcess). That cannot be called off, and the exit handlers must not
    // close files under it: the process ends here, with the failure status
    // the program was about to return.
    music_->LeaveOpenerBehind();
    std::fflush(nullptr);
    std::_Exit(EXIT_FAILURE);
}

void X11DesktopBackend::ReleaseWindow() {
    if (window_ == 0) return;
    // The covers and the grabs go first, on their own connection.
    desktop_.reset();
    // The pixels stay mapped for the run time's screen; nothing is shown
    // from them any more.
    drawing_.Detach();
    XUndefineCursor(display_, window_);
    XUnmapWindow(display_, window_);
    XDestroyWindow(display_, window_);
    XSync(display_, False);
    window_ = 0;
}

// Not waited for: a window manager takes a while to map a window (tens of
// milliseconds with openbox on a busy machine, seconds while it starts),
// and the show meanwhile draws its first frames into the image. What is put
// before the window is on the screen is lost, but its exposure brings the
// whole picture, and the long pause after the title card watches for it.
// The grabs are taken as soon as the window can be grabbed.
void X11DesktopBackend::ShowWindow() {
    if (window_ == 0) return;
    desktop_->Map();
    shown_ = true;
    desktop_->TakeOver(MonotonicNanoseconds());
}

void X11DesktopBackend::KeepOnTop() {
    if (window_ == 0 || !shown_) return;
    // A screen locker is coming: its window stays on top.
    if (desktop_ != nullptr && desktop_->Yielding()) return;
    XRaiseWindow(display_, window_);
    XFlush(display_);
}

PixelBuffer X11DesktopBackend::ScreenBuffer() {
    return drawing_.ScreenBuffer();
}

// Nothing reaches the screen before the window is shown.
void X11DesktopBackend::Present(const Canvas& screen, const PixelRect& dirty) {
    if (window_ == 0) return;
    drawing_.Present(screen, dirty, shown_);
}

void X11DesktopBackend::HandleEvents(bool readConnection, std::vector<InputEvent>* events) {
    if (readConnection) XEventsQueued(display_, QueuedAfterReading);
    while (XEventsQueued(display_, QueuedAlready) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        HandleEvent(event, events);
    }
}

void X11DesktopBackend::HandleEvent(XEvent& event, std::vector<InputEvent>* events) {
    if (desktop_ != nullptr && desktop_->Handle(event)) screenChanged_ = true;
    switch (event.type) {
        case Expose:
            if (event.xexpose.window == window_ && shown_) {
                const XExposeEvent& e = event.xexpose;
                drawing_.Repaint(PixelRect{e.x, e.y, e.x + e.width, e.y + e.height});
            }
            break;
        case ButtonPress:
            if (events != nullptr && !IsWheel(event.xbutton.button)) {
                InputEvent click;
                click.kind = InputEvent::Kind::Click;
                events->push_back(click);
            }
            break;
        case KeyPress:
            if (events != nullptr) {
                char text[8];
                KeySym keysym = NoSymbol;
                XLookupString(&event.xkey, text, sizeof text, &keysym, nullptr);
                const std::optional<int> character =
                    CharacterOfKeysym(keysym, (event.xkey.state & Mod1Mask) != 0);
                if (character) {
                    InputEvent key;
                    key.kind = InputEvent::Kind::Key;
                    key.character = *character;
                    events->push_back(key);
                }
            }
            break;
        case ClientMessage:
            if (event.xclient.window == window_ && event.xclient.format == 32 &&
                Atom(event.xclient.data.l[0]) == deleteWindow_) {
                closeRequested_ = true;
            }
            break;
        default:
            break;
    }
}

// The show pumps twice between two strokes, back to back: once after a
// stroke's pause and once before the next stroke is drawn. Reading the
// connection again at the second finds nothing but what came in the
// microseconds since the first; that waits for the pump after the next
// pause, so no input waits longer than a pause and the drawing of one
// stroke.
void X11DesktopBackend::PollInput(std::vector<InputEvent>& events) {
    const std::int64_t now = MonotonicNanoseconds();
    const bool read = now - lastPoll_ >= kRepollNs;
    if (read) lastPoll_ = now;
    events.insert(events.end(), heldInput_.begin(), heldInput_.end());
    heldInput_.clear();
    HandleEvents(read, &events);
    if (closeRequested_) {
        closeRequested_ = false;
        InputEvent close;
        close.kind = InputEvent::Kind::Close;
        events.push_back(close);
    }
    if (desktop_ != nullptr) {
        // The same click or key may come both ways; either ends the show.
        desktop_->Keep(now);
        desktop_->TakeInput(events);
    }
    if (signals_.Received()) {
        InputEvent close;
        close.kind = InputEvent::Kind::Close;
        close.fromSession = true;
        events.push_back(close);
    }
}

// No input is handled while waiting, but during long waits the window is
// repainted as soon as it is exposed (the first time: as soon as it is on
// the screen) and the grabs are kept every 100 ms. Strokes wait 30-70 ms
// and sleep through: each extra wake-up costs. Pauses are counted as
// PauseSchedule says.
void X11DesktopBackend::Wait(int ms) {
    if (ms <= 0 || signals_.Received()) return;
    XFlush(display_);
    const std::int64_t now = MonotonicNanoseconds();
    const std::int64_t due = pauses_.Due(now, ms);
    if (ms < kRepaintSliceMs * 2) {
        SleepUntil(due);
        return;
    }
    const std::int64_t slice = std::int64_t(kRepaintSliceMs) * 1000000;
    // An ending signal cuts a long pause short; the next pump ends the show.
    for (std::int64_t t = now; t < due && !signals_.Received(); t = MonotonicNanoseconds()) {
        // Input is kept for the next pump.
        HandleEvents(true, &heldInput_);
        if (desktop_ != nullptr) desktop_->Keep(t);
        SleepForEvents(std::min(due, t + slice));
    }
}

// Until `due`, until the server sends something (an exposure to repaint)
// or until an ending signal.
void X11DesktopBackend::SleepForEvents(std::int64_t due) {
    XFlush(display_);
    if (XEventsQueued(display_, QueuedAlready) > 0) return;
    const std::int64_t left = std::max<std::int64_t>(0, due - MonotonicNanoseconds());
    const timespec timeout{time_t(left / 1000000000), long(left % 1000000000)};
    pollfd fds[2] = {{ConnectionNumber(display_), POLLIN, 0}, {signals_.WakeFd(), POLLIN, 0}};
    ppoll(fds, fds[1].fd >= 0 ? 2 : 1, &timeout, nullptr);
}

LocalTime X11DesktopBackend::Now() {
    return LocalNow();
}

double X11DesktopBackend::MonotonicSeconds() {
    return MonotonicNanoseconds() / 1e9;
}

std::uint64_t X11DesktopBackend::RandomSeed() {
    return SeedFromClock();
}

void X11DesktopBackend::ShowPointer(bool visible) {
    if (window_ == 0) return;
    if (visible) {
        XUndefineCursor(display_, window_);
    } else {
        XDefineCursor(display_, window_, blank_);
    }
    XFlush(display_);
}

void X11DesktopBackend::MovePointer(int x, int y) {
    pointer_ = std::make_pair(monitor_.left + x, monitor_.top + y);
    WarpPointer(pointer_->first, pointer_->second);
}

void X11DesktopBackend::WarpPointer(int x, int y) {
    XWarpPointer(display_, None, root_, 0, 0, 0, 0, x, y);
    XSync(display_, False);
}

// The screen's size changed: the window follows the primary monitor as it
// is now, with a new picture of its size; the old one is kept until the
// next call for the run time to carry the picture over.
bool X11DesktopBackend::ScreenChanged() {
    drawing_.ForgetRetired();
    if (!screenChanged_ || window_ == 0 || desktop_ == nullptr) return false;
    screenChanged_ = false;
    const std::vector<PixelRect> monitors = desktop_->ReadMonitors();
    if (monitors.empty() || monitors.front().Empty() || SameRect(monitors.front(), monitor_)) {
        return false;
    }
    // Without a new picture the old one goes on, clipped or with a margin.
    if (!drawing_.Resize(monitors.front().Width(), monitors.front().Height())) return false;
    monitor_ = monitors.front();
    desktop_->PlaceWindow(monitor_);
    desktop_->CoverOtherMonitors(monitors);
    screen_.width = monitor_.Width();
    screen_.height = monitor_.Height();
    return true;
}

void X11DesktopBackend::PlaySound(const std::string& path, bool loop) {
    MusicPlayer::Play(music_, UserMusicFile(path), loop);
}

void X11DesktopBackend::StopSound() {
    music_->Stop();
}

// The lock file finds a copy of this user's on any display; the claim finds
// one on this display even where no lock file can be made.
bool X11DesktopBackend::AnotherInstanceRuns() {
    if (lock_.Acquire() == InstanceLock::Outcome::HeldElsewhere) return true;
    return displayClaim_.Acquire(display_) == X11DisplayClaim::Outcome::HeldElsewhere;
}

std::optional<std::string> X11DesktopBackend::ProgramFolder() {
    return FolderOfProgram();
}

// The only file the show looks up is its music: beside the program, else
// in the user's folder.
FileLookup X11DesktopBackend::LookUp(const std::string& path) {
    return LookUpPath(UserMusicFile(path));
}

// With a window manager the pointer stays where it was put only when the
// full-screen window is gone before the move.
void X11DesktopBackend::EndProcess() {
    const bool audioClosed = music_->Close();
    ReleaseWindow();
    if (pointer_) WarpPointer(pointer_->first, pointer_->second);
    if (!audioClosed) {
        // The sound device is still being opened and that cannot be called
        // off: the process ends here rather than wait for the sound system.
        std::fflush(nullptr);
        std::_Exit(0);
    }
}

}  // namespace quirandel
