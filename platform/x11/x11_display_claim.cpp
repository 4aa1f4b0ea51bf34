#include "platform/x11/x11_display_claim.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include <string>

namespace quirandel {

X11DisplayClaim::Outcome X11DisplayClaim::Acquire(Display* display) {
    if (tried_) return outcome_;
    tried_ = true;
    if (display == nullptr) return outcome_ = Outcome::Unavailable;
    // One name per user: the shows of different users on one display leave
    // each other alone.
    const std::string name = "_QUIRANDEL_SHOW_U" + std::to_string(getuid());
    const Atom selection = XInternAtom(display, name.c_str(), False);
    // The owner is a window of its own, never mapped, rather than the show's:
    // SDL treats selection traffic on its own windows as clipboard traffic.
    XSetWindowAttributes none{};
    const Window owner = XCreateWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0,
                                       CopyFromParent, InputOnly, CopyFromParent, 0, &none);
    // Looking and taking in one step: of two copies starting together, only
    // one can find the selection free.
    XGrabServer(display);
    if (XGetSelectionOwner(display, selection) == None) {
        XSetSelectionOwner(display, selection, owner, CurrentTime);
    }
    XUngrabServer(display);
    // A round trip, so the server has carried out all of the above.
    const bool ours = XGetSelectionOwner(display, selection) == owner;
    return outcome_ = ours ? Outcome::Acquired : Outcome::HeldElsewhere;
}

}  // namespace quirandel
