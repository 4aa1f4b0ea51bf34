/*
 * Opens its own connection to the named X display, asks XFixes for the pointer image and counts
 * its pixels with nonzero alpha.
 */
#include "tests/wine/cursor_image.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace quirandel::desktop {

std::optional<int> VisibleCursorPixels(const std::string& name) {
    Display* display = XOpenDisplay(name.c_str());
    if (display == nullptr) return std::nullopt;
    std::optional<int> visible;
    if (XFixesCursorImage* image = XFixesGetCursorImage(display)) {
        // Zero is set before counting so that "asked, none visible" differs from the nullopt of a
        // failed query.
        visible = 0;
        for (int i = 0; i < image->width * image->height; ++i) {
            if ((image->pixels[i] >> 24) != 0) ++*visible;
        }
        XFree(image);
    }
    XCloseDisplay(display);
    return visible;
}

}  // namespace quirandel::desktop
