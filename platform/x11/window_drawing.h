// How the run time draws what a window shows: in the X server's picture
// where the server's pixels are the run time's layout (server_picture.h),
// else in an image of ours put to the window (window_image.h). A new size
// gets a new one; the one before stays readable until the run time has
// carried its picture over. Both backends on X11 draw this way.
#pragma once

#include <X11/Xlib.h>

#include <memory>

#include "platform/raster/backend.h"
#include "platform/x11/server_picture.h"
#include "platform/x11/window_image.h"

namespace quirandel {

class X11WindowDrawing {
  public:
    // Black at `width` x `height`; false when the window's pixels are of no
    // layout drawn here (a palette).
    bool Create(Display* display, Window window, int width, int height);

    // For the backend's KeptPicture(), ScreenBuffer() and Present().
    ScreenPicture* KeptPicture() { return picture_.get(); }
    PixelBuffer ScreenBuffer() const;
    // Copies the run time's `dirty` rectangle into the image, and puts it to
    // the window when `show` (the window is on the screen); only without a
    // picture of the server's.
    void Present(const Canvas& screen, const PixelRect& dirty, bool show);
    // The window shows `rect` again (an exposure).
    void Repaint(const PixelRect& rect);

    // The window takes a new size: false (and the old size goes on) when
    // nothing can be had at it.
    bool Resize(int width, int height);
    // The run time has carried its picture over to the new size.
    void ForgetRetired();
    // Lets go of the server's side, before the window or the display go.
    void Detach();

  private:
    bool Make(int width, int height);

    Display* display_ = nullptr;
    Window window_ = 0;
    std::unique_ptr<X11ServerPicture> picture_;
    std::unique_ptr<X11WindowImage> image_;
    std::unique_ptr<X11ServerPicture> retiredPicture_;
    std::unique_ptr<X11WindowImage> retiredImage_;
};

}  // namespace quirandel
