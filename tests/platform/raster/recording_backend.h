// A minimal Backend for driving RasterRuntime in tests: a fixed screen and
// clock, scripted input, and a record of what the run time asked of it.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/raster/backend.h"

namespace quirandel::testing {

class RecordingBackend final : public Backend {
  public:
    ScreenInfo screen{400, 300, 32, 15, 15};
    LocalTime now{2003, 3, 14, 22, 5, 30.25};
    std::uint64_t seed = 1;
    std::optional<std::string> programFolder = std::string("/opt/quirandel");
    FileLookup lookUp = FileLookup::NoFile;
    // Delivered at the next PollInput, then forgotten.
    std::vector<InputEvent> pendingInput;
    // Reported by the next ScreenChanged, then forgotten.
    bool screenChanged = false;
    // The screen the next Wait changes to, telling the observer at once.
    std::optional<ScreenInfo> screenDuringNextWait;
    WaitObserver* waitObserver = nullptr;

    // A run loop that waits this long in total has missed its end.
    static constexpr int kRunawayMs = 600000;

    std::vector<PixelRect> presents;
    std::vector<bool> pointerCalls;
    std::vector<std::string> calls;  // everything else, in order
    int waitedMs = 0;

    ScreenInfo Screen() override { return screen; }
    bool ScreenChanged() override { return std::exchange(screenChanged, false); }
    void MaximizeWindow() override { calls.push_back("maximize"); }
    void ShowWindow() override { calls.push_back("show"); }
    void KeepOnTop() override { calls.push_back("top"); }
    void Present(const Canvas&, const PixelRect& dirty) override { presents.push_back(dirty); }
    void PollInput(std::vector<InputEvent>& events) override {
        events.insert(events.end(), pendingInput.begin(), pendingInput.end());
        pendingInput.clear();
    }
    void Wait(int ms) override {
        waitedMs += ms;
        if (waitedMs > kRunawayMs) {
            throw std::runtime_error("the run never ended");
        }
        calls.push_back("wait " + std::to_string(ms));
        if (screenDuringNextWait && waitObserver != nullptr) {
            screen = *std::exchange(screenDuringNextWait, std::nullopt);
            screenChanged = true;
            waitObserver->ScreenChangedDuringWait();
        }
    }
    void ObserveWaits(WaitObserver* observer) override { waitObserver = observer; }
    LocalTime Now() override { return now; }
    double MonotonicSeconds() override { return 12.5; }
    std::uint64_t RandomSeed() override { return seed; }
    void ShowPointer(bool visible) override { pointerCalls.push_back(visible); }
    void MovePointer(int x, int y) override {
        calls.push_back("move " + std::to_string(x) + "," + std::to_string(y));
    }
    void PlaySound(const std::string& path, bool loop) override {
        calls.push_back((loop ? "loop " : "play ") + path);
    }
    void StopSound() override { calls.push_back("stop"); }
    bool AnotherInstanceRuns() override { return true; }
    std::optional<std::string> ProgramFolder() override { return programFolder; }
    FileLookup LookUp(const std::string&) override { return lookUp; }
    void EndProcess() override { calls.push_back("end"); }
};

}  // namespace quirandel::testing
