// What an X display says of its screen that the show's run time reports.
#pragma once

#include <X11/Xlib.h>

#include <optional>

namespace quirandel {

// The logical DPI the desktop states through the Xft.dpi resource, if any.
std::optional<double> StatedDpi(Display* display);

// Whole twips per pixel, as the desktops the show was made for report
// them: 15 (96 dots per inch) where the desktop states no DPI.
double TwipsPerPixel(Display* display);

}  // namespace quirandel
