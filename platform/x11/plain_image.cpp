/*
 * Keeps a client-side image of the window in the window's own pixel layout. Create reads the
 * window's true-colour visual and builds, for each channel, a table from an 8-bit level to that
 * channel's bits. CopyIn converts the run time's 0x00RRGGBB pixels through the tables into the
 * image, and Put sends a rectangle of it to the window at the same place. Detach frees the
 * graphics context, after which Put does nothing; the image itself lives until destruction.
 */
#include "platform/x11/plain_image.h"

#include <X11/Xutil.h>

#include <cstdlib>

namespace quirandel {
namespace {

// What an 8-bit level becomes in the bits `mask` selects, rounded.
unsigned long LevelIn(unsigned long mask, unsigned level) {
    if (mask == 0) return 0;
    int shift = 0;
    while (((mask >> shift) & 1) == 0)
        ++shift;
    // With a 16-bit red mask of 0xF800 the shift is 11 and top is 31: level 255 gives (7905 + 127)
    // / 255 = 31, level 128 gives 16, each moved up 11 bits.
    const unsigned long top = mask >> shift;  // all ones, as many as the channel has
    return ((level * top + 127) / 255) << shift;
}

}  // namespace

std::unique_ptr<X11PlainImage> X11PlainImage::Create(Display* display, Window window, int width,
                                                     int height) {
    XWindowAttributes attributes{};
    if (display == nullptr || width <= 0 || height <= 0 ||
        XGetWindowAttributes(display, window, &attributes) == 0 ||
        attributes.visual->c_class != TrueColor) {
        return nullptr;
    }
    std::unique_ptr<X11PlainImage> image(new X11PlainImage());
    // No data and a line length of 0 let Xlib work out bytes_per_line from the width, depth and
    // 32-bit padding; the zeroed buffer is sized from it afterwards.
    image->image_ = XCreateImage(display, attributes.visual, unsigned(attributes.depth), ZPixmap, 0,
                                 nullptr, unsigned(width), unsigned(height), 32, 0);
    if (image->image_ == nullptr) return nullptr;
    // Freed by XDestroyImage.
    image->image_->data =
        static_cast<char*>(std::calloc(std::size_t(image->image_->bytes_per_line), height));
    if (image->image_->data == nullptr) return nullptr;
    const unsigned long masks[3] = {attributes.visual->red_mask, attributes.visual->green_mask,
                                    attributes.visual->blue_mask};
    for (int channel = 0; channel < 3; ++channel) {
        for (unsigned level = 0; level < 256; ++level)
            image->levels_[channel][level] = LevelIn(masks[channel], level);
    }
    image->display_ = display;
    image->window_ = window;
    image->gc_ = XCreateGC(display, window, 0, nullptr);
    image->width_ = width;
    image->height_ = height;
    return image;
}

X11PlainImage::~X11PlainImage() {
    if (image_ != nullptr) XDestroyImage(image_);
}

void X11PlainImage::CopyIn(const Canvas& screen, const PixelRect& rect) {
    const PixelRect r =
        Intersect(Intersect(rect, screen.Bounds()), PixelRect{0, 0, width_, height_});
    for (int y = r.top; y < r.bottom; ++y) {
        const std::uint32_t* row = screen.Row(y);
        for (int x = r.left; x < r.right; ++x) {
            const std::uint32_t pixel = row[x];
            // XPutPixel writes the value in whatever bits per pixel and byte order the image has.
            XPutPixel(image_, x, y,
                      levels_[0][(pixel >> 16) & 0xFF] | levels_[1][(pixel >> 8) & 0xFF] |
                          levels_[2][pixel & 0xFF]);
        }
    }
}

void X11PlainImage::Put(const PixelRect& rect) {
    if (display_ == nullptr) return;
    const PixelRect r = Intersect(rect, PixelRect{0, 0, width_, height_});
    if (r.Empty()) return;
    XPutImage(display_, window_, gc_, image_, r.left, r.top, r.left, r.top, unsigned(r.Width()),
              unsigned(r.Height()));
    XFlush(display_);
}

void X11PlainImage::Detach() {
    if (display_ == nullptr) return;
    XFreeGC(display_, gc_);
    display_ = nullptr;
    gc_ = nullptr;
}

}  // namespace quirandel
