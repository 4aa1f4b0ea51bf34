#include "platform/web/web_backend.h"

#include <algorithm>
#include <cmath>

#include "platform/system/system.h"
#include "platform/web/browser.h"
#include "platform/web/key_characters.h"

namespace quirandel {
namespace {

constexpr double kTwipsPerInch = 1440;
constexpr double kCssPixelsPerInch = 96;
constexpr int kKeyBufferSize = 64;
// A present converts and puts at most this many pixels at a time: a full
// screen goes in bands, and no screen-sized copy is kept (at 1920x1080 it
// would be 8 MB more to fault in before the title card).
constexpr int kBandPixels = 1 << 17;

enum PageInput { kNoInput = -1, kClick = 0, kKey = 1, kClose = 2 };

// Whole twips per device pixel, as a desktop at this density would report
// them: 15 on an ordinary screen, fewer on a dense one.
double TwipsPerPixel(double pixelRatio) {
    if (!(pixelRatio > 0)) pixelRatio = 1;
    const double twips = std::round(kTwipsPerInch / (kCssPixelsPerInch * pixelRatio));
    return std::max(twips, 1.0);
}

// 0x00RRGGBB to the bytes R, G, B, 255 as a little-endian word.
std::uint32_t RgbaFromPixel(std::uint32_t pixel) {
    return 0xFF000000u | ((pixel & 0xFFu) << 16) | (pixel & 0xFF00u) | ((pixel >> 16) & 0xFFu);
}

}  // namespace

WebBackend::WebBackend() {
    TakePageSize();
    const double twips = TwipsPerPixel(quirandel_web_pixel_ratio());
    screen_.twipsPerPixelX = twips;
    screen_.twipsPerPixelY = twips;
    screen_.bitsPerPixel = 32;
    quirandel_web_begin();
}

WebBackend::~WebBackend() {
    // A show that stopped without its end (an unexpected error) still gives
    // the page back.
    if (!ended_) quirandel_web_end();
}

void WebBackend::TakePageSize() {
    int size[2] = {};
    quirandel_web_screen(size);
    screen_.width = std::max(size[0], 1);
    screen_.height = std::max(size[1], 1);
    quirandel_web_size_canvas(screen_.width, screen_.height);
}

void WebBackend::ShowWindow() {
    quirandel_web_show_screen();
}

bool WebBackend::ScreenChanged() {
    if (quirandel_web_take_resize() == 0) return false;
    const int oldWidth = screen_.width;
    const int oldHeight = screen_.height;
    int size[2] = {};
    quirandel_web_screen(size);
    if (std::max(size[0], 1) == oldWidth && std::max(size[1], 1) == oldHeight) return false;
    TakePageSize();
    return true;
}

void WebBackend::Present(const Canvas& screen, const PixelRect& dirty) {
    const PixelRect box =
        Intersect(Intersect(dirty, screen.Bounds()), {0, 0, screen_.width, screen_.height});
    if (box.Empty()) return;
    const int width = box.Width();
    const int bandRows = std::max(1, kBandPixels / width);
    for (int top = box.top; top < box.bottom; top += bandRows) {
        const int rows = std::min(bandRows, box.bottom - top);
        band_.resize(std::size_t(width) * std::size_t(rows));
        for (int y = 0; y < rows; ++y) {
            const std::uint32_t* from = screen.Row(top + y) + box.left;
            std::transform(from, from + width, band_.data() + std::size_t(y) * width,
                           RgbaFromPixel);
        }
        quirandel_web_present(reinterpret_cast<const std::uint8_t*>(band_.data()), box.left, top,
                              width, rows);
    }
}

void WebBackend::PollInput(std::vector<InputEvent>& events) {
    char key[kKeyBufferSize];
    int modifiers = 0;
    for (;;) {
        const int kind = quirandel_web_next_input(key, sizeof key, &modifiers);
        if (kind == kNoInput) return;
        InputEvent event;
        if (kind == kClick) {
            event.kind = InputEvent::Kind::Click;
        } else if (kind == kClose) {
            event.kind = InputEvent::Kind::Close;
        } else {
            const BrowserKey press{key, (modifiers & 1) != 0, (modifiers & 2) != 0,
                                   (modifiers & 4) != 0};
            const std::optional<int> character = CharacterOfBrowserKey(press);
            if (!character) continue;
            event.kind = InputEvent::Kind::Key;
            event.character = *character;
        }
        events.push_back(event);
    }
}

// A hidden page's timers are slowed down to once a second or less: rather
// than draw at that pace, the show stops after the pause that was under
// way until the page is seen again. The schedule then finds its next due
// time long past and counts from the moment the page came back.
void WebBackend::Wait(int ms) {
    if (ms <= 0) return;
    SleepUntil(pauses_.Due(MonotonicNanoseconds(), ms));
    if (quirandel_web_page_hidden() != 0) quirandel_web_wait_until_shown();
}

LocalTime WebBackend::Now() {
    return LocalNow();
}

double WebBackend::MonotonicSeconds() {
    return MonotonicNanoseconds() / 1e9;
}

std::uint64_t WebBackend::RandomSeed() {
    return SeedFromClock();
}

void WebBackend::ShowPointer(bool visible) {
    quirandel_web_show_pointer(visible ? 1 : 0);
}

// A page cannot move the pointer.
void WebBackend::MovePointer(int, int) {}

void WebBackend::PlaySound(const std::string& path, bool loop) {
    quirandel_web_play_music(path.c_str(), loop ? 1 : 0);
}

void WebBackend::StopSound() {
    quirandel_web_stop_music();
}

bool WebBackend::AnotherInstanceRuns() {
    return quirandel_web_lock_refused() != 0;
}

std::optional<std::string> WebBackend::ProgramFolder() {
    return FolderOfProgram();
}

FileLookup WebBackend::LookUp(const std::string& path) {
    return LookUpPath(path);
}

void WebBackend::EndProcess() {
    quirandel_web_stop_music();
    quirandel_web_show_pointer(1);
    ended_ = true;
    quirandel_web_end();
}

}  // namespace quirandel
