// What the text tests measure of what a renderer drew.
#pragma once

#include <cstdint>
#include <string>

#include "platform/raster/canvas.h"
#include "platform/text/text_renderer.h"

namespace quirandel {

inline const std::string kMincho = "ＭＳ 明朝";
constexpr std::uint32_t kWhite = 0x00FFFFFF;

struct Ink {
    PixelRect box;
    int pixels = 0;
};

// What differs from `background` on the canvas.
inline Ink InkOn(const Canvas& canvas, std::uint32_t background) {
    Ink ink;
    for (int y = 0; y < canvas.Height(); ++y) {
        for (int x = 0; x < canvas.Width(); ++x) {
            if (canvas.At(x, y) != background) {
                ++ink.pixels;
                ink.box = Union(ink.box, {x, y, x + 1, y + 1});
            }
        }
    }
    return ink;
}

// `text` drawn in white at (10, 10) on a black canvas of 800 x 200.
inline Ink InkOf(TextRenderer& renderer, const std::string& text, const FontRequest& font) {
    Canvas canvas(800, 200);
    renderer.Draw(canvas, 10, 10, text, font, kWhite);
    return InkOn(canvas, 0);
}

}  // namespace quirandel
