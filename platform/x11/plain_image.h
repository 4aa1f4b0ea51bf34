// A window's pixels in an ordinary image of ours, converted to the
// window's layout as they are copied in and sent with each put: for a
// server that cannot share memory with us (a remote display) or whose
// pixels are not 32-bit words (16-bit colour). Any true-colour visual.
#pragma once

#include <X11/Xlib.h>

#include <array>
#include <cstdint>
#include <memory>

#include "platform/x11/window_image.h"

namespace quirandel {

class X11PlainImage final : public X11WindowImage {
  public:
    // Null when the window's visual is not true colour.
    static std::unique_ptr<X11PlainImage> Create(Display* display, Window window, int width,
                                                 int height);
    ~X11PlainImage() override;
    X11PlainImage(const X11PlainImage&) = delete;
    X11PlainImage& operator=(const X11PlainImage&) = delete;

    PixelBuffer Buffer() const override { return {nullptr, width_, height_, 0}; }
    bool DrawnDirectly() const override { return false; }
    void CopyIn(const Canvas& screen, const PixelRect& rect) override;
    void Put(const PixelRect& rect) override;
    void Detach() override;

  private:
    X11PlainImage() = default;

    Display* display_ = nullptr;  // null once detached
    Window window_ = 0;
    GC gc_ = nullptr;
    XImage* image_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    // The window's pixel value of each 8-bit level, per channel.
    std::array<std::array<unsigned long, 256>, 3> levels_{};
};

}  // namespace quirandel
