// The show on a backend, as every mode of the desktop program runs it.
#pragma once

#include <memory>

#include "platform/raster/backend.h"
#include "platform/text/text_renderer.h"

namespace quirandel {

// How far, in pixels, the pointer may move under a running screen saver
// (Windows' /s, --saver) before it ends.
inline constexpr int kScreenSaverPointerTravel = 4;

// Runs the show on `backend` to its end, its captions drawn by `text`;
// returns the exit status: 0 when the show ended through its exit steps, 1
// (said in one line on stderr) when it stopped unexpectedly. A renderer
// made before the backend reads the font configuration meanwhile.
int RunShow(Backend& backend, std::unique_ptr<TextRenderer> text);

// The same with the system's text renderer, made now.
int RunShow(Backend& backend);

}  // namespace quirandel
