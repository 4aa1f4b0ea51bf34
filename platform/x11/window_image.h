// The pixels a window shows, kept on our side and put to the window a
// rectangle at a time: a shared-memory image where the X server can share
// memory with us (shm_screen.h), otherwise a plain image whose rectangles
// travel over the connection (plain_image.h).
#pragma once

#include <X11/Xlib.h>

#include <memory>

#include "platform/raster/backend.h"
#include "platform/raster/canvas.h"

namespace quirandel {

class X11WindowImage {
  public:
    virtual ~X11WindowImage() = default;

    // The image's size; its pixels when the run time can draw in them (see
    // DrawnDirectly), else null.
    virtual PixelBuffer Buffer() const = 0;
    // Whether the image holds the run time's own pixel layout, so the run
    // time can draw in it; otherwise CopyIn() converts.
    virtual bool DrawnDirectly() const = 0;
    // Copies `rect` of `screen` into the image in the image's layout.
    virtual void CopyIn(const Canvas& screen, const PixelRect& rect) = 0;
    // Sends `rect` of the image to the window and returns without waiting.
    // Nothing after Detach().
    virtual void Put(const PixelRect& rect) = 0;
    // Lets go of the server's side; before the window or the display.
    virtual void Detach() = 0;
};

// The best image the server offers for `window` at `width` x `height`; null
// when its pixels are of no layout drawn here (a palette).
std::unique_ptr<X11WindowImage> CreateWindowImage(Display* display, Window window, int width,
                                                  int height);

}  // namespace quirandel
