// The text settings in force: the show sets them one call at a time and
// each Print uses them together. Kept by the run time for drawing and by
// the tracing decorator for its text records.
#pragma once

#include <string>

#include "platform/surface.h"

namespace quirandel {

struct TextSettings {
    Colour colour = 0;
    bool bold = false;
    bool italic = false;
    std::string face;
    Single points = 8.25f;  // a new window's font size
    Single x = 0;           // the current position, in user units
    Single y = 0;
};

}  // namespace quirandel
