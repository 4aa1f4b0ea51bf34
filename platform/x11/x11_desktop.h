// The X11 desktop as the show holds it, beyond its window:
// - every monitor covered: the show on the primary one, plain black windows
//   over the others;
// - the keyboard and the pointer grabbed on the root window (with an
//   invisible pointer) for the whole show, so no key or click reaches
//   another program, even while the show's window is minimized, unmapped
//   or being taken into a frame by a window manager; taken again whenever
//   lost or refused;
// - the show raised, focused and shown again when anything is stacked over
//   it, takes the focus, or hides it (minimizing, "show desktop");
// - all of that given up while the session locks (SessionLockWatch): the
//   locker gets the input and the top of the screen, and the show takes
//   them back only once no locker holds them;
// - changes of the screen's size noticed;
// - clicks and character keys read on a connection of our own: through the
//   grab while it is ours, as raw device events while another program still
//   holds the input (a menu that was open when the show started, a window
//   manager starting at the same instant, a locker), so the first of them
//   ends the show either way; so, when asked, does the pointer moving away
//   from where it stood when the show took over (motion through the grab,
//   and XQueryPointer every 50 ms at most, as another client may hold the
//   pointer).
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "platform/raster/backend.h"
#include "platform/raster/canvas.h"
#include "platform/x11/session_lock_watch.h"

namespace quirandel {

// Full screen on its monitor, above others, out of task bars and pagers:
// what a window manager reads when the window is mapped. False when the
// server cannot name the states.
bool StateFullScreen(Display* display, Window window);
// No frame, no title bar (the Motif hints every window manager reads).
void StateNoDecorations(Display* display, Window window);
// Where `window` goes, and that it keeps that size: the hints a window
// manager reads before placing it.
void PinPlace(Display* display, Window window, const PixelRect& rect);
// A pointer with no visible pixels, for `window`'s screen.
Cursor MakeBlankCursor(Display* display, Window window);

class X11Desktop {
  public:
    // A connection of our own to the display the show's window is made on,
    // opened before that window exists: it says where the monitors are, and
    // later carries the raw input. Null when there is no X display.
    static std::unique_ptr<X11Desktop> Open();
    ~X11Desktop();
    // The monitors as they were when opened, or as last read.
    const std::vector<PixelRect>& Monitors() const { return monitors_; }
    std::vector<PixelRect> ReadMonitors();
    // The window's connection and the show's window, not yet mapped.
    void Attach(Display* display, Window window);
    // Moves and sizes the show's window, also for a window manager that
    // holds it to the size it was made at.
    void PlaceWindow(const PixelRect& rect);
    X11Desktop(const X11Desktop&) = delete;
    X11Desktop& operator=(const X11Desktop&) = delete;

    // Asks for the show's window to be mapped and returns at once. SDL's
    // own showing waits without end for the window manager to map it, and a
    // window manager that is just starting may take seconds or never do.
    void Map();
    // Before TakeOver: the pointer standing more than `pixels` (either way)
    // from where it was at TakeOver is input that ends the show.
    void EndOnPointerTravel(int pixels) { pointerTravel_ = pixels; }
    // The show's window is on the screen: covers over the other monitors,
    // the input grabbed, raw input watched.
    void TakeOver(std::int64_t nowNs);
    // At every pump and during long pauses: grabs again what was lost or
    // refused, raises the show again when something went over it.
    void Keep(std::int64_t nowNs);
    // A core event that came on the window's connection. True when the
    // screen changed size.
    bool Handle(const XEvent& event);
    // The covers placed again after the monitors changed.
    void CoverOtherMonitors(const std::vector<PixelRect>& monitors);
    // Clicks and character keys seen since the last call, anywhere: what
    // Keep read, so after it.
    void TakeInput(std::vector<InputEvent>& events);
    // Input and the other monitors given back; before the window goes.
    void Release();
    // A screen locker is being let in: nothing is grabbed or raised.
    bool Yielding() const { return yielding_; }

  private:
    explicit X11Desktop(Display* own) : raw_(own) {}
    void TryGrabs();
    bool GrabKeyboard();
    bool GrabPointer();
    void Ungrab();
    bool GrabsFree();
    bool JustHidden() const;
    void MarkUnseen();
    bool Viewable();
    void ShowAgain();
    void LeaveShowingDesktop();
    void Raise();
    void Focus();
    void Yield();
    void ReadOwnConnection();
    void SelectRawInput();
    void HandleRawEvent(int type, int detail);
    void HandleGrabbedEvent(XEvent& event);
    unsigned PointerEvents() const;
    void WatchPointer(int x, int y);
    void WatchPointerNow();
    std::optional<std::pair<int, int>> PointerOnRoot();

    Display* display_ = nullptr;  // the window's
    Window window_ = 0;
    Window root_ = 0;
    std::vector<PixelRect> monitors_;
    Cursor blank_ = 0;
    std::vector<Window> covers_;
    bool taken_ = false;
    bool grabbed_ = false;
    std::int64_t nextGrab_ = 0;
    bool raiseWanted_ = false;
    std::int64_t nextRaise_ = 0;
    // The show's window is not on the screen (not yet mapped, minimized,
    // unmapped, hidden by "show desktop").
    bool unseen_ = true;
    std::int64_t unseenSince_ = INT64_MIN / 2;
    std::int64_t nextShow_ = 0;
    std::unique_ptr<SessionLockWatch> lockWatch_;
    bool yielding_ = false;
    // The keyboard held by the focus alone, while an XScreenSaver daemon
    // runs.
    bool byFocus_ = false;
    bool heldWhileHidden_ = false;
    std::int64_t now_ = 0;
    int rootWidth_ = 0;
    int rootHeight_ = 0;

    Display* raw_ = nullptr;  // our own connection, for raw device events
    bool rawSelected_ = false;
    int rawOpcode_ = 0;
    std::set<int> altKeysDown_;
    std::vector<InputEvent> rawInput_;

    std::optional<int> pointerTravel_;
    std::optional<std::pair<int, int>> pointerOrigin_;  // root coordinates
    std::int64_t nextPointerQuery_ = 0;                 // monotonic nanoseconds
    bool pointerAway_ = false;                          // said once
};

}  // namespace quirandel
