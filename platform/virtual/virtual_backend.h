// A backend with a virtual clock and a virtual screen: Wait moves the clock on
// at once, input arrives as scripted, nothing touches the desktop. Tests and
// the offline renderer run the whole show on it, as fast as the machine can.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/raster/backend.h"

namespace quirandel {

struct VirtualScreen {
    int width = 1024;
    int height = 768;
    int bitsPerPixel = 32;
    double twipsPerPixel = 15;  // both directions
    LocalTime start{2003, 3, 14, 9, 58, 0};
    std::uint64_t seed = 1;
    // The folder taken as the program's; nullopt: reading it fails.
    std::optional<std::string> programFolder = std::string("/opt/quirandel");
    bool anotherInstance = false;
    // Directory lookup; default: the real file system, as the system's
    // LookUpPath sees it.
    std::function<FileLookup(const std::string& path)> lookUp;
};

// Thrown out of Wait when the clock reaches the time given to StopAt, so a
// test can look at the show in the middle of a run without its exit steps.
struct VirtualStop {};

class VirtualBackend final : public Backend {
  public:
    explicit VirtualBackend(VirtualScreen screen);

    // Scripted input, handled at the first pump at or after `ms` (virtual
    // milliseconds since the backend was made). At one pump, due events come
    // in the order: clicks and pointer moves, keys, closes.
    void ClickAt(std::int64_t ms);
    void KeyAt(std::int64_t ms, int character = 'a');
    void CloseAt(std::int64_t ms);
    // The pointer went further than a screen saver lets it.
    void PointerMovedAt(std::int64_t ms);
    void StopAt(std::int64_t ms);

    std::int64_t NowMs() const { return nowMs_; }
    bool PointerVisible() const { return pointerVisible_; }
    int PointerX() const { return pointerX_; }
    int PointerY() const { return pointerY_; }
    bool Ended() const { return ended_; }
    bool Shown() const { return shown_; }
    bool OnTop() const { return onTop_; }
    int Presents() const { return presents_; }
    // What PlaySound and StopSound were asked, in order: "play <path>",
    // "loop <path>", "stop".
    const std::vector<std::string>& SoundLog() const { return soundLog_; }

    // --- Backend ---
    ScreenInfo Screen() override;
    void MaximizeWindow() override;
    void ShowWindow() override;
    void KeepOnTop() override;
    void Present(const Canvas& screen, const PixelRect& dirty) override;
    void PollInput(std::vector<InputEvent>& events) override;
    void Wait(int ms) override;
    LocalTime Now() override;
    double MonotonicSeconds() override;
    std::uint64_t RandomSeed() override;
    void ShowPointer(bool visible) override;
    void MovePointer(int x, int y) override;
    void PlaySound(const std::string& path, bool loop) override;
    void StopSound() override;
    bool AnotherInstanceRuns() override;
    std::optional<std::string> ProgramFolder() override;
    FileLookup LookUp(const std::string& path) override;
    void EndProcess() override;

  private:
    struct Scripted {
        std::int64_t ms;
        InputEvent event;
    };
    VirtualScreen screen_;
    std::int64_t nowMs_ = 0;
    std::optional<std::int64_t> stopAtMs_;
    std::vector<Scripted> script_;
    bool pointerVisible_ = true;
    int pointerX_ = 0;
    int pointerY_ = 0;
    bool ended_ = false;
    bool shown_ = false;
    bool onTop_ = false;
    int presents_ = 0;
    std::vector<std::string> soundLog_;
};

}  // namespace quirandel
