#include "platform/win32/win32_backend.h"

#include <imm.h>
#include <mmsystem.h>
#include <windowsx.h>
// A macro for PlaySoundW; the backend's PlaySound is its own.
#undef PlaySound

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/system/system.h"
#include "platform/wave/wave_file.h"
#include "platform/win32/text_encoding.h"
#include "platform/win32/window_messages.h"

namespace quirandel {

namespace {

constexpr const wchar_t* kClassName = L"QUIRANDEL.Show";
constexpr const wchar_t* kWindowTitle = L"QUIRANDEL";
constexpr double kTwipsPerInch = 1440;
constexpr UINT kTimerPeriodMs = 1;
constexpr int kRepaintSliceMs = 100;
// How often a preview asks whether its parent window still exists while it
// waits: its end follows the parent's within about this long.
constexpr int kHostCheckMs = 100;
// Music is read whole and played from memory; a larger file is silence.
constexpr long long kLargestMusicInMemory = 256ll << 20;

void Complain(const char* what) {
    std::fprintf(stderr, "quirandel: %s\n", what);
}

// Whole twips per pixel, as the desktops the show was made for report them.
double TwipsPerPixel(int dotsPerInch) {
    if (dotsPerInch <= 0) return 15;
    return std::max(1.0, std::round(kTwipsPerInch / dotsPerInch));
}

// The DPI of the monitor `window` is on: aware per monitor, the program
// asks the window (Windows 10 1607 and later); before that the screen's,
// which is then the system's DPI the program is aware of.
int MonitorDpi(HWND window, HDC dc, int axis) {
    using DpiForWindow = UINT(WINAPI*)(HWND);
    static const auto dpiForWindow = reinterpret_cast<DpiForWindow>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (dpiForWindow != nullptr) {
        const UINT dpi = dpiForWindow(window);
        if (dpi > 0) return int(dpi);
    }
    return GetDeviceCaps(dc, axis);
}

// The whole file at `path`, up to `limit` bytes; false when it cannot be
// read or is larger.
bool ReadWholeFile(const std::wstring& path, long long limit, std::vector<std::uint8_t>& bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size{};
    bool read = GetFileSizeEx(file, &size) && size.QuadPart > 0 && size.QuadPart <= limit;
    if (read) {
        bytes.resize(std::size_t(size.QuadPart));
        DWORD got = 0;
        read =
            ReadFile(file, bytes.data(), DWORD(bytes.size()), &got, nullptr) && got == bytes.size();
    }
    CloseHandle(file);
    if (!read) bytes.clear();
    return read;
}

InputEvent CloseEvent(bool fromSession) {
    InputEvent event;
    event.kind = InputEvent::Kind::Close;
    event.fromSession = fromSession;
    return event;
}

// The rectangles of every monitor but the primary, in virtual-screen
// coordinates (those left of or above the primary are negative).
std::vector<RECT> OtherMonitors() {
    std::vector<RECT> others;
    EnumDisplayMonitors(
        nullptr, nullptr,
        [](HMONITOR monitor, HDC, LPRECT, LPARAM data) -> BOOL {
            MONITORINFO info{};
            info.cbSize = sizeof info;
            if (GetMonitorInfoW(monitor, &info) && (info.dwFlags & MONITORINFOF_PRIMARY) == 0) {
                reinterpret_cast<std::vector<RECT>*>(data)->push_back(info.rcMonitor);
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&others));
    return others;
}

// The session has the screen: its screen saver runs, or the input goes to
// a desktop other than ours (the lock screen, the secure desktop of a
// password prompt), which this program cannot even open.
bool SessionHasTheScreen() {
    BOOL saverRunning = FALSE;
    if (SystemParametersInfoW(SPI_GETSCREENSAVERRUNNING, 0, &saverRunning, 0) && saverRunning) {
        return true;
    }
    HDESK input = OpenInputDesktop(0, FALSE, DESKTOP_READOBJECTS);
    if (input == nullptr) return true;
    HDESK ours = GetThreadDesktop(GetCurrentThreadId());
    wchar_t inputName[64] = L"";
    wchar_t ourName[64] = L"";
    const bool named =
        GetUserObjectInformationW(input, UOI_NAME, inputName, sizeof inputName, nullptr) &&
        GetUserObjectInformationW(ours, UOI_NAME, ourName, sizeof ourName, nullptr);
    CloseDesktop(input);
    return named && lstrcmpiW(inputName, ourName) != 0;
}

}  // namespace

Win32Settings PreviewSettings(HWND parent) {
    Win32Settings settings;
    settings.parent = parent;
    settings.endOnInput = false;
    settings.pointer = false;
    settings.music = false;
    settings.singleInstance = false;
    return settings;
}

Win32Backend::Pixels::~Pixels() {
    if (dc != nullptr) {
        if (original != nullptr) SelectObject(dc, original);
        DeleteDC(dc);
    }
    if (bitmap != nullptr) DeleteObject(bitmap);
}

Win32Backend::Win32Backend(const Win32Settings& settings)
    : settings_(settings), instance_(GetModuleHandleW(nullptr)), mutex_(kShowMutexName) {}

std::unique_ptr<Win32Backend> Win32Backend::Open(const Win32Settings& settings) {
    std::unique_ptr<Win32Backend> backend(new Win32Backend(settings));
    if (!backend->Create()) return nullptr;
    return backend;
}

bool Win32Backend::Create() {
    // Sleep then ends within a millisecond of when it should; the default
    // period of about 15.6 ms would stretch every stroke's pause.
    timerPeriodSet_ = timeBeginPeriod(kTimerPeriodMs) == TIMERR_NOERROR;
    // Keys go to the show as typed, never into an input method's
    // composition, where a character key would yield no character until
    // committed.
    ImmDisableIME(DWORD(-1));

    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    // A device context of its own, so presenting needs no GetDC each time.
    windowClass.style = CS_OWNDC;
    windowClass.lpfnWndProc = &Win32Backend::WindowProcedure;
    windowClass.hInstance = instance_;
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.lpszClassName = kClassName;
    windowClass_ = RegisterClassExW(&windowClass);
    if (windowClass_ == 0) {
        Complain("cannot register the show's window class");
        return false;
    }
    if (!(IsPreview() ? CreateChildWindow() : CreateScreenWindow())) return false;
    windowDc_ = GetDC(window_);
    if (windowDc_ == nullptr) {
        Complain("the window offers no device context to draw on");
        return false;
    }
    screen_.bitsPerPixel = GetDeviceCaps(windowDc_, BITSPIXEL) * GetDeviceCaps(windowDc_, PLANES);
    screen_.twipsPerPixelX = TwipsPerPixel(MonitorDpi(window_, windowDc_, LOGPIXELSX));
    screen_.twipsPerPixelY = TwipsPerPixel(MonitorDpi(window_, windowDc_, LOGPIXELSY));
    pixels_ = MakePixels(windowDc_, screen_.width, screen_.height);
    if (pixels_ == nullptr) {
        Complain("not enough memory for the screen's pixels");
        return false;
    }
    return true;
}

bool Win32Backend::CreateScreenWindow() {
    const std::optional<SIZE> size = TargetSize();
    if (!size) {
        Complain("cannot read the size of the screen");
        return false;
    }
    screen_.width = size->cx;
    screen_.height = size->cy;
    window_ =
        CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kClassName, kWindowTitle, WS_POPUP, 0, 0,
                        screen_.width, screen_.height, nullptr, nullptr, instance_, this);
    if (window_ == nullptr) {
        Complain("cannot create a window on the desktop");
        return false;
    }
    CreateCovers();
    return true;
}

// The parent may belong to another process (the settings dialog's little
// screen); a child of it is an ordinary child window all the same.
bool Win32Backend::CreateChildWindow() {
    const std::optional<SIZE> size = TargetSize();
    if (!size) {
        Complain("the window to draw the preview in does not exist");
        return false;
    }
    screen_.width = size->cx;
    screen_.height = size->cy;
    window_ =
        CreateWindowExW(0, kClassName, kWindowTitle, WS_CHILD | WS_CLIPSIBLINGS, 0, 0,
                        screen_.width, screen_.height, settings_.parent, nullptr, instance_, this);
    if (window_ == nullptr) {
        Complain("cannot create the preview's window");
        return false;
    }
    return true;
}

// A parent whose client area is empty still gets a pixel to draw in.
std::optional<SIZE> Win32Backend::TargetSize() const {
    if (IsPreview()) {
        RECT client{};
        if (!IsWindow(settings_.parent) || !GetClientRect(settings_.parent, &client)) {
            return std::nullopt;
        }
        return SIZE{std::max(1L, client.right - client.left),
                    std::max(1L, client.bottom - client.top)};
    }
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    if (width <= 0 || height <= 0) return std::nullopt;
    return SIZE{width, height};
}

// Black at first, as a fresh DIB section is zeroed.
std::unique_ptr<Win32Backend::Pixels> Win32Backend::MakePixels(HDC screenDc, int width,
                                                               int height) {
    auto pixels = std::make_unique<Pixels>();
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down: row 0 is the top
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    pixels->bitmap = CreateDIBSection(screenDc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    pixels->dc = CreateCompatibleDC(screenDc);
    if (pixels->bitmap == nullptr || pixels->dc == nullptr || bits == nullptr) return nullptr;
    pixels->original = SelectObject(pixels->dc, pixels->bitmap);
    pixels->bits = static_cast<std::uint32_t*>(bits);
    pixels->width = width;
    pixels->height = height;
    return pixels;
}

Win32Backend::~Win32Backend() {
    // An unexpected end: the desktop is given back all the same.
    if (soundStarted_) StopSound();
    ReleaseWindow();
    if (pointerHidden_) ShowCursor(TRUE);
    pixels_.reset();
    retiredPixels_.reset();
    if (windowClass_ != 0) UnregisterClassW(kClassName, instance_);
    if (timerPeriodSet_) timeEndPeriod(kTimerPeriodMs);
}

void Win32Backend::ReleaseWindow() {
    ReleaseCovers();
    if (window_ == nullptr) return;
    HWND window = window_;
    window_ = nullptr;
    windowDc_ = nullptr;  // the class's own: goes with the window
    DestroyWindow(window);
}

LRESULT CALLBACK Win32Backend::WindowProcedure(HWND window, UINT message, WPARAM wParam,
                                               LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, LONG_PTR(create->lpCreateParams));
    }
    auto* backend = reinterpret_cast<Win32Backend*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (backend != nullptr && backend->window_ == window) {
        return backend->Handle(message, wParam, lParam);
    }
    if (backend != nullptr && backend->IsCover(window)) {
        return backend->HandleCover(window, message, wParam, lParam);
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT Win32Backend::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    std::optional<InputEvent> input = InputFromMessage(message, wParam);
    if (input && input->kind != InputEvent::Kind::Close && !settings_.endOnInput) {
        input.reset();
    }
    if (input) {
        pending_.push_back(*input);
        // Closing is the show's to do, through its exit steps; the session
        // may end.
        if (message == WM_QUERYENDSESSION) return TRUE;
        if (message == WM_CLOSE || message == WM_ENDSESSION) return 0;
    }
    if (const std::optional<LRESULT> answer = HandleEither(window_, message, wParam, lParam)) {
        return *answer;
    }
    switch (message) {
        case WM_PAINT:
            Paint();
            return 0;
        case WM_ERASEBKGND:
            return 1;  // every pixel is painted from the DIB
        case WM_DISPLAYCHANGE:
            displayChanged_ = true;
            break;
        case WM_DESTROY:
            // Not by our hand (ReleaseWindow lets go first): the parent of
            // a preview went, and its children with it.
            window_ = nullptr;
            windowDc_ = nullptr;
            shown_ = false;
            RequestEnd(true);
            return 0;
        default:
            break;
    }
    return DefWindowProcW(window_, message, wParam, lParam);
}

// A cover takes clicks, characters and the pointer's travel as the show's
// window does; closing and the session's end are the show's window's to
// report, once. It never takes the activation from the show.
LRESULT Win32Backend::HandleCover(HWND cover, UINT message, WPARAM wParam, LPARAM lParam) {
    const std::optional<InputEvent> input = InputFromMessage(message, wParam);
    if (input && input->kind != InputEvent::Kind::Close && settings_.endOnInput) {
        pending_.push_back(*input);
    }
    if (const std::optional<LRESULT> answer = HandleEither(cover, message, wParam, lParam)) {
        return *answer;
    }
    switch (message) {
        case WM_MOUSEACTIVATE:
            return MA_NOACTIVATE;
        case WM_CLOSE:
            return 0;
        default:
            break;
    }
    return DefWindowProcW(cover, message, wParam, lParam);
}

// What the show's window and its covers answer alike: the pointer hidden
// over them, the system's commands, the pointer's travel. Nothing where
// each answers in its own way.
std::optional<LRESULT> Win32Backend::HandleEither(HWND window, UINT message, WPARAM wParam,
                                                  LPARAM lParam) {
    switch (message) {
        case WM_SETCURSOR:
            if (pointerHidden_ && LOWORD(lParam) == HTCLIENT) {
                SetCursor(nullptr);
                return TRUE;
            }
            break;
        case WM_SYSCOMMAND:
            if (!LetsSystemCommandThrough(wParam, settings_.screenSaver)) return 0;
            break;
        case WM_MOUSEMOVE:
            PointerMovedIn(window, lParam);
            break;
        default:
            break;
    }
    return std::nullopt;
}

void Win32Backend::PointerMovedIn(HWND window, LPARAM lParam) {
    if (!settings_.pointerTravel) return;
    POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ClientToScreen(window, &at);
    WatchPointer(at);
}

bool Win32Backend::IsCover(HWND window) const {
    return std::find(covers_.begin(), covers_.end(), window) != covers_.end();
}

// Black from the class's brush; a cover that cannot be made leaves that
// monitor as it was.
void Win32Backend::CreateCovers() {
    for (const RECT& monitor : OtherMonitors()) {
        HWND cover =
            CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, kClassName, L"",
                            WS_POPUP, monitor.left, monitor.top, monitor.right - monitor.left,
                            monitor.bottom - monitor.top, nullptr, nullptr, instance_, this);
        if (cover != nullptr) covers_.push_back(cover);
    }
}

