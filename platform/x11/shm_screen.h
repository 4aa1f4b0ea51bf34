// The window's pixels in a shared-memory image of our own on X11: the run
// time draws the screen straight into it, and showing a changed rectangle is
// one put request with no round trip. SDL's window surface would cost a
// second full-screen buffer, a copy per present and an XSync per present.
#pragma once

#include <X11/Xlib.h>

#include <memory>

#include "platform/raster/backend.h"
#include "platform/raster/canvas.h"
#include "platform/x11/window_image.h"

namespace quirandel {

class X11ShmScreen final : public X11WindowImage {
  public:
    // For `window` at `width` x `height`; null when the server cannot share
    // memory with us (a remote display) or its pixels are neither 32-bit
    // 0x00RRGGBB nor 30-bit deep colour in 32-bit words.
    static std::unique_ptr<X11ShmScreen> Create(Display* display, Window window, int width,
                                                int height);
    // Unmaps the pixels, so it must outlive the run time's screen drawn in
    // them (which may outlive the window). Only memory is touched here,
    // never the display: Detach() has let the server go of it.
    ~X11ShmScreen() override;
    X11ShmScreen(const X11ShmScreen&) = delete;
    X11ShmScreen& operator=(const X11ShmScreen&) = delete;

    PixelBuffer Buffer() const override { return buffer_; }
    // Whether the image holds the run time's own pixel layout, so the run
    // time can draw in it; otherwise CopyIn() converts.
    bool DrawnDirectly() const override { return layout_ == Layout::Canvas; }
    // Copies `rect` of `screen` into the image in the image's layout.
    void CopyIn(const Canvas& screen, const PixelRect& rect) override;
    // Sends `rect` of the pixels to the window and returns without waiting.
    // The server may still read them while the next stroke is drawn; every
    // pixel drawn then is part of a later put, so at worst a stroke shows a
    // little early. Nothing after Detach().
    void Put(const PixelRect& rect) override;
    // Lets the server go of the image; before the window or the display.
    void Detach() override;

  private:
    enum class Layout { Canvas, DeepColour };
    X11ShmScreen() = default;
    bool Attach(Display* display, Window window, int width, int height);

    Display* display_ = nullptr;  // null once detached
    Window window_ = 0;
    GC gc_ = nullptr;
    struct Shared;
    std::unique_ptr<Shared> shared_;
    PixelBuffer buffer_;
    Layout layout_ = Layout::Canvas;
};

}  // namespace quirandel
