#include "platform/raster/canvas.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <optional>
#include <ostream>

namespace quirandel {

namespace {

// Wide enough for products of two 33-bit magnitudes, so any pair of int line
// ends can be clipped exactly.
__extension__ typedef __int128 Wide;

// Floor and ceiling of a / b for b > 0.
Wide FloorDiv(Wide a, Wide b) {
    Wide q = a / b;
    if (a % b != 0 && a < 0) {
        --q;
    }
    return q;
}

Wide CeilDiv(Wide a, Wide b) {
    Wide q = a / b;
    if (a % b != 0 && a > 0) {
        ++q;
    }
    return q;
}

// The whole steps t in [0, length] for which start + dir * t lies in [lo, hi];
// empty when first > last.
struct StepRange {
    Wide first;
    Wide last;
};

StepRange StepsInside(Wide start, int dir, Wide length, Wide lo, Wide hi) {
    StepRange r;
    if (dir > 0) {
        r = {lo - start, hi - start};
    } else {
        r = {start - hi, start - lo};
    }
    r.first = std::max<Wide>(r.first, 0);
    r.last = std::min<Wide>(r.last, length);
    return r;
}

struct LineWalk {
    LinePixel first;
    LinePixel last;
    std::int64_t count = 0;
    int majorX = 0;  // the move at every step
    int majorY = 0;
    int minorX = 0;  // the extra move when the remainder wraps
    int minorY = 0;
    std::int64_t remainder = 0;
    std::int64_t wrap = 0;
    std::int64_t minorGrowth = 0;

