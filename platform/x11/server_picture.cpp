/*
 * Keeps the window's picture in a 24-bit pixmap on the server, made only where the server's pixels
 * are the run time's 0x00RRGGBB words in this machine's byte order, so a canvas's memory can be
 * put as it stands. Fills, points and put images draw into the pixmap, and each widens the dirty
 * rectangle. Present copies that rectangle to the window and clears it, and Repaint copies any
 * part again. Reads come back through XGetImage. Once Detach has freed the pixmap, drawing does
 * nothing and reads give blank canvases.
 */
#include "platform/x11/server_picture.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace quirandel {
namespace {

// At most what one request to stretch a picture puts at a time.
constexpr std::size_t kStretchBandBytes = std::size_t(4) << 20;

// Set by the error handler while the pixmap is made: a server short of
// memory refuses it only in an error that comes later.
std::atomic<bool> creationFailed{false};

int NoteCreationError(Display*, XErrorEvent*) {
    creationFailed = true;
    return 0;
}

bool LittleEndianHost() {
    const std::uint32_t one = 1;
    return *reinterpret_cast<const unsigned char*>(&one) == 1;
}

// Pixels of `depth` are 32-bit words on this server.
bool ThirtyTwoBitsAPixel(Display* display, int depth) {
    int count = 0;
    XPixmapFormatValues* formats = XListPixmapFormats(display, &count);
    bool found = false;
    for (int i = 0; i < count; ++i) {
        if (formats[i].depth == depth) found = formats[i].bits_per_pixel == 32;
    }
    if (formats != nullptr) XFree(formats);
    return found;
}

// The server's pixels for the window are the run time's 0x00RRGGBB words as
// this machine lays them out in memory.
bool ServerUsesCanvasLayout(Display* display, Window window) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, window, &attributes) == 0) return false;
    const Visual* visual = attributes.visual;
    // On a little-endian host, a server sending MSBFirst images fails the last test, and no
    // picture is made.
    return attributes.depth == 24 && visual != nullptr && visual->c_class == TrueColor &&
           visual->red_mask == 0xFF0000 && visual->green_mask == 0x00FF00 &&
           visual->blue_mask == 0x0000FF && ThirtyTwoBitsAPixel(display, 24) &&
           (ImageByteOrder(display) == LSBFirst) == LittleEndianHost();
}

// An image over `source`'s pixels, for putting; owns nothing.
XImage ImageOver(const Canvas& source) {
    XImage image{};
    image.width = source.Width();
    image.height = source.Height();
    image.format = ZPixmap;
    // The image only describes the canvas's memory; destroying it with XDestroyImage would free
    // memory it does not own.
    image.data = reinterpret_cast<char*>(const_cast<std::uint32_t*>(source.Row(0)));
    image.byte_order = LittleEndianHost() ? LSBFirst : MSBFirst;
    image.bitmap_unit = 32;
    image.bitmap_bit_order = image.byte_order;
    image.bitmap_pad = 32;
    image.depth = 24;
    // The pitch, not the width, gives the row length, so canvases with wider rows are read right.
    image.bytes_per_line = source.Pitch() * 4;
    image.bits_per_pixel = 32;
    image.red_mask = 0xFF0000;
    image.green_mask = 0x00FF00;
    image.blue_mask = 0x0000FF;
    XInitImage(&image);
    return image;
}

}  // namespace

std::unique_ptr<X11ServerPicture> X11ServerPicture::Create(Display* display, Window window,
                                                           int width, int height) {
    // The limit keeps every coordinate within the short an XPoint holds.
    if (width <= 0 || height <= 0 || width > 32767 || height > 32767 ||
        !ServerUsesCanvasLayout(display, window)) {
        return nullptr;
    }
    // The first sync sends errors from earlier requests to the usual handler; the second makes any
    // error from the pixmap, GC or fill arrive while NoteCreationError is in place.
    XSync(display, False);
    creationFailed = false;
    XErrorHandler previous = XSetErrorHandler(NoteCreationError);
    const Pixmap pixmap = XCreatePixmap(display, window, unsigned(width), unsigned(height), 24);
    XGCValues values{};
    // Without graphics exposures, copying to the window sends no GraphicsExpose or NoExpose
    // events.
    values.graphics_exposures = False;
    values.foreground = 0;
    const GC gc = XCreateGC(display, pixmap, GCGraphicsExposures | GCForeground, &values);
    // A new pixmap's pixels are undefined; the run time's start black.
    XFillRectangle(display, pixmap, gc, 0, 0, unsigned(width), unsigned(height));
    XSync(display, False);
    XSetErrorHandler(previous);
    // The object is made before the check so that, on failure, its destructor frees the pixmap and
    // GC.
    std::unique_ptr<X11ServerPicture> picture(
        new X11ServerPicture(display, window, pixmap, gc, width, height));
    if (creationFailed) return nullptr;
    return picture;
}

