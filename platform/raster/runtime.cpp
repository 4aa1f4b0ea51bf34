#include "platform/raster/runtime.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iomanip>
#include <optional>
#include <ostream>

namespace quirandel {

namespace {

// Device contexts: one names the window's pixels, the other the background
// image. DeviceContext() hands out the one that matches persistent drawing at
// the time of asking, as a window's device context would.
constexpr Handle kScreenDc = 0x0D00;
constexpr Handle kBackgroundDc = 0x0D01;
constexpr Handle kWindowHandle = 0x0A00;
// Brush handles are kFirstBrush + slot; the lowest free slot is taken, so the
// handles a run sees depend only on its own creates and deletes.
constexpr Handle kFirstBrush = 0x1000;

constexpr Long kBitsPixelIndex = 12;
constexpr Long kFileAccessError = 75;   // the program's folder cannot be read
constexpr Long kBadFileNameError = 52;  // a directory lookup failed

// A fixed seed so that Random() works, reproducibly, before any seeding.
constexpr std::uint32_t kInitialSeed = 20030314u;

// Pixel coordinates beyond this are clipped in double before they become
// ints; the canvas clips the rest exactly.
constexpr double kPixelLimit = 1 << 30;

struct PixelPoint {
    int x;
    int y;
};

// Liang-Barsky clip of the segment to the square of half-side kPixelLimit.
bool ClipToPixelLimit(double& x1, double& y1, double& x2, double& y2) {
    double t0 = 0;
    double t1 = 1;
    const double dx = x2 - x1;
    const double dy = y2 - y1;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x1 + kPixelLimit, kPixelLimit - x1, y1 + kPixelLimit, kPixelLimit - y1};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0) {
                return false;
            }
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0) {
            t0 = std::max(t0, t);
        } else {
            t1 = std::min(t1, t);
        }
    }
    if (t0 > t1) {
        return false;
    }
    const double sx = x1;
    const double sy = y1;
    x1 = sx + t0 * dx;
    y1 = sy + t0 * dy;
    x2 = sx + t1 * dx;
    y2 = sy + t1 * dy;
    return true;
}

int FloorToPixel(double v) {
    return int(std::clamp(std::floor(v), -kPixelLimit, kPixelLimit));
}

// A user scale: the window's left, top, right and bottom edges in user
// units (a new window's is one unit each way until set).
struct UserScale {
    double left = 0;
    double top = 0;
    double right = 1;
    double bottom = 1;

    // User units to pixels of a screen `width` x `height`, still fractional.
    double PixelX(double x, int width) const { return (x - left) * (width / (right - left)); }
    double PixelY(double y, int height) const { return (y - top) * (height / (bottom - top)); }
};

// Solid brushes by handle, kFirstBrush + slot. The lowest free slot is
// taken, so the handles a run sees depend only on its own creates and
// deletes.
class BrushTable {
  public:
    BrushTable() { slots_.reserve(8); }

    Handle Create(std::uint32_t pixel) {
        auto free = std::find(slots_.begin(), slots_.end(), std::nullopt);
        if (free == slots_.end()) {
            free = slots_.insert(slots_.end(), std::nullopt);
        }
        *free = pixel;
        return kFirstBrush + Handle(free - slots_.begin());
    }

    // The brush's pixel; nothing for a handle that names no live brush.
    std::optional<std::uint32_t> Pixel(Handle brush) const {
        const std::size_t slot = std::size_t(brush) - std::size_t(kFirstBrush);
        if (brush < kFirstBrush || slot >= slots_.size()) {
            return std::nullopt;
        }
        return slots_[slot];
    }

    // False for a handle that names no live brush.
    bool Delete(Handle brush) {
        if (!Pixel(brush)) {
            return false;
        }
        slots_[std::size_t(brush) - std::size_t(kFirstBrush)].reset();
        return true;
    }

  private:
    std::vector<std::optional<std::uint32_t>> slots_;  // nullopt: a free slot
};

}  // namespace

std::ostream& operator<<(std::ostream& out, const LocalTime& time) {
    const char fill = out.fill('0');
    out << std::setw(4) << time.year << '-' << std::setw(2) << time.month << '-' << std::setw(2)
        << time.day << 'T' << std::setw(2) << time.hour << ':' << std::setw(2) << time.minute << ':'
        << (time.second < 10 ? "0" : "") << time.second;
    out.fill(fill);
    return out;
}

struct RasterRuntime::State {
    UserScale scale;

    bool persistent = false;

    TextSettings text;

    BrushTable brushes;

    std::mt19937 random{kInitialSeed};
    Long errorStatus = 0;
    Long cursorCount = 0;

    // Input read at one pump; a pump nested in a handler uses its own list.
    std::vector<InputEvent> events;
    int pumpDepth = 0;
};

