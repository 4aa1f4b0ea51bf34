// The show on a backend, as every mode of the desktop program runs it.
#pragma once

#include "platform/raster/backend.h"

namespace quirandel {

// Runs the show on `backend` to its end; returns the exit status: 0 when
// the show ended through its exit steps, 1 (said in one line on stderr)
// when it stopped unexpectedly.
int RunShow(Backend& backend);

}  // namespace quirandel
