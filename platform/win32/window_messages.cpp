#include "platform/win32/window_messages.h"

namespace quirandel {

namespace {

InputEvent Close(bool fromSession) {
    InputEvent event;
    event.kind = InputEvent::Kind::Close;
    event.fromSession = fromSession;
    return event;
}

}  // namespace

std::optional<InputEvent> InputFromMessage(UINT message, WPARAM wParam) {
    switch (message) {
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
        case WM_XBUTTONDOWN:
            return InputEvent{InputEvent::Kind::Click, 0, false};
        // TranslateMessage makes these of the keys that yield a character:
        // printable keys, Enter, Escape, Backspace, Tab, Ctrl with a letter.
        case WM_CHAR:
            return InputEvent{InputEvent::Kind::Key, int(wParam), false};
        // The system's close command (Alt+F4, the task manager's "close").
        case WM_CLOSE:
            return Close(false);
        // The session is ending: asked first, then told (when the asking
        // found the show still up).
        case WM_QUERYENDSESSION:
            return Close(true);
        case WM_ENDSESSION:
            if (wParam != FALSE) return Close(true);
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

bool LetsSystemCommandThrough(WPARAM command, bool runningAsScreenSaver) {
    // The low four bits are the system's own.
    const WPARAM kind = command & 0xFFF0;
    return !(runningAsScreenSaver && kind == SC_SCREENSAVE);
}

}  // namespace quirandel