RasterRuntime::RasterRuntime(Backend& backend, TextRenderer* text)
    : backend_(backend),
      text_(text),
      info_(backend.Screen()),
      background_(info_.width, info_.height),
      state_(std::make_unique<State>()) {
    TakePicture(info_.width, info_.height);
    state_->events.reserve(16);
    SetPixelMode();
    backend_.ObserveWaits(this);
}

RasterRuntime::~RasterRuntime() {
    backend_.ObserveWaits(nullptr);
}

void RasterRuntime::Run(FormEvents& form) {
    form_ = &form;
    try {
        form.Form_Load();
        form.Form_Activate();
        for (;;) {
            PumpEvents();
            Sleep(10);
        }
    } catch (const ProcessEnded&) {
    }
}

// --- window ---

void RasterRuntime::Maximize() {
    backend_.MaximizeWindow();
}

void RasterRuntime::Show() {
    backend_.ShowWindow();
    screen_->MarkAllChanged();
    PresentChanges();
}

void RasterRuntime::Unload() {
    Integer cancel = 0;
    Integer mode = kUnloadFromCode;
    if (form_ != nullptr) {
        form_->Form_QueryUnload(cancel, mode);
    }
    if (cancel == 0) {
        EndProcess();
    }
}

void RasterRuntime::SetPixelMode() {
    SetScale(0, 0, info_.width, info_.height);
}

void RasterRuntime::SetScale(double x1, double y1, double x2, double y2) {
    state_->scale = UserScale{x1, y1, x2, y2};
}

void RasterRuntime::SetBackColor(Colour colour) {
    const std::uint32_t pixel = PixelFromColour(colour);
    screen_->Fill(pixel);
    background_.Fill(pixel);
}

void RasterRuntime::SetPersistentDrawing(bool on) {
    state_->persistent = on;
}

void RasterRuntime::Refresh() {
    background_.PaintOnto(*screen_);
}

void RasterRuntime::Clear() {
    background_.PaintOnto(*screen_);
}

Handle RasterRuntime::DeviceContext() {
    return state_->persistent ? kBackgroundDc : kScreenDc;
}

Handle RasterRuntime::WindowHandle() {
    return kWindowHandle;
}

// User units to pixels through the scale in force, still fractional.
double RasterRuntime::PixelX(double x) const {
    return state_->scale.PixelX(x, screen_->Width());
}

double RasterRuntime::PixelY(double y) const {
    return state_->scale.PixelY(y, screen_->Height());
}

void RasterRuntime::Line(double x1, double y1, double x2, double y2, Colour colour) {
    double px1 = PixelX(x1);
    double py1 = PixelY(y1);
    double px2 = PixelX(x2);
    double py2 = PixelY(y2);
    // A degenerate scale or an infinite end leaves no line to draw.
    if (!std::isfinite(px1) || !std::isfinite(py1) || !std::isfinite(px2) || !std::isfinite(py2)) {
        return;
    }
    if (!ClipToPixelLimit(px1, py1, px2, py2)) {
        return;
    }
    const int fromX = FloorToPixel(px1);
    const int fromY = FloorToPixel(py1);
    const int toX = FloorToPixel(px2);
    const int toY = FloorToPixel(py2);
    const std::uint32_t pixel = PixelFromColour(colour);
    if (state_->persistent) {
        background_.Pixels().DrawLine(fromX, fromY, toX, toY, pixel);
    } else {
        screen_->DrawLine(fromX, fromY, toX, toY, pixel);
    }
}

// --- text ---

void RasterRuntime::SetForeColor(Colour colour) {
    state_->text.colour = colour;
}
void RasterRuntime::SetFontBold(bool bold) {
    state_->text.bold = bold;
}
void RasterRuntime::SetFontItalic(bool italic) {
    state_->text.italic = italic;
}
void RasterRuntime::SetFontName(const std::string& face) {
    state_->text.face = face;
}
void RasterRuntime::SetFontSize(Single points) {
    state_->text.points = points;
}
void RasterRuntime::SetCurrentX(Single x) {
    state_->text.x = x;
}
void RasterRuntime::SetCurrentY(Single y) {
    state_->text.y = y;
}

void RasterRuntime::Print(const std::string& text) {
    if (text_ == nullptr) {
        return;
    }
    const TextSettings& s = state_->text;
    // Unlike a line end, the text origin stays fractional: the renderer
    // places it on whole pixels the same way (floor).
    const double x = PixelX(s.x);
    const double y = PixelY(s.y);
    if (!std::isfinite(x) || !std::isfinite(y)) {
        return;
    }
    FontRequest font;
    font.face = s.face;
    font.pixelSize = double(s.points) * 20.0 / info_.twipsPerPixelY;
    font.bold = s.bold;
    font.italic = s.italic;
    const std::uint32_t pixel = PixelFromColour(s.colour);
    if (state_->persistent) {
        text_->Draw(background_.Pixels(), x, y, text, font, pixel);
    } else {
        screen_->DrawText(*text_, x, y, text, font, pixel);
    }
}

