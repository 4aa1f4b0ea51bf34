// What tells a show on X11 that the session is about to lock, as screen
// lockers themselves are told:
// - the X server's own screen saver switching on (the MIT-SCREEN-SAVER
//   extension's notify event, what xss-lock and idle daemons act on);
// - the XScreenSaver daemon blanking or locking (its status on the root
//   window);
// - logind's Lock and PrepareForSleep for the session, where there is a
//   system bus (see LogindLockWatch).
// Every locker needs the keyboard and the pointer grabbed to lock, and
// keeps its window on top; while any of these signals is on, or was until
// a moment ago, the show gives both up.
//
// The XScreenSaver daemon keeps its own idle time and grabs before it tells
// anyone it blanks, so while one runs the show must hold no grab at all:
// Present() says so.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <memory>
#include <optional>

namespace quirandel {

class LogindLockWatch;

class SessionLockWatch {
  public:
    // Watches on `display` (whose events the caller reads and passes to
    // Handle) and on the system bus, if any.
    explicit SessionLockWatch(Display* display);
    ~SessionLockWatch();
    SessionLockWatch(const SessionLockWatch&) = delete;
    SessionLockWatch& operator=(const SessionLockWatch&) = delete;

    // True when `event` was one of the watch's own.
    bool Handle(const XEvent& event, std::int64_t nowNs);
    // Reads what came on the system bus; never waits.
    void Poll(std::int64_t nowNs);
    // A lock is coming or on: a signal is on, or went off so recently that
    // the locker it started may not have taken the input yet.
    bool LockWanted(std::int64_t nowNs) const;
    // An XScreenSaver daemon runs on the display.
    bool DaemonPresent() const { return daemon_ != 0; }

  private:
    Window FindDaemon();
    void ReadDaemonState(std::int64_t nowNs);
    void SetDaemonBlanked(bool blanked, std::int64_t nowNs);
    void SetServerSaver(bool on, std::int64_t nowNs);

    Display* display_;
    Window root_;
    int saverEvent_ = -1;  // the extension's first event, -1 without it
    Atom version_;
    Atom status_;
    Atom blank_;
    Atom lock_;
    bool serverSaverOn_ = false;
    Window daemon_ = 0;  // the XScreenSaver daemon's own window
    bool daemonBlanked_ = false;
    // When the last signal went off; a locker it started may still be
    // coming.
    std::optional<std::int64_t> offSince_;
    std::unique_ptr<LogindLockWatch> logind_;
    std::int64_t nextBusRead_ = 0;
};

}  // namespace quirandel
