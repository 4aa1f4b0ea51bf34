// What the window shows, as the run time draws it. Either pixels the run
// time holds and a backend shows (PixelPicture), or a picture the window
// system keeps for the window, drawn in with its own requests (the X11
// backend's), which costs the program no screen-sized memory. Both give the
// same pixels for the same drawing.
#pragma once

#include <cstdint>
#include <string>

#include "platform/raster/canvas.h"
#include "platform/text/text_renderer.h"

namespace quirandel {

class Backend;

class ScreenPicture {
  public:
    virtual ~ScreenPicture() = default;

    virtual int Width() const = 0;
    virtual int Height() const = 0;
    PixelRect Bounds() const { return {0, 0, Width(), Height()}; }

    virtual void Fill(std::uint32_t pixel) = 0;
    // Right and bottom excluded; clipped.
    virtual void FillRect(const PixelRect& rect, std::uint32_t pixel) = 0;
    // Both ends included; clipped; the pixels of Canvas::DrawLine.
    virtual void DrawLine(int x1, int y1, int x2, int y2, std::uint32_t pixel) = 0;
    // All pixels of `source` (the same size).
    virtual void CopyFrom(const Canvas& source) = 0;
    // `source` stretched or shrunk to the whole picture, nearest pixel, as
    // Canvas::StretchFrom.
    virtual void StretchFrom(const ScreenPicture& source) = 0;
    // `text` through `renderer`, blended onto what lies below.
    virtual void DrawText(TextRenderer& renderer, double x, double y, const std::string& text,
                          const FontRequest& font, std::uint32_t pixel) = 0;

    // The pixels when the run time holds them; null for a picture the
    // window system keeps.
    virtual const Canvas* HeldPixels() const { return nullptr; }
    // A copy of every pixel, however the picture is kept.
    virtual Canvas ReadPixels() const = 0;

    // Everything counts as changed for the next Present().
    virtual void MarkAllChanged() = 0;
    // Shows what changed since the last call.
    virtual void Present() = 0;
};

// Pixels the run time holds, shown through Backend::Present: the window's
// own when the backend offers them (Backend::ScreenBuffer), else a canvas of
// its own.
class PixelPicture final : public ScreenPicture {
  public:
    PixelPicture(Backend& backend, int width, int height);

    int Width() const override { return canvas_.Width(); }
    int Height() const override { return canvas_.Height(); }
    void Fill(std::uint32_t pixel) override { canvas_.Fill(pixel); }
    void FillRect(const PixelRect& rect, std::uint32_t pixel) override {
        canvas_.FillRect(rect, pixel);
    }
    void DrawLine(int x1, int y1, int x2, int y2, std::uint32_t pixel) override {
        canvas_.DrawLine(x1, y1, x2, y2, pixel);
    }
    void CopyFrom(const Canvas& source) override { canvas_.CopyFrom(source); }
    void StretchFrom(const ScreenPicture& source) override;
    void DrawText(TextRenderer& renderer, double x, double y, const std::string& text,
                  const FontRequest& font, std::uint32_t pixel) override {
        renderer.Draw(canvas_, x, y, text, font, pixel);
    }
    const Canvas* HeldPixels() const override { return &canvas_; }
    Canvas ReadPixels() const override { return canvas_; }
    void MarkAllChanged() override { canvas_.MarkDirty(canvas_.Bounds()); }
    void Present() override;

  private:
    Backend& backend_;
    Canvas canvas_;
};

// Draws `text` on a picture kept elsewhere by reading back the box the text
// will change (TextRenderer::Extent), blending there and writing it back.
// `read` gives the box's pixels, `write` takes them back.
template <class Read, class Write>
void DrawTextThroughBox(TextRenderer& renderer, const PixelRect& bounds, double x, double y,
                        const std::string& text, const FontRequest& font, std::uint32_t pixel,
                        Read read, Write write) {
    const PixelRect box = Intersect(renderer.Extent(x, y, text, font), bounds);
    if (box.Empty()) return;
    Canvas pixels = read(box);
    // A whole-pixel shift moves every glyph by exactly that much.
    if (!renderer.Draw(pixels, x - box.left, y - box.top, text, font, pixel).Empty()) {
        write(box, pixels);
    }
}

}  // namespace quirandel
