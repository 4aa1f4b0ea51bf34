// What the system's screen-saver settings give a preview, made by a test:
// a dialog-like window with a little "screen" inside it whose client area
// the preview is to cover. Also the pixels a window shows, read back
// through GDI, and the row gradient they are held against.
#pragma once

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quirandel::wine {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::milliseconds;

// The size of the settings dialog's little screen on Windows.
inline constexpr int kPreviewWidth = 152;
inline constexpr int kPreviewHeight = 112;

class PreviewHost {
  public:
    // A visible captioned window at (x, y) with the screen inside it.
    PreviewHost(int x, int y);
    ~PreviewHost();
    PreviewHost(const PreviewHost&) = delete;
    PreviewHost& operator=(const PreviewHost&) = delete;

    bool Ready() const { return screen_ != nullptr; }
    HWND Frame() const { return frame_; }
    HWND Screen() const { return screen_; }
    // The preview drawn in the screen, if one is there yet.
    HWND Preview() const { return GetWindow(screen_, GW_CHILD); }
    // The frame, the screen and the preview with it.
    void Destroy();

  private:
    HWND frame_ = nullptr;
    HWND screen_ = nullptr;
};

// Handles this thread's messages (children of our windows in other
// processes send some and wait for them) until `done` holds or `deadline`
// has passed; returns whether it held.
bool PumpUntil(const std::function<bool()>& done, Milliseconds deadline);
void PumpFor(Milliseconds period);

// The client area of `window` as its device context gives it.
struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> rgb;  // 0x00RRGGBB, row by row
    std::uint32_t At(int x, int y) const { return rgb[std::size_t(y) * width + x]; }
};
Pixels Capture(HWND window);

// Pixels of the row gradient of the start-up backdrop, and those that are
// not (captions, strokes).
int CountOnRowGradient(const Pixels& pixels);
int CountOffRowGradient(const Pixels& pixels);
// Full-strength gold of the title card.
int CountGold(const Pixels& pixels);
// Writes `pixels` as a PPM for a failure message; returns its path.
std::string KeepPicture(const Pixels& pixels, const std::string& name);

}  // namespace quirandel::wine
