// Turns the window's messages into the run time's input: a mouse button
// pressed, a key that yields a character, a close request. Pure, so it is
// tested without a window.
#pragma once

#include <windows.h>

#include <optional>

#include "platform/raster/backend.h"

namespace quirandel {

// The input `message` stands for, or nothing when it means nothing to the
// show (pointer motion, the wheel, keys that yield no character, characters
// typed with Alt held, which come as WM_SYSCHAR).
std::optional<InputEvent> InputFromMessage(UINT message, WPARAM wParam);

// Whether the system command `command` (WM_SYSCOMMAND's wParam) goes on to
// DefWindowProc. When the session has been idle long enough the system
// asks the foreground window first, and DefWindowProc then starts the
// screen saver (which locks the session where it is set to) or powers the
// monitor down: the show lets both through, so it never holds them off. A
// running screen saver keeps back only the request to start a screen saver
// over itself, as the system's own screen-saver window procedure does.
bool LetsSystemCommandThrough(WPARAM command, bool runningAsScreenSaver);

}  // namespace quirandel
