// Saves a canvas as an 8-bit RGB PNG file, compressed for speed: frames of
// the offline renderer are previews, written many per run. The chunks are
// laid out here and compressed by zlib, so every system with the same zlib
// writes the same bytes for the same pixels.
#pragma once

#include <string>

#include "platform/raster/canvas.h"

namespace quirandel {

// Writes `canvas` to `path`, replacing it. Returns "" on success, else one
// line saying what failed.
std::string WritePng(const Canvas& canvas, const std::string& path);

}  // namespace quirandel
