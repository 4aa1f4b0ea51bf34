// 32-bit pixels (0x00RRGGBB) with an explicit pitch, drawn on by the run time
// and shown by a backend. Every drawing routine clips to the canvas first
// and records what it changed since the last TakeDirty().
#pragma once

#include <cstdint>
#include <iosfwd>
#include <vector>

namespace quirandel {

// Half-open: [left, right) x [top, bottom).
struct PixelRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool Empty() const { return right <= left || bottom <= top; }
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool operator==(const PixelRect&) const = default;
};

// "[left, right) x [top, bottom)", for messages and test failures.
std::ostream& operator<<(std::ostream& out, const PixelRect& rect);

PixelRect Union(const PixelRect& a, const PixelRect& b);
PixelRect Intersect(const PixelRect& a, const PixelRect& b);

// The pixels of a line from (x1, y1) to (x2, y2), both ends included, as
// Canvas::DrawLine sets them, for drawing the same line elsewhere. A
// horizontal or vertical line (or a point) is one span: LineSpan gives it
// inside `bounds`. Any other line is a walk of single pixels:
// AppendLinePixels gives those inside [0, width) x [0, height), in order
// from the first end.
struct LinePixel {
    int x = 0;
    int y = 0;
};
PixelRect LineSpan(int x1, int y1, int x2, int y2, const PixelRect& bounds);
void AppendLinePixels(int x1, int y1, int x2, int y2, int width, int height,
                      std::vector<LinePixel>& pixels);

// 0x00RRGGBB from the show's colour layout (red in the low byte).
constexpr std::uint32_t PixelFromColour(std::int32_t colour) {
    const auto c = static_cast<std::uint32_t>(colour);
    return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}

class Canvas {
  public:
    // Owns its pixels, all 0 at first.
    Canvas(int width, int height);
    // Draws on pixels owned elsewhere (a window's shared image, say), `pitch`
    // pixels from one row to the next; they must outlive all drawing here.
    // Copies of the canvas view the same pixels.
    Canvas(std::uint32_t* pixels, int width, int height, int pitch);
    Canvas(const Canvas& other);
    Canvas& operator=(const Canvas& other);
    Canvas(Canvas&&) noexcept = default;
    Canvas& operator=(Canvas&&) noexcept = default;

    int Width() const { return width_; }
    int Height() const { return height_; }
    int Pitch() const { return pitch_; }  // in pixels
    PixelRect Bounds() const { return {0, 0, width_, height_}; }
    const std::uint32_t* Row(int y) const { return base_ + std::size_t(y) * pitch_; }
    std::uint32_t* Row(int y) { return base_ + std::size_t(y) * pitch_; }
    std::uint32_t At(int x, int y) const { return Row(y)[x]; }

    void Fill(std::uint32_t pixel);
    // Right and bottom excluded; clipped.
    void FillRect(const PixelRect& rect, std::uint32_t pixel);
    // Both ends included; clipped; Bresenham, no anti-aliasing.
    void DrawLine(int x1, int y1, int x2, int y2, std::uint32_t pixel);
    // Copies all pixels of `source` (same size).
    void CopyFrom(const Canvas& source);
    // Fills the whole canvas with `source` stretched or shrunk to its size,
    // nearest pixel.
    void StretchFrom(const Canvas& source);
    // Blends `pixel` into (x, y) with coverage 0 ... 255; clipped.
    void Blend(int x, int y, std::uint32_t pixel, std::uint8_t coverage);

    void MarkDirty(const PixelRect& rect);
    // The rectangle changed since the last call, then forgets it.
    PixelRect TakeDirty();
    const PixelRect& Dirty() const { return dirty_; }

  private:
    bool OwnsPixels() const;

    int width_;
    int height_;
    int pitch_;
    std::vector<std::uint32_t> pixels_;  // empty when viewing pixels owned elsewhere
    std::uint32_t* base_;                // the first row
    PixelRect dirty_;
};

// The nearest-pixel stretch every picture uses, from `from` pixels across
// to `to`: destination pixel `at` shows source pixel NearestSource(at, ...),
// and the first destination pixel that shows source pixel `at` or one after
// it is FirstShowing(at, ...).
inline int NearestSource(int at, int to, int from) {
    return int(std::int64_t(at) * from / to);
}
inline int FirstShowing(int at, int to, int from) {
    return int((std::int64_t(at) * to + from - 1) / from);
}
// NearestSource of every destination column, for StretchRow.
std::vector<int> StretchColumns(int to, int from);
// One destination row of `columns.size()` pixels from the source row `in`.
void StretchRow(const std::uint32_t* in, const std::vector<int>& columns, std::uint32_t* out);

}  // namespace quirandel
