// A decorator over the run time that writes one trace record per call the
// show makes (the window operations, the drawing, the pumps and the
// operating-system calls; not the service readings such as Random or the
// clock) and then forwards the call. It also tells an observer when a Sleep
// begins, which is when the offline renderer captures frames.
#pragma once

#include <functional>
#include <string>

#include "platform/oscalls.h"
#include "platform/raster/text_settings.h"
#include "platform/surface.h"
#include "platform/virtual/trace_writer.h"

namespace quirandel {

class TracingRuntime final : public Surface, public OsCalls {
  public:
    // `trace` may be null: calls are then only forwarded.
    TracingRuntime(Surface& surface, OsCalls& os, TraceWriter* trace);

    // Called with the milliseconds of every Sleep, after its record and
    // before the wait.
    void OnSleep(std::function<void(Long ms)> observer) { onSleep_ = std::move(observer); }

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
    Handle DeviceContext() override { return surface_.DeviceContext(); }
    Handle WindowHandle() override { return surface_.WindowHandle(); }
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
    Single Random() override { return surface_.Random(); }
    void SeedRandomFromClock() override { surface_.SeedRandomFromClock(); }
    Single SecondsSinceMidnight() override { return surface_.SecondsSinceMidnight(); }
    int HourNow() override { return surface_.HourNow(); }
    int MinuteNow() override { return surface_.MinuteNow(); }
    int DayNow() override { return surface_.DayNow(); }
    std::string DateText() override { return surface_.DateText(); }
    double MonotonicSeconds() override { return surface_.MonotonicSeconds(); }
    std::string ProgramFolder() override { return surface_.ProgramFolder(); }
    std::string LookUpFile(const std::string& path) override { return surface_.LookUpFile(path); }
    void ClearError() override { surface_.ClearError(); }
    Long ErrorStatus() override { return surface_.ErrorStatus(); }
    bool AnotherInstanceRuns() override { return surface_.AnotherInstanceRuns(); }
    double ScreenWidthTwips() override { return surface_.ScreenWidthTwips(); }
    double ScreenHeightTwips() override { return surface_.ScreenHeightTwips(); }
    double TwipsPerPixelX() override { return surface_.TwipsPerPixelX(); }
    double TwipsPerPixelY() override { return surface_.TwipsPerPixelY(); }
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
    bool Tracing(std::string_view op) const {
        return trace_ != nullptr && trace_->Filter().Keeps(op);
    }
    // Writes a record with no members.
    void Mark(std::string_view op);

    Surface& surface_;
    OsCalls& os_;
    TraceWriter* trace_;
    std::function<void(Long)> onSleep_;
    TextSettings text_;  // for the text records
};

}  // namespace quirandel
