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

}  // namespace quirandel
