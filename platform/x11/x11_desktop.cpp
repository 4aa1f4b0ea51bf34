#include "platform/x11/x11_desktop.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/Xinerama.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/x11/window_properties.h"
#include "platform/x11/x11_key_characters.h"

namespace quirandel {
namespace {

// While another program holds the input, how often to ask for it again.
constexpr std::int64_t kGrabRetryNs = 100'000'000;
// While it is ours, how often to make sure it still is, and that the
// window is still on the screen (its unmapping is also told at once).
constexpr std::int64_t kGrabCheckNs = 1'000'000'000;
// While an XScreenSaver daemon runs, how long the input is grabbed after
// the show's window was hidden, until it is shown again. The daemon tries
// its own grabs again for about four seconds before it gives up blanking.
constexpr std::int64_t kHiddenHoldNs = 2'000'000'000;
// Raising again at most this often, so that a program that keeps raising
// itself does not start a storm.
constexpr std::int64_t kRaiseIntervalNs = 200'000'000;
// How often, at most, a screen saver asks where the pointer is.
constexpr std::int64_t kPointerQueryNs = 50'000'000;

// Wheel turns come as buttons 4 to 7 and are not clicks.
bool IsWheel(int button) {
    return button >= 4 && button <= 7;
}

PixelRect RectOf(int x, int y, int width, int height) {
    return PixelRect{x, y, x + width, y + height};
}

Cursor BlankCursor(Display* display, Window window) {
    static const char kNoBits[1] = {0};
    Pixmap empty = XCreateBitmapFromData(display, window, kNoBits, 1, 1);
    XColor black{};
    Cursor cursor = XCreatePixmapCursor(display, empty, empty, &black, &black, 0, 0);
    XFreePixmap(display, empty);
    return cursor;
}

void NoDecorations(Display* display, Window window) {
    // flags: decorations given; decorations: none.
    const long hints[5] = {2, 0, 0, 0, 0};
    const Atom motif = XInternAtom(display, "_MOTIF_WM_HINTS", False);
    XChangeProperty(display, window, motif, motif, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(hints), 5);
}

// A black window over one monitor. The window manager is told its place was
// chosen (otherwise it places it where it likes, and full screen then means
// that monitor).
Window CreateCover(Display* display, const PixelRect& monitor, Cursor cursor) {
    const int screen = DefaultScreen(display);
    XSetWindowAttributes attributes{};
    attributes.background_pixel = BlackPixel(display, screen);
    attributes.cursor = cursor;
    attributes.event_mask = VisibilityChangeMask;
    Window cover = XCreateWindow(display, RootWindow(display, screen), monitor.left, monitor.top,
                                 unsigned(monitor.Width()), unsigned(monitor.Height()), 0,
                                 CopyFromParent, InputOutput, CopyFromParent,
                                 CWBackPixel | CWCursor | CWEventMask, &attributes);
    XClassHint names{const_cast<char*>("quirandel"), const_cast<char*>("Quirandel")};
    XSetClassHint(display, cover, &names);
    XSizeHints place{};
    place.flags = USPosition | USSize | PPosition | PSize;
    place.x = monitor.left;
    place.y = monitor.top;
    place.width = monitor.Width();
    place.height = monitor.Height();
    XSetWMNormalHints(display, cover, &place);
    NoDecorations(display, cover);
    StateFullScreen(display, cover);
    XMapRaised(display, cover);
    return cover;
}

// The monitors of the X screen, primary first (the server lists the primary
// first), in root coordinates; the whole root window when it names one or
// none.
std::vector<PixelRect> ReadMonitorsOf(Display* display) {
    std::vector<PixelRect> monitors;
    int count = 0;
    XineramaScreenInfo* heads =
        XineramaIsActive(display) ? XineramaQueryScreens(display, &count) : nullptr;
    for (int i = 0; i < count; ++i) {
        const PixelRect head =
            RectOf(heads[i].x_org, heads[i].y_org, heads[i].width, heads[i].height);
        // Mirrored monitors show one picture.
        const bool seen = std::any_of(monitors.begin(), monitors.end(), [&](const PixelRect& m) {
            return m.left == head.left && m.top == head.top && m.right == head.right &&
                   m.bottom == head.bottom;
        });
        if (!head.Empty() && !seen) monitors.push_back(head);
    }
    if (heads != nullptr) XFree(heads);
    // One monitor is the whole screen: some servers leave their one
    // monitor at its old size when the screen is resized.
    if (monitors.size() <= 1) {
        monitors.clear();
        Window root = 0;
        int x = 0;
        int y = 0;
        unsigned width = 0;
        unsigned height = 0;
        unsigned border = 0;
        unsigned depth = 0;
        XGetGeometry(display, DefaultRootWindow(display), &root, &x, &y, &width, &height, &border,
                     &depth);
        monitors.push_back(RectOf(0, 0, int(width), int(height)));
    }
    return monitors;
}

}  // namespace

void PinPlace(Display* display, Window window, const PixelRect& rect) {
    XSizeHints hints{};
    hints.flags = USPosition | USSize | PMinSize | PMaxSize;
    hints.x = rect.left;
    hints.y = rect.top;
    hints.width = hints.min_width = hints.max_width = rect.Width();
    hints.height = hints.min_height = hints.max_height = rect.Height();
    XSetWMNormalHints(display, window, &hints);
}

void StateNoDecorations(Display* display, Window window) {
    NoDecorations(display, window);
}

Cursor MakeBlankCursor(Display* display, Window window) {
    return BlankCursor(display, window);
}

bool StateFullScreen(Display* display, Window window) {
    char* names[] = {const_cast<char*>("_NET_WM_STATE_FULLSCREEN"),
                     const_cast<char*>("_NET_WM_STATE_ABOVE"),
                     const_cast<char*>("_NET_WM_STATE_SKIP_TASKBAR"),
                     const_cast<char*>("_NET_WM_STATE_SKIP_PAGER")};
    constexpr int kCount = sizeof names / sizeof names[0];
    Atom states[kCount];
    if (XInternAtoms(display, names, kCount, False, states) == 0) return false;
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_STATE", False), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(states), kCount);
    return true;
}

std::unique_ptr<X11Desktop> X11Desktop::Open() {
    Display* own = XOpenDisplay(nullptr);
    if (own == nullptr) return nullptr;
    std::unique_ptr<X11Desktop> desktop(new X11Desktop(own));
    desktop->monitors_ = ReadMonitorsOf(own);
    return desktop;
}

std::vector<PixelRect> X11Desktop::ReadMonitors() {
    monitors_ = ReadMonitorsOf(raw_);
    return monitors_;
}

void X11Desktop::Attach(Display* display, Window window) {
    display_ = display;
    window_ = window;
    root_ = DefaultRootWindow(display);
    blank_ = BlankCursor(display_, window_);
    XWindowAttributes root{};
    if (XGetWindowAttributes(display_, root_, &root) != 0) {
        rootWidth_ = root.width;
        rootHeight_ = root.height;
    }
    // Size changes of the screen, and anything going over the show.
    AddEventMask(display_, root_, StructureNotifyMask);
    AddEventMask(display_, window_, VisibilityChangeMask | FocusChangeMask);
    // The cursor is used from our own connection too.
    XSync(display_, False);
}

void X11Desktop::PlaceWindow(const PixelRect& rect) {
    if (display_ == nullptr) return;
    PinPlace(display_, window_, rect);
    XMoveResizeWindow(display_, window_, rect.left, rect.top, unsigned(rect.Width()),
                      unsigned(rect.Height()));
    XFlush(display_);
}

X11Desktop::~X11Desktop() {
    Release();
    if (blank_ != 0) XFreeCursor(display_, blank_);
    if (raw_ != nullptr) XCloseDisplay(raw_);
}

void X11Desktop::TakeOver(std::int64_t nowNs) {
    if (display_ == nullptr) return;
    taken_ = true;
    now_ = nowNs;
    CoverOtherMonitors(ReadMonitors());
    if (pointerTravel_) pointerOrigin_ = PointerOnRoot();
    SelectRawInput();
    lockWatch_ = std::make_unique<SessionLockWatch>(raw_);
    if (lockWatch_->LockWanted(nowNs)) {
        Yield();
        return;
    }
    TryGrabs();
    nextGrab_ = nowNs + (grabbed_ ? kGrabCheckNs : kGrabRetryNs);
}

void X11Desktop::CoverOtherMonitors(const std::vector<PixelRect>& monitors) {
    for (Window cover : covers_)
        XDestroyWindow(display_, cover);
    covers_.clear();
    for (std::size_t i = 1; i < monitors.size(); ++i) {
        covers_.push_back(CreateCover(display_, monitors[i], blank_));
    }
    XFlush(display_);
}

void X11Desktop::Map() {
    XMapRaised(display_, window_);
    XFlush(display_);
}

// On our own connection, so that what is typed and clicked comes there
// only, as core events (the server sends the grabbing client no raw events
// of its own grab). On the root window, which is always viewable: a grab on
// the show's window would lapse, silently, whenever that window stops being
// viewable, and a key typed then would go to the window with the focus.
//
// While an XScreenSaver daemon runs nothing is grabbed: it grabs before it
// says that it blanks, and gives up blanking when it cannot. The show then
// holds the keyboard by the focus alone, and grabs only for a moment after
// its window was hidden, while the window manager has given the focus to
// another window.
void X11Desktop::TryGrabs() {
    byFocus_ = lockWatch_ != nullptr && lockWatch_->DaemonPresent();
    heldWhileHidden_ = byFocus_ && JustHidden();
    if (byFocus_ && !heldWhileHidden_) {
        Ungrab();
        grabbed_ = true;
        if (!unseen_) Focus();
        return;
    }
    const bool keyboard = GrabKeyboard();
    const bool pointer = GrabPointer();
    grabbed_ = keyboard && pointer;
}

bool X11Desktop::GrabKeyboard() {
    return XGrabKeyboard(raw_, root_, False, GrabModeAsync, GrabModeAsync, CurrentTime) ==
           GrabSuccess;
}

bool X11Desktop::GrabPointer() {
    return XGrabPointer(raw_, root_, False, PointerEvents(), GrabModeAsync, GrabModeAsync, None,
                        blank_, CurrentTime) == GrabSuccess;
}

void X11Desktop::Ungrab() {
    XUngrabPointer(raw_, CurrentTime);
    XUngrabKeyboard(raw_, CurrentTime);
    XFlush(raw_);
    grabbed_ = false;
}

// No other client holds the keyboard or the pointer: both can be grabbed,
// and are let go at once if either cannot.
bool X11Desktop::GrabsFree() {
    const bool both = GrabKeyboard() && GrabPointer();
    if (!both) Ungrab();
    return both;
}

bool X11Desktop::JustHidden() const {
    return unseen_ && now_ - unseenSince_ < kHiddenHoldNs;
}

void X11Desktop::MarkUnseen() {
    if (unseen_) return;
    unseen_ = true;
    unseenSince_ = now_;
    nextShow_ = 0;
}

bool X11Desktop::Viewable() {
    XWindowAttributes attributes{};
    return XGetWindowAttributes(raw_, window_, &attributes) != 0 &&
           attributes.map_state == IsViewable;
}

// A session locker is coming: it gets the input at once, and the show
// neither raises itself nor takes the focus until it takes the input back.
void X11Desktop::Yield() {
    if (yielding_) return;
    yielding_ = true;
    raiseWanted_ = false;
    Ungrab();
}

void X11Desktop::Keep(std::int64_t nowNs) {
    if (!taken_) return;
    now_ = nowNs;
    ReadOwnConnection();
    if (lockWatch_ != nullptr) {
        lockWatch_->Poll(nowNs);
        if (lockWatch_->LockWanted(nowNs)) Yield();
        // A daemon came or went, or the window was hidden or shown
        // meanwhile: grabs let go or taken at once.
        if (lockWatch_->DaemonPresent() != byFocus_ ||
            (byFocus_ && JustHidden() != heldWhileHidden_)) {
            nextGrab_ = nowNs;
        }
    }
    if (yielding_) {
        // Back only once no locker holds the input; a locker still
        // showing makes the grabs fail.
        if (lockWatch_->LockWanted(nowNs) || nowNs < nextGrab_) return;
        nextGrab_ = nowNs + kGrabRetryNs;
        if (!GrabsFree()) return;
        yielding_ = false;
        TryGrabs();
        raiseWanted_ = true;
        unseen_ = !Viewable();
        nextGrab_ = nowNs + kGrabCheckNs;
    }
    if (nowNs >= nextGrab_) {
        TryGrabs();
        if (!unseen_ && !Viewable()) MarkUnseen();
        nextGrab_ = nowNs + (grabbed_ ? kGrabCheckNs : kGrabRetryNs);
    }
    if (unseen_ && nowNs >= nextShow_) {
        nextShow_ = nowNs + kRaiseIntervalNs;
        ShowAgain();
    }
    if (raiseWanted_ && nowNs >= nextRaise_) {
        raiseWanted_ = false;
        nextRaise_ = nowNs + kRaiseIntervalNs;
        Raise();
    }
}

// The window manager hides the show's window when it is minimized or the
// desktop is shown, and forgets it when it is unmapped. A window manager
// that was still starting may have dropped its map request. What is shown
// is the window manager's to decide: leave "show desktop" and activate the
// show as a pager would, and map it again.
void X11Desktop::ShowAgain() {
    if (Viewable()) {
        unseen_ = false;
        return;
    }
    LeaveShowingDesktop();
    Raise();
    XMapRaised(display_, window_);
    XFlush(display_);
}

void X11Desktop::LeaveShowingDesktop() {
    const Atom showing = XInternAtom(display_, "_NET_SHOWING_DESKTOP", False);
    if (FirstLongProperty(display_, root_, showing, XA_CARDINAL).value_or(0) == 0) return;
    XEvent leave{};
    leave.xclient.type = ClientMessage;
    leave.xclient.window = root_;
    leave.xclient.message_type = showing;
    leave.xclient.format = 32;
    leave.xclient.data.l[0] = 0;
    XSendEvent(display_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &leave);
}

// Stacking is the window manager's to decide: ask it to activate the show
// (as a pager would, which it honours), and raise the windows directly for
// a desktop without one. The focus too: under some window managers it
// stays on the window that had it, whatever is raised.
void X11Desktop::Raise() {
    if (yielding_) return;
    XEvent activate{};
    activate.xclient.type = ClientMessage;
    activate.xclient.window = window_;
    activate.xclient.message_type = XInternAtom(display_, "_NET_ACTIVE_WINDOW", False);
    activate.xclient.format = 32;
    activate.xclient.data.l[0] = 2;  // from a pager
    activate.xclient.data.l[1] = CurrentTime;
    XSendEvent(display_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask,
               &activate);
    XRaiseWindow(display_, window_);
    for (Window cover : covers_)
        XRaiseWindow(display_, cover);
    Focus();
    XFlush(display_);
}

void X11Desktop::Focus() {
    if (yielding_ || !Viewable()) return;
    XSetInputFocus(display_, window_, RevertToPointerRoot, CurrentTime);
    XFlush(display_);
}

bool X11Desktop::Handle(const XEvent& event) {
    switch (event.type) {
        case VisibilityNotify:
            if (taken_ && event.xvisibility.state != VisibilityUnobscured) raiseWanted_ = true;
            return false;
        case FocusOut:
            // Grabbing and letting go move the focus too; only another
            // window taking it counts.
            if (taken_ && event.xfocus.window == window_ &&
                (event.xfocus.mode == NotifyNormal || event.xfocus.mode == NotifyWhileGrabbed)) {
                raiseWanted_ = true;
            }
            return false;
        case MapNotify:
            // On the screen again: focused and raised at once.
            if (taken_ && event.xmap.window == window_) {
                unseen_ = false;
                raiseWanted_ = true;
                nextRaise_ = 0;
            }
            return false;
        case UnmapNotify:
            if (taken_ && event.xunmap.window == window_) MarkUnseen();
            return false;
        case ConfigureNotify: {
            if (event.xconfigure.window != root_) return false;
            const bool changed =
                event.xconfigure.width != rootWidth_ || event.xconfigure.height != rootHeight_;
            rootWidth_ = event.xconfigure.width;
            rootHeight_ = event.xconfigure.height;
            return changed;
        }
        default:
            return false;
    }
}

// Since XInput 2.1 raw events reach every client that asks for them on the
// root window, whoever holds a grab.
void X11Desktop::SelectRawInput() {
    int event = 0;
    int error = 0;
    int major = 2;
    int minor = 2;
    if (!XQueryExtension(raw_, "XInputExtension", &rawOpcode_, &event, &error) ||
        XIQueryVersion(raw_, &major, &minor) != Success || (major == 2 && minor < 1)) {
        return;
    }
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawKeyRelease);
    XISetMask(bits, XI_RawButtonPress);
    XIEventMask mask{XIAllMasterDevices, int(sizeof bits), bits};
    XISelectEvents(raw_, DefaultRootWindow(raw_), &mask, 1);
    XFlush(raw_);
    rawSelected_ = true;
}