X11ServerPicture::X11ServerPicture(Display* display, Window window, Pixmap pixmap, GC gc, int width,
                                   int height)
    : display_(display),
      window_(window),
      pixmap_(pixmap),
      gc_(gc),
      width_(width),
      height_(height) {}

X11ServerPicture::~X11ServerPicture() {
    Detach();
}

void X11ServerPicture::Detach() {
    if (pixmap_ == 0) return;
    XFreeGC(display_, gc_);
    XFreePixmap(display_, pixmap_);
    pixmap_ = 0;
    window_ = 0;
}

void X11ServerPicture::UseColour(std::uint32_t pixel) {
    // A repeated colour sends no request.
    if (pixel == colour_) return;
    colour_ = pixel;
    XSetForeground(display_, gc_, pixel);
}

void X11ServerPicture::Fill(std::uint32_t pixel) {
    FillRect(Bounds(), pixel);
}

void X11ServerPicture::FillRect(const PixelRect& rect, std::uint32_t pixel) {
    const PixelRect r = Intersect(rect, Bounds());
    if (r.Empty() || pixmap_ == 0) return;
    UseColour(pixel);
    XFillRectangle(display_, pixmap_, gc_, r.left, r.top, unsigned(r.Width()),
                   unsigned(r.Height()));
    dirty_ = Union(dirty_, r);
}

// The server's own line algorithm may choose other pixels at a tie; the
// points are the run time's.
void X11ServerPicture::DrawLine(int x1, int y1, int x2, int y2, std::uint32_t pixel) {
    // Horizontal and vertical lines become one filled rectangle; the others are drawn point by
    // point, so their pixels are the run time's line algorithm's.
    if (y1 == y2 || x1 == x2) {
        FillRect(LineSpan(x1, y1, x2, y2, Bounds()), pixel);
        return;
    }
    linePixels_.clear();
    AppendLinePixels(x1, y1, x2, y2, width_, height_, linePixels_);
    if (linePixels_.empty() || pixmap_ == 0) return;
    points_.clear();
    PixelRect box{linePixels_.front().x, linePixels_.front().y, linePixels_.front().x + 1,
                  linePixels_.front().y + 1};
    for (const LinePixel& p : linePixels_) {
        points_.push_back(XPoint{short(p.x), short(p.y)});
        // box grows to the points' bounding box, which is then added to the dirty rectangle.
        box = Union(box, {p.x, p.y, p.x + 1, p.y + 1});
    }
    UseColour(pixel);
    XDrawPoints(display_, pixmap_, gc_, points_.data(), int(points_.size()), CoordModeOrigin);
    dirty_ = Union(dirty_, box);
}

void X11ServerPicture::CopyFrom(const Canvas& source) {
    // A canvas of another size is ignored, and nothing is marked dirty.
    if (source.Width() != width_ || source.Height() != height_) return;
    Put(source, 0, 0);
    dirty_ = Bounds();
}

