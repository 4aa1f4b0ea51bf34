// The pointer as the X server shows it, read through XFixes (kept apart
// from the tests: Xlib's macros clash with GoogleTest's names).
#pragma once

#include <optional>
#include <string>

namespace quirandel::desktop {

// The pixels of the pointer's image on `display` that are not transparent;
// nothing when the server cannot be asked.
std::optional<int> VisibleCursorPixels(const std::string& display);

}  // namespace quirandel::desktop
