// Why an X display could not be opened, said the way a person can act on:
// which display was tried and what stood in the way (no name, a name that
// is no display's, no descriptors left, no server there, or a server that
// refused the connection). Xlib itself says nothing of it.
#pragma once

#include <string>

namespace quirandel {

// "cannot open the X display NAME: REASON" for the display `name` (null:
// $DISPLAY) that XOpenDisplay has just failed to open.
std::string XDisplayFailure(const char* name);

}  // namespace quirandel
