// The screen's picture kept by the X server: a pixmap of the window's size,
// drawn in with the server's own requests (fills; a line's exact pixels as
// points; the box a caption changes read back, blended here and put back)
// and copied to the window a changed box at a time. The program then holds
// no pixels of the screen (33 MB at 3840x2160) and writes none at start-up;
// exposures are repainted from the pixmap without the program.
//
// Only where the server's pixels are the run time's own layout (true colour,
// 0x00RRGGBB in 32-bit words of this machine's byte order), so that every
// pixel read back or put is the run time's exactly; elsewhere the backend
// keeps an image of its own (window_image.h).
#pragma once

#include <X11/Xlib.h>

#include <memory>
#include <vector>

#include "platform/raster/screen_picture.h"

namespace quirandel {

class X11ServerPicture final : public ScreenPicture {
  public:
    // A black picture for `window` at `width` x `height`; null where the
    // server's pixels are of another layout or it makes no pixmap.
    static std::unique_ptr<X11ServerPicture> Create(Display* display, Window window, int width,
                                                    int height);
    ~X11ServerPicture() override;
    X11ServerPicture(const X11ServerPicture&) = delete;
    X11ServerPicture& operator=(const X11ServerPicture&) = delete;

    int Width() const override { return width_; }
    int Height() const override { return height_; }
    void Fill(std::uint32_t pixel) override;
    void FillRect(const PixelRect& rect, std::uint32_t pixel) override;
    void DrawLine(int x1, int y1, int x2, int y2, std::uint32_t pixel) override;
    void CopyFrom(const Canvas& source) override;
    void StretchFrom(const ScreenPicture& source) override;
    void DrawText(TextRenderer& renderer, double x, double y, const std::string& text,
                  const FontRequest& font, std::uint32_t pixel) override;
    Canvas ReadPixels() const override;
    void MarkAllChanged() override { dirty_ = Bounds(); }
    // Copies the changed box to the window; does not wait for the server.
    void Present() override;

    // Copies `rect` of the picture to the window again (an exposure).
    void Repaint(const PixelRect& rect);
    // Lets go of the server's side, before the window or the display go;
    // from then on every call does nothing.
    void Detach();

  private:
    X11ServerPicture(Display* display, Window window, Pixmap pixmap, GC gc, int width, int height);
    void UseColour(std::uint32_t pixel);
    Canvas Read(const PixelRect& box) const;
    // The first `rows` rows of `source` (all when negative) at (left, top).
    void Put(const Canvas& source, int left, int top, int rows = -1);

    Display* display_;
    Window window_;
    Pixmap pixmap_;
    GC gc_;
    int width_;
    int height_;
    unsigned long colour_ = 0;
    PixelRect dirty_;
    std::vector<LinePixel> linePixels_;
    std::vector<XPoint> points_;
};

}  // namespace quirandel
