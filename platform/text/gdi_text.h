// What the Windows text renderer adds to the interface: which face it
// settles on for a request, for tests and the README's account of it.
#pragma once

#include <string>

#include "platform/text/text_renderer.h"

namespace quirandel {

// The name of the face GDI draws `request` with (UTF-8): the one asked for
// when the system has it, else the first fallback it has.
std::string GdiFaceFor(const FontRequest& request);

}  // namespace quirandel