void Win32Backend::ShowCovers() {
    for (HWND cover : covers_)
        ::ShowWindow(cover, SW_SHOWNA);
}

void Win32Backend::ReleaseCovers() {
    std::vector<HWND> covers;
    covers.swap(covers_);
    for (HWND cover : covers)
        DestroyWindow(cover);
}

void Win32Backend::Paint() {
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(window_, &paint);
    if (dc != nullptr && pixels_ != nullptr) {
        const RECT& r = paint.rcPaint;
        BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, pixels_->dc, r.left, r.top,
               SRCCOPY);
    }
    EndPaint(window_, &paint);
}

void Win32Backend::MaximizeWindow() {
    if (window_ == nullptr) return;
    SetWindowPos(window_, nullptr, 0, 0, screen_.width, screen_.height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

// A preview takes neither the focus nor the foreground from the dialog it
// sits in.
void Win32Backend::ShowWindow() {
    if (window_ == nullptr) return;
    if (IsPreview()) {
        ::ShowWindow(window_, SW_SHOWNA);
    } else {
        ShowCovers();
        ::ShowWindow(window_, SW_SHOW);
        SetForegroundWindow(window_);
    }
    shown_ = true;
    if (settings_.pointerTravel) {
        POINT at{};
        if (GetCursorPos(&at)) pointerOrigin_ = at;
    }
    UpdateWindow(window_);
}

void Win32Backend::KeepOnTop() {
    if (window_ == nullptr || IsPreview()) return;
    for (HWND cover : covers_) {
        SetWindowPos(cover, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    SetWindowPos(window_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

PixelBuffer Win32Backend::ScreenBuffer() {
    if (pixels_ == nullptr) return {};
    return PixelBuffer{pixels_->bits, pixels_->width, pixels_->height, pixels_->width};
}

// The display changed, or a preview's parent took a new size: a DIB of the
// new size, the window over all of it; the old DIB stays until the next
// call for the run time to carry the picture over.
bool Win32Backend::ScreenChanged() {
    retiredPixels_.reset();
    if (window_ == nullptr) return false;
    if (!IsPreview()) {
        if (!displayChanged_) return false;
        displayChanged_ = false;
        // Monitors may have come, gone or moved.
        ReleaseCovers();
        CreateCovers();
        if (shown_) ShowCovers();
    }
    const std::optional<SIZE> size = TargetSize();
    if (!size || (size->cx == screen_.width && size->cy == screen_.height)) return false;
    std::unique_ptr<Pixels> pixels = MakePixels(windowDc_, size->cx, size->cy);
    if (pixels == nullptr) return false;
    retiredPixels_ = std::move(pixels_);
    pixels_ = std::move(pixels);
    screen_.width = size->cx;
    screen_.height = size->cy;
    if (IsPreview()) {
        SetWindowPos(window_, nullptr, 0, 0, size->cx, size->cy, SWP_NOZORDER | SWP_NOACTIVATE);
    } else {
        SetWindowPos(window_, HWND_TOPMOST, 0, 0, size->cx, size->cy, SWP_NOACTIVATE);
    }
    return true;
}

void Win32Backend::Present(const Canvas& screen, const PixelRect& dirty) {
    if (pixels_ == nullptr) return;
    const PixelRect rect = Intersect(Intersect(dirty, screen.Bounds()),
                                     PixelRect{0, 0, pixels_->width, pixels_->height});
    if (rect.Empty()) return;
    // The run time draws in the DIB itself; any other canvas is copied in.
    if (screen.Row(0) != pixels_->bits) {
        for (int y = rect.top; y < rect.bottom; ++y) {
            std::memcpy(pixels_->bits + std::size_t(y) * pixels_->width + rect.left,
                        screen.Row(y) + rect.left, std::size_t(rect.Width()) * 4);
        }
    }
    // Nothing reaches the screen before the window is shown.
    if (shown_) Blit(rect);
}

void Win32Backend::Blit(const PixelRect& rect) {
    if (windowDc_ == nullptr) return;
    BitBlt(windowDc_, rect.left, rect.top, rect.Width(), rect.Height(), pixels_->dc, rect.left,
           rect.top, SRCCOPY);
    // GDI may batch the copy; the run time draws on the bits next.
    GdiFlush();
}

void Win32Backend::PollInput(std::vector<InputEvent>& events) {
    DispatchAll();
    HoldTheFront();
    if (settings_.pointerTravel) {
        POINT at{};
        if (GetCursorPos(&at)) WatchPointer(at);
    }
    if (HostGone()) RequestEnd(true);
    events.insert(events.end(), pending_.begin(), pending_.end());
    pending_.clear();
}

void Win32Backend::DispatchAll() {
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            pending_.push_back(CloseEvent(true));
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// Keys typed while the show runs reach no other program: a window that
// took the foreground gives it back at once, or the show ends where the
// system keeps it there (its foreground lock), as a screen saver ends on
// losing activation. The session's screen saver and lock are left alone.
void Win32Backend::HoldTheFront() {
    if (!shown_ || window_ == nullptr || IsPreview() || endRequested_) return;
    const HWND front = GetForegroundWindow();
    const bool ours = front == window_ || IsCover(front);
    if (ours && !SomeWindowAbove()) return;
    if (SessionHasTheScreen()) return;
    KeepOnTop();
    if (ours) return;
    if (!SetForegroundWindow(window_) || GetForegroundWindow() != window_) RequestEnd(false);
}

// A visible window above the show's own that is not one of its covers:
// one made topmost after it.
bool Win32Backend::SomeWindowAbove() const {
    for (HWND above = GetWindow(window_, GW_HWNDPREV); above != nullptr;
         above = GetWindow(above, GW_HWNDPREV)) {
        if (IsWindowVisible(above) && !IsCover(above)) return true;
    }
    return false;
}

// A screen saver ends when the pointer moves away, as Windows users
// expect; a jitter of a pixel or two does not count.
void Win32Backend::WatchPointer(POINT at) {
    if (!settings_.pointerTravel || !pointerOrigin_) return;
    const long dx = std::labs(at.x - pointerOrigin_->x);
    const long dy = std::labs(at.y - pointerOrigin_->y);
    if (std::max(dx, dy) > *settings_.pointerTravel) RequestEnd(false);
}

// Once: the show's exit steps run on the first close.
void Win32Backend::RequestEnd(bool fromSession) {
    if (endRequested_) return;
    endRequested_ = true;
    pending_.push_back(CloseEvent(fromSession));
}

// The parent window of a preview went away (its child may live on for a
// moment when the parent belonged to another process).
bool Win32Backend::HostGone() {
    return IsPreview() && (window_ == nullptr || !IsWindow(settings_.parent));
}

// Messages sent from elsewhere (a close, the session's end) are taken in
// and kept for the next pump; only repainting is done now.
void Win32Backend::RepaintOnly() {
    MSG message{};
    while (PeekMessageW(&message, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE)) {
        DispatchMessageW(&message);
    }
}

void Win32Backend::Wait(int ms) {
    if (ms <= 0) return;
    const std::int64_t now = MonotonicNanoseconds();
    const std::int64_t due = pauses_.Due(now, ms);
    if (IsPreview()) {
        WaitForHost(due);
        return;
    }
    if (ms < kRepaintSliceMs * 2) {
        SleepUntil(due);
        return;
    }
    const std::int64_t slice = std::int64_t(kRepaintSliceMs) * 1000000;
    for (std::int64_t t = now; t < due; t = MonotonicNanoseconds()) {
        RepaintOnly();
        HoldTheFront();
        SleepUntil(std::min(due, t + slice));
    }
}

// A preview handles its window's messages while it waits (it takes no
// input) and cuts the pause short when its parent goes: the next pump ends
// the show, well within a second, where the title card alone waits three.
void Win32Backend::WaitForHost(std::int64_t due) {
    constexpr std::int64_t kNanosecondsPerMs = 1000000;
    for (;;) {
        DispatchAll();
        if (HostGone()) RequestEnd(true);
        if (endRequested_) return;
        const std::int64_t left = due - MonotonicNanoseconds();
        if (left <= 0) return;
        if (left < kNanosecondsPerMs) {
            SleepUntil(due);
            return;
        }
        const DWORD slice = DWORD(std::min<std::int64_t>(left / kNanosecondsPerMs, kHostCheckMs));
        MsgWaitForMultipleObjects(0, nullptr, FALSE, slice, QS_ALLINPUT);
    }
}

LocalTime Win32Backend::Now() {
    return LocalNow();
}

double Win32Backend::MonotonicSeconds() {
    return MonotonicNanoseconds() / 1e9;
}

std::uint64_t Win32Backend::RandomSeed() {
    return SeedFromClock();
}

void Win32Backend::ShowPointer(bool visible) {
    if (!settings_.pointer) return;
    ShowCursor(visible ? TRUE : FALSE);
    pointerHidden_ = !visible;
    // The cursor over the window changes now, not at the next move.
    SetCursor(visible ? LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)) : nullptr);
}

void Win32Backend::MovePointer(int x, int y) {
    if (!settings_.pointer) return;
    pointer_ = POINT{x, y};
    SetCursorPos(x, y);
}

// The sound layer trusts a wave's header as it plays from memory or from a
// file: sizes past the end are read past the buffer, no channels divide by
// zero. So the file is read here, in any folder, cut to a wave whose every
// size is exact, and played from memory; the wide file name reaches no code
// page on the way. A file that is not such a wave is silence.
void Win32Backend::PlaySound(const std::string& path, bool loop) {
    if (!settings_.music) return;
    soundStarted_ = true;
    // The sound system may still read the buffer of an earlier sound.
    if (!music_.empty()) sndPlaySoundW(nullptr, SND_ASYNC | SND_NODEFAULT);
    music_.clear();
    std::vector<std::uint8_t> bytes;
    if (!ReadWholeFile(WindowsPath(MusicToPlay(path)), kLargestMusicInMemory, bytes) ||
        !KeepPlayableWave(bytes)) {
        return;
    }
    music_ = std::move(bytes);
    const UINT repeat = loop ? SND_LOOP : 0;
    sndPlaySoundA(reinterpret_cast<const char*>(music_.data()),
                  SND_ASYNC | SND_NODEFAULT | SND_MEMORY | repeat);
}

void Win32Backend::StopSound() {
    if (!settings_.music) return;
    sndPlaySoundW(nullptr, SND_ASYNC | SND_NODEFAULT);
}

bool Win32Backend::AnotherInstanceRuns() {
    if (!settings_.singleInstance) return false;
    return mutex_.Acquire() == InstanceMutex::Outcome::HeldElsewhere;
}

std::optional<std::string> Win32Backend::ProgramFolder() {
    return FolderOfProgram();
}

// The show looks up no file but its music.
FileLookup Win32Backend::LookUp(const std::string& path) {
    return LookUpPath(MusicToPlay(path));
}

std::string Win32Backend::MusicToPlay(const std::string& path) const {
    if (!settings_.music || !settings_.musicElsewhere) return path;
    if (LookUpPath(path) == FileLookup::RegularFile) return path;
    return *settings_.musicElsewhere;
}

// The window goes first, then the pointer is put where the show last put
// it, so nothing the window's end does can move it.
void Win32Backend::EndProcess() {
    ReleaseWindow();
    if (pointer_) SetCursorPos(pointer_->x, pointer_->y);
}

}  // namespace quirandel
