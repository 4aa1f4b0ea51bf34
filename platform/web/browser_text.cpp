// Print's glyphs in a browser: the browser draws the text with the face the
// page registered under the show's face name (falling back to its own serif
// face), bold and italic synthesised as it does for any web font; its
// coverage is blended into the run time's pixels here, so text lands in the
// window or the background image like every other drawing.
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/text/text_renderer.h"
#include "platform/web/browser.h"

namespace quirandel {
namespace {

// Beyond these, a request is a mistake rather than a caption.
constexpr double kSmallestPixelSize = 1.0 / 8;
constexpr double kLargestPixelSize = 4096;

class BrowserTextRenderer final : public TextRenderer {
  public:
    PixelRect Draw(Canvas& canvas, double x, double y, const std::string& text,
                   const FontRequest& font, std::uint32_t pixel) override {
        if (text.empty() || !(font.pixelSize >= kSmallestPixelSize) ||
            font.pixelSize > kLargestPixelSize || !std::isfinite(x) || !std::isfinite(y)) {
            return {};
        }
        const double left = std::floor(x);
        const double top = std::floor(y);
        // Far outside any canvas: nothing to draw, and no int to hold it.
        if (std::fabs(left) > 1 << 30 || std::fabs(top) > 1 << 30) return {};
        int box[4] = {};
        if (quirandel_web_text_draw(text.c_str(), font.face.c_str(), font.pixelSize, font.bold,
                                    font.italic, x - left, box) == 0) {
            return {};
        }
        const int width = box[0];
        const int height = box[1];
        coverage_.resize(std::size_t(width) * std::size_t(height));
        quirandel_web_text_coverage(coverage_.data());
        return Blend(canvas, int(left) - box[2], int(top) - box[3], width, height, pixel);
    }

  private:
    // Blends the coverage with its top left corner at (left, top), clipped.
    PixelRect Blend(Canvas& canvas, int left, int top, int width, int height, std::uint32_t pixel) {
        const PixelRect box = Intersect({left, top, left + width, top + height}, canvas.Bounds());
        if (box.Empty()) return {};
        PixelRect changed;
        for (int y = box.top; y < box.bottom; ++y) {
            const std::uint8_t* row = coverage_.data() + std::size_t(y - top) * width;
            for (int x = box.left; x < box.right; ++x) {
                const std::uint8_t coverage = row[x - left];
                if (coverage != 0) {
                    canvas.Blend(x, y, pixel, coverage);
                    changed = Union(changed, {x, y, x + 1, y + 1});
                }
            }
        }
        return changed;
    }

    std::vector<std::uint8_t> coverage_;
};

}  // namespace

std::unique_ptr<TextRenderer> MakeSystemTextRenderer() {
    return std::make_unique<BrowserTextRenderer>();
}

}  // namespace quirandel
