// Small readings and settings of a window's attributes and properties that
// the X11 desktop and its session lock watch share.
#pragma once

#include <X11/Xlib.h>

#include <optional>

namespace quirandel {

// Adds `mask` to what this connection already selects on `window`.
void AddEventMask(Display* display, Window window, long mask);

// The first 32-bit item of `property` on `window` when it is of `type`;
// nothing when it is missing or of another kind.
std::optional<long> FirstLongProperty(Display* display, Window window, Atom property, Atom type);

}  // namespace quirandel
