// wine's server for the X-client tests of the Windows programs.
#pragma once

#include "tests/desktop/desktop_helpers.h"

namespace quirandel::desktop {

// wine keeps its desktop (the window every other one sits on) in its
// server, tied to the X display of the program that made it; a program on
// another display then fails in wine's X11 driver (BadWindow on unmapping
// that desktop's X window when it takes the focus). Each test has an X
// server of its own, so each starts with a fresh wine server, which makes
// a desktop on the test's display: about 5 s, mostly wine's services.
inline bool RestartWineServer() {
    RunCommand({"wineserver", "-k"}, {}, 30s);
    RunCommand({"wineserver", "-w"}, {}, 30s);
    return RunCommand({"wineserver", "-p"}, {}, 30s).status == 0;
}

}  // namespace quirandel::desktop
