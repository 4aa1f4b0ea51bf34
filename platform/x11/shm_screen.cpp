/*
 * Shows the window's pixels from a System V shared-memory segment that the X server reads
 * directly. Create checks for the extension, then Attach picks a layout from the image the server
 * would use, makes and maps the segment, and attaches it under a temporary error handler that
 * catches a refusal. CopyIn writes canvas rows into the segment, converting to ten bits a channel
 * for deep colour. Put sends a box and flushes without waiting. Detach must run while the display
 * is open; afterwards the destructor only unmaps memory.
 */
#include "platform/x11/shm_screen.h"

#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "platform/posix/prefault.h"

namespace quirandel {
namespace {

constexpr unsigned long kRedMask = 0xFF0000;
constexpr unsigned long kGreenMask = 0x00FF00;
constexpr unsigned long kBlueMask = 0x0000FF;
// Ten bits a channel (a 30-bit deep-colour visual).
constexpr unsigned long kDeepRedMask = 0x3FF00000;
constexpr unsigned long kDeepGreenMask = 0x000FFC00;
constexpr unsigned long kDeepBlueMask = 0x000003FF;

// Set by the error handler while attaching: a server on another machine
// refuses the segment.
std::atomic<bool> attachFailed{false};

// Only records the failure; the XSync after XShmAttach makes a refusal arrive while this handler
// is installed.
int NoteAttachError(Display*, XErrorEvent*) {
    attachFailed = true;
    return 0;
}

// 32-bit words in the host's byte order, whole words a row.
bool HasHostWords(const XImage& image) {
    // Reads the lowest-addressed byte of the word 1, which is 1 only on a little-endian host;
    // image words match host words when the image's byte order agrees.
    const bool littleEndianHost = [] {
        const std::uint32_t one = 1;
        return *reinterpret_cast<const unsigned char*>(&one) == 1;
    }();
    // Whole words a row keep the pitch in words, bytes_per_line / 4, exact.
    return image.bits_per_pixel == 32 && (image.byte_order == LSBFirst) == littleEndianHost &&
           image.bytes_per_line % 4 == 0;
}

// The image's pixels are the canvas's 0x00RRGGBB words as they lie in memory.
bool MatchesCanvas(const XImage& image) {
    return HasHostWords(image) && image.red_mask == kRedMask && image.green_mask == kGreenMask &&
           image.blue_mask == kBlueMask;
}

bool IsDeepColour(const XImage& image) {
    return HasHostWords(image) && image.red_mask == kDeepRedMask &&
           image.green_mask == kDeepGreenMask && image.blue_mask == kDeepBlueMask;
}

// Eight bits to ten, the top bits repeated below so that 255 becomes 1023.
std::uint32_t DeepChannel(std::uint32_t eight) {
    // For example 0xFF gives 0x3FC | 0x3 = 0x3FF, 0x80 gives 0x202, and 0 stays 0.
    return (eight << 2) | (eight >> 6);
}

std::uint32_t DeepPixel(std::uint32_t pixel) {
    // Each channel moves to its ten-bit field (red bits 20 to 29, green 10 to 19, blue 0 to 9),
    // matching the deep masks; the top byte of the pixel is dropped.
    return (DeepChannel((pixel >> 16) & 0xFF) << 20) | (DeepChannel((pixel >> 8) & 0xFF) << 10) |
           DeepChannel(pixel & 0xFF);
}

}  // namespace

struct X11ShmScreen::Shared {
    XShmSegmentInfo info{};
    XImage* image = nullptr;
    bool attached = false;
};

std::unique_ptr<X11ShmScreen> X11ShmScreen::Create(Display* display, Window window, int width,
                                                   int height) {
    if (display == nullptr || width <= 0 || height <= 0 || !XShmQueryExtension(display)) {
        return nullptr;
    }
    std::unique_ptr<X11ShmScreen> screen(new X11ShmScreen());
    if (!screen->Attach(display, window, width, height)) {
        // Frees whatever Attach had made by then; the destructor unmaps the segment if it was
        // mapped.
        screen->Detach();
        return nullptr;
    }
    return screen;
}

bool X11ShmScreen::Attach(Display* display, Window window, int width, int height) {
    display_ = display;
    window_ = window;
    shared_ = std::make_unique<Shared>();
    XShmSegmentInfo& info = shared_->info;
    info.shmid = -1;
    // The value shmat returns on failure, so the destructor unmaps nothing unless mapping
    // succeeded.
    info.shmaddr = reinterpret_cast<char*>(-1);
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, window, &attributes) == 0) return false;
    // Made with no pixels yet: it only supplies the server's layout and bytes_per_line, which size
    // the segment.
    XImage* image = XShmCreateImage(display, attributes.visual, attributes.depth, ZPixmap, nullptr,
                                    &info, width, height);
    shared_->image = image;
    if (image == nullptr) return false;
    if (IsDeepColour(*image)) {
        layout_ = Layout::DeepColour;
    } else if (!MatchesCanvas(*image)) {
        return false;
    }
    // At 3840x2160 with 15360 bytes a row this is 33,177,600 bytes.
    info.shmid = shmget(IPC_PRIVATE, std::size_t(image->bytes_per_line) * height, IPC_CREAT | 0600);
    if (info.shmid < 0) return false;
    info.shmaddr = static_cast<char*>(shmat(info.shmid, nullptr, 0));
    // Gone with the last detach, ours or the server's, whatever happens.
    shmctl(info.shmid, IPC_RMID, nullptr);
    if (info.shmaddr == reinterpret_cast<char*>(-1)) return false;
    PrefaultForWriting(info.shmaddr, std::size_t(image->bytes_per_line) * height);
    image->data = info.shmaddr;
    info.readOnly = True;

    // Drains errors of earlier requests to the previous handler, so the flag reflects only the
    // attach.
    XSync(display, False);
    attachFailed = false;
    XErrorHandler previous = XSetErrorHandler(NoteAttachError);
    const bool sent = XShmAttach(display, &info) != 0;
    XSync(display, False);
    XSetErrorHandler(previous);
    if (!sent || attachFailed) return false;
    shared_->attached = true;

    gc_ = XCreateGC(display, window, 0, nullptr);
    buffer_ = PixelBuffer{reinterpret_cast<std::uint32_t*>(info.shmaddr), width, height,
                          image->bytes_per_line / 4};
    return true;
}

