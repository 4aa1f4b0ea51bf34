// The browser backend: the show in a page, drawn into a <canvas>.
//
// What it implements, and how:
// - window: the page's canvas at the page's size in device pixels; it was
//   put full screen by the page's start click (a page may do that only in
//   answer to the user), MaximizeWindow and KeepOnTop have nothing left to
//   do; ShowWindow puts the canvas in place of the start screen.
// - present: the changed box, converted to RGBA, with putImageData (a
//   large box in bands).
// - input: clicks (any button, a touch), the keys that type a character
//   (key_characters.h), and leaving full screen, which the browser does
//   itself on Escape without passing the key on: it asks to close.
// - pauses: the page runs while the show waits (ASYNCIFY); while the page is
//   hidden the show waits after the pause until it is visible again, and
//   the pauses after that are counted afresh, so no strokes are made up.
// - clocks: local time and a monotonic clock from the browser; the seed
//   from its random source.
// - pointer: hidden and shown over the page; a page cannot move it, so
//   MovePointer does nothing.
// - music: the page's <audio> element, looping the file beside the page.
// - one copy: the page takes a Web Lock at the start click; a second tab
//   finds it taken.
// - end of process: a page cannot close itself: the listening stops, the
//   pointer shows, and the page leaves full screen and says how to watch
//   again.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/raster/backend.h"
#include "platform/system/pause_schedule.h"

namespace quirandel {

class WebBackend final : public Backend {
  public:
    // Takes the page's canvas at the page's size and listens for input.
    WebBackend();
    ~WebBackend() override;
    WebBackend(const WebBackend&) = delete;
    WebBackend& operator=(const WebBackend&) = delete;

    ScreenInfo Screen() override { return screen_; }
    void MaximizeWindow() override {}
    void ShowWindow() override;
    void KeepOnTop() override {}
    bool ScreenChanged() override;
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
    void TakePageSize();

    ScreenInfo screen_;
    // A band of the screen as the canvas wants it: RGBA bytes in memory
    // order.
    std::vector<std::uint32_t> band_;
    PauseSchedule pauses_;
    bool ended_ = false;
};

}  // namespace quirandel
