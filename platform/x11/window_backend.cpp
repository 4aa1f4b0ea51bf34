#include "platform/x11/window_backend.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/sdl/music_player.h"
#include "platform/system/system.h"
#include "platform/x11/display_failure.h"
#include "platform/x11/screen_facts.h"

namespace quirandel {
namespace {

constexpr const char* kWindowTitle = "QUIRANDEL";
constexpr int kOwnWindowWidth = 800;
constexpr int kOwnWindowHeight = 600;
// How long showing a window of our own waits for it to reach the screen.
constexpr std::int64_t kMapDeadlineNs = 500000000;

// The window drawn in, for the error handler: once it is destroyed every
// request on it fails, and that only means the end has come.
std::atomic<Window> watchedWindow{0};
std::atomic<bool> watchedWindowGone{false};
std::atomic<bool> otherErrorReported{false};

int NoteError(Display* display, XErrorEvent* error) {
    const bool onWatched = error->resourceid == watchedWindow.load();
    if (onWatched && (error->error_code == BadWindow || error->error_code == BadDrawable)) {
        watchedWindowGone = true;
        return 0;
    }
    // Anything else is reported once; the show goes on where it can.
    if (!otherErrorReported.exchange(true)) {
        char text[128] = "";
        XGetErrorText(display, error->error_code, text, sizeof text);
        std::fprintf(stderr, "quirandel: X error on request %d: %s\n", error->request_code, text);
    }
    return 0;
}

// The host closed the display or the server went away: the show is over.
int EndQuietly(Display*) {
    std::fflush(nullptr);
    std::_Exit(0);
}

void Complain(const std::string& what) {
    std::fprintf(stderr, "quirandel: %s\n", what.c_str());
}

std::string WindowText(unsigned long window) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%lx", window);
    return text;
}

}  // namespace

X11WindowBackend::X11WindowBackend(const X11WindowSettings& settings)
    : music_(settings.music), player_(std::make_shared<MusicPlayer>()) {}

// The signals are caught before anything else: a host may end a preview as
// soon as it has started it.
std::unique_ptr<X11WindowBackend> X11WindowBackend::Open(const X11WindowSettings& settings) {
    std::unique_ptr<X11WindowBackend> backend(new X11WindowBackend(settings));
    const char* name = settings.display.empty() ? nullptr : settings.display.c_str();
    backend->display_ = XOpenDisplay(name);
    if (backend->display_ == nullptr) {
        Complain(XDisplayFailure(name));
        return nullptr;
    }
    XSetErrorHandler(NoteError);
    XSetIOErrorHandler(EndQuietly);
    if (!backend->FindWindow(settings) || !backend->DescribeWindow()) return nullptr;
    return backend;
}

// Events of a window someone else made are selected before its attributes
// are read: a window destroyed in between still says so.
bool X11WindowBackend::FindWindow(const X11WindowSettings& settings) {
    switch (settings.target) {
        case X11WindowSettings::Target::OwnWindow:
            return CreateOwnWindow();
        case X11WindowSettings::Target::Root:
            window_ = DefaultRootWindow(display_);
            break;
        case X11WindowSettings::Target::Window:
            window_ = settings.window;
            break;
    }
    watchedWindow = window_;
    watchedWindowGone = false;
    // Only what others may select as well: never buttons or keys.
    XSelectInput(display_, window_, StructureNotifyMask | ExposureMask);
    mapped_ = true;
    return true;
}

bool X11WindowBackend::CreateOwnWindow() {
    const int number = DefaultScreen(display_);
    const int width = std::min(kOwnWindowWidth, DisplayWidth(display_, number));
    const int height = std::min(kOwnWindowHeight, DisplayHeight(display_, number));
    XSetWindowAttributes attributes{};
    attributes.background_pixel = BlackPixel(display_, number);
    attributes.event_mask = StructureNotifyMask | ExposureMask;
    window_ = XCreateWindow(display_, RootWindow(display_, number), 0, 0, unsigned(width),
                            unsigned(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                            CWBackPixel | CWEventMask, &attributes);
    if (window_ == 0) return false;
    ownWindow_ = true;
    watchedWindow = window_;
    watchedWindowGone = false;
    XStoreName(display_, window_, kWindowTitle);
    const Atom netName = XInternAtom(display_, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
    XChangeProperty(display_, window_, netName, utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(kWindowTitle),
                    int(std::strlen(kWindowTitle)));
    XClassHint hint{const_cast<char*>("quirandel"), const_cast<char*>("Quirandel")};
    XSetClassHint(display_, window_, &hint);
    deleteWindow_ = XInternAtom(display_, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display_, window_, &deleteWindow_, 1);
    return true;
}

// The window's size and depth, and the image it shows.
bool X11WindowBackend::DescribeWindow() {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display_, window_, &attributes) == 0 || watchedWindowGone) {
        Complain("there is no window " + WindowText(window_) + " on the display");
        return false;
    }
    if (attributes.depth <= 8) {
        Complain("the window has 8 bits per pixel or fewer, which cannot be drawn on");
        return false;
    }
    if (!drawing_.Create(display_, window_, attributes.width, attributes.height)) {
        Complain("the window's pixels are not true colour, which cannot be drawn on");
        return false;
    }
    screen_.width = attributes.width;
    screen_.height = attributes.height;
    screen_.bitsPerPixel = attributes.depth;
    screen_.twipsPerPixelX = screen_.twipsPerPixelY = TwipsPerPixel(display_);
    return true;
}

X11WindowBackend::~X11WindowBackend() {
    if (!player_->Close()) {
        // The sound device is still being opened; the opener goes with the
        // process.
        player_->LeaveOpenerBehind();
    }
    if (display_ == nullptr) return;
    Release();
    XCloseDisplay(display_);
    watchedWindow = 0;
}