X11ShmScreen::~X11ShmScreen() {
    if (shared_ != nullptr && shared_->info.shmaddr != reinterpret_cast<char*>(-1)) {
        shmdt(shared_->info.shmaddr);
    }
}

void X11ShmScreen::CopyIn(const Canvas& screen, const PixelRect& rect) {
    const PixelRect r =
        Intersect(Intersect(rect, screen.Bounds()), PixelRect{0, 0, buffer_.width, buffer_.height});
    for (int y = r.top; y < r.bottom; ++y) {
        const std::uint32_t* from = screen.Row(y);
        // Computed in size_t so y times the pitch cannot overflow int.
        std::uint32_t* to = buffer_.pixels + std::size_t(y) * buffer_.pitch;
        if (layout_ == Layout::Canvas) {
            std::copy(from + r.left, from + r.right, to + r.left);
        } else {
            for (int x = r.left; x < r.right; ++x)
                to[x] = DeepPixel(from[x]);
        }
    }
}

void X11ShmScreen::Put(const PixelRect& rect) {
    if (display_ == nullptr || gc_ == nullptr) return;
    const PixelRect r = Intersect(rect, PixelRect{0, 0, buffer_.width, buffer_.height});
    if (r.Empty()) return;
    // Source and destination coordinates are the same because the image covers the window from its
    // origin; False asks for no completion event.
    XShmPutImage(display_, window_, gc_, shared_->image, r.left, r.top, r.left, r.top,
                 unsigned(r.Width()), unsigned(r.Height()), False);
    XFlush(display_);
}

void X11ShmScreen::Detach() {
    if (display_ == nullptr) return;
    // The server gets its detach before the image is destroyed; the XSync below waits until it has
    // processed it.
    if (shared_->attached) XShmDetach(display_, &shared_->info);
    if (gc_ != nullptr) XFreeGC(display_, gc_);
    if (shared_->image != nullptr) {
        // The pixels are the shared segment, not Xlib's to free.
        shared_->image->data = nullptr;
        XDestroyImage(shared_->image);
        shared_->image = nullptr;
    }
    XSync(display_, False);
    // A null display makes Put and any further Detach do nothing.
    display_ = nullptr;
    gc_ = nullptr;
}

}  // namespace quirandel
