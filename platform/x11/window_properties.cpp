/*
 * AddEventMask merges new bits into the connection's current mask, since XSelectInput replaces it;
 * FirstLongProperty reads a single item.
 */
#include "platform/x11/window_properties.h"

namespace quirandel {

void AddEventMask(Display* display, Window window, long mask) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, window, &attributes) == 0) return;
    XSelectInput(display, window, attributes.your_event_mask | mask);
}

std::optional<long> FirstLongProperty(Display* display, Window window, Atom property, Atom type) {
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::optional<long> first;
    if (XGetWindowProperty(display, window, property, 0, 1, False, type, &actualType, &format,
                           &count, &after, &data) == Success &&
        data != nullptr && format == 32 && count >= 1) {
        // Xlib hands format-32 items back as an array of long, whatever the size of long.
        first = reinterpret_cast<const long*>(data)[0];
    }
    if (data != nullptr) XFree(data);
    return first;
}

}  // namespace quirandel