void X11Desktop::HandleRawEvent(int type, int detail) {
    InputEvent input;
    switch (type) {
        case XI_RawButtonPress:
            if (IsWheel(detail)) return;
            input.kind = InputEvent::Kind::Click;
            rawInput_.push_back(input);
            return;
        case XI_RawKeyPress:
        case XI_RawKeyRelease: {
            const KeySym keysym = XkbKeycodeToKeysym(raw_, KeyCode(detail), 0, 0);
            if (IsAltKeysym(keysym)) {
                if (type == XI_RawKeyPress) {
                    altKeysDown_.insert(detail);
                } else {
                    altKeysDown_.erase(detail);
                }
                return;
            }
            if (type != XI_RawKeyPress) return;
            const std::optional<int> character = CharacterOfKeysym(keysym, !altKeysDown_.empty());
            if (!character) return;
            input.kind = InputEvent::Kind::Key;
            input.character = *character;
            rawInput_.push_back(input);
            return;
        }
        default:
            return;
    }
}

// What the grab reports of the pointer: its buttons, and, when its travel
// ends the show, its motion (the server sends the grabbing client no raw
// events of its own grab).
unsigned X11Desktop::PointerEvents() const {
    return ButtonPressMask | (pointerTravel_ ? PointerMotionMask : 0);
}

