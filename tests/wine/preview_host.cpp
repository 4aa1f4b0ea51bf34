#include "tests/wine/preview_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

namespace quirandel::wine {

namespace {

constexpr const wchar_t* kFrameClass = L"QUIRANDEL.TestSettings";
constexpr const wchar_t* kScreenClass = L"QUIRANDEL.TestScreen";

void RegisterClasses() {
    // The function-local static runs the lambda once, so building several hosts registers each
    // class only once.
    static const bool registered = [] {
        WNDCLASSW frame{};
        frame.lpfnWndProc = DefWindowProcW;
        frame.hInstance = GetModuleHandleW(nullptr);
        frame.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
        frame.lpszClassName = kFrameClass;
        // The screen class copies the frame's procedure and instance; only the brush and name
        // differ.
        WNDCLASSW screen = frame;
        screen.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        screen.lpszClassName = kScreenClass;
        return RegisterClassW(&frame) != 0 && RegisterClassW(&screen) != 0;
    }();
    (void)registered;
}

// Row gradient of the start-up backdrop: the blue of each pixel row.
std::vector<int> RowGradientBlues(int height) {
    std::vector<int> blues(height, 0);
    for (int band = 0; band <= 200; ++band) {
        // 201 bands: blue climbs from 0 at band 0 to 100 at band 100, then falls back to 0 at band
        // 200.
        const int blue = band <= 100 ? band : 200 - band;
        // Band b covers rows height*b/200 up to height*(b+1)/200. With height 112, band 0 covers
        // no row, band 1 gives row 0 blue 1, and band 100 gives row 56 blue 100; later bands
        // overwrite earlier ones. The y < height bound stops band 200 at tall heights, for example
        // 400, where it would reach rows 400 and 401.
        for (int y = height * band / 200; y < height * (band + 1) / 200 && y < height; ++y)
            blues[y] = blue;
    }
    return blues;
}

}  // namespace

PreviewHost::PreviewHost(int x, int y) {
    RegisterClasses();
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    // Room for the screen with a margin around it.
    RECT outer{0, 0, kPreviewWidth + 40, kPreviewHeight + 40};
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN | WS_VISIBLE;
    // This grows the 192×152 client size (preview plus 20 on each side) to the outer size that the
    // caption and borders need.
    AdjustWindowRect(&outer, style, FALSE);
    frame_ = CreateWindowExW(0, kFrameClass, L"Screen Saver Settings (test)", style, x, y,
                             outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr,
                             instance, nullptr);
    // A failed frame leaves screen_ null, so Ready() reports false.
    if (frame_ == nullptr) return;
    screen_ = CreateWindowExW(0, kScreenClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 20, 20,
                              kPreviewWidth, kPreviewHeight, frame_, nullptr, instance, nullptr);
    // Creation and first-paint messages are dispatched before any test captures.
    PumpFor(Milliseconds(50));
}

PreviewHost::~PreviewHost() {
    Destroy();
}

void PreviewHost::Destroy() {
    // The IsWindow check and the clearing of both handles make a second call, such as the
    // destructor after a test's own Destroy, do nothing. Destroying the frame also destroys its
    // child windows.
    if (frame_ != nullptr && IsWindow(frame_)) DestroyWindow(frame_);
    frame_ = nullptr;
    screen_ = nullptr;
}

bool PumpUntil(const std::function<bool()>& done, Milliseconds deadline) {
    const Clock::time_point end = Clock::now() + deadline;
    for (;;) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        // done is checked after each drain, so a condition that already holds returns true even
        // with no time left.
        if (done()) return true;
        const auto left = std::chrono::duration_cast<Milliseconds>(end - Clock::now()).count();
        if (left <= 0) return false;
        // The wait ends on new input or after at most 10 ms, so done is re-checked at least that
        // often.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, DWORD(std::min<long long>(left, 10)),
                                  QS_ALLINPUT);
    }
}

void PumpFor(Milliseconds period) {
    PumpUntil([] { return false; }, period);
}

Pixels Capture(HWND window) {
    Pixels pixels;
    RECT client{};
    // An empty Pixels (width 0, no rgb) stands for a missing or unreadable window; callers test
    // rgb.empty().
    if (window == nullptr || !GetClientRect(window, &client)) return pixels;
    const int width = client.right;
    const int height = client.bottom;
    if (width <= 0 || height <= 0) return pixels;
    HDC windowDc = GetDC(window);
    HDC memory = CreateCompatibleDC(windowDc);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A negative height makes the bitmap top-down, so row 0 is the top row, as At(x, y) expects.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(windowDc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap != nullptr && memory != nullptr) {
        HGDIOBJ original = SelectObject(memory, bitmap);
        BitBlt(memory, 0, 0, width, height, windowDc, 0, 0, SRCCOPY);
        // The BitBlt must finish before bits are read directly.
        GdiFlush();
        const auto* source = static_cast<const std::uint32_t*>(bits);
        pixels.width = width;
        pixels.height = height;
        pixels.rgb.assign(source, source + std::size_t(width) * height);
        for (std::uint32_t& pixel : pixels.rgb)
            pixel &= 0xFFFFFF;
        // The original object is put back so the bitmap is not selected when it is deleted.
        SelectObject(memory, original);
    }
    if (bitmap != nullptr) DeleteObject(bitmap);
    if (memory != nullptr) DeleteDC(memory);
    ReleaseDC(window, windowDc);
    return pixels;
}

int CountOnRowGradient(const Pixels& pixels) {
    const std::vector<int> blues = RowGradientBlues(pixels.height);
    int count = 0;
    for (int y = 0; y < pixels.height; ++y) {
        for (int x = 0; x < pixels.width; ++x)
            count += pixels.At(x, y) == std::uint32_t(blues[y]);
    }
    return count;
}

int CountOffRowGradient(const Pixels& pixels) {
    return pixels.width * pixels.height - CountOnRowGradient(pixels);
}

int CountGold(const Pixels& pixels) {
    return int(std::count_if(pixels.rgb.begin(), pixels.rgb.end(), [](std::uint32_t pixel) {
        const int red = int(pixel >> 16) & 0xFF;
        const int green = int(pixel >> 8) & 0xFF;
        const int blue = int(pixel) & 0xFF;
        // For example, 0xFFC800 (255, 200, 0) counts, while pure yellow 0xFFFF00 does not, because
        // its green of 255 exceeds 215.
        return red >= 200 && green >= 150 && green <= 215 && blue <= 40;
    }));
}

std::string KeepPicture(const Pixels& pixels, const std::string& name) {
    const std::filesystem::path path =
        std::filesystem::path(::testing::TempDir()) / (name + ".ppm");
    std::ofstream out(path, std::ios::binary);
    // The binary PPM header is followed by three bytes per pixel in the order red, green, blue.
    out << "P6\n" << pixels.width << " " << pixels.height << "\n255\n";
    for (const std::uint32_t pixel : pixels.rgb) {
        const char rgb[3] = {char(pixel >> 16), char(pixel >> 8), char(pixel)};
        out.write(rgb, 3);
    }
    // The text starts with a newline so it can be streamed after a failure message.
    return "\n  picture kept in " + path.string();
}

}  // namespace quirandel::wine
