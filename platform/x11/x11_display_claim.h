// Copies of one user's show on one X display find each other through an X
// selection named after the user and owned by the copy that runs. The
// server holds it, so no file is needed: it works for a user with no home or
// runtime folder to keep a lock file in, no other user can make or redirect
// it beforehand as they could a name in a shared folder, and the server
// gives it up when the owner's connection closes, however the process ends.
#pragma once

#include <X11/Xlib.h>

namespace quirandel {

class X11DisplayClaim {
  public:
    enum class Outcome {
        Acquired,       // this process holds the display for its user now
        HeldElsewhere,  // another client holds it: a copy of this user's runs
        Unavailable,    // no X11 display (Wayland, say): nothing to claim
    };

    // Claims `display` for the real user of this process, for as long as
    // that connection lasts (null: Unavailable). Tries once; later calls
    // return the first outcome.
    Outcome Acquire(Display* display);

  private:
    bool tried_ = false;
    Outcome outcome_ = Outcome::Unavailable;
};

}  // namespace quirandel