// A screen saver ends once the pointer has moved away; a jitter of a pixel
// or two does not count.
void X11Desktop::WatchPointer(int x, int y) {
    if (!pointerTravel_ || !pointerOrigin_ || pointerAway_) return;
    const int dx = std::abs(x - pointerOrigin_->first);
    const int dy = std::abs(y - pointerOrigin_->second);
    if (std::max(dx, dy) <= *pointerTravel_) return;
    pointerAway_ = true;
    InputEvent input;
    input.kind = InputEvent::Kind::PointerMoved;
    rawInput_.push_back(input);
}

std::optional<std::pair<int, int>> X11Desktop::PointerOnRoot() {
    Window root = 0;
    Window child = 0;
    int x = 0;
    int y = 0;
    int windowX = 0;
    int windowY = 0;
    unsigned state = 0;
    if (!XQueryPointer(raw_, root_, &root, &child, &x, &y, &windowX, &windowY, &state))
        return std::nullopt;  // on another screen
    return std::make_pair(x, y);
}

// Motion comes through the show's grab only: not while another client
// holds the pointer (a menu, a locker), and raw motion is not sent for
// XTEST's moves. So where the pointer is, is also asked, every 50 ms at
// most.
void X11Desktop::WatchPointerNow() {
    if (!pointerTravel_ || pointerAway_ || now_ < nextPointerQuery_) return;
    nextPointerQuery_ = now_ + kPointerQueryNs;
    if (const std::optional<std::pair<int, int>> at = PointerOnRoot())
        WatchPointer(at->first, at->second);
}

