// The program's folder from the module's own file name; lookups by file
// attributes, which never open the path.
#include <windows.h>

#include <algorithm>
#include <vector>

#include "platform/system/system.h"
#include "platform/win32/text_encoding.h"

namespace quirandel {

namespace {

// Attributes that make a name no file for the show: a folder, a device, or
// a file marked hidden or system.
constexpr DWORD kNotAFile = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE |
                            FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

std::optional<std::wstring> ModuleFileName() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
        if (length == 0) return std::nullopt;
        if (length < buffer.size()) return std::wstring(buffer.data(), length);
        if (buffer.size() >= 32768) return std::nullopt;
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace

std::optional<std::string> FolderOfProgram() {
    const std::optional<std::wstring> module = ModuleFileName();
    if (!module) return std::nullopt;
    std::string path = Utf8FromWide(*module);
    std::replace(path.begin(), path.end(), '\\', '/');
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return std::nullopt;
    // "C:/" keeps its separator: the root's name ends in one.
    const bool root = slash == 2 && path[1] == ':';
    return path.substr(0, root ? slash + 1 : slash);
}

FileLookup LookUpPath(const std::string& path) {
    if (path.empty()) return FileLookup::NoFile;
    const std::wstring wide = WindowsPath(path);
    if (wide.empty()) return FileLookup::Failed;  // not UTF-8
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        return (attributes & kNotAFile) != 0 ? FileLookup::NoFile : FileLookup::RegularFile;
    }
    switch (GetLastError()) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_DIRECTORY:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
        case ERROR_NOT_READY:
            return FileLookup::NoFile;
        default:
            return FileLookup::Failed;
    }
}

}  // namespace quirandel
