// Keeps wine's desktop process alive through a test run: a hidden window
// that waits for messages until the process is ended. Without it the
// desktop process leaves some seconds after the last windowed program, and
// a program started while it leaves can stall for seconds.
#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = L"QUIRANDEL.KeepDesktop";
    if (RegisterClassW(&windowClass) == 0) return 1;
    if (CreateWindowExW(0, windowClass.lpszClassName, L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                        instance, nullptr) == nullptr) {
        return 1;
    }
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0)
        DispatchMessageW(&message);
    return 0;
}
