/*
 * Each method checks Tracing for its op, writes a record and forwards the call to the wrapped
 * surface or OS layer. The record is a temporary Record, so it closes and commits at the end of
 * its statement. GetDeviceCaps and CreateSolidBrush record their result, so they write after the
 * call; every other record is written before the call. The font, colour and current-position
 * setters write no record. They copy their values into text_, so that Print can record the full
 * state the text was drawn with.
 */
#include "platform/virtual/tracing_runtime.h"

namespace quirandel {

TracingRuntime::TracingRuntime(Surface& surface, OsCalls& os, TraceWriter* trace)
    : surface_(surface), os_(os), trace_(trace) {}

void TracingRuntime::Mark(std::string_view op) {
    // The temporary Record ends with the statement, which leaves a line holding only "t" and "op".
    if (Tracing(op)) trace_->Begin(op);
}

void TracingRuntime::Maximize() {
    Mark("maximize");
    surface_.Maximize();
}

void TracingRuntime::Show() {
    Mark("show");
    surface_.Show();
}

void TracingRuntime::Unload() {
    // Written first: the handlers it raises write their own records after it.
    Mark("unload");
    surface_.Unload();
}

void TracingRuntime::SetPixelMode() {
    Mark("pixelmode");
    surface_.SetPixelMode();
}

void TracingRuntime::SetScale(double x1, double y1, double x2, double y2) {
    // The record is written before the call is forwarded, so it precedes any records the surface's
    // work causes.
    if (Tracing("scale")) {
        trace_->Begin("scale")
            .AddDouble("x1", x1)
            .AddDouble("y1", y1)
            .AddDouble("x2", x2)
            .AddDouble("y2", y2);
    }
    surface_.SetScale(x1, y1, x2, y2);
}

void TracingRuntime::SetBackColor(Colour colour) {
    if (Tracing("backcolor")) trace_->Begin("backcolor").AddInt("color", colour);
    surface_.SetBackColor(colour);
}

void TracingRuntime::SetPersistentDrawing(bool on) {
    if (Tracing("autoredraw")) trace_->Begin("autoredraw").AddBool("on", on);
    surface_.SetPersistentDrawing(on);
}

void TracingRuntime::Refresh() {
    Mark("refresh");
    surface_.Refresh();
}

void TracingRuntime::Clear() {
    Mark("clear");
    surface_.Clear();
}

void TracingRuntime::Line(double x1, double y1, double x2, double y2, Colour colour) {
    if (Tracing("line")) {
        trace_->Begin("line")
            .AddDouble("x1", x1)
            .AddDouble("y1", y1)
            .AddDouble("x2", x2)
            .AddDouble("y2", y2)
            .AddInt("color", colour);
    }
    surface_.Line(x1, y1, x2, y2, colour);
}

void TracingRuntime::SetForeColor(Colour colour) {
    // From here to SetCurrentY the setters only keep their values for Print's record; the next
    // text record shows each change.
    text_.colour = colour;
    surface_.SetForeColor(colour);
}

void TracingRuntime::SetFontBold(bool bold) {
    text_.bold = bold;
    surface_.SetFontBold(bold);
}

void TracingRuntime::SetFontItalic(bool italic) {
    text_.italic = italic;
    surface_.SetFontItalic(italic);
}

void TracingRuntime::SetFontName(const std::string& face) {
    text_.face = face;
    surface_.SetFontName(face);
}

void TracingRuntime::SetFontSize(Single points) {
    text_.points = points;
    surface_.SetFontSize(points);
}

void TracingRuntime::SetCurrentX(Single x) {
    text_.x = x;
    surface_.SetCurrentX(x);
}

void TracingRuntime::SetCurrentY(Single y) {
    text_.y = y;
    surface_.SetCurrentY(y);
}

void TracingRuntime::Print(const std::string& text) {
    // Position and size go through AddFloat, so they are written as the shortest text that reads
    // back as a float.
    if (Tracing("text")) {
        trace_->Begin("text")
            .AddString("text", text)
            .AddFloat("x", text_.x)
            .AddFloat("y", text_.y)
            .AddFloat("size", text_.points)
            .AddInt("color", text_.colour)
            .AddBool("bold", text_.bold)
            .AddBool("italic", text_.italic)
            .AddString("face", text_.face);
    }
    surface_.Print(text);
}

void TracingRuntime::PumpEvents() {
    // Written first: the handlers it dispatches write their own records after it.
    Mark("pump");
    surface_.PumpEvents();
}

void TracingRuntime::EndProcess() {
    Mark("end");
    // The flush comes before control passes to the surface, because EndProcess leaves by throwing.
    // Without it, the buffered records, this "end" record among them, would reach the file only if
    // the writer were later destroyed.
    if (trace_ != nullptr) trace_->Flush();
    surface_.EndProcess();
    throw ProcessEnded{};  // the inner run time always throws; this keeps the promise here too
}

Long TracingRuntime::GetDeviceCaps(Handle hdc, Long index) {
    // The call is made first so that its result can go into the record.
    const Long result = os_.GetDeviceCaps(hdc, index);
    if (Tracing("GetDeviceCaps")) {
        trace_->Begin("GetDeviceCaps").AddInt("index", index).AddInt("result", result);
    }
    return result;
}

Long TracingRuntime::ShowCursor(Long bShow) {
    // Only the argument is recorded; the result is returned without being traced.
    if (Tracing("ShowCursor")) trace_->Begin("ShowCursor").AddInt("show", bShow);
    return os_.ShowCursor(bShow);
}

Long TracingRuntime::SetWindowPos(Handle hWnd, Handle hWndInsertAfter, Long x, Long y, Long cx,
                                  Long cy, Long wFlags) {
    if (Tracing("SetWindowPos")) {
        trace_->Begin("SetWindowPos")
            .AddInt("after", hWndInsertAfter)
            .AddInt("x", x)
            .AddInt("y", y)
            .AddInt("cx", cx)
            .AddInt("cy", cy)
            .AddInt("flags", wFlags);
    }
    return os_.SetWindowPos(hWnd, hWndInsertAfter, x, y, cx, cy, wFlags);
}

Long TracingRuntime::SetCursorPos(Long x, Long y) {
    if (Tracing("SetCursorPos")) trace_->Begin("SetCursorPos").AddInt("x", x).AddInt("y", y);
    return os_.SetCursorPos(x, y);
}

Handle TracingRuntime::CreateSolidBrush(Colour crColor) {
    // The brush handle is recorded along with the colour, so later FillRect and DeleteObject
    // records can be matched to the brush they use.
    const Handle brush = os_.CreateSolidBrush(crColor);
    if (Tracing("CreateSolidBrush")) {
        trace_->Begin("CreateSolidBrush").AddInt("color", crColor).AddInt("result", brush);
    }
    return brush;
}

Long TracingRuntime::FillRect(Handle hdc, const RECT& lpRect, Handle hBrush) {
    if (Tracing("FillRect")) {
        trace_->Begin("FillRect")
            .AddInt("left", lpRect.Left)
            .AddInt("top", lpRect.Top)
            .AddInt("right", lpRect.Right)
            .AddInt("bottom", lpRect.Bottom)
            .AddInt("brush", hBrush);
    }
    return os_.FillRect(hdc, lpRect, hBrush);
}

Long TracingRuntime::DeleteObject(Handle hObject) {
    if (Tracing("DeleteObject")) trace_->Begin("DeleteObject").AddInt("handle", hObject);
    return os_.DeleteObject(hObject);
}

Long TracingRuntime::sndPlaySoundA(const std::string& lpszSoundName, Long uFlags) {
    if (Tracing("sndPlaySoundA")) {
        trace_->Begin("sndPlaySoundA").AddString("name", lpszSoundName).AddInt("flags", uFlags);
    }
    return os_.sndPlaySoundA(lpszSoundName, uFlags);
}

void TracingRuntime::Sleep(Long dwMilliseconds) {
    if (Tracing("Sleep")) trace_->Begin("Sleep").AddInt("ms", dwMilliseconds);
    // The observer runs after the Sleep record and before the wait, so it sees the state the show
    // has drawn up to this pause.
    if (onSleep_) onSleep_(dwMilliseconds);
    os_.Sleep(dwMilliseconds);
}

}  // namespace quirandel
