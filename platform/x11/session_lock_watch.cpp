#include "platform/x11/session_lock_watch.h"

#include <X11/Xatom.h>
#include <X11/extensions/scrnsaver.h>

#include "platform/posix/logind_lock_watch.h"
#include "platform/x11/window_properties.h"

namespace quirandel {
namespace {

// After a signal goes off, how long a locker it started has to take the
// input before the show takes it back: xss-lock starts the locker when the
// server's saver switches on, and a key pressed at once switches it off
// again before the locker has grabbed anything.
constexpr std::int64_t kLockerArrivesNs = 3'000'000'000;
// The system bus is read at most this often: the pumps come every stroke,
// and a locker takes far longer to arrive.
constexpr std::int64_t kBusReadNs = 100'000'000;

}  // namespace

SessionLockWatch::SessionLockWatch(Display* display)
    : display_(display),
      root_(DefaultRootWindow(display)),
      version_(XInternAtom(display, "_SCREENSAVER_VERSION", False)),
      status_(XInternAtom(display, "_SCREENSAVER_STATUS", False)),
      blank_(XInternAtom(display, "BLANK", False)),
      lock_(XInternAtom(display, "LOCK", False)),
      logind_(LogindLockWatch::Open()) {
    int error = 0;
    if (XScreenSaverQueryExtension(display_, &saverEvent_, &error)) {
        XScreenSaverSelectInput(display_, root_, ScreenSaverNotifyMask);
        XScreenSaverInfo* info = XScreenSaverAllocInfo();
        if (info != nullptr && XScreenSaverQueryInfo(display_, root_, info) != 0) {
            serverSaverOn_ = info->state == ScreenSaverOn;
        }
        XFree(info);
    } else {
        saverEvent_ = -1;
    }
    // The daemon's properties on the root window.
    AddEventMask(display_, root_, PropertyChangeMask);
    ReadDaemonState(0);
    XFlush(display_);
}

SessionLockWatch::~SessionLockWatch() = default;

// The daemon names itself on a window of its own, a child of the root
// window (as xscreensaver-command finds it); its status on the root window
// outlives it.
Window SessionLockWatch::FindDaemon() {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (XQueryTree(display_, root_, &root, &parent, &children, &count) == 0) return 0;
    for (unsigned i = 0; i < count && found == 0; ++i) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display_, children[i], version_, 0, 0, False, XA_STRING, &type,
                               &format, &items, &after, &data) == Success &&
            type == XA_STRING) {
            found = children[i];
        }
        if (data != nullptr) XFree(data);
    }
    if (children != nullptr) XFree(children);
    return found;
}

// The first item of _SCREENSAVER_STATUS is BLANK or LOCK while the daemon
// shows, 0 otherwise.
void SessionLockWatch::ReadDaemonState(std::int64_t nowNs) {
    if (daemon_ == 0) {
        daemon_ = FindDaemon();
        // Told when it goes.
        if (daemon_ != 0) XSelectInput(display_, daemon_, StructureNotifyMask);
    }
    const Atom state = Atom(FirstLongProperty(display_, root_, status_, XA_INTEGER).value_or(0));
    const bool blanked = state == blank_ || state == lock_;
    SetDaemonBlanked(blanked && daemon_ != 0, nowNs);
}

void SessionLockWatch::SetDaemonBlanked(bool blanked, std::int64_t nowNs) {
    if (daemonBlanked_ && !blanked) offSince_ = nowNs;
    daemonBlanked_ = blanked;
}

void SessionLockWatch::SetServerSaver(bool on, std::int64_t nowNs) {
    if (serverSaverOn_ && !on) offSince_ = nowNs;
    serverSaverOn_ = on;
}

bool SessionLockWatch::Handle(const XEvent& event, std::int64_t nowNs) {
    if (saverEvent_ >= 0 && event.type == saverEvent_ + ScreenSaverNotify) {
        const auto& notify = reinterpret_cast<const XScreenSaverNotifyEvent&>(event);
        // Cycle only tells that the server's own pattern moved.
        if (notify.state != ScreenSaverCycle) SetServerSaver(notify.state == ScreenSaverOn, nowNs);
        return true;
    }
    if (event.type == PropertyNotify && event.xproperty.window == root_) {
        // A daemon writes its status as it starts.
        if (event.xproperty.atom == status_) ReadDaemonState(nowNs);
        return true;
    }
    if (event.type == DestroyNotify && daemon_ != 0 && event.xdestroywindow.window == daemon_) {
        daemon_ = 0;
        SetDaemonBlanked(false, nowNs);
        return true;
    }
    return false;
}

void SessionLockWatch::Poll(std::int64_t nowNs) {
    if (logind_ == nullptr || nowNs < nextBusRead_) return;
    nextBusRead_ = nowNs + kBusReadNs;
    logind_->Poll(nowNs);
}

bool SessionLockWatch::LockWanted(std::int64_t nowNs) const {
    if (serverSaverOn_ || daemonBlanked_) return true;
    if (logind_ != nullptr && logind_->LockWanted(nowNs)) return true;
    return offSince_ && nowNs - *offSince_ < kLockerArrivesNs;
}

}  // namespace quirandel
