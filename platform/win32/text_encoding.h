// Between the run time's strings (UTF-8, '/' between the parts of a path)
// and Windows' own (UTF-16, '\').
#pragma once

#include <string>

namespace quirandel {

std::wstring WideFromUtf8(const std::string& text);
std::string Utf8FromWide(const std::wstring& text);

// A path for the wide Windows calls: UTF-16 with '\' separators.
std::wstring WindowsPath(const std::string& path);

}  // namespace quirandel
