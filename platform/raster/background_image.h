// The window's background image: what a clear and a refresh show. Kept as
// what was drawn into it for as long as that is a plain colour and filled
// rectangles (the backdrops are a colour and bands of it), which a clear
// replays onto the screen exactly and which costs no screen-sized buffer;
// anything else drawn into it (a line, text) turns it into pixels, for good
// until the next plain colour.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/raster/canvas.h"
#include "platform/raster/screen_picture.h"

namespace quirandel {

class BackgroundImage {
  public:
    BackgroundImage(int width, int height);

    int Width() const { return width_; }
    int Height() const { return height_; }

    // The whole image one colour.
    void Fill(std::uint32_t pixel);
    // Right and bottom excluded; clipped.
    void FillRect(const PixelRect& rect, std::uint32_t pixel);
    // The image as pixels, to draw on anything but fills.
    Canvas& Pixels();
    // Shows the image on `screen` (the same size), marking it all changed.
    void PaintOnto(Canvas& screen) const;
    void PaintOnto(ScreenPicture& screen) const;
    // The image at another size, nearest pixel, as Canvas::StretchFrom.
    BackgroundImage StretchedTo(int width, int height) const;

    // Whether the image is held as pixels (for tests and measurements).
    bool HeldAsPixels() const { return pixels_.has_value(); }

  private:
    // Onto a Canvas or a ScreenPicture, which draw alike.
    template <class Screen>
    void Replay(Screen& screen) const;

    struct FilledRect {
        PixelRect rect;
        std::uint32_t pixel;
    };

    int width_;
    int height_;
    std::uint32_t base_ = 0;
    // In the order drawn, each already clipped; used only while pixels_ is
    // empty.
    std::vector<FilledRect> fills_;
    std::optional<Canvas> pixels_;
};

}  // namespace quirandel
