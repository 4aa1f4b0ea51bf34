/*
 * Converts between UTF-8 and UTF-16 in two passes per call, first measuring the result and then
 * filling a string of exactly that size; an empty result means empty input or a failed conversion.
 */
#include "platform/win32/text_encoding.h"

#include <windows.h>

#include <algorithm>

namespace quirandel {

std::wstring WideFromUtf8(const std::string& text) {
    if (text.empty()) return {};
    // The explicit input size means no terminator is counted in the length.
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    if (length <= 0) return {};
    std::wstring wide(std::size_t(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), wide.data(), length);
    return wide;
}

std::string Utf8FromWide(const std::wstring& text) {
    if (text.empty()) return {};
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0,
                                           nullptr, nullptr);
    if (length <= 0) return {};
    std::string utf8(std::size_t(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), utf8.data(), length, nullptr,
                        nullptr);
    return utf8;
}

// Only separators change, so "a/b" becomes "a\b"; an empty result reaches LookUpPath as Failed.
std::wstring WindowsPath(const std::string& path) {
    std::wstring wide = WideFromUtf8(path);
    std::replace(wide.begin(), wide.end(), L'/', L'\\');
    return wide;
}

}  // namespace quirandel
