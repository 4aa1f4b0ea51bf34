// The run time that every backend shares: it gives each operation of the
// seam its meaning once (scales, the window's pixels and the one background
// image, persistent drawing, clear, background colour, lines, text, brushes
// and FillRect, the random generator, the error status, the pointer count)
// and asks its Backend only to show pixels, wait, read input and clocks, and
// stand in for the desktop.
#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/oscalls.h"
#include "platform/raster/backend.h"
#include "platform/raster/background_image.h"
#include "platform/raster/canvas.h"
#include "platform/raster/screen_picture.h"
#include "platform/raster/text_settings.h"
#include "platform/surface.h"
#include "platform/text/text_renderer.h"

namespace quirandel {

class RasterRuntime final : public Surface, public OsCalls, private WaitObserver {
  public:
    // `text` may be null: captions are then skipped.
    RasterRuntime(Backend& backend, TextRenderer* text);
    ~RasterRuntime() override;

    // Raises Form_Load and then Form_Activate on `form`, dispatching input to
    // it at every pump, until the form ends the process (ProcessEnded is
    // caught here). The form may have been built on this runtime or on a
    // decorator over it; its events come here either way.
    void Run(FormEvents& form);

    // What the window shows now, when the run time holds its pixels (with
    // every backend but one whose window system keeps the picture: then an
    // empty canvas).
    const Canvas& Screen() const;

    // --- Surface ---
    void Maximize() override;
    void Show() override;
    void Unload() override;
    void SetPixelMode() override;
    void SetScale(double x1, double y1, double x2, double y2) override;
    void SetBackColor(Colour colour) override;
    void SetPersistentDrawing(bool on) override;
    void Refresh() override;
    void Clear() override;
    Handle DeviceContext() override;
    Handle WindowHandle() override;
    void Line(double x1, double y1, double x2, double y2, Colour colour) override;
    void SetForeColor(Colour colour) override;
    void SetFontBold(bool bold) override;
    void SetFontItalic(bool italic) override;
    void SetFontName(const std::string& face) override;
    void SetFontSize(Single points) override;
    void SetCurrentX(Single x) override;
    void SetCurrentY(Single y) override;
    void Print(const std::string& text) override;
    void PumpEvents() override;
    Single Random() override;
    void SeedRandomFromClock() override;
    Single SecondsSinceMidnight() override;
    int HourNow() override;
    int MinuteNow() override;
    int DayNow() override;
    std::string DateText() override;
    double MonotonicSeconds() override;
    std::string ProgramFolder() override;
    std::string LookUpFile(const std::string& path) override;
    void ClearError() override;
    Long ErrorStatus() override;
    bool AnotherInstanceRuns() override;
    double ScreenWidthTwips() override;
    double ScreenHeightTwips() override;
    double TwipsPerPixelX() override;
    double TwipsPerPixelY() override;
    [[noreturn]] void EndProcess() override;

    // --- OsCalls ---
    Long GetDeviceCaps(Handle hdc, Long index) override;
    Long ShowCursor(Long bShow) override;
    Long SetWindowPos(Handle hWnd, Handle hWndInsertAfter, Long x, Long y, Long cx, Long cy,
                      Long wFlags) override;
    Long SetCursorPos(Long x, Long y) override;
    Handle CreateSolidBrush(Colour crColor) override;
    Long FillRect(Handle hdc, const RECT& lpRect, Handle hBrush) override;
    Long DeleteObject(Handle hObject) override;
    Long sndPlaySoundA(const std::string& lpszSoundName, Long uFlags) override;
    void Sleep(Long dwMilliseconds) override;

  private:
    // The screen's picture at the screen's size now: the one the window
    // system keeps, or pixels of the run time's own.
    void TakePicture(int width, int height);
    double PixelX(double x) const;
    double PixelY(double y) const;
    PixelRect ToScreenPixels(const PixelRect& rect) const;
    void PresentChanges();
    void FollowScreenChange();
    // A screen that changes size during a long pause (the title card's three
    // seconds) is followed at once; the pause then runs to its end.
    void ScreenChangedDuringWait() override;

    Backend& backend_;
    TextRenderer* text_;
    FormEvents* form_ = nullptr;
    // The screen as the form was told of it at start-up; the canvases have
    // the size of the screen as it is now.
    ScreenInfo info_;
    std::unique_ptr<ScreenPicture> ownPicture_;  // when the window system keeps none
    ScreenPicture* screen_ = nullptr;
    BackgroundImage background_;
    // Implementation state (scales, persistent drawing, text settings,
    // brushes, random generator, error status, pointer count) is private to
    // runtime.cpp's needs.
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace quirandel