void X11Desktop::HandleGrabbedEvent(XEvent& event) {
    InputEvent input;
    if (event.type == ButtonPress) {
        if (IsWheel(int(event.xbutton.button))) return;
        input.kind = InputEvent::Kind::Click;
        rawInput_.push_back(input);
        return;
    }
    const KeySym keysym = XLookupKeysym(&event.xkey, 0);
    const std::optional<int> character =
        CharacterOfKeysym(keysym, (event.xkey.state & Mod1Mask) != 0);
    if (!character) return;
    input.kind = InputEvent::Kind::Key;
    input.character = *character;
    rawInput_.push_back(input);
}

// Input, and what the session lock watch listens to.
void X11Desktop::ReadOwnConnection() {
    while (XPending(raw_) > 0) {
        XEvent event;
        XNextEvent(raw_, &event);
        if (lockWatch_ != nullptr && lockWatch_->Handle(event, now_)) continue;
        if (event.type == KeyPress || event.type == ButtonPress) {
            HandleGrabbedEvent(event);
            continue;
        }
        if (event.type == MotionNotify) {
            WatchPointer(event.xmotion.x_root, event.xmotion.y_root);
            continue;
        }
        XGenericEventCookie& cookie = event.xcookie;
        if (cookie.type != GenericEvent || cookie.extension != rawOpcode_ ||
            !XGetEventData(raw_, &cookie)) {
            continue;
        }
        HandleRawEvent(cookie.evtype, static_cast<const XIRawEvent*>(cookie.data)->detail);
        XFreeEventData(raw_, &cookie);
    }
    WatchPointerNow();
}

void X11Desktop::TakeInput(std::vector<InputEvent>& events) {
    events.insert(events.end(), rawInput_.begin(), rawInput_.end());
    rawInput_.clear();
}

void X11Desktop::Release() {
    if (rawSelected_) {
        // Nothing more is read; the server need not queue it.
        unsigned char none[XIMaskLen(XI_LASTEVENT)] = {};
        XIEventMask mask{XIAllMasterDevices, int(sizeof none), none};
        XISelectEvents(raw_, DefaultRootWindow(raw_), &mask, 1);
        XFlush(raw_);
        rawSelected_ = false;
    }
    if (!taken_) return;
    taken_ = false;
    lockWatch_.reset();
    Ungrab();
    for (Window cover : covers_)
        XDestroyWindow(display_, cover);
    covers_.clear();
    XSync(display_, False);
}

}  // namespace quirandel