// The stretched picture goes to the server a band of rows at a time, and a
// picture the server keeps is read a row at a time as the band needs it:
// what is held meanwhile is a band and a row, whatever the two sizes.
void X11ServerPicture::StretchFrom(const ScreenPicture& source) {
    const int sourceWidth = source.Width();
    const int sourceHeight = source.Height();
    if (sourceWidth <= 0 || sourceHeight <= 0 || pixmap_ == 0) return;
    const Canvas* held = source.HeldPixels();
    const auto* server = dynamic_cast<const X11ServerPicture*>(&source);
    std::optional<Canvas> whole;
    // Pixels the source holds are used directly, a server picture is read a row at a time, and any
    // other picture is read whole, once.
    if (held == nullptr && server == nullptr) held = &whole.emplace(source.ReadPixels());
    const std::vector<int> columns = StretchColumns(width_, sourceWidth);
    // 4 MiB: at a width of 1920 (7680 bytes a row) a band is 546 rows, so 1080 rows go in bands of
    // 546 and 534.
    const int bandRows = std::clamp(int(kStretchBandBytes / (std::size_t(width_) * 4)), 1, height_);
    Canvas band(width_, bandRows);
    std::optional<Canvas> row;
    int rowAt = -1;
    for (int top = 0; top < height_; top += bandRows) {
        const int rows = std::min(bandRows, height_ - top);
        for (int i = 0; i < rows; ++i) {
            const int from = NearestSource(top + i, height_, sourceHeight);
            // held is null here only for a server picture. A row is fetched again only when the
            // source row changes, so consecutive target rows that map to one source row read it
            // once.
            if (held == nullptr && from != rowAt) {
                row = server->Read({0, from, sourceWidth, from + 1});
                rowAt = from;
            }
            StretchRow(held != nullptr ? held->Row(from) : row->Row(0), columns, band.Row(i));
        }
        // Only the band's filled rows are sent, as the last band may be shorter.
        Put(band, 0, top, rows);
    }
    dirty_ = Bounds();
}

void X11ServerPicture::DrawText(TextRenderer& renderer, double x, double y, const std::string& text,
                                const FontRequest& font, std::uint32_t pixel) {
    if (pixmap_ == 0) return;
    // DrawTextThroughBox gets a reader and a writer for a box: the reader fetches the box's pixels
    // from the pixmap, and the writer puts them back and marks them dirty.
    DrawTextThroughBox(
        renderer, Bounds(), x, y, text, font, pixel,
        [this](const PixelRect& box) { return Read(box); },
        [this](const PixelRect& box, const Canvas& pixels) {
            Put(pixels, box.left, box.top);
            dirty_ = Union(dirty_, box);
        });
}

Canvas X11ServerPicture::ReadPixels() const {
    return Read(Bounds());
}

// The pixels of `box`, black where the server gives none.
Canvas X11ServerPicture::Read(const PixelRect& box) const {
    Canvas pixels(box.Width(), box.Height());
    if (pixmap_ == 0 || box.Empty()) return pixels;
    XImage* image = XGetImage(display_, pixmap_, box.left, box.top, unsigned(box.Width()),
                              unsigned(box.Height()), AllPlanes, ZPixmap);
    if (image == nullptr) return pixels;
    // Rows are copied one at a time because the image's bytes_per_line may exceed the box width
    // times 4; the words need no conversion, since Create checked the layout.
    for (int y = 0; y < box.Height(); ++y) {
        const char* row = image->data + std::ptrdiff_t(y) * image->bytes_per_line;
        std::memcpy(pixels.Row(y), row, std::size_t(box.Width()) * 4);
    }
    XDestroyImage(image);
    return pixels;
}

void X11ServerPicture::Put(const Canvas& source, int left, int top, int rows) {
    if (pixmap_ == 0) return;
    XImage image = ImageOver(source);
    // A negative rows puts the whole canvas; otherwise at most its height is put.
    const int height = rows < 0 ? source.Height() : std::min(rows, source.Height());
    XPutImage(display_, pixmap_, gc_, &image, 0, 0, left, top, unsigned(source.Width()),
              unsigned(height));
}

void X11ServerPicture::Present() {
    const PixelRect r = dirty_;
    // The dirty rectangle is cleared before the copy, so the next present copies only what changes
    // after this one.
    dirty_ = {};
    Repaint(r);
}

void X11ServerPicture::Repaint(const PixelRect& rect) {
    const PixelRect r = Intersect(rect, Bounds());
    if (r.Empty() || pixmap_ == 0) return;
    XCopyArea(display_, pixmap_, window_, gc_, r.left, r.top, unsigned(r.Width()),
              unsigned(r.Height()), r.left, r.top);
}

}  // namespace quirandel