// --- services ---

void RasterRuntime::PumpEvents() {
    PresentChanges();
    State& s = *state_;
    std::vector<InputEvent> nested;
    std::vector<InputEvent>& events = s.pumpDepth == 0 ? s.events : nested;
    events.clear();
    backend_.PollInput(events);
    if (backend_.ScreenChanged()) {
        FollowScreenChange();
    }
    if (form_ == nullptr) {
        return;
    }
    ++s.pumpDepth;
    struct DepthGuard {
        int& depth;
        ~DepthGuard() { --depth; }
    } guard{s.pumpDepth};
    for (const InputEvent& event : events) {
        switch (event.kind) {
            case InputEvent::Kind::Click:
                form_->Form_Click();
                break;
            case InputEvent::Kind::Key: {
                Integer keyAscii = Integer(event.character);
                form_->Form_KeyPress(keyAscii);
                break;
            }
            case InputEvent::Kind::PointerMoved:
                // The show has no handler of its own for a move: it is
                // unloaded as its click handler asks.
                Unload();
                break;
            case InputEvent::Kind::Close: {
                Integer cancel = 0;
                Integer mode = event.fromSession ? kUnloadFromSession : kUnloadFromControlMenu;
                form_->Form_QueryUnload(cancel, mode);
                if (cancel == 0) {
                    EndProcess();
                }
                break;
            }
        }
    }
}

Single RasterRuntime::Random() {
    // 24 random bits fill a float's significand exactly, so the largest
    // value is 1 - 2^-24, never 1.
    const std::uint32_t bits = state_->random() >> 8;
    return Single(bits) * 0x1p-24f;
}

void RasterRuntime::SeedRandomFromClock() {
    const std::uint64_t seed = backend_.RandomSeed();
    std::seed_seq sequence{std::uint32_t(seed), std::uint32_t(seed >> 32)};
    state_->random.seed(sequence);
}

Single RasterRuntime::SecondsSinceMidnight() {
    const LocalTime now = backend_.Now();
    return Single(now.hour * 3600 + now.minute * 60 + now.second);
}

int RasterRuntime::HourNow() {
    return backend_.Now().hour;
}
int RasterRuntime::MinuteNow() {
    return backend_.Now().minute;
}
int RasterRuntime::DayNow() {
    return backend_.Now().day;
}

std::string RasterRuntime::DateText() {
    const LocalTime now = backend_.Now();
    char text[32];
    std::snprintf(text, sizeof text, "%02d-%02d-%04d", now.month, now.day, now.year);
    return text;
}

double RasterRuntime::MonotonicSeconds() {
    return backend_.MonotonicSeconds();
}

std::string RasterRuntime::ProgramFolder() {
    std::optional<std::string> folder = backend_.ProgramFolder();
    if (!folder) {
        state_->errorStatus = kFileAccessError;
        return "";
    }
    return *folder;
}

std::string RasterRuntime::LookUpFile(const std::string& path) {
    switch (backend_.LookUp(path)) {
        case FileLookup::RegularFile: {
            const std::size_t slash = path.rfind('/');
            return slash == std::string::npos ? path : path.substr(slash + 1);
        }
        case FileLookup::NoFile:
            return "";
        case FileLookup::Failed:
            break;
    }
    state_->errorStatus = kBadFileNameError;
    return "";
}

void RasterRuntime::ClearError() {
    state_->errorStatus = 0;
}
Long RasterRuntime::ErrorStatus() {
    return state_->errorStatus;
}
bool RasterRuntime::AnotherInstanceRuns() {
    return backend_.AnotherInstanceRuns();
}
double RasterRuntime::ScreenWidthTwips() {
    return info_.width * info_.twipsPerPixelX;
}
double RasterRuntime::ScreenHeightTwips() {
    return info_.height * info_.twipsPerPixelY;
}
double RasterRuntime::TwipsPerPixelX() {
    return info_.twipsPerPixelX;
}
double RasterRuntime::TwipsPerPixelY() {
    return info_.twipsPerPixelY;
}

void RasterRuntime::EndProcess() {
    backend_.EndProcess();
    throw ProcessEnded{};
}

// --- operating-system calls ---

Long RasterRuntime::GetDeviceCaps(Handle hdc, Long index) {
    if (hdc != kScreenDc && hdc != kBackgroundDc) {
        return 0;
    }
    return index == kBitsPixelIndex ? info_.bitsPerPixel : 0;
}

