// A screen locker as xsecurelock and i3lock are, for the tests: a red
// override-redirect window over the whole screen, then the pointer and the
// keyboard grabbed on it, each grab tried again for at most 1.5 s. It never
// raises itself again.
//
// Prints "grabbed after N ms" (counted from its start) once it holds both,
// then "key K" for each key it gets, K its key symbol's name; with both
// grabs not taken within 1.5 s it prints "no grab" and exits 1. Otherwise it
// runs until it is ended.
//
// With --probe it only asks whether another client holds the input: both
// grabs tried once and let go, "grabbed" (status 0) or "no grab" (1).
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kGrabFor = 1500ms;

bool GrabWithin(Display* display, Window window, Clock::time_point end) {
    bool keyboard = false;
    bool pointer = false;
    while (true) {
        if (!pointer) {
            pointer = XGrabPointer(display, window, False, ButtonPressMask, GrabModeAsync,
                                   GrabModeAsync, None, None, CurrentTime) == GrabSuccess;
        }
        if (!keyboard) {
            keyboard = XGrabKeyboard(display, window, True, GrabModeAsync, GrabModeAsync,
                                     CurrentTime) == GrabSuccess;
        }
        if (keyboard && pointer) return true;
        if (Clock::now() >= end) return false;
        std::this_thread::sleep_for(20ms);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const Clock::time_point start = Clock::now();
    const bool probe = argc > 1 && std::strcmp(argv[1], "--probe") == 0;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::puts("no display");
        return 2;
    }
    if (probe) {
        // Let go at once: a probe must not keep the input from the client
        // it asks about.
        const bool free = GrabWithin(display, DefaultRootWindow(display), start);
        XUngrabKeyboard(display, CurrentTime);
        XUngrabPointer(display, CurrentTime);
        XCloseDisplay(display);
        std::puts(free ? "grabbed" : "no grab");
        return free ? 0 : 1;
    }
    const int screen = DefaultScreen(display);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = 0xff0000;
    attributes.event_mask = KeyPressMask;
    const Window window = XCreateWindow(
        display, RootWindow(display, screen), 0, 0, unsigned(DisplayWidth(display, screen)),
        unsigned(DisplayHeight(display, screen)), 0, CopyFromParent, InputOutput, CopyFromParent,
        CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes);
    XMapRaised(display, window);
    XSync(display, False);

    if (!GrabWithin(display, window, start + kGrabFor)) {
        std::puts("no grab");
        return 1;
    }
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    std::printf("grabbed after %lld ms\n", static_cast<long long>(took.count()));
    std::fflush(stdout);
    while (true) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != KeyPress) continue;
        const KeySym keysym = XLookupKeysym(&event.xkey, 0);
        const char* name = XKeysymToString(keysym);
        std::printf("key %s\n", name != nullptr ? name : "?");
        std::fflush(stdout);
    }
}
