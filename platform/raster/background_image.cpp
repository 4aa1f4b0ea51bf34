#include "platform/raster/background_image.h"

#include <algorithm>

namespace quirandel {

namespace {

// Past this many fills since the last plain colour, the image is cheaper
// kept as pixels than replayed at every clear.
constexpr std::size_t kMostFills = 4096;

}  // namespace

BackgroundImage::BackgroundImage(int width, int height)
    : width_(std::max(width, 0)), height_(std::max(height, 0)) {
    fills_.reserve(256);
}

void BackgroundImage::Fill(std::uint32_t pixel) {
    base_ = pixel;
    fills_.clear();
    pixels_.reset();
}

void BackgroundImage::FillRect(const PixelRect& rect, std::uint32_t pixel) {
    if (pixels_) {
        pixels_->FillRect(rect, pixel);
        return;
    }
    const PixelRect bounds{0, 0, width_, height_};
    const PixelRect clipped = Intersect(rect, bounds);
    if (clipped.Empty()) return;
    if (clipped.left == 0 && clipped.top == 0 && clipped.right == width_ &&
        clipped.bottom == height_) {
        Fill(pixel);
        return;
    }
    if (fills_.size() >= kMostFills) {
        Pixels().FillRect(clipped, pixel);
        return;
    }
    fills_.push_back({clipped, pixel});
}

Canvas& BackgroundImage::Pixels() {
    if (!pixels_) {
        Canvas pixels(width_, height_);
        PaintOnto(pixels);
        pixels.TakeDirty();
        pixels_ = std::move(pixels);
        fills_.clear();
    }
    return *pixels_;
}

template <class Screen>
void BackgroundImage::Replay(Screen& screen) const {
    if (pixels_) {
        screen.CopyFrom(*pixels_);
        return;
    }
    screen.Fill(base_);
    for (const auto& fill : fills_)
        screen.FillRect(fill.rect, fill.pixel);
}

void BackgroundImage::PaintOnto(Canvas& screen) const {
    Replay(screen);
}

void BackgroundImage::PaintOnto(ScreenPicture& screen) const {
    Replay(screen);
}

// Fills stay fills: the pixels a nearest-pixel stretch takes from a
// rectangle form a rectangle, the destination pixels whose source pixel
// lies in it. Held pixels are stretched as they are.
BackgroundImage BackgroundImage::StretchedTo(int width, int height) const {
    BackgroundImage stretched(width, height);
    if (pixels_) {
        stretched.Pixels().StretchFrom(*pixels_);
        return stretched;
    }
    stretched.Fill(base_);
    if (width_ <= 0 || height_ <= 0) return stretched;
    for (const FilledRect& fill : fills_) {
        const PixelRect& r = fill.rect;
        stretched.FillRect(
            {FirstShowing(r.left, width, width_), FirstShowing(r.top, height, height_),
             FirstShowing(r.right, width, width_), FirstShowing(r.bottom, height, height_)},
            fill.pixel);
    }
    return stretched;
}

}  // namespace quirandel