Long RasterRuntime::ShowCursor(Long bShow) {
    Long& count = state_->cursorCount;
    const bool wasVisible = count >= 0;
    count += bShow != 0 ? 1 : -1;
    const bool visible = count >= 0;
    if (visible != wasVisible) {
        backend_.ShowPointer(visible);
    }
    return count;
}

Long RasterRuntime::SetWindowPos(Handle hWnd, Handle hWndInsertAfter, Long /*x*/, Long /*y*/,
                                 Long /*cx*/, Long /*cy*/, Long /*wFlags*/) {
    // The window is full-screen from the start; only the z order is honoured.
    if (hWnd != kWindowHandle) {
        return 0;
    }
    if (hWndInsertAfter == HWND_TOPMOST) {
        backend_.KeepOnTop();
    }
    return 1;
}

Long RasterRuntime::SetCursorPos(Long x, Long y) {
    const PixelRect at = ToScreenPixels({x, y, x, y});
    backend_.MovePointer(at.left, at.top);
    return 1;
}

Handle RasterRuntime::CreateSolidBrush(Colour crColor) {
    return state_->brushes.Create(PixelFromColour(crColor));
}

Long RasterRuntime::FillRect(Handle hdc, const RECT& lpRect, Handle hBrush) {
    const std::optional<std::uint32_t> pixel = state_->brushes.Pixel(hBrush);
    if (!pixel) {
        return 0;
    }
    const PixelRect rect = ToScreenPixels({lpRect.Left, lpRect.Top, lpRect.Right, lpRect.Bottom});
    if (hdc == kScreenDc) {
        screen_->FillRect(rect, *pixel);
    } else if (hdc == kBackgroundDc) {
        background_.FillRect(rect, *pixel);
    } else {
        return 0;
    }
    return 1;
}

Long RasterRuntime::DeleteObject(Handle hObject) {
    return state_->brushes.Delete(hObject) ? 1 : 0;
}

Long RasterRuntime::sndPlaySoundA(const std::string& lpszSoundName, Long uFlags) {
    if (lpszSoundName.empty()) {
        backend_.StopSound();
    } else {
        backend_.PlaySound(lpszSoundName, (uFlags & SND_LOOP) != 0);
    }
    return 1;
}

void RasterRuntime::Sleep(Long dwMilliseconds) {
    PresentChanges();
    backend_.Wait(std::max<Long>(dwMilliseconds, 0));
}

// --- private ---

const Canvas& RasterRuntime::Screen() const {
    static const Canvas kNone(0, 0);
    const Canvas* held = screen_->HeldPixels();
    return held != nullptr ? *held : kNone;
}

void RasterRuntime::TakePicture(int width, int height) {
    screen_ = backend_.KeptPicture();
    if (screen_ != nullptr && screen_->Width() == width && screen_->Height() == height) {
        ownPicture_.reset();
        return;
    }
    ownPicture_ = std::make_unique<PixelPicture>(backend_, width, height);
    screen_ = ownPicture_.get();
}

// Device pixels of the screen the form was told of, on the screen as it is
// now: the same place in proportion, so bands still tile the whole screen and
// the middle stays the middle. Unchanged while the screen keeps its size.
PixelRect RasterRuntime::ToScreenPixels(const PixelRect& rect) const {
    const int width = screen_->Width();
    const int height = screen_->Height();
    if (width == info_.width && height == info_.height) {
        return rect;
    }
    auto scale = [](int v, int to, int from) {
        return int(std::clamp(std::floor(double(v) * to / from), -kPixelLimit, kPixelLimit));
    };
    return {scale(rect.left, width, info_.width), scale(rect.top, height, info_.height),
            scale(rect.right, width, info_.width), scale(rect.bottom, height, info_.height)};
}

// The screen changed size under the show: both canvases take the new size
// with their pictures stretched onto it, so a clear still shows a backdrop
// that covers everything and the figure being drawn goes on in proportion.
void RasterRuntime::FollowScreenChange() {
    const ScreenInfo now = backend_.Screen();
    if (now.width <= 0 || now.height <= 0) {
        return;
    }
    // The old picture stays readable until it has been carried over.
    std::unique_ptr<ScreenPicture> oldOwn = std::move(ownPicture_);
    ScreenPicture& old = *screen_;
    TakePicture(now.width, now.height);
    screen_->StretchFrom(old);
    oldOwn.reset();
    background_ = background_.StretchedTo(now.width, now.height);
    screen_->MarkAllChanged();
    PresentChanges();
}

void RasterRuntime::ScreenChangedDuringWait() {
    if (backend_.ScreenChanged()) {
        FollowScreenChange();
    }
}

void RasterRuntime::PresentChanges() {
    screen_->Present();
}

}  // namespace quirandel