void X11WindowBackend::Release() {
    drawing_.Detach();
    if (ownWindow_) {
        XDestroyWindow(display_, window_);
        ownWindow_ = false;
    }
    XFlush(display_);
}

// A host maps its own windows; a window of our own is mapped here and waited
// for, briefly: what is drawn before it shows is lost.
void X11WindowBackend::ShowWindow() {
    if (mapped_) return;
    XMapWindow(display_, window_);
    mapped_ = true;
    const std::int64_t deadline = MonotonicNanoseconds() + kMapDeadlineNs;
    exposed_ = false;
    while (!exposed_ && !EndRequested() && MonotonicNanoseconds() < deadline) {
        SleepForEvents(deadline);
        HandleEvents(true);
    }
}

PixelBuffer X11WindowBackend::ScreenBuffer() {
    return drawing_.ScreenBuffer();
}

// The window took a new size: a new picture of that size; the old one is
// kept until the next call for the run time to carry the picture over.
bool X11WindowBackend::ScreenChanged() {
    drawing_.ForgetRetired();
    if (!newSize_) return false;
    const PixelRect size = *newSize_;
    newSize_.reset();
    if (size.Width() == screen_.width && size.Height() == screen_.height) return false;
    // Without a new picture the old one goes on, clipped or with a margin.
    if (!drawing_.Resize(size.Width(), size.Height())) return false;
    screen_.width = size.Width();
    screen_.height = size.Height();
    return true;
}

void X11WindowBackend::Present(const Canvas& screen, const PixelRect& dirty) {
    if (watchedWindowGone) return;
    drawing_.Present(screen, dirty, mapped_);
}

void X11WindowBackend::HandleEvents(bool readConnection) {
    if (readConnection) XEventsQueued(display_, QueuedAfterReading);
    while (XEventsQueued(display_, QueuedAlready) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        HandleEvent(event);
    }
}

void X11WindowBackend::HandleEvent(const XEvent& event) {
    switch (event.type) {
        case Expose:
            if (event.xexpose.window == window_ && !watchedWindowGone && mapped_) {
                exposed_ = true;
                const XExposeEvent& e = event.xexpose;
                drawing_.Repaint(PixelRect{e.x, e.y, e.x + e.width, e.y + e.height});
            }
            break;
        case ConfigureNotify:
            if (event.xconfigure.window == window_) {
                newSize_ = PixelRect{0, 0, event.xconfigure.width, event.xconfigure.height};
            }
            break;
        case DestroyNotify:
            if (event.xdestroywindow.window == window_) watchedWindowGone = true;
            break;
        case ClientMessage:
            if (ownWindow_ && event.xclient.window == window_ && event.xclient.format == 32 &&
                Atom(event.xclient.data.l[0]) == deleteWindow_) {
                closeRequested_ = true;
            }
            break;
        default:
            break;
    }
}

bool X11WindowBackend::EndRequested() const {
    return signals_.Received() || watchedWindowGone || closeRequested_;
}

void X11WindowBackend::PollInput(std::vector<InputEvent>& events) {
    HandleEvents(true);
    if (!EndRequested()) return;
    InputEvent close;
    close.kind = InputEvent::Kind::Close;
    close.fromSession = !closeRequested_;
    events.push_back(close);
}

// Pauses are counted from when the previous one was due to end, as on the
// desktop, and after a longer gap (the host stopped the process for a while)
// afresh from now. Events are handled throughout; an end cuts the pause
// short, and the next pump ends the show.
void X11WindowBackend::Wait(int ms) {
    if (ms <= 0) return;
    const std::int64_t length = std::int64_t(ms) * 1000000;
    std::int64_t due = pauseDue_ + length;
    const std::int64_t now = MonotonicNanoseconds();
    if (due <= now) due = now + length;
    pauseDue_ = due;
    for (;;) {
        HandleEvents(false);
        if (EndRequested()) return;
        if (newSize_ && observer_ != nullptr) observer_->ScreenChangedDuringWait();
        if (MonotonicNanoseconds() >= due) return;
        SleepForEvents(due);
        HandleEvents(true);
    }
}

void X11WindowBackend::SleepForEvents(std::int64_t due) {
    XFlush(display_);
    const std::int64_t left = std::max<std::int64_t>(0, due - MonotonicNanoseconds());
    const timespec timeout{time_t(left / 1000000000), long(left % 1000000000)};
    pollfd fds[2] = {{ConnectionNumber(display_), POLLIN, 0}, {signals_.WakeFd(), POLLIN, 0}};
    ppoll(fds, fds[1].fd >= 0 ? 2 : 1, &timeout, nullptr);
}

LocalTime X11WindowBackend::Now() {
    return LocalNow();
}

double X11WindowBackend::MonotonicSeconds() {
    return MonotonicNanoseconds() / 1e9;
}

std::uint64_t X11WindowBackend::RandomSeed() {
    return SeedFromClock();
}

void X11WindowBackend::PlaySound(const std::string&, bool loop) {
    if (music_) MusicPlayer::Play(player_, *music_, loop);
}

void X11WindowBackend::StopSound() {
    player_->Stop();
}

std::optional<std::string> X11WindowBackend::ProgramFolder() {
    return FolderOfProgram();
}

// The only file the show looks up is its music.
FileLookup X11WindowBackend::LookUp(const std::string&) {
    return music_ ? LookUpPath(*music_) : FileLookup::NoFile;
}

void X11WindowBackend::EndProcess() {
    const bool audioClosed = player_->Close();
    Release();
    if (!audioClosed) {
        // The sound device is still being opened and that cannot be called
        // off: the process ends here rather than wait for the sound system.
        std::fflush(nullptr);
        std::_Exit(0);
    }
}

}  // namespace quirandel
