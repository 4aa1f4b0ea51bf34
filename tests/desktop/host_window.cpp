/*
 * Opens its own Xlib connection to the test server and creates a white override-redirect window
 * there, selecting button and key presses, mapped raised. Resize and Destroy act through that same
 * connection; the destructor closes it.
 */
#include "tests/desktop/host_window.h"

#include <X11/Xlib.h>

#include <cstdio>

namespace quirandel::desktop {

// Holds the Xlib Display here, so the header needs no Xlib types.
struct HostWindow::Connection {
    Display* display = nullptr;
};

HostWindow::HostWindow(const XServer& server, int x, int y, int width, int height)
    : connection_(new Connection{XOpenDisplay(server.Display().c_str())}) {
    Display* display = connection_->display;
    // With no display, window_ stays 0, so Ready() reports false.
    if (display == nullptr) return;
    const int screen = DefaultScreen(display);
    XSetWindowAttributes attributes{};
    attributes.background_pixel = WhitePixel(display, screen);
    // Override-redirect keeps any window manager from framing or moving it.
    attributes.override_redirect = True;
    attributes.event_mask = ButtonPressMask | KeyPressMask;
    window_ = XCreateWindow(display, RootWindow(display, screen), x, y, unsigned(width),
                            unsigned(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                            CWBackPixel | CWOverrideRedirect | CWEventMask, &attributes);
    XMapRaised(display, window_);
    // XSync waits for the server, so the window is mapped before the constructor returns.
    XSync(display, False);
}

HostWindow::~HostWindow() {
    if (connection_->display != nullptr) XCloseDisplay(connection_->display);
    delete connection_;
}

std::string HostWindow::Hex() const {
    char text[32];
    std::snprintf(text, sizeof text, "0x%lx", window_);
    return text;
}

void HostWindow::Resize(int width, int height) {
    XResizeWindow(connection_->display, window_, unsigned(width), unsigned(height));
    XSync(connection_->display, False);
}

void HostWindow::Destroy() {
    XDestroyWindow(connection_->display, window_);
    XSync(connection_->display, False);
}

}  // namespace quirandel::desktop
