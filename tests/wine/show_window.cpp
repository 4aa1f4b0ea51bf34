/*
 * Walks this thread's windows and returns the first whose class is QUIRANDEL.Show and whose title
 * is not empty. The callback stores it through the LPARAM pointer to found and returns FALSE to
 * stop the walk.
 */
#include "tests/wine/show_window.h"

#include <string>

namespace quirandel::wine {

HWND ShowWindowOfThisThread() {
    HWND found = nullptr;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM data) -> BOOL {
            wchar_t name[64] = {};
            GetClassNameW(window, name, 64);
            wchar_t title[64] = {};
            GetWindowTextW(window, title, 64);
            if (std::wstring(name) != L"QUIRANDEL.Show" || std::wstring(title).empty()) {
                return TRUE;
            }
            *reinterpret_cast<HWND*>(data) = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

}  // namespace quirandel::wine