    PixelRect Box() const {
        return {std::min(first.x, last.x), std::min(first.y, last.y), std::max(first.x, last.x) + 1,
                std::max(first.y, last.y) + 1};
    }
};

// How the pixels of a line that is neither horizontal nor vertical fall on
// a width x height grid, clipped exactly; nothing when none falls inside.
//
// The line is walked along the major axis from (x1, y1): step t moves the
// major coordinate by t and the minor one by
//   m(t) = floor((2 t d + D) / (2 D)),
// the nearest whole number to t d / D (halves away from the start), with D
// and d the lengths along the major and minor axes. Both ends are included.
// Clipping picks the first and last step inside exactly, so a far-off end
// costs nothing and the pixels are those of the unclipped line.
std::optional<LineWalk> PlanLineWalk(int x1, int y1, int x2, int y2, int width, int height) {
    const bool xMajor = std::llabs(std::int64_t(x2) - x1) >= std::llabs(std::int64_t(y2) - y1);
    const Wide major1 = xMajor ? x1 : y1;
    const Wide major2 = xMajor ? x2 : y2;
    const Wide minor1 = xMajor ? y1 : x1;
    const Wide minor2 = xMajor ? y2 : x2;
    const int majorDir = major2 > major1 ? 1 : -1;
    const int minorDir = minor2 > minor1 ? 1 : -1;
    const Wide D = majorDir > 0 ? major2 - major1 : major1 - major2;
    const Wide d = minorDir > 0 ? minor2 - minor1 : minor1 - minor2;
    const Wide majorLimit = (xMajor ? width : height) - 1;
    const Wide minorLimit = (xMajor ? height : width) - 1;

    const StepRange alongMajor = StepsInside(major1, majorDir, D, 0, majorLimit);
    // Minor offsets m that stay inside, then the steps whose m(t) is in them:
    // m(t) >= k  <=>  t >= ceil((2 D k - D) / (2 d)), and
    // m(t) <= k  <=>  t <= ceil((2 D k + D) / (2 d)) - 1.
    const StepRange minorOffsets = StepsInside(minor1, minorDir, d, 0, minorLimit);
    if (alongMajor.first > alongMajor.last || minorOffsets.first > minorOffsets.last) {
        return std::nullopt;
    }
    const Wide first = std::max(alongMajor.first, CeilDiv(2 * D * minorOffsets.first - D, 2 * d));
    const Wide last = std::min(alongMajor.last, CeilDiv(2 * D * minorOffsets.last + D, 2 * d) - 1);
    if (first > last) {
        return std::nullopt;
    }

    auto pixelAt = [&](Wide step) {
        const int major = int(major1 + majorDir * step);
        const int minor = int(minor1 + minorDir * FloorDiv(2 * step * d + D, 2 * D));
        return xMajor ? LinePixel{major, minor} : LinePixel{minor, major};
    };
    LineWalk walk;
    walk.first = pixelAt(first);
    walk.last = pixelAt(last);
    walk.count = std::int64_t(last - first) + 1;
    walk.majorX = xMajor ? majorDir : 0;
    walk.majorY = xMajor ? 0 : majorDir;
    walk.minorX = xMajor ? 0 : minorDir;
    walk.minorY = xMajor ? minorDir : 0;
    // Remainder of the numerator over 2 D; the minor coordinate moves when it
    // reaches 2 D. All fit an int64: they are below 2 D <= 2^33.
    const Wide startNumerator = 2 * first * d + D;
    walk.remainder = std::int64_t(startNumerator - FloorDiv(startNumerator, 2 * D) * 2 * D);
    walk.wrap = std::int64_t(2 * D);
    walk.minorGrowth = std::int64_t(2 * d);
    return walk;
}

std::uint32_t BlendChannel(std::uint32_t src, std::uint32_t dst, std::uint32_t coverage) {
    return (src * coverage + dst * (255 - coverage) + 127) / 255;
}

}  // namespace

PixelRect LineSpan(int x1, int y1, int x2, int y2, const PixelRect& bounds) {
    auto limit = [](std::int64_t v, int lo, int hi) {
        return int(std::clamp<std::int64_t>(v, std::int64_t(lo) - 1, std::int64_t(hi) + 1));
    };
    return Intersect({limit(std::min(x1, x2), bounds.left, bounds.right),
                      limit(std::min(y1, y2), bounds.top, bounds.bottom),
                      limit(std::int64_t(std::max(x1, x2)) + 1, bounds.left, bounds.right),
                      limit(std::int64_t(std::max(y1, y2)) + 1, bounds.top, bounds.bottom)},
                     bounds);
}

PixelRect Union(const PixelRect& a, const PixelRect& b) {
    if (a.Empty()) {
        return b.Empty() ? PixelRect{} : b;
    }
    if (b.Empty()) {
        return a;
    }
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

std::ostream& operator<<(std::ostream& out, const PixelRect& rect) {
    return out << '[' << rect.left << ", " << rect.right << ") x [" << rect.top << ", "
               << rect.bottom << ')';
}

PixelRect Intersect(const PixelRect& a, const PixelRect& b) {
    const PixelRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                      std::min(a.bottom, b.bottom)};
    return r.Empty() ? PixelRect{} : r;
}

Canvas::Canvas(int width, int height)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      pitch_(width_),
      pixels_(std::size_t(width_) * std::size_t(height_), 0u),
      base_(pixels_.data()) {}

Canvas::Canvas(std::uint32_t* pixels, int width, int height, int pitch)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      pitch_(std::max(pitch, width_)),
      base_(pixels) {}

Canvas::Canvas(const Canvas& other)
    : width_(other.width_),
      height_(other.height_),
      pitch_(other.pitch_),
      pixels_(other.pixels_),
      base_(other.OwnsPixels() ? pixels_.data() : other.base_),
      dirty_(other.dirty_) {}

Canvas& Canvas::operator=(const Canvas& other) {
    if (this != &other) *this = Canvas(other);
    return *this;
}

bool Canvas::OwnsPixels() const {
    return base_ == pixels_.data();
}

void Canvas::Fill(std::uint32_t pixel) {
    if (pitch_ == width_) {
        std::fill(base_, base_ + std::size_t(width_) * height_, pixel);
    } else {
        for (int y = 0; y < height_; ++y)
            std::fill(Row(y), Row(y) + width_, pixel);
    }
    MarkDirty(Bounds());
}

void Canvas::FillRect(const PixelRect& rect, std::uint32_t pixel) {
    const PixelRect r = Intersect(rect, Bounds());
    if (r.Empty()) {
        return;
    }
    for (int y = r.top; y < r.bottom; ++y) {
        std::uint32_t* row = Row(y);
        std::fill(row + r.left, row + r.right, pixel);
    }
    MarkDirty(r);
}

void Canvas::DrawLine(int x1, int y1, int x2, int y2, std::uint32_t pixel) {
    // Horizontal and vertical lines (a single point included) are spans.
    if (y1 == y2 || x1 == x2) {
        FillRect(LineSpan(x1, y1, x2, y2, Bounds()), pixel);
        return;
    }
    const std::optional<LineWalk> walk = PlanLineWalk(x1, y1, x2, y2, width_, height_);
    if (!walk) {
        return;
    }
    const std::ptrdiff_t majorStride = walk->majorX + std::ptrdiff_t(walk->majorY) * pitch_;
    const std::ptrdiff_t minorStride = walk->minorX + std::ptrdiff_t(walk->minorY) * pitch_;
    std::uint32_t* p = base_ + std::ptrdiff_t(walk->first.y) * pitch_ + walk->first.x;
    std::int64_t remainder = walk->remainder;
    for (std::int64_t i = 0; i < walk->count; ++i) {
        *p = pixel;
        p += majorStride;
        remainder += walk->minorGrowth;
        if (remainder >= walk->wrap) {
            remainder -= walk->wrap;
            p += minorStride;
        }
    }
    MarkDirty(walk->Box());
}

void AppendLinePixels(int x1, int y1, int x2, int y2, int width, int height,
                      std::vector<LinePixel>& pixels) {
    const std::optional<LineWalk> walk = PlanLineWalk(x1, y1, x2, y2, width, height);
    if (!walk) {
        return;
    }
    LinePixel p = walk->first;
    std::int64_t remainder = walk->remainder;
    pixels.reserve(pixels.size() + std::size_t(walk->count));
    for (std::int64_t i = 0; i < walk->count; ++i) {
        pixels.push_back(p);
        p.x += walk->majorX;
        p.y += walk->majorY;
        remainder += walk->minorGrowth;
        if (remainder >= walk->wrap) {
            remainder -= walk->wrap;
            p.x += walk->minorX;
            p.y += walk->minorY;
        }
    }
}

void Canvas::CopyFrom(const Canvas& source) {
    assert(source.width_ == width_ && source.height_ == height_ &&
           "Canvas::CopyFrom needs a canvas of the same size");
    for (int y = 0; y < height_; ++y) {
        std::copy(source.Row(y), source.Row(y) + width_, Row(y));
    }
    MarkDirty(Bounds());
}

void Canvas::StretchFrom(const Canvas& source) {
    if (source.width_ <= 0 || source.height_ <= 0) {
        return;
    }
    const std::vector<int> columns = StretchColumns(width_, source.width_);
    for (int y = 0; y < height_; ++y) {
        StretchRow(source.Row(NearestSource(y, height_, source.height_)), columns, Row(y));
    }
    MarkDirty(Bounds());
}

std::vector<int> StretchColumns(int to, int from) {
    std::vector<int> columns(static_cast<std::size_t>(std::max(to, 0)));
    for (int x = 0; x < to; ++x) {
        columns[std::size_t(x)] = NearestSource(x, to, from);
    }
    return columns;
}

void StretchRow(const std::uint32_t* in, const std::vector<int>& columns, std::uint32_t* out) {
    for (std::size_t x = 0; x < columns.size(); ++x) {
        out[x] = in[columns[x]];
    }
}

void Canvas::Blend(int x, int y, std::uint32_t pixel, std::uint8_t coverage) {
    if (coverage == 0 || x < 0 || y < 0 || x >= width_ || y >= height_) {
        return;
    }
    std::uint32_t& dst = Row(y)[x];
    const std::uint32_t r = BlendChannel((pixel >> 16) & 0xFF, (dst >> 16) & 0xFF, coverage);
    const std::uint32_t g = BlendChannel((pixel >> 8) & 0xFF, (dst >> 8) & 0xFF, coverage);
    const std::uint32_t b = BlendChannel(pixel & 0xFF, dst & 0xFF, coverage);
    dst = (r << 16) | (g << 8) | b;
    MarkDirty({x, y, x + 1, y + 1});
}

void Canvas::MarkDirty(const PixelRect& rect) {
    dirty_ = Union(dirty_, Intersect(rect, Bounds()));
}

PixelRect Canvas::TakeDirty() {
    const PixelRect taken = dirty_;
    dirty_ = {};
    return taken;
}

}  // namespace quirandel
