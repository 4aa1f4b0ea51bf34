// A window on a test's X server made the way a screen-saver host makes one
// for its display program: placed as asked (override-redirect, managed or
// not), white until drawn on, with button and key presses selected by its
// maker, so that no other client may select them too.
#pragma once

#include <string>

#include "tests/desktop/desktop_helpers.h"

namespace quirandel::desktop {

class HostWindow {
  public:
    HostWindow(const XServer& server, int x, int y, int width, int height);
    ~HostWindow();
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    bool Ready() const { return window_ != 0; }
    unsigned long Number() const { return window_; }
    std::string Hex() const;

    void Resize(int width, int height);
    void Destroy();

  private:
    struct Connection;
    Connection* connection_;
    unsigned long window_ = 0;
};

}  // namespace quirandel::desktop
