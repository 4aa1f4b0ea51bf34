/*
 * Keeps the user's chosen wave file as the string value Music under HKCU\Software\QUIRANDEL.
 * Reading treats a missing, unreadable or empty value as no choice, writing creates the key when
 * needed, and forgetting also succeeds when no value was stored.
 */
#include "apps/quirandel/music_setting.h"

#include <windows.h>

#include <vector>

namespace quirandel {

namespace {

constexpr const wchar_t* kKey = L"Software\\QUIRANDEL";
constexpr const wchar_t* kValue = L"Music";

}  // namespace

std::optional<std::wstring> ChosenMusic() {
    DWORD bytes = 0;
    // The first call only asks for the size; fewer bytes than two wide characters can hold at most
    // a terminator, so there is no path.
    if (RegGetValueW(HKEY_CURRENT_USER, kKey, kValue, RRF_RT_REG_SZ, nullptr, nullptr, &bytes) !=
            ERROR_SUCCESS ||
        bytes < 2 * sizeof(wchar_t)) {
        return std::nullopt;
    }
    // One wide character more than reported keeps a zero at the end even if the value grew between
    // the two calls.
    std::vector<wchar_t> text(bytes / sizeof(wchar_t) + 1);
    bytes = DWORD(text.size() * sizeof(wchar_t));
    if (RegGetValueW(HKEY_CURRENT_USER, kKey, kValue, RRF_RT_REG_SZ, nullptr, text.data(),
                     &bytes) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    std::wstring path(text.data());
    if (path.empty()) return std::nullopt;
    return path;
}

bool ChooseMusic(const std::wstring& path) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS) {
        return false;
    }
    const LSTATUS status =
        RegSetValueExW(key, kValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                       DWORD((path.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

bool ForgetMusic() {
    const LSTATUS status = RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, kValue);
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}

}  // namespace quirandel
