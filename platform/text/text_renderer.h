// Glyph rendering for the run time's Print: a face by name, bold and italic
// (synthesised where the face lacks them), only the glyphs painted,
// anti-aliased onto what lies below. The run time knows only this
// interface; each system has its own renderer on its own font machinery
// (fontconfig_text.cpp, gdi_text.cpp), and a program links the one of the
// system it is built for.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/raster/canvas.h"

namespace quirandel {

struct FontRequest {
    std::string face;  // UTF-8
    double pixelSize = 16;
    bool bold = false;
    bool italic = false;
};

class TextRenderer {
  public:
    virtual ~TextRenderer() = default;
    // Draws `text` (UTF-8) with the top left corner of its line box at
    // (x, y) in pixels; returns what it changed. Draws nothing when no font
    // can be had for the request.
    virtual PixelRect Draw(Canvas& canvas, double x, double y, const std::string& text,
                           const FontRequest& font, std::uint32_t pixel) = 0;
    // A box holding every pixel Draw would change for the same text at the
    // same place, on a canvas of any size: for drawing on pixels that are
    // read back a box at a time. Unless a renderer knows better, the whole
    // plane.
    virtual PixelRect Extent(double x, double y, const std::string& text, const FontRequest& font) {
        (void)x, (void)y, (void)text, (void)font;
        constexpr int kFar = 1 << 30;
        return {-kFar, -kFar, kFar, kFar};
    }
};

// The renderer of this system on its installed fonts. Never null; when no
// usable font exists it draws nothing and says so once on stderr.
std::unique_ptr<TextRenderer> MakeSystemTextRenderer();

}  // namespace quirandel
